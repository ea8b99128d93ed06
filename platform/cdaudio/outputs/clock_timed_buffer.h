#pragma once
// What an output holds that plays at the disc's rate by the platform clock, for outputs
// with no clock of their own (the memory output; ALSA's null and file PCMs, which take
// everything at once). It takes a period once what it held has been heard, as a device
// with room for one period would; a writer that came late (a slow read, or a virtual clock
// that jumped) is owed what fell due meanwhile and may write all of it at once, so what is
// heard follows the clock exactly and a test on a virtual clock hears what it advanced.

#include <cstdint>

#include "platform/clock.h"

namespace cdaudio {

class ClockTimedBuffer {
 public:
  explicit ClockTimedBuffer(int periodSamples) : periodSamples_(periodSamples) {}

  int PeriodSamples() const { return periodSamples_; }
  // Samples it takes now: none until a period is free, then the period and all that is
  // owed, in whole sectors, as the disc is read (a file of what was heard splits at one).
  long Room() const;
  // `samples` were written now; the first write after a Clear starts the clock.
  void Took(long samples);
  // Samples written and not yet heard.
  long Delay() const;
  // Milliseconds until a period is free (at least one), or 0 if it is now.
  int MsUntilRoom() const;
  // Forgets what it holds: the next write is heard next.
  void Clear();

 private:
  // Samples the clock says were heard since the first write, owed ones included.
  std::int64_t HeardByClock() const;

  const int periodSamples_;
  platform::Millis startedAt_ = -1;  // the first write since a clear; -1 before it
  std::int64_t written_ = 0;
};

}  // namespace cdaudio
