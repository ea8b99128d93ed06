// The icon in the notification area that marks a running player. It only marks: the strip
// handles nothing the icon sends.

#include <cstdio>

#include "app/settings.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
constexpr UINT kTrayIconId = 128;
// A message number the strip has no handler for.
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
}  // namespace

void CPlayerDlg::AddTrayIcon() {
  NOTIFYICONDATAA data;
  data.cbSize = NOTIFYICONDATA_V1_SIZE;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_TRAY));
  // The tip is the program's name, as the settings section is.
  std::snprintf(data.szTip, sizeof data.szTip, "%s", kSettingsSection);
  Shell_NotifyIconA(NIM_ADD, &data);
}

void CPlayerDlg::RemoveTrayIcon() {
  NOTIFYICONDATAA data;
  data.cbSize = NOTIFYICONDATA_V1_SIZE;
  data.hWnd = m_hWnd;
  data.uID = kTrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &data);
}
