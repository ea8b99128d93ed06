#pragma once
// The disc's audio played straight to a PulseAudio server (or PipeWire's Pulse server), as
// one client stream. ALSA's pulse plugin would reach the same server through a thread and a
// buffer of its own; spoken to directly, the server is asked for less and wakes us rarely.
// Its main loop runs on the thread that calls Wait, with the caller's wake descriptor among
// the ones it polls, so no thread of its own is needed.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/cdaudio/outputs/audio_output.h"

struct pa_context;
struct pa_mainloop;
struct pa_stream;
struct pollfd;

namespace cdaudio {

class PulseOutput final : public AudioOutput {
 public:
  ~PulseOutput() override;

  // Connects to the server the environment names (PULSE_SERVER, else the user's own) and
  // opens a stream to its default sink (PULSE_SINK, else the server's). Never starts a
  // server. Null, with `error`, when none answers within a second or two.
  static std::unique_ptr<PulseOutput> Open(std::string& error);

  int PeriodSamples() const override { return periodSamples_; }
  long Write(const std::uint8_t* data, long samples) override;
  bool Wait(int wakeFd, int timeoutMs, bool forRoom) override;
  long Delay() override;
  void Drop() override;
  void Finish() override;

 private:
  PulseOutput();
  // Runs the main loop once, waiting at most `timeoutMs` (-1: until something happens).
  void Iterate(int timeoutMs);
  bool Good();
  // Asks the server where it is in the stream; the answer comes with a later iteration.
  void AskTiming();
  // Whether the server has not answered for so long that it has stopped playing.
  bool Stalled(std::chrono::steady_clock::time_point now) const;
  // Samples written and not yet heard, as the server last said, worked on by the time.
  long Held();
  // Gives the stream the play's volume, where it has changed.
  void FollowVolume();
  static int Poll(pollfd* fds, unsigned long count, int timeoutMs, void* self);

  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int periodSamples_ = 0;
  // Samples written since the last drop, for as long as the server has not said how much
  // it holds.
  long sinceDrop_ = 0;
  std::chrono::steady_clock::time_point askedAt_{};
  // The server's last answer to where it is, what it held then (-1: not since the last
  // drop) and samples written since.
  std::chrono::steady_clock::time_point answeredAt_{};
  long answeredDelay_ = -1;
  long sinceAnswer_ = 0;
  int wakeFd_ = -1;
  bool woken_ = false;
  double volume_ = 1.0;
  // A drain asked for since the last write or drop, and whether the server has answered it.
  bool draining_ = false;
  bool drained_ = false;
  std::chrono::steady_clock::time_point drainedAt_{};
  long drainedHeld_ = 0;
  // Counts drains asked for and flushes; the last drain the server answered.
  unsigned drainSerial_ = 0;
  unsigned drainAnswered_ = 0;
  std::vector<pollfd> fds_;
};

}  // namespace cdaudio
