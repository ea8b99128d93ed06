/*
 * Appends a line per command to the trace file and stops at the first fault. Configure only notes
 * the path; the first Write opens the file, which then stays open. Faults end in Refuse, which
 * closes the file and reports, and later writes do nothing until Configure is called again.
 */
#include "platform/mci/mci_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fault_notice.h"
#include "platform/mci/mci_command.h"
#include "platform/user_file.h"

namespace mci {

// The backslash is escaped as well, so a typed backslash and t stay distinct from a real tab.
std::string EscapeForTrace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < kFirstPrintable || c >= kDelete) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

Trace::~Trace() { Configure(nullptr); }

void Trace::Configure(const char* path) {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // A new path starts afresh, even after an earlier one was given up.
  failed_ = false;
  path_ = path ? path : "";
}

void Trace::Fail(platform::FaultKind kind, const char* what, int error) {
  Refuse(kind, std::string(what) + ": " + std::strerror(error));
}

void Trace::Refuse(platform::FaultKind kind, const std::string& why) {
  failed_ = true;
  if (file_) std::fclose(file_);
  file_ = nullptr;
  platform::NoticeFault(
      {.setting = kTraceVariable,
       .thing = platform::ShownName(path_),
       .kind = kind,
       .detail = why,
       .advice = std::string("no trace is written (choose another file with ") + kTraceVariable + ")"});
}

void Trace::Write(const char* command, std::string_view reply, MCIERROR result) {
  if (path_.empty() || failed_) return;
  if (!file_) {
    // A FIFO or a terminal named here would hold up every command, or take the terminal.
    constexpr mode_t kNewFileMode = 0666;
    const platform::RegularFile opened = platform::OpenRegularFile(path_, O_WRONLY | O_APPEND | O_CREAT, kNewFileMode);
    if (!opened.kind.empty()) {
      Refuse(platform::FaultKind::WrongKind, opened.kind + ", not a file");
      return;
    }
    // On success the stream owns the descriptor; if fdopen fails, it must be closed here.
    file_ = opened.fd >= 0 ? fdopen(opened.fd, "a") : nullptr;
    if (!file_) {
      // Saved before close, which may change errno.
      const int error = opened.fd >= 0 ? errno : opened.error;
      if (opened.fd >= 0) close(opened.fd);
      Fail(platform::FaultKind::CannotOpen, "cannot open", error);
      return;
    }
  }
  std::string line;
  if (command) {
    // A runaway text is cut where the device stops reading it.
    const std::size_t length = strnlen(command, kMaxCommandLength + 1);
    // A length of 256 means the text is too long: its first 255 characters are kept and "..."
    // follows.
    line = EscapeForTrace(std::string_view(command, length > kMaxCommandLength ? kMaxCommandLength : length));
    if (length > kMaxCommandLength) line += "...";
  } else {
    line = "(null)";
  }
  line += '\t';
  line += EscapeForTrace(reply);
  line += '\t';
  // "open foo" ends up as the text, an empty reply and 5, for MCIERR_BAD_DEVICE.
  line += std::to_string(result);
  line += '\n';
  // A full disk, or a device such as /dev/full, refuses the line when it is flushed.
  errno = 0;
  // Flushing each line brings a failure to light at its own command; EIO is used when errno was
  // not set.
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0)
    Fail(platform::FaultKind::ReadFailed, "cannot write", errno ? errno : EIO);
}

}  // namespace mci
