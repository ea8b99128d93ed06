#pragma once
// The Red Book's de-emphasis: a first-order shelf with time constants of 50 us (pole) and
// 15 us (zero), undoing the treble boost of a track mastered with pre-emphasis. At 44.1 kHz
// it takes about 0.4 dB off at 1 kHz and 7.6 dB at 10 kHz, and leaves DC as it is.

#include <cstdint>

namespace cdaudio {

class Deemphasis {
 public:
  // Forgets the samples before: the next one starts a new run (a seek, another track).
  void Reset();
  // Filters `frames` stereo frames in place, left and right each on its own.
  void Apply(std::int16_t* interleavedStereo, int frames);

 private:
  double in_[2] = {0, 0};
  double out_[2] = {0, 0};
};

}  // namespace cdaudio
