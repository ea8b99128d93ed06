/*
 * Tells what kind of thing a path names and takes a comparable stamp of it, both through stat,
 * which follows symbolic links, so a link is judged by its target.
 */
#include "platform/cdaudio/file_check.h"

#include <cerrno>

namespace cdaudio {
namespace {

constexpr long long kNanosPerSecond = 1'000'000'000;

// 2 s and 5 ns give 2,000,000,005.
long long Nanos(const struct timespec& time) { return time.tv_sec * kNanosPerSecond + time.tv_nsec; }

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

std::string NotARegularImage(const std::string& image) {
  struct stat info {};
  // A path that stat cannot reach also gives empty, so empty does not mean the image exists.
  if (stat(image.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return KindOfFile(info) + ", not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)";
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // The other fields stay zero, so two failures with the same errno compare equal.
    stamp.error = errno;
    return stamp;
  }
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = Nanos(info.st_mtim);
  stamp.changed = Nanos(info.st_ctim);
  return stamp;
}

}  // namespace cdaudio
