/*
 * Formats a fault as one line, writes it to standard error and passes it to the one listener the
 * process holds, which a mutex guards.
 */
#include "platform/fault_notice.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

constexpr char kProgramName[] = "tivral";

std::mutex& ListenerMutex() {
  static std::mutex mutex;
  return mutex;
}

FaultListener& Listener() {
  static FaultListener listener;
  return listener;
}

// One write a line, so that faults said on two threads at once never mix.
void Write(const Fault& fault) {
  const std::string text = NoticeText(fault);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string Fault::Line() const {
  std::string text = setting;
  const auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += ": ";
    text += part;
  };
  add(thing);
  if (line > 0) text += ':' + std::to_string(line);
  add(detail);
  if (!advice.empty()) text += "; " + advice;
  return text;
}

std::string NoticeText(const Fault& fault) { return std::string(kProgramName) + ": " + fault.Line() + "\n"; }

void NoticeFault(const Fault& fault) {
  Write(fault);
  FaultListener listener;
  {
    // The listener is copied under the lock and called outside it, so it may itself call
    // NoticeFault or SetFaultListener without a deadlock.
    const std::lock_guard lock(ListenerMutex());
    listener = Listener();
  }
  if (listener) listener(fault);
}

void NoticeFatalFault(const Fault& fault) {
  Write(fault);
  std::abort();
}

void SetFaultListener(FaultListener listener) {
  const std::lock_guard lock(ListenerMutex());
  Listener() = std::move(listener);
}

}  // namespace platform
