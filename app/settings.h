#pragma once
// The settings file: one section, five signed integers, read at start-up and written at
// shut-down in this order, and at no other time.

#include "platform/types.h"

inline constexpr const char* kSettingsFile = "cdplayer.ini";
inline constexpr const char* kSettingsSection = "Tivral";

inline constexpr const char* kKeyWindowLeft = "Window.Left";
inline constexpr const char* kKeyWindowTop = "Window.Top";
inline constexpr const char* kKeyAlwaysOnTop = "AlwaysOnTop";
inline constexpr const char* kKeyTextColor = "Text.Color";
inline constexpr const char* kKeyBackgroundColor = "Background.Color";

inline constexpr int kDefaultWindowLeft = 0;
inline constexpr int kDefaultWindowTop = 0;
inline constexpr int kDefaultAlwaysOnTop = 1;
inline constexpr COLORREF kDefaultTextColor = RGB(0, 255, 0);
inline constexpr COLORREF kDefaultBackgroundColor = RGB(0, 0, 0);
