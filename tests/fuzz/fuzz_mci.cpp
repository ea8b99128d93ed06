// Arbitrary bytes as command lines to the cdaudio device on a virtual drive. Nothing may
// crash, and every reply has to end within its capacity: empty after a failure, untouched
// beyond the capacity.
//
// A line that starts with '!' is not sent; its next byte acts on the drive by hand:
// o open the door, c close it, p pause as another program, u unplug or plug back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"

namespace {

constexpr std::size_t kMaxCapacity = 80;
constexpr std::size_t kGuard = 16;
constexpr unsigned char kFill = 0xA5;

void Check(bool ok) {
  if (!ok) std::abort();
}

void ByHand(cdaudio::VirtualDrive& drive, char action, bool& unplugged) {
  switch (action) {
    case 'o': drive.OpenDoorByHand(); break;
    case 'c': drive.CloseDoorByHand(); break;
    case 'p': drive.PauseByAnotherProgram(); break;
    case 'u':
      unplugged = !unplugged;
      drive.SetUnplugged(unplugged);
      break;
    default: break;
  }
}

void SendOne(const std::string& line, std::size_t capacity, bool withBuffer) {
  unsigned char buffer[kMaxCapacity + kGuard];
  std::memset(buffer, kFill, sizeof buffer);
  char* reply = withBuffer ? reinterpret_cast<char*>(buffer) : nullptr;
  const MCIERROR error = mciSendStringA(line.c_str(), reply, static_cast<UINT>(capacity), nullptr);
  const std::size_t written = withBuffer ? capacity : 0;
  if (written > 0) {
    Check(std::memchr(buffer, 0, written) != nullptr);
    if (error != MCIERR_NONE) Check(buffer[0] == 0);
  }
  for (std::size_t i = written; i < sizeof buffer; ++i) Check(buffer[i] == kFill);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::VirtualClock clock;
  static platform::ScopedClock scoped(clock);
  cdaudio::VirtualDrive drive({cdaudio::BuiltInDisc(), cdaudio::StartState::Stopped, 300});
  mci_testing::InstallDrive(&drive);
  bool unplugged = false;

  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  unsigned seed = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    for (unsigned char c : line) seed = seed * 31 + c;
    seed = seed * 31 + 7;

    clock.Advance(static_cast<platform::Millis>(seed % 4000));
    if (line.size() >= 2 && line[0] == '!') {
      ByHand(drive, line[1], unplugged);
      continue;
    }
    SendOne(line, (seed >> 8) % (kMaxCapacity + 1), (seed >> 16) % 16 != 0);
  }
  mci_testing::InstallDrive(nullptr);
  return 0;
}
