/*
 * Gives the templates and the tests one set of dialog and control ids.
 */
#pragma once

inline constexpr int kTestDialog = 500;
inline constexpr int kBrokenDialog = 501;
inline constexpr int kDuplicateDialog = 502;
inline constexpr int kLargeFontDialog = 503;
/* Control ids stay below 0x100, clear of TestDialog's command ranges. */
inline constexpr int kLabel = 10;
inline constexpr int kGo = 11;
inline constexpr int kOther = 12;
