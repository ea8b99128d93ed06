#include "platform/cdaudio/reader/disc_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cdaudio/reader/deemphasis.h"
#include "platform/fault_notice.h"

namespace cdaudio {
namespace {

// Sectors read at once. A drive reads better in runs than sector by sector, and a third of a
// second keeps a slow drive ahead of the output; an image is read a second at a time, which
// costs fewer calls.
constexpr int kDriveReadSectors = 25;
constexpr int kImageReadSectors = 75;
// Disc read in a row with unreadable sectors after which the disc counts as gone.
constexpr Frames kFailedFramesToGiveUp = 4 * kFramesPerSecond;
// An output that took this much of a play without failing works: no output holds back as
// much before it writes.
constexpr std::int64_t kOutputWorksSamples = 2 * kSampleRate;
// How long past its delay an output may take to play out the end of a play.
constexpr platform::Millis kTailSlackMs = 1000;
// Whole reads are timed in stretches this long: one slow read (a seek, a retry) is made up
// for by the output's reserve, a stretch read slower than it plays is not.
constexpr Frames kReadStretchFrames = 3 * kFramesPerSecond;
// A play's first stretch may also wait for the disc to spin up, before the output has begun.
constexpr platform::Millis kSpinUpAllowanceMs = 2000;
// A play that replaced another while it played is a jump (a scan goes by them): its reads
// go at full speed until it has played this long without one.
constexpr std::int64_t kScanSettleSamples = 3 * kSampleRate;
constexpr std::size_t kBufferBytes =
    static_cast<std::size_t>(std::max(kDriveReadSectors, kImageReadSectors)) * kSectorBytes;

platform::Millis ClockNow() { return platform::CurrentClock().Now(); }

// Waits until `fd` is readable or `timeoutMs` has passed (-1: no limit).
void WaitFor(int fd, int timeoutMs) {
  pollfd wake{fd, POLLIN, 0};
  poll(&wake, 1, timeoutMs);
}

void Clear(int fd) {
  std::uint64_t count = 0;
  while (read(fd, &count, sizeof count) > 0) {
  }
}

// Sectors of a pre-emphasised track are played de-emphasised, on whatever drive or image.
// The filter runs on across sectors read one after another and starts afresh elsewhere.
void Deemphasise(const DiscLayout& layout, Frames at, int count, std::uint8_t* data, Deemphasis& filter,
                 Frames& filteredTo) {
  for (int k = 0; k < count; ++k) {
    const Frames sector = at + k;
    const int track = layout.TrackAt(sector);
    if (track < 1 || !layout.tracks[static_cast<std::size_t>(track - 1)].preEmphasis) continue;
    if (sector != filteredTo) filter.Reset();
    std::int16_t samples[kSamplesPerSector * 2];
    std::uint8_t* bytes = data + static_cast<std::ptrdiff_t>(k) * kSectorBytes;
    for (int i = 0; i < kSamplesPerSector * 2; ++i) {
      samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    filter.Apply(samples, kSamplesPerSector);
    for (int i = 0; i < kSamplesPerSector * 2; ++i) {
      const auto value = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    filteredTo = sector + 1;
  }
}

}  // namespace

DiscReader::DiscReader() {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    // Without it no command could reach a waiting thread.
    platform::NoticeFatalFault(
        platform::Failure(platform::FaultKind::CannotOpen, std::string("eventfd: ") + std::strerror(errno)));
  }
}

DiscReader::~DiscReader() {
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    running = thread_.joinable();
    quit_ = true;
  }
  if (running) {
    Wake();
    thread_.join();
  }
  close(wakeFd_);
}

// The thread starts with the first play (or a test's wait for it), not with the drive: a
// drive only asked about its disc, as a catalogue's is, has nothing for it to do. The caller
// waits until it stands in its loop, as it would had it run all along: a play is then taken
// up at once, not when the thread has been made, by which time the clock has moved on.
void DiscReader::StartLocked(std::unique_lock<std::mutex>& lock) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
  threadUp_.wait(lock, [this] { return running_; });
}

void DiscReader::Wake() {
  const std::uint64_t one = 1;
  // A full counter already wakes the thread.
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void DiscReader::Attach(SectorSource* medium, AudioOutput* output) {
  std::unique_lock lock(mutex_);
  ++generation_;
  playing_ = false;
  dropPending_ = false;
  Wake();
  letGo_.wait(lock, [this] { return !busy_; });
  medium_ = medium;
  output_ = output;
}

void DiscReader::Play(Frames from, Frames to) {
  {
    std::unique_lock lock(mutex_);
    StartLocked(lock);
    jumped_ = playing_ && !OverLocked();
    ++generation_;
    playing_ = true;
    dropPending_ = true;
    playFrom_ = from_ = next_ = heardFloor_ = from;
    nextOffset_ = 0;
    end_ = to;
    written_ = delay_ = playWritten_ = 0;
    paced_ = !output_;
    outputLost_ = false;
    startedAt_ = ClockNow();
    restingAt_ = from;
    failedFrames_ = 0;
    silencedFrom_ = pendingSilence_ = -1;
    fault_ = Fault::None;
    outputError_.clear();
    fellBehind_ = false;
    firstStretch_ = true;
    stretchReadMs_ = 0;
    stretchFrames_ = 0;
    delayAt_ = startedAt_;
  }
  Wake();
}

Frames DiscReader::Halt() {
  Frames heard = 0;
  {
    std::lock_guard lock(mutex_);
    if (playing_) {
      restingAt_ = OverLocked() ? end_ - 1 : HeardLocked();
      dropPending_ = true;
    }
    ++generation_;
    playing_ = false;
    heard = restingAt_;
  }
  Wake();
  return heard;
}

void DiscReader::DropOutput() {
  std::unique_lock lock(mutex_);
  Wake();
  letGo_.wait(lock, [this] { return !busy_; });
  if (playing_) PaceByClockLocked();
  output_ = nullptr;
}

void DiscReader::PaceByClockLocked() {
  if (paced_) return;
  from_ = HeardLocked();
  startedAt_ = ClockNow();
  written_ = delay_ = 0;
  paced_ = true;
}

DiscReader::Status DiscReader::Now() {
  std::lock_guard lock(mutex_);
  Status status;
  status.playing = playing_ && !OverLocked();
  status.heard = status.playing ? HeardLocked() : playing_ ? end_ - 1 : restingAt_;
  status.end = end_;
  status.fault = fault_;
  status.failedFrom = failedFrom_;
  status.silencedFrom = silencedFrom_;
  status.outputError = outputError_;
  status.fellBehind = fellBehind_;
  status.outputWorks = fault_ != Fault::OutputLost && playWritten_ >= kOutputWorksSamples;
  return status;
}

Frames DiscReader::HeardLocked() const {
  if (paced_) {
    const platform::Millis elapsed = std::max<platform::Millis>(0, ClockNow() - startedAt_);
    return from_ + elapsed * kFramesPerSecond / 1000;
  }
  // The output said what it held when last written to; it has played on since, at the rate
  // of real time, but no further than it was given, and the play is not over until the
  // output says so.
  const std::int64_t since = std::max<platform::Millis>(0, ClockNow() - delayAt_) * kSampleRate / 1000;
  const std::int64_t heard = std::min(written_, std::max<std::int64_t>(0, written_ - delay_) + since);
  // The time since the output last said what it holds may run ahead of its next word (a
  // server that stalled): the place then holds until it is passed, never going back.
  heardFloor_ = std::max(heardFloor_, from_ + static_cast<Frames>(heard / kSamplesPerSector));
  return std::min<Frames>(heardFloor_, std::max(from_, end_ - 1));
}

void DiscReader::TimeRead(bool whole, int count, platform::Millis took) {
  // Failed reads are retried at length on purpose: they are said as what they are.
  if (!whole) {
    stretchReadMs_ = 0;
    stretchFrames_ = 0;
    return;
  }
  stretchReadMs_ += took;
  stretchFrames_ += count;
  if (stretchFrames_ < kReadStretchFrames) return;
  const platform::Millis allowance = firstStretch_ ? kSpinUpAllowanceMs : 0;
  if ((stretchReadMs_ - allowance) * kFramesPerSecond > stretchFrames_ * 1000) fellBehind_ = true;
  firstStretch_ = false;
  stretchReadMs_ = 0;
  stretchFrames_ = 0;
}

bool DiscReader::OverLocked() const { return paced_ && HeardLocked() >= end_; }

void DiscReader::MarkCaughtUpLocked(platform::Millis decidedAt) {
  caughtUpGeneration_ = generation_;
  caughtUpAt_ = decidedAt;
  caughtUp_.notify_all();
}

bool DiscReader::CatchUp(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  StartLocked(lock);
  const platform::Millis now = ClockNow();
  Wake();
  return caughtUp_.wait_for(lock, timeout, [&] {
    return idle_ && !dropPending_ && caughtUpGeneration_ == generation_ && caughtUpAt_ >= now;
  });
}

void DiscReader::SetFirstWriteHook(std::function<void(Frames)> hook) {
  std::lock_guard lock(mutex_);
  firstWriteHook_ = std::move(hook);
}

std::uint64_t DiscReader::WriteRounds() {
  std::lock_guard lock(mutex_);
  return writeRounds_;
}

// What the thread keeps between its steps. The lock is held but while a step runs without it.
struct DiscReader::Thread {
  explicit Thread(std::mutex& mutex) : lock(mutex) {}

  std::unique_lock<std::mutex> lock;
  // The read-ahead, held only while playing.
  std::vector<std::uint8_t> buffer;
  Deemphasis deemphasis;
  Frames deemphasisedTo = -1;
  // What the buffer holds: sectors [bufferAt, bufferAt + bufferCount) of one play.
  std::uint64_t bufferGeneration = 0;
  Frames bufferAt = 0;
  int bufferCount = 0;
  // The end of a play: the output was told that no more comes, and should have played out
  // what it held by then.
  std::uint64_t finishedGeneration = 0;
  platform::Millis tailDue = -1;
  // The thread has woken and not yet written since: the next write starts a round.
  bool woke = true;
};

void DiscReader::Run() {
  Thread thread(mutex_);
  running_ = true;
  threadUp_.notify_all();
  while (!quit_) {
    if (dropPending_) {
      dropPending_ = false;
      if (output_) Unlocked(thread, [&] { output_->Drop(); });
      continue;
    }
    if (!playing_ || !medium_ || !output_ || outputLost_) {
      if (!playing_) std::vector<std::uint8_t>().swap(thread.buffer);
      // A play whose output is lost keeps time by the clock alone: nothing to do for it.
      WaitLocked(thread, nullptr, -1, false, ClockNow());
      continue;
    }
    const std::uint64_t generation = generation_;
    AudioOutput* output = output_;
    const platform::Millis now = ClockNow();
    if (next_ >= end_) {
      PlayOutLocked(thread, generation, output, now);
      continue;
    }
    const Frames at = next_;
    const bool held =
        thread.bufferGeneration == generation && at >= thread.bufferAt && at < thread.bufferAt + thread.bufferCount;
    if (!held && !ReadAheadLocked(thread, generation, at)) continue;
    WriteLocked(thread, generation, output, now, at);
  }
}

// Runs `work` without the lock, with medium_ and output_ held for the thread. Only Attach
// waits for that to end; a waiter for catching up would wake for nothing at every write.
template <typename Work>
void DiscReader::Unlocked(Thread& thread, Work&& work) {
  busy_ = true;
  thread.lock.unlock();
  work();
  thread.lock.lock();
  busy_ = false;
  letGo_.notify_all();
}

bool DiscReader::WaitLocked(Thread& thread, AudioOutput* output, int timeoutMs, bool forRoom,
                            platform::Millis decidedAt) {
  MarkCaughtUpLocked(decidedAt);
  idle_ = true;
  bool ok = true;
  if (output) {
    Unlocked(thread, [&] { ok = output->Wait(wakeFd_, timeoutMs, forRoom); });
  } else {
    thread.lock.unlock();
    WaitFor(wakeFd_, timeoutMs);
    thread.lock.lock();
  }
  Clear(wakeFd_);
  idle_ = false;
  thread.woke = true;
  return ok;
}

void DiscReader::LoseOutputLocked(AudioOutput* output) {
  PaceByClockLocked();
  outputLost_ = true;
  fault_ = Fault::OutputLost;
  outputError_ = output->Error();
}

void DiscReader::PlayOutLocked(Thread& thread, std::uint64_t generation, AudioOutput* output, platform::Millis now) {
  if (thread.finishedGeneration != generation) {
    Unlocked(thread, [&] { output->Finish(); });
    if (generation != generation_) return;
    thread.finishedGeneration = generation;
    thread.tailDue = -1;
  }
  long delay = 0;
  Unlocked(thread, [&] { delay = output->Delay(); });
  if (generation != generation_) return;
  // An output that still holds something well after it should have played it all has
  // stalled; what it holds counts as heard.
  if (thread.tailDue < 0) {
    thread.tailDue = now + delay * 1000 / kSampleRate + kTailSlackMs;
  } else if (now >= thread.tailDue) {
    delay = 0;
  }
  delay_ = delay;
  delayAt_ = now;
  if (delay <= 0) {
    playing_ = false;
    restingAt_ = end_ - 1;
    // Whatever the output still holds past the play's end is silence of our own.
    dropPending_ = true;
    return;
  }
  if (!WaitLocked(thread, output, static_cast<int>(delay * 1000 / kSampleRate) + 1, false, now) &&
      generation == generation_)
    LoseOutputLocked(output);
}

bool DiscReader::ReadAheadLocked(Thread& thread, std::uint64_t generation, Frames at) {
  SectorSource* medium = medium_;
  const int run = medium->kind() == SectorSource::Kind::Image ? kImageReadSectors : kDriveReadSectors;
  const int count = static_cast<int>(std::min<Frames>(run, end_ - at));
  if (thread.buffer.empty()) thread.buffer.resize(kBufferBytes);
  bool whole = true;
  const platform::Millis readFrom = ClockNow();
  const bool fast = jumped_ && playWritten_ < kScanSettleSamples;
  Unlocked(thread, [&] {
    medium->ReadAtFullSpeed(fast);
    whole = medium->ReadAudio(at, count, thread.buffer.data());
    Deemphasise(medium->Layout(), at, count, thread.buffer.data(), thread.deemphasis, thread.deemphasisedTo);
  });
  if (generation != generation_) return false;
  TimeRead(whole, count, ClockNow() - readFrom);
  if (!TakeReadLocked(whole, at, count)) return false;
  thread.bufferGeneration = generation;
  thread.bufferAt = at;
  thread.bufferCount = count;
  return true;
}

bool DiscReader::TakeReadLocked(bool whole, Frames at, int count) {
  // A bad sector plays as silence; a disc that reads as nothing for seconds on end has
  // gone (taken out by hand, or an image cut short), and the play ends so that the
  // drive can notice. A play that ends while its reads still fail has failed too.
  if (whole) {
    // Silence is said once a second of whole reads follows it (or the play ends): a
    // drive going away may hand back a read or two from its cache first.
    if (failedFrames_ > 0) {
      pendingSilence_ = failedFrom_;
      wholeAfterSilence_ = 0;
    }
    wholeAfterSilence_ += count;
    if (pendingSilence_ >= 0 && silencedFrom_ < 0 && (wholeAfterSilence_ >= kFramesPerSecond || at + count >= end_)) {
      silencedFrom_ = pendingSilence_;
    }
    failedFrames_ = 0;
  } else {
    if (failedFrames_ == 0) failedFrom_ = at;
    failedFrames_ += count;
  }
  const bool tailFailed = at + count >= end_ && failedFrames_ >= std::min<Frames>(kFramesPerSecond, end_ - playFrom_);
  if (failedFrames_ >= kFailedFramesToGiveUp || tailFailed) fault_ = Fault::Unreadable;
  if (failedFrames_ >= kFailedFramesToGiveUp) {
    // Not past what was read: a clock that jumped ahead has heard no further.
    restingAt_ = std::min({HeardLocked(), at + count - 1, end_ - 1});
    playing_ = false;
    return false;
  }
  return true;
}

void DiscReader::WriteLocked(Thread& thread, std::uint64_t generation, AudioOutput* output, platform::Millis now,
                             Frames at) {
  const std::int64_t held =
      static_cast<std::int64_t>(thread.bufferAt + thread.bufferCount - at) * kSamplesPerSector - nextOffset_;
  // All that was read ahead is offered; the output takes what it has room for.
  const long samples = static_cast<long>(held);
  const std::uint8_t* data =
      thread.buffer.data() + (at - thread.bufferAt) * kSectorBytes + nextOffset_ * kBytesPerSample;
  const bool first = playWritten_ == 0;
  long taken = 0;
  long delay = 0;
  Unlocked(thread, [&] {
    taken = output->Write(data, samples);
    if (taken > 0) delay = output->Delay();
  });
  // Audio written for an older play is dropped by the newer one.
  if (generation != generation_) return;
  if (taken < 0) {
    LoseOutputLocked(output);
    return;
  }
  if (taken == 0) {
    // Full: on until there is room for a period, or a command, or the output wants to be
    // asked again what it holds: it may have stopped playing (a sound server stalled), and
    // the place heard must not run on past it.
    if (!WaitLocked(thread, output, -1, true, now)) {
      if (generation == generation_) LoseOutputLocked(output);
      return;
    }
    Unlocked(thread, [&] { delay = output->Delay(); });
    if (generation != generation_) return;
    delay_ = delay;
    delayAt_ = ClockNow();
    return;
  }
  if (thread.woke) {
    ++writeRounds_;
    thread.woke = false;
  }
  const std::int64_t through = nextOffset_ + taken;
  next_ += static_cast<Frames>(through / kSamplesPerSector);
  nextOffset_ = static_cast<int>(through % kSamplesPerSector);
  written_ += taken;
  playWritten_ += taken;
  delay_ = delay;
  delayAt_ = ClockNow();
  if (first && firstWriteHook_) {
    const auto hook = firstWriteHook_;
    thread.lock.unlock();
    hook(at);
    thread.lock.lock();
  }
}

}  // namespace cdaudio
