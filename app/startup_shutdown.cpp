// The order in which the strip sets itself up and tears itself down.

#include "app/player_app.h"
#include "app/settings.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
constexpr UINT kFirstTickPeriod = 100;
}  // namespace

BOOL CPlayerDlg::OnInitDialog() {
  s_pInstance = this;
  CDialog::OnInitDialog();
  BuildContextMenu();
  ReadSettings();
  OpenDevice();
  m_bTrackChanged = FALSE;
  m_hDisplay = GetDlgItem(IDC_DISPLAY)->GetSafeHwnd();
  AddTrayIcon();
  AddRemoteControl();
  m_btnBack.SubclassWindow(GetDlgItem(IDC_PREV)->GetSafeHwnd());
  m_btnForward.SubclassWindow(GetDlgItem(IDC_NEXT)->GetSafeHwnd());
  // The first tick comes soon and sets the stop caption from the drive; then once a second.
  m_bFirstTick = TRUE;
  SetTimer(0, kFirstTickPeriod);
  return TRUE;
}

void CPlayerDlg::ReadSettings() {
  CPlayerApp& app = ThePlayerApp();
  const int left = static_cast<int>(app.GetProfileInt(kSettingsSection, kKeyWindowLeft, kDefaultWindowLeft));
  const int top = static_cast<int>(app.GetProfileInt(kSettingsSection, kKeyWindowTop, kDefaultWindowTop));
  // Restored as stored, even where no screen is any more.
  SetWindowPos(&wndTop, left, top, 0, 0, SWP_NOSIZE);
  if (app.GetProfileInt(kSettingsSection, kKeyAlwaysOnTop, kDefaultAlwaysOnTop)) OnOptionCommand(ID_ALWAYS_ON_TOP);
  m_clrText = app.GetProfileInt(kSettingsSection, kKeyTextColor, static_cast<int>(kDefaultTextColor));
  m_clrBackground = app.GetProfileInt(kSettingsSection, kKeyBackgroundColor, static_cast<int>(kDefaultBackgroundColor));
  app.ApplyColors(m_clrText, m_clrBackground);
}

void CPlayerDlg::OnCancel() {
  CloseDevice();
  WriteSettings();
  RemoveTrayIcon();
  CDialog::OnCancel();
}

void CPlayerDlg::WriteSettings() {
  CPlayerApp& app = ThePlayerApp();
  RECT rect;
  GetWindowRect(&rect);
  app.WriteProfileInt(kSettingsSection, kKeyWindowLeft, rect.left);
  app.WriteProfileInt(kSettingsSection, kKeyWindowTop, rect.top);
  app.WriteProfileInt(kSettingsSection, kKeyAlwaysOnTop, CheckAlwaysOnTop() ? 1 : 0);
  app.WriteProfileInt(kSettingsSection, kKeyTextColor, static_cast<int>(m_clrText));
  app.WriteProfileInt(kSettingsSection, kKeyBackgroundColor, static_cast<int>(m_clrBackground));
}
