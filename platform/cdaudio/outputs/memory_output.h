#pragma once
// An output that plays into memory at the disc's rate by the platform clock: on a virtual
// clock it hears exactly what the clock advanced, and keeps what was heard for whoever
// wants to look at it.

#include <cstdint>
#include <vector>

#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/cdaudio/outputs/clock_timed_buffer.h"

namespace cdaudio {

class MemoryOutput final : public AudioOutput {
 public:
  // Half a second a period, as ALSA's null PCM is opened.
  explicit MemoryOutput(int periodSamples = kSampleRate / 2) : buffer_(periodSamples) {}

  int PeriodSamples() const override { return buffer_.PeriodSamples(); }
  bool LetGoWhenIdle() const override { return false; }
  long Write(const std::uint8_t* data, long samples) override;
  bool Wait(int wakeFd, int timeoutMs, bool forRoom) override;
  long Delay() override { return buffer_.Delay(); }
  void Drop() override;
  void Finish() override {}

  // What has been heard so far, in order, as it was written.
  std::vector<std::uint8_t> Heard() const;

 private:
  ClockTimedBuffer buffer_;
  std::vector<std::uint8_t> taken_;  // what was heard, and what is held after it
};

}  // namespace cdaudio
