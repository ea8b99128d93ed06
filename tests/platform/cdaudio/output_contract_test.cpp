// Every sound output against the one contract of AudioOutput. Outputs with no clock of their
// own (memory, ALSA's null and file PCMs) run on a virtual clock; PulseAudio on the system
// clock, against a server of the test's own with one null sink.
//
// A maker is a default-constructible class with:
//
//   std::unique_ptr<AudioOutput> Open();
//   void Pass(AudioOutput& output, int ms);
//       Lets `ms` of the output's time go by (a virtual clock advances; a server's plays).
//
// and, where what it plays can be listened to:
//
//   std::string HeardAfter(std::unique_ptr<AudioOutput> output);
//       Closes the output and answers what it played.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/cdaudio/outputs/memory_output.h"
#include "platform/cdaudio/outputs/pulse_output.h"
#include "platform/clock.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace cdaudio {
namespace {

// A pattern no two nearby samples share, so that a sample lost, doubled or moved shows.
std::vector<std::uint8_t> Pattern(long samples) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(samples) * kBytesPerSample);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Outputs that keep time by the platform clock: it is a virtual one here.
class VirtualTime {
 public:
  void Pass(AudioOutput&, int ms) { clock_.Advance(ms); }

 private:
  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
};

class MemoryMaker : public VirtualTime {
 public:
  std::unique_ptr<AudioOutput> Open() {
    auto output = std::make_unique<MemoryOutput>();
    memory_ = output.get();
    return output;
  }
  std::string HeardAfter(std::unique_ptr<AudioOutput> output) {
    const std::vector<std::uint8_t> heard = memory_->Heard();
    output.reset();
    return std::string(heard.begin(), heard.end());
  }

 private:
  MemoryOutput* memory_ = nullptr;
};

class AlsaNullMaker : public VirtualTime {
 public:
  std::unique_ptr<AudioOutput> Open() {
    std::string error;
    std::unique_ptr<AudioOutput> output = AudioOutput::Open("alsa:null", error);
    EXPECT_TRUE(output) << error;
    return output;
  }
};

class AlsaFileMaker : public VirtualTime {
 public:
  std::unique_ptr<AudioOutput> Open() {
    std::string error;
    std::unique_ptr<AudioOutput> output =
        AudioOutput::Open("alsa:file:'" + (dir_.path() / "heard.raw").string() + "',raw", error);
    EXPECT_TRUE(output) << error;
    return output;
  }
  std::string HeardAfter(std::unique_ptr<AudioOutput> output) {
    output.reset();
    return testing_support::ReadFile(dir_.path() / "heard.raw");
  }

 private:
  testing_support::TempDir dir_;
};

// A PulseAudio server of the test's own, for the whole suite: its files in a folder of its
// own, a null sink at the disc's rate, and no client that could start another.
class PulseServer {
 public:
  PulseServer() {
    const std::string root = dir_.path().string();
    const std::string socket = root + "/native";
    testing_support::WriteFile(dir_.path() / "client.conf", "autospawn = no\n");
    std::vector<std::string> environment = {"HOME=" + root, "XDG_CONFIG_HOME=" + root, "XDG_RUNTIME_DIR=" + root,
                                            "PATH=/usr/bin:/bin"};
    std::vector<std::string> arguments = {"pulseaudio",
                                          "--daemonize=no",
                                          "-n",
                                          "--exit-idle-time=-1",
                                          "--log-target=stderr",
                                          "--log-level=error",
                                          "--load=module-null-sink sink_name=heard rate=44100 format=s16le channels=2",
                                          "--load=module-native-protocol-unix socket=" + socket};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    server_.emplace("PULSE_SERVER", "unix:" + socket);
    config_.emplace("PULSE_CLIENTCONFIG", (dir_.path() / "client.conf").string());
  }
  ~PulseServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  testing_support::TempDir dir_;
  pid_t pid_ = -1;
  std::optional<testing_support::ScopedEnv> server_;
  std::optional<testing_support::ScopedEnv> config_;
};

class PulseMaker {
 public:
  static void SetUpTestSuite() { server_ = std::make_unique<PulseServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  std::unique_ptr<AudioOutput> Open() {
    if (!server_->Started()) return nullptr;
    // A server just started answers within seconds; until it has made its socket, a try
    // is refused at once.
    std::string error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      if (std::unique_ptr<AudioOutput> output = AudioOutput::Open("pulse", error)) return output;
      poll(nullptr, 0, 50);
    }
    ADD_FAILURE() << "the test's own PulseAudio server did not answer within 30 s: " << error;
    return nullptr;
  }
  void Pass(AudioOutput& output, int ms) {
    const int wake = eventfd(0, EFD_CLOEXEC);
    output.Wait(wake, ms, false);
    close(wake);
  }

 private:
  static inline std::unique_ptr<PulseServer> server_;
};

template <typename Maker>
class cdaudioOutputContract : public testing::Test {
 public:
  static void SetUpTestSuite() {
    if constexpr (requires { Maker::SetUpTestSuite(); }) Maker::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if constexpr (requires { Maker::TearDownTestSuite(); }) Maker::TearDownTestSuite();
  }

 protected:
  void SetUp() override {
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    output_ = maker_.Open();
    if (!output_) GTEST_SKIP() << "no output to test";
  }
  void TearDown() override { close(wake_); }

  // Writes all of `data` as the output takes it, letting its time pass when it is full;
  // false when it never took the rest within `limitMs` of its time.
  bool WriteAll(const std::vector<std::uint8_t>& data, int limitMs) {
    const long samples = static_cast<long>(data.size() / kBytesPerSample);
    long done = 0;
    for (int passed = 0; done < samples && passed <= limitMs;) {
      const long taken = output_->Write(data.data() + done * kBytesPerSample, samples - done);
      if (taken < 0) return false;
      done += taken;
      if (taken == 0) {
        maker_.Pass(*output_, 20);
        passed += 20;
      }
    }
    return done == samples;
  }
  // Lets the output's time pass until `holds` is true of it, for at most `limitMs`.
  bool PassUntil(const std::function<bool()>& holds, int limitMs) {
    for (int passed = 0; passed <= limitMs; passed += 20) {
      if (holds()) return true;
      maker_.Pass(*output_, 20);
    }
    return holds();
  }

  Maker maker_;
  int wake_ = -1;
  std::unique_ptr<AudioOutput> output_;
};

using Outputs = testing::Types<MemoryMaker, AlsaNullMaker, AlsaFileMaker, PulseMaker>;
TYPED_TEST_SUITE(cdaudioOutputContract, Outputs);

TYPED_TEST(cdaudioOutputContract, TakesAPeriodAtOnceAndHoldsItUntilHeard) {
  AudioOutput& output = *this->output_;
  const long period = output.PeriodSamples();
  ASSERT_GT(period, 0);
  EXPECT_EQ(output.Delay(), 0);
  const std::vector<std::uint8_t> data = Pattern(period);
  const long taken = output.Write(data.data(), period);
  ASSERT_GT(taken, 0);
  EXPECT_LE(taken, period);
  EXPECT_GT(output.Delay(), 0);
  EXPECT_LE(output.Delay(), taken);
}

TYPED_TEST(cdaudioOutputContract, FillsUpAndTakesMoreAsItPlays) {
  AudioOutput& output = *this->output_;
  // No output holds ten seconds: it is full long before.
  const std::vector<std::uint8_t> data = Pattern(10L * kSampleRate);
  long written = 0;
  long taken = 0;
  while ((taken = output.Write(data.data() + written * kBytesPerSample, 10L * kSampleRate - written)) > 0)
    written += taken;
  ASSERT_EQ(taken, 0) << output.Error();
  ASSERT_LT(written, 10L * kSampleRate);
  EXPECT_TRUE(this->PassUntil(
      [&] {
        // Room for a period is what Wait waits for; the write then takes something.
        if (!output.Wait(this->wake_, 0, true)) return false;
        return output.Write(data.data(), kSampleRate) > 0;
      },
      10000))
      << "room for more within ten seconds of play";
}

TYPED_TEST(cdaudioOutputContract, ACommandEndsAWaitAtOnce) {
  AudioOutput& output = *this->output_;
  const std::vector<std::uint8_t> data = Pattern(kSampleRate);
  while (output.Write(data.data(), kSampleRate) > 0) {
  }
  const std::uint64_t one = 1;
  ASSERT_EQ(write(this->wake_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(output.Wait(this->wake_, 60000, true));
  EXPECT_TRUE(output.Wait(this->wake_, -1, false));
  // Far below the minute asked for: only the command ended them.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

TYPED_TEST(cdaudioOutputContract, PlaysOutWhatItHoldsOnceFinished) {
  AudioOutput& output = *this->output_;
  // Less than any output waits for before it starts by itself.
  const std::vector<std::uint8_t> data = Pattern(kSampleRate / 10);
  ASSERT_TRUE(this->WriteAll(data, 1000));
  output.Finish();
  long before = output.Delay();
  bool falling = true;
  EXPECT_TRUE(this->PassUntil(
      [&] {
        const long now = output.Delay();
        falling = falling && now <= before;
        before = now;
        return now == 0;
      },
      5000))
      << "the delay down to nothing within five seconds";
  EXPECT_TRUE(falling) << "the delay only fell";
}

TYPED_TEST(cdaudioOutputContract, DropForgetsWhatWasNotHeardAndMakesRoomAtOnce) {
  AudioOutput& output = *this->output_;
  const std::vector<std::uint8_t> data = Pattern(kSampleRate);
  while (output.Write(data.data(), kSampleRate) > 0) {
  }
  output.Drop();
  EXPECT_EQ(output.Delay(), 0);
  // Far sooner than what it held would have played out: a server answers the drop first.
  EXPECT_TRUE(this->PassUntil(
      [&] {
        output.Wait(this->wake_, 0, true);
        return output.Write(data.data(), kSampleRate) > 0;
      },
      200))
      << "room for more within a fifth of a second";
}

// The outputs whose play can be listened to, against the same contract.
template <typename Maker>
class cdaudioOutputHeard : public cdaudioOutputContract<Maker> {};
using HeardOutputs = testing::Types<MemoryMaker, AlsaFileMaker>;
TYPED_TEST_SUITE(cdaudioOutputHeard, HeardOutputs);

TYPED_TEST(cdaudioOutputHeard, PlaysEverySampleInOrder) {
  const std::vector<std::uint8_t> data = Pattern(3L * kSampleRate + 123);
  ASSERT_TRUE(this->WriteAll(data, 10000));
  this->output_->Finish();
  ASSERT_TRUE(this->PassUntil([&] { return this->output_->Delay() == 0; }, 5000));
  EXPECT_TRUE(this->maker_.HeardAfter(std::move(this->output_)) == std::string(data.begin(), data.end()))
      << "not what was written, sample for sample";
}

// What is owed to an output on the platform clock: after a jump, all that fell due at once,
// in whole sectors, and a drop keeps only what was heard.
TEST(cdaudioMemoryOutput, HearsWhatTheClockAdvancedWhateverTheJumps) {
  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  MemoryOutput output(kSampleRate / 2);
  const std::vector<std::uint8_t> data = Pattern(10L * kSampleRate);
  long written = output.Write(data.data(), 10L * kSampleRate);
  EXPECT_EQ(written, 38 * 588);  // half a second, rounded up to a sector
  EXPECT_EQ(output.Write(data.data() + written * kBytesPerSample, kSampleRate), 0);
  clock.Advance(1700);
  EXPECT_EQ(output.Delay(), 0);
  const long owed = output.Write(data.data() + written * kBytesPerSample, 10L * kSampleRate - written);
  written += owed;
  // 1.7 s heard, and half a second ahead of it, to the sector.
  EXPECT_EQ(written, (1700 * kSampleRate / 1000 + kSampleRate / 2 + 587) / 588 * 588);
  EXPECT_EQ(output.Delay(), written - 1700 * kSampleRate / 1000);
  clock.Advance(100);
  output.Drop();
  const std::vector<std::uint8_t> heard = output.Heard();
  EXPECT_EQ(heard, std::vector<std::uint8_t>(data.begin(), data.begin() + 1800 * kSampleRate / 1000 * kBytesPerSample));
}

}  // namespace
}  // namespace cdaudio
