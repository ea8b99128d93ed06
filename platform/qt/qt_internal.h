#pragma once
// What the backend's own files share; nothing outside platform/qt includes this.

#include <string>

#include <QColor>

#include "platform/framework/window_system.h"

namespace platform::qt {

inline constexpr const char* kHandleProperty = "tivralHwnd";
// Always-on-top asked for before the window was first shown.
inline constexpr const char* kAboveProperty = "tivralAbove";

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Without a display Qt would abort; say so in one line instead.
bool DisplayReachable(std::string& error);

}  // namespace platform::qt
