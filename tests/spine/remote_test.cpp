// The desktop's remote control: each request sends what a click on its button sends, never
// a button's other meaning, and the state the desktop is shown follows the drive.

#include "platform/headless/headless_remote.h"
#include "platform/mci/mci.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

using cdaudio::StartState;
using cdaudio::TrackType;
using platform::RemoteControl;
using platform::RemotePlayback;
using platform::RemoteState;
using Strings = std::vector<std::string>;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

constexpr cdaudio::Frames kMinute = cdaudio::kFramesPerMinute;
constexpr platform::Millis kSecondMs = 1000;
constexpr platform::Millis kTrackMs = 4 * 60 * kSecondMs;

void Send(const char* command) { mciSendStringA(command, nullptr, 0, nullptr); }

bool Has(const Strings& sent, const std::string& command) {
  return std::find(sent.begin(), sent.end(), command) != sent.end();
}

class RemoteTest : public SpineTest {
 protected:
  // Three four-minute audio tracks; the script starts after start-up.
  void UseDisc(StartState start = StartState::Stopped) {
    UseDrive({Disc({TrackType::Audio, TrackType::Audio, TrackType::Audio}, 4 * kMinute), start});
  }
  // At `t` the desktop asks for `request`; `sent` gets the commands it caused.
  void Ask(platform::Millis t, Strings& sent, std::function<void(RemoteControl&)> request) {
    remote.Request(t, [this, &sent, request = std::move(request)](RemoteControl& control) {
      const std::size_t before = Commands().size();
      request(control);
      sent = CommandsFrom(before);
    });
  }
  // The drive's mode reply at `t`, read past the player.
  void ModeAt(platform::Millis t, std::string& mode) {
    user.At(t, [&mode] {
      char reply[32] = "";
      mciSendStringA("status cdaudio mode", reply, sizeof reply, nullptr);
      mode = reply;
    });
  }
  CPlayerDlg& P() { return Player(); }

  platform::headless::HeadlessRemote remote{backend};
};

TEST_F(RemoteTest, PlayAndPauseActOnTheModeNowAndSendTheButtonsCommands) {
  UseDisc();
  Strings play, playWhilePlaying, pause, pauseWhileStopped, toggleToPlay, toggleToStop;
  std::string captionAfterPause, modeAfterStoppedPause;
  Ask(1000, play, [](RemoteControl& c) { c.RemotePlay(); });
  // The poll last read "stopped"; the drive plays, so Play must not restart the track.
  Ask(1050, playWhilePlaying, [](RemoteControl& c) { c.RemotePlay(); });
  Ask(2500, pause, [&](RemoteControl& c) {
    c.RemotePause();
    captionAfterPause = backend.TextOf(IDC_STOP);
  });
  Ask(3500, pauseWhileStopped, [](RemoteControl& c) { c.RemotePause(); });
  ModeAt(3600, modeAfterStoppedPause);
  Ask(4500, toggleToPlay, [](RemoteControl& c) { c.RemotePlayPause(); });
  Ask(5500, toggleToStop, [](RemoteControl& c) { c.RemotePlayPause(); });
  user.Key(6000, VK_RETURN);
  RunPlayer();

  // The mode first, then exactly what ">" sends from a stopped drive.
  EXPECT_EQ(play, (Strings{"status cdaudio mode", "status cdaudio mode", "status cdaudio ready", "play cdaudio"}));
  EXPECT_EQ(playWhilePlaying, (Strings{"status cdaudio mode"}));
  // Exactly what "||" sends while the drive plays, caption and all.
  EXPECT_EQ(pause, (Strings{"status cdaudio mode", "stop cdaudio wait"}));
  EXPECT_EQ(captionAfterPause, "o");
  // The stop button's other meaning, opening the door, is never Pause's.
  EXPECT_EQ(pauseWhileStopped, (Strings{"status cdaudio mode"}));
  EXPECT_EQ(modeAfterStoppedPause, "stopped");
  EXPECT_EQ(toggleToPlay.back(), "play cdaudio");
  EXPECT_EQ(toggleToStop, (Strings{"status cdaudio mode", "stop cdaudio wait"}));
}

TEST_F(RemoteTest, PauseLeavesTheDoorShutWhenTheDiscEndedSinceTheLastTick) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 2 * cdaudio::kFramesPerSecond)});
  Strings pause, click;
  std::string modeAfterPause, modeAfterClick;
  user.At(1000, [] { Send("play cdaudio from 2"); });
  // The tick at 2100 reads "playing"; the disc ends at about 3000, before the next tick.
  user.At(3050, [&] { EXPECT_EQ(P().m_nMode, PlayingOrPaused); });
  Ask(3060, pause, [](RemoteControl& c) { c.RemotePause(); });
  ModeAt(3070, modeAfterPause);
  // The button itself, pressed at the same moment, would open the door.
  SentBy(3080, click, [&] { P().OnStopEject(); });
  ModeAt(3090, modeAfterClick);
  user.Key(3100, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(pause, (Strings{"status cdaudio mode"}));
  EXPECT_EQ(modeAfterPause, "stopped");
  EXPECT_TRUE(Has(click, "set cdaudio door open wait"));
  EXPECT_EQ(modeAfterClick, "open");
}

TEST_F(RemoteTest, StopPausesAndGoesBackToTheTrackStartSoThatPlayStartsItAgain) {
  UseDisc();
  Strings stop, playAfter, stopWhileOpen;
  std::string trackButton;
  user.At(1000, [] { Send("play cdaudio from 2"); });
  Ask(3500, stop, [&](RemoteControl& c) {
    c.RemoteStop();
    trackButton = backend.TextOf(IDC_TRACK);
  });
  Ask(5000, playAfter, [](RemoteControl& c) { c.RemotePlay(); });
  user.At(6000, [] { Send("set cdaudio door open wait"); });
  Ask(7500, stopWhileOpen, [](RemoteControl& c) { c.RemoteStop(); });
  user.Key(8000, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(stop, (Strings{"status cdaudio mode", "stop cdaudio wait", "status cdaudio current track wait",
                           "status cdaudio position wait", "status cdaudio mode", "seek cdaudio to 2"}));
  EXPECT_EQ(trackButton, "2 ");
  EXPECT_EQ(playAfter.back(), "play cdaudio from 2");
  EXPECT_EQ(stopWhileOpen, (Strings{"status cdaudio mode"}));
}

TEST_F(RemoteTest, NextAndPreviousAreTheButtonsWhereThereIsATrackToGoTo) {
  UseDisc();
  Strings previousOnFirst, next, nextAgain, nextOnLast, previous, button;
  Ask(1000, previousOnFirst, [](RemoteControl& c) { c.RemotePrevious(); });
  Ask(1200, next, [](RemoteControl& c) { c.RemoteNext(); });
  Ask(1500, nextAgain, [](RemoteControl& c) { c.RemoteNext(); });
  Ask(2500, nextOnLast, [](RemoteControl& c) { c.RemoteNext(); });
  Ask(3500, previous, [](RemoteControl& c) { c.RemotePrevious(); });
  // The same button pressed by hand, from the same place, sends the same.
  SentBy(4500, button, [&] { P().OnPrevTrack(); });
  user.Key(5000, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(previousOnFirst.empty());
  EXPECT_EQ(next, (Strings{"status cdaudio mode", "status cdaudio ready", "status cdaudio current track wait",
                           "status cdaudio position wait", "seek cdaudio to 2"}));
  EXPECT_EQ(nextAgain.back(), "seek cdaudio to 3");
  EXPECT_TRUE(nextOnLast.empty());
  EXPECT_EQ(previous,
            (Strings{"status cdaudio current track wait", "status cdaudio position wait", "seek cdaudio to 2"}));
  EXPECT_EQ(button.back(), "seek cdaudio to 1");
}

TEST_F(RemoteTest, SeekAndSetPositionPlayOrMoveWithinTheCurrentTrack) {
  UseDisc();
  struct Case {
    platform::Millis at;
    std::function<void(RemoteControl&)> request;
    std::string last;  // the last command sent
  };
  std::vector<Case> cases = {
      {1000, [](RemoteControl& c) { c.RemoteSeek(30 * kSecondMs + 40); }, "seek cdaudio to 01:00:30:03"},
      {1300, [](RemoteControl& c) { c.RemoteSeek(-60 * kSecondMs); }, "seek cdaudio to 01:00:00:00"},
      {1600, [](RemoteControl& c) { c.RemoteSetPosition(1, 90 * kSecondMs); }, "seek cdaudio to 01:01:30:00"},
      // Past the end is the next track, as Next goes there.
      {1900, [](RemoteControl& c) { c.RemoteSeek(kTrackMs); }, "seek cdaudio to 2"},
      // Track 1 is no longer the current one: the request is stale.
      {2500, [](RemoteControl& c) { c.RemoteSetPosition(1, 10 * kSecondMs); }, "status cdaudio mode"},
      {2600, [](RemoteControl& c) { c.RemoteSetPosition(2, kTrackMs); }, "status cdaudio mode"},
      {2700, [](RemoteControl& c) { c.RemoteSetPosition(2, -1); }, "status cdaudio mode"},
      {2800, [](RemoteControl& c) { c.RemoteSetPosition(2, 2 * kSecondMs); }, "seek cdaudio to 02:00:02:00"},
  };
  std::vector<Strings> sent(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) Ask(cases[i].at, sent[i], cases[i].request);
  // Next picked track 2 and the seek moved inside it: Play resumes at the place sought.
  Strings play, seekPlaying;
  Ask(3000, play, [](RemoteControl& c) { c.RemotePlay(); });
  Ask(4500, seekPlaying, [](RemoteControl& c) { c.RemoteSeek(10 * kSecondMs); });
  user.Key(5000, VK_RETURN);
  RunPlayer();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_FALSE(sent[i].empty()) << "case " << i;
    EXPECT_EQ(sent[i].back(), cases[i].last) << "case " << i;
  }
  EXPECT_EQ(play.back(), "play cdaudio");
  ASSERT_FALSE(seekPlaying.empty());
  // Playing since 3000 from 00:02, the place read at 4500 is 00:03:37; 10 s on from there.
  EXPECT_EQ(seekPlaying.back(), "play cdaudio from 02:00:13:37");
}

TEST_F(RemoteTest, RequestsWhileABoxIsUpAreDroppedAsClicksWouldBe) {
  UseDisc();
  Strings duringBox, afterBox;
  user.At(1000, [] { AfxMessageBox("a box of the player's", MB_OK); });
  user.AnswerMessageBox(IDOK, 1000);
  Ask(1500, duringBox, [](RemoteControl& c) { c.RemotePlay(); });
  Ask(2500, afterBox, [](RemoteControl& c) { c.RemotePlay(); });
  user.Key(3000, VK_RETURN);
  RunPlayer();
  EXPECT_TRUE(duringBox.empty());
  EXPECT_EQ(afterBox.back(), "play cdaudio");
}

TEST_F(RemoteTest, QuitShutsDownAsTheMenusQuitDoesAndWithdrawsTheControl) {
  UseDisc();
  WriteFile(SettingsFile(),
            "[Tivral]\nWindow.Left=33\nWindow.Top=44\nAlwaysOnTop=0\nText.Color=255\nBackground.Color=0\n");
  bool runningBefore = false;
  user.At(900, [&] { runningBefore = remote.running(); });
  remote.Request(1000, [](RemoteControl& c) { c.RemoteQuit(); });
  RunPlayer();
  EXPECT_TRUE(runningBefore);
  EXPECT_FALSE(remote.running());
  EXPECT_EQ(Commands().back(), "close cdaudio");
  EXPECT_EQ(ReadFile(SettingsFile()),
            "[Tivral]\nWindow.Left=33\nWindow.Top=44\nAlwaysOnTop=0\nText.Color=255\nBackground.Color=0\n");
  EXPECT_LT(backend.clock().Now(), 2000);
}

TEST_F(RemoteTest, RaiseBringsAStripThatIsOffEveryScreenOntoThePrimaryOne) {
  UseDisc();
  // Stored where no screen is any more; the place Raise finds is what the quit stores.
  WriteFile(SettingsFile(), "[Tivral]\nWindow.Left=5000\nWindow.Top=5000\n");
  const std::vector<RECT> oneScreen = {{0, 0, 1024, 768}};
  const std::vector<RECT> twoScreens = {{0, 0, 1024, 768}, {1024, 0, 2944, 1080}};
  const RECT primaryArea{0, 24, 1024, 768};
  struct Case {
    POINT at;  // where the strip is when Raise comes
    std::vector<RECT> screens;
    POINT after;
  };
  const std::vector<Case> cases = {
      {{-3000, 100}, oneScreen, {0, 24}}, {{100, 200}, oneScreen, {100, 200}}, {{1500, 300}, twoScreens, {1500, 300}},
      {{1500, 300}, oneScreen, {0, 24}},  {{5000, 5000}, oneScreen, {0, 24}},
  };
  std::vector<POINT> after(cases.size());
  HWND active = nullptr;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const platform::Millis t = 1000 + static_cast<platform::Millis>(i) * 100;
    const POINT at = cases[i].at;
    user.At(t, [this, at] { P().SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    remote.Raise(t + 10, cases[i].screens, primaryArea);
    user.At(t + 20, [this, &after, &active, i] {
      RECT r{};
      P().GetWindowRect(&r);
      after[i] = POINT{r.left, r.top};
      active = backend.Active();
    });
  }
  user.Key(2000, VK_ESCAPE);
  RunPlayer();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(after[i].x, cases[i].after.x) << "case " << i;
    EXPECT_EQ(after[i].y, cases[i].after.y) << "case " << i;
  }
  EXPECT_NE(active, nullptr);
  const std::string settings = ReadFile(SettingsFile());
  EXPECT_NE(settings.find("Window.Left=0\nWindow.Top=24\n"), std::string::npos) << settings;
}

TEST(RemoteScreens, AWindowIsOnScreenWhereItsCentreIs) {
  const std::vector<RECT> screens = {{0, 0, 1024, 768}, {1024, 0, 2048, 768}};
  struct Case {
    RECT window;
    bool on;
  };
  const Case cases[] = {
      {{0, 0, 150, 16}, true},
      {{1000, 10, 1150, 26}, true},     // astride the two screens
      {{-80, 0, 70, 16}, false},        // its centre is just off the left edge
      {{2000, 760, 2150, 776}, false},  // below the second screen
      {{-5000, -5000, -4850, -4984}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::CentreOnScreens(c.window, screens), c.on) << c.window.left;
  EXPECT_FALSE(platform::CentreOnScreens({0, 0, 150, 16}, {}));
}

TEST_F(RemoteTest, TheStateShownFollowsTheDriveAsThePollReadsIt) {
  UseDisc();
  std::vector<std::pair<platform::Millis, RemoteState>> seen;
  auto look = [&](platform::Millis t) { user.At(t, [&, t] { seen.emplace_back(t, remote.States().back()); }); };
  look(1000);  // stopped with a disc
  user.At(1200, [] { Send("play cdaudio from 2"); });
  look(3000);  // playing track 2, read at 2100
  user.At(3500, [&] { drive->OpenDoorByHand(); });
  look(4500);
  user.At(5000, [&] { drive->SetUnplugged(true); });
  look(6500);
  user.Key(7000, VK_RETURN);
  RunPlayer();
  ASSERT_EQ(seen.size(), 4u);

  // Play starts the track from its start: stopped, not paused.
  const RemoteState& stopped = seen[0].second;
  EXPECT_EQ(stopped.playback, RemotePlayback::Stopped);
  EXPECT_EQ(stopped.track, 1);
  EXPECT_EQ(stopped.tracks, 3);
  EXPECT_EQ(stopped.title, "Track 1");
  EXPECT_EQ(stopped.length, kTrackMs);
  EXPECT_EQ(stopped.position, 0);
  EXPECT_TRUE(stopped.canPlay && stopped.canPause && stopped.canSeek && stopped.canGoNext);
  EXPECT_FALSE(stopped.canGoPrevious);

  const RemoteState& playing = seen[1].second;
  EXPECT_EQ(playing.playback, RemotePlayback::Playing);
  EXPECT_EQ(playing.track, 2);
  EXPECT_EQ(playing.position, 960);  // 00:00:72 at 2100: to the frame, as the drive said
  EXPECT_TRUE(playing.canGoNext && playing.canGoPrevious);

  // With the door open Play closes it and starts the disc; nothing else can be done.
  const RemoteState& open = seen[2].second;
  EXPECT_EQ(open.playback, RemotePlayback::Stopped);
  EXPECT_EQ(open.track, 0);
  EXPECT_TRUE(open.canPlay);
  EXPECT_FALSE(open.canPause || open.canSeek || open.canGoNext || open.canGoPrevious);

  const RemoteState& gone = seen[3].second;
  EXPECT_EQ(gone.playback, RemotePlayback::Stopped);
  EXPECT_FALSE(gone.canPlay || gone.canPause);
}

TEST_F(RemoteTest, PausedIsWhereThePlayResumesAndStoppedWhereItStartsTheTrackAgain) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio}, 4 * kMinute)});
  struct Step {
    platform::Millis at;
    std::function<void()> act;
    RemotePlayback shown;  // at the tick after it
  };
  const std::vector<Step> steps = {
      {1000, [this] { P().RemotePlay(); }, RemotePlayback::Playing},
      {3000, [this] { P().RemotePause(); }, RemotePlayback::Paused},
      {5000, [this] { P().RemotePlay(); }, RemotePlayback::Playing},
      {7000, [this] { P().RemoteStop(); }, RemotePlayback::Stopped},
      // A place sought while stopped is where Play resumes.
      {9000, [this] { P().RemoteSeek(30 * kSecondMs); }, RemotePlayback::Paused},
      {11000, [this] { P().OnNextTrack(); }, RemotePlayback::Stopped},
      {13000, [this] { P().OnPlay(); }, RemotePlayback::Playing},
      // The strip shows a drive paused by another program as playing; the desktop as it is.
      {15000, [this] { drive->PauseByAnotherProgram(); }, RemotePlayback::Paused},
      {17000, [this] { P().OnPlay(); }, RemotePlayback::Playing},
      // The last track played to its end: the disc is over, Play starts a track again.
      {19000, [] { Send("play cdaudio from 02:03:59:00"); }, RemotePlayback::Stopped},
  };
  std::vector<RemotePlayback> shown(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    user.At(steps[i].at, steps[i].act);
    user.At(steps[i].at + 1900, [&, i] { shown[i] = remote.States().back().playback; });
  }
  user.Key(21000, VK_RETURN);
  RunPlayer();
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(shown[i], steps[i].shown) << "step at " << steps[i].at;
}

TEST_F(RemoteTest, ADataTrackIsNoPlaceToGoAndSeekingPastTheLastAudioTrackStops) {
  UseDrive({Disc({TrackType::Audio, TrackType::Audio, TrackType::Data}, 4 * kMinute)});
  RemoteState onSecond, onData;
  Strings next, seekPast;
  std::string modeAfterSeek;
  user.At(1000, [] { Send("play cdaudio from 2"); });
  user.At(2500, [&] { onSecond = remote.States().back(); });
  Ask(2600, next, [](RemoteControl& c) { c.RemoteNext(); });
  Ask(2700, seekPast, [](RemoteControl& c) { c.RemoteSeek(kTrackMs); });
  ModeAt(2800, modeAfterSeek);
  user.At(3000, [] { Send("seek cdaudio to 3"); });
  user.At(4500, [&] { onData = remote.States().back(); });
  user.Key(5000, VK_RETURN);
  RunPlayer();
  EXPECT_FALSE(onSecond.canGoNext);
  EXPECT_TRUE(onSecond.canGoPrevious);
  EXPECT_TRUE(next.empty());
  ASSERT_FALSE(seekPast.empty());
  EXPECT_TRUE(Has(seekPast, "stop cdaudio wait"));
  EXPECT_EQ(seekPast.back(), "seek cdaudio to 2");
  EXPECT_EQ(modeAfterSeek, "stopped");
  EXPECT_EQ(onData.track, 3);
  EXPECT_FALSE(onData.canPlay || onData.canGoNext);
  EXPECT_TRUE(onData.canGoPrevious);
}

TEST_F(RemoteTest, ThePlaceInTheTrackIsReadFromThePositionReply) {
  UseDisc();
  struct Case {
    const char* position;
    platform::Millis place;
  };
  const Case cases[] = {
      {"01:02:03:37", 123 * kSecondMs + 493},
      {"01:02:03", 123 * kSecondMs},
      {"01:0", 0},
      {"", 0},
      {"01:59:00:00", kTrackMs},  // never past the track's length
  };
  std::vector<platform::Millis> places;
  user.At(1000, [&] {
    for (const Case& c : cases) {
      std::snprintf(P().m_szPlace, sizeof P().m_szPlace, "%s", c.position);
      places.push_back(P().RemoteStateNow().position);
    }
  });
  user.Key(1001, VK_RETURN);
  RunPlayer();
  ASSERT_EQ(places.size(), std::size(cases));
  for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i], cases[i].place) << cases[i].position;
}

TEST_F(RemoteTest, WithoutADesktopToReachThePlayerRunsAsBefore) {
  UseDisc();
  remote.SetReachable(false);
  Strings sent{"untouched"};
  Ask(1000, sent, [](RemoteControl& c) { c.RemotePlay(); });
  user.Key(1500, VK_RETURN);
  RunPlayer();
  EXPECT_EQ(remote.starts(), 1);
  EXPECT_TRUE(remote.States().empty());
  EXPECT_EQ(sent, (Strings{"untouched"}));
}

}  // namespace
