#include "drive/player_state.h"

#include <climits>

DriveMode ClassifyMode(const char* reply) {
  switch (reply[0]) {
    case 'p': return PlayingOrPaused;
    case 's': return StoppedOrSeeking;
    case 'o': return Open;
    default: return Other;
  }
}

int ReplyNumber(const char* reply) {
  long long n = 0;
  for (const char* p = reply; *p >= '0' && *p <= '9'; ++p) {
    n = n * 10 + (*p - '0');
    // A reply is no place for a number this large; hold it rather than overflow.
    if (n > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(n);
}
