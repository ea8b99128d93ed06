#include "platform/cdaudio/outputs/audio_output.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/cdaudio/outputs/alsa_output.h"
#include "platform/cdaudio/outputs/pulse_output.h"

namespace cdaudio {
namespace {
constexpr char kPulse[] = "pulse";
constexpr char kDefault[] = "default";
constexpr char kAlsaPrefix[] = "alsa:";
std::atomic<double> g_volume{1.0};
}  // namespace

void SetPlayVolume(double volume) { g_volume.store(std::clamp(volume, 0.0, 1.0)); }

double PlayVolume() { return g_volume.load(); }

void ScaleSamples(const std::uint8_t* data, long samples, double volume, std::vector<std::uint8_t>& into) {
  const std::size_t values = static_cast<std::size_t>(std::max(samples, 0L)) * 2;
  into.resize(values * sizeof(std::int16_t));
  for (std::size_t i = 0; i < values; ++i) {
    std::int16_t value;
    std::memcpy(&value, data + i * sizeof value, sizeof value);
    // Little endian on every machine this plays on, as the disc's samples are.
    value = static_cast<std::int16_t>(std::lround(value * volume));
    std::memcpy(into.data() + i * sizeof value, &value, sizeof value);
  }
}

std::unique_ptr<AudioOutput> AudioOutput::Open(const std::string& name, std::string& error) {
  if (name == kPulse) return PulseOutput::Open(error);
  if (name.rfind(kAlsaPrefix, 0) == 0) return AlsaOutput::Open(name.substr(sizeof kAlsaPrefix - 1), error);
  // ALSA's default reaches a desktop's sound server through a plugin of its own; where the
  // server answers, it is spoken to directly instead.
  if (name == kDefault) {
    std::string unanswered;
    if (std::unique_ptr<PulseOutput> pulse = PulseOutput::Open(unanswered)) return pulse;
  }
  return AlsaOutput::Open(name, error);
}

}  // namespace cdaudio
