// The two queries the player's poll sends every second, on the virtual drive while it plays.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"

namespace {

class PlayingDrive {
 public:
  PlayingDrive() {
    unsetenv("CDAUDIO_TRACE");
    mci_testing::ReloadEnvironment();
    mci_testing::InstallDrive(&drive_);
    // In tmsf format a bare number is a track, so the play command below starts at track 3.
    mciSendStringA("set cdaudio time format tmsf", nullptr, 0, nullptr);
    mciSendStringA("play cdaudio from 3", nullptr, 0, nullptr);
  }
  // Runs before the members are destroyed, so the drive is uninstalled while drive_ still exists.
  ~PlayingDrive() { mci_testing::InstallDrive(nullptr); }

  platform::VirtualClock& clock() { return clock_; }

 private:
  platform::VirtualClock clock_;
  // Members are built in this order and destroyed in reverse: clock_ is already the current clock
  // when drive_ is constructed, and stays so until drive_ is gone.
  platform::ScopedClock scoped_{clock_};
  cdaudio::VirtualDrive drive_;
};

// The capacity is what the command is told, not the size of reply, so it must not exceed 128.
void Query(benchmark::State& state, const char* command, UINT capacity) {
  PlayingDrive playing;
  char reply[128];
  for (auto _ : state) {
    playing.clock().Advance(1);
    benchmark::DoNotOptimize(mciSendStringA(command, reply, capacity, nullptr));
    benchmark::DoNotOptimize(reply);
  }
}

void BM_StatusMode(benchmark::State& state) { Query(state, "status cdaudio mode", 7); }
void BM_StatusPositionWait(benchmark::State& state) { Query(state, "status cdaudio position wait", 63); }

BENCHMARK(BM_StatusMode);
BENCHMARK(BM_StatusPositionWait);

}  // namespace
