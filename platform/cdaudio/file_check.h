#pragma once
// What a path names, said as a fault line says it, and a file's identity, to tell whether it
// changed since it was last looked at.

#include <sys/stat.h>

#include <string>

namespace cdaudio {

// "a folder", "a FIFO", "a character device", ... for whatever is not a regular file.
std::string KindOfFile(const struct stat& info);
// Empty unless `image` is there and not a regular file; then what it is instead. A FIFO
// would hold up whoever opens it, and a folder or a device is no disc image.
std::string NotARegularImage(const std::string& image);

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
