#pragma once
// The whole player on the headless backend and a virtual drive, with the command trace and
// a settings folder of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/player_app.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/headless/headless_backend.h"
#include "platform/mci/mci_testing.h"
#include "tests/support/test_support.h"
#include "ui/player_dlg.h"

class SpineTest : public ::testing::Test {
 protected:
  SpineTest()
      : configEnv_("XDG_CONFIG_HOME", config_.path().string()),
        deviceEnv_("CDAUDIO_DEVICE", std::nullopt),
        traceEnv_("CDAUDIO_TRACE", (config_.path() / "trace.txt").string()) {
    mci_testing::ReloadEnvironment();
  }
  ~SpineTest() override { mci_testing::ReloadEnvironment(); }

  void UseDrive(cdaudio::VirtualDriveSetup setup) {
    drive = std::make_unique<cdaudio::VirtualDrive>(std::move(setup));
    mci_testing::InstallDrive(drive.get());
  }

  // Starts the program; it runs until the scripted user ends it.
  void RunPlayer() { ThePlayerApp().InitInstance(); }
  CPlayerDlg& Player() { return *CPlayerDlg::Instance(); }

  // The commands sent so far, in order.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : testing_support::Lines(testing_support::ReadFile(config_.path() / "trace.txt")))
      commands.push_back(line.substr(0, line.find('\t')));
    return commands;
  }
  // The commands sent from the `from`th on.
  std::vector<std::string> CommandsFrom(std::size_t from) const {
    const auto all = Commands();
    return from < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(from), all.end())
                             : std::vector<std::string>{};
  }
  // Runs `action` on the UI thread at `t` and answers the commands it sent.
  void SentBy(platform::Millis t, std::vector<std::string>& sent, std::function<void()> action) {
    user.At(t, [this, &sent, action = std::move(action)] {
      const std::size_t before = Commands().size();
      action();
      sent = CommandsFrom(before);
    });
  }
  std::filesystem::path SettingsFile() const { return config_.path() / "cdplayer.ini"; }

  static cdaudio::VirtualDisc Disc(std::initializer_list<cdaudio::TrackType> types, cdaudio::Frames length) {
    cdaudio::VirtualDisc disc;
    for (cdaudio::TrackType t : types) disc.tracks.push_back({t, length, 0});
    return disc;
  }

  testing_support::TempDir config_;
  testing_support::ScopedEnv configEnv_, deviceEnv_, traceEnv_;
  platform::headless::HeadlessBackend backend;
  platform::headless::ScriptedUser& user = backend.user();
  std::unique_ptr<cdaudio::VirtualDrive> drive;
};
