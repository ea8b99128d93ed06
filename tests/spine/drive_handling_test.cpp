// Opening the drive, its readiness waits, the catalogue, on the virtual drive.

#include <algorithm>

#include "res/resource_ids.h"
#include "tests/spine/fake_drive.h"
#include "tests/spine/spine_fixture.h"

using cdaudio::StartState;
using cdaudio::TrackType;

namespace {

// Each drive test scripts its user actions and probes at virtual clock times, then calls
// RunPlayer, which runs the player until the scripted Escape. The probes are lambdas that write
// into the test's locals during that run, so the expectations on them can only come afterwards.
// UseDrive or InstallDrive goes before RunPlayer, and a test that calls neither runs without a
// device. What the player did is judged from the MCI commands it sent, the message boxes it raised
// and the fields it left behind. ReplyReading needs none of this and calls the reply parsers
// directly.
constexpr const char* kNotResponding =
    "The CDrom is not responding, the MCI driver \nmay not be loaded, or another application may \n"
    "be using the CDROM already.";

// Counts whole-string matches, so "status cdaudio ready" is not found inside a longer command. The
// signed result compares with plain int literals without a sign mismatch.
long CountOf(const std::vector<std::string>& v, const std::string& s) { return std::count(v.begin(), v.end(), s); }

// All three runs share one fixture, whose clock and list of boxes carry over from run to run.
// Times are therefore taken relative to start, and boxes as a difference from boxesBefore.
TEST_F(SpineTest, OpenWaitsUpToSixteenReadyQueriesAndTheLastStillCounts) {
  struct Case {
    platform::Millis spinUp;
    bool answers;
  };
  // Queries go out at 0, 64, ... 960 ms: a drive ready at 960 answers the sixteenth.
  for (const Case c : {Case{0, true}, Case{960, true}, Case{961, false}}) {
    SCOPED_TRACE(c.spinUp);
    HWND strip = nullptr;
    UseDrive({Disc({TrackType::Audio}, 4500), StartState::SpinningUp, c.spinUp});
    const platform::Millis start = backend.clock().Now();
    const std::size_t boxesBefore = backend.MessageBoxes().size();
    // Fetched during the run, so that the box's owner is compared with the window of this pass.
    user.At(start, [&] { strip = Player().m_hWnd; });
    // Scripted actions due while the box is up run inside its loop; these come after it.
    std::string display;
    // Read one millisecond before Escape, while the strip still has its text. By then the wait of
    // at most 1024 ms is over.
    user.At(start + 2000, [&] { display = backend.TextOf(IDC_DISPLAY); });
    user.Key(start + 2001, VK_ESCAPE);
    RunPlayer();
    const auto& boxes = backend.MessageBoxes();
    ASSERT_EQ(boxes.size() - boxesBefore, c.answers ? 0u : 1u);
    if (!c.answers) {
      EXPECT_EQ(boxes.back().request.text, kNotResponding);
      EXPECT_EQ(boxes.back().request.caption, "Could not open CDAUDIO device");
      EXPECT_EQ(boxes.back().request.type, static_cast<UINT>(MB_OK));
      EXPECT_EQ(boxes.back().request.owner, strip);
      // The sixteenth query goes out at 15 * 64 = 960 ms and one more 64 ms wait follows it, so
      // the box comes at 1024. A drive ready at 961 misses the last query although it is ready
      // before the box.
      EXPECT_EQ(boxes.back().shownAt - start, 16 * 64);
      EXPECT_EQ(display, "No response");
    } else {
      EXPECT_NE(display, "No response");
    }
  }
}

TEST_F(SpineTest, WithoutADeviceStartUpReportsItAndGoesOn) {
  bool shown = false;
  int tracks = -1;
  // The probe waits until 2000 because the start-up wait alone takes 1024 ms. The -1 in tracks
  // shows that the 0 expected below was really read from the player.
  user.At(2000, [&] {
    shown = backend.Screen(Player().m_hWnd)->visible;
    tracks = Player().m_nTracks;
  });
  user.Key(2001, VK_ESCAPE);
  RunPlayer();
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].request.caption, "Could not open CDAUDIO device");
  EXPECT_TRUE(shown);
  EXPECT_EQ(tracks, 0);
  const auto commands = Commands();
  // Sixteen over the whole run: nothing after the failed start-up asks for readiness again.
  EXPECT_EQ(CountOf(commands, "status cdaudio ready"), 16);
  EXPECT_EQ(commands.back(), "close cdaudio");
}

// The probe can look after 1 ms because an open door causes no ready queries, and so no wait.
TEST_F(SpineTest, DoorOpenAtStartUpSkipsTheWaitButStillReadsTheCatalogue) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 4500), StartState::Open});
  std::string stop;
  user.At(1, [&] { stop = backend.TextOf(IDC_STOP); });
  user.Key(2, VK_ESCAPE);
  RunPlayer();
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(stop, "o");
  const auto commands = Commands();
  EXPECT_EQ(CountOf(commands, "status cdaudio ready"), 0);
  EXPECT_EQ(CountOf(commands, "status cdaudio number of tracks wait"), 1);
}

TEST_F(SpineTest, CatalogueCommandsAndEntriesForAnAudioAndADataTrack) {
  // The first track lasts 3 min 7 s and 20 frames, at 75 frames a second. The 20 frames are
  // dropped, not rounded, giving "03:07".
  UseDrive({Disc({TrackType::Audio, TrackType::Data}, 3 * cdaudio::kFramesPerMinute + 7 * 75 + 20)});
  std::vector<std::string> sent;
  TrackEntry first, second;
  int tracks = 0;
  user.At(10, [&] {
    // The catalogue was already read at start-up, so only the commands from this index on belong
    // to the call under test.
    const std::size_t before = Commands().size();
    Player().ReadCatalogue();
    const auto all = Commands();
    sent.assign(all.begin() + static_cast<long>(before), all.end());
    // Track numbers index the table directly: track 1 is entry 1, not entry 0.
    first = Player().m_tracks[1];
    second = Player().m_tracks[2];
    tracks = Player().m_nTracks;
  });
  user.Key(20, VK_ESCAPE);
  RunPlayer();
  // The whole sequence is pinned. Lengths are asked for in msf, and the format goes back to tmsf
  // before the position is read, so that the position carries a track number. The data track is
  // asked for its type but not its length.
  EXPECT_EQ(sent, (std::vector<std::string>{"status cdaudio number of tracks wait", "set cdaudio time format msf wait",
                                            "status cdaudio type track 1", "status cdaudio length track 1 wait",
                                            "status cdaudio type track 2", "set cdaudio time format tmsf wait",
                                            "status cdaudio current track wait", "status cdaudio position wait"}));
  EXPECT_EQ(tracks, 2);
  EXPECT_STREQ(first.label, "Track 1");
  EXPECT_STREQ(first.length, "03:07");
  EXPECT_STREQ(second.label, "Data Track");
  EXPECT_STREQ(second.length, "");
}

TEST_F(SpineTest, A99TrackDiscFillsTheTableAndNothingPastIt) {
  cdaudio::VirtualDisc disc;
  // 30 * 75 frames make each track 30 seconds long.
  for (int i = 0; i < 99; ++i) disc.tracks.push_back({TrackType::Audio, 30 * 75, 0});
  UseDrive({disc});
  int tracks = 0;
  std::string last, beyond, before;
  user.At(10, [&] {
    tracks = Player().m_nTracks;
    last = Player().m_tracks[98].label;
    beyond = Player().TrackAt(99).label;
    before = Player().TrackAt(-1).label;
  });
  user.Key(20, VK_ESCAPE);
  RunPlayer();
  EXPECT_EQ(tracks, 99);  // the drive's count: track 99 can still be played
  EXPECT_EQ(last, "Track 98");
  EXPECT_EQ(beyond, "");  // outside the table: an empty row, never a read past it
  EXPECT_EQ(before, "");
  const auto commands = Commands();
  // The last table row is 98, so the catalogue asks about track 98 and stops there, although the
  // drive counts 99.
  EXPECT_EQ(CountOf(commands, "status cdaudio type track 98"), 1);
  EXPECT_EQ(CountOf(commands, "status cdaudio type track 99"), 0);
}

TEST_F(SpineTest, EnsureReadyClosesAnOpenDoorAndReadsTheNewCatalogue) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio}, 4500), StartState::Open, 0});
  std::vector<std::string> sent;
  int tracks = -1;
  user.At(10, [&] {
    const std::size_t before = Commands().size();
    Player().EnsureReady();
    const auto all = Commands();
    sent.assign(all.begin() + static_cast<long>(before), all.end());
    tracks = Player().m_nTracks;
  });
  user.Key(20, VK_ESCAPE);
  RunPlayer();
  // Guards the fixed indices below. Commands between the track count and the final ready query are
  // left open.
  ASSERT_GE(sent.size(), 4u);
  EXPECT_EQ(sent[0], "status cdaudio mode");
  EXPECT_EQ(sent[1], "set cdaudio door closed wait");
  EXPECT_EQ(sent[2], "status cdaudio number of tracks wait");
  // The catalogue is read before readiness is asked for. With a spin-up of 0 the first ready query
  // succeeds, so no box appears.
  EXPECT_EQ(sent.back(), "status cdaudio ready");
  EXPECT_EQ(tracks, 3);
  EXPECT_TRUE(backend.MessageBoxes().empty());
}

TEST_F(SpineTest, EnsureReadyTimesOutWithAMessageUnlessTheDoorIsOpen) {
  // No device: every reply is empty, so the mode reads as neither open nor ready.
  platform::Millis began = 0, ended = 0;
  std::size_t boxesBefore = 0;
  // By 2000 start-up has already raised its own box, at 1024 ms, so boxesBefore keeps that one out
  // of the count.
  user.At(2000, [&] {
    boxesBefore = backend.MessageBoxes().size();
    began = backend.clock().Now();
    Player().EnsureReady();
    ended = backend.clock().Now();
  });
  user.Key(3000, VK_ESCAPE);
  RunPlayer();
  ASSERT_EQ(backend.MessageBoxes().size(), boxesBefore + 1);
  const auto& box = backend.MessageBoxes().back();
  EXPECT_EQ(box.request.text, "Error: Timeout waiting for status ready = true");
  EXPECT_EQ(box.request.caption, AfxGetApp()->m_pszAppName);
  EXPECT_EQ(box.request.type, static_cast<UINT>(MB_OK));
  // This wait is much shorter than the one at start-up: sixteen steps of 2 ms, 32 ms in all.
  EXPECT_EQ(box.shownAt - began, 16 * 2);
  // EnsureReady does not return until the box has been answered.
  EXPECT_GE(ended, box.answeredAt);
}

// A drive whose door stays open whatever is sent to it.
class StuckOpenDrive final : public RefusingDrive {
 public:
  Result GetMode(cdaudio::Mode& mode) override {
    mode = cdaudio::Mode::Open;
    return Result::Ok;
  }
  Result IsReady(bool& ready) override {
    // A successful reply that says "no", unlike the base class, which fails the query.
    ready = false;
    return Result::Ok;
  }
  Result OpenDoor() override { return Result::Ok; }
  // The close command fails and GetMode goes on reporting Open, so a retry finds the same state.
  Result CloseDoor() override { return Result::Error; }
};

TEST_F(SpineTest, EnsureReadyKeepsQuietWhenTheDoorStaysOpen) {
  // Installed by address, so it has to outlive RunPlayer, which it does as a local of the test.
  StuckOpenDrive stuck;
  mci_testing::InstallDrive(&stuck);
  DriveMode mode = PlayingOrPaused;
  user.At(10, [&] {
    Player().EnsureReady();
    mode = Player().m_nMode;
  });
  user.Key(20, VK_ESCAPE);
  RunPlayer();
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(mode, Open);
}

// A number is read from its leading digits: "07x" gives 7, while "x1" and "-3" start with no digit
// and give 0. Twenty nines stop at 2147483647, the largest 32-bit int, instead of wrapping.
TEST(ReplyReading, ModesAndNumbersByTheirFirstCharacters) {
  struct ModeCase {
    const char* reply;
    DriveMode mode;
  };
  for (const ModeCase c : {ModeCase{"playing", PlayingOrPaused}, ModeCase{"paused", PlayingOrPaused},
                           ModeCase{"stopped", StoppedOrSeeking}, ModeCase{"seeking", StoppedOrSeeking},
                           ModeCase{"open", Open}, ModeCase{"not rea", Other}, ModeCase{"", Other}})
    EXPECT_EQ(ClassifyMode(c.reply), c.mode) << c.reply;
  struct NumberCase {
    const char* reply;
    int value;
  };
  for (const NumberCase c : {NumberCase{"12", 12}, NumberCase{"07x", 7}, NumberCase{"", 0}, NumberCase{"x1", 0},
                             NumberCase{"-3", 0}, NumberCase{"99999999999999999999", 2147483647}})
    EXPECT_EQ(ReplyNumber(c.reply), c.value) << c.reply;
}

}  // namespace
