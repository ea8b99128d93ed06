#pragma once
// What a path names, said as a fault line says it, and a file's identity, to tell whether it
// changed since it was last looked at.

#include <sys/stat.h>

#include <string>

#include "platform/user_file.h"

namespace cdaudio {

using platform::KindOfFile;
// Empty unless `image` is there and not a regular file; then what it is instead. A FIFO
// would hold up whoever opens it, and a folder or a device is no disc image.
std::string NotARegularImage(const std::string& image);

// Reads up to `limit` bytes of `path` into `text` (the start of a longer file), opened as
// OpenRegularFile opens it. Empty, or why it could not: errno's text, or what the name is
// instead of a file ("a FIFO").
std::string ReadFileStart(const std::string& path, std::size_t limit, std::string& text);
// The whole of a sheet (a cue sheet or a TOC file, `what`) of at most `limit` bytes into
// `text`; false with `error` the drive's fault line where there is none, it is no regular
// file, too long to be one, or cannot be read.
bool ReadSheetFile(const std::string& path, const std::string& what, std::size_t limit, std::string& text,
                   std::string& error);

// Where a file stands: which file it is, how long and when it last changed, or why it
// cannot be looked at. Two equal stamps mean nothing about the file changed in between.
struct FileStamp {
  int error = 0;  // errno of stat, 0 when it was found
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // ns
  long long changed = 0;   // ns; a chmod shows here
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

}  // namespace cdaudio
