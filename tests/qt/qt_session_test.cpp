// The session around the Qt backend, on Qt's offscreen platform: the signals that end it
// arrive as the framework's end of the session, a child the program forks is not part of
// it, and a start that Qt gives up ends with one line and status 1.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "tests/qt/qt_test_backend.h"

namespace {

class QtSessionTest : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(testing_support::QtTestBackend(), nullptr); }
};

// Each signal once: a handler that ended the program at the second signal of a kind would
// end this test program too.
TEST_P(QtSessionTest, ASignalBecomesTheEndOfTheSession) {
  platform::qt::QtBackend& backend = *testing_support::QtTestBackend();
  ASSERT_EQ(raise(GetParam()), 0);
  std::optional<platform::InputEvent> event;
  // The signal wakes the loop; other input may come first.
  for (int i = 0; i < 100 && !(event && event->kind == platform::InputEvent::Kind::EndSession); ++i) {
    event = backend.WaitForInput(-1);
  }
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, platform::InputEvent::Kind::EndSession);
}

INSTANTIATE_TEST_SUITE_P(Signals, QtSessionTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT));

TEST(QtSession, AForkedChildEndsOnSigtermAsAnyProgramDoes) {
  ASSERT_NE(testing_support::QtTestBackend(), nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Held until the child waits for it, so that it is there before it can be sent.
    sigset_t term, none;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigemptyset(&none);
    sigprocmask(SIG_BLOCK, &term, nullptr);
    [[maybe_unused]] const ssize_t written = write(ready[1], "r", 1);
    sigsuspend(&none);
    _exit(0);  // a handler of the player's took the signal
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  close(ready[0]);
  close(ready[1]);
}

// On X11 the line names the display Qt was sent to; elsewhere it gives Qt's first word.
TEST(QtSessionDeathTest, AStartQtGivesUpEndsWithOneLineAndStatusOne) {
  ASSERT_NE(testing_support::QtTestBackend(), nullptr);
  struct Case {
    const char* platform;
    const char* line;
  };
  const Case cases[] = {
      {"xcb", "^tivral: cannot open the display :65000\n$"},
      {"nowhere", "^tivral: Qt cannot start on the platform \"nowhere\": no plugin of that name\n$"},
  };
  char arg0[] = "tivral", flag[] = "-display", name[] = ":65000";
  char* argv[] = {arg0, flag, name, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    EXPECT_EXIT(
        {
          setenv("QT_QPA_PLATFORM", c.platform, 1);
          const platform::qt::QtStartMessages start(3, argv);
          qWarning("no plugin of that name");
          qFatal("Qt gives up");
        },
        ::testing::ExitedWithCode(1), c.line);
  }
}

}  // namespace
