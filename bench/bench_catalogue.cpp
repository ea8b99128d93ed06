// A catalogue read of a 99-track disc by the player, headless on the virtual drive: the
// number of tracks, a type and a length per track, and the position.

#include <benchmark/benchmark.h>

#include "app/player_app.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/headless/headless_backend.h"
#include "platform/mci/mci_testing.h"
#include "tests/support/test_support.h"
#include "ui/player_dlg.h"

namespace {

void BM_ReadCatalogue99Tracks(benchmark::State& state) {
  // A settings folder of its own, removed when done (the function runs once a batch).
  const testing_support::TempDir config;
  const testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  const testing_support::ScopedEnv trace("CDAUDIO_TRACE", std::nullopt);
  mci_testing::ReloadEnvironment();

  platform::headless::HeadlessBackend backend;
  cdaudio::VirtualDisc disc;
  for (int i = 0; i < 99; ++i) disc.tracks.push_back({cdaudio::TrackType::Audio, 40 * 75, 0});
  cdaudio::VirtualDrive drive({disc});
  mci_testing::InstallDrive(&drive);

  backend.user().At(10, [&] {
    for (auto _ : state) CPlayerDlg::Instance()->ReadCatalogue();
  });
  backend.user().Key(20, VK_RETURN);  // ends without writing settings
  ThePlayerApp().InitInstance();
  mci_testing::InstallDrive(nullptr);
}

BENCHMARK(BM_ReadCatalogue99Tracks)->Unit(benchmark::kMicrosecond);

}  // namespace
