// The drive contract (platform/cdaudio/contract/drive.h), run against every drive: the answers the
// command-string interface builds every reply on. A drive is added by a maker in
// drive_makers.h and its name in AllDrives below.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/cdaudio/contract/drive.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/clock.h"
#include "tests/platform/cdaudio/cue_drive_maker.h"
#include "tests/platform/cdaudio/drive_makers.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {

// Names for what a failure prints; gtest finds these beside the types.
const char* NameOf(Result result) {
  switch (result) {
    case Result::Ok: return "Ok";
    case Result::NotReady: return "NotReady";
    case Result::NoDisc: return "NoDisc";
    case Result::BadParameter: return "BadParameter";
    case Result::NotAudio: return "NotAudio";
    case Result::Unsupported: return "Unsupported";
    case Result::NoDrive: return "NoDrive";
    case Result::ReadFailed: return "ReadFailed";
    case Result::NoOutput: return "NoOutput";
    case Result::Error: break;
  }
  return "Error";
}
const char* NameOf(Mode mode) {
  switch (mode) {
    case Mode::Playing: return "Playing";
    case Mode::Paused: return "Paused";
    case Mode::Stopped: return "Stopped";
    case Mode::Seeking: return "Seeking";
    case Mode::Open: return "Open";
    case Mode::NotReady: break;
  }
  return "NotReady";
}
void PrintTo(Result result, std::ostream* out) { *out << NameOf(result); }
void PrintTo(Mode mode, std::ostream* out) { *out << NameOf(mode); }

namespace {

template <typename... Makers>
struct MakerList {};

// Every drive, by its maker. A suite that needs more of a drive than the contract takes those
// that have it.
using AllDrives = MakerList<VirtualDriveMaker, TocDriveMaker, CueDriveMaker, NrgDriveMaker>;

template <typename Maker>
concept HasOutput = requires(Maker& maker) {
  maker.Heard();
};
template <typename Maker>
struct PlaysSound : std::bool_constant<HasOutput<Maker>> {};
// The virtual drive, which the others are compared with.
template <typename Maker>
struct IsNotTheModel : std::bool_constant<!std::is_same_v<Maker, VirtualDriveMaker>> {};

template <typename Maker, typename List>
struct Prepend;
template <typename Maker, typename... Makers>
struct Prepend<Maker, MakerList<Makers...>> {
  using type = MakerList<Maker, Makers...>;
};
template <template <typename> class Keep, typename List>
struct Only {
  using type = MakerList<>;
};
template <template <typename> class Keep, typename First, typename... Rest>
struct Only<Keep, MakerList<First, Rest...>> {
  using Kept = typename Only<Keep, MakerList<Rest...>>::type;
  using type = std::conditional_t<Keep<First>::value, typename Prepend<First, Kept>::type, Kept>;
};
template <typename List>
struct AsTypes;
template <typename... Makers>
struct AsTypes<MakerList<Makers...>> {
  using type = ::testing::Types<Makers...>;
};

using disc_image::Track;
constexpr TrackType A = TrackType::Audio;
constexpr TrackType D = TrackType::Data;

struct Disc {
  const char* name;
  DiscTracks tracks;
};

// Short discs, so that an image of each is small. Starts and lead-outs in the comments.
// Two audio tracks, the second after a pregap, a third, then a data session after its gap:
// 0, 180, 255, 480; 555.
const Disc kEnhanced = {"enhanced", {{A, 150, 0}, {A, 75, 30}, {A, 75, 0}, {D, 75, 150}}};
// Data between audio tracks, and a data track after a gap at the end: 0, 75, 150, 300; 375.
const Disc kMixed = {"mixed", {{A, 75, 0}, {D, 75, 0}, {A, 75, 0}, {D, 75, 75}}};
// Audio hidden in the pregap before track 1: 75, 150; 225.
const Disc kHiddenFirst = {"hidden first", {{A, 75, 75}, {A, 75, 0}}};
const Disc kOneTrack = {"one track", {{A, 225, 0}}};
const Disc kFull = {"99 tracks", DiscTracks(kMaxTracks, {A, 4, 0})};

std::string AudioOf(Frames from, Frames to) {
  std::string bytes(static_cast<std::size_t>(to - from) * disc_image::kSectorBytes, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
  for (Frames address = from; address < to; ++address) {
    disc_image::AddressFill(address, out + (address - from) * disc_image::kSectorBytes);
  }
  return bytes;
}

template <typename Maker>
class DriveTest : public ::testing::Test {
 protected:
  Drive& Load(const Disc& disc) {
    drive_.reset();
    drive_ = maker_.Make(disc.tracks);
    EXPECT_NE(drive_, nullptr) << disc.name;
    if (!drive_) throw std::runtime_error("no drive");
    return *drive_;
  }
  // Moves time on and lets the drive do what is due by then.
  void Pass(platform::Millis ms) {
    clock_.Advance(ms);
    maker_.CatchUp(*drive_);
  }
  Mode ModeNow() {
    Mode mode{};
    EXPECT_EQ(drive_->GetMode(mode), Result::Ok);
    return mode;
  }
  Place PlaceNow() {
    Place place{-1, -1};
    EXPECT_EQ(drive_->CurrentPlace(place), Result::Ok);
    return place;
  }
  void ExpectAt(int track, Frames address) {
    const Place place = PlaceNow();
    EXPECT_EQ(place.track, track);
    EXPECT_EQ(place.address, address);
  }
  // Where the drive says its play will end: `want`, or nowhere when nothing plays. A drive
  // that cannot tell answers Unsupported.
  void ExpectPlayEnd(std::optional<Frames> want) {
    Frames end = -1;
    const Result result = drive_->PlayEnd(end);
    if (result == Result::Unsupported) return;
    if (!want) {
      EXPECT_EQ(result, Result::BadParameter) << "nothing plays";
      return;
    }
    EXPECT_EQ(result, Result::Ok);
    EXPECT_EQ(end, *want);
  }
  // Waits, on the clock, as long as a drive may take to spin a disc up after its door closed.
  void WaitWhileNotReady() {
    for (int step = 0; step < 300 && ModeNow() == Mode::NotReady; ++step) {
      bool ready = true;
      int count = -1;
      EXPECT_EQ(drive_->IsReady(ready), Result::Ok);
      EXPECT_FALSE(ready);
      EXPECT_EQ(drive_->TrackCount(count), Result::NotReady);
      Pass(100);
    }
  }

  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
  Maker maker_;
  std::unique_ptr<Drive> drive_;
};

template <typename Maker>
class cdaudioDriveContract : public DriveTest<Maker> {};
using ContractDrives = AsTypes<AllDrives>::type;
TYPED_TEST_SUITE(cdaudioDriveContract, ContractDrives);

TYPED_TEST(cdaudioDriveContract, ReadsTheCatalogueAndStartsAtTrackOne) {
  for (const Disc& disc : {kEnhanced, kMixed, kHiddenFirst, kOneTrack, kFull}) {
    SCOPED_TRACE(disc.name);
    Drive& drive = this->Load(disc);
    bool ready = false;
    ASSERT_EQ(drive.IsReady(ready), Result::Ok);
    EXPECT_TRUE(ready);
    int count = 0;
    ASSERT_EQ(drive.TrackCount(count), Result::Ok);
    ASSERT_EQ(count, static_cast<int>(disc.tracks.size()));
    const std::vector<Frames> starts = disc_image::TrackStarts(disc.tracks);
    for (int number = 1; number <= count; ++number) {
      const Track& want = disc.tracks[static_cast<std::size_t>(number) - 1];
      TrackInfo info;
      ASSERT_EQ(drive.Track(number, info), Result::Ok) << "track " << number;
      EXPECT_EQ(info.type, want.type) << "track " << number;
      EXPECT_EQ(info.start, starts[static_cast<std::size_t>(number) - 1]) << "track " << number;
      // From INDEX 01 to the next audio track's INDEX 01, as a drive's table of contents
      // gives it; a data track's pregap is neither's.
      const bool runsOn = number < count && want.type == TrackType::Audio &&
                          disc.tracks[static_cast<std::size_t>(number)].type == TrackType::Audio;
      EXPECT_EQ(info.length, want.length + (runsOn ? disc.tracks[static_cast<std::size_t>(number)].pregap : 0))
          << "track " << number;
    }
    for (int number : {0, -1, count + 1, kMaxTracks + 1}) {
      TrackInfo info{D, -7, -7};
      EXPECT_EQ(drive.Track(number, info), Result::BadParameter) << "track " << number;
      EXPECT_EQ(info.start, -7) << "a refused call leaves its answer alone";
    }
    Frames leadOut = 0;
    ASSERT_EQ(drive.LeadOut(leadOut), Result::Ok);
    EXPECT_EQ(leadOut, disc_image::ImageFrames(disc.tracks));

    EXPECT_EQ(this->ModeNow(), Mode::Stopped);
    this->ExpectAt(1, starts.front());
    this->ExpectPlayEnd(std::nullopt);
  }
}

TYPED_TEST(cdaudioDriveContract, PlaybackFollowsTheClockAndRestsOnItsLastFrame) {
  Drive& drive = this->Load(kEnhanced);
  ASSERT_EQ(drive.Play(0, 225), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectPlayEnd(225);
  this->ExpectAt(1, 0);
  this->Pass(1000);
  this->ExpectAt(1, 75);
  this->Pass(1200);  // in the pregap before track 2, which reads as the end of track 1
  this->ExpectAt(1, 165);
  this->Pass(400);
  this->ExpectAt(2, 195);
  // The last frame plays until a frame's time has passed over it.
  this->Pass(390);
  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectAt(2, 224);
  this->Pass(10);
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->ExpectAt(2, 224);
  this->ExpectPlayEnd(std::nullopt);
  this->Pass(5000);
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->ExpectAt(2, 224);
}

TYPED_TEST(cdaudioDriveContract, PlaybackEndsAtItsEndBeforeADataTrackOrAtTheLeadOut) {
  struct Case {
    const Disc& disc;
    Frames from, to;
    Frames end;
    int lastTrack;
  };
  const Case cases[] = {
      {kEnhanced, 0, 555, 330, 3},     // through a pregap, up to the data session's gap
      {kEnhanced, 265, 555, 330, 3},   // from inside the last audio track
      {kEnhanced, 20, 100, 100, 1},    // a `to` inside a track
      {kMixed, 0, 375, 75, 1},         // up to a data track right after
      {kMixed, 150, 375, 225, 3},      // up to the gap before a data track
      {kMixed, 160, 200, 200, 3},      // a `to` before that gap
      {kHiddenFirst, 0, 225, 225, 2},  // from the hidden pregap to the lead-out
      {kOneTrack, 224, 225, 225, 1},   // the disc's last frame alone
      {kFull, 0, 4 * 99, 4 * 99, 99},  // across every track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.disc.name) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
    Drive& drive = this->Load(c.disc);
    ASSERT_EQ(drive.Play(c.from, c.to), Result::Ok);
    this->ExpectPlayEnd(c.end);
    this->Pass((c.end - c.from) * 1000 / kFramesPerSecond + 14);
    EXPECT_EQ(this->ModeNow(), Mode::Stopped);
    this->ExpectAt(c.lastTrack, c.end - 1);
  }
}

TYPED_TEST(cdaudioDriveContract, ARefusedPlayOrSeekChangesNothing) {
  Drive& drive = this->Load(kMixed);
  ASSERT_EQ(drive.Play(0, 75), Result::Ok);
  this->Pass(200);
  struct Case {
    Frames from, to;
    Result result;
  };
  const Case cases[] = {
      {75, 375, Result::NotAudio},       // a data track
      {100, 375, Result::NotAudio},      // inside one
      {300, 375, Result::NotAudio},      // the data session
      {225, 375, Result::NotAudio},      // the gap before it: nothing to play there
      {299, 375, Result::NotAudio},      // the gap's last frame
      {-1, 75, Result::BadParameter},    // before the disc
      {375, 376, Result::BadParameter},  // at the lead-out
      {0, 376, Result::BadParameter},    // to past it
      {10, 10, Result::BadParameter},    // nothing between from and to
      {11, 10, Result::BadParameter},    // to before from
  };
  for (const Case& c : cases) EXPECT_EQ(drive.Play(c.from, c.to), c.result) << c.from << " to " << c.to;
  EXPECT_EQ(drive.Seek(-1), Result::BadParameter);
  EXPECT_EQ(drive.Seek(375), Result::BadParameter);

  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectAt(1, 15);
  this->ExpectPlayEnd(75);
  this->Pass(200);
  this->ExpectAt(1, 30);
}

TYPED_TEST(cdaudioDriveContract, SeekStopsAtThePlaceAndStaysThere) {
  struct Case {
    const Disc& disc;
    Frames address;
    int track;
  };
  const Case cases[] = {
      {kEnhanced, 0, 1},        // the start of the disc
      {kEnhanced, 200, 2},      // inside a track
      {kEnhanced, 165, 1},      // a pregap reads as the end of the track before it
      {kEnhanced, 480, 4},      // a data track: next track while stopped goes there
      {kEnhanced, 554, 4},      // the disc's last frame
      {kHiddenFirst, 0, 1},     // before track 1 reads as track 1
      {kFull, 98 * 4, 99},      // the 99th track
      {kFull, 50 * 4 + 3, 51},  // the last frame of a short track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.disc.name) + " at " + std::to_string(c.address));
    Drive& drive = this->Load(c.disc);
    ASSERT_EQ(drive.Play(disc_image::TrackStarts(c.disc.tracks).front(), 150), Result::Ok);
    this->Pass(100);
    ASSERT_EQ(drive.Seek(c.address), Result::Ok);
    EXPECT_EQ(this->ModeNow(), Mode::Stopped);
    this->ExpectAt(c.track, c.address);
    this->Pass(1000);
    EXPECT_EQ(this->ModeNow(), Mode::Stopped);
    this->ExpectAt(c.track, c.address);
    this->ExpectPlayEnd(std::nullopt);
  }
}

TYPED_TEST(cdaudioDriveContract, PauseAndStopKeepThePlaceForTheNextPlay) {
  Drive& drive = this->Load(kEnhanced);
  ASSERT_EQ(drive.Play(0, 555), Result::Ok);
  this->Pass(1000);
  ASSERT_EQ(drive.Pause(), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Paused);
  this->ExpectAt(1, 75);
  this->ExpectPlayEnd(std::nullopt);
  this->Pass(2000);
  ASSERT_EQ(drive.Pause(), Result::Ok) << "pausing again";
  EXPECT_EQ(this->ModeNow(), Mode::Paused);
  this->ExpectAt(1, 75);

  ASSERT_EQ(drive.Play(75, 555), Result::Ok);
  this->Pass(400);
  ASSERT_EQ(drive.Stop(), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->ExpectAt(1, 105);
  this->Pass(1000);
  ASSERT_EQ(drive.Stop(), Result::Ok) << "stopping again";
  ASSERT_EQ(drive.Pause(), Result::Ok) << "pausing what does not play";
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->ExpectAt(1, 105);

  ASSERT_EQ(drive.Play(105, 555), Result::Ok);
  this->Pass(200);
  ASSERT_EQ(drive.Pause(), Result::Ok);
  ASSERT_EQ(drive.Stop(), Result::Ok) << "stopping a pause";
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->ExpectAt(1, 120);
}

TYPED_TEST(cdaudioDriveContract, ANewPlayTakesOverAtOnce) {
  Drive& drive = this->Load(kEnhanced);
  ASSERT_EQ(drive.Play(0, 555), Result::Ok);
  this->Pass(500);
  ASSERT_EQ(drive.Play(190, 300), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectAt(2, 190);
  this->ExpectPlayEnd(300);
  this->Pass(400);
  this->ExpectAt(2, 220);
}

TYPED_TEST(cdaudioDriveContract, AnOpenDoorHoldsNoDiscUntilItClosesAgain) {
  Drive& drive = this->Load(kEnhanced);
  ASSERT_EQ(drive.Play(0, 555), Result::Ok);
  this->Pass(500);
  ASSERT_EQ(drive.OpenDoor(), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Open);
  bool ready = true;
  ASSERT_EQ(drive.IsReady(ready), Result::Ok);
  EXPECT_FALSE(ready);
  int count = 0;
  TrackInfo info;
  Frames address = 0;
  Place place;
  const std::vector<std::pair<const char*, std::function<Result()>>> calls = {
      {"TrackCount", [&] { return drive.TrackCount(count); }},
      {"Track", [&] { return drive.Track(1, info); }},
      {"LeadOut", [&] { return drive.LeadOut(address); }},
      {"CurrentPlace", [&] { return drive.CurrentPlace(place); }},
      {"Play", [&] { return drive.Play(0, 75); }},
      {"Seek", [&] { return drive.Seek(0); }},
      {"Stop", [&] { return drive.Stop(); }},
      {"Pause", [&] { return drive.Pause(); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), Result::NoDisc) << name;
  ASSERT_EQ(drive.OpenDoor(), Result::Ok) << "opening an open door";
  this->Pass(5000);
  EXPECT_EQ(this->ModeNow(), Mode::Open);

  ASSERT_EQ(drive.CloseDoor(), Result::Ok);
  this->WaitWhileNotReady();
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  ASSERT_EQ(drive.IsReady(ready), Result::Ok);
  EXPECT_TRUE(ready);
  this->ExpectAt(1, 0);
  ASSERT_EQ(drive.TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 4);
  ASSERT_EQ(drive.Track(2, info), Result::Ok);
  EXPECT_EQ(info.start, 180);
  this->ExpectPlayEnd(std::nullopt);  // the play before the door opened is gone
  ASSERT_EQ(drive.Play(180, 555), Result::Ok);
  this->Pass(400);
  this->ExpectAt(2, 210);
}

TYPED_TEST(cdaudioDriveContract, ClosingAClosedDoorOrTheChannelLeavesThePlayAlone) {
  Drive& drive = this->Load(kEnhanced);
  ASSERT_EQ(drive.Play(0, 555), Result::Ok);
  this->Pass(200);
  ASSERT_EQ(drive.CloseDoor(), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectAt(1, 15);

  drive.Close();
  this->Pass(200);
  ASSERT_EQ(drive.Open(), Result::Ok);
  EXPECT_EQ(this->ModeNow(), Mode::Playing);
  this->ExpectAt(1, 30);
  ASSERT_EQ(drive.Open(), Result::Ok) << "a second open";
  this->ExpectPlayEnd(330);
}

TYPED_TEST(cdaudioDriveContract, ADiscNoDriveCouldReadIsNeverReady) {
  for (const Disc& disc : {Disc{"no tracks", {}}, Disc{"an empty track", {{A, 75, 0}, {A, 0, 0}, {A, 75, 0}}},
                           Disc{"100 tracks", DiscTracks(kMaxTracks + 1, {A, 4, 0})}}) {
    SCOPED_TRACE(disc.name);
    Drive& drive = this->Load(disc);
    this->Pass(60'000);
    bool ready = false;
    const Result asked = drive.IsReady(ready);
    EXPECT_TRUE(asked == Result::NoDrive || (asked == Result::Ok && !ready));
    Mode mode{};
    if (drive.GetMode(mode) == Result::Ok) {
      EXPECT_TRUE(mode == Mode::NotReady || mode == Mode::Open);
    }
    int count = 0;
    EXPECT_NE(drive.TrackCount(count), Result::Ok);
    EXPECT_NE(drive.Play(0, 75), Result::Ok);
  }
}

// Everything a drive answers, in one line, so that two drives can be compared; where a play
// ends only when `withEnd`, since a drive may not be able to tell.
std::string Answers(Drive& drive, bool withEnd) {
  Mode mode{};
  bool ready = false;
  int count = -1;
  Place place{-1, -1};
  Frames end = -1;
  Frames leadOut = -1;
  std::ostringstream text;
  const Result modeResult = drive.GetMode(mode);
  const Result readyResult = drive.IsReady(ready);
  const Result countResult = drive.TrackCount(count);
  const Result placeResult = drive.CurrentPlace(place);
  const Result endResult = drive.PlayEnd(end);
  const Result leadOutResult = drive.LeadOut(leadOut);
  // Each answer as what it said when that was Ok, else as its result.
  auto said = [&](const char* name, Result result, const auto& value) {
    text << name << " ";
    if (result == Result::Ok) {
      text << value;
    } else {
      text << NameOf(result);
    }
  };
  said("mode", modeResult, NameOf(mode));
  said(", ready", readyResult, ready);
  said(", tracks", countResult, count);
  said(", place", placeResult, std::to_string(place.track) + ":" + std::to_string(place.address));
  if (withEnd) said(", end", endResult, end);
  said(", lead-out", leadOutResult, leadOut);
  return text.str();
}

template <typename Maker>
class cdaudioDriveSound : public DriveTest<Maker> {};
using SoundDrives = AsTypes<Only<PlaysSound, AllDrives>::type>::type;
TYPED_TEST_SUITE(cdaudioDriveSound, SoundDrives);

TYPED_TEST(cdaudioDriveSound, WhatIsHeardIsTheDiscFromThePlaceOn) {
  Drive& drive = this->Load(kEnhanced);
  // From inside track 1, across track 2's pregap, up to the data session's gap.
  ASSERT_EQ(drive.Play(20, 555), Result::Ok);
  for (int step = 0; step < 100 && this->ModeNow() == Mode::Playing; ++step) this->Pass(250);
  EXPECT_EQ(this->ModeNow(), Mode::Stopped);
  this->Pass(0);
  const std::string heard = this->maker_.Heard();
  EXPECT_EQ(heard.size(), static_cast<std::size_t>(330 - 20) * disc_image::kSectorBytes);
  EXPECT_TRUE(heard == AudioOf(20, 330)) << "not the disc's audio, frame for frame";
}

// The virtual drive is the model: on the same disc, with no spin-up, any other drive answers
// every command of a long random run as it does.
template <typename Maker>
class cdaudioDriveLikeTheModel : public DriveTest<Maker> {};
using ModelledDrives = AsTypes<Only<IsNotTheModel, AllDrives>::type>::type;
TYPED_TEST_SUITE(cdaudioDriveLikeTheModel, ModelledDrives);

TYPED_TEST(cdaudioDriveLikeTheModel, AnswersAsTheVirtualDriveDoesAtEveryStep) {
  const Disc discs[] = {kEnhanced, kMixed, kHiddenFirst};
  for (unsigned seed = 0; seed < 60; ++seed) {
    const Disc& disc = discs[seed % std::size(discs)];
    Drive& drive = this->Load(disc);
    VirtualDrive model({VirtualDiscOf(disc.tracks), StartState::Stopped, 0});
    const Frames leadOut = disc_image::ImageFrames(disc.tracks);

    std::mt19937 random(seed);
    auto pick = [&](Frames low, Frames high) { return std::uniform_int_distribution<Frames>(low, high)(random); };
    std::ostringstream log;
    for (int step = 0; step < 40; ++step) {
      std::string command;
      Result want = Result::Ok;
      Result got = Result::Ok;
      switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2: {
          const Frames from = pick(-2, leadOut + 2);
          const Frames to = pick(from - 2, leadOut + 2);
          command = "Play " + std::to_string(from) + " " + std::to_string(to);
          want = model.Play(from, to);
          got = drive.Play(from, to);
          break;
        }
        case 3: {
          const Frames address = pick(-2, leadOut + 2);
          command = "Seek " + std::to_string(address);
          want = model.Seek(address);
          got = drive.Seek(address);
          break;
        }
        case 4:
          command = "Stop";
          want = model.Stop();
          got = drive.Stop();
          break;
        case 5:
          command = "Pause";
          want = model.Pause();
          got = drive.Pause();
          break;
        case 6:
          command = "OpenDoor";
          want = model.OpenDoor();
          got = drive.OpenDoor();
          break;
        case 7:
          command = "CloseDoor";
          want = model.CloseDoor();
          got = drive.CloseDoor();
          this->WaitWhileNotReady();
          break;
        case 8:
          command = "Close, Open";
          model.Close();
          drive.Close();
          want = model.Open();
          got = drive.Open();
          break;
        default: {
          const platform::Millis ms = pick(0, 3000);
          command = "pass " + std::to_string(ms) + " ms";
          this->Pass(ms);
          break;
        }
      }
      Frames end = 0;
      const bool tellsEnd = drive.PlayEnd(end) != Result::Unsupported;
      const std::string wanted = Answers(model, tellsEnd);
      const std::string answered = Answers(drive, tellsEnd);
      log << command << ": " << NameOf(got) << "; " << answered << "\n";
      if (got != want || answered != wanted) {
        ADD_FAILURE() << disc.name << ", seed " << seed << ":\n"
                      << log.str() << "where the virtual drive answers " << NameOf(want) << "; " << wanted;
        return;
      }
    }
  }
}

}  // namespace
}  // namespace cdaudio
