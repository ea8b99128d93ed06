// Runs inside the virtual machine that run-vm.sh boots: the player's own libcdio drive on a
// real kernel's sr driver, against QEMU's emulated drive, which the host works by hand
// when asked. The tests run in the order written and share the one drive: each leaves it
// with disc "a" in and the tray closed, except the last, which unplugs it.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/cdaudio/device_select.h"
#include "platform/cdaudio/disc/disc_medium.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"

namespace {

constexpr char kDrive[] = "/dev/sr0";
// How long the host may take over one hand on the drive, and the drive over a state it was
// brought to; generous for an emulated machine on a busy host.
constexpr auto kRealLimit = std::chrono::seconds(60);
constexpr int kHostReplyLimitMs = 180000;

// The line to the host: one request, one answer, on the virtio-serial port.
class Host {
 public:
  static Host& Get() {
    static Host host;
    return host;
  }

  // The host's answer without its leading "ok"; a refused request fails the test.
  std::string Ask(const std::string& request) {
    std::printf("guest: asks the host to %s\n", request.c_str());
    std::fflush(stdout);
    const std::string line = request + "\n";
    if (fd_ < 0 || write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      ADD_FAILURE() << "cannot write to the host's port " << Port();
      return {};
    }
    std::string answer;
    char c = 0;
    while (true) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, kHostReplyLimitMs) != 1) {
        ADD_FAILURE() << "no answer from the host to \"" << request << "\" within " << kHostReplyLimitMs / 1000 << " s";
        return {};
      }
      if (read(fd_, &c, 1) != 1) continue;
      if (c == '\n') break;
      answer += c;
    }
    std::printf("guest: the host answers: %s\n", answer.c_str());
    if (!answer.starts_with("ok")) ADD_FAILURE() << "the host refused \"" << request << "\": " << answer;
    return answer.size() > 3 ? answer.substr(3) : std::string();
  }

  // Says the tests are over; the host answers nothing more.
  void Done() {
    if (fd_ >= 0 && write(fd_, "done\n", 5) != 5) std::printf("guest: cannot tell the host we are done\n");
  }

  // The drive as QMP sees it: tray, medium, sectors, locked.
  std::map<std::string, std::string> State() {
    std::map<std::string, std::string> state;
    std::istringstream words(Ask("state"));
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      if (equals != std::string::npos) state[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return state;
  }

 private:
  Host() : fd_(open(Port(), O_RDWR | O_CLOEXEC)) {}
  static const char* Port() {
    const char* port = std::getenv("TIVRAL_VM_CONTROL");
    return port ? port : "/dev/null";
  }
  int fd_;
};

std::string Controller() {
  const char* controller = std::getenv("TIVRAL_VM_CONTROLLER");
  return controller ? controller : "";
}

// "mm:ss:ff" of a length in frames, as the device writes it.
std::string Msf(long frames) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", frames / 75 / 60, frames / 75 % 60, frames % 75);
  return text;
}

struct Reply {
  MCIERROR error;
  std::string text;
};

// One command through the command-string interface, shown on the console.
Reply Send(const std::string& command) {
  char text[128] = "";
  const MCIERROR error = mciSendStringA(command.c_str(), text, sizeof text, nullptr);
  std::printf("guest: %-40s -> \"%s\" %u\n", command.c_str(), text, static_cast<unsigned>(error));
  std::fflush(stdout);
  return {error, text};
}
std::string Answer(const std::string& command) { return Send(command).text; }

// Puts disc `a` in the drive, tray closed, as each test expects to find it.
void DiscAInDrive() {
  auto state = Host::Get().State();
  if (state["medium"] != "a") {
    Host::Get().Ask("insert a");
  } else if (state["tray"] != "closed") {
    Host::Get().Ask("close-tray");
  }
}

class VmDrive : public ::testing::Test {
 protected:
  VmDrive() {
    DiscAInDrive();
    sectors_ = std::stol(Host::Get().State()["sectors"]);
  }
  ~VmDrive() override {
    if (!FaultLines().empty()) std::printf("guest: the drive said on standard error:\n%s", FaultLines().c_str());
    mci_testing::ReloadEnvironment();
    // Whatever a failed test left: the user's right to the node, disc a.
    chmod(kDrive, 0660);
    DiscAInDrive();
  }

  // A drive of the player's own on the device node, as the program makes it, whose fault
  // lines this test reads.
  void UseOwnDrive() {
    mci_testing::ReloadEnvironment();
    drive_ = std::make_unique<cdaudio::DiscDrive>(kDrive, cdaudio::DiscMedium::Kind::Drive, "null", diagnostics_);
    mci_testing::InstallDrive(drive_.get());
  }

  // Lets a poll period pass, then asks.
  Reply Later(const std::string& command) {
    clock_.Advance(1000);
    return Send(command);
  }
  // Asks again, a poll period apart, until the answer is `wanted`; bounded in real time.
  bool Becomes(const std::string& command, const std::string& wanted) {
    const auto end = std::chrono::steady_clock::now() + kRealLimit;
    std::string last;
    while (std::chrono::steady_clock::now() < end) {
      last = Later(command).text;
      if (last == wanted) return true;
    }
    ADD_FAILURE() << "\"" << command << "\" never answered \"" << wanted << "\" within " << kRealLimit.count()
                  << " s; last \"" << last << "\"";
    return false;
  }

  std::string FaultLines() const { return diagnostics_.str(); }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
  long sectors_ = 0;
  std::ostringstream diagnostics_;
  std::unique_ptr<cdaudio::DiscDrive> drive_;
  testing_support::ScopedEnv device_{"CDAUDIO_DEVICE", std::nullopt};
};

TEST_F(VmDrive, LibcdioFindsTheDriveAsSr0AndReadsTheDataDisc) {
  std::string found;
  ASSERT_TRUE(cdaudio::FindDefaultCdDrive(found));
  EXPECT_EQ(found, kDrive);
  // No CDAUDIO_DEVICE: the drive libcdio finds, as the program opens it.
  mci_testing::ReloadEnvironment();
  EXPECT_EQ(Send("open cdaudio shareable").error, MCIERR_NONE);
  EXPECT_EQ(Answer("status cdaudio mode"), "stopped");
  EXPECT_EQ(Answer("status cdaudio ready"), "true");
  EXPECT_EQ(Answer("status cdaudio number of tracks wait"), "1");
  EXPECT_EQ(Answer("status cdaudio type track 1"), "other");
  EXPECT_EQ(Send("set cdaudio time format msf wait").error, MCIERR_NONE);
  EXPECT_EQ(Answer("status cdaudio length track 1 wait"), Msf(sectors_));
  EXPECT_EQ(Answer("status cdaudio length"), Msf(sectors_));
  EXPECT_EQ(Answer("status cdaudio position wait"), "00:02:00");
}

TEST_F(VmDrive, ADataDiscPlaysNothing) {
  const std::filesystem::path heard = "/tmp/heard.raw";
  testing_support::ScopedEnv output("CDAUDIO_OUTPUT", "file:'" + heard.string() + "',raw");
  mci_testing::ReloadEnvironment();
  EXPECT_EQ(Send("set cdaudio time format tmsf").error, MCIERR_NONE);
  for (const char* play :
       {"play cdaudio", "play cdaudio from 1", "play cdaudio from 1 wait", "play cdaudio from 1:00:00:1"}) {
    EXPECT_EQ(Send(play).error, MCIERR_NOT_AUDIO) << play;
  }
  EXPECT_EQ(Later("status cdaudio mode").text, "stopped");
  EXPECT_EQ(Answer("status cdaudio position"), "01:00:00:00");
  EXPECT_EQ(Send("seek cdaudio to 1").error, MCIERR_NONE);
  EXPECT_EQ(Later("status cdaudio mode").text, "stopped");
  // The sound output is opened by the first play that has audio to play: never here.
  EXPECT_FALSE(std::filesystem::exists(heard));
}

TEST_F(VmDrive, DoorCommandsMoveTheTray) {
  UseOwnDrive();
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  std::printf("guest: the door while the drive is open: locked=%s\n", Host::Get().State()["locked"].c_str());

  EXPECT_EQ(Send("set cdaudio door open wait").error, MCIERR_NONE);
  EXPECT_EQ(Host::Get().State()["tray"], "open");
  EXPECT_EQ(Answer("status cdaudio mode"), "open");
  EXPECT_EQ(Answer("status cdaudio ready"), "false");
  EXPECT_EQ(Send("status cdaudio number of tracks").error, MCIERR_NO_DISC);
  // Opening an open door is done already.
  EXPECT_EQ(Send("set cdaudio door open wait").error, MCIERR_NONE);
  EXPECT_EQ(Host::Get().State()["tray"], "open");

  EXPECT_EQ(Send("set cdaudio door closed wait").error, MCIERR_NONE);
  EXPECT_EQ(Host::Get().State()["tray"], "closed");
  // The disc is read off the calling thread: not ready for as long as it spins up.
  EXPECT_TRUE(Becomes("status cdaudio mode", "stopped"));
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  EXPECT_EQ(Answer("status cdaudio length track 1"), Msf(sectors_));
  EXPECT_EQ(FaultLines(), "");
}

TEST_F(VmDrive, ATrayOpenedByHandReadsOpenOnceLookedAt) {
  UseOwnDrive();
  EXPECT_EQ(Answer("status cdaudio mode"), "stopped");
  Host::Get().Ask("open-tray");
  // The drive is looked at off the calling thread; on a busy machine that may take longer
  // than a status waits, and it answers not ready meanwhile.
  EXPECT_TRUE(Becomes("status cdaudio mode", "open"));
  EXPECT_EQ(Answer("status cdaudio ready"), "false");

  Host::Get().Ask("close-tray");
  EXPECT_TRUE(Becomes("status cdaudio mode", "stopped"));
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  EXPECT_EQ(Answer("status cdaudio length track 1"), Msf(sectors_));
  EXPECT_EQ(FaultLines(), "");
}

TEST_F(VmDrive, AMediumChangedByHandIsANewDisc) {
  UseOwnDrive();
  EXPECT_EQ(Answer("status cdaudio length track 1"), Msf(sectors_));
  Host::Get().Ask("insert b");
  const long other = std::stol(Host::Get().State()["sectors"]);
  ASSERT_NE(other, sectors_);
  EXPECT_TRUE(Becomes("status cdaudio length track 1", Msf(other)));
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  EXPECT_EQ(Answer("status cdaudio mode"), "stopped");
  EXPECT_EQ(FaultLines(), "");
}

TEST_F(VmDrive, AnEmptyDriveAnswersAsOneWithoutADiscUntilADiscGoesIn) {
  UseOwnDrive();
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  Host::Get().Ask("remove-medium");
  EXPECT_EQ(Host::Get().State()["tray"], "closed");
  auto expectNoDisc = [&] {
    EXPECT_EQ(Answer("status cdaudio mode"), "open");
    EXPECT_EQ(Answer("status cdaudio ready"), "false");
    const Reply tracks = Send("status cdaudio number of tracks");
    EXPECT_EQ(tracks.error, MCIERR_NO_DISC);
    EXPECT_EQ(tracks.text, "");
    EXPECT_EQ(Send("play cdaudio").error, MCIERR_NO_DISC);
  };
  EXPECT_TRUE(Becomes("status cdaudio mode", "open"));
  expectNoDisc();
  // As a program that starts while the drive is empty finds it.
  UseOwnDrive();
  expectNoDisc();
  EXPECT_EQ(Later("status cdaudio mode").text, "open");

  Host::Get().Ask("insert a");
  EXPECT_TRUE(Becomes("status cdaudio mode", "stopped"));
  EXPECT_EQ(Answer("status cdaudio ready"), "true");
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  EXPECT_EQ(Answer("status cdaudio length track 1"), Msf(sectors_));
  EXPECT_EQ(FaultLines(), "");
}

TEST_F(VmDrive, ADriveThatCannotBeOpenedDoesNotRespondUntilItCan) {
  // The node is the test user's: taking its own right away makes the drive unreadable, as
  // for a user who lost the drive's group.
  ASSERT_EQ(chmod(kDrive, 0), 0);
  UseOwnDrive();
  for (int i = 0; i < 3; ++i) {
    const Reply mode = Later("status cdaudio mode");
    EXPECT_EQ(mode.error, MCIERR_NO_ANSWER);
    EXPECT_EQ(mode.text, "");
    EXPECT_EQ(Send("status cdaudio number of tracks").error, MCIERR_NO_ANSWER);
  }
  EXPECT_EQ(Send("open cdaudio shareable").error, MCIERR_NO_ANSWER);
  ASSERT_EQ(chmod(kDrive, 0660), 0);
  EXPECT_TRUE(Becomes("status cdaudio mode", "stopped"));
  EXPECT_EQ(Answer("status cdaudio number of tracks"), "1");
  const std::string lines = FaultLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_TRUE(lines.starts_with("tivral: CDAUDIO_DEVICE: /dev/sr0: cannot open the drive")) << lines;
}

// The whole program on the headless backend, opening the drive libcdio finds.
class VmPlayer : public SpineTest {
 protected:
  VmPlayer() : output_("CDAUDIO_OUTPUT", "null") {
    if (std::filesystem::exists(kDrive)) DiscAInDrive();
    mci_testing::ReloadEnvironment();
  }
  ~VmPlayer() override {
    mci_testing::ReloadEnvironment();
    if (std::filesystem::exists(kDrive)) DiscAInDrive();
  }
  // What each sending of `command` got, as traced: the reply, a tab, the result code.
  std::vector<std::string> Traced(const std::string& command) const {
    std::vector<std::string> found;
    for (const std::string& line : testing_support::Lines(testing_support::ReadFile(config_.path() / "trace.txt"))) {
      if (line.substr(0, line.find('\t')) == command) found.push_back(line.substr(line.find('\t') + 1));
    }
    return found;
  }
  testing_support::ScopedEnv output_;
};

TEST_F(VmPlayer, StartsOnTheDriveAndItsStopButtonCyclesTheRealDoor) {
  int tracks = -1;
  std::string label, length, firstCaption, playCaption, openCaption, openTray, closedTray, afterArrival;
  std::string byHandCaption, byHandDisplay, backCaption;
  std::vector<std::string> opened, closed;
  user.At(1000, [&] {
    tracks = Player().m_nTracks;
    label = Player().m_tracks[1].label;
    length = Player().m_tracks[1].length;
    firstCaption = backend.TextOf(IDC_STOP);
  });
  // Play on a disc with no audio: the drive refuses, the player goes on.
  user.Click(1500, IDC_PLAY);
  user.At(2500, [&] { playCaption = backend.TextOf(IDC_STOP); });
  SentBy(3000, opened, [&] {
    Player().OnStopEject();
    openTray = Host::Get().State()["tray"];
  });
  user.At(4500, [&] { openCaption = backend.TextOf(IDC_STOP); });
  SentBy(5000, closed, [&] {
    Player().OnStopEject();
    closedTray = Host::Get().State()["tray"];
  });
  user.At(7500, [&] { afterArrival = backend.TextOf(IDC_STOP); });
  // The tray pushed open by hand and closed again: the poll follows the drive.
  user.At(8000, [&] { Host::Get().Ask("open-tray"); });
  user.At(9500, [&] {
    byHandCaption = backend.TextOf(IDC_STOP);
    byHandDisplay = backend.TextOf(IDC_DISPLAY);
    Host::Get().Ask("close-tray");
  });
  user.At(11500, [&] { backCaption = backend.TextOf(IDC_STOP); });
  user.Key(12000, VK_ESCAPE);
  RunPlayer();

  // The readiness wait ended at its first query; nothing was said.
  EXPECT_TRUE(backend.MessageBoxes().empty());
  const auto ready = Traced("status cdaudio ready");
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.front(), "true\t0");
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(label, "Data Track");
  EXPECT_EQ(length, "");
  EXPECT_EQ(firstCaption, "o");
  for (const std::string& play : Traced("play cdaudio")) EXPECT_NE(play, "\t0");
  EXPECT_EQ(playCaption, "o");

  EXPECT_EQ(opened, (std::vector<std::string>{"status cdaudio mode", "set cdaudio door open wait"}));
  EXPECT_EQ(openTray, "open");
  EXPECT_EQ(openCaption, "c");
  EXPECT_EQ(closed, (std::vector<std::string>{"status cdaudio mode", "set cdaudio door closed wait"}));
  EXPECT_EQ(closedTray, "closed");
  // The next ticks find the disc back: from track 1, which has no audio to play.
  const auto commands = Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "seek cdaudio to 1"), commands.end());
  const auto fromOne = Traced("play cdaudio from 1");
  ASSERT_FALSE(fromOne.empty());
  EXPECT_NE(fromOne.back(), "\t0");
  EXPECT_EQ(afterArrival, "o");

  EXPECT_EQ(byHandCaption, "c");
  EXPECT_EQ(byHandDisplay, "");
  EXPECT_EQ(backCaption, "o");
  EXPECT_EQ(Traced("play cdaudio from 1").size(), 2u);
  EXPECT_EQ(commands.back(), "close cdaudio");
}

// Last: the drive is gone for good afterwards.
class VmUnplug : public VmPlayer {};

TEST_F(VmUnplug, TheDriveUnpluggedWhileThePlayerRunsStopsAnsweringAndThePlayerGoesOn) {
  if (Controller() != "scsi") GTEST_SKIP() << "an IDE drive cannot be unplugged; the SCSI run does this";
  // The player's drive, made as the program makes it, with its fault lines kept here.
  std::ostringstream diagnostics;
  cdaudio::DiscDrive own(kDrive, cdaudio::DiscMedium::Kind::Drive, "null", diagnostics);
  mci_testing::InstallDrive(&own);
  int tracks = -1;
  bool gone = false;
  std::string before, after, track;
  user.At(1000, [&] {
    tracks = Player().m_nTracks;
    before = backend.TextOf(IDC_STOP);
    Host::Get().Ask("unplug");
    // The kernel takes the node away once it has dropped the device.
    const auto end = std::chrono::steady_clock::now() + kRealLimit;
    while (!(gone = !std::filesystem::exists(kDrive)) && std::chrono::steady_clock::now() < end) {
      pollfd none{-1, 0, 0};
      poll(&none, 0, 10);
    }
  });
  user.At(3500, [&] {
    after = backend.TextOf(IDC_STOP);
    track = backend.TextOf(IDC_TRACK);
  });
  // Play waits for a ready drive, in vain, and says so; stop finds nothing to do.
  user.Click(4000, IDC_PLAY);
  user.Click(6000, IDC_STOP);
  user.Key(7000, VK_ESCAPE);
  RunPlayer();

  ASSERT_TRUE(gone) << "the kernel kept " << kDrive << " for " << kRealLimit.count() << " s";
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(before, "o");
  // A drive that answers nothing reads as neither playing, stopped nor open.
  EXPECT_EQ(after, "o");
  EXPECT_EQ(track, "0 ");
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].request.text, "Error: Timeout waiting for status ready = true");
  for (const std::string& mode : Traced("status cdaudio mode")) {
    EXPECT_TRUE(mode == "stoppe\t0" || mode == "\t14") << mode;  // capacity 7
  }
  EXPECT_EQ(Traced("status cdaudio mode").back(), "\t14");
  EXPECT_EQ(Commands().back(), "close cdaudio");

  // Opening the channel again, or working the door, finds no drive either.
  for (const char* command : {"open cdaudio shareable", "status cdaudio mode", "status cdaudio number of tracks",
                              "set cdaudio door open wait", "set cdaudio door closed wait", "status cdaudio ready"}) {
    const Reply reply = Send(command);
    EXPECT_EQ(reply.error, MCIERR_NO_ANSWER) << command;
    EXPECT_EQ(reply.text, "") << command;
  }
  std::printf("guest: the drive said on standard error:\n%s", diagnostics.str().c_str());
  EXPECT_EQ(diagnostics.str(), "tivral: CDAUDIO_DEVICE: /dev/sr0: no such drive (is it plugged in?); " +
                                   std::string(cdaudio::kHowToChooseDevice) + "\n");
}

class VmUnpluggedPlayer : public VmPlayer {};

TEST_F(VmUnpluggedPlayer, StartsWithoutTheDriveAndGoesOn) {
  if (Controller() != "scsi") GTEST_SKIP() << "only after the SCSI drive was unplugged";
  ASSERT_FALSE(std::filesystem::exists(kDrive));
  testing_support::ScopedEnv device("CDAUDIO_DEVICE", kDrive);
  mci_testing::ReloadEnvironment();
  std::string display;
  bool running = false;
  user.At(3000, [&] {
    display = backend.TextOf(IDC_DISPLAY);
    running = true;
  });
  user.Key(3001, VK_ESCAPE);
  RunPlayer();
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].request.caption, "Could not open CDAUDIO device");
  EXPECT_EQ(display, "No response");
  EXPECT_TRUE(running);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // In the order written: the tests share one drive.
  GTEST_FLAG_SET(shuffle, false);
  const int result = RUN_ALL_TESTS();
  Host::Get().Done();
  return result;
}
