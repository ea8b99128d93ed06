/*
 * Checks how a Fault becomes a line of text and where it goes. Line() joins the parts that are
 * set, and NoticeFault writes that line to standard error after the program's name and hands the
 * same Fault to the listener, if one is set. The listener is shared by the whole process, so tests
 * that set one clear it again before the locals it refers to are gone. The other tests cover
 * Expected, which carries a value or a Fault, the fatal notice that ends the process, and many
 * threads reporting at once.
 */
#include "platform/fault_notice.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace platform {
namespace {

// Setting and thing are each followed by a colon, the line number is attached to the thing as in
// b.disc:4, and the advice comes after a semicolon. A part that is not set takes its separator
// with it.
TEST(FaultNotice, ALineLeavesOutThePartsAFaultHasNot) {
  struct Case {
    Fault fault;
    std::string line;
  };
  const Case cases[] = {
      {{.setting = "CDAUDIO_DEVICE", .detail = "no CD drive found", .advice = "set it"},
       "CDAUDIO_DEVICE: no CD drive found; set it"},
      {{.setting = "CDAUDIO_DEVICE", .thing = "/a/b.disc", .line = 4, .detail = "bad length"},
       "CDAUDIO_DEVICE: /a/b.disc:4: bad length"},
      {{.setting = "CDAUDIO_OUTPUT", .thing = "default", .detail = "lost", .advice = "check the server"},
       "CDAUDIO_OUTPUT: default: lost; check the server"},
      {Failure(FaultKind::Lost, "the drive is gone"), "the drive is gone"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.fault.Line(), c.line);
}

TEST(FaultNotice, EachFaultIsOneLineNamingTheProgramOnceAndTheListenerGetsTheSameFault) {
  const Fault faults[] = {
      {.setting = "CDAUDIO_TRACE", .thing = "/t", .kind = FaultKind::WrongKind, .detail = "a folder", .advice = "x"},
      {.setting = "CDAUDIO_OUTPUT", .thing = "default", .kind = FaultKind::Lost, .detail = "lost while playing"},
  };
  std::vector<Fault> heard;
  SetFaultListener([&](const Fault& fault) { heard.push_back(fault); });
  ::testing::internal::CaptureStderr();
  for (const Fault& fault : faults) NoticeFault(fault);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The listener holds a reference to heard, so it has to go before this test returns.
  SetFaultListener({});
  EXPECT_EQ(said,
            "tivral: CDAUDIO_TRACE: /t: a folder; x\n"
            "tivral: CDAUDIO_OUTPUT: default: lost while playing\n");
  // Compares whole faults, so the kind, which the printed line does not show, has to arrive too.
  EXPECT_EQ(heard, std::vector<Fault>(std::begin(faults), std::end(faults)));
}

TEST(FaultNotice, WithoutAListenerAFaultStillGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  // No listener is set here, so this relies on the tests before it having cleared theirs.
  NoticeFault(Failure(FaultKind::NotFound, "no such drive"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tivral: no such drive\n");
}

// A part answers its own type; the one who asked may take it as the type it asked for.
TEST(FaultNotice, AnExpectedPassesOnItsValueOrItsFault) {
  struct Source {
    virtual ~Source() = default;
  };
  struct Image final : Source {};
  // The parameter is taken by value, so returning it moves from it; a unique_ptr cannot be copied
  // into the wider type.
  const auto asked = [](Expected<std::unique_ptr<Image>> found) -> Expected<std::unique_ptr<Source>> { return found; };
  Expected<std::unique_ptr<Source>> value = asked(std::make_unique<Image>());
  ASSERT_TRUE(value);
  // The cast works because Source has a virtual destructor, which also lets the Image be deleted
  // through a Source pointer.
  EXPECT_NE(dynamic_cast<Image*>(value->get()), nullptr);
  const Expected<std::unique_ptr<Source>> fault = asked(Failure(FaultKind::Malformed, "no TRACK", 3));
  ASSERT_FALSE(fault);
  EXPECT_EQ(fault.Error(), Failure(FaultKind::Malformed, "no TRACK", 3));
}

// The statement runs in a child process, whose standard error has to match the pattern. googletest
// runs suites named DeathTest first, which keeps the fork ahead of the test below that starts
// threads.
TEST(FaultNoticeDeathTest, AFatalFaultIsOneLineAndEndsTheProcess) {
  EXPECT_DEATH(NoticeFatalFault(Failure(FaultKind::CannotOpen, "libcdio is not installed")),
               "^tivral: libcdio is not installed\n$");
}

// The playback thread says faults while the program's thread says its own and a backend
// comes and goes: no line mixes with another, and each fault reaches the listener whole.
TEST(FaultNotice, FaultsSaidOnSeveralThreadsAtOnceStayWholeLines) {
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::mutex mutex;
  std::vector<Fault> heard;
  const FaultListener listener = [&](const Fault& fault) {
    // The listener may be called from several threads at once, so it has to guard the vector
    // itself.
    const std::lock_guard lock(mutex);
    heard.push_back(fault);
  };
  SetFaultListener(listener);
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // The long detail of a single letter makes a torn or mixed line show up in the checks
        // below.
        NoticeFault({.setting = "CDAUDIO_DEVICE",
                     .thing = "thread " + std::to_string(t),
                     .line = i + 1,
                     .kind = FaultKind::ReadFailed,
                     .detail = std::string(100, 'x')});
      }
    });
  }
  std::thread replacing([&] {
    // Puts the same listener in place over and over while faults come in. As the old and the new
    // one fill the same vector, the count has to be exactly 4 * 200 = 800: no fault may fall
    // between two listeners.
    for (int i = 0; i < kEach; ++i) SetFaultListener(listener);
  });
  for (std::thread& thread : threads) thread.join();
  // Both joins come before the output and the vector are read; from here on no thread writes, so
  // no lock is needed.
  replacing.join();
  const std::string said = ::testing::internal::GetCapturedStderr();
  SetFaultListener({});
  const std::vector<std::string> lines = testing_support::Lines(said);
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kEach});
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("tivral: CDAUDIO_DEVICE: thread ")) << line;
    // The search starts after the first character, so it finds only a second program name, the
    // sign of two messages on one line.
    EXPECT_EQ(line.find("tivral", 1), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(": " + std::string(100, 'x'))) << line;
  }
  ASSERT_EQ(heard.size(), std::size_t{kThreads * kEach});
  for (const Fault& fault : heard) EXPECT_EQ(fault.detail, std::string(100, 'x'));
}

}  // namespace
}  // namespace platform
