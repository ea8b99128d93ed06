// One ordinary tick of the status poll while a disc plays, headless on the virtual drive:
// three queries and the display's update.

#include <benchmark/benchmark.h>

#include "app/player_app.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/headless/headless_backend.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"
#include "tests/support/test_support.h"
#include "ui/player_dlg.h"

namespace {

void BM_PollTickWhilePlaying(benchmark::State& state) {
  // A settings folder of its own, removed when done (the function runs once a batch).
  const testing_support::TempDir config;
  const testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  const testing_support::ScopedEnv trace("CDAUDIO_TRACE", std::nullopt);
  mci_testing::ReloadEnvironment();

  platform::headless::HeadlessBackend backend;
  cdaudio::VirtualDrive drive;
  mci_testing::InstallDrive(&drive);

  backend.user().At(1000, [&] {
    mciSendStringA("play cdaudio from 1", nullptr, 0, nullptr);
    CPlayerDlg& player = *CPlayerDlg::Instance();
    int seconds = 0;
    for (auto _ : state) {
      // A second of playback between ticks, so that every tick shows a new time; back to
      // the start before the disc runs out.
      if (++seconds == 3000) {
        state.PauseTiming();
        mciSendStringA("play cdaudio from 1", nullptr, 0, nullptr);
        seconds = 0;
        state.ResumeTiming();
      }
      backend.clock().Advance(1000);
      player.OnTimer(0);
    }
  });
  backend.user().Key(1001, VK_RETURN);
  ThePlayerApp().InitInstance();
  mci_testing::InstallDrive(nullptr);
}

BENCHMARK(BM_PollTickWhilePlaying)->Unit(benchmark::kMicrosecond);

}  // namespace
