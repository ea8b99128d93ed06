#pragma once
// CDAUDIO_TRACE: one line per command, "command<TAB>reply<TAB>result", so a session with
// the device can be read back or compared later.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/fault_notice.h"
#include "platform/mci/mci.h"

namespace mci {

inline constexpr char kTraceVariable[] = "CDAUDIO_TRACE";

// Tabs, line breaks, backslashes and every byte outside printable ASCII become escapes, so
// a traced text never spans lines or fields.
std::string EscapeForTrace(std::string_view text);

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  // Traces to `path` from the next command on; null or empty: no trace.
  void Configure(const char* path);
  void Write(const char* command, std::string_view reply, MCIERROR result);

 private:
  // Says once why the trace stops, and stops it.
  void Fail(platform::FaultKind kind, const char* what, int error);
  void Refuse(platform::FaultKind kind, const std::string& why);

  std::string path_;
  std::FILE* file_ = nullptr;
  // Set once opening or writing has failed and been reported, so it is reported only once.
  bool failed_ = false;
};

}  // namespace mci
