/*
 * Keeps the window records and runs the loop that turns posted messages, backend input and timer
 * ticks into window messages. RunUntil takes posted messages first, then input, then the most
 * overdue timer, and otherwise waits for input until the next tick is due. Message boxes, menus
 * and colour pickers run the same loop again, nested, through AwaitAnswer, until Deliver files an
 * answer under their token. The modal stack and the count of open boxes decide which window input
 * may reach. Handlers can re-enter all of this, so state is brought up to date before a message is
 * sent.
 */
#include "platform/framework/ui_thread.h"

#include <algorithm>

#include "platform/framework/wnd.h"
#include "platform/program_line.h"

namespace platform {

namespace {
// Not owned: the backend must outlive its use here. Null means that none is running.
WindowSystem* g_windowSystem = nullptr;

// The shortest period a timer runs at.
constexpr UINT kMinimumTimerPeriod = 10;

// Whatever is not the right button lands in slot 0, so AsyncKeyState turns other keys away before
// it asks.
int ButtonIndex(int vkey) { return vkey == VK_RBUTTON ? 1 : 0; }

POINT ToClient(HWND hwnd, POINT screen) {
  const RECT c = UiThread::ClientScreenRect(hwnd);
  return POINT{screen.x - c.left, screen.y - c.top};
}

// The right and bottom edges lie outside, so a point on the edge two neighbours share belongs to
// one of them: 10 to 20 holds 19 but not 20.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

HWND TopLevelOf(HWND hwnd) {
  while (hwnd && hwnd->parent) hwnd = hwnd->parent;
  return hwnd;
}
}  // namespace

// Ends the program when there is no backend; code that can do without one asks HasWindowSystem
// first.
WindowSystem& CurrentWindowSystem() {
  if (!g_windowSystem) {
    platform::SayLine("no window system is running");
    std::abort();
  }
  return *g_windowSystem;
}

bool HasWindowSystem() { return g_windowSystem != nullptr; }
void SetWindowSystem(WindowSystem* system) { g_windowSystem = system; }

UiThread& UiThread::Get() {
  static UiThread thread;
  return thread;
}

// The handle is the record's own address, which stays the same when the vector grows because the
// vector holds only pointers.
HWND UiThread::NewWindow(std::unique_ptr<NativeWindow> record) {
  windows_.push_back(std::move(record));
  return windows_.back().get();
}

void UiThread::Destroy(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  // Walks a copy, since each child takes itself out of hwnd->children as it goes. Children go
  // before their parent, so the backend drops them in that order too.
  for (HWND child : std::vector<HWND>(hwnd->children)) Destroy(child);
  if (HasWindowSystem()) CurrentWindowSystem().DestroyWindow(hwnd);
  hwnd->destroyed = true;
  // Timers are filed by the record's address, which a later window may be given; one left behind
  // would tick for that window.
  std::erase_if(timers_, [hwnd](const auto& t) { return t.first.first == hwnd; });
  if (focus_ == hwnd) focus_ = nullptr;
  if (active_ == hwnd) active_ = nullptr;
  if (capture_ == hwnd) capture_ = nullptr;
  if (hwnd->parent) std::erase(hwnd->parent->children, hwnd);
  // The objects must let go before the record is erased: the wrapper dies with it, and ~CWnd would
  // otherwise search windows_ in the middle of the erasure.
  if (hwnd->wnd) hwnd->wnd->m_hWnd = nullptr;
  if (hwnd->wrapper) hwnd->wrapper->m_hWnd = nullptr;
  std::erase_if(windows_, [hwnd](const auto& w) { return w.get() == hwnd; });
}

// Compares addresses without following hwnd, so it can be asked about a window that is already
// gone.
bool UiThread::IsWindow(HWND hwnd) const {
  if (!hwnd) return false;
  return std::any_of(windows_.begin(), windows_.end(), [hwnd](const auto& w) { return w.get() == hwnd; });
}

HWND UiThread::FindChild(HWND parent, int id) const {
  if (!IsWindow(parent)) return nullptr;
  for (HWND c : parent->children) {
    if (c->id == id) return c;
  }
  return nullptr;
}

// A child's rect counts from its parent's client area, a top-level one's from the screen. With a
// top-level window at left 100 and a frame of 4, a child at left 10 is at 114 on the screen.
RECT UiThread::ScreenRect(HWND hwnd) {
  if (!hwnd->parent) return hwnd->rect;
  const RECT p = ClientScreenRect(hwnd->parent);
  const RECT& r = hwnd->rect;
  return RECT{p.left + r.left, p.top + r.top, p.left + r.right, p.top + r.bottom};
}

RECT UiThread::ClientScreenRect(HWND hwnd) {
  RECT r = ScreenRect(hwnd);
  // Only a top-level window has a frame to take off; a child's client area is its whole rect.
  const int f = hwnd->parent ? 0 : hwnd->frame;
  return RECT{r.left + f, r.top + f, r.right - f, r.bottom - f};
}

// Null clears the focus without telling the backend; a handle that is no window changes nothing.
// The answer is the earlier focus either way.
HWND UiThread::SetFocus(HWND hwnd) {
  HWND previous = focus_;
  if (hwnd && !IsWindow(hwnd)) return previous;
  focus_ = hwnd;
  if (hwnd && HasWindowSystem()) CurrentWindowSystem().SetFocus(hwnd);
  return previous;
}

// Activating a child activates the top-level window above it; null changes nothing.
HWND UiThread::SetActive(HWND hwnd) {
  HWND previous = active_;
  HWND top = TopLevelOf(hwnd);
  if (!IsWindow(top)) return previous;
  active_ = top;
  if (HasWindowSystem()) CurrentWindowSystem().Activate(top);
  return previous;
}

// Setting a timer again also starts its wait anew. A period of 3 asked for at 1000 is raised to
// 10, so the first tick is due at 1010.
void UiThread::SetTimer(HWND hwnd, UINT_PTR id, UINT period) {
  period = std::max(period, kMinimumTimerPeriod);
  timers_[{hwnd, id}] = Timer{period, CurrentWindowSystem().GetClock().Now() + period};
}

bool UiThread::KillTimer(HWND hwnd, UINT_PTR id) { return timers_.erase({hwnd, id}) > 0; }

// The high bit says the button is down now, the low bit that it was pressed since the last query,
// and asking clears the low bit. A click begun and ended between two queries thus gives 1 and then
// 0; a held button gives 0x8001 and then 0x8000.
short UiThread::AsyncKeyState(int vkey) {
  if (vkey != VK_LBUTTON && vkey != VK_RBUTTON) return 0;
  Button& b = buttons_[ButtonIndex(vkey)];
  const unsigned state = (b.down ? 0x8000u : 0u) | (b.pressedSinceQuery ? 1u : 0u);
  b.pressedSinceQuery = false;
  return static_cast<short>(state);
}

bool UiThread::RunUntil(const std::function<bool()>& done) {
  WindowSystem& ws = CurrentWindowSystem();
  // Asked before each step, so an answer is noticed before further input is taken, and it counts
  // even if the loop has been told to quit.
  while (!done()) {
    if (quitting_) return false;
    if (endSession_) {
      // Boxes, menus, pickers and inner dialogs give way; once only the outermost dialog's
      // loop runs, the dialog gets the cancel command that the strip's own Quit sends.
      if (boxesUp_ > 0 || modal_.size() > 1) return false;
      endSession_ = false;
      if (modal_.empty()) {
        quitting_ = true;
        return false;
      }
      Post(modal_.front(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
      continue;
    }
    if (!posted_.empty()) {
      // Copied and removed before sending: the handler may run a nested loop, which would
      // otherwise deliver the same message again.
      const Posted p = posted_.front();
      posted_.pop_front();
      ::SendMessage(p.hwnd, p.message, p.wParam, p.lParam);
      continue;
    }
    const Millis now = ws.GetClock().Now();
    // Input next; a tick is delivered only when nothing else is waiting.
    if (auto event = ws.WaitForInput(now)) {
      Deliver(*event);
      continue;
    }
    if (DeliverDueTimer(now)) continue;
    // Sleeps until the next tick. When nothing comes back the loop goes round and looks at its
    // flags and timers again.
    if (auto event = ws.WaitForInput(NextTimerDue())) Deliver(*event);
  }
  return true;
}

// Answers -1 when there are no timers, which WaitForInput takes as no limit.
Millis UiThread::NextTimerDue() const {
  Millis next = -1;
  for (const auto& [key, t] : timers_) {
    if (next < 0 || t.due < next) next = t.due;
  }
  return next;
}

// Sends at most one tick, that of the timer longest due, so input is looked at between ticks. A
// timer of period 50 due at 1000 and reached at 1170 ticks once and is next due at 1200. The new
// time is set before sending, so a nested loop does not repeat the tick.
bool UiThread::DeliverDueTimer(Millis now) {
  auto due = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) due = it;
  }
  if (due == timers_.end()) return false;
  // Ticks missed while the thread was busy come as one.
  Timer& t = due->second;
  while (t.due <= now) t.due += t.period;
  // Copied out of the entry, because the handler may kill this timer or destroy its window.
  const auto [hwnd, id] = due->first;
  ::SendMessage(hwnd, WM_TIMER, id, 0);
  return true;
}

// Each box has its own token, so an outer box answered while an inner one is up keeps its answer
// in answers_ until the inner loop has returned.
std::optional<UiThread::Answer> UiThread::AwaitAnswer(const std::function<void(int token)>& show) {
  const int token = ++nextBoxToken_;
  // While a box, menu or picker is up it has the mouse and the keyboard.
  ++boxesUp_;
  show(token);
  const bool answered = RunUntil([&] { return answers_.count(token) > 0; });
  --boxesUp_;
  std::optional<Answer> answer;
  if (answered) answer = answers_[token];
  answers_.erase(token);
  return answer;
}

// Answers 0 when the loop ended before the box was answered.
int UiThread::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  const auto answer = AwaitAnswer([&](int token) {
    CurrentWindowSystem().ShowMessageBox(token, MessageBoxRequest{owner, text, caption, type});
  });
  return answer ? answer->result : 0;
}

UINT UiThread::TrackPopupMenu(const MenuRequest& request) {
  const auto answer = AwaitAnswer([&](int token) { CurrentWindowSystem().ShowPopupMenu(token, request); });
  return answer ? static_cast<UINT>(answer->result) : 0;
}

// If the loop ends first this counts as a cancel holding the seed, so the caller's colour is
// unchanged.
UiThread::ColorAnswer UiThread::ShowColorDialog(HWND owner, COLORREF seed) {
  const auto answer = AwaitAnswer([&](int token) { CurrentWindowSystem().ShowColorDialog(token, owner, seed); });
  return answer ? ColorAnswer{answer->result, answer->value} : ColorAnswer{IDCANCEL, seed};
}

void UiThread::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  posted_.push_back(Posted{hwnd, message, wParam, lParam});
}

bool UiThread::AcceptsInput(HWND topLevel) const {
  if (boxesUp_ > 0) return false;
  return modal_.empty() || modal_.back() == topLevel;
}

// Looks at direct children only; where two overlap, the earlier in the list wins. With no visible
// child there, the top-level window itself is the target.
HWND UiThread::ChildAt(HWND topLevel, POINT screen) const {
  for (HWND c : topLevel->children) {
    if (c->visible && Contains(ScreenRect(c), screen)) return c;
  }
  return topLevel;
}

void UiThread::Deliver(const InputEvent& e) {
  using Kind = InputEvent::Kind;
  switch (e.kind) {
    case Kind::ButtonDown: MouseButton(e, true); break;
    case Kind::ButtonUp: MouseButton(e, false); break;
    case Kind::MouseMove: MouseMove(e); break;
    case Kind::Key: KeyDown(e); break;
    case Kind::CloseRequest:
      // A close request for a window behind a modal one or a box is dropped, not kept for later.
      if (IsWindow(e.window) && AcceptsInput(e.window)) ::SendMessage(e.window, WM_CLOSE);
      break;
    case Kind::WindowMoved:
      if (IsWindow(e.window)) {
        // The window has already moved on the screen, so only the record follows, keeping its
        // size. The place counts as chosen only after the user has dragged the window, not when
        // the window manager alone moved it.
        RECT& r = e.window->rect;
        r = RECT{e.point.x, e.point.y, e.point.x + (r.right - r.left), e.point.y + (r.bottom - r.top)};
        if (e.window->userMoved) e.window->chosenPlace = e.point;
      }
      break;
    case Kind::Press:
      // Pressed the way a screen reader presses: without the mouse, but no less a click, so
      // it reaches only a window that takes input now.
      if (IsWindow(e.window) && e.window->kind == WindowKind::Button && AcceptsInput(TopLevelOf(e.window)))
        ::SendMessage(e.window, BM_CLICK);
      break;
    // Only filed here; the AwaitAnswer waiting for this token finds it when its loop next asks.
    case Kind::DialogAnswered: answers_[e.token] = Answer{e.result, e.value}; break;
    case Kind::Call:
      if (e.call) e.call();
      break;
    case Kind::Quit: quitting_ = true; break;
    case Kind::EndSession: endSession_ = true; break;
  }
}

// The command is sent, not posted, because loops stop once quitting_ is set and would not deliver
// it. Clearing endSession_ keeps RunUntil from issuing a second one.
void UiThread::EndSessionNow() {
  endSession_ = false;
  if (!modal_.empty()) ::SendMessage(modal_.front(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0));
  quitting_ = true;
}

void UiThread::MouseButton(const InputEvent& e, bool down) {
  const int b = ButtonIndex(e.button);
  // Recorded before any check, so AsyncKeyState also sees presses that no window receives.
  if (down) {
    buttons_[b].down = true;
    buttons_[b].pressedSinceQuery = true;
  } else {
    buttons_[b].down = false;
  }
  // The window manager finished a move; the window never sees that release.
  if (!down && b == 0 && moving_) {
    moving_ = false;
    return;
  }

  // A capturing window gets the button wherever the pointer is, with neither the modal check nor a
  // hit test.
  HWND target = capture_;
  LRESULT hit = HTCLIENT;
  if (!target) {
    if (!IsWindow(e.window) || !AcceptsInput(e.window) || !e.window->visible) return;
    target = ChildAt(e.window, e.point);
    // A child that calls itself transparent hands the point to its parent, up to the top-level
    // window.
    for (;;) {
      hit = ::SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM_POINT(e.point.x, e.point.y));
      if (hit != HTTRANSPARENT || !target->parent) break;
      target = target->parent;
    }
  }
  if (!IsWindow(target)) return;

  // Built after the state changed, so a release no longer carries its own button: letting go of
  // the left while the right is held gives MK_RBUTTON alone.
  const WPARAM flags = (buttons_[0].down ? MK_LBUTTON : 0) | (buttons_[1].down ? MK_RBUTTON : 0);
  // Client messages carry client coordinates, the others screen coordinates. Outside the client
  // area only presses are sent on.
  if (hit == HTCLIENT) {
    const POINT c = ToClient(target, e.point);
    const UINT message = down ? (b == 0 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN) : (b == 0 ? WM_LBUTTONUP : WM_RBUTTONUP);
    ::SendMessage(target, message, flags, MAKELPARAM_POINT(c.x, c.y));
  } else if (down) {
    ::SendMessage(target, b == 0 ? WM_NCLBUTTONDOWN : WM_NCRBUTTONDOWN, static_cast<WPARAM>(hit),
                  MAKELPARAM_POINT(e.point.x, e.point.y));
  }
}

void UiThread::MouseMove(const InputEvent& e) {
  if (moving_) return;
  HWND target = capture_;
  if (!target) {
    if (!IsWindow(e.window) || !AcceptsInput(e.window) || !e.window->visible) return;
    target = ChildAt(e.window, e.point);
    // The hit test picks the cursor shape, so it runs for every move.
    for (;;) {
      const LRESULT hit = ::SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM_POINT(e.point.x, e.point.y));
      if (hit != HTTRANSPARENT || !target->parent) break;
      target = target->parent;
    }
  }
  if (!IsWindow(target)) return;
  const POINT c = ToClient(target, e.point);
  const WPARAM flags = (buttons_[0].down ? MK_LBUTTON : 0) | (buttons_[1].down ? MK_RBUTTON : 0);
  ::SendMessage(target, WM_MOUSEMOVE, flags, MAKELPARAM_POINT(c.x, c.y));
}

void UiThread::KeyDown(const InputEvent& e) {
  if (boxesUp_ > 0) return;
  // While a modal window is up it gets the keys, whichever window the backend named.
  HWND dialog = modal_.empty() ? e.window : modal_.back();
  if (!IsWindow(dialog)) return;
  switch (e.key) {
    case VK_ESCAPE: ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)); break;
    case VK_RETURN: {
      // Enter presses the default button; if several children carry that style the last one
      // counts, and without one it means IDOK.
      int id = IDOK;
      for (HWND c : dialog->children) {
        if (c->kind == WindowKind::Button && (c->style & 0x0F) == BS_DEFPUSHBUTTON) id = c->id;
      }
      ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED));
      break;
    }
    case VK_APPS: {
      // The focus counts only inside this dialog. The position -1, -1 marks a menu asked for from
      // the keyboard.
      HWND to = focus_ && TopLevelOf(focus_) == dialog ? focus_ : dialog;
      ::SendMessage(to, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(to), MAKELPARAM_POINT(-1, -1));
      break;
    }
    default: ::SendMessage(focus_ ? focus_ : dialog, WM_KEYDOWN, static_cast<WPARAM>(e.key)); break;
  }
}

void UiThread::SetCapture(HWND hwnd) { capture_ = hwnd; }
void UiThread::ReleaseCapture() { capture_ = nullptr; }
// Until the left button is released, MouseMove ignores the pointer, and MouseButton swallows that
// release. userMoved is set first, so that the WindowMoved events that follow record the chosen
// place.
void UiThread::BeginMove(HWND hwnd) {
  moving_ = true;
  TopLevelOf(hwnd)->userMoved = true;
  CurrentWindowSystem().BeginMove(hwnd);
}

// Destroying a window takes its children along, so the front is read afresh each time.
// nextBoxToken_ keeps counting, so a late answer to an old box cannot match a new one.
void UiThread::Reset() {
  while (!windows_.empty()) Destroy(windows_.front().get());
  timers_.clear();
  buttons_[0] = buttons_[1] = Button{};
  focus_ = active_ = capture_ = nullptr;
  moving_ = false;
  modal_.clear();
  boxesUp_ = 0;
  answers_.clear();
  posted_.clear();
  trayIcons_.clear();
  quitting_ = false;
  endSession_ = false;
}

}  // namespace platform
