// The buttons and the track menu: the commands they send and what the strip shows.

#include "platform/mci/mci.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using cdaudio::StartState;
using cdaudio::TrackType;
using Strings = std::vector<std::string>;

namespace {

constexpr cdaudio::Frames kMinute = cdaudio::kFramesPerMinute;

class TransportTest : public SpineTest {
 protected:
  // Three four-minute audio tracks and a data track; the script starts after start-up.
  void UseDisc(StartState start = StartState::Stopped) {
    UseDrive({Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio, TrackType::Data}, 4 * kMinute), start});
  }
  // Return ends the program without the shut-down's "close cdaudio". The time has to lie after the
  // last scripted step, or that step does not run.
  void EndAt(platform::Millis t) { user.Key(t, VK_RETURN); }
  CPlayerDlg& P() { return Player(); }
};

// On a stopped drive the buttons seek; during playback they play from the new track. At either end
// the number is held and the command still goes out: three presses of Next from track 1 give 2, 3,
// 3.
TEST_F(TransportTest, NextOnTheLastTrackAndPreviousOnTheFirstSendTheSameTrackAgain) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio}, 4 * kMinute)});
  Strings stoppedNext, stoppedPrev, playingNext, playingPrev;
  SentBy(1000, stoppedPrev, [&] { P().OnPrevTrack(); });
  SentBy(2000, stoppedNext, [&] {
    P().OnNextTrack();
    P().OnNextTrack();
    P().OnNextTrack();
  });
  // Sent past the player, a second before the press, which leaves the ticks time to read the new
  // mode and track.
  user.At(3000, [&] { mciSendStringA("play cdaudio from 1", nullptr, 0, nullptr); });
  SentBy(4000, playingPrev, [&] { P().OnPrevTrack(); });
  user.At(5000, [&] { mciSendStringA("play cdaudio from 3", nullptr, 0, nullptr); });
  SentBy(6000, playingNext, [&] { P().OnNextTrack(); });
  EndAt(7000);
  RunPlayer();
  auto last = [](const Strings& s) { return s.empty() ? std::string() : s.back(); };
  EXPECT_EQ(stoppedPrev,
            (Strings{"status cdaudio current track wait", "status cdaudio position wait", "seek cdaudio to 1"}));
  // Status queries go out between the seeks, so only the seeks are compared.
  Strings seeks;
  for (const auto& c : stoppedNext)
    if (c.starts_with("seek")) seeks.push_back(c);
  EXPECT_EQ(seeks, (Strings{"seek cdaudio to 2", "seek cdaudio to 3", "seek cdaudio to 3"}));
  EXPECT_EQ(last(playingPrev), "play cdaudio from 1");
  EXPECT_EQ(last(playingNext), "play cdaudio from 3");
}

// The form of the command shows which case ran: a number after "from" means a picked track, a bare
// "play cdaudio" resumes. Next picks 2 and Play uses that up, so the second Play resumes; Next
// then picks 3, and the Stop leaves that choice standing for the last Play.
TEST_F(TransportTest, PlayAfterNextStartsThePickedTrackUntilPlayClearsTheChoice) {
  UseDisc();
  Strings first, second, afterStop;
  std::string trackButton;
  SentBy(1000, first, [&] {
    P().OnNextTrack();
    trackButton = backend.TextOf(IDC_TRACK);
    P().OnPlay();
  });
  // Play acts on the mode as last read; the ticks between the presses read it anew.
  user.At(2000, [&] { P().OnStopEject(); });
  SentBy(3500, second, [&] { P().OnPlay(); });  // the last Play cleared the choice: resume
  user.At(5000, [&] {
    P().OnNextTrack();  // during playback: plays track 3
    P().OnStopEject();
  });
  SentBy(6500, afterStop, [&] { P().OnPlay(); });  // the choice outlives the Stop
  EndAt(7000);
  RunPlayer();
  EXPECT_EQ(trackButton, "2 ");
  EXPECT_EQ(first.back(), "play cdaudio from 2");
  EXPECT_EQ(second.back(), "play cdaudio");
  EXPECT_EQ(afterStop.back(), "play cdaudio from 3");
}

// On a stopped drive Next would seek and Stop would open the door; paused, they send play and stop
// as during playback. The drive is paused again before Next and before Stop, because the press
// before each set it playing.
TEST_F(TransportTest, ADrivePausedByAnotherProgramCountsAsPlaying) {
  UseDisc(StartState::Paused);
  Strings stop, play, next;
  std::string caption;
  SentBy(1000, play, [&] { P().OnPlay(); });
  user.At(1500, [&] { drive->PauseByAnotherProgram(); });
  SentBy(2000, next, [&] { P().OnNextTrack(); });
  user.At(2500, [&] { drive->PauseByAnotherProgram(); });
  SentBy(3000, stop, [&] {
    P().OnStopEject();
    caption = backend.TextOf(IDC_STOP);
  });
  EndAt(4000);
  RunPlayer();
  EXPECT_EQ(play.back(), "play cdaudio from 1");
  EXPECT_EQ(next.back(), "play cdaudio from 2");
  EXPECT_EQ(stop.back(), "stop cdaudio wait");
  EXPECT_EQ(caption, "o");
}

// Each press asks for the mode before it moves the door, so the second one, 1 ms later, already
// finds the door open and closes it. The caption goes to "Close" and then to "||".
TEST_F(TransportTest, TheStopButtonFollowsTheModeReadAtThePress) {
  UseDisc();
  struct Step {
    Strings sent;
    std::string caption, display;
  };
  Step toOpen, toClosed;
  auto press = [&](Step& step) {
    const std::size_t before = Commands().size();
    P().OnStopEject();
    step.sent = CommandsFrom(before);
    step.caption = backend.TextOf(IDC_STOP);
    step.display = backend.TextOf(IDC_DISPLAY);
  };
  user.At(1000, [&] { press(toOpen); });
  user.At(1001, [&] { press(toClosed); });
  user.Key(1002, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(toOpen.sent, (Strings{"status cdaudio mode", "set cdaudio door open wait"}));
  EXPECT_EQ(toOpen.caption, "Close");
  EXPECT_EQ(toClosed.sent, (Strings{"status cdaudio mode", "set cdaudio door closed wait"}));
  EXPECT_EQ(toClosed.caption, "||");
  EXPECT_EQ(toClosed.display, "");
}

TEST_F(TransportTest, StopWithTheDriveInNoKnownModeSendsNothingButStillParksFocus) {
  // Not ready for the whole test.
  UseDrive({Disc({TrackType::Audio}, 4 * kMinute), StartState::SpinningUp, 60 * 1000});
  Strings sent;
  std::string captionBefore, captionAfter;
  HWND focus = nullptr, display = nullptr;
  user.At(3000, [&] {
    // Focus is cleared before the press, so finding it on the display afterwards shows that
    // OnStopEject put it there, even with no command to send.
    display = P().m_hDisplay;
    ::SetFocus(nullptr);
    captionBefore = backend.TextOf(IDC_STOP);
    const std::size_t before = Commands().size();
    P().OnStopEject();
    sent = CommandsFrom(before);
    captionAfter = backend.TextOf(IDC_STOP);
    focus = backend.Focus();
  });
  EndAt(3500);
  RunPlayer();
  EXPECT_EQ(sent, (Strings{"status cdaudio mode"}));
  EXPECT_EQ(captionAfter, captionBefore);
  EXPECT_EQ(focus, display);
}

TEST_F(TransportTest, TrackButtonCaptionsFromTenUpHaveNoTrailingSpace) {
  UseDisc();
  std::vector<std::string> shown;
  user.At(1000, [&] {
    // Numbers below 10 are padded to two characters. The loop stays in one step, so that a tick
    // does not put the current track back between setting and reading.
    for (int n : {0, 1, 9, 10, 42, 99}) {
      P().ShowTrackNumber(n);
      shown.push_back(backend.TextOf(IDC_TRACK));
    }
  });
  EndAt(1001);
  RunPlayer();
  EXPECT_EQ(shown, (Strings{"0 ", "1 ", "9 ", "10", "42", "99"}));
}

TEST_F(TransportTest, TheTrackMenuListsTheCatalogueAndSendsTheChoiceAfterItCloses) {
  UseDisc();
  // The choices are used in order, one for each menu: track 3 after 500 ms, then "Cancel" at once.
  user.ChooseMenuItem(ID_TRACK_BASE + 3, 500);
  user.ChooseMenuItem(ID_TRACK_BASE, 0);  // "Cancel"
  Strings chosen, cancelled;
  RECT button{};
  SentBy(1000, chosen, [&] {
    P().GetDlgItem(IDC_TRACK)->GetWindowRect(&button);
    P().OnTrackMenu();
  });
  int trackBefore = 0, trackAfter = 0;
  SentBy(2000, cancelled, [&] {
    trackBefore = P().m_nCurTrack;
    P().OnTrackMenu();
  });
  // Read in a later step, so that the command from "Cancel" has been handled by then.
  user.At(2001, [&] { trackAfter = P().m_nCurTrack; });
  EndAt(3000);
  RunPlayer();
  ASSERT_EQ(backend.Menus().size(), 2u);
  const auto& menu = backend.Menus()[0];
  EXPECT_EQ(menu.request.at.x, button.left);
  EXPECT_EQ(menu.request.at.y, button.top);
  std::vector<std::string> labels;
  for (const auto& item : menu.request.items) labels.push_back(item.separator ? "-" : item.text);
  EXPECT_EQ(labels, (Strings{"Track 1", "Track 2", "Track 3", "Data Track", "-", "Cancel"}));
  // Ids carry the track number, which starts at 1, while the items start at 0: item 2 is track 3.
  EXPECT_EQ(menu.request.items[2].id, ID_TRACK_BASE + 3);
  for (const auto& item : menu.request.items) EXPECT_FALSE(item.checked);
  // The command arrives once the menu has closed, as a command of its own (ticks went on
  // while the menu was open).
  EXPECT_EQ(std::find(chosen.begin(), chosen.end(), "play cdaudio from 3:00:00:1"), chosen.end());
  // The list in chosen ends when OnTrackMenu returns, before the selection is handled, so the play
  // command is looked for in the whole trace.
  const Strings all = Commands();
  EXPECT_NE(std::find(all.begin(), all.end(), "play cdaudio from 3:00:00:1"), all.end());
  // "Cancel" has the id of track 0 and is sent like a choice; the current track stays as it was.
  EXPECT_NE(std::find(all.begin(), all.end(), "play cdaudio from 0:00:00:1"), all.end());
  EXPECT_EQ(trackAfter, trackBefore);
}

TEST_F(TransportTest, ADiscWithNoTracksGivesAMenuOfOnlyCancel) {
  UseDrive({Disc({TrackType::Audio}, 4 * kMinute), StartState::Open});
  user.At(1000, [&] {
    // Set in the same step that opens the menu, so that a tick does not read the count anew first.
    P().m_nTracks = 0;
    P().OnTrackMenu();
  });
  EndAt(1001);
  RunPlayer();
  ASSERT_EQ(backend.Menus().size(), 1u);
  const auto& items = backend.Menus()[0].request.items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].separator);
  EXPECT_EQ(items[1].text, "Cancel");
}

// The limit is 99 and not the disc's four tracks: 99 is sent, while 100 and ID_TRACK_LAST send
// nothing.
TEST_F(TransportTest, SelectionsOutsideTheTrackRangeAreIgnored) {
  UseDisc();
  Strings sent;
  SentBy(1000, sent, [&] {
    P().OnSelectTrack(ID_TRACK_BASE + 99);
    P().OnSelectTrack(ID_TRACK_BASE + 100);
    P().OnSelectTrack(ID_TRACK_LAST);
  });
  EndAt(1001);
  RunPlayer();
  EXPECT_EQ(sent, (Strings{"play cdaudio from 99:00:00:1"}));
}

}  // namespace
