#pragma once
// Times inside a track as minutes and seconds, "mm:ss".

#include <cstddef>
#include <string>

// A position reads tt:mm:ss:ff; the time inside the track is characters 4 to 8, mm:ss.
inline constexpr std::size_t kPositionTimeStart = 3;
inline constexpr std::size_t kPositionTimeLength = 5;
inline constexpr std::size_t kPositionTimeEnd = kPositionTimeStart + kPositionTimeLength;

// Minutes from the first two characters and seconds from the fourth and fifth, each by its
// leading digits (0 if none); a shorter text counts what it has.
int ParseMinSec(const char* text);

// "%02i:%02i" of the minutes and seconds of `seconds`; whole hours are dropped, so the text
// is always five characters.
std::string FormatMinSec(int seconds);
