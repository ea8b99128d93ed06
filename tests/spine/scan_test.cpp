// Scanning with the right button on "<<" and ">>".

#include "platform/mci/mci.h"
#include "player/min_sec.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using cdaudio::TrackType;
using Strings = std::vector<std::string>;

namespace {

constexpr cdaudio::Frames kMinute = cdaudio::kFramesPerMinute;

void Send(const char* command) { mciSendStringA(command, nullptr, 0, nullptr); }

Strings Plays(const Strings& sent) {
  Strings plays;
  for (const auto& c : sent)
    if (c.starts_with("play cdaudio from")) plays.push_back(c.substr(18));
  return plays;
}

TEST(MinSec, ReadsAndWritesMinutesAndSecondsInsideAnHour) {
  struct Parse {
    const char* text;
    int seconds;
  };
  for (const Parse c : {Parse{"03:07", 187}, Parse{"00:00", 0}, Parse{"59:59:12", 3599}, Parse{"7x:1y", 421},
                        Parse{"", 0}, Parse{"12", 720}, Parse{"12:", 720}, Parse{"ab:cd", 0}})
    EXPECT_EQ(ParseMinSec(c.text), c.seconds) << c.text;
  struct Format {
    int seconds;
    const char* text;
  };
  for (const Format c : {Format{0, "00:00"}, Format{187, "03:07"}, Format{3599, "59:59"}, Format{3600, "00:00"},
                         Format{3604, "00:04"}, Format{7325, "02:05"}})
    EXPECT_EQ(FormatMinSec(c.seconds), c.text) << c.seconds;
}

class ScanTest : public SpineTest {
 protected:
  // A short track before a long one, so that a scan has an hour to wrap in and a track to
  // stay out of.
  ScanTest() {
    UseDrive({cdaudio::VirtualDisc{{{TrackType::Audio, kMinute, 0}, {TrackType::Audio, 65 * kMinute, 0}}}});
  }
  // Scans once from the place `at` and answers where it asked to play.
  std::string ScanFrom(const char* seek, bool forward) {
    std::string command = std::string("seek cdaudio to ") + seek;
    Send(command.c_str());
    const std::size_t before = Commands().size();
    forward ? Player().ScanForward() : Player().ScanBack();
    const Strings plays = Plays(CommandsFrom(before));
    return plays.empty() ? std::string() : plays.back();
  }
};

TEST_F(ScanTest, JumpsFourSecondsInsideTheTrackKeepingTrackAndFrames) {
  struct Case {
    const char* at;
    bool forward;
    const char* lands;
  };
  const Case cases[] = {
      {"2:01:10:33", true, "02:01:14:33"},  {"2:01:10:33", false, "02:01:06:33"},
      {"2:00:04:70", false, "02:00:00:70"},  // at 00:04 or less: the track's start, never the track before
      {"2:00:02:05", false, "02:00:00:05"}, {"2:59:57:00", true, "02:00:01:00"},  // an hour earlier
      {"2:60:04:00", false, "02:00:00:00"}, {"2:60:10:00", false, "02:00:06:00"},
  };
  std::vector<std::string> landed;
  user.At(1000, [&] {
    for (const Case& c : cases) landed.push_back(ScanFrom(c.at, c.forward));
  });
  user.Key(1001, VK_RETURN);
  RunPlayer();
  ASSERT_EQ(landed.size(), std::size(cases));
  for (std::size_t i = 0; i < landed.size(); ++i) EXPECT_EQ(landed[i], cases[i].lands) << cases[i].at;
}

TEST_F(ScanTest, HoldingTheRightButtonRepeatsEveryTickAndStopsAtTheFirstTickAfterRelease) {
  std::size_t before = 0;
  Strings held, afterRelease;
  user.At(1000, [&] { before = Commands().size(); });
  user.PressOn(1010, VK_RBUTTON, IDC_NEXT);
  user.MoveTo(1500, POINT{900, 900});  // wherever the pointer goes
  user.At(3000, [&] { held = Plays(CommandsFrom(before)); });
  user.Release(3010, VK_RBUTTON);
  user.At(3500, [&] { before = Commands().size(); });
  user.At(6000, [&] { afterRelease = Plays(CommandsFrom(before)); });
  user.Key(6100, VK_RETURN);
  RunPlayer();
  // One jump at the press, then one per 400 ms tick: 1410 ... 2610.
  ASSERT_EQ(held.size(), 5u);
  EXPECT_EQ(held[0], "01:00:04:00");
  EXPECT_EQ(held[1], "01:00:08:30");  // it played 400 ms from the first jump
  EXPECT_TRUE(afterRelease.empty());
}

TEST_F(ScanTest, AClickReleasedBeforeTheFirstRepeatStillJumpsOnceMore) {
  std::size_t before = 0;
  Strings sent;
  user.At(1000, [&] { before = Commands().size(); });
  user.PressOn(1010, VK_RBUTTON, IDC_PREV);
  user.Release(1020, VK_RBUTTON);
  user.At(3000, [&] { sent = Plays(CommandsFrom(before)); });
  user.Key(3100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(sent.size(), 2u);  // the press, and the first tick: it counts the press since
}

TEST_F(ScanTest, ARightPressOnAnyOtherButtonDoesNothing) {
  std::size_t before = 0;
  Strings sent;
  user.At(1000, [&] { before = Commands().size(); });
  for (int id : {IDC_PLAY, IDC_STOP, IDC_TRACK}) {
    user.PressOn(1010, VK_RBUTTON, id);
    user.Release(1020, VK_RBUTTON);
  }
  user.At(3000, [&] { sent = Plays(CommandsFrom(before)); });
  user.Key(3100, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(backend.Menus().empty());
}

}  // namespace
