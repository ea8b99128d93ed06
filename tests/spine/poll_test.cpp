// The status poll: captions, the display and the track button follow the drive; a closed
// door starts the new disc.

#include "platform/mci/mci.h"
#include "res/resource_ids.h"
#include "tests/spine/fake_drive.h"
#include "tests/spine/spine_fixture.h"

using cdaudio::StartState;
using cdaudio::TrackType;
using Strings = std::vector<std::string>;

namespace {

// These tests check what the player's periodic poll puts on the strip as the drive changes under
// it. Each one sets up a drive, schedules changes and looks at fixed virtual times, and runs the
// player until the scripted Return. A look shows what the latest tick wrote, not the drive's state
// at that instant, so the times are chosen to fall between ticks. Where the order of commands
// matters, the test notes the length of the command log and examines only what was sent after it.
constexpr cdaudio::Frames kMinute = cdaudio::kFramesPerMinute;

// Goes to the MCI device directly, past the player, which learns of it only through its poll. The
// result is dropped, so a refused command shows up only in the expectations.
void Send(const char* command) { mciSendStringA(command, nullptr, 0, nullptr); }

struct Shown {
  std::string stop, track, display;
};

class PollTest : public SpineTest {
 protected:
  // Copies the three texts together at time t. shown is captured by reference, so it must live
  // until RunPlayer returns, and it stays empty if the run ends before t.
  void Look(platform::Millis t, Shown& shown) {
    user.At(t, [this, &shown] {
      shown = {backend.TextOf(IDC_STOP), backend.TextOf(IDC_TRACK), backend.TextOf(IDC_DISPLAY)};
    });
  }
};

TEST_F(PollTest, StartUpWithTheDoorOpenShowsItAtTheFirstTick) {
  UseDrive({Disc({TrackType::Audio}, 4 * kMinute), StartState::Open});
  Shown beforeTick, afterTick;
  // 60 ms is before the first tick and 500 ms after it, so the two looks separate the start-up
  // caption from the poll's.
  Look(60, beforeTick);
  Look(500, afterTick);
  user.Key(600, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(beforeTick.stop, "o");  // the open sequence's caption until the first tick
  EXPECT_EQ(afterTick.stop, "c");
  EXPECT_EQ(afterTick.display, "");
  EXPECT_EQ(afterTick.track, "  ");  // not written while the door stays open
}

TEST_F(PollTest, PlaybackShowsElapsedTimeAndLengthAndFreezesWhenStopped) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 4 * kMinute + 12 * 75)});
  Shown playing, later, stopped, frozen;
  user.At(1000, [] { Send("play cdaudio from 2"); });
  // The look at 4050 sees the tick at about 3100, some 2.1 s after the play command, hence
  // "00:02". The look two seconds later reads "00:04".
  Look(4050, playing);
  Look(6050, later);
  user.At(6100, [] { Send("stop cdaudio wait"); });
  Look(7050, stopped);
  Look(9050, frozen);
  user.Key(9100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(playing.stop, "||");
  EXPECT_EQ(playing.track, "2 ");
  EXPECT_EQ(playing.display, "00:02    04:12");
  EXPECT_EQ(later.display, "00:04    04:12");
  EXPECT_EQ(stopped.stop, "o");
  // A clock still running would have moved on by two seconds between these looks.
  EXPECT_EQ(frozen.display, stopped.display);
}

TEST_F(PollTest, ADrivePausedByAnotherProgramKeepsShowingTheFrozenPlace) {
  UseDrive({Disc({TrackType::Audio}, 4 * kMinute)});
  Shown a, b;
  user.At(1000, [] { Send("play cdaudio from 1"); });
  // The pause comes 2.5 s into the track, so the elapsed time stays at "00:02" however many ticks
  // follow.
  user.At(3500, [&] { drive->PauseByAnotherProgram(); });
  Look(4050, a);
  Look(6050, b);
  user.Key(6100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(a.stop, "||");
  EXPECT_EQ(a.display, b.display);
  EXPECT_EQ(a.display.substr(0, 5), "00:02");
}

TEST_F(PollTest, ClosingTheDoorStartsTheNewDiscFromTrackOne) {
  // The door closes at 1500 and the disc needs 300 ms, so it is ready at 1800, before the next
  // tick finds it. That is why no box is expected.
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 4 * kMinute), StartState::Open, 300});
  cdaudio::VirtualDisc next = Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio}, 3 * kMinute);
  std::size_t before = 0;
  Shown atArrival, playing;
  int tracks = 0;
  user.At(1500, [&] {
    before = Commands().size();
    drive->CloseDoorByHand(next);
  });
  Look(2200, atArrival);
  Look(3200, playing);
  user.At(3200, [&] { tracks = Player().m_nTracks; });
  user.Key(3300, VK_RETURN);
  RunPlayer();
  const Strings sent = CommandsFrom(before);
  // The order at arrival: seek, catalogue, the open sequence, then play.
  auto at = [&](const std::string& c) { return std::find(sent.begin(), sent.end(), c) - sent.begin(); };
  const auto seek = at("seek cdaudio to 1"), count = at("status cdaudio number of tracks wait"),
             open = at("open cdaudio shareable"), play = at("play cdaudio from 1");
  // A command that was not sent gets the index sent.size(). Once play is known to be present, the
  // chain of comparisons below also proves that the other three were sent.
  ASSERT_LT(play, static_cast<long>(sent.size()));
  EXPECT_LT(seek, count);
  EXPECT_LT(count, open);
  EXPECT_LT(open, play);
  EXPECT_EQ(atArrival.track, "1 ");
  EXPECT_EQ(playing.stop, "||");
  EXPECT_EQ(tracks, 3);
  EXPECT_TRUE(backend.MessageBoxes().empty());
}

TEST_F(PollTest, ADriveThatAnswersAgainWithADiscHasHadOnePutIn) {
  // The door opened and closed on another disc while the drive did not respond: no change
  // from open to closed is ever seen, only the drive answering again.
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 4 * kMinute)});
  std::size_t before = 0;
  int tracksWhileGone = 0, tracksAfter = 0;
  Shown after;
  user.At(1000, [] { Send("play cdaudio from 2"); });
  user.At(2500, [&] { drive->SetUnplugged(true); });
  user.At(3000, [&] {
    drive->OpenDoorByHand();
    drive->CloseDoorByHand(Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio}, 3 * kMinute));
  });
  // The old count is read just before the drive comes back: losing the drive does not clear it.
  // The log index is taken here too, so the commands checked below were sent after the return.
  user.At(4500, [&] {
    tracksWhileGone = Player().m_nTracks;
    before = Commands().size();
    drive->SetUnplugged(false);
  });
  Look(6200, after);
  user.At(6200, [&] { tracksAfter = Player().m_nTracks; });
  user.Key(6300, VK_RETURN);
  RunPlayer();
  const Strings sent = CommandsFrom(before);
  auto has = [&](const std::string& c) { return std::find(sent.begin(), sent.end(), c) != sent.end(); };
  EXPECT_EQ(tracksWhileGone, 2);
  EXPECT_TRUE(has("status cdaudio number of tracks wait"));
  EXPECT_TRUE(has("play cdaudio from 1"));
  EXPECT_EQ(tracksAfter, 3);
  EXPECT_EQ(after.stop, "||");
  EXPECT_EQ(after.track, "1 ");
}

TEST_F(PollTest, ADiscNotReadyInTimeIsReportedInsideTheTickWhichThenGoesOn) {
  // Closed at 1500 with a 20 s spin-up, the disc would be ready at 21500, long after the run ends
  // at 8100. The wait can only time out.
  UseDrive({Disc({TrackType::Audio}, 4 * kMinute), StartState::Open, 20 * 1000});
  user.AnswerMessageBox(IDOK, 2500);  // ticks keep coming while the box is up
  std::size_t before = 0;
  std::string display;
  user.At(1500, [&] {
    before = Commands().size();
    drive->CloseDoorByHand();
  });
  user.At(8000, [&] { display = backend.TextOf(IDC_DISPLAY); });
  user.Key(8100, VK_RETURN);
  RunPlayer();
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  const auto& box = backend.MessageBoxes()[0];
  EXPECT_EQ(box.request.caption, "Could not open CDAUDIO device");
  const Strings sent = CommandsFrom(before);
  const auto play = std::find(sent.begin(), sent.end(), "play cdaudio from 1");
  // The timeout does not cancel the start: once the box is answered, the same tick still sends the
  // play command.
  EXPECT_NE(play, sent.end());
  // Nested ticks ran while the box was up: their queries come before the play.
  EXPECT_GT(std::count(sent.begin(), play, "status cdaudio position wait"), 2);
  // Only the 11 characters of the message are compared; what follows them on the display is left
  // open.
  EXPECT_EQ(display.substr(0, 11), "No response");
}

// A drive that says it plays but gives no place: the poll shows no elapsed time and reads
// nothing past the empty position.
class PlayingWithoutAPlace final : public RefusingDrive {
 public:
  Result GetMode(cdaudio::Mode& mode) override {
    mode = cdaudio::Mode::Playing;
    return Result::Ok;
  }
  Result IsReady(bool& ready) override {
    ready = true;
    return Result::Ok;
  }
  Result TrackCount(int& count) override {
    count = 1;
    return Result::Ok;
  }
  // The same answer for any track number: a single audio track, as long as the disc up to its
  // lead-out.
  Result Track(int, cdaudio::TrackInfo& info) override {
    info = {cdaudio::TrackType::Audio, 0, 3 * kMinute};
    return Result::Ok;
  }
  Result LeadOut(cdaudio::Frames& address) override {
    address = 3 * kMinute;
    return Result::Ok;
  }
  // Fails while GetMode says Playing, the contradiction this drive exists for: the position reply
  // stays empty.
  Result CurrentPlace(cdaudio::Place&) override { return Result::Error; }
};

TEST_F(PollTest, APositionTooShortForATimeShowsOnlyTheLengthAndScansSendNothing) {
  PlayingWithoutAPlace odd;
  mci_testing::InstallDrive(&odd);
  std::string display;
  Strings scanned;
  user.At(1500, [&] { display = backend.TextOf(IDC_DISPLAY); });
  // Both scans run in one action, so scanned holds the commands of the two together.
  SentBy(1600, scanned, [&] {
    Player().ScanForward();
    Player().ScanBack();
  });
  user.Key(1700, VK_RETURN);
  RunPlayer();
  // No elapsed time, and no current track to take a length from.
  EXPECT_EQ(display, "    ");
  // Queries are allowed here; what must not appear is a play command built from the missing
  // position.
  for (const auto& c : scanned) EXPECT_FALSE(c.starts_with("play")) << c;
}

TEST_F(PollTest, ATrackBeyondTheTableShowsAnEmptyLength) {
  cdaudio::VirtualDisc disc;
  // Ten-second tracks: started at 1000, track 99 is still playing at the look at 3050.
  for (int i = 0; i < 99; ++i) disc.tracks.push_back({TrackType::Audio, 10 * 75, 0});
  UseDrive({disc});
  Shown shown;
  user.At(1000, [] { Send("play cdaudio from 99"); });
  Look(3050, shown);
  user.Key(3100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(shown.track, "99");
  // Skips the five characters of elapsed time. The four spaces that separate it from the length
  // remain, with nothing after them.
  EXPECT_EQ(shown.display.substr(5), "    ");
}

}  // namespace
