// What a window does with a message nothing else took, by its kind.

#include "platform/framework/ui_thread.h"
#include "platform/framework/wnd.h"

namespace platform {

namespace {

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LRESULT GenericProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCHITTEST: {
      const POINT p = PointFromLParam(lParam);
      if (Contains(UiThread::ClientScreenRect(hwnd), p)) return HTCLIENT;
      if (Contains(UiThread::ScreenRect(hwnd), p)) return HTBORDER;
      return HTNOWHERE;
    }
    case WM_NCLBUTTONDOWN:
      if (static_cast<LRESULT>(wParam) == HTCAPTION) UiThread::Get().BeginMove(hwnd);
      return 0;
    case WM_RBUTTONUP: {
      // A right release asks for the context menu, at the pointer in screen coordinates.
      const POINT c = PointFromLParam(lParam);
      const RECT r = UiThread::ClientScreenRect(hwnd);
      ::SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                    MAKELPARAM_POINT(r.left + c.x, r.top + c.y));
      return 0;
    }
    case WM_CONTEXTMENU:
      // A child that does not take the request hands it to its parent.
      if (hwnd->parent) return ::SendMessage(hwnd->parent, message, wParam, lParam);
      return 0;
    default:
      return 0;
  }
}

LRESULT DialogProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closing a dialog is cancelling it.
      ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
      return 0;
    default:
      return GenericProcedure(hwnd, message, wParam, lParam);
  }
}

LRESULT ButtonProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  UiThread& ui = UiThread::Get();
  switch (message) {
    case WM_LBUTTONDOWN:
      hwnd->pressed = true;
      ui.SetCapture(hwnd);
      CurrentWindowSystem().Invalidate(hwnd, false);
      return 0;
    case WM_LBUTTONUP: {
      const bool wasPressed = hwnd->pressed;
      hwnd->pressed = false;
      ui.ReleaseCapture();
      CurrentWindowSystem().Invalidate(hwnd, false);
      const POINT c = PointFromLParam(lParam);
      const RECT r = UiThread::ClientScreenRect(hwnd);
      const bool inside = c.x >= 0 && c.y >= 0 && c.x < r.right - r.left && c.y < r.bottom - r.top;
      // A click is a press and a release on the button; releasing elsewhere cancels it.
      if (wasPressed && inside && hwnd->parent) {
        ::SendMessage(hwnd->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(hwnd->id), BN_CLICKED),
                      reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    }
    case BM_CLICK:
      // The button's own press and release, so that a subclass sees them as it sees a click.
      ::SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM_POINT(0, 0));
      ::SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM_POINT(0, 0));
      return 0;
    default:
      return GenericProcedure(hwnd, message, wParam, lParam);
  }
}

LRESULT StaticProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST && !(hwnd->style & SS_NOTIFY)) {
    // A static that does not notify lets the mouse through to its parent.
    return HTTRANSPARENT;
  }
  return GenericProcedure(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT DefaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!UiThread::Get().IsWindow(hwnd)) return 0;
  switch (hwnd->kind) {
    case WindowKind::Dialog: return DialogProcedure(hwnd, message, wParam, lParam);
    case WindowKind::Button: return ButtonProcedure(hwnd, message, wParam, lParam);
    case WindowKind::Static: return StaticProcedure(hwnd, message, wParam, lParam);
  }
  return 0;
}

CtlColorRequest QueryColors(HWND control) {
  CtlColorRequest request;
  request.control = control;
  if (!UiThread::Get().IsWindow(control)) return request;
  UINT kind = CTLCOLOR_DLG;
  HWND to = control;
  if (control->kind != WindowKind::Dialog) {
    kind = control->kind == WindowKind::Static ? CTLCOLOR_STATIC : CTLCOLOR_BTN;
    to = control->parent;
  }
  if (to) ::SendMessage(to, WM_CTLCOLOR, kind, reinterpret_cast<LPARAM>(&request));
  return request;
}

}  // namespace platform
