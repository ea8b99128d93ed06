#pragma once
// Files and names that come from the user (a setting, an environment variable, a sheet's
// FILE line): opened so that a FIFO or a device in their place never holds up the caller, and
// named in a line so that no byte of the name can break the line.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// "a folder", "a FIFO", "a character device", ... for whatever is not a regular file.
std::string KindOfFile(const struct stat& info);

// A descriptor from OpenRegularFile: `fd` is the open file, or -1 with `error` (an errno)
// or, for a name that is there but no regular file, `kind` saying what it is instead.
struct RegularFile {
  int fd = -1;
  int error = 0;
  std::string kind;
  // "a FIFO" or errno's text: why the file cannot be used.
  std::string Why() const;
};

// open(2) of `path` with `flags` (O_CLOEXEC and O_NOCTTY added) that never waits: it opens
// without blocking, so that a FIFO with no writer (or a reader, for a write) or a device
// cannot hold it up, keeps the file only when fstat says it is a regular file, and then
// clears O_NONBLOCK, so that reads and writes behave as on any file.
RegularFile OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

// `name` as a line shows it: as it is when every byte is printable or beyond ASCII, else in
// double quotes with each control byte, '"' and '\' written as a C escape, so that a name
// with a newline is still one line and says what it holds.
std::string ShownName(std::string_view name);
// `name` always in double quotes, escaped as ShownName escapes it where it needs to be.
std::string QuotedName(std::string_view name);

}  // namespace platform
