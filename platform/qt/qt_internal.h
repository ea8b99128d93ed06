#pragma once
// What the backend's own files share; nothing outside platform/qt and its tests includes this.

#include <string>

#include <QColor>

#include "platform/framework/window_system.h"

struct xcb_connection_t;

namespace platform::qt {

inline constexpr const char* kHandleProperty = "tivralHwnd";
// Always-on-top asked for before the window was first shown.
inline constexpr const char* kAboveProperty = "tivralAbove";

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A connection to the X display, made before Qt makes its own and held until Qt has: a
// server that resets when its last client leaves cannot reset in between. Without a
// display Qt would abort; Open says so in one line instead.
class DisplayHold {
 public:
  DisplayHold() = default;
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;
  ~DisplayHold();
  // False, with `error` set, when there is no display to show windows on.
  bool Open(std::string& error);

 private:
  xcb_connection_t* connection_ = nullptr;
};

// The line for a display that cannot be reached: `name`, or DISPLAY's.
std::string CannotOpenDisplay(const char* name = nullptr);

// Qt's messages while it starts are held back: a start that fails says one line of ours
// (the display's, when it is one) and never aborts; a start that succeeds lets them through.
// Later, a message that comes while the display connection is broken means Qt is about to
// end the program: the backend writes what Quit writes first.
class QtStartMessages {
 public:
  // `argv` as Qt will read it: "-display NAME" names the display Qt connects to.
  QtStartMessages(int argc, char** argv);
  QtStartMessages(const QtStartMessages&) = delete;
  QtStartMessages& operator=(const QtStartMessages&) = delete;
  ~QtStartMessages();
};

}  // namespace platform::qt
