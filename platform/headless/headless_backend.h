#pragma once
// The headless backend: windows kept in memory, a virtual clock, and a scripted user. A test
// makes one, scripts what the user does at which virtual times, runs the program, and reads
// back what the screen showed.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/message_map.h"
#include "platform/framework/window_system.h"

namespace platform::headless {

// What the screen shows of one window.
struct ScreenWindow {
  std::string text;
  RECT rect{};  // on the screen
  bool visible = false;
  bool topmost = false;
  CtlColorRequest colors;  // as last painted
  int paints = 0;          // repaints asked for
  int erases = 0;          // of which erased the background
};

struct MessageBoxRecord {
  MessageBoxRequest request;
  Millis shownAt = 0;
  Millis answeredAt = -1;
  int result = 0;
};

struct MenuShownRecord {
  MenuRequest request;
  Millis shownAt = 0;
  Millis closedAt = -1;
  UINT chosen = 0;
};

struct ColorDialogRecord {
  HWND owner = nullptr;
  COLORREF seed = 0;
  Millis shownAt = 0;
  int result = 0;
};

struct TrayIconRecord {
  int iconId = 0;
  std::string tip;
};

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

class HeadlessBackend final : public WindowSystem {
 public:
  // Installs itself and its clock for the process, with a fresh UI-thread state.
  explicit HeadlessBackend(Millis start = 0);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  VirtualClock& clock() { return clock_; }
  ScriptedUser& user() { return user_; }
  // At this virtual time everything quits, so that a test always ends (default: 10 minutes
  // after the start).
  void SetTimeLimit(Millis t) { limit_ = t; }

  // What the screen shows.
  const ScreenWindow* Screen(HWND hwnd) const;
  HWND TopDialog() const;
  HWND Control(int id) const;  // in the dialog the user works in
  std::string TextOf(int controlId) const;
  std::vector<HWND> Stacking() const { return zorder_; }  // top-level windows, top first
  HWND Focus() const { return focus_; }
  HWND Active() const { return active_; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  const std::vector<MenuShownRecord>& Menus() const { return menus_; }
  const std::vector<ColorDialogRecord>& ColorDialogs() const { return colorDialogs_; }
  // The notification area, by window and id; empty where the desktop has none.
  const std::map<std::pair<HWND, UINT>, TrayIconRecord>& TrayIcons() const { return tray_; }
  void SetNotificationArea(bool present) { notificationArea_ = present; }
  // Scripted actions whose target was not there when they fell due.
  int Misses() const { return misses_; }

  // WindowSystem.
  Clock& GetClock() override { return clock_; }
  FontMetrics MeasureFont(const FontSpec& font) override;
  void CreateWindow(HWND wnd) override;
  void DestroyWindow(HWND wnd) override;
  void TextChanged(HWND wnd) override;
  void GeometryChanged(HWND wnd) override;
  void VisibilityChanged(HWND wnd) override;
  void SetZOrder(HWND wnd, ZOrder order) override;
  void SetFocus(HWND wnd) override { focus_ = wnd; }
  void Activate(HWND wnd) override { active_ = wnd; }
  void Invalidate(HWND wnd, bool erase) override;
  void BeginMove(HWND wnd) override;
  void ShowMessageBox(int token, const MessageBoxRequest& request) override;
  void ShowPopupMenu(int token, const MenuRequest& request) override;
  void ShowColorDialog(int token, HWND owner, COLORREF initial) override;
  bool AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) override;
  void RemoveTrayIcon(HWND owner, UINT id) override;
  std::optional<InputEvent> WaitForInput(Millis deadline) override;

 private:
  friend class ScriptedUser;
  using Maker = std::function<std::optional<InputEvent>()>;
  void Schedule(Millis at, Maker make);
  // Answers box, menu or picker `token` after `delay`, noting the outcome with `record`.
  void AnswerAfter(Millis delay, int token, int result, DWORD value, std::function<void()> record);
  HWND WindowAt(POINT screen) const;
  void Paint(HWND wnd, bool erase);
  void Raise(HWND wnd);
  void OffsetOnScreen(HWND wnd, int dx, int dy);
  std::optional<InputEvent> Pointer(InputEvent::Kind kind, int button, POINT at);
  std::optional<InputEvent> Press(int button, POINT at);

  VirtualClock clock_;
  ScopedClock installed_;
  ScriptedUser user_;
  Millis limit_;
  std::map<std::pair<Millis, std::uint64_t>, Maker> pending_;
  std::uint64_t seq_ = 0;
  // Events that follow the one just returned, before anything else.
  std::deque<InputEvent> next_;
  std::map<HWND, ScreenWindow> screen_;
  std::vector<HWND> zorder_;
  HWND focus_ = nullptr;
  HWND active_ = nullptr;
  HWND moving_ = nullptr;
  POINT pointer_{-10000, -10000};
  std::vector<MessageBoxRecord> boxes_;
  std::vector<MenuShownRecord> menus_;
  std::vector<ColorDialogRecord> colorDialogs_;
  std::map<std::pair<HWND, UINT>, TrayIconRecord> tray_;
  bool notificationArea_ = true;
  int misses_ = 0;
};

}  // namespace platform::headless
