#include "platform/cdaudio/audio_output.h"

#include "platform/cdaudio/alsa_output.h"
#include "platform/cdaudio/pulse_output.h"

namespace cdaudio {
namespace {
constexpr char kPulse[] = "pulse";
constexpr char kDefault[] = "default";
constexpr char kAlsaPrefix[] = "alsa:";
}  // namespace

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
