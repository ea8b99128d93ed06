/*
 * Adds and removes notification-area icons, keeping (window, id) pairs in the UI thread so that
 * duplicate adds and unknown removals fail before the backend is called.
 */
#include "platform/framework/shell_notify.h"

#include <cstring>
#include <set>
#include <utility>

#include "platform/framework/ui_thread.h"

namespace {
std::set<std::pair<HWND, UINT>>& Icons() { return platform::UiThread::Get().trayIcons(); }
}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (!data || data->cbSize != NOTIFYICONDATA_V1_SIZE) return FALSE;
  const std::pair<HWND, UINT> key{data->hWnd, data->uID};
  platform::WindowSystem& ws = platform::CurrentWindowSystem();
  switch (message) {
    case NIM_ADD: {
      if (!platform::UiThread::Get().IsWindow(data->hWnd) || Icons().count(key)) return FALSE;
      if (!(data->uFlags & NIF_ICON) || !data->hIcon) return FALSE;
      // A tip may fill the array without a terminator, so the length is bounded by its size.
      const std::string tip =
          (data->uFlags & NIF_TIP) ? std::string(data->szTip, strnlen(data->szTip, sizeof data->szTip)) : "";
      if (!ws.AddTrayIcon(data->hWnd, data->uID, *data->hIcon, tip)) return FALSE;
      // Recorded only after the backend accepts it, so a failed add can be retried.
      Icons().insert(key);
      return TRUE;
    }
    case NIM_DELETE:
      if (!Icons().erase(key)) return FALSE;
      ws.RemoveTrayIcon(data->hWnd, data->uID);
      return TRUE;
    default: return FALSE;
  }
}
