#pragma once
// The playback thread of a disc drive. One reader plays the whole disc: it reads audio
// sectors ahead of the output and writes them on, a period at a time, so crossing into the
// next track is gapless. It waits on the output and on a descriptor that every command
// signals, so a command is acted on at once: what the output holds is dropped and the new
// place is the next thing written. What is heard is what was written less what the output
// still holds. Once an output is lost the play goes on by the platform clock alone.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cdaudio/contract/sector_source.h"
#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/clock.h"

namespace cdaudio {

class DiscReader {
 public:
  DiscReader();
  ~DiscReader();
  DiscReader(const DiscReader&) = delete;
  DiscReader& operator=(const DiscReader&) = delete;

  // The disc and output to play from and to; either may be null. Stops any play and waits
  // for the thread to let go of the old ones.
  void Attach(SectorSource* medium, AudioOutput* output);

  // Plays [from, to) from now on, replacing any play at once.
  void Play(Frames from, Frames to);
  // Stops, and answers the place being heard when it stopped.
  Frames Halt();
  // Lets go of the output without ending the play, which goes on by the clock; waits for
  // the thread to stop using it.
  void DropOutput();

  enum class Fault {
    None,
    // The disc read as nothing for seconds on end, and the play gave up; or the reads were
    // still failing when it reached its end.
    Unreadable,
    // A write to the output failed. The play goes on by the clock, unheard, so the place
    // moves as if it played, until a new play is given an output again.
    OutputLost,
  };

  struct Status {
    bool playing = false;
    // While playing, the place being heard; after a play ran out, its last frame.
    Frames heard = 0;
    Frames end = 0;
    // What went wrong in the current or last play; a new play starts without.
    Fault fault = Fault::None;
    Frames failedFrom = 0;  // Unreadable: the first frame of the run that failed
    // The first read of this play that had sectors played as silence, the reads after it
    // whole again; -1 for none.
    Frames silencedFrom = -1;
    std::string outputError;  // OutputLost: why the output failed
    // A stretch of this play's whole reads took longer than it plays: the disc is read too
    // slowly for the output, which runs dry.
    bool fellBehind = false;
    // The output took two seconds of this play without failing, more than any output
    // holds back: it works.
    bool outputWorks = false;
  };
  Status Now();

  // For tests: lets the thread write all that is due by the clock's present time, and
  // waits (at most `timeout` of wall time) until it has. False on timeout.
  bool CatchUp(std::chrono::milliseconds timeout);
  // For tests and benchmarks: called with the first address the output gets from each
  // play, on the thread, after that audio was written.
  void SetFirstWriteHook(std::function<void(Frames)> hook);
  // For tests: how many times the thread woke and wrote to the output.
  std::uint64_t WriteRounds();

 private:
  struct Thread;
  // Starts the thread unless it runs, and waits for it; `lock` holds the lock.
  void StartLocked(std::unique_lock<std::mutex>& lock);
  void Run();
  // The thread's steps; each is called with the lock held.
  template <typename Work>
  void Unlocked(Thread& thread, Work&& work);
  // Waits for a command or for `timeoutMs` (-1: no limit); with `output`, on it too, and
  // with `forRoom` until it has room for a period. False when the output failed. The thread
  // has done what was due by `decidedAt`, the clock's time when it looked: a clock that
  // moved on while it wrote may have made more due.
  bool WaitLocked(Thread& thread, AudioOutput* output, int timeoutMs, bool forRoom, platform::Millis decidedAt);
  // A write failed: said once by the drive, which then lets go of the output; the place
  // moves on as if the play were heard, as it would to an output that keeps no time.
  void LoseOutputLocked(AudioOutput* output);
  // All of the play is written; it is over once the output has played it out.
  void PlayOutLocked(Thread& thread, std::uint64_t generation, AudioOutput* output, platform::Millis now);
  // Reads the sectors from `at` into the read-ahead. False when the play moved on or ended.
  bool ReadAheadLocked(Thread& thread, std::uint64_t generation, Frames at);
  // Counts a read of `count` sectors at `at` towards silence and the disc's going. False
  // when the play gave up.
  bool TakeReadLocked(bool whole, Frames at, int count);
  // Offers the output what was read ahead from `at`.
  void WriteLocked(Thread& thread, std::uint64_t generation, AudioOutput* output, platform::Millis now, Frames at);
  // The place being heard; the lock is held.
  Frames HeardLocked() const;
  // Whether what is heard has reached the end of the play; the lock is held.
  bool OverLocked() const;
  // Takes in how long a read of `count` sectors took by the clock; the lock is held.
  void TimeRead(bool whole, int count, platform::Millis took);
  void MarkCaughtUpLocked(platform::Millis decidedAt);
  // Signals the thread's wake descriptor: a command or a caller waits for it.
  void Wake();
  // From now on the play keeps time by the clock from the place being heard; the lock is held.
  void PaceByClockLocked();

  std::mutex mutex_;
  int wakeFd_ = -1;                   // the thread waits on it, and on the output
  std::condition_variable letGo_;     // Attach waits on it for the thread to let go of the old ones
  std::condition_variable caughtUp_;  // CatchUp waits on it
  std::condition_variable threadUp_;  // StartLocked waits on it for the thread to run
  std::thread thread_;
  bool running_ = false;  // the thread has taken the lock once
  bool quit_ = false;

  SectorSource* medium_ = nullptr;
  AudioOutput* output_ = nullptr;
  bool busy_ = false;  // the thread is using medium_ and output_ outside the lock
  bool idle_ = false;  // the thread waits, having done all that was due

  // The current play. A new play or a halt bumps the generation, so the thread drops
  // what it was doing for an older one.
  std::uint64_t generation_ = 0;
  bool playing_ = false;
  bool dropPending_ = false;
  Frames playFrom_ = 0;  // where the play began
  Frames from_ = 0;      // where what is heard is counted from: the start, or where pacing began
  Frames end_ = 0;
  Frames next_ = 0;                // the next sector to write
  int nextOffset_ = 0;             // samples of it written already
  std::int64_t written_ = 0;       // samples written since from_
  std::int64_t playWritten_ = 0;   // samples written in this play
  std::int64_t delay_ = 0;         // samples the output held at the last write...
  platform::Millis delayAt_ = 0;   // ...when it was asked
  mutable Frames heardFloor_ = 0;  // the furthest place heard yet in this play
  bool paced_ = false;             // the clock keeps time, not the output (none, or lost)
  bool outputLost_ = false;        // a write failed: nothing more goes to the output in this play
  platform::Millis startedAt_ = 0;
  Frames restingAt_ = 0;
  Frames failedFrames_ = 0;  // disc read in a row with unreadable sectors
  Fault fault_ = Fault::None;
  Frames failedFrom_ = 0;
  Frames silencedFrom_ = -1;
  Frames pendingSilence_ = -1;    // a run of silenced sectors not said yet...
  Frames wholeAfterSilence_ = 0;  // ...and the frames read whole since
  std::string outputError_;
  bool fellBehind_ = false;
  bool firstStretch_ = true;            // no stretch of this play's reads has been timed yet
  bool jumped_ = false;                 // this play replaced one that was playing
  platform::Millis stretchReadMs_ = 0;  // clock time the current stretch of whole reads took...
  Frames stretchFrames_ = 0;            // ...and the sectors it read

  std::uint64_t caughtUpGeneration_ = 0;
  platform::Millis caughtUpAt_ = -1;
  std::function<void(Frames)> firstWriteHook_;
  std::uint64_t writeRounds_ = 0;
};

}  // namespace cdaudio
