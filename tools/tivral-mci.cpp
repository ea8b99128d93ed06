// tivral-mci: sends command strings to the CD audio device and shows what it answers, to
// see whether a drive works before the player is blamed.

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mci/mci.h"

namespace {

constexpr UINT kReplyCapacity = 256;
constexpr UINT kErrorTextCapacity = 128;

constexpr char kUsage[] =
    "usage: tivral-mci [--] COMMAND...   send each COMMAND, in one session\n"
    "       tivral-mci                   send each line of standard input, in one session\n"
    "       tivral-mci --help | -h       show this help\n"
    "       tivral-mci --version         show the version\n"
    "\n"
    "Sends command strings to the CD audio device and prints one line per command: the\n"
    "reply, a tab, the result code and its meaning. From standard input, empty lines and\n"
    "lines starting with # are skipped. After \"--\" a COMMAND may start with a dash.\n"
    "\n"
    "Commands (words in any case; \"wait\" may stand after the device name):\n"
    "  open cdaudio [shareable]            close cdaudio\n"
    "  status cdaudio mode | ready | current track | position | number of tracks\n"
    "  status cdaudio type track N | length track N | length | time format\n"
    "  set cdaudio time format msf | tmsf  set cdaudio door open | closed\n"
    "  play cdaudio [from P] [to P]        seek cdaudio to P\n"
    "  stop cdaudio                        pause cdaudio\n"
    "A place P is t[:mm[:ss[:ff]]] (track, minutes, seconds, frames) in tmsf and\n"
    "mm[:ss[:ff]] (disc time) in msf, the format a channel opens with.\n"
    "\n"
    "The drive is chosen by CDAUDIO_DEVICE: /dev/srN for a CD drive, FILE.cue (or .toc,\n"
    ".nrg) for a disc image, \"virtual\" for a built-in disc, or \"virtual:FILE\" for a disc\n"
    "described in FILE; unset, the machine's CD drive. CDAUDIO_OUTPUT says where the sound\n"
    "goes (\"default\": the desktop's sound server, else ALSA's; \"pulse\"; \"alsa:NAME\";\n"
    "\"null\" for none); CDAUDIO_TRACE=FILE appends every command to FILE.\n"
    "\n"
    "Exit status: 0 when every command succeeded, 1 when one failed, 2 for a wrong option.\n"
    "\n"
    "example: CDAUDIO_DEVICE=virtual tivral-mci \"status cdaudio number of tracks\"\n";

// Why a reply could not be written, or 0.
int gWriteError = 0;

// True when the command succeeded.
bool Send(const std::string& command) {
  char reply[kReplyCapacity];
  char meaning[kErrorTextCapacity];
  const MCIERROR result = mciSendStringA(command.c_str(), reply, sizeof reply, nullptr);
  mciGetErrorStringA(result, meaning, sizeof meaning);
  // "REPLY<tab>CODE MEANING", put together by hand: a catalogue is hundreds of these.
  char line[kReplyCapacity + kErrorTextCapacity + 16];
  char* at = line;
  const auto put = [&at](const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    at += length;
  };
  put(reply);
  *at++ = '\t';
  at = std::to_chars(at, at + 10, static_cast<unsigned>(result)).ptr;
  *at++ = ' ';
  put(meaning);
  *at++ = '\n';
  std::fwrite(line, 1, static_cast<std::size_t>(at - line), stdout);
  if (std::fflush(stdout) != 0 && gWriteError == 0) gWriteError = errno;
  return result == MCIERR_NONE;
}

// Blanks before the # do not matter. The npos test must come first, since a blank line has no
// character to look at.
bool IsSkipped(const std::string& line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

}  // namespace

int main(int argc, char** argv) {
  // A trace at the file-size limit fails and says so, instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> commands;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && std::strcmp(arg, "--version") == 0) {
      std::printf("tivral-mci %s\n", TIVRAL_VERSION);
      return 0;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "tivral-mci: unknown option %s (see tivral-mci --help)\n", arg);
      return 2;
    } else {
      commands.emplace_back(arg);
    }
  }

  bool allDone = true;
  if (!commands.empty()) {
    for (const std::string& command : commands) allDone = Send(command) && allDone;
  } else {
    // Someone at a terminal who typed only the name should know what it waits for.
    if (isatty(STDIN_FILENO)) {
      std::fputs(
          "tivral-mci: reading commands from standard input, one a line, until end of input (Ctrl-D); "
          "tivral-mci --help shows them\n",
          stderr);
    }
    // getline(3), not the C++ streams: their start-up alone costs as much as a dozen commands.
    char* buffer = nullptr;
    std::size_t capacity = 0;
    for (ssize_t read; (read = getline(&buffer, &capacity, stdin)) >= 0;) {
      std::string line(buffer, static_cast<std::size_t>(read));
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (IsSkipped(line)) continue;
      allDone = Send(line) && allDone;
    }
    std::free(buffer);
  }
  // Replies that could not be written (a full disk, /dev/full) are no success either.
  if (gWriteError != 0) {
    std::fprintf(stderr, "tivral-mci: cannot write the replies: %s\n", std::strerror(gWriteError));
    return 1;
  }
  return allDone ? 0 : 1;
}
