#include "platform/cdaudio/alsa_output.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <mutex>

namespace cdaudio {
namespace {

// What the output holds. A play or scan command drops what is queued, so a new place is
// heard as soon as the output is filled again, whatever its size; half a second, as aplay
// takes, keeps a busy desktop from starving it, and a sound server wakes us a quarter as
// often as with a tenth of a second.
constexpr unsigned kLatencyMicros = 500000;
// Writes of this size when a PCM will not say its period: a fortieth of a second.
constexpr int kFallbackPeriodSamples = kSampleRate / 40;

// ALSA prints its own complaints to standard error; we say one line of our own, with its
// last complaint kept to explain the fault (its file output, say, names the file it cannot
// write).
std::mutex gAlsaMutex;
std::string gLastAlsaError;

void KeepAlsaError(const char*, int, const char*, int error, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string said = text;
  // A system error's own text comes apart, as ALSA's printer would add it.
  if (error != 0) said += std::string(": ") + snd_strerror(-std::abs(error));
  std::lock_guard lock(gAlsaMutex);
  gLastAlsaError = std::move(said);
}

void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(KeepAlsaError); });
}

std::string TakeAlsaError() {
  std::lock_guard lock(gAlsaMutex);
  std::string text = std::move(gLastAlsaError);
  gLastAlsaError.clear();
  return text;
}

// "Input/output error (what ALSA said)".
std::string Explained(int rc) {
  std::string text = snd_strerror(rc);
  if (const std::string said = TakeAlsaError(); !said.empty() && said != text) text += " (" + said + ")";
  return text;
}

}  // namespace

struct AlsaOutput::Pcm {
  snd_pcm_t* handle = nullptr;
  ~Pcm() {
    if (handle) snd_pcm_close(handle);
  }
};

AlsaOutput::AlsaOutput(std::unique_ptr<Pcm> pcm) : pcm_(std::move(pcm)) {}
AlsaOutput::~AlsaOutput() = default;

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& name, std::string& error) {
  QuietAlsa();
  TakeAlsaError();
  auto pcm = std::make_unique<Pcm>();
  int rc = snd_pcm_open(&pcm->handle, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (rc < 0) {
    pcm->handle = nullptr;
    error = "cannot open the sound output: " + Explained(rc);
    return nullptr;
  }
  rc = snd_pcm_set_params(pcm->handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kSampleRate, 1,
                          kLatencyMicros);
  snd_pcm_uframes_t bufferSize = 0;
  snd_pcm_uframes_t periodSize = 0;
  if (rc >= 0) rc = snd_pcm_get_params(pcm->handle, &bufferSize, &periodSize);
  if (rc >= 0) {
    // It starts playing once a period is written, not the whole half second, so that after
    // a play or scan command a slow drive's first read is heard at once.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    if (snd_pcm_sw_params_current(pcm->handle, software) == 0 &&
        snd_pcm_sw_params_set_start_threshold(pcm->handle, software, periodSize) == 0) {
      snd_pcm_sw_params(pcm->handle, software);
    }
  }
  if (rc < 0) {
    error = "the sound output does not take CD audio (44.1 kHz, 16-bit stereo): " + Explained(rc);
    return nullptr;
  }
  const snd_pcm_type_t type = snd_pcm_type(pcm->handle);
  std::unique_ptr<AlsaOutput> output(new AlsaOutput(std::move(pcm)));
  output->pacesItself_ = type != SND_PCM_TYPE_NULL && type != SND_PCM_TYPE_FILE;
  output->periodSamples_ = periodSize > 0 ? static_cast<int>(periodSize) : kFallbackPeriodSamples;
  return output;
}

bool AlsaOutput::Write(const std::uint8_t* data, int samples) {
  while (samples > 0) {
    snd_pcm_sframes_t written = snd_pcm_writei(pcm_->handle, data, static_cast<snd_pcm_uframes_t>(samples));
    if (written < 0) {
      // An underrun (or a suspend) is survivable; anything else ends the output.
      if (snd_pcm_recover(pcm_->handle, static_cast<int>(written), 1) < 0) {
        error_ = Explained(static_cast<int>(written));
        return false;
      }
      continue;
    }
    data += written * kBytesPerSample;
    samples -= static_cast<int>(written);
  }
  return true;
}

long AlsaOutput::Delay() {
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm_->handle, &delay) < 0 || delay < 0) return 0;
  return static_cast<long>(delay);
}

void AlsaOutput::Drop() {
  snd_pcm_drop(pcm_->handle);
  snd_pcm_prepare(pcm_->handle);
}

void AlsaOutput::Drain() {
  snd_pcm_drain(pcm_->handle);
  snd_pcm_prepare(pcm_->handle);
}

}  // namespace cdaudio
