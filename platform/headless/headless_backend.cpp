#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/framework/dialog_template.h"
#include "platform/framework/ui_thread.h"

namespace platform::headless {

namespace {
constexpr Millis kDefaultRunTime = 10 * 60 * 1000;
constexpr double kScreenDpi = 96.0;

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
}  // namespace

// The scripted user.

void ScriptedUser::At(Millis t, std::function<void()> action) {
  backend_.Schedule(t, [action = std::move(action)]() -> std::optional<InputEvent> {
    InputEvent e;
    e.kind = InputEvent::Kind::Call;
    e.call = action;
    return e;
  });
}

POINT ScriptedUser::CentreOf(int controlId) const {
  HWND c = backend_.Control(controlId);
  if (!c) return POINT{-10000, -10000};
  const RECT r = UiThread::ScreenRect(c);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ScriptedUser::PressOn(Millis t, int button, int controlId) {
  backend_.Schedule(t, [this, button, controlId]() -> std::optional<InputEvent> {
    if (!backend_.Control(controlId)) {
      ++backend_.misses_;
      std::fprintf(stderr, "headless: no control %d to press\n", controlId);
      return std::nullopt;
    }
    return backend_.Press(button, CentreOf(controlId));
  });
}

void ScriptedUser::PressAt(Millis t, int button, POINT screen) {
  backend_.Schedule(t, [this, button, screen] { return backend_.Press(button, screen); });
}

void ScriptedUser::PressOutside(Millis t, int button) {
  PressAt(t, button, POINT{-10000, -10000});
}

void ScriptedUser::Release(Millis t, int button) {
  backend_.Schedule(t, [this, button] {
    return backend_.Pointer(InputEvent::Kind::ButtonUp, button, backend_.pointer_);
  });
}

void ScriptedUser::MoveTo(Millis t, POINT screen) {
  backend_.Schedule(t, [this, screen] {
    return backend_.Pointer(InputEvent::Kind::MouseMove, 0, screen);
  });
}

void ScriptedUser::MoveBy(Millis t, POINT by) {
  backend_.Schedule(t, [this, by] {
    const POINT p = backend_.pointer_;
    return backend_.Pointer(InputEvent::Kind::MouseMove, 0, POINT{p.x + by.x, p.y + by.y});
  });
}

void ScriptedUser::Click(Millis t, int controlId) {
  PressOn(t, VK_LBUTTON, controlId);
  Release(t, VK_LBUTTON);
}

void ScriptedUser::Drag(Millis t, POINT from, POINT by) {
  PressAt(t, VK_LBUTTON, from);
  MoveBy(t, by);
  Release(t, VK_LBUTTON);
}

void ScriptedUser::Drag(Millis t, int controlId, POINT by) {
  PressOn(t, VK_LBUTTON, controlId);
  MoveBy(t, by);
  Release(t, VK_LBUTTON);
}

void ScriptedUser::Press(Millis t, int controlId) {
  ToWindow(t, InputEvent::Kind::Press, [this, controlId] { return backend_.Control(controlId); });
}

void ScriptedUser::ToWindow(Millis t, InputEvent::Kind kind, std::function<HWND()> target) {
  backend_.Schedule(t, [this, kind, target = std::move(target)]() -> std::optional<InputEvent> {
    HWND window = target();
    if (!window) {
      ++backend_.misses_;
      return std::nullopt;
    }
    InputEvent e;
    e.kind = kind;
    e.window = window;
    return e;
  });
}

void ScriptedUser::Key(Millis t, int vkey) {
  backend_.Schedule(t, [this, vkey]() -> std::optional<InputEvent> {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = vkey;
    e.window = backend_.active_ ? backend_.active_ : backend_.TopDialog();
    return e;
  });
}

void ScriptedUser::Close(Millis t) {
  ToWindow(t, InputEvent::Kind::CloseRequest, [this] { return backend_.TopDialog(); });
}

void ScriptedUser::AnswerMessageBox(int result, Millis delay) { answers_.emplace_back(result, delay); }

void ScriptedUser::SetDefaultAnswer(int result, Millis delay) { defaultAnswer_ = {result, delay}; }

void ScriptedUser::ChooseMenuItem(UINT id, Millis delay) { menuAnswers_.emplace_back(id, delay); }

void ScriptedUser::DismissMenu(Millis delay) { menuAnswers_.emplace_back(0, delay); }

void ScriptedUser::PickColor(COLORREF color, Millis delay) { colorAnswers_.push_back({IDOK, color, delay}); }

void ScriptedUser::CancelColorPicker(Millis delay) { colorAnswers_.push_back({IDCANCEL, 0, delay}); }

// The backend.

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
  const int height = static_cast<int>(std::lround(px * 1.2));
  return FontMetrics{static_cast<int>(std::lround(height * 0.46)), height};
}

void HeadlessBackend::CreateWindow(HWND wnd) {
  ScreenWindow& s = screen_[wnd];
  s.text = wnd->text;
  s.rect = UiThread::ScreenRect(wnd);
  s.visible = wnd->visible;
  s.topmost = wnd->topmost;
  if (!wnd->parent) zorder_.push_back(wnd);
  Paint(wnd, true);
}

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
    pos = std::find_if(zorder_.begin(), zorder_.end(), [](HWND w) { return !w->topmost; });
  }
  zorder_.insert(pos, wnd);
}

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

namespace {
// The next scripted answer, or `fallback` when the script has none left.
template <class T>
T TakeNext(std::vector<T>& script, T fallback) {
  if (script.empty()) return fallback;
  T next = script.front();
  script.erase(script.begin());
  return next;
}
}  // namespace

void HeadlessBackend::AnswerAfter(Millis delay, int token, int result, DWORD value, std::function<void()> record) {
  Schedule(clock_.Now() + delay, [token, result, value, record = std::move(record)]() -> std::optional<InputEvent> {
    record();
    InputEvent e;
    e.kind = InputEvent::Kind::DialogAnswered;
    e.token = token;
    e.result = result;
    e.value = value;
    return e;
  });
}

void HeadlessBackend::ShowMessageBox(int token, const MessageBoxRequest& request) {
  const std::size_t index = boxes_.size();
  boxes_.push_back(MessageBoxRecord{request, clock_.Now(), -1, 0});
  const auto [result, delay] = TakeNext(user_.answers_, user_.defaultAnswer_);
  AnswerAfter(delay, token, result, 0, [this, index, result = result] {
    boxes_[index].answeredAt = clock_.Now();
    boxes_[index].result = result;
  });
}

void HeadlessBackend::ShowPopupMenu(int token, const MenuRequest& request) {
  const std::size_t index = menus_.size();
  menus_.push_back(MenuShownRecord{request, clock_.Now(), -1, 0});
  const auto [id, delay] = TakeNext(user_.menuAnswers_, std::pair<UINT, Millis>{0, 0});
  AnswerAfter(delay, token, static_cast<int>(id), 0, [this, index, id = id] {
    menus_[index].closedAt = clock_.Now();
    menus_[index].chosen = id;
  });
}

void HeadlessBackend::ShowColorDialog(int token, HWND owner, COLORREF initial) {
  const std::size_t index = colorDialogs_.size();
  colorDialogs_.push_back(ColorDialogRecord{owner, initial, clock_.Now(), 0});
  const auto answer = TakeNext(user_.colorAnswers_, ScriptedUser::ColorAnswer{IDCANCEL, 0, 0});
  // A cancelled picker still holds its seed.
  const COLORREF held = answer.result == IDOK ? answer.color : initial;
  AnswerAfter(answer.delay, token, answer.result, held,
              [this, index, result = answer.result] { colorDialogs_[index].result = result; });
}

bool HeadlessBackend::AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) {
  if (notificationArea_) tray_[{owner, id}] = TrayIconRecord{icon.id, tip};
  return true;
}

void HeadlessBackend::RemoveTrayIcon(HWND owner, UINT id) { tray_.erase({owner, id}); }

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
  return zorder_.empty() ? nullptr : zorder_.front();
}

HWND HeadlessBackend::Control(int id) const {
  HWND top = TopDialog();
  return top ? UiThread::Get().FindChild(top, id) : nullptr;
}

std::string HeadlessBackend::TextOf(int controlId) const {
  const ScreenWindow* s = Screen(Control(controlId));
  return s ? s->text : std::string();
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
      if (auto e = make()) return e;
      continue;
    }
    if (deadline >= 0 && deadline <= now) return std::nullopt;
    const Millis next = pending_.empty() ? -1 : pending_.begin()->first.first;
    Millis target = deadline;
    if (next >= 0 && (target < 0 || next < target)) target = next;
    // Nothing will ever happen again, or the test's time is up.
    if (target < 0 || target > limit_) {
      clock_.AdvanceTo(std::max(now, std::min(limit_, target < 0 ? now : target)));
      InputEvent quit;
      quit.kind = InputEvent::Kind::Quit;
      return quit;
    }
    clock_.AdvanceTo(target);
  }
}

}  // namespace platform::headless
