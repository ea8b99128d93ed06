// tivral-mci: sends command strings to the CD audio device and shows what it answers, to
// see whether a drive works before the player is blamed.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/mci/mci.h"

namespace {

constexpr UINT kReplyCapacity = 256;
constexpr UINT kErrorTextCapacity = 128;

constexpr char kUsage[] =
    "usage: tivral-mci [COMMAND...]\n"
    "Sends each COMMAND to the CD audio device, or with no COMMAND each line of standard\n"
    "input (empty lines and lines starting with # are skipped), all in one session.\n"
    "Prints one line per command: the reply, a tab, the result code and its meaning.\n"
    "Exits with 1 if any command failed.\n"
    "\n"
    "The drive is chosen by CDAUDIO_DEVICE: \"virtual\" for a built-in disc, or\n"
    "\"virtual:FILE\" for a disc described in FILE. CDAUDIO_TRACE=FILE appends every\n"
    "command to FILE.\n"
    "\n"
    "example: CDAUDIO_DEVICE=virtual tivral-mci \"status cdaudio number of tracks\"\n";

// True when the command succeeded.
bool Send(const std::string& command) {
  char reply[kReplyCapacity];
  char meaning[kErrorTextCapacity];
  const MCIERROR result = mciSendStringA(command.c_str(), reply, sizeof reply, nullptr);
  mciGetErrorStringA(result, meaning, sizeof meaning);
  std::printf("%s\t%u %s\n", reply, static_cast<unsigned>(result), meaning);
  std::fflush(stdout);
  return result == MCIERR_NONE;
}

bool IsSkipped(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> commands;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "tivral-mci: unknown option %s\n%s", arg, kUsage);
      return 2;
    } else {
      commands.emplace_back(arg);
    }
  }

  bool allDone = true;
  if (!commands.empty()) {
    for (const std::string& command : commands) allDone = Send(command) && allDone;
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (IsSkipped(line)) continue;
      allDone = Send(line) && allDone;
    }
  }
  return allDone ? 0 : 1;
}
