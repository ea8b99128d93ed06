#pragma once
// The scripted user of the headless backend: what a test's user does, and when, and how
// the boxes, menus and pickers shown to it are answered.

#include <functional>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace platform::headless {

class HeadlessBackend;

class ScriptedUser {
 public:
  explicit ScriptedUser(HeadlessBackend& backend) : backend_(backend) {}

  // Runs `action` on the UI thread at virtual time `t`, between messages.
  void At(Millis t, std::function<void()> action);

  // Mouse buttons are VK_LBUTTON or VK_RBUTTON. A control is named by its id in the dialog
  // on top; it is pressed at its centre.
  void PressOn(Millis t, int button, int controlId);
  void PressAt(Millis t, int button, POINT screen);
  // A press where no window of ours is (the pointer outside the program).
  void PressOutside(Millis t, int button);
  void Release(Millis t, int button);
  void MoveTo(Millis t, POINT screen);
  void MoveBy(Millis t, POINT by);
  void Click(Millis t, int controlId);
  // A screen reader's press of a button: no pointer, no mouse button.
  void Press(Millis t, int controlId);
  // Presses the left button at `from` (or on a control), moves by `by`, and releases.
  void Drag(Millis t, POINT from, POINT by);
  void Drag(Millis t, int controlId, POINT by);

  void Key(Millis t, int vkey);
  void Close(Millis t);
  // The desktop ends the program, as a logout or a SIGTERM does.
  void EndSession(Millis t);

  // The next message box shown is answered with `result` after `delay`; later ones in the
  // order given. Boxes beyond those get the default answer.
  void AnswerMessageBox(int result, Millis delay);
  void SetDefaultAnswer(int result, Millis delay);

  // The next popup menu shown is closed after `delay`, with item `id` chosen or with none.
  // Menus beyond those given are dismissed at once.
  void ChooseMenuItem(UINT id, Millis delay);
  void DismissMenu(Millis delay);

  // The next colour picker closes after `delay` with OK and `color`, or with Cancel. Pickers
  // beyond those given are cancelled at once.
  void PickColor(COLORREF color, Millis delay);
  void CancelColorPicker(Millis delay);

  // Screen points.
  POINT CentreOf(int controlId) const;

 private:
  friend class HeadlessBackend;
  // An event of `kind` at `t` to the window `target` names then; a miss when it names none.
  void ToWindow(Millis t, InputEvent::Kind kind, std::function<HWND()> target);

  HeadlessBackend& backend_;
  std::vector<std::pair<int, Millis>> answers_;
  std::pair<int, Millis> defaultAnswer_{1 /* IDOK */, 0};
  std::vector<std::pair<UINT, Millis>> menuAnswers_;
  struct ColorAnswer {
    int result;
    COLORREF color;
    Millis delay;
  };
  std::vector<ColorAnswer> colorAnswers_;
};

}  // namespace platform::headless
