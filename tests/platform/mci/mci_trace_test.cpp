/*
 * Sends commands through the MCI string interface with the trace variable set and checks the file
 * that results. TraceTo sets the variable, has the environment read again and puts the fixture's
 * virtual drive back, after which each command adds one line of command, reply and result number,
 * parted by tabs. A trace that cannot be opened or written costs one notice and leaves the
 * commands working. The last test checks the escaping that keeps a command on one line and in its
 * field.
 */
#include "platform/mci/mci_trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fault_notice.h"
#include "platform/mci/mci_command.h"
#include "tests/platform/mci/mci_fixture.h"
#include "tests/support/test_support.h"

namespace {

class mciTrace : public MciFixture {
 protected:
  // Traces to `path` from the next command on, still on the test's drive.
  void TraceTo(const std::string& path) {
    setenv(mci::kTraceVariable, path.c_str(), 1);
    mci_testing::ReloadEnvironment();
    // Comes after the reload, as in the fixture's constructor, so that commands go on reaching
    // drive_.
    mci_testing::InstallDrive(&drive_);
  }
  // Runs before the base class's destructor and before dir_ is destroyed, so the variable no
  // longer names a file in the folder when that goes.
  ~mciTrace() override {
    unsetenv(mci::kTraceVariable);
    mci_testing::ReloadEnvironment();
  }

  testing_support::TempDir dir_;
};

TEST_F(mciTrace, OneLinePerCommandWithTheReplyAsDeliveredAndTheResult) {
  const std::string path = (dir_.path() / "trace.txt").string();
  // The temporary stream closes at the end of this statement, so its line is in the file before
  // tracing starts. The trace has to append to it.
  std::ofstream(path) << "earlier session\n";
  TraceTo(path);
  Send("status cdaudio number of tracks wait");
  // Room for four characters holds three and the terminator, so the trace shows "sto" as the
  // caller got it, with result 0.
  Send("status cdaudio mode", 4);
  // Called directly because Send always passes a buffer; without one the reply field is empty. The
  // time format set here also applies to the play command that follows.
  mciSendStringA("set cdaudio time format tmsf", nullptr, 0, nullptr);
  Send("play cdaudio from 0:00:00:1");
  Send("status\tcdaudio mode\nplay \\ cdaudio");
  Send(nullptr);
  // Makes 19 + 300 + 1 = 320 characters, too long for a command. The trace keeps the first
  // kMaxCommandLength of them, which is the 19 of the text and spaces for the rest, and adds three
  // dots.
  Send("status cdaudio mode" + std::string(300, ' ') + "x");

  EXPECT_EQ(testing_support::ReadFile(path),
            "earlier session\n"
            "status cdaudio number of tracks wait\t13\t0\n"
            "status cdaudio mode\tsto\t0\n"
            "set cdaudio time format tmsf\t\t0\n"
            "play cdaudio from 0:00:00:1\t\t" +
                std::to_string(MCIERR_OUT_OF_RANGE) +
                "\n"
                "status\\tcdaudio mode\\nplay \\\\ cdaudio\t\t" +
                std::to_string(MCIERR_BAD_CHARACTER) +
                "\n"
                "(null)\t\t" +
                std::to_string(MCIERR_MISSING_COMMAND) +
                "\n"
                "status cdaudio mode" +
                std::string(mci::kMaxCommandLength - 19, ' ') + "...\t\t" + std::to_string(MCIERR_COMMAND_TOO_LONG) +
                "\n");
}

TEST_F(mciTrace, ATraceThatCannotBeOpenedOrWrittenIsReportedOnceAndIgnored) {
  struct Case {
    std::string path;
    std::string why;
  };
  const std::string fifo = (dir_.path() / "fifo").string(), limited = (dir_.path() / "limited.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // As long as the limit below, which leaves room for what standard error is captured into.
  constexpr rlim_t kLimit = 4096;
  // The file is already as long as the limit, so it can be opened but not one byte can be added.
  // This is the one case that fails in writing.
  testing_support::WriteFile(limited, std::string(kLimit, '.'));
  const Case cases[] = {
      {(dir_.path() / "no/such/folder/trace.txt").string(), "cannot open: No such file or directory"},
      {dir_.path().string(), "cannot open: Is a directory"},
      // Nobody reads the FIFO: opening it to write would wait for a reader for ever.
      {fifo, "a FIFO, not a file"},
      {"/dev/full", "a character device, not a file"},
      // The file-size limit reached (ulimit -f), with SIGXFSZ ignored as the program has it.
      {limited, "cannot write: File too large"},
  };
  testing_support::HangGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TraceTo(c.path);
    const bool limit = c.path == limited;
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    if (limit) {
      // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error
      // instead. It is set before the limit is lowered. Only the soft limit changes, so it can be
      // raised again without privileges.
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit at = before;
      at.rlim_cur = kLimit;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &at), 0);
    }
    std::vector<std::string> heard;
    platform::SetFaultListener([&](const platform::Fault& fault) { heard.push_back(fault.Line()); });
    ::testing::internal::CaptureStderr();
    // Three commands, one of them unknown, give three chances to report the fault, yet one notice
    // is expected. The last reply shows that commands still work.
    Send("status cdaudio mode");
    Send("bogus");
    const Sent sent = Send("status cdaudio number of tracks wait");
    if (limit) {
      // The limit goes back up before the signal's default action returns; the other way round, a
      // write in between could end the process.
      setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    platform::SetFaultListener({});
    EXPECT_EQ(sent.reply, "13");
    const std::string line =
        "CDAUDIO_TRACE: " + c.path + ": " + c.why + "; no trace is written (choose another file with CDAUDIO_TRACE)";
    EXPECT_EQ(stderrText, "tivral: " + line + "\n");
    EXPECT_EQ(heard, std::vector<std::string>{line});
  }
}

TEST(mciTraceEscape, ControlAndNonAsciiBytesBecomeEscapes) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The last two texts are given with their lengths, as a string made from a plain literal would
  // stop at the zero byte. The backslash is doubled so that a typed \n and a real newline stay
  // distinct in the trace.
  const Case cases[] = {
      {"play cdaudio from 1", "play cdaudio from 1"},
      {"a\\b", "a\\\\b"},
      {"\t\n\r", "\\t\\n\\r"},
      {std::string("\x01\x7F\xFF", 3), "\\x01\\x7F\\xFF"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const Case& c : cases) EXPECT_EQ(mci::EscapeForTrace(c.text), c.escaped) << c.escaped;
}

}  // namespace
