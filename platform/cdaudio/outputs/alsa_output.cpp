#include "platform/cdaudio/outputs/alsa_output.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/cdaudio/contract/kept_message.h"
#include "platform/cdaudio/contract/loaded_library.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

// What the output holds. A play or scan command drops what is queued, so a new place is
// heard as soon as the output is filled again, whatever its size; a second, twice what
// aplay takes, keeps a busy desktop from starving it, and wakes us (and a sound server's
// plugin thread) four times a second where half a second took eight.
constexpr unsigned kLatencyMicros = 1000000;
// Writes of this size when a PCM will not say its period: a fortieth of a second.
constexpr int kFallbackPeriodSamples = kSampleRate / 40;

// ALSA prints its own complaints to standard error; we say one line of our own, with its
// last complaint kept to explain the fault (its file output, say, names the file it cannot
// write).
KeptMessage gLastAlsaError;

void KeepAlsaError(const char*, int, const char*, int error, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  std::string said = text;
  // A system error's own text comes apart, as ALSA's printer would add it.
  if (error != 0) said += std::string(": ") + snd_strerror(-std::abs(error));
  gLastAlsaError.Keep(std::move(said));
}

void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(KeepAlsaError); });
}

std::string TakeAlsaError() { return gLastAlsaError.Take(); }

// "Input/output error (what ALSA said)".
std::string Explained(int rc) {
  std::string text = snd_strerror(rc);
  // ALSA's text may hold the PCM's name, newline and all.
  if (const std::string said = TakeAlsaError(); !said.empty() && said != text) {
    text += " (" + platform::ShownName(said) + ")";
  }
  return text;
}

// The null and file PCMs are written once a period by the clock: a second in two periods,
// so twice a second. (The file PCM writes its file once it holds more than its buffer.)
int SetUnpacedParams(snd_pcm_t* handle) {
  snd_pcm_hw_params_t* hardware = nullptr;
  snd_pcm_hw_params_alloca(&hardware);
  unsigned rate = kSampleRate;
  unsigned buffer = kLatencyMicros;
  unsigned periods = 2;
  int rc = snd_pcm_hw_params_any(handle, hardware);
  if (rc >= 0) rc = snd_pcm_hw_params_set_access(handle, hardware, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (rc >= 0) rc = snd_pcm_hw_params_set_format(handle, hardware, SND_PCM_FORMAT_S16_LE);
  if (rc >= 0) rc = snd_pcm_hw_params_set_channels(handle, hardware, 2);
  if (rc >= 0) rc = snd_pcm_hw_params_set_rate_near(handle, hardware, &rate, nullptr);
  if (rc >= 0 && rate != kSampleRate) rc = -EINVAL;
  if (rc >= 0) rc = snd_pcm_hw_params_set_buffer_time_near(handle, hardware, &buffer, nullptr);
  if (rc >= 0) rc = snd_pcm_hw_params_set_periods_near(handle, hardware, &periods, nullptr);
  if (rc >= 0) rc = snd_pcm_hw_params(handle, hardware);
  return rc;
}

// ALSA's file output opens the file it names (file:'PATH',raw or file:PATH) for writing,
// which waits for ever on a FIFO that nobody reads: such a name is refused before.
std::string FileOutputProblem(const std::string& name) {
  constexpr std::string_view kFilePrefix = "file:";
  if (!name.starts_with(kFilePrefix)) return {};
  std::string path = name.substr(kFilePrefix.size());
  if (path.starts_with("FILE=")) path.erase(0, std::strlen("FILE="));
  if (!path.empty() && (path.front() == '\'' || path.front() == '"')) {
    const std::size_t close = path.find(path.front(), 1);
    path = path.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    path = path.substr(0, path.find(','));
  }
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return {};
  return platform::ShownName(path) + " is a FIFO, not a file (ALSA's file output would wait for a reader)";
}

}  // namespace

struct AlsaOutput::Pcm {
  snd_pcm_t* handle = nullptr;
  ~Pcm() {
    if (!handle) return;
    snd_pcm_close(handle);
    // The configuration ALSA read to open it, and the plugins no PCM uses now, are let go
    // of: an output is closed when the drive has been still a while.
    snd_config_update_free_global();
  }
};

AlsaOutput::AlsaOutput(std::unique_ptr<Pcm> pcm) : pcm_(std::move(pcm)) {}
AlsaOutput::~AlsaOutput() = default;

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& name, std::string& error) {
  if (platform::Expected<void> loaded = LoadAlsa(); !loaded) {
    error = "cannot open the sound output: " + loaded.Error().detail;
    return nullptr;
  }
  QuietAlsa();
  TakeAlsaError();
  if (const std::string problem = FileOutputProblem(name); !problem.empty()) {
    error = "cannot open the sound output: " + problem;
    return nullptr;
  }
  auto pcm = std::make_unique<Pcm>();
  int rc = snd_pcm_open(&pcm->handle, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc < 0) {
    pcm->handle = nullptr;
    error = "cannot open the sound output: " + Explained(rc);
    return nullptr;
  }
  const snd_pcm_type_t type = snd_pcm_type(pcm->handle);
  const bool byClock = type == SND_PCM_TYPE_NULL || type == SND_PCM_TYPE_FILE;
  rc = byClock ? SetUnpacedParams(pcm->handle)
               : snd_pcm_set_params(pcm->handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kSampleRate,
                                    1, kLatencyMicros);
  snd_pcm_uframes_t bufferSize = 0;
  snd_pcm_uframes_t periodSize = 0;
  if (rc >= 0) rc = snd_pcm_get_params(pcm->handle, &bufferSize, &periodSize);
  if (rc >= 0) {
    // It starts playing once a period is written, not the whole half second, so that after
    // a play or scan command a slow drive's first read is heard at once; and it wakes the
    // thread when a period is free.
    snd_pcm_sw_params_t* software = nullptr;
    snd_pcm_sw_params_alloca(&software);
    if (snd_pcm_sw_params_current(pcm->handle, software) == 0 &&
        snd_pcm_sw_params_set_start_threshold(pcm->handle, software, periodSize) == 0 &&
        snd_pcm_sw_params_set_avail_min(pcm->handle, software, periodSize) == 0) {
      snd_pcm_sw_params(pcm->handle, software);
    }
  }
  if (rc < 0) {
    error = "the sound output does not take CD audio (44.1 kHz, 16-bit stereo): " + Explained(rc);
    return nullptr;
  }
  std::unique_ptr<AlsaOutput> output(new AlsaOutput(std::move(pcm)));
  output->periodSamples_ = periodSize > 0 ? static_cast<int>(periodSize) : kFallbackPeriodSamples;
  if (byClock) output->byClock_ = std::make_unique<ClockTimedBuffer>(output->periodSamples_);
  const int count = snd_pcm_poll_descriptors_count(output->pcm_->handle);
  output->fds_.resize(static_cast<std::size_t>(std::max(count, 0)) + 1);
  return output;
}

long AlsaOutput::Write(const std::uint8_t* data, long samples) {
  if (byClock_) samples = std::min(samples, byClock_->Room());
  if (samples <= 0) return 0;
  // ALSA's PCM has no volume of its own that every PCM honours: the samples are scaled.
  if (const double volume = PlayVolume(); volume < 1.0) {
    ScaleSamples(data, samples, volume, scaled_);
    data = scaled_.data();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    const snd_pcm_sframes_t written = snd_pcm_writei(pcm_->handle, data, static_cast<snd_pcm_uframes_t>(samples));
    if (written >= 0) {
      if (byClock_) byClock_->Took(static_cast<long>(written));
      return static_cast<long>(written);
    }
    if (written == -EAGAIN) return 0;
    // An underrun (or a suspend) is survivable; anything else ends the output.
    if (snd_pcm_recover(pcm_->handle, static_cast<int>(written), 1) < 0) {
      error_ = Explained(static_cast<int>(written));
      return -1;
    }
  }
  return 0;
}

bool AlsaOutput::Wait(int wakeFd, int timeoutMs, bool forRoom) {
  // The null and file PCMs always have room: only the wake descriptor and the clock count.
  int count = 0;
  if (forRoom && byClock_) {
    const int untilRoom = byClock_->MsUntilRoom();
    if (untilRoom == 0) return true;
    timeoutMs = timeoutMs < 0 ? untilRoom : std::min(timeoutMs, untilRoom);
  } else if (forRoom) {
    count = snd_pcm_poll_descriptors(pcm_->handle, fds_.data(), static_cast<unsigned>(fds_.size() - 1));
    if (count < 0) count = 0;
  }
  fds_[static_cast<std::size_t>(count)] = {wakeFd, POLLIN, 0};
  if (poll(fds_.data(), static_cast<nfds_t>(count) + 1, timeoutMs) < 0) return errno == EINTR;
  if (count > 0) {
    unsigned short events = 0;
    snd_pcm_poll_descriptors_revents(pcm_->handle, fds_.data(), static_cast<unsigned>(count), &events);
    // An error shows as an underrun at the next write, where it is recovered from.
  }
  return true;
}

long AlsaOutput::Delay() {
  if (byClock_) return byClock_->Delay();
  snd_pcm_sframes_t delay = 0;
  if (snd_pcm_delay(pcm_->handle, &delay) < 0 || delay <= padding_) return 0;
  return static_cast<long>(delay) - padding_;
}

void AlsaOutput::Drop() {
  padding_ = 0;
  if (byClock_) byClock_->Clear();
  snd_pcm_drop(pcm_->handle);
  snd_pcm_prepare(pcm_->handle);
}

void AlsaOutput::Finish() {
  if (byClock_) {
    // The file PCM writes out what it still holds; the clock plays the rest.
    snd_pcm_drain(pcm_->handle);
    snd_pcm_prepare(pcm_->handle);
    return;
  }
  // Never a drain: through PulseAudio it waits for the server, seconds on end. A play too
  // short to have started starts; silence behind it fills the output, so that a server
  // that keeps back less than its prebuffer plays it out.
  if (snd_pcm_state(pcm_->handle) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_->handle);
  const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_->handle);
  if (room <= 0) return;
  const std::vector<std::uint8_t> silence(static_cast<std::size_t>(room) * kBytesPerSample, 0);
  const snd_pcm_sframes_t written = snd_pcm_writei(pcm_->handle, silence.data(), static_cast<snd_pcm_uframes_t>(room));
  if (written > 0) padding_ += static_cast<long>(written);
}

}  // namespace cdaudio
