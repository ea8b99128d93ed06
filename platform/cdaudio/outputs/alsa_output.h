#pragma once
// An ALSA PCM as the disc's output, opened so that nothing waits but Wait: the playback
// thread polls the PCM's descriptors together with its own wake descriptor.

#include <memory>
#include <string>
#include <vector>

#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/cdaudio/outputs/clock_timed_buffer.h"

struct pollfd;

namespace cdaudio {

class AlsaOutput final : public AudioOutput {
 public:
  ~AlsaOutput() override;

  // Opens the PCM named `name` (an ALSA PCM name such as "default", "null" or
  // "file:'/tmp/out.raw',raw"). Null, with `error` saying why, when it cannot be used.
  static std::unique_ptr<AlsaOutput> Open(const std::string& name, std::string& error);

  bool LetGoWhenIdle() const override { return !byClock_; }
  int PeriodSamples() const override { return periodSamples_; }
  long Write(const std::uint8_t* data, long samples) override;
  bool Wait(int wakeFd, int timeoutMs, bool forRoom) override;
  long Delay() override;
  void Drop() override;
  void Finish() override;

 private:
  struct Pcm;
  explicit AlsaOutput(std::unique_ptr<Pcm> pcm);

  std::unique_ptr<Pcm> pcm_;
  int periodSamples_ = 0;
  // The null and file PCMs take everything at once: they are written by the platform clock.
  std::unique_ptr<ClockTimedBuffer> byClock_;
  // Silence written after the end of a play, so that a sound server that keeps back less
  // than its prebuffer plays the end; it is not part of the delay.
  long padding_ = 0;
  std::vector<pollfd> fds_;
  std::vector<std::uint8_t> scaled_;
};

}  // namespace cdaudio
