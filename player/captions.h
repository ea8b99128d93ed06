#pragma once
// The stop button's captions, one per drive state; the buttons and the poll share them.

inline constexpr const char* kCaptionPlaying = "||";     // pressing stops
inline constexpr const char* kCaptionStopped = "o";      // pressing opens the door
inline constexpr const char* kCaptionOpen = "c";         // pressing closes the door
inline constexpr const char* kCaptionOpening = "Close";  // the door is being opened
