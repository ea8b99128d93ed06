/*
 * Turns elapsed clock time into samples heard and compares that with the samples written: a
 * surplus is the delay, a shortfall is owed as room on top of a period.
 */
#include "platform/cdaudio/outputs/clock_timed_buffer.h"

#include <algorithm>

#include "platform/cdaudio/contract/sector_source.h"
#include "platform/cdaudio/outputs/audio_output.h"

namespace cdaudio {

std::int64_t ClockTimedBuffer::HeardByClock() const {
  if (startedAt_ < 0) return 0;
  const platform::Millis elapsed = std::max<platform::Millis>(0, platform::CurrentClock().Now() - startedAt_);
  return elapsed * kSampleRate / 1000;
}

long ClockTimedBuffer::Room() const {
  const std::int64_t held = written_ - HeardByClock();
  if (held > 0) return 0;
  // Here held is zero or negative, so subtracting it adds what is owed; 22050 free samples round
  // up to 38 sectors of 588, or 22344.
  const std::int64_t room = periodSamples_ - held;
  return static_cast<long>((room + kSamplesPerSector - 1) / kSamplesPerSector * kSamplesPerSector);
}

void ClockTimedBuffer::Took(long samples) {
  if (samples <= 0) return;
  if (startedAt_ < 0) startedAt_ = platform::CurrentClock().Now();
  written_ += samples;
}

long ClockTimedBuffer::Delay() const { return static_cast<long>(std::max<std::int64_t>(0, written_ - HeardByClock())); }

// The division rounds down, hence the extra millisecond: 22344 samples take 506.7 ms, so room
// comes at 507.
int ClockTimedBuffer::MsUntilRoom() const {
  if (Room() > 0) return 0;
  // Free once the clock has reached the last sample written.
  const platform::Millis at = startedAt_ + written_ * 1000 / kSampleRate + 1;
  return static_cast<int>(std::max<platform::Millis>(1, at - platform::CurrentClock().Now()));
}

void ClockTimedBuffer::Clear() {
  startedAt_ = -1;
  written_ = 0;
}

}  // namespace cdaudio
