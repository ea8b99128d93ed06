// The scripted user: each action becomes an input event at its virtual time.

#include <cstdio>

#include "platform/framework/ui_thread.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {

void ScriptedUser::At(Millis t, std::function<void()> action) {
  // The action is not run here but handed over in a Call event, for the program's loop to run.
  backend_.Schedule(t, [action = std::move(action)]() -> std::optional<InputEvent> {
    InputEvent e;
    e.kind = InputEvent::Kind::Call;
    e.call = action;
    return e;
  });
}

POINT ScriptedUser::CentreOf(int controlId) const {
  HWND c = backend_.Control(controlId);
  // A missing control gives the far off-screen point where the pointer also starts.
  if (!c) return POINT{-10000, -10000};
  const RECT r = UiThread::ScreenRect(c);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void ScriptedUser::PressOn(Millis t, int button, int controlId) {
  backend_.Schedule(t, [this, button, controlId]() -> std::optional<InputEvent> {
    // The control is looked up when the press falls due, so an earlier action may open the dialog
    // that holds it. A miss leaves the pointer where it was.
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
  // While the pointer is still at its starting point, which is this same one, no move comes before
  // the press.
  PressAt(t, button, POINT{-10000, -10000});
}

void ScriptedUser::Release(Millis t, int button) {
  backend_.Schedule(t, [this, button] {
    // The pointer is read when the release falls due, so the button goes up wherever earlier moves
    // left it.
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
    // Relative to the pointer at that time: from (50,40), a move by (20,5) ends at (70,45).
    const POINT p = backend_.pointer_;
    return backend_.Pointer(InputEvent::Kind::MouseMove, 0, POINT{p.x + by.x, p.y + by.y});
  });
}

// Both share one time and run in the order scheduled. If the press first needs a move, the press
// still comes before the release, since next_ is emptied first. If the control is missing, the
// release is sent all the same.
void ScriptedUser::Click(Millis t, int controlId) {
  PressOn(t, VK_LBUTTON, controlId);
  Release(t, VK_LBUTTON);
}

// The whole drag takes no virtual time. If the program begins a window move on the press, the move
// that follows carries that window and the release lets it go.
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

void ScriptedUser::Key(Millis t, int vkey) {
  backend_.Schedule(t, [this, vkey]() -> std::optional<InputEvent> {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = vkey;
    // The active window gets the key even while hidden, whereas TopDialog passes over a hidden
    // one.
    e.window = backend_.active_ ? backend_.active_ : backend_.TopDialog();
    return e;
  });
}

void ScriptedUser::Press(Millis t, int controlId) {
  // The event goes straight to the control, so pointer_ and any window move in progress are
  // untouched.
  ToWindow(t, InputEvent::Kind::Press, [this, controlId] { return backend_.Control(controlId); });
}

void ScriptedUser::ToWindow(Millis t, InputEvent::Kind kind, std::function<HWND()> target) {
  backend_.Schedule(t, [this, kind, target = std::move(target)]() -> std::optional<InputEvent> {
    // The target is named when the event falls due, not when it is scripted.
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

void ScriptedUser::Close(Millis t) {
  ToWindow(t, InputEvent::Kind::CloseRequest, [this] { return backend_.TopDialog(); });
}

void ScriptedUser::EndSession(Millis t) {
  backend_.Schedule(t, []() -> std::optional<InputEvent> {
    InputEvent e;
    e.kind = InputEvent::Kind::EndSession;
    return e;
  });
}

// Answers are queued at once, not at a virtual time; to change them midway, call this from an
// action given to At.
void ScriptedUser::AnswerMessageBox(int result, Millis delay) { answers_.emplace_back(result, delay); }

void ScriptedUser::SetDefaultAnswer(int result, Millis delay) { defaultAnswer_ = {result, delay}; }

void ScriptedUser::ChooseMenuItem(UINT id, Millis delay) { menuAnswers_.emplace_back(id, delay); }

// Id 0 stands for no choice.
void ScriptedUser::DismissMenu(Millis delay) { menuAnswers_.emplace_back(0, delay); }

void ScriptedUser::PickColor(COLORREF color, Millis delay) { colorAnswers_.push_back({IDOK, color, delay}); }

// The colour here is not used: a cancelled picker reports the one it was opened with.
void ScriptedUser::CancelColorPicker(Millis delay) { colorAnswers_.push_back({IDCANCEL, 0, delay}); }

}  // namespace platform::headless
