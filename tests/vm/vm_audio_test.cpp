// Runs inside the virtual machine that run-vm.sh boots in its audio mode: the player's own
// drive code on the kernel's sr driver, against an audio CD drive of the kernel's SCSI
// target whose commands tcmu_drive.cpp answers. The tests run in the order written and
// share the one drive: each leaves it with the audio disc in, the door closed and no fault
// set, except the last, which unplugs it.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/cdaudio/disc/disc_medium.h"
#include "platform/cdaudio/reader/deemphasis.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"
#include "tests/vm/vm_discs.h"

namespace {

using cdaudio::Frames;
using cdaudio::Result;

constexpr char kDrive[] = "/dev/sr0";
constexpr int kAnswerLimitMs = 60000;

// The line to the drive's handler: one request, one answer.
class Handler {
 public:
  static Handler& Get() {
    static Handler handler;
    return handler;
  }
  std::map<std::string, std::string> Ask(const std::string& request) {
    std::printf("guest: asks the drive to %s\n", request.c_str());
    std::fflush(stdout);
    const std::string line = request + "\n";
    std::map<std::string, std::string> words;
    if (in_ < 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ADD_FAILURE() << "cannot write to the drive's handler";
      return words;
    }
    std::string answer;
    for (char c = 0;;) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, kAnswerLimitMs) != 1) {
        ADD_FAILURE() << "no answer from the drive to \"" << request << "\"";
        return words;
      }
      if (read(out_, &c, 1) != 1) continue;
      if (c == '\n') break;
      answer += c;
    }
    if (!answer.starts_with("ok")) ADD_FAILURE() << "the drive refused \"" << request << "\": " << answer;
    std::istringstream split(answer);
    for (std::string word; split >> word;) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) words[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return words;
  }

 private:
  Handler() : in_(Open("TIVRAL_VM_DRIVE_IN")), out_(Open("TIVRAL_VM_DRIVE_OUT")) {}
  static int Open(const char* variable) {
    const char* path = std::getenv(variable);
    return path ? open(path, O_RDWR | O_CLOEXEC) : -1;
  }
  int in_;
  int out_;
};

const vm_disc::Disc& DiscNamed(const std::string& name) {
  static const std::vector<vm_disc::Disc> discs = vm_disc::Discs();
  for (const vm_disc::Disc& disc : discs) {
    if (disc.name == name) return disc;
  }
  std::abort();
}

// The audio of the disc from `from` up to `to` as the drive holds it.
std::string AudioOf(Frames from, Frames to) {
  std::string audio(static_cast<std::size_t>(to - from) * cdaudio::kSectorBytes, '\0');
  for (Frames f = from; f < to; ++f) {
    disc_image::AddressFill(f, reinterpret_cast<std::uint8_t*>(audio.data()) + (f - from) * cdaudio::kSectorBytes);
  }
  return audio;
}

// `audio` from `from` on as a play sounds: a track mastered with pre-emphasis is heard
// de-emphasised, in one run of the filter across the sectors that follow one another.
std::string AsPlayed(const vm_disc::Disc& disc, Frames from, std::string audio) {
  const std::vector<Frames> starts = vm_disc::Starts(disc);
  cdaudio::Deemphasis filter;
  Frames filteredTo = -1;
  const auto count = static_cast<Frames>(audio.size() / cdaudio::kSectorBytes);
  for (Frames k = 0; k < count; ++k) {
    const Frames sector = from + k;
    const auto after = std::upper_bound(starts.begin(), starts.end(), sector);
    if (after == starts.begin()) continue;
    const auto track = static_cast<std::size_t>(after - starts.begin() - 1);
    if (track >= disc.text.size() || !disc.text[track].preEmphasis) continue;
    if (sector != filteredTo) filter.Reset();
    auto* bytes = reinterpret_cast<std::uint8_t*>(audio.data()) + k * cdaudio::kSectorBytes;
    constexpr int kSamples = cdaudio::kSectorBytes / 2;
    std::int16_t samples[kSamples];
    for (int i = 0; i < kSamples; ++i) samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    filter.Apply(samples, kSamples / 2);
    for (int i = 0; i < kSamples; ++i) {
      const auto value = static_cast<std::uint16_t>(samples[i]);
      bytes[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    filteredTo = sector + 1;
  }
  return audio;
}

// Where two byte strings first differ, as a disc address and sample.
std::string FirstDifference(const std::string& heard, const std::string& wanted) {
  std::size_t at = 0;
  while (at < heard.size() && at < wanted.size() && heard[at] == wanted[at]) ++at;
  if (at == heard.size() && at == wanted.size()) return "none";
  return "sector " + std::to_string(at / cdaudio::kSectorBytes) + " byte " +
         std::to_string(at % cdaudio::kSectorBytes) + " (heard " + std::to_string(heard.size()) + " bytes of " +
         std::to_string(wanted.size()) + ")";
}

class VmAudio : public ::testing::Test {
 protected:
  VmAudio() { Handler::Get().Ask("clear"); }
  ~VmAudio() override {
    if (!Said().empty()) std::printf("guest: the drive said on standard error:\n%s", Said().c_str());
    drive_.reset();
    Handler::Get().Ask("clear");
    if (Handler::Get().Ask("state")["disc"] != "audio") Handler::Get().Ask("disc audio");
  }

  cdaudio::DiscDrive& Drive() {
    if (!drive_) {
      drive_ = std::make_unique<cdaudio::DiscDrive>(kDrive, cdaudio::DiscMedium::Kind::Drive,
                                                    "file:'" + heard_.string() + "',raw", diagnostics_);
    }
    return *drive_;
  }
  // Waits, a poll period at a time on the clock, until the drive is ready; bounded in real time.
  bool ReadyWithin(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      bool ready = false;
      if (Drive().IsReady(ready) == Result::Ok && ready) return true;
      // A disc being read is waited for; then a poll period passes.
      Drive().AwaitDiscRead(std::chrono::duration_cast<std::chrono::milliseconds>(limit));
      clock_.Advance(1000);
    }
    return false;
  }
  std::string Heard() const { return testing_support::ReadFile(heard_); }
  std::string Said() const { return diagnostics_.str(); }

  testing_support::TempDir dir_;
  std::filesystem::path heard_ = dir_.path() / "heard.raw";
  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
  std::ostringstream diagnostics_;
  std::unique_ptr<cdaudio::DiscDrive> drive_;
};

TEST_F(VmAudio, TheTableOfContentsWithPreEmphasisCdTextMcnAndIsrcs) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  const std::vector<Frames> starts = vm_disc::Starts(disc);
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  int count = 0;
  ASSERT_EQ(Drive().TrackCount(count), Result::Ok);
  ASSERT_EQ(count, 3);
  for (int n = 1; n <= count; ++n) {
    cdaudio::TrackInfo info;
    ASSERT_EQ(Drive().Track(n, info), Result::Ok);
    const auto i = static_cast<std::size_t>(n - 1);
    EXPECT_EQ(info.type, cdaudio::TrackType::Audio) << n;
    EXPECT_EQ(info.start, starts[i]) << n;
    // A drive's table of contents does not tell where a pregap begins.
    EXPECT_EQ(info.start + info.length, i + 1 < starts.size() ? starts[i + 1] : vm_disc::LeadOut(disc)) << n;
    EXPECT_EQ(info.preEmphasis, disc.text[i].preEmphasis) << n;
  }
  Frames leadOut = 0;
  EXPECT_EQ(Drive().LeadOut(leadOut), Result::Ok);
  EXPECT_EQ(leadOut, vm_disc::LeadOut(disc));

  cdaudio::DiscText text;
  ASSERT_EQ(Drive().Text(text), Result::Ok);
  EXPECT_EQ(text.disc.title, disc.title);
  EXPECT_EQ(text.disc.performer, disc.performer);
  ASSERT_EQ(text.tracks.size(), disc.text.size());
  for (std::size_t i = 0; i < disc.text.size(); ++i) {
    EXPECT_EQ(text.tracks[i].title, disc.text[i].title) << i;
    EXPECT_EQ(text.tracks[i].performer, disc.text[i].performer) << i;
    // From the sub-channel, as READ SUB-CHANNEL answers it.
    EXPECT_EQ(text.Isrc(static_cast<int>(i) + 1), disc.text[i].isrc) << i;
  }
  EXPECT_EQ(text.catalogue, disc.mcn);
  EXPECT_EQ(Said(), "");
}

TEST_F(VmAudio, EveryTrackPlaysByteIdenticalAndGapless) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  const Frames end = vm_disc::LeadOut(disc);
  ASSERT_EQ(Drive().Play(0, end), Result::Ok);
  cdaudio::PlayOut(Drive(), clock_);
  EXPECT_EQ(Drive().PlayFault(), Result::Ok);
  const std::string heard = Heard();
  // Track 2 is mastered with pre-emphasis: it is heard de-emphasised.
  EXPECT_EQ(FirstDifference(heard, AsPlayed(disc, 0, AudioOf(0, end))), "none");
  // Played at a low, quiet speed: 4x, as the kernel asks for it in kB/s.
  EXPECT_EQ(Handler::Get().Ask("state")["speed"], std::to_string(4 * 177));
  EXPECT_EQ(Said(), "");
}

// A scan jumps on while playing: the drive is asked for its full speed for the jump, and
// for its quiet one again once the play has gone on a while.
TEST_F(VmAudio, AScanReadsAtFullSpeedAndThePlayAfterItQuietly) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  const Frames end = vm_disc::LeadOut(disc);
  auto speedAfter = [&](platform::Millis ms) {
    clock_.Advance(ms);
    EXPECT_TRUE(Drive().Reader().CatchUp(std::chrono::seconds(20)));
    return Handler::Get().Ask("state")["speed"];
  };
  ASSERT_EQ(Drive().Play(0, end), Result::Ok);
  EXPECT_EQ(speedAfter(250), std::to_string(4 * 177));
  ASSERT_EQ(Drive().Play(150, end), Result::Ok);
  // The kernel sends full speed as 0xFFFF.
  EXPECT_EQ(speedAfter(250), "65535");
  cdaudio::PlayOut(Drive(), clock_);
  EXPECT_EQ(Handler::Get().Ask("state")["speed"], std::to_string(4 * 177));
  EXPECT_EQ(Drive().PlayFault(), Result::Ok);
  EXPECT_EQ(Said(), "");
}

// Each READ CD displaced by up to a few samples: what is heard is the image in place.
TEST_F(VmAudio, JitterIsCorrected) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  Handler::Get().Ask("jitter 5");
  const Frames end = vm_disc::LeadOut(disc);
  ASSERT_EQ(Drive().Play(0, end), Result::Ok);
  cdaudio::PlayOut(Drive(), clock_);
  EXPECT_EQ(Drive().PlayFault(), Result::Ok);
  EXPECT_EQ(FirstDifference(Heard(), AsPlayed(disc, 0, AudioOf(0, end))), "none");
  EXPECT_EQ(Said(), "");
}

TEST_F(VmAudio, OnTheEnhancedCdTheAudioEndsAtTheFirstSessionsLeadOut) {
  Handler::Get().Ask("disc enhanced");
  const vm_disc::Disc& disc = DiscNamed("enhanced");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  int count = 0;
  ASSERT_EQ(Drive().TrackCount(count), Result::Ok);
  ASSERT_EQ(count, 3);
  cdaudio::TrackInfo second, data;
  ASSERT_EQ(Drive().Track(2, second), Result::Ok);
  ASSERT_EQ(Drive().Track(3, data), Result::Ok);
  EXPECT_EQ(data.type, cdaudio::TrackType::Data);
  EXPECT_EQ(second.start + second.length, vm_disc::AudioEnd(disc));
  EXPECT_EQ(Drive().Play(data.start, data.start + 10), Result::NotAudio);
  ASSERT_EQ(Drive().Play(0, vm_disc::LeadOut(disc)), Result::Ok);
  cdaudio::PlayOut(Drive(), clock_);
  EXPECT_EQ(FirstDifference(Heard(), AsPlayed(disc, 0, AudioOf(0, vm_disc::AudioEnd(disc)))), "none");
  EXPECT_EQ(Said(), "");
}

// A drive that answers NOT READY for seconds after its door closes (the kernel retrying
// each command meanwhile): the door command and the status after it answer at once.
TEST_F(VmAudio, ADiscSpinningUpHoldsNoCommand) {
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  Handler::Get().Ask("spinup 6");
  ASSERT_EQ(Drive().OpenDoor(), Result::Ok);
  ASSERT_EQ(Drive().CloseDoor(), Result::Ok);
  cdaudio::Mode mode = cdaudio::Mode::Stopped;
  EXPECT_EQ(Drive().GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, cdaudio::Mode::NotReady);
  bool ready = true;
  EXPECT_EQ(Drive().IsReady(ready), Result::Ok);
  EXPECT_FALSE(ready);
  // All of it answered while the disc still spins.
  EXPECT_EQ(Handler::Get().Ask("state")["ready"], "0");

  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(60)));
  EXPECT_EQ(Drive().GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, cdaudio::Mode::Stopped);
  int count = 0;
  EXPECT_EQ(Drive().TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Said(), "");
}

// A sector of track 2 that the drive answers with MEDIUM ERROR: a few times, then it reads;
// or never, and it alone plays as silence, said once.
TEST_F(VmAudio, AnUnreadableSectorIsSilenceThereAlone) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  constexpr Frames kBad = 260;
  struct Case {
    const char* name;
    int failures;  // 0: every read
  };
  for (const Case& c : {Case{"fails twice, then reads", 2}, Case{"never reads", 0}}) {
    SCOPED_TRACE(c.name);
    drive_.reset();
    diagnostics_.str("");
    std::filesystem::remove(heard_);
    Handler::Get().Ask("error " + std::to_string(kBad) + " " + std::to_string(c.failures));
    ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
    const Frames end = vm_disc::LeadOut(disc);
    ASSERT_EQ(Drive().Play(0, end), Result::Ok);
    cdaudio::PlayOut(Drive(), clock_);
    EXPECT_EQ(Drive().PlayFault(), Result::Ok);
    std::string wanted = AudioOf(0, end);
    if (c.failures == 0) {
      std::fill_n(wanted.begin() + kBad * cdaudio::kSectorBytes, cdaudio::kSectorBytes, '\0');
      const std::string said = Said();
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find("track 2"), std::string::npos) << said;
      EXPECT_NE(said.find("plays as silence"), std::string::npos) << said;
    } else {
      EXPECT_EQ(Said(), "");
    }
    EXPECT_EQ(FirstDifference(Heard(), AsPlayed(disc, 0, wanted)), "none");
    Handler::Get().Ask("clear");
  }
}

TEST_F(VmAudio, ADoorLockedByAnotherProgramIsSaidAndThePlayerRunsOn) {
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  Handler::Get().Ask("hold 1");
  EXPECT_EQ(Drive().OpenDoor(), Result::Error);
  EXPECT_EQ(Handler::Get().Ask("state")["tray"], "closed");
  const std::string said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("another program"), std::string::npos) << said;
  cdaudio::Mode mode = cdaudio::Mode::Open;
  EXPECT_EQ(Drive().GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, cdaudio::Mode::Stopped);

  // Let go of, the door opens.
  Handler::Get().Ask("hold 0");
  EXPECT_EQ(Drive().OpenDoor(), Result::Ok);
  EXPECT_EQ(Handler::Get().Ask("state")["tray"], "open");
  EXPECT_EQ(Drive().CloseDoor(), Result::Ok);
  EXPECT_TRUE(ReadyWithin(std::chrono::seconds(30)));
}

// Lets a play go on until it ends; false when it does not within 50 s of play.
bool PlaysUntilItEnds(cdaudio::DiscDrive& drive, platform::VirtualClock& clock, Result& state, cdaudio::Mode& mode) {
  for (int step = 0; step < 200; ++step) {
    clock.Advance(250);
    if (!drive.Reader().CatchUp(std::chrono::seconds(20))) return false;
    state = drive.GetMode(mode);
    if (state != Result::Ok || mode != cdaudio::Mode::Playing) return true;
  }
  return false;
}

TEST_F(VmAudio, TheDrivesButtonWhilePlayingIsSaidOnce) {
  const vm_disc::Disc& disc = DiscNamed("audio");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  ASSERT_EQ(Drive().Play(0, vm_disc::LeadOut(disc)), Result::Ok);
  Handler::Get().Ask("button");
  // cdio-paranoia has read all of this short disc ahead at the play's first read, and plays
  // on from what it holds; a skip makes it read the disc anew, and find the door open.
  clock_.Advance(250);
  ASSERT_TRUE(Drive().Reader().CatchUp(std::chrono::seconds(20)));
  ASSERT_EQ(Drive().Play(vm_disc::Starts(disc)[1], vm_disc::LeadOut(disc)), Result::Ok);
  Result state = Result::Ok;
  cdaudio::Mode mode = cdaudio::Mode::Playing;
  ASSERT_TRUE(PlaysUntilItEnds(Drive(), clock_, state, mode));
  clock_.Advance(1000);
  Drive().AwaitDiscRead(std::chrono::seconds(20));
  EXPECT_EQ(Drive().GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, cdaudio::Mode::Open);
  const std::string said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("door was opened"), std::string::npos) << said;
  EXPECT_EQ(Drive().CloseDoor(), Result::Ok);
  EXPECT_TRUE(ReadyWithin(std::chrono::seconds(30)));
}

// The emulated drive, each read of it taking `msPerSector` of the clock as a slow drive's
// reads take their time.
class TimedDrive final : public cdaudio::SectorSource {
 public:
  TimedDrive(std::unique_ptr<cdaudio::SectorSource> drive, platform::VirtualClock& clock, platform::Millis msPerSector)
      : drive_(std::move(drive)), clock_(clock), msPerSector_(msPerSector) {}
  Kind kind() const override { return drive_->kind(); }
  const cdaudio::DiscLayout& Layout() const override { return drive_->Layout(); }
  bool ReadAudio(Frames address, int count, std::uint8_t* out) override {
    clock_.Advance(msPerSector_ * count);
    return drive_->ReadAudio(address, count, out);
  }
  void ReadAtFullSpeed(bool full) override { drive_->ReadAtFullSpeed(full); }
  bool MediaChanged() override { return drive_->MediaChanged(); }
  bool Text(cdaudio::DiscText& text) const override { return drive_->Text(text); }

 private:
  std::unique_ptr<cdaudio::SectorSource> drive_;
  platform::VirtualClock& clock_;
  const platform::Millis msPerSector_;
};

// A drive at half the speed of play (a sector plays for 13.3 ms and reads in 27): the play
// fails, said once, rather than ending as if it had been heard whole.
TEST_F(VmAudio, ADriveSlowerThanThePlayFailsItSaidOnce) {
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  const cdaudio::DiscDrive::SourceOpener slow = [this](const std::string& source,
                                                       std::string& error) -> std::unique_ptr<cdaudio::SectorSource> {
    std::unique_ptr<cdaudio::SectorSource> drive =
        cdaudio::DiscMedium::Open(source, cdaudio::DiscMedium::Kind::Drive, error);
    if (!drive) return nullptr;
    return std::make_unique<TimedDrive>(std::move(drive), clock_, 27);
  };
  drive_ = std::make_unique<cdaudio::DiscDrive>(kDrive, cdaudio::DiscMedium::Kind::Drive, slow,
                                                "file:'" + heard_.string() + "',raw", diagnostics_);
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  ASSERT_EQ(Drive().Play(0, 5 * cdaudio::kFramesPerSecond), Result::Ok);
  Result fault = Result::Ok;
  cdaudio::Mode mode = cdaudio::Mode::Playing;
  for (int step = 0; step < 200 && fault == Result::Ok && mode == cdaudio::Mode::Playing; ++step) {
    clock_.Advance(250);
    ASSERT_TRUE(Drive().Reader().CatchUp(std::chrono::seconds(20)));
    fault = Drive().PlayFault();
    ASSERT_EQ(Drive().GetMode(mode), Result::Ok);
  }
  EXPECT_EQ(fault, Result::ReadFailed) << "the play was not failed (mode " << static_cast<int>(mode) << ")";
  const std::string said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("slower than it plays"), std::string::npos) << said;
  EXPECT_EQ(Drive().Stop(), Result::Ok);
  drive_.reset();
}

TEST_F(VmAudio, ADataDiscPlaysNothing) {
  Handler::Get().Ask("disc data");
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  cdaudio::TrackInfo info;
  ASSERT_EQ(Drive().Track(1, info), Result::Ok);
  EXPECT_EQ(info.type, cdaudio::TrackType::Data);
  EXPECT_FALSE(info.preEmphasis);
  EXPECT_EQ(Drive().Play(0, 75), Result::NotAudio);
  EXPECT_FALSE(std::filesystem::exists(heard_));
}

// Last: the drive does not come back.
TEST_F(VmAudio, ADriveUnpluggedWhilePlayingIsSaidOnce) {
  ASSERT_TRUE(ReadyWithin(std::chrono::seconds(30)));
  ASSERT_EQ(Drive().Play(0, vm_disc::LeadOut(DiscNamed("audio"))), Result::Ok);
  // Unplugged once the play is under way.
  clock_.Advance(250);
  ASSERT_TRUE(Drive().Reader().CatchUp(std::chrono::seconds(20)));
  Handler::Get().Ask("unplug");
  Result state = Result::Ok;
  cdaudio::Mode mode = cdaudio::Mode::Playing;
  ASSERT_TRUE(PlaysUntilItEnds(Drive(), clock_, state, mode)) << "the play went on";
  // From then on it does not respond, and says nothing more.
  for (int i = 0; i < 3; ++i) {
    clock_.Advance(1000);
    Drive().AwaitDiscRead(std::chrono::seconds(20));
    EXPECT_EQ(Drive().GetMode(mode), Result::NoDrive);
  }
  const std::string said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("plugged in"), std::string::npos) << said;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // In the order written: the tests share one drive.
  GTEST_FLAG_SET(shuffle, false);
  const int result = RUN_ALL_TESTS();
  // The host waits for this line to end the machine.
  const int host = open(std::getenv("TIVRAL_VM_CONTROL") ? std::getenv("TIVRAL_VM_CONTROL") : "/dev/null", O_WRONLY);
  if (host >= 0 && write(host, "done\n", 5) != 5) std::printf("guest: cannot tell the host we are done\n");
  return result;
}
