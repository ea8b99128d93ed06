/*
 * Prints each fault to standard error, then passes it to one process-wide listener guarded by a
 * mutex.
 */
#include "platform/fault_notice.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

std::mutex& ListenerMutex() {
  static std::mutex mutex;
  return mutex;
}

FaultListener& Listener() {
  static FaultListener listener;
  return listener;
}

}  // namespace

void NoticeFault(std::string_view line) {
  std::fprintf(stderr, "tivral: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
  FaultListener listener;
  {
    // Copied under the lock but called outside it, so a listener may call SetFaultListener without
    // deadlocking.
    std::lock_guard lock(ListenerMutex());
    listener = Listener();
  }
  if (listener) listener(std::string(line));
}

void SetFaultListener(FaultListener listener) {
  std::lock_guard lock(ListenerMutex());
  Listener() = std::move(listener);
}

}  // namespace platform
