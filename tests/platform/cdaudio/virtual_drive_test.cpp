/*
 * Puts a VirtualDrive through playback, pauses, door and spin-up, unplugging and odd discs, on a
 * clock that moves when a test advances it. A test builds a drive from a disc, a start state and a
 * spin-up time in milliseconds, or takes the default one, gives it commands, moves the clock and
 * then asks for mode and place. No call tells the drive that time has passed, so its answers have
 * to follow from the shared clock. Places are frames counted from the start of the disc, and the
 * end of a range is exclusive.
 */
#include "platform/cdaudio/virtual/virtual_drive.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "platform/clock.h"

namespace cdaudio {
namespace {

constexpr Frames Seconds(Frames s) { return s * kFramesPerSecond; }

VirtualDisc Disc(std::vector<VirtualTrack> tracks) { return VirtualDisc{std::move(tracks)}; }
// The length leaves the pregap out: Audio(Seconds(10), Seconds(2)) takes up 12 seconds of the
// disc.
VirtualTrack Audio(Frames length, Frames pregap = 0) { return {TrackType::Audio, length, pregap}; }
VirtualTrack Data(Frames length, Frames pregap = 0) { return {TrackType::Data, length, pregap}; }

// The helpers ask the drive and check the result in one step, so a test can compare the answer
// directly. They use EXPECT because a fatal ASSERT returns without a value, which a function that
// returns one cannot do; after a failure the test therefore goes on.
class cdaudioVirtualDrive : public ::testing::Test {
 protected:
  Mode ModeNow(VirtualDrive& drive) {
    Mode mode{};
    EXPECT_EQ(drive.GetMode(mode), Result::Ok);
    return mode;
  }
  Place PlaceNow(VirtualDrive& drive) {
    Place place;
    EXPECT_EQ(drive.CurrentPlace(place), Result::Ok);
    return place;
  }
  TrackInfo TrackOf(VirtualDrive& drive, int number) {
    TrackInfo info;
    EXPECT_EQ(drive.Track(number, info), Result::Ok);
    return info;
  }

  platform::VirtualClock clock_{1000};
  // Has to stay below clock_: members are built in order and destroyed in reverse, so the clock
  // exists before it is handed over and outlives its use here. Drives are local to the test bodies
  // and are gone before either.
  platform::ScopedClock scoped_{clock_};
};

// The disc is 30 seconds long with its second track at second 10, and playback covers 25 seconds
// from second 5. When it ends, the head stays on the last frame played rather than on the
// exclusive end, which here would already be off the disc.
TEST_F(cdaudioVirtualDrive, PlaybackFollowsTheClockAndRestsOnItsLastFrame) {
  VirtualDrive drive({Disc({Audio(Seconds(10)), Audio(Seconds(20))}), StartState::Stopped, 0});
  ASSERT_EQ(drive.Play(Seconds(5), Seconds(30)), Result::Ok);
  clock_.Advance(2000);
  EXPECT_EQ(ModeNow(drive), Mode::Playing);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(7));
  EXPECT_EQ(PlaceNow(drive).track, 1);
  // Six seconds have now passed since the start at second 5, so the head is at second 11, beyond
  // the ten seconds of track 1.
  clock_.Advance(4000);
  EXPECT_EQ(PlaceNow(drive).track, 2);

  // The last frame is still playing until a frame's time has passed over it.
  clock_.AdvanceTo(1000 + 25 * 1000 - 10);
  // Playback began at clock 1000 and ends at 26000. At the CD's 75 frames a second a frame lasts
  // about 13.3 ms, so 25990 still falls inside the last one.
  EXPECT_EQ(ModeNow(drive), Mode::Playing);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(30) - 1);
  clock_.Advance(10);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(30) - 1);
  EXPECT_EQ(PlaceNow(drive).track, 2);
}

// A range may reach over data, but playback is cut at the end of the audio run it starts in; a
// start outside audio is refused.
TEST_F(cdaudioVirtualDrive, PlaybackNeverRunsIntoADataTrack) {
  // Mixed disc: audio, data, audio, then a data session after a gap.
  VirtualDrive drive({Disc({Audio(Seconds(10)), Data(Seconds(10)), Audio(Seconds(10)), Data(Seconds(10), Seconds(5))}),
                      StartState::Stopped, 0});
  // The tracks lie at seconds 0 to 10 (audio), 10 to 20 (data), 20 to 30 (audio) and 35 to 45
  // (data). Asked for 0 to 45, the drive therefore ends at 10, and from 20 it ends at 30. The
  // range 21 to 25 lies within one audio track and keeps its own end.
  struct Case {
    Frames from;
    Frames to;
    Frames restsAt;
  };
  for (const Case& c : {Case{0, Seconds(45), Seconds(10) - 1}, Case{Seconds(20), Seconds(45), Seconds(30) - 1},
                        Case{Seconds(21), Seconds(25), Seconds(25) - 1}}) {
    ASSERT_EQ(drive.Play(c.from, c.to), Result::Ok) << c.from;
    Frames end = 0;
    // PlayEnd gives the end after the cut, not the one asked for, and exclusive, hence one more
    // than the frame the head rests on.
    ASSERT_EQ(drive.PlayEnd(end), Result::Ok);
    EXPECT_EQ(end, c.restsAt + 1) << c.from;
    // A minute outlasts the longest of these runs, which is ten seconds. After that PlayEnd has no
    // playback to speak of and refuses.
    clock_.Advance(60'000);
    EXPECT_EQ(drive.PlayEnd(end), Result::BadParameter) << c.from;
    EXPECT_EQ(ModeNow(drive), Mode::Stopped) << c.from;
    EXPECT_EQ(PlaceNow(drive).address, c.restsAt) << c.from;
  }
  for (Frames from : {Seconds(10), Seconds(19), Seconds(40)}) {
    EXPECT_EQ(drive.Play(from, Seconds(45)), Result::NotAudio) << from;
  }
  // In the gap before the data session there is nothing left to play.
  EXPECT_EQ(drive.Play(Seconds(32), Seconds(45)), Result::NotAudio);
  // The refused calls started nothing: the drive is still as the last finished playback left it.
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
}

// A start has to lie from 0 up to but not including the lead-out, and an end after its start and
// no later than the lead-out. With a ten-second disc, Seconds(10) is thus a valid end but no valid
// start or seek target, and the empty range 5 to 5 is refused.
TEST_F(cdaudioVirtualDrive, RefusesPlacesOffTheDisc) {
  VirtualDrive drive({Disc({Audio(Seconds(10))}), StartState::Stopped, 0});
  struct Range {
    Frames from;
    Frames to;
  };
  for (const Range& r :
       {Range{-1, 10}, Range{Seconds(10), Seconds(10) + 1}, Range{5, 5}, Range{6, 5}, Range{0, Seconds(10) + 1}}) {
    EXPECT_EQ(drive.Play(r.from, r.to), Result::BadParameter) << r.from << ".." << r.to;
  }
  EXPECT_EQ(drive.Seek(-1), Result::BadParameter);
  EXPECT_EQ(drive.Seek(Seconds(10)), Result::BadParameter);
  EXPECT_EQ(drive.Play(0, Seconds(10)), Result::Ok);
}

TEST_F(cdaudioVirtualDrive, SeekPauseAndStopHoldThePlace) {
  VirtualDrive drive;
  ASSERT_EQ(drive.Play(0, Seconds(600)), Result::Ok);
  clock_.Advance(3000);
  ASSERT_EQ(drive.Pause(), Result::Ok);
  clock_.Advance(5000);
  EXPECT_EQ(ModeNow(drive), Mode::Paused);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(3));

  // Playing again from the paused place is how playback goes on; one second later the head is at
  // second 4, where Stop holds it.
  ASSERT_EQ(drive.Play(Seconds(3), Seconds(600)), Result::Ok);
  clock_.Advance(1000);
  ASSERT_EQ(drive.Stop(), Result::Ok);
  clock_.Advance(5000);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(4));

  ASSERT_EQ(drive.Play(0, Seconds(600)), Result::Ok);
  // A seek during playback ends it: five seconds later the head has not moved from the target.
  ASSERT_EQ(drive.Seek(Seconds(400)), Result::Ok);
  clock_.Advance(5000);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(400));
  EXPECT_EQ(PlaceNow(drive).track, 2);

  // Pausing what does not play changes nothing.
  ASSERT_EQ(drive.Pause(), Result::Ok);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
}

// Opening the door drops both playback and place, so after the spin-up the head is at frame 0 and
// not near second 400. Queries tell the two waiting states apart: NoDisc while open, NotReady
// while spinning up. GetMode and IsReady succeed in both.
TEST_F(cdaudioVirtualDrive, DoorOpenThenSpinUpThenStoppedAtTrackOne) {
  VirtualDrive drive({BuiltInDisc(), StartState::Stopped, 800});
  ASSERT_EQ(drive.Play(Seconds(400), Seconds(600)), Result::Ok);
  ASSERT_EQ(drive.OpenDoor(), Result::Ok);

  // Starts as true so that the false below can only have come from the drive.
  bool ready = true;
  int count = 0;
  Place place;
  EXPECT_EQ(ModeNow(drive), Mode::Open);
  EXPECT_EQ(drive.IsReady(ready), Result::Ok);
  EXPECT_FALSE(ready);
  EXPECT_EQ(drive.TrackCount(count), Result::NoDisc);
  EXPECT_EQ(drive.CurrentPlace(place), Result::NoDisc);
  EXPECT_EQ(drive.Play(0, 10), Result::NoDisc);

  ASSERT_EQ(drive.CloseDoor(), Result::Ok);
  // One millisecond short of the 800 given above; the next one completes the spin-up.
  clock_.Advance(799);
  EXPECT_EQ(ModeNow(drive), Mode::NotReady);
  EXPECT_EQ(drive.IsReady(ready), Result::Ok);
  EXPECT_FALSE(ready);
  EXPECT_EQ(drive.TrackCount(count), Result::NotReady);
  EXPECT_EQ(drive.Seek(0), Result::NotReady);

  clock_.Advance(1);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
  EXPECT_EQ(drive.IsReady(ready), Result::Ok);
  EXPECT_TRUE(ready);
  EXPECT_EQ(PlaceNow(drive).track, 1);
  EXPECT_EQ(PlaceNow(drive).address, 0);

  // Closing a closed door does not spin the disc up again.
  ASSERT_EQ(drive.CloseDoor(), Result::Ok);
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
}

TEST_F(cdaudioVirtualDrive, DoorByHandCanChangeTheDisc) {
  VirtualDrive drive({BuiltInDisc(), StartState::Stopped, 100});
  drive.OpenDoorByHand();
  EXPECT_EQ(ModeNow(drive), Mode::Open);
  // The new disc also has to spin up, 100 ms here, before its table can be read. Its lead-out is
  // the sum of both lengths, 5 + 6 = 11 seconds.
  drive.CloseDoorByHand(Disc({Audio(Seconds(5)), Audio(Seconds(6))}));
  EXPECT_EQ(ModeNow(drive), Mode::NotReady);
  clock_.Advance(100);
  int count = 0;
  ASSERT_EQ(drive.TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 2);
  Frames leadOut = 0;
  ASSERT_EQ(drive.LeadOut(leadOut), Result::Ok);
  EXPECT_EQ(leadOut, Seconds(11));
}

TEST_F(cdaudioVirtualDrive, StartsInTheStateItWasGiven) {
  struct Case {
    StartState start;
    Mode first;
    Mode afterSpinUp;
  };
  // Only SpinningUp is changed by the 300 ms: a drive that starts stopped or paused is ready at
  // once, and an open one waits for its door.
  for (const Case& c :
       {Case{StartState::Stopped, Mode::Stopped, Mode::Stopped}, Case{StartState::Open, Mode::Open, Mode::Open},
        Case{StartState::SpinningUp, Mode::NotReady, Mode::Stopped},
        Case{StartState::Paused, Mode::Paused, Mode::Paused}}) {
    // A new drive for each case, since the clock runs on through the loop and a spin-up has to be
    // counted from when its own drive was made.
    VirtualDrive drive({BuiltInDisc(), c.start, 300});
    EXPECT_EQ(ModeNow(drive), c.first) << static_cast<int>(c.start);
    clock_.Advance(300);
    EXPECT_EQ(ModeNow(drive), c.afterSpinUp) << static_cast<int>(c.start);
  }
}

TEST_F(cdaudioVirtualDrive, PausedByAnotherProgramFreezesThePlace) {
  VirtualDrive drive;
  ASSERT_EQ(drive.Play(0, Seconds(600)), Result::Ok);
  clock_.Advance(2000);
  // The result says whether there was something to pause; with the door open it is false and the
  // mode stays Open.
  ASSERT_TRUE(drive.PauseByAnotherProgram());
  clock_.Advance(2000);
  EXPECT_EQ(ModeNow(drive), Mode::Paused);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(2));

  drive.OpenDoorByHand();
  EXPECT_FALSE(drive.PauseByAnotherProgram());
  EXPECT_EQ(ModeNow(drive), Mode::Open);
}

TEST_F(cdaudioVirtualDrive, UnpluggedAnswersNothingUntilPluggedAgain) {
  VirtualDrive drive;
  ASSERT_EQ(drive.Play(0, Seconds(600)), Result::Ok);
  clock_.Advance(1000);
  drive.SetUnplugged(true);
  Mode mode{};
  bool ready = false;
  int count = 0;
  TrackInfo info;
  Frames leadOut = 0;
  Place place;
  // The calls write into the locals above by reference, but only their results are checked. Each
  // has to answer NoDrive, even IsReady and GetMode, which otherwise succeed with the door open.
  const std::vector<std::function<Result()>> calls = {
      [&] { return drive.Open(); },
      [&] { return drive.GetMode(mode); },
      [&] { return drive.IsReady(ready); },
      [&] { return drive.TrackCount(count); },
      [&] { return drive.Track(1, info); },
      [&] { return drive.LeadOut(leadOut); },
      [&] { return drive.CurrentPlace(place); },
      [&] { return drive.Play(0, 10); },
      [&] { return drive.PlayEnd(leadOut); },
      [&] { return drive.Seek(0); },
      [&] { return drive.Stop(); },
      [&] { return drive.Pause(); },
      [&] { return drive.OpenDoor(); },
      [&] { return drive.CloseDoor(); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), Result::NoDrive) << "call " << i;

  clock_.Advance(5000);
  drive.SetUnplugged(false);
  // Unplugging ended playback at the place reached by then: the five seconds spent unplugged do
  // not count, and plugging in does not resume it.
  EXPECT_EQ(ModeNow(drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(1));
}

// Track numbers run from 1 to 99, so 0 and 100 are refused. With 30 seconds each, track 99 starts
// after 98 others, at second 2940.
TEST_F(cdaudioVirtualDrive, HoldsNinetyNineTracks) {
  VirtualDisc disc;
  for (int i = 0; i < kMaxTracks; ++i) disc.tracks.push_back(Audio(Seconds(30)));
  VirtualDrive drive({disc, StartState::Stopped, 0});
  int count = 0;
  ASSERT_EQ(drive.TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 99);
  EXPECT_EQ(TrackOf(drive, 99).start, 98 * Seconds(30));
  TrackInfo info;
  EXPECT_EQ(drive.Track(0, info), Result::BadParameter);
  EXPECT_EQ(drive.Track(100, info), Result::BadParameter);
  ASSERT_EQ(drive.Seek(TrackOf(drive, 99).start), Result::Ok);
  EXPECT_EQ(PlaceNow(drive).track, 99);
}

// A drive's table of contents holds each track's INDEX 01 only: an audio track's pregap is
// counted in the length of the audio track before it.
TEST_F(cdaudioVirtualDrive, AnAudioPregapCountsInTheLengthBefore) {
  // Track 2's audio starts at 10 + 2 = 12 seconds and the lead-out is at 22. Two seconds of
  // playback from second 9 reach 11, inside the pregap; the third reaches track 2.
  VirtualDrive drive({Disc({Audio(Seconds(10)), Audio(Seconds(10), Seconds(2))}), StartState::Stopped, 0});
  EXPECT_EQ(TrackOf(drive, 1).length, Seconds(12));
  EXPECT_EQ(TrackOf(drive, 2).start, Seconds(12));
  EXPECT_EQ(TrackOf(drive, 2).length, Seconds(10));
  // Playback runs on through the silence; there the head still reads as track 1.
  ASSERT_EQ(drive.Play(Seconds(9), Seconds(22)), Result::Ok);
  clock_.Advance(2000);
  EXPECT_EQ(PlaceNow(drive).track, 1);
  clock_.Advance(1000);
  EXPECT_EQ(PlaceNow(drive).track, 2);
}

// In order: no tracks, an empty track, one track too many, a track too long, a negative pregap on
// the second and on the first track, and two sets of extreme values. Such a disc is not an error
// when the drive is made; the drive just stays NotReady.
TEST_F(cdaudioVirtualDrive, ADiscNoDriveCouldReadIsNeverReady) {
  VirtualDisc tooMany;
  for (int i = 0; i < kMaxTracks + 1; ++i) tooMany.tracks.push_back(Audio(Seconds(4)));
  constexpr Frames kHuge = std::numeric_limits<Frames>::max();
  // A gap that runs backwards overlaps the track before it; lengths that would overflow a
  // sum are simply too long.
  for (const VirtualDisc& disc : {Disc({}), Disc({Audio(0)}), tooMany, Disc({Audio(kMaxDiscFrames + 1)}),
                                  Disc({Audio(Seconds(4)), Audio(Seconds(4), -1)}), Disc({Audio(Seconds(4), -1)}),
                                  Disc({Audio(kHuge), Audio(kHuge, kHuge)}), Disc({Audio(Seconds(4), -kHuge)})}) {
    // With no spin-up time, a readable disc would be ready at once, so a minute of NotReady is due
    // to the disc alone.
    VirtualDrive drive({disc, StartState::Stopped, 0});
    clock_.Advance(60'000);
    EXPECT_EQ(ModeNow(drive), Mode::NotReady) << disc.tracks.size();
    int count = 0;
    EXPECT_EQ(drive.TrackCount(count), Result::NotReady);
  }
}

}  // namespace
}  // namespace cdaudio
