/*
 * Appends what the clock-timed buffer has room for to one vector, whose last Delay() samples are
 * still unheard: Drop cuts that tail off and Heard leaves it out.
 */
#include "platform/cdaudio/outputs/memory_output.h"

#include <poll.h>

#include <algorithm>

namespace cdaudio {

long MemoryOutput::Write(const std::uint8_t* data, long samples) {
  const long taken = std::min(samples, buffer_.Room());
  if (taken <= 0) return 0;
  taken_.insert(taken_.end(), data, data + static_cast<std::size_t>(taken) * kBytesPerSample);
  buffer_.Took(taken);
  return taken;
}

bool MemoryOutput::Wait(int wakeFd, int timeoutMs, bool forRoom) {
  int timeout = timeoutMs;
  if (forRoom) {
    const int untilRoom = buffer_.MsUntilRoom();
    if (untilRoom == 0) return true;
    // With no limit (-1), std::min would pick -1 and sleep past the time room comes.
    timeout = timeout < 0 ? untilRoom : std::min(timeout, untilRoom);
  }
  pollfd wake{wakeFd, POLLIN, 0};
  poll(&wake, 1, timeout);
  return true;
}

void MemoryOutput::Drop() {
  // Must precede Clear, after which Delay() is 0 and nothing would be cut.
  taken_.resize(taken_.size() - static_cast<std::size_t>(buffer_.Delay()) * kBytesPerSample);
  buffer_.Clear();
}

std::vector<std::uint8_t> MemoryOutput::Heard() const {
  const std::size_t held = static_cast<std::size_t>(buffer_.Delay()) * kBytesPerSample;
  return {taken_.begin(), taken_.end() - static_cast<std::ptrdiff_t>(held)};
}

}  // namespace cdaudio
