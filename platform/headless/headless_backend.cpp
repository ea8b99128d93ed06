/*
 * Drives the program from a virtual clock instead of real input. Scripted actions wait in pending_
 * as makers, and WaitForInput runs each one when it falls due, so it sees the windows and pointer
 * of that moment. When nothing is due, the clock jumps to the next action or the caller's
 * deadline, so waiting costs no real time. Presses and moves share pointer_, and a window being
 * moved follows it until the left button goes up.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cmath>

#include "platform/framework/ui_thread.h"

namespace platform::headless {

namespace {
constexpr Millis kDefaultRunTime = 10 * 60 * 1000;
constexpr double kScreenDpi = 96.0;

// The right and bottom edges lie outside, so windows that touch never both claim a point.
bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace

HeadlessBackend::HeadlessBackend(Millis start)
    : clock_(start), installed_(clock_), user_(*this), limit_(start + kDefaultRunTime) {
  UiThread::Get().Reset();
  SetWindowSystem(this);
}

HeadlessBackend::~HeadlessBackend() {
  UiThread::Get().Reset();
  SetWindowSystem(nullptr);
}

FontMetrics HeadlessBackend::MeasureFont(const FontSpec& font) {
  // A fixed face: its line is 1.2 of the em, its average letter 0.46 of the line.
  const double px = font.pointSize * kScreenDpi / 72.0;
  // 10 points are 13.33 pixels, giving a height of 16 and, from that rounded height, a width of 7.
  const int height = static_cast<int>(std::lround(px * 1.2));
  return FontMetrics{static_cast<int>(std::lround(height * 0.46)), height};
}

HWND HeadlessBackend::WindowAt(POINT screen) const {
  for (HWND w : zorder_) {
    if (w->visible && Contains(UiThread::ScreenRect(w), screen)) return w;
  }
  return nullptr;
}

std::optional<InputEvent> HeadlessBackend::Press(int button, POINT at) {
  // A real pointer travels to where it presses; the move comes first.
  if (at.x != pointer_.x || at.y != pointer_.y) {
    auto move = Pointer(InputEvent::Kind::MouseMove, 0, at);
    // The move must be made first, because Pointer updates pointer_ and may carry a window along.
    // The press waits in next_, ahead of every pending action.
    if (auto press = Pointer(InputEvent::Kind::ButtonDown, button, at)) next_.push_back(*press);
    return move;
  }
  return Pointer(InputEvent::Kind::ButtonDown, button, at);
}

std::optional<InputEvent> HeadlessBackend::Pointer(InputEvent::Kind kind, int button, POINT at) {
  const POINT from = pointer_;
  pointer_ = at;
  InputEvent e;
  e.kind = kind;
  e.button = button;
  e.point = at;
  if (moving_) {
    // The window manager carries the window along with the pointer.
    if (kind == InputEvent::Kind::MouseMove) {
      RECT r = moving_->rect;
      e.kind = InputEvent::Kind::WindowMoved;
      e.window = moving_;
      // With the window at (100,50), a pointer going from (110,60) to (130,65) reports (120,55).
      e.point = POINT{r.left + at.x - from.x, r.top + at.y - from.y};
      OffsetOnScreen(moving_, at.x - from.x, at.y - from.y);
      return e;
    }
    if (kind == InputEvent::Kind::ButtonUp && button == VK_LBUTTON) moving_ = nullptr;
  }
  e.window = WindowAt(at);
  return e;
}

void HeadlessBackend::Schedule(Millis at, Maker make) {
  // A time already past becomes now, and seq_ keeps actions of equal time in scripted order.
  pending_.emplace(std::make_pair(std::max(at, clock_.Now()), seq_++), std::move(make));
}

std::optional<InputEvent> HeadlessBackend::WaitForInput(Millis deadline) {
  if (!next_.empty()) {
    InputEvent e = std::move(next_.front());
    next_.pop_front();
    return e;
  }
  for (;;) {
    const Millis now = clock_.Now();
    if (!pending_.empty() && pending_.begin()->first.first <= now) {
      Maker make = std::move(pending_.begin()->second);
      pending_.erase(pending_.begin());
      // A maker that finds no target yields no event, and the wait simply goes on.
      if (auto e = make()) return e;
      continue;
    }
    if (deadline >= 0 && deadline <= now) return std::nullopt;
    const Millis next = pending_.empty() ? -1 : pending_.begin()->first.first;
    Millis target = deadline;
    if (next >= 0 && (target < 0 || next < target)) target = next;
    // Nothing will ever happen again, or the test's time is up.
    if (target < 0 || target > limit_) {
      // The clock stops at the limit when the next event lies beyond it, stays put when there is
      // none, and never runs backwards.
      clock_.AdvanceTo(std::max(now, std::min(limit_, target < 0 ? now : target)));
      InputEvent quit;
      quit.kind = InputEvent::Kind::Quit;
      return quit;
    }
    clock_.AdvanceTo(target);
  }
}

}  // namespace platform::headless
