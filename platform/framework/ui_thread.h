#pragma once
// The state of the user-interface thread: its windows, timers, focus, the mouse buttons'
// asynchronous state, and the loop that delivers input and ticks. Internal to the framework;
// the system's code reaches it through CWnd, CDialog and the window functions.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/framework/message_map.h"
#include "platform/framework/window_system.h"

namespace platform {

class UiThread {
 public:
  static UiThread& Get();

  // Windows.
  HWND NewWindow(std::unique_ptr<NativeWindow> record);
  void Destroy(HWND hwnd);
  bool IsWindow(HWND hwnd) const;
  HWND FindChild(HWND parent, int id) const;
  static RECT ScreenRect(HWND hwnd);       // the whole window on the screen
  static RECT ClientScreenRect(HWND hwnd);  // its client area on the screen

  // Focus and activation.
  HWND SetFocus(HWND hwnd);
  HWND focus() const { return focus_; }
  HWND SetActive(HWND hwnd);
  HWND active() const { return active_; }

  // Timers: one per window and id; setting one again replaces its period.
  void SetTimer(HWND hwnd, UINT_PTR id, UINT period);
  bool KillTimer(HWND hwnd, UINT_PTR id);

  // The mouse buttons' asynchronous state.
  short AsyncKeyState(int vkey);

  // Runs the loop until `done` answers true; false when the loop was told to quit instead,
  // or gives way to the end of the session.
  bool RunUntil(const std::function<bool()>& done);
  bool quitting() const { return quitting_; }

  // The session ends and nothing can be shown any more (the display is gone): the outermost
  // dialog gets its cancel command now, from whatever loop is running, and every loop ends.
  void EndSessionNow();

  // A message box owned by `owner`, answered through the loop.
  int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

  // A popup menu; answers the chosen command, or 0 when it was dismissed.
  UINT TrackPopupMenu(const MenuRequest& request);

  struct ColorAnswer {
    int result = 0;
    COLORREF color = 0;
  };
  ColorAnswer ShowColorDialog(HWND owner, COLORREF seed);

  // Messages to deliver before any input, in order.
  void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Modal windows: input reaches only the innermost one (and nothing while a box is up).
  void PushModal(HWND hwnd) { modal_.push_back(hwnd); }
  void PopModal() { modal_.pop_back(); }
  // Whether input for top-level window `hwnd` reaches it now.
  bool TakesInput(HWND hwnd) const { return AcceptsInput(hwnd); }

  void SetCapture(HWND hwnd);
  void ReleaseCapture();
  // A left press on a caption: the backend moves the window until the button is released.
  void BeginMove(HWND hwnd);

  // Delivers one input event; public so that backends' synchronous paths and tests agree.
  void Deliver(const InputEvent& event);

  // Icons in the notification area, by window and id.
  std::set<std::pair<HWND, UINT>>& trayIcons() { return trayIcons_; }

  // Forgets everything; for tests that make a fresh backend.
  void Reset();

 private:
  struct Timer {
    UINT period = 0;
    Millis due = 0;
  };
  struct Button {
    bool down = false;
    bool pressedSinceQuery = false;
  };

  bool DeliverDueTimer(Millis now);
  Millis NextTimerDue() const;
  bool AcceptsInput(HWND topLevel) const;
  HWND ChildAt(HWND topLevel, POINT screen) const;
  void MouseButton(const InputEvent& event, bool down);
  void MouseMove(const InputEvent& event);
  void KeyDown(const InputEvent& event);

  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::map<std::pair<HWND, UINT_PTR>, Timer> timers_;
  Button buttons_[2];
  HWND focus_ = nullptr;
  HWND active_ = nullptr;
  HWND capture_ = nullptr;
  bool moving_ = false;
  std::vector<HWND> modal_;
  int boxesUp_ = 0;
  int nextBoxToken_ = 0;
  struct Answer {
    int result = 0;
    DWORD value = 0;
  };
  // Shows a box, menu or picker with `show` and runs the loop until its answer comes; none
  // when the loop was told to quit first.
  std::optional<Answer> AwaitAnswer(const std::function<void(int token)>& show);
  std::map<int, Answer> answers_;
  struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::deque<Posted> posted_;
  std::set<std::pair<HWND, UINT>> trayIcons_;
  bool quitting_ = false;
  // The session asked the program to end, and its cancel command is still to be sent.
  bool endSession_ = false;
};

// Default processing by the kind of window.
LRESULT DefaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Asks for the colours `control` is painted in; a backend calls it when it paints.
CtlColorRequest QueryColors(HWND control);

}  // namespace platform
