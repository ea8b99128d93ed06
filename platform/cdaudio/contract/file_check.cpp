/*
 * Looks at files by name and reads them with a bound on their size, putting failures in words that
 * fit a fault line. ReadSheetFile() joins the pieces: it rules out missing, irregular and
 * oversized files before ReadFileStart() opens anything.
 */
#include "platform/cdaudio/contract/file_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace cdaudio {
namespace {

constexpr long long kNanosPerSecond = 1'000'000'000;

long long Nanos(const struct timespec& time) { return time.tv_sec * kNanosPerSecond + time.tv_nsec; }

}  // namespace

std::string NotARegularImage(const std::string& image) {
  struct stat info {};
  // A path that stat cannot reach gives no complaint here; telling that is left to the caller.
  // Links are followed, so one to a regular file passes.
  if (stat(image.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  return KindOfFile(info) + ", not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)";
}

std::string ReadFileStart(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  const platform::RegularFile file = platform::OpenRegularFile(path, O_RDONLY);
  if (file.fd < 0) return file.Why();
  constexpr std::size_t kChunk = 16 * 1024;
  std::string why;
  while (text.size() < limit) {
    const std::size_t had = text.size();
    // Grown by a chunk to read into, then cut back to what arrived, so a short read leaves no
    // padding behind.
    text.resize(std::min(limit, had + kChunk));
    const ssize_t got = ::read(file.fd, text.data() + had, text.size() - had);
    if (got < 0 && errno == EINTR) {
      // Without this the next round would take the unread bytes of the chunk for text already
      // read.
      text.resize(had);
      continue;
    }
    text.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    // Taken before close(), which may change errno. What was read up to the failure stays in
    // `text`.
    if (got < 0) why = std::strerror(errno);
    if (got <= 0) break;
  }
  ::close(file.fd);
  return why;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // The other fields stay zero, so two looks that fail with the same errno compare equal: a file
    // still missing has not changed.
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

bool ReadSheetFile(const std::string& path, const std::string& what, std::size_t limit, std::string& text,
                   std::string& error) {
  std::error_code failed;
  if (!std::filesystem::exists(path, failed)) {
    error = "no such disc image";
    return false;
  }
  if (error = NotARegularImage(path); !error.empty()) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, failed);
  if (failed) {
    error = "cannot read the " + what + ": " + failed.message();
    return false;
  }
  // ReadFileStart() stops at the limit without a word, so a longer sheet has to be refused here or
  // it would pass for a whole one.
  if (size > limit) {
    error = "malformed " + what + ": too long to be one";
    return false;
  }
  if (const std::string why = ReadFileStart(path, limit, text); !why.empty()) {
    error = "cannot read the " + what + ": " + why;
    return false;
  }
  return true;
}

}  // namespace cdaudio
