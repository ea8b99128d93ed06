// tivral-mci run as a user runs it: a separate program with its own environment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

// The status stays -1 when the tool could not be started or did not exit by itself. The replies
// stay empty when they were sent to a path the caller chose.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class mciTool : public ::testing::Test {
 protected:
  // Runs the tool with exactly `environment` and `input` on its standard input.
  // Its replies go to `replies` when one is given.
  ToolRun Tool(const std::vector<std::string>& args, const std::vector<std::string>& environment,
           const std::string& input = "", const std::string& replies = "") {
    // These names are the same for each run in a test, so a later run overwrites them; the results
    // are read back before Tool returns.
    const std::string in = (dir_.path() / "in").string(), err = (dir_.path() / "err").string();
    const std::string out = replies.empty() ? (dir_.path() / "out").string() : replies;
    std::ofstream(in) << input;
    std::vector<std::string> argStrings = {TIVRAL_MCI_TOOL};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // Pointers are taken once the vector is complete, since growing it would move the strings.
    // execve wants writable, null-terminated arrays, hence the copies of the arguments and the
    // environment.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // All strings and arrays are ready before the fork, which leaves the child little more than
    // system calls. It leaves through _exit, so buffers copied from the test process are not
    // flushed a second time.
    const pid_t pid = fork();
    if (pid == 0) {
      const int fdIn = open(in.c_str(), O_RDONLY);
      const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // 126 means the files could not be opened, 127 below that the program could not be started.
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      // Takes the path as it stands, without a PATH search, and passes on nothing of the test's
      // own environment.
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    // A tool ended by a signal counts as not run, as it has no exit status to compare.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      ADD_FAILURE() << "could not run " << TIVRAL_MCI_TOOL;
      return run;
    }
    run.status = WEXITSTATUS(status);
    // A path given by the caller is not read back: /dev/full would deliver zero bytes without end.
    if (replies.empty()) run.out = testing_support::ReadFile(out);
    run.err = testing_support::ReadFile(err);
    return run;
  }

  testing_support::TempDir dir_;
};

// One line for each command: the reply, a tab, the error number and its text.
TEST_F(mciTool, AnswersOnTheVirtualDrive) {
  const ToolRun run = Tool({"status cdaudio number of tracks", "status cdaudio length track 1 wait"},
                       {"CDAUDIO_DEVICE=virtual"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "13\t0 done\n04:12:33\t0 done\n");
  EXPECT_EQ(run.err, "");
}

// The time format set by the first line still holds for the position, which comes back as
// 03:00:00:00. Seven input lines give five answers, as the comment and the blank line give none.
// Track 9 fails on this disc of 5 tracks, yet the next command runs, even without a line break at
// its end; the one failure makes the exit status 1.
TEST_F(mciTool, StandardInputIsOneSession) {
  const ToolRun run = Tool({}, {"CDAUDIO_DEVICE=virtual:" TIVRAL_SAMPLE_DISC},
                       "set cdaudio time format tmsf\r\n"
                       "# a comment\n"
                       "\n"
                       "seek cdaudio to 3\n"
                       "status cdaudio position\n"
                       "play cdaudio from 9\n"
                       "status cdaudio number of tracks");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "\t0 done\n"
            "\t0 done\n"
            "03:00:00:00\t0 done\n"
            "\t17 the track or place is not on the disc\n"
            "5\t0 done\n");
}

TEST_F(mciTool, WithoutADriveEveryCommandFails) {
  const ToolRun run = Tool({"open cdaudio shareable", "status cdaudio mode"}, {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "\t12 no CD audio device is configured (CDAUDIO_DEVICE)\n"
            "\t12 no CD audio device is configured (CDAUDIO_DEVICE)\n");

  // Here a drive is configured but its disc file does not exist, so standard error names the file.
  const ToolRun bad = Tool({"status cdaudio mode"}, {"CDAUDIO_DEVICE=virtual:" + (dir_.path() / "none.disc").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "tivral: CDAUDIO_DEVICE: " + (dir_.path() / "none.disc").string() + ": cannot open: No such file or directory\n");
}

TEST_F(mciTool, HelpShowsEveryFormAndVersionItsNumber) {
  for (const char* option : {"--help", "-h"}) {
    const ToolRun help = Tool({option}, {});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Pieces of the text are looked for, not the whole, so wording around them may change; the
    // line breaks and blanks inside them are part of the match.
    for (const char* form : {"usage: tivral-mci [--] COMMAND...", "\n       tivral-mci      ",
                             "\n       tivral-mci --help | -h ", "\n       tivral-mci --version ",
                             "status cdaudio type track N", "set cdaudio door open | closed",
                             "play cdaudio [from P] [to P]", "CDAUDIO_DEVICE", "Exit status"}) {
      EXPECT_NE(help.out.find(form), std::string::npos) << form << "\n" << help.out;
    }
  }
  const ToolRun version = Tool({"--version"}, {});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tivral-mci " TIVRAL_VERSION "\n");
}

TEST_F(mciTool, AnUnknownOptionIsAnErrorOfItsOwn) {
  // The last two begin like known options, so a match on the beginning alone would accept them.
  // Status 2 sets a wrong call apart from a failed command, which gives 1.
  for (const char* option : {"--verbose", "-x", "--helpme", "--version=2"}) {
    const ToolRun unknown = Tool({option, "status cdaudio mode"}, {"CDAUDIO_DEVICE=virtual"});
    EXPECT_EQ(unknown.status, 2) << option;
    EXPECT_EQ(unknown.out, "") << "no command was sent";
    EXPECT_EQ(unknown.err, std::string("tivral-mci: unknown option ") + option + " (see tivral-mci --help)\n");
  }
  // After "--" a leading dash is part of a command.
  const ToolRun dashed = Tool({"--", "-status cdaudio mode"}, {"CDAUDIO_DEVICE=virtual"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.out, "\t4 unknown command word\n");
}

// Opening /dev/full succeeds and writing to it fails, so a command that worked still ends with
// status 1.
TEST_F(mciTool, RepliesThatCannotBeWrittenAreAFailure) {
  const ToolRun full = Tool({"status cdaudio number of tracks"}, {"CDAUDIO_DEVICE=virtual"}, "", "/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "tivral-mci: cannot write the replies: No space left on device\n");
}

TEST_F(mciTool, AtATerminalItSaysItReadsCommands) {
  // The test types into terminal; side is the end the tool sees as its standard input.
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  const std::string out = (dir_.path() / "out").string(), err = (dir_.path() / "err").string();
  std::string tool = TIVRAL_MCI_TOOL, device = "CDAUDIO_DEVICE=virtual";
  char* argv[] = {tool.data(), nullptr};
  char* envp[] = {device.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    // Puts the child in a session of its own, away from the terminal the tests were started from.
    setsid();
    const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fdOut < 0 || fdErr < 0) _exit(126);
    dup2(side, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    close(terminal);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  close(side);
  // A line, then end of input as a user types it.
  const std::string typed = "status cdaudio number of tracks\n\x04";
  ASSERT_EQ(write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Kept open until the tool has ended, as closing it earlier would hang up the tool's terminal.
  close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing_support::ReadFile(out), "13\t0 done\n");
  EXPECT_EQ(testing_support::ReadFile(err),
            "tivral-mci: reading commands from standard input, one a line, until end of input (Ctrl-D); "
            "tivral-mci --help shows them\n");

  // Not at a terminal it says nothing of the kind.
  const ToolRun piped = Tool({}, {"CDAUDIO_DEVICE=virtual"}, "status cdaudio number of tracks\n");
  EXPECT_EQ(piped.err, "");
}

}  // namespace
