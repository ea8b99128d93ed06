#include "ui/player_dlg.h"

#include "app/player_app.h"
#include "res/resource_ids.h"

CPlayerDlg* CPlayerDlg::s_pInstance = nullptr;

CPlayerDlg::CPlayerDlg() : CDialog(IDD_STRIP, nullptr) {}

CPlayerDlg::~CPlayerDlg() {
  if (s_pInstance == this) s_pInstance = nullptr;
}

const platform::MessageMap* CPlayerDlg::GetMessageMap() const {
  // clang-format off
  static const platform::MessageMap map(CDialog::GetMessageMap(), {
      route::DefaultOnly(WM_PAINT),
      route::ButtonClick(IDC_PLAY, &CPlayerDlg::OnPlay),
      route::ButtonClick(IDC_STOP, &CPlayerDlg::OnStopEject),
      route::ButtonClick(IDC_NEXT, &CPlayerDlg::OnNextTrack),
      route::ButtonClick(IDC_PREV, &CPlayerDlg::OnPrevTrack),
      route::Timer(&CPlayerDlg::OnTimer),
      route::ButtonClick(IDC_TRACK, &CPlayerDlg::OnTrackMenu),
      route::Mouse(WM_RBUTTONDOWN, &CPlayerDlg::OnRButtonDown),
      // The keyboard's menu request opens nothing.
      route::DefaultOnly(WM_CONTEXTMENU),
      route::DefaultOnly(WM_QUERYDRAGICON),
      route::DefaultOnly(WM_SYSCOMMAND),
      // Closing becomes the cancel command, and so the shut-down.
      route::DefaultOnly(WM_CLOSE),
      route::CtlColor(&CDialog::OnCtlColor),
      route::DefaultOnly(WM_LBUTTONDOWN),
      route::DefaultOnly(WM_MOUSEMOVE),
      route::CommandRange(ID_TRACK_BASE, ID_TRACK_LAST, &CPlayerDlg::OnSelectTrack),
      route::CommandRange(ID_OPTION_FIRST, ID_OPTION_LAST, &CPlayerDlg::OnOptionCommand),
      route::NcHitTest(&CPlayerDlg::OnNcHitTest),
  });
  // clang-format on
  return &map;
}

LRESULT CPlayerDlg::OnNcHitTest(POINT) {
  const LRESULT hit = Default();
  // The display lets the mouse through, so a press on it lands here too; the thin edge
  // answers as border and does not drag.
  return hit == HTCLIENT && GetAsyncKeyState(VK_LBUTTON) ? HTCAPTION : hit;
}

std::vector<int> CPlayerDlg::ControlsNamed() const {
  return {IDC_DISPLAY, IDC_PREV, IDC_TRACK, IDC_NEXT, IDC_PLAY, IDC_STOP};
}
