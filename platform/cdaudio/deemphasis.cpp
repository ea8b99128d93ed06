#include "platform/cdaudio/deemphasis.h"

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

// The analog shelf through the bilinear transform, its pole and zero prewarped so that both
// corners land where the analog ones are.
Coefficients Design() {
  const double k = 2 * kSampleRate;
  const double pole = k * std::tan(1 / kPoleSeconds / k);
  const double zero = k * std::tan(1 / kZeroSeconds / k);
  const double gain = pole / zero;  // unity at DC
  const double norm = k + pole;
  return {gain * (k + zero) / norm, gain * (zero - k) / norm, (pole - k) / norm};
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
