#include "ui/player_dlg.h"

#include "app/player_app.h"
#include "res/resource_ids.h"

CPlayerDlg* CPlayerDlg::s_pInstance = nullptr;

CPlayerDlg::CPlayerDlg() : CDialog(IDD_STRIP, nullptr) {}

CPlayerDlg::~CPlayerDlg() {
  if (s_pInstance == this) s_pInstance = nullptr;
}

std::vector<int> CPlayerDlg::ControlsNamed() const {
  return {IDC_DISPLAY, IDC_PREV, IDC_TRACK, IDC_NEXT, IDC_PLAY, IDC_STOP};
}
