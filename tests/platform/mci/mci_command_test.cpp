/*
 * Sends text commands to a simulated CD drive and checks the reply, the error code and the state
 * the drive is left in. Ask serves where the reply matters and Send where the error does, while
 * the buffer tests call mciSendStringA directly. Time moves when a test advances clock_ or a
 * command with "wait" uses it up, so positions can be compared to the exact frame, at 75 frames a
 * second. The time format and the playing position carry over from one command to the next, so the
 * order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mci/device_channel.h"
#include "platform/mci/mci_command.h"
#include "tests/platform/mci/mci_fixture.h"

namespace {

using cdaudio::kFramesPerSecond;

// Runs on the fixture's default disc: 13 tracks, of which the last is not audio.
class mciCommands : public MciFixture {};

TEST_F(mciCommands, QueriesOfTheCommandTable) {
  struct Case {
    const char* command;
    const char* reply;
  };
  // A new channel answers in msf, as minutes, seconds and frames. Track 1 starts two seconds into
  // the disc, hence the position 00:02:00. The last two rows show that case, extra blanks and the
  // place of "wait" make no difference.
  const Case msf[] = {
      {"status cdaudio mode", "stopped"},
      {"status cdaudio ready", "true"},
      {"status cdaudio current track wait", "1"},
      {"status cdaudio position wait", "00:02:00"},
      {"status cdaudio number of tracks wait", "13"},
      {"status cdaudio type track 1", "audio"},
      {"status cdaudio type track 13", "other"},
      {"status cdaudio length track 1 wait", "04:12:33"},
      {"status cdaudio length track 13 wait", "10:00:00"},
      {"status cdaudio length", "63:52:46"},
      {"status cdaudio time format", "msf"},
      {"STATUS CDAudio Mode", "stopped"},
      {"  status \t cdaudio   wait number  of tracks ", "13"},
  };
  for (const Case& c : msf) EXPECT_EQ(Ask(c.command), c.reply) << c.command;

  // Changes how positions are written, with the track in front; lengths keep their three fields.
  Ask("set cdaudio time format tmsf wait");
  const Case tmsf[] = {
      {"status cdaudio position wait", "01:00:00:00"},
      {"status cdaudio length track 2 wait", "03:48:10"},
      {"status cdaudio length", "63:52:46"},
      {"status cdaudio time format", "tmsf"},
  };
  for (const Case& c : tmsf) EXPECT_EQ(Ask(c.command), c.reply) << c.command;
}

TEST_F(mciCommands, RepliesAreCutToTheCapacity) {
  struct Case {
    const char* command;
    UINT capacity;
    const char* reply;
  };
  auto check = [](const Case& c) {
    char buffer[16];
    // Filled with a marker so that a write past the stated capacity shows up.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(mciSendStringA(c.command, buffer, c.capacity, nullptr), MCIERR_NONE) << c.command;
    EXPECT_STREQ(buffer, c.reply) << c.command << " / " << c.capacity;
    // Starts at the capacity and not at the NUL, so what lies between the two is left open.
    for (std::size_t i = c.capacity; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.command << " byte " << i;
  };
  // The capacity includes the NUL: 6 leaves five characters of "04:12:33", and 1 leaves just the
  // empty string.
  check({"status cdaudio length track 1 wait", 6, "04:12"});
  check({"status cdaudio number of tracks wait", 2, "1"});
  check({"status cdaudio mode", 1, ""});
  check({"status cdaudio mode", 8, "stopped"});
  Ask("play cdaudio");
  check({"status cdaudio mode", 7, "playin"});
  // Opening and closing the door with no time passing leaves the drive in "not ready", a longer
  // reply to cut.
  drive_.OpenDoorByHand();
  drive_.CloseDoorByHand();
  // Capacity 7 leaves room for six letters and the NUL; the player still sees the 'n'.
  check({"status cdaudio mode", 7, "not re"});
  check({"status cdaudio mode", 8, "not rea"});
  check({"status cdaudio ready", 7, "false"});

  // No buffer, or no room in it: nothing is written.
  char untouched[4] = "abc";
  EXPECT_EQ(mciSendStringA("status cdaudio mode", untouched, 0, nullptr), MCIERR_NONE);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(mciSendStringA("status cdaudio mode", nullptr, 7, nullptr), MCIERR_NONE);
  // The error code is still reported when there is no room for a reply.
  EXPECT_EQ(mciSendStringA("bogus", untouched, 0, nullptr), MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_STREQ(untouched, "abc");
}

// Every refusal leaves the reply empty and the drive as it was.
TEST_F(mciCommands, RefusalsChangeNothing) {
  // 19 characters and 237 blanks make 256, over the limit, although the command itself is valid.
  const std::string overlong = "status cdaudio mode" + std::string(237, ' ');
  struct Case {
    std::string command;
    MCIERROR error;
  };
  // Rows differ from a valid command in one respect where possible, so the code shows which check
  // refused it. Seconds end at 59 and frames at 74, so 60 and 75 are malformed places, while a
  // well-formed place off the disc, such as 12:30:00:00, is out of range.
  const Case cases[] = {
      {"", MCIERR_MISSING_COMMAND},
      {" \t ", MCIERR_MISSING_COMMAND},
      {overlong, MCIERR_COMMAND_TOO_LONG},
      {"status cdaudio mode\n", MCIERR_BAD_CHARACTER},
      {"status cdaudio\x01mode", MCIERR_BAD_CHARACTER},
      {"status cdaudio caf\xC3\xA9", MCIERR_BAD_CHARACTER},
      {"eject cdaudio", MCIERR_UNRECOGNIZED_COMMAND},
      {"status", MCIERR_BAD_DEVICE},
      {"status cdrom mode", MCIERR_BAD_DEVICE},
      {"status cdaudio", MCIERR_MISSING_PARAMETER},
      {"status cdaudio colour", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status cdaudio mode please", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status cdaudio mode shareable", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status cdaudio number of", MCIERR_MISSING_PARAMETER},
      {"status cdaudio current disc", MCIERR_UNRECOGNIZED_KEYWORD},
      {"status cdaudio mode notify", MCIERR_UNSUPPORTED},
      {"status cdaudio type track", MCIERR_MISSING_PARAMETER},
      {"status cdaudio type track x", MCIERR_BAD_INTEGER},
      {"status cdaudio type track -1", MCIERR_BAD_INTEGER},
      {"status cdaudio type track 0", MCIERR_OUT_OF_RANGE},
      {"status cdaudio type track 14", MCIERR_OUT_OF_RANGE},
      {"status cdaudio length track 100", MCIERR_OUT_OF_RANGE},
      {"status cdaudio length track 99999999999999999999999", MCIERR_OUT_OF_RANGE},
      {"set cdaudio", MCIERR_MISSING_PARAMETER},
      {"set cdaudio time format", MCIERR_MISSING_PARAMETER},
      {"set cdaudio time format milliseconds", MCIERR_UNSUPPORTED},
      {"set cdaudio door ajar", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play cdaudio from 0:00:00:1", MCIERR_OUT_OF_RANGE},
      {"play cdaudio from 14", MCIERR_OUT_OF_RANGE},
      {"play cdaudio from 12:30:00:00", MCIERR_OUT_OF_RANGE},
      {"play cdaudio from 3 to 2", MCIERR_OUT_OF_RANGE},
      {"play cdaudio from 13", MCIERR_NOT_AUDIO},
      {"play cdaudio from 1:00:60:00", MCIERR_BAD_PLACE},
      {"play cdaudio from 1:00:00:75", MCIERR_BAD_PLACE},
      {"play cdaudio from 1:02:03:04:05", MCIERR_BAD_PLACE},
      {"play cdaudio from 1:", MCIERR_BAD_PLACE},
      {"play cdaudio from :1", MCIERR_BAD_PLACE},
      {"play cdaudio from 1::00", MCIERR_BAD_PLACE},
      {"play cdaudio from +1", MCIERR_BAD_PLACE},
      {"play cdaudio from 1.5", MCIERR_BAD_PLACE},
      {"play cdaudio from", MCIERR_MISSING_PARAMETER},
      {"play cdaudio from 1 from 2", MCIERR_DUPLICATE_KEYWORD},
      {"play cdaudio at 1", MCIERR_UNRECOGNIZED_KEYWORD},
      {"play cdaudio notify", MCIERR_UNSUPPORTED},
      {"seek cdaudio", MCIERR_MISSING_PARAMETER},
      {"seek cdaudio from 1", MCIERR_UNRECOGNIZED_KEYWORD},
      {"seek cdaudio to 0", MCIERR_OUT_OF_RANGE},
      {"stop cdaudio now", MCIERR_UNRECOGNIZED_KEYWORD},
  };
  Ask("set cdaudio time format tmsf");
  Ask("play cdaudio from 2");
  // Three seconds into track 2 gives 02:00:03:00. The clock then stands still during the loop, so
  // any other mode or position would be the work of a refused command.
  clock_.Advance(3000);
  for (const Case& c : cases) {
    // Starts with text in it, to prove that a refusal clears the buffer.
    char reply[64] = "left over";
    EXPECT_EQ(mciSendStringA(c.command.c_str(), reply, sizeof reply, nullptr), c.error) << c.command;
    EXPECT_STREQ(reply, "") << c.command;
    EXPECT_EQ(Ask("status cdaudio mode"), "playing") << c.command;
    EXPECT_EQ(Ask("status cdaudio position"), "02:00:03:00") << c.command;
  }
  // The same text cut to the limit is accepted, so length alone was the reason for the refusal,
  // and trailing blanks are harmless.
  EXPECT_EQ(Send(overlong.substr(0, mci::kMaxCommandLength)).error, MCIERR_NONE);
  char reply[8] = "x";
  EXPECT_EQ(mciSendStringA(nullptr, reply, sizeof reply, nullptr), MCIERR_MISSING_COMMAND);
  EXPECT_STREQ(reply, "");
}

TEST_F(mciCommands, TmsfPlacesCountFromTheirTrack) {
  struct Case {
    const char* from;
    const char* position;
  };
  // Fields left out count as zero, and single digits are accepted. In the last row 05:10:00 is
  // 23250 frames and track 3 has 22711, so 539 are left over: 7 seconds and 14 frames into track
  // 4.
  const Case cases[] = {
      {"3", "03:00:00:00"},
      {"3:01", "03:01:00:00"},
      {"3:01:02", "03:01:02:00"},
      {"3:1:2:3", "03:01:02:03"},
      {"03:04:08:12", "03:04:08:12"},
      {"12:00:00:1", "12:00:00:01"},
      // Past the end of track 3 (05:02:61) but on the disc: that far into track 4.
      {"3:05:10:00", "04:00:07:14"},
  };
  Ask("set cdaudio time format tmsf");
  for (const Case& c : cases) {
    Ask(std::string("play cdaudio from ") + c.from);
    // Read with no time passed, so this is the exact frame where playback starts.
    EXPECT_EQ(Ask("status cdaudio position"), c.position) << c.from;
    // The seek starts from a playing disc, and leaves it stopped at the same place that play
    // reached.
    Ask(std::string("seek cdaudio to ") + c.from);
    EXPECT_EQ(Ask("status cdaudio position"), c.position) << c.from;
    EXPECT_EQ(Ask("status cdaudio mode"), "stopped") << c.from;
  }
}

TEST_F(mciCommands, MsfPlacesAreDiscTimes) {
  struct Case {
    const char* from;
    const char* position;
    const char* track;
  };
  // A single field is minutes, so "5" is 05:00:00. Track 2 starts at 00:02:00 + 04:12:33 =
  // 04:14:33, which is why 04:14:00 still belongs to track 1.
  const Case cases[] = {
      {"00:02:00", "00:02:00", "1"},
      {"5", "05:00:00", "2"},
      {"4:14", "04:14:00", "1"},
      {"04:14:33", "04:14:33", "2"},
  };
  for (const Case& c : cases) {
    Ask(std::string("play cdaudio from ") + c.from);
    EXPECT_EQ(Ask("status cdaudio position"), c.position) << c.from;
    EXPECT_EQ(Ask("status cdaudio current track"), c.track) << c.from;
  }
  // One frame before track 1 begins at 00:02:00.
  EXPECT_EQ(Send("play cdaudio from 00:01:74").error, MCIERR_OUT_OF_RANGE);
  // Four fields are a tmsf place, which the msf format does not accept.
  EXPECT_EQ(Send("play cdaudio from 1:00:00:00").error, MCIERR_BAD_PLACE);
  EXPECT_EQ(Send("play cdaudio from 70:00:00").error, MCIERR_OUT_OF_RANGE);
}

TEST_F(mciCommands, PlayStopsAtItsEndAndBeforeTheDataTrack) {
  Ask("set cdaudio time format tmsf");
  Ask("play cdaudio from 2 to 3");
  // An hour, far longer than track 2, so playback has certainly ended.
  clock_.Advance(3600 * 1000);
  EXPECT_EQ(Ask("status cdaudio mode"), "stopped");
  // "to 3" stops before the first frame of track 3. Track 2 lasts 03:48:10, so its last frame is
  // 03:48:09, and the position stays there.
  EXPECT_EQ(Ask("status cdaudio position"), "02:03:48:09");

  // "wait" returns when playback has ended, which on the built-in disc is before track 13.
  const platform::Millis before = clock_.Now();
  Ask("play cdaudio from 12 wait");
  // Track 12 ends after 05:16:08, a little over 316 seconds, so the time used must lie between 316
  // and 317 seconds.
  EXPECT_GE(clock_.Now() - before, (5 * 60 + 16) * 1000);
  EXPECT_LE(clock_.Now() - before, (5 * 60 + 17) * 1000);
  EXPECT_EQ(Ask("status cdaudio mode"), "stopped");
  EXPECT_EQ(Ask("status cdaudio position"), "12:05:16:07");
  EXPECT_EQ(Ask("status cdaudio current track"), "12");
}

TEST_F(mciCommands, PlayWithoutAPlaceResumes) {
  Ask("set cdaudio time format tmsf");
  Ask("play cdaudio from 2");
  clock_.Advance(10'000);
  Ask("pause cdaudio");
  // Time spent paused must not count: the position below is still ten seconds into the track.
  clock_.Advance(10'000);
  EXPECT_EQ(Ask("status cdaudio mode"), "paused");
  EXPECT_EQ(Ask("status cdaudio position"), "02:00:10:00");
  Ask("play cdaudio");
  clock_.Advance(1000);
  EXPECT_EQ(Ask("status cdaudio position"), "02:00:11:00");
  Ask("stop cdaudio wait");
  clock_.Advance(1000);
  EXPECT_EQ(Ask("status cdaudio mode"), "stopped");
  // With no "from", play goes on from where stop left it, at 02:00:11:00. The end is exclusive, so
  // the last frame is 02:00:11:74.
  Ask("play cdaudio to 2:00:12:00");
  clock_.Advance(5000);
  EXPECT_EQ(Ask("status cdaudio position"), "02:00:11:74");
}

TEST_F(mciCommands, DoorCommandsAndSpinUp) {
  // Sets how long a closed drive needs before the disc can be read, 1500 ms here.
  drive_.SetSpinUp(1500);
  Ask("set cdaudio time format tmsf");
  Ask("play cdaudio from 5");
  Ask("set cdaudio door open wait");
  EXPECT_EQ(Ask("status cdaudio mode"), "open");
  EXPECT_EQ(Ask("status cdaudio ready"), "false");
  // Mode and ready are answered with the door open, but whatever needs the disc is refused, with
  // or without "wait".
  for (const char* query : {"status cdaudio number of tracks wait", "status cdaudio position wait",
                            "status cdaudio current track wait", "status cdaudio type track 1",
                            "play cdaudio from 1"}) {
    EXPECT_EQ(Send(query).error, MCIERR_NO_DISC) << query;
  }

  Ask("set cdaudio door closed");
  EXPECT_EQ(Ask("status cdaudio mode"), "not ready");
  // "wait" on a query does not wait for the spin-up; on closing the door, below, it does.
  EXPECT_EQ(Send("status cdaudio number of tracks wait").error, MCIERR_NOT_READY);
  EXPECT_EQ(Send("seek cdaudio to 1").error, MCIERR_NOT_READY);
  clock_.Advance(1500);
  EXPECT_EQ(Ask("status cdaudio mode"), "stopped");
  // Back at the start of track 1, though track 5 was playing when the door opened. The tmsf format
  // has survived the change.
  EXPECT_EQ(Ask("status cdaudio position"), "01:00:00:00");

  // With "wait" the door is closed once the disc can be read.
  Ask("set cdaudio door open");
  const platform::Millis before = clock_.Now();
  Ask("set cdaudio door closed wait");
  EXPECT_GE(clock_.Now() - before, 1500);
  // The wait looks at the drive at intervals, so it may end up to one poll interval after the disc
  // is ready.
  EXPECT_LT(clock_.Now() - before, 1500 + mci::kSpinUpPollMs + 1);
  EXPECT_EQ(Ask("status cdaudio ready"), "true");
  EXPECT_EQ(Ask("status cdaudio number of tracks wait"), "13");
}

// Starts with the door open and a spin-up that lasts 5 seconds longer than a command is willing to
// wait.
class mciSlowSpinUp : public MciFixture {
 protected:
  mciSlowSpinUp() : MciFixture({cdaudio::BuiltInDisc(), cdaudio::StartState::Open, mci::kSpinUpWaitLimitMs + 5000}) {}
};

TEST_F(mciSlowSpinUp, AWaitForTheDoorThatRunsOutIsNotReady) {
  const platform::Millis before = clock_.Now();
  EXPECT_EQ(Send("set cdaudio door closed wait").error, MCIERR_NOT_READY);
  // Gives up exactly at the limit, without waiting for the rest of the spin-up.
  EXPECT_EQ(clock_.Now() - before, mci::kSpinUpWaitLimitMs);
  // Running out of patience does not cancel the spin-up: the remaining 5 seconds finish it, with
  // no further command.
  clock_.Advance(5000);
  EXPECT_EQ(Ask("status cdaudio ready"), "true");
}

TEST_F(mciCommands, PausedByAnotherProgramReadsPaused) {
  Ask("play cdaudio");
  clock_.Advance(2000);
  // Pauses the drive without going through a command, so the mode must come from the drive and not
  // from what the channel last did.
  ASSERT_TRUE(drive_.PauseByAnotherProgram());
  clock_.Advance(2000);
  EXPECT_EQ(Ask("status cdaudio mode"), "paused");
  // Two seconds played from 00:02:00; the two after the pause add nothing.
  EXPECT_EQ(Ask("status cdaudio position wait"), "00:04:00");
}

TEST_F(mciCommands, UnpluggedOrMissingDriveAnswersNothing) {
  const std::vector<std::string> commands = {"open cdaudio shareable", "status cdaudio mode", "status cdaudio ready",
                                             "status cdaudio number of tracks wait", "play cdaudio from 1",
                                             "set cdaudio door open wait"};
  // An unplugged drive is still installed, so it gives a different error from having no drive at
  // all, which comes further down.
  drive_.SetUnplugged(true);
  for (const std::string& command : commands) {
    const Sent sent = Send(command);
    EXPECT_EQ(sent.error, MCIERR_NO_ANSWER) << command;
    EXPECT_EQ(sent.reply, "") << command;
  }
  drive_.SetUnplugged(false);
  // Works again as soon as the drive is back, with no new open.
  EXPECT_EQ(Ask("status cdaudio mode"), "stopped");

  mci_testing::InstallDrive(nullptr);
  for (const std::string& command : commands) {
    const Sent sent = Send(command);
    EXPECT_EQ(sent.error, MCIERR_NO_DEVICE) << command;
    EXPECT_EQ(sent.reply, "") << command;
  }
}

TEST_F(mciCommands, OpenAndCloseKeepTheDisc) {
  // The first command opens the channel, in msf; another open changes nothing.
  Ask("set cdaudio time format tmsf");
  Ask("open cdaudio shareable wait");
  EXPECT_EQ(Ask("status cdaudio time format"), "tmsf");

  Ask("play cdaudio from 4");
  Ask("close cdaudio");
  // Close does not open the channel by itself, as the first status or set command does, so closing
  // twice is an error.
  EXPECT_EQ(Send("close cdaudio").error, MCIERR_NOT_OPEN);
  // The disc goes on playing while the channel is closed; these two seconds appear in the position
  // 04:00:02:00.
  clock_.Advance(2000);
  Ask("open cdaudio");
  // The time format belongs to the channel and is lost with it, so the new one is back in msf.
  EXPECT_EQ(Ask("status cdaudio time format"), "msf");
  EXPECT_EQ(Ask("status cdaudio mode"), "playing");
  Ask("set cdaudio time format tmsf");
  EXPECT_EQ(Ask("status cdaudio position"), "04:00:02:00");

  // Has the same effect as closing: the format is forgotten, and the disc plays on.
  mci_testing::ResetChannel();
  EXPECT_EQ(Ask("status cdaudio time format"), "msf");
  EXPECT_EQ(Ask("status cdaudio mode"), "playing");
}

// A disc with the largest number of tracks allowed, for the two-digit track numbers and the upper
// bound.
class mciNinetyNineTracks : public MciFixture {
 protected:
  static cdaudio::VirtualDriveSetup Disc() {
    cdaudio::VirtualDriveSetup setup;
    for (int i = 0; i < cdaudio::kMaxTracks; ++i) {
      // Lengths differ by one frame from track to track, so an answer for the wrong track would be
      // noticed. Track 99 has i = 98, and 98 frames are 1 second and 23 frames, which makes
      // 00:41:23.
      setup.disc.tracks.push_back({cdaudio::TrackType::Audio, 40 * kFramesPerSecond + i, 0});
    }
    return setup;
  }
  mciNinetyNineTracks() : MciFixture(Disc()) {}
};

TEST_F(mciNinetyNineTracks, EveryTrackAnswers) {
  Ask("set cdaudio time format tmsf");
  EXPECT_EQ(Ask("status cdaudio number of tracks wait"), "99");
  EXPECT_EQ(Ask("status cdaudio type track 99"), "audio");
  EXPECT_EQ(Ask("status cdaudio length track 99 wait"), "00:41:23");
  Ask("play cdaudio from 99:00:00:1");
  EXPECT_EQ(Ask("status cdaudio current track wait"), "99");
  EXPECT_EQ(Ask("status cdaudio position wait"), "99:00:00:01");
  // One past the last track, the first number that must be refused.
  EXPECT_EQ(Send("status cdaudio type track 100").error, MCIERR_OUT_OF_RANGE);
}

TEST(mciErrorText, EveryCodeHasItsOwnText) {
  std::vector<std::string> texts;
  // Relies on the codes being consecutive, with MCIERR_NO_OUTPUT the highest. A code added after
  // it is not covered until this bound moves, and the check for an unknown code below would then
  // meet a real one.
  for (MCIERROR code = MCIERR_NONE; code <= MCIERR_NO_OUTPUT; ++code) {
    char text[128];
    ASSERT_TRUE(mciGetErrorStringA(code, text, sizeof text)) << code;
    ASSERT_STRNE(text, "") << code;
    // Compares with the texts gathered so far, so each pair is checked once.
    for (const std::string& other : texts) EXPECT_NE(other, text) << code;
    texts.emplace_back(text);
  }
  char text[5];
  EXPECT_FALSE(mciGetErrorStringA(MCIERR_NO_OUTPUT + 1, text, sizeof text));
  // An unknown code returns FALSE yet still fills the buffer, cut to four characters and the NUL.
  EXPECT_EQ(std::strlen(text), 4u);
}

}  // namespace
