#pragma once
// The last message a library gave its log hook, kept to explain the fault we then say in a
// line of our own. Libraries call their hooks from whichever thread they run on.

#include <mutex>
#include <string>
#include <utility>

namespace cdaudio {

class KeptMessage {
 public:
  void Keep(std::string message) {
    const std::lock_guard lock(mutex_);
    last_ = std::move(message);
  }
  // The message, which is gone from here once taken.
  std::string Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(last_, std::string());
  }

 private:
  std::mutex mutex_;
  std::string last_;
};

}  // namespace cdaudio
