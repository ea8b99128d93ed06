/*
 * Links one control, its window and the backend's service through three globals, none of them
 * owned here. Offering a control starts the service; its requests run only while the window takes
 * input, and states are passed on only from the control on offer. Withdraw ends the current offer
 * and runs before a control or service is replaced.
 */
#include "platform/framework/remote_control.h"

#include "platform/framework/ui_thread.h"
#include "platform/framework/wnd.h"

namespace platform {

namespace {
RemoteService* g_service = nullptr;
RemoteControl* g_control = nullptr;
HWND g_window = nullptr;

void Withdraw() {
  // Stop is called only while a control is on offer, so a service whose Start failed is not
  // stopped.
  if (g_control && g_service) g_service->Stop();
  g_control = nullptr;
  g_window = nullptr;
}
}  // namespace

RemoteControl::~RemoteControl() {
  // A control that has been replaced must not withdraw its successor.
  if (g_control == this) Withdraw();
}

void SetRemoteService(RemoteService* service) {
  Withdraw();
  g_service = service;
}

BOOL OfferRemoteControl(HWND window, RemoteControl* control) {
  Withdraw();
  if (!g_service || !control || !UiThread::Get().IsWindow(window)) return FALSE;
  // Set first: a service may take requests as soon as it is reachable.
  g_control = control;
  g_window = window;
  if (!g_service->Start()) {
    g_control = nullptr;
    g_window = nullptr;
    return FALSE;
  }
  return TRUE;
}

void PublishRemoteState(const RemoteControl* control, const RemoteState& state) {
  if (control && control == g_control && g_service) g_service->StateChanged(state);
}

void DeliverRemoteRequest(const std::function<void(RemoteControl&)>& request) {
  UiThread& ui = UiThread::Get();
  if (!g_control || !ui.IsWindow(g_window) || !ui.TakesInput(g_window)) return;
  request(*g_control);
}

bool CentreOnScreens(const RECT& window, const std::vector<RECT>& screens) {
  // Edges 100 and 300 give a centre of 200; a centre on a screen's right or bottom edge is outside
  // it.
  const int x = window.left + (window.right - window.left) / 2;
  const int y = window.top + (window.bottom - window.top) / 2;
  for (const RECT& s : screens) {
    if (x >= s.left && x < s.right && y >= s.top && y < s.bottom) return true;
  }
  return false;
}

void RaiseRemoteWindow(const std::vector<RECT>& screens, const RECT& primaryArea) {
  if (!g_control || !UiThread::Get().IsWindow(g_window)) return;
  CWnd* wnd = CWnd::FromHandle(g_window);
  RECT rect{};
  wnd->GetWindowRect(&rect);
  // A window whose settings put it where no screen is any more is brought back; the new
  // place is what the next quit stores.
  UINT flags = SWP_NOSIZE | SWP_SHOWWINDOW;
  // With SWP_NOMOVE set, the corner passed below is ignored.
  if (CentreOnScreens(rect, screens)) flags |= SWP_NOMOVE;
  wnd->SetWindowPos(&CWnd::wndTop, primaryArea.left, primaryArea.top, 0, 0, flags);
  ::SetActiveWindow(g_window);
}

}  // namespace platform
