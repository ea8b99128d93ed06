#pragma once
// The PCM that the disc's audio is played to: 44.1 kHz, 16-bit, stereo, little endian, as
// it comes off the disc. Used by the reader thread alone once opened.

#include <cstdint>
#include <memory>
#include <string>

namespace cdaudio {

inline constexpr int kSampleRate = 44100;
inline constexpr int kBytesPerSample = 4;  // one stereo sample of two 16-bit values

class AlsaOutput {
 public:
  ~AlsaOutput();
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  // Opens the PCM named `name` (an ALSA PCM name such as "default", "null" or
  // "file:'/tmp/out.raw',raw"). Null, with `error` saying why, when it cannot be used.
  static std::unique_ptr<AlsaOutput> Open(const std::string& name, std::string& error);

  // Whether writing blocks until the output has room, as a sound card does. ALSA's null and
  // file PCMs take everything at once, so whoever feeds them keeps the time.
  bool PacesItself() const { return pacesItself_; }
  // Samples a period holds; writes of this size keep what is heard close to what was sent.
  int PeriodSamples() const { return periodSamples_; }

  // Writes `samples` stereo samples, blocking while the output is full; recovers from an
  // underrun. False when the output failed; Error() then says why.
  bool Write(const std::uint8_t* data, int samples);
  const std::string& Error() const { return error_; }
  // Samples written but not yet heard.
  long Delay();
  // Throws away what has not been heard yet, at once.
  void Drop();
  // Waits until everything written has been heard.
  void Drain();

 private:
  struct Pcm;
  explicit AlsaOutput(std::unique_ptr<Pcm> pcm);

  std::unique_ptr<Pcm> pcm_;
  bool pacesItself_ = true;
  int periodSamples_ = 0;
  std::string error_;
};

}  // namespace cdaudio
