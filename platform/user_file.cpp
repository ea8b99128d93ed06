/*
 * Opens a path only if it names a regular file, and words names and refusals for messages.
 * OpenRegularFile leaves in its result an open descriptor, the kind of thing found instead, or an
 * errno value; Why() turns the last two into text, the kind first. ShownName escapes control
 * characters in a name, and QuotedName builds on it.
 */
#include "platform/user_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

bool IsControl(unsigned char c) { return c < kFirstPrintable || c == kDelete; }

}  // namespace

std::string KindOfFile(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return "a file";
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  return "not a regular file";
}

std::string RegularFile::Why() const { return kind.empty() ? std::strerror(error) : kind; }

RegularFile OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  RegularFile file;
  // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before its kind could
  // be checked.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    file.error = errno;
    // A FIFO opened for writing with nobody reading, or a socket, refuses at once (ENXIO):
    // say what it is.
    struct stat info {};
    if (file.error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      file.kind = KindOfFile(info);
      file.error = 0;
    }
    return file;
  }
  struct stat info {};
  // Asks the descriptor, not the path, so the answer holds for what was opened even if the path is
  // replaced meanwhile.
  const bool stated = ::fstat(fd, &info) == 0;
  if (stated && !S_ISREG(info.st_mode)) {
    file.kind = KindOfFile(info);
  } else if (const int status = stated ? ::fcntl(fd, F_GETFL) : -1;
             status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    // Taken before close(), which may change errno.
    file.error = errno;  // of fstat, or of fcntl
  } else {
    file.fd = fd;
    return file;
  }
  ::close(fd);
  return file;
}

std::string ShownName(std::string_view name) {
  bool plain = true;
  // Unsigned bytes keep UTF-8 bytes from 0x80 up out of the control range.
  for (unsigned char c : name) plain = plain && !IsControl(c);
  if (plain) return std::string(name);
  std::string shown = "\"";
  for (unsigned char c : name) {
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      case '"': shown += "\\\""; break;
      case '\\': shown += "\\\\"; break;
      default:
        if (IsControl(c)) {
          char hex[8];
          // Byte 0x1B becomes \x1B: four characters and the terminator.
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        } else {
          shown += static_cast<char>(c);
        }
    }
  }
  return shown + "\"";
}

std::string QuotedName(std::string_view name) {
  std::string shown = ShownName(name);
  // An escaped name already has its quotes and differs from the original, so only an unchanged one
  // gets them here.
  return shown == name ? "\"" + shown + "\"" : shown;
}

}  // namespace platform
