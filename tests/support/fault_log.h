#pragma once
// Keeps what a drive says, in place of the program's one sink: the faults themselves, and
// the text the sink would write of them on standard error.

#include <string>
#include <vector>

#include "platform/fault_notice.h"

namespace testing_support {

class FaultLog {
 public:
  // Lives no longer than the log.
  platform::FaultSink Sink() {
    return [this](const platform::Fault& fault) { faults_.push_back(fault); };
  }
  const std::vector<platform::Fault>& Faults() const { return faults_; }
  // One line a fault, as standard error shows them.
  std::string Text() const {
    std::string text;
    for (const platform::Fault& fault : faults_) text += platform::NoticeText(fault);
    return text;
  }
  void Clear() { faults_.clear(); }

 private:
  std::vector<platform::Fault> faults_;
};

}  // namespace testing_support
