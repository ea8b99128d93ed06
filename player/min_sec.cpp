#include "player/min_sec.h"

#include <cstdio>
#include <cstring>

namespace {
// Reads up to two digits at `p`, never past the end of the text.
int TwoDigits(const char* p) {
  int value = 0;
  for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
  return value;
}
}  // namespace

int ParseMinSec(const char* text) {
  const std::size_t length = std::strlen(text);
  const int minutes = TwoDigits(text);
  const int seconds = length > 3 ? TwoDigits(text + 3) : 0;
  return minutes * 60 + seconds;
}

std::string FormatMinSec(int seconds) {
  constexpr int kHour = 3600;
  const int inHour = ((seconds % kHour) + kHour) % kHour;
  char text[8];
  std::snprintf(text, sizeof text, "%02i:%02i", inHour / 60, inHour % 60);
  return text;
}
