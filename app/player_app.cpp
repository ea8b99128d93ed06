#include "app/player_app.h"

#include "app/settings.h"
#include "ui/player_dlg.h"

namespace {
// The one application object; constructing it registers it with the framework.
CPlayerApp theApp;
}  // namespace

CPlayerApp& ThePlayerApp() { return theApp; }

const platform::MessageMap* CPlayerApp::GetMessageMap() const {
  // clang-format off
  static const platform::MessageMap map(nullptr, {
      route::Command(ID_HELP, &CWinApp::OnHelp),
  });
  // clang-format on
  return &map;
}

BOOL CPlayerApp::InitInstance() {
  m_pszProfileName = kSettingsFile;
  CPlayerDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // The dialog was the whole program: no message loop follows.
  return FALSE;
}

void CPlayerApp::ApplyColors(COLORREF text, COLORREF background) { SetDialogBkColor(background, text); }
