/*
 * Ties window handles to the objects that handle their messages, and provides the window functions
 * that work on bare handles. SendMessage passes a message to the CWnd attached to the window; its
 * WindowProc tries the message map, then the application for commands, then default processing. A
 * window with no object attached goes straight to the default. Setters change the NativeWindow
 * record first and then tell the backend, which reads the record.
 */
#include "platform/framework/wnd.h"

#include "platform/framework/accessible_names.h"
#include "platform/framework/ui_thread.h"
#include "platform/profile/profile_store.h"
#include "platform/program_line.h"

using platform::CurrentWindowSystem;
using platform::UiThread;

// SetWindowPos tells these apart by address; no window stands behind them.
const CWnd CWnd::wndTop;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace platform {
namespace {
// Empty until an application links itself, so both members are tested before use.
ApplicationLink g_application;
}  // namespace

// The cast is unchecked: the target must really be a CWnd.
LRESULT DefaultFor(CCmdTarget& target) { return static_cast<CWnd&>(target).Default(); }
void LinkApplication(const ApplicationLink& link) { g_application = link; }
}  // namespace platform

// Detaches the object so that no message is routed to it any more; the window itself lives on.
CWnd::~CWnd() {
  if (m_hWnd && UiThread::Get().IsWindow(m_hWnd) && m_hWnd->wnd == this) m_hWnd->wnd = nullptr;
}

// An attached object comes first. Otherwise the record makes one wrapper, keeps it and hands out
// the same one each time, so the pointer is good only as long as the window. Messages do not pass
// through a wrapper.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!UiThread::Get().IsWindow(hwnd)) return nullptr;
  if (hwnd->wnd) return hwnd->wnd;
  if (!hwnd->wrapper) {
    hwnd->wrapper = std::make_unique<CWnd>();
    hwnd->wrapper->m_hWnd = hwnd;
  }
  return hwnd->wrapper.get();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const platform::Msg msg{m_hWnd, message, wParam, lParam};
  // A handler may send its own window another message. Keeping the outer one lets Default, called
  // afterwards, still act on the message its handler was given.
  const platform::Msg* outer = m_pCurrentMsg;
  m_pCurrentMsg = &msg;
  LRESULT result = 0;
  const platform::MessageMap* map = GetMessageMap();
  if (const platform::MessageEntry* entry = map ? map->Find(msg) : nullptr) {
    result = entry->handler(*this, msg);
  } else if (message == WM_COMMAND && platform::g_application.commands &&
             platform::g_application.commands->OnCmdMsg(msg)) {
    // Commands no window takes go on to the application.
  } else {
    result = DefWindowProc(message, wParam, lParam);
  }
  // Written after the handler has run, so the object must outlive the handling of its own
  // messages.
  m_pCurrentMsg = outer;
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::DefaultProcedure(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Outside a message there is nothing to process, and the answer is 0.
  if (!m_pCurrentMsg) return 0;
  const platform::Msg m = *m_pCurrentMsg;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!UiThread::Get().IsWindow(m_hWnd)) return FALSE;
  NativeWindow& w = *m_hWnd;
  RECT r = w.rect;
  if (!(flags & SWP_NOMOVE)) {
    // Moving keeps the size: a window from 0 to 200 moved to 50 ends at 250. A place set by the
    // program replaces one the user dragged to.
    r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    w.chosenPlace = POINT{x, y};
    w.userMoved = false;
  }
  // Sized from the new corner, so this has to follow the move: x 10 with cx 200 gives a right edge
  // of 210.
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  const bool moved =
      r.left != w.rect.left || r.top != w.rect.top || r.right != w.rect.right || r.bottom != w.rect.bottom;
  w.rect = r;
  platform::WindowSystem& ws = CurrentWindowSystem();
  if (moved) ws.GeometryChanged(m_hWnd);
  // Only the three markers change the order; another window passed here has no effect.
  if (!(flags & SWP_NOZORDER) && insertAfter) {
    if (insertAfter == &wndTopMost) {
      w.topmost = true;
      ws.SetZOrder(m_hWnd, platform::ZOrder::TopMost);
    } else if (insertAfter == &wndNoTopMost) {
      w.topmost = false;
      ws.SetZOrder(m_hWnd, platform::ZOrder::NoTopMost);
    } else if (insertAfter == &wndTop) {
      ws.SetZOrder(m_hWnd, platform::ZOrder::Top);
    }
  }
  if ((flags & SWP_SHOWWINDOW) && !w.visible) {
    w.visible = true;
    ws.VisibilityChanged(m_hWnd);
  }
  return TRUE;
}

void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
POINT CWnd::GetChosenPlace() const { return UiThread::Get().IsWindow(m_hWnd) ? m_hWnd->chosenPlace : POINT{}; }

void CWnd::GetClientRect(RECT* rect) const {
  if (!rect || !UiThread::Get().IsWindow(m_hWnd)) return;
  const RECT c = UiThread::ClientScreenRect(m_hWnd);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(UiThread::Get().FindChild(m_hWnd, id)); }

int CWnd::GetDlgCtrlID() const { return UiThread::Get().IsWindow(m_hWnd) ? m_hWnd->id : 0; }

// A missing control is reported and otherwise ignored.
void CWnd::SetDlgItemText(int id, LPCSTR text) {
  if (CWnd* item = GetDlgItem(id)) {
    item->SetWindowText(text);
  } else {
    platform::SayFormatted("no control %d to write \"%s\" to", id, text ? text : "");
  }
}

void CWnd::SetWindowText(LPCSTR text) {
  if (!UiThread::Get().IsWindow(m_hWnd)) return;
  const std::string value = text ? text : "";
  // Writing the same text again stops here, so the backend hears only of real changes.
  if (m_hWnd->text == value) return;
  m_hWnd->text = value;
  CurrentWindowSystem().TextChanged(m_hWnd);
  // A control named by its caption is named anew with each caption.
  platform::UpdateAccessibleName(m_hWnd);
}

// Answers the window that had the focus before, or null when there was none.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void* unused) { return ::SetTimer(m_hWnd, id, elapse, unused); }

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) { return ::MessageBoxA(m_hWnd, text, caption, type); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!UiThread::Get().IsWindow(hwnd) || m_hWnd) return FALSE;
  // One object routes a window's messages; a second subclass would lose the first.
  if (hwnd->wnd) return FALSE;
  m_hWnd = hwnd;
  hwnd->wnd = this;
  return TRUE;
}

// Gives the handle back and leaves the window open; its messages then go to default processing.
HWND CWnd::UnsubclassWindow() {
  HWND hwnd = m_hWnd;
  if (UiThread::Get().IsWindow(hwnd) && hwnd->wnd == this) hwnd->wnd = nullptr;
  m_hWnd = nullptr;
  return hwnd;
}

// Window functions.

HWND SetFocus(HWND hwnd) { return UiThread::Get().SetFocus(hwnd); }
HWND GetFocus() { return UiThread::Get().focus(); }
HWND SetActiveWindow(HWND hwnd) { return UiThread::Get().SetActive(hwnd); }
HWND GetActiveWindow() { return UiThread::Get().active(); }

// The rectangle is ignored and the whole window repainted.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  if (!UiThread::Get().IsWindow(hwnd)) return FALSE;
  CurrentWindowSystem().Invalidate(hwnd, erase != FALSE);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect || !UiThread::Get().IsWindow(hwnd)) return FALSE;
  *rect = UiThread::ScreenRect(hwnd);
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages posted to a window that has closed since end here.
  if (!UiThread::Get().IsWindow(hwnd)) return 0;
  // The settings one message writes are saved together once it has been handled.
  const platform::ProfileBurst burst;
  if (hwnd->wnd) return hwnd->wnd->WindowProc(message, wParam, lParam);
  return platform::DefaultProcedure(hwnd, message, wParam, lParam);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Only a null caption takes the application's name; an empty one stays empty.
  const char* title = caption ? caption : (platform::g_application.name ? platform::g_application.name() : "");
  return UiThread::Get().ShowMessageBox(owner, text ? text : "", title ? title : "", type);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, void*) {
  if (!UiThread::Get().IsWindow(hwnd)) return 0;
  UiThread::Get().SetTimer(hwnd, id, elapse);
  // 0 means failure, so a timer with id 0 answers 1; it is still filed under 0, the id KillTimer
  // needs.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) { return UiThread::Get().KillTimer(hwnd, id) ? TRUE : FALSE; }

// Runs no loop, so neither input nor ticks are delivered meanwhile.
void Sleep(DWORD ms) { platform::CurrentClock().Sleep(static_cast<platform::Millis>(ms)); }

short GetAsyncKeyState(int vkey) { return UiThread::Get().AsyncKeyState(vkey); }
