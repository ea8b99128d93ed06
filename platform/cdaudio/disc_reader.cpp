#include "platform/cdaudio/disc_reader.h"

#include <algorithm>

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
// The longest a clock-paced reader waits before it looks at the clock again.
constexpr auto kPacedNap = std::chrono::milliseconds(20);

platform::Millis ClockNow() { return platform::CurrentClock().Now(); }

}  // namespace

// Started here, not among the initialisers, so that it never sees a member not yet set.
DiscReader::DiscReader() { thread_ = std::thread([this] { Run(); }); }

DiscReader::~DiscReader() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DiscReader::Attach(SectorSource* medium, AlsaOutput* output) {
  std::unique_lock lock(mutex_);
  ++generation_;
  playing_ = false;
  dropPending_ = false;
  letGo_.wait(lock, [this] { return !busy_; });
  medium_ = medium;
  output_ = output;
}

void DiscReader::Play(Frames from, Frames to) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    playing_ = true;
    dropPending_ = true;
    playFrom_ = from_ = next_ = from;
    end_ = to;
    written_ = delay_ = playWritten_ = 0;
    paced_ = !output_ || !output_->PacesItself();
    outputLost_ = false;
    startedAt_ = ClockNow();
    restingAt_ = from;
    failedFrames_ = 0;
    fault_ = Fault::None;
    outputError_.clear();
  }
  wake_.notify_all();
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
  wake_.notify_all();
  return heard;
}

void DiscReader::DropOutput() {
  std::unique_lock lock(mutex_);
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
  status.outputError = outputError_;
  status.outputWorks = fault_ != Fault::OutputLost && playWritten_ >= kOutputWorksSamples;
  return status;
}

bool DiscReader::Paced() {
  std::lock_guard lock(mutex_);
  return paced_;
}

Frames DiscReader::HeardLocked() const {
  if (paced_) {
    const platform::Millis elapsed = std::max<platform::Millis>(0, ClockNow() - startedAt_);
    return from_ + elapsed * kFramesPerSecond / 1000;
  }
  return from_ + std::max<std::int64_t>(0, written_ - delay_) / kSamplesPerSector;
}

bool DiscReader::OverLocked() const { return paced_ && HeardLocked() >= end_; }

void DiscReader::MarkCaughtUpLocked() {
  caughtUpGeneration_ = generation_;
  caughtUpAt_ = ClockNow();
  caughtUp_.notify_all();
}

bool DiscReader::CatchUp(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const platform::Millis now = ClockNow();
  wake_.notify_all();
  return caughtUp_.wait_for(lock, timeout, [&] {
    return !busy_ && !dropPending_ && caughtUpGeneration_ == generation_ && caughtUpAt_ >= now;
  });
}

void DiscReader::SetFirstWriteHook(std::function<void(Frames)> hook) {
  std::lock_guard lock(mutex_);
  firstWriteHook_ = std::move(hook);
}

void DiscReader::Run() {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max(kDriveReadSectors, kImageReadSectors)) *
                                   kSectorBytes);
  // What the buffer holds: sectors [bufferAt, bufferAt + bufferCount) of one play.
  std::uint64_t bufferGeneration = 0;
  Frames bufferAt = 0;
  int bufferCount = 0;
  // What the output held when last asked after all of a play was written.
  std::uint64_t tailGeneration = 0;
  long tailDelay = 0;

  std::unique_lock lock(mutex_);
  // Runs `work` without the lock, with medium_ and output_ held for the thread. Only Attach
  // waits for that to end; a waiter for catching up would wake for nothing at every write.
  auto unlocked = [&](auto&& work) {
    busy_ = true;
    lock.unlock();
    work();
    lock.lock();
    busy_ = false;
    letGo_.notify_all();
  };

  while (!quit_) {
    if (dropPending_) {
      dropPending_ = false;
      if (output_) unlocked([&] { output_->Drop(); });
      continue;
    }
    if (!playing_ || !medium_ || !output_ || outputLost_) {
      MarkCaughtUpLocked();
      wake_.wait(lock);
      continue;
    }
    const std::uint64_t generation = generation_;
    AlsaOutput* output = output_;

    if (next_ >= end_) {
      // All of the play is written; it is over once it has been heard.
      if (paced_) {
        if (OverLocked()) {
          unlocked([&] { output->Drain(); });
          if (generation == generation_) {
            playing_ = false;
            restingAt_ = end_ - 1;
          }
          continue;
        }
        MarkCaughtUpLocked();
        wake_.wait_for(lock, kPacedNap);
        continue;
      }
      long delay = 0;
      unlocked([&] { delay = output->Delay(); });
      if (generation != generation_) continue;
      // An output that still holds as much as when last asked, a wait later that should have
      // played it all, has stalled: PulseAudio keeps back a tail shorter than its prebuffer
      // until it is told that no more is coming. Draining plays that out.
      if (delay > 0 && tailGeneration == generation && delay >= tailDelay) {
        unlocked([&] { output->Drain(); });
        if (generation != generation_) continue;
        delay = 0;
      }
      tailGeneration = generation;
      tailDelay = delay;
      delay_ = delay;
      if (delay <= 0) {
        playing_ = false;
        restingAt_ = end_ - 1;
        continue;
      }
      MarkCaughtUpLocked();
      wake_.wait_for(lock, std::chrono::milliseconds(delay * 1000 / kSampleRate + 1));
      continue;
    }

    // Sectors to write now: a period's worth for an output that keeps time; for one that
    // does not, all that is due to keep a period ahead of what the clock says is heard.
    int wanted = std::max(1, (output->PeriodSamples() + kSamplesPerSector - 1) / kSamplesPerSector);
    if (paced_) {
      const platform::Millis elapsed = std::max<platform::Millis>(0, ClockNow() - startedAt_);
      const std::int64_t due = elapsed * kSampleRate / 1000 + output->PeriodSamples();
      if (written_ >= due) {
        MarkCaughtUpLocked();
        wake_.wait_for(lock, kPacedNap);
        continue;
      }
      wanted = static_cast<int>((due - written_ + kSamplesPerSector - 1) / kSamplesPerSector);
    }

    const Frames at = next_;
    if (bufferGeneration != generation || at < bufferAt || at >= bufferAt + bufferCount) {
      SectorSource* medium = medium_;
      const int run = medium->kind() == SectorSource::Kind::Image ? kImageReadSectors : kDriveReadSectors;
      const int count = static_cast<int>(std::min<Frames>(run, end_ - at));
      bool whole = true;
      unlocked([&] { whole = medium->ReadAudio(at, count, buffer.data()); });
      if (generation != generation_) continue;
      // A bad sector plays as silence; a disc that reads as nothing for seconds on end has
      // gone (taken out by hand, or an image cut short), and the play ends so that the
      // drive can notice. A play that ends while its reads still fail has failed too.
      if (whole) {
        failedFrames_ = 0;
      } else {
        if (failedFrames_ == 0) failedFrom_ = at;
        failedFrames_ += count;
      }
      const bool tailFailed =
          at + count >= end_ && failedFrames_ >= std::min<Frames>(kFramesPerSecond, end_ - playFrom_);
      if (failedFrames_ >= kFailedFramesToGiveUp || tailFailed) fault_ = Fault::Unreadable;
      if (failedFrames_ >= kFailedFramesToGiveUp) {
        // Not past what was read: a clock that jumped ahead has heard no further.
        restingAt_ = std::min({HeardLocked(), at + count - 1, end_ - 1});
        playing_ = false;
        continue;
      }
      bufferGeneration = generation;
      bufferAt = at;
      bufferCount = count;
    }

    const int sectors = static_cast<int>(std::min<Frames>(wanted, bufferAt + bufferCount - at));
    const bool first = written_ == 0;
    bool ok = false;
    long delay = 0;
    const bool paced = paced_;
    unlocked([&] {
      ok = output->Write(buffer.data() + (at - bufferAt) * kSectorBytes, sectors * kSamplesPerSector);
      if (!paced) delay = output->Delay();
    });
    // Audio written for an older play is dropped by the newer one.
    if (generation != generation_) continue;
    if (!ok) {
      // Said once by the drive, which then lets go of the output; the place moves on as if
      // the play were heard, as it would to an output that keeps no time.
      PaceByClockLocked();
      outputLost_ = true;
      fault_ = Fault::OutputLost;
      outputError_ = output->Error();
      continue;
    }
    next_ += sectors;
    written_ += static_cast<std::int64_t>(sectors) * kSamplesPerSector;
    playWritten_ += static_cast<std::int64_t>(sectors) * kSamplesPerSector;
    delay_ = delay;
    if (first && firstWriteHook_) {
      const auto hook = firstWriteHook_;
      lock.unlock();
      hook(at);
      lock.lock();
    }
  }
}

}  // namespace cdaudio
