// tivral-mci run as a user runs it: a separate program with its own environment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fstream>

#include "tests/support/test_support.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

class mciTool : public ::testing::Test {
 protected:
  // Runs the tool with exactly `environment` and `input` on its standard input.
  ToolRun Tool(const std::vector<std::string>& args, const std::vector<std::string>& environment,
           const std::string& input = "") {
    const std::string in = (dir_.path() / "in").string(), out = (dir_.path() / "out").string(), err = (dir_.path() / "err").string();
    std::ofstream(in) << input;
    std::vector<std::string> argStrings = {TIVRAL_MCI_TOOL};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = environment;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
      const int fdIn = open(in.c_str(), O_RDONLY);
      const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ToolRun run;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      ADD_FAILURE() << "could not run " << TIVRAL_MCI_TOOL;
      return run;
    }
    run.status = WEXITSTATUS(status);
    run.out = testing_support::ReadFile(out);
    run.err = testing_support::ReadFile(err);
    return run;
  }

  testing_support::TempDir dir_;
};

TEST_F(mciTool, AnswersOnTheVirtualDrive) {
  const ToolRun run = Tool({"status cdaudio number of tracks", "status cdaudio length track 1 wait"},
                       {"CDAUDIO_DEVICE=virtual"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "13\t0 done\n04:12:33\t0 done\n");
  EXPECT_EQ(run.err, "");
}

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

  const ToolRun bad = Tool({"status cdaudio mode"}, {"CDAUDIO_DEVICE=virtual:" + (dir_.path() / "none.disc").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "tivral: CDAUDIO_DEVICE: " + (dir_.path() / "none.disc").string() + ": cannot open: No such file or directory\n");
}

TEST_F(mciTool, HelpAndUnknownOptions) {
  const ToolRun help = Tool({"--help"}, {});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tivral-mci", 0), 0u) << help.out;

  const ToolRun unknown = Tool({"--verbose"}, {});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("unknown option --verbose"), std::string::npos);

  // After "--" a leading dash is part of a command.
  const ToolRun dashed = Tool({"--", "-status cdaudio mode"}, {"CDAUDIO_DEVICE=virtual"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_EQ(dashed.out, "\t4 unknown command word\n");
}

}  // namespace
