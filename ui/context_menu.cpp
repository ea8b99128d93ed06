// The strip's context menu: always-on-top, the two colours, About and Quit.

#include "app/player_app.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

void CPlayerDlg::BuildContextMenu() {
  m_menuContext.CreatePopupMenu();
  m_menuContext.AppendMenuA(MF_STRING, ID_ALWAYS_ON_TOP, "Always On Top");
  m_menuColors.CreatePopupMenu();
  m_menuColors.AppendMenuA(MF_STRING, ID_TEXT_COLOR, "Text Color");
  m_menuColors.AppendMenuA(MF_STRING, ID_BACK_COLOR, "Background Color");
  // The context menu owns the submenu from here on.
  m_menuContext.AppendMenuA(MF_POPUP, reinterpret_cast<UINT_PTR>(m_menuColors.Detach()), "Set Colors");
  m_menuContext.CheckMenuItem(ID_ALWAYS_ON_TOP, MF_UNCHECKED);
  m_menuContext.AppendMenuA(MF_SEPARATOR);
  m_menuContext.AppendMenuA(MF_STRING, IDCANCEL, "Quit");
  m_menuContext.AppendMenuA(MF_SEPARATOR);
  m_menuContext.AppendMenuA(MF_STRING, ID_ABOUT_BOX, "About");
}

BOOL CPlayerDlg::CheckAlwaysOnTop() {
  // The check mark is the state; reading it checks it, so the mark stays on either way.
  return m_menuContext.CheckMenuItem(ID_ALWAYS_ON_TOP, MF_CHECKED) == MF_CHECKED;
}

void CPlayerDlg::OnRButtonDown(UINT, POINT point) {
  RECT rect{};
  GetWindowRect(&rect);
  m_menuContext.TrackPopupMenu(TPM_RIGHTBUTTON, rect.left + point.x, rect.top + point.y, this);
  Default();
}

void CPlayerDlg::PickColor(COLORREF& color) {
  CColorDialog picker(0, 0, nullptr);
  picker.m_cc.rgbResult = color;
  picker.m_cc.Flags |= CC_RGBINIT | CC_FULLOPEN;
  picker.DoModal();
  // After Cancel the picker still holds the colour it was given.
  color = picker.GetColor();
  ThePlayerApp().ApplyColors(m_clrText, m_clrBackground);
  InvalidateRect(nullptr, TRUE);
}

void CPlayerDlg::OnOptionCommand(UINT id) {
  CDialog about(IDD_ABOUT);
  switch (id) {
    case ID_ALWAYS_ON_TOP:
      if (m_menuContext.CheckMenuItem(ID_ALWAYS_ON_TOP, MF_CHECKED) == MF_UNCHECKED) {
        SetWindowPos(&wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      } else {
        m_menuContext.CheckMenuItem(ID_ALWAYS_ON_TOP, MF_UNCHECKED);
        SetWindowPos(&wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      }
      break;
    case ID_ABOUT_BOX: about.DoModal(); break;
    case ID_TEXT_COLOR: PickColor(m_clrText); break;
    case ID_BACK_COLOR: PickColor(m_clrBackground); break;
    default: break;
  }
}
