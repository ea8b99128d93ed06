#include "platform/cdaudio/reader/deemphasis.h"

#include <algorithm>
#include <cmath>

namespace cdaudio {
namespace {

constexpr double kSampleRate = 44100;
constexpr double kPoleSeconds = 50e-6;
constexpr double kZeroSeconds = 15e-6;

struct Coefficients {
  double b0, b1, a1;
};

// The analog shelf's pole and zero matched to the z-plane (z = e^(sT)), with unity gain at
// DC. Within 0.1 dB of the analog curve up to 10 kHz; the bilinear transform, which squeezes
// the shelf's top into the band, takes a dozen times that off at 10 kHz.
Coefficients Design() {
  const double pole = std::exp(-1 / (kPoleSeconds * kSampleRate));
  const double zero = std::exp(-1 / (kZeroSeconds * kSampleRate));
  const double gain = (1 - pole) / (1 - zero);
  return {gain, -gain * zero, -pole};
}

const Coefficients kFilter = Design();

}  // namespace

void Deemphasis::Reset() {
  in_[0] = in_[1] = 0;
  out_[0] = out_[1] = 0;
}

void Deemphasis::Apply(std::int16_t* interleavedStereo, int frames) {
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      std::int16_t& sample = interleavedStereo[2 * i + c];
      const double x = sample;
      const double y = kFilter.b0 * x + kFilter.b1 * in_[c] - kFilter.a1 * out_[c];
      in_[c] = x;
      out_[c] = y;
      sample = static_cast<std::int16_t>(std::clamp(std::lround(y), -32768L, 32767L));
    }
  }
}

}  // namespace cdaudio
