// The screen of the headless backend: windows as records of what a real screen would show.

#include <algorithm>

#include "platform/framework/ui_thread.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {

// The record has to exist before Paint, which skips windows without one. A new top-level window
// joins at the bottom of the stacking, topmost or not, until Raise places it.
void HeadlessBackend::CreateWindow(HWND wnd) {
  ScreenWindow& s = screen_[wnd];
  s.text = wnd->text;
  s.rect = UiThread::ScreenRect(wnd);
  s.visible = wnd->visible;
  s.topmost = wnd->topmost;
  if (!wnd->parent) zorder_.push_back(wnd);
  Paint(wnd, true);
}

// Besides the record, this drops the stored handles to the window, because TopDialog reads through
// active_ and Raise reads through the entries of zorder_.
void HeadlessBackend::DestroyWindow(HWND wnd) {
  screen_.erase(wnd);
  std::erase(zorder_, wnd);
  if (focus_ == wnd) focus_ = nullptr;
  if (active_ == wnd) active_ = nullptr;
  if (moving_ == wnd) moving_ = nullptr;
}

void HeadlessBackend::TextChanged(HWND wnd) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  it->second.text = wnd->text;
  Paint(wnd, false);
}

void HeadlessBackend::GeometryChanged(HWND wnd) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  it->second.rect = UiThread::ScreenRect(wnd);
  // Rects are kept in screen coordinates, so moving a parent changes those of its whole subtree.
  for (HWND c : wnd->children) GeometryChanged(c);
}

void HeadlessBackend::VisibilityChanged(HWND wnd) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  it->second.visible = wnd->visible;
  if (wnd->visible) {
    // A window is painted when it is shown: that is when it asks for its colours.
    Paint(wnd, true);
    for (HWND c : wnd->children) Paint(c, true);
    if (!wnd->parent) Raise(wnd);
  }
}

void HeadlessBackend::Raise(HWND wnd) {
  std::erase(zorder_, wnd);
  // Topmost windows stay above the rest.
  auto pos = zorder_.begin();
  if (!wnd->topmost) {
    // With A topmost above plain B and C, raising C gives A, C, B. If all the others are topmost,
    // the search yields end() and the window goes last.
    pos = std::find_if(zorder_.begin(), zorder_.end(), [](HWND w) { return !w->topmost; });
  }
  zorder_.insert(pos, wnd);
}

// The order argument is not consulted: the window's own topmost flag, which must be up to date by
// now, decides where Raise puts it.
void HeadlessBackend::SetZOrder(HWND wnd, ZOrder) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  it->second.topmost = wnd->topmost;
  Raise(wnd);
}

void HeadlessBackend::Paint(HWND wnd, bool erase) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  it->second.colors = QueryColors(wnd);
  ++it->second.paints;
  if (erase) ++it->second.erases;
}

void HeadlessBackend::Invalidate(HWND wnd, bool erase) {
  Paint(wnd, erase);
  for (HWND c : wnd->children) Invalidate(c, erase);
}

void HeadlessBackend::BeginMove(HWND wnd) { moving_ = wnd; }

void HeadlessBackend::OffsetOnScreen(HWND wnd, int dx, int dy) {
  auto it = screen_.find(wnd);
  if (it == screen_.end()) return;
  RECT& r = it->second.rect;
  r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
  for (HWND c : wnd->children) OffsetOnScreen(c, dx, dy);
}

void HeadlessBackend::ImposePlace(Millis t, POINT to) {
  Schedule(t, [this, to]() -> std::optional<InputEvent> {
    HWND wnd = TopDialog();
    if (!wnd) {
      ++misses_;
      return std::nullopt;
    }
    // A dialog whose rect starts at left 100, sent to 250, shifts by 150 along with its children.
    // Only the screen records change here; wnd->rect keeps its value, and the returned event
    // reports the new corner.
    OffsetOnScreen(wnd, to.x - wnd->rect.left, to.y - wnd->rect.top);
    InputEvent e;
    e.kind = InputEvent::Kind::WindowMoved;
    e.window = wnd;
    e.point = to;
    return e;
  });
}

const ScreenWindow* HeadlessBackend::Screen(HWND hwnd) const {
  auto it = screen_.find(hwnd);
  return it == screen_.end() ? nullptr : &it->second;
}

HWND HeadlessBackend::TopDialog() const {
  // The window the user works in: the active one, else the highest shown.
  if (active_ && active_->visible) return active_;
  for (HWND w : zorder_) {
    if (w->visible) return w;
  }
  // With nothing visible this still names the top of the stacking, a hidden window; null means
  // there is no top-level window.
  return zorder_.empty() ? nullptr : zorder_.front();
}

HWND HeadlessBackend::Control(int id) const {
  HWND top = TopDialog();
  return top ? UiThread::Get().FindChild(top, id) : nullptr;
}

std::string HeadlessBackend::TextOf(int controlId) const {
  // A control that is not found gives a null handle, which has no record, so the text comes back
  // empty.
  const ScreenWindow* s = Screen(Control(controlId));
  return s ? s->text : std::string();
}

}  // namespace platform::headless
