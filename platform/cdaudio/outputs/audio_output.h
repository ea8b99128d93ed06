#pragma once
// Where the disc's audio is played: 44.1 kHz, 16-bit, stereo, little endian, as it comes off
// the disc. Opened by the drive; used by the playback thread alone once opened. Nothing here
// blocks but Wait: the thread waits there for room, for a command or for a time, whichever
// comes first, so that a command is acted on at once. Every output plays in real time:
// one with no clock of its own keeps time by the platform clock (ClockTimedBuffer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fault_notice.h"

namespace cdaudio {

inline constexpr int kSampleRate = 44100;
inline constexpr int kBytesPerSample = 4;  // one stereo sample of two 16-bit values

// The play's volume, from 0 (silence) to 1 (as the disc holds it), for every output: a sound
// server's stream volume, ALSA's samples scaled. Set from any thread; an output playing
// takes it up at its next write.
void SetPlayVolume(double volume);
double PlayVolume();
// Scales `samples` stereo samples of `data` by `volume` into `into`, which it resizes.
void ScaleSamples(const std::uint8_t* data, long samples, double volume, std::vector<std::uint8_t>& into);

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Opens the output `name` names: "pulse" is the PulseAudio server (or PipeWire's Pulse
  // server) spoken to directly; "default" is that server when one answers, else ALSA's
  // default PCM; "alsa:PCM" and any other name is that ALSA PCM ("null",
  // "file:'/tmp/out.raw',raw", "hw:0"). The fault, when it cannot be used.
  static platform::Expected<std::unique_ptr<AudioOutput>> Open(const std::string& name);

  // Whether the drive closes the output once it has been still for a while: a sound card
  // is another program's to use meanwhile, and a server's stream keeps its sink awake. An
  // output that costs nothing held (ALSA's null PCM, memory) is kept, and a file PCM opened
  // again would begin its file anew.
  virtual bool LetGoWhenIdle() const { return true; }
  // Samples in a period: how much is written at once, and how often the output wants more.
  virtual int PeriodSamples() const = 0;

  // Writes as many of `samples` as there is room for now, without waiting: how many were
  // taken, or -1 when the output failed (Error() then says why). Recovers from an underrun.
  virtual long Write(const std::uint8_t* data, long samples) = 0;
  // Waits until `wakeFd` is readable or `timeoutMs` has passed (-1: no limit), or with
  // `forRoom` until there is room for a period, whichever comes first. False when the output
  // failed. An output whose Delay() should be asked again (a sound server gone quiet) may
  // end a wait sooner.
  virtual bool Wait(int wakeFd, int timeoutMs, bool forRoom) = 0;
  // Samples written but not yet heard.
  virtual long Delay() = 0;
  // Throws away what has not been heard yet, at once; what is written next is heard next.
  virtual void Drop() = 0;
  // Nothing more comes: what the output holds is to be played out, even if it is less than
  // it waits for before it starts. Delay() then falls to 0 as that is heard.
  virtual void Finish() = 0;

  const std::string& Error() const { return error_; }

 protected:
  std::string error_;
};

}  // namespace cdaudio
