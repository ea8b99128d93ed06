#include "platform/cdaudio/device_select.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/disc_medium.h"
#include "platform/clock.h"

namespace cdaudio {
namespace {

class cdaudioDeviceSelect : public ::testing::Test {
 protected:
  testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  int Tracks(Drive& drive) {
    int count = -1;
    EXPECT_EQ(drive.TrackCount(count), Result::Ok);
    return count;
  }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
};

TEST_F(cdaudioDeviceSelect, SettingsThatNameNoDriveGiveNone) {
  std::ostringstream diagnostics;
  for (const char* setting : {"", "Virtual", "virtual2", "disc.iso", "sr0", ".cue"}) {
    EXPECT_EQ(SelectDrive(setting, diagnostics), nullptr) << setting;
  }
  // Unset means the machine's own drive, if it has one.
  std::string device;
  if (!FindDefaultCdDrive(device)) {
    EXPECT_EQ(SelectDrive(nullptr, diagnostics), nullptr);
  }
  const std::unique_ptr<Drive> drive = SelectDrive("virtual", diagnostics);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(Tracks(*drive), 13);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(cdaudioDeviceSelect, DiscFileGivesItsDiscAndStart) {
  const std::string path = Write("two.disc", "state paused\naudio 0:10:00\naudio 0:20:00\n");
  std::ostringstream diagnostics;
  const std::unique_ptr<Drive> drive = SelectDrive(("virtual:" + path).c_str(), diagnostics);
  ASSERT_NE(drive, nullptr) << diagnostics.str();
  EXPECT_EQ(Tracks(*drive), 2);
  Mode mode{};
  ASSERT_EQ(drive->GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, Mode::Paused);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(cdaudioDeviceSelect, BadOrMissingFileGivesNoDriveAndOneLine) {
  const std::string bad = Write("bad.disc", "audio 0:10:00\naudio ten\n");
  struct Case {
    std::string setting;
    std::string line;
  };
  const Case cases[] = {
      {"virtual:" + bad, "tivral: CDAUDIO_DEVICE: " + bad + ":2: bad length \"ten\" (expected mm:ss:ff)\n"},
      {"virtual:" + dir_ + "/none.disc",
       "tivral: CDAUDIO_DEVICE: " + dir_ + "/none.disc: cannot open: No such file or directory\n"},
      {"virtual:", "tivral: CDAUDIO_DEVICE: (no file name): cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream diagnostics;
    EXPECT_EQ(SelectDrive(c.setting.c_str(), diagnostics), nullptr) << c.setting;
    EXPECT_EQ(diagnostics.str(), c.line);
  }
}

TEST_F(cdaudioDeviceSelect, AMissingDriveOrImageIsADriveThatDoesNotRespond) {
  for (const std::string& setting : std::vector<std::string>{"/dev/tivral-no-such-drive", dir_ + "/missing.cue", dir_ + "/MISSING.TOC",
                                    dir_ + "/missing.nrg"}) {
    SCOPED_TRACE(setting);
    std::ostringstream diagnostics;
    const std::unique_ptr<Drive> drive = SelectDrive(setting.c_str(), diagnostics);
    ASSERT_NE(drive, nullptr);
    int count = 0;
    EXPECT_EQ(drive->Open(), Result::NoDrive);
    EXPECT_EQ(drive->TrackCount(count), Result::NoDrive);
    const std::string said = diagnostics.str();
    EXPECT_EQ(said.rfind("tivral: CDAUDIO_DEVICE: " + setting + ": ", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

}  // namespace
}  // namespace cdaudio
