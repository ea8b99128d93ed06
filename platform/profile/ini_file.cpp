#include "platform/profile/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/profile/ini_text.h"
#include "platform/user_file.h"

namespace platform::ini {
namespace {

namespace fs = std::filesystem;

// New directories are private to the user, as the XDG base-directory rules ask.
constexpr mode_t kNewDirMode = 0700;
// Settings hold nothing secret: a new file gets the usual mode, narrowed by the umask.
constexpr mode_t kNewFileMode = 0666;

// A retry happens only when another writer replaced the file between our open and our
// lock, which is progress on its side; the bound guards against a path that never settles.
constexpr int kMaxLockAttempts = 1000;
// Hops through symbolic links before giving up on a loop.
constexpr int kMaxSymlinkHops = 40;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded; a late write error can surface here.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

bool ReadAll(int fd, std::string& out) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Like mkdir -p; directories that already exist keep their mode.
bool MakeDirectories(const fs::path& dir) {
  if (dir.empty()) return true;
  fs::path prefix;
  for (const fs::path& part : dir) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), kNewDirMode) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file a write really replaces: renaming over a symbolic link would turn a linked
// settings file (kept with other dotfiles, say) into a private copy.
bool FollowLinks(fs::path& target) {
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return true;
    const fs::path link = fs::read_symlink(target, ec);
    if (ec) return false;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
  return false;
}

// A file's temporary copies, made beside it while it is replaced: "." + its name + "." +
// the six characters mkostemp puts in place of "XXXXXX".
std::string TemporaryPrefix(const fs::path& target) { return "." + target.filename().string() + "."; }
constexpr std::size_t kTemporarySuffix = 6;

// Copies left by a writer that was killed between making its copy and renaming it. Only the
// holder of the lock makes copies, so under the lock every one found is abandoned.
void RemoveAbandonedCopies(const fs::path& dir, const fs::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + kTemporarySuffix && name.compare(0, prefix.size(), prefix) == 0) {
      ::unlink(it->path().c_str());
    }
  }
}

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Applies `writes` to `file` in one locked read-modify-rename. Answers why it could not, or
// nothing once the new file is in place.
std::string Commit(const fs::path& file, const std::vector<Write>& writes) {
  fs::path target = file;
  if (!FollowLinks(target)) return "too many symbolic links";
  const fs::path dir = target.parent_path();

  // Take the writers' lock on the file itself. Every writer replaces the file by rename, so
  // after the lock is ours the path must still name the inode we locked; if it does not,
  // someone replaced it meanwhile and we start over on the new one. Readers need no lock:
  // they see either the old file or the new one.
  Fd locked;
  bool created = false;
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxLockAttempts) return "the file kept being replaced";
    created = false;
    platform::RegularFile existing = OpenRegularFile(target, O_RDWR);
    if (!existing.kind.empty()) return existing.kind + ", not a regular file";
    Fd fd(existing.fd);
    errno = existing.error;
    if (!fd && errno == ENOENT) {
      if (!MakeDirectories(dir)) return "its folder cannot be made: " + ErrnoText(errno);
      fd = Fd(::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
      if (!fd && errno == EEXIST) continue;
      created = static_cast<bool>(fd);
    }
    if (!fd) return ErrnoText(errno);
    if (::fstat(fd.get(), &st) != 0) return ErrnoText(errno);
    struct stat now {};
    if (!LockExclusive(fd.get())) {
      const int error = errno;
      // Only a file we created is ours to remove, and only while the path still names it.
      if (created && ::stat(target.c_str(), &now) == 0 && SameFile(now, st)) {
        ::unlink(target.c_str());
      }
      return "cannot be locked: " + ErrnoText(error);
    }
    if (::stat(target.c_str(), &now) == 0 && SameFile(now, st)) {
      locked = std::move(fd);
      break;
    }
  }
  // We hold the lock and the path names our inode, so an empty file we created (to have
  // something to lock) can be taken away again if the write fails.
  auto fail = [&](int error) {
    if (created) ::unlink(target.c_str());
    return ErrnoText(error);
  };

  std::string text;
  if (!ReadAll(locked.get(), text)) return fail(errno);
  for (const Write& w : writes) text = WithValue(std::move(text), w.section, w.key, w.value);

  RemoveAbandonedCopies(dir, target);
  std::string temp_name = (dir / (TemporaryPrefix(target) + "XXXXXX")).string();
  Fd temp(::mkostemp(temp_name.data(), O_CLOEXEC));
  if (!temp) return fail(errno);
  const bool written = WriteAll(temp.get(), text) && ::fchmod(temp.get(), st.st_mode & 07777) == 0 &&
                       ::fsync(temp.get()) == 0 && temp.Close() && ::rename(temp_name.c_str(), target.c_str()) == 0;
  if (!written) {
    const int error = errno;
    ::unlink(temp_name.c_str());
    return fail(error);
  }
  // Make the rename itself durable. The new file is already in place, so a failure here
  // does not undo the write.
  if (const Fd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir_fd) {
    ::fsync(dir_fd.get());
  }
  return {};
}

}  // namespace

bool CommitAndSay(const fs::path& file, const std::vector<Write>& writes) {
  const std::string why = Commit(file, writes);
  if (why.empty()) return true;
  std::fprintf(stderr, "tivral: the settings could not be saved in %s (%s); the file is left as it was\n",
               ShownName(file.string()).c_str(), why.c_str());
  return false;
}

std::optional<std::string> StoredValue(const fs::path& file, std::string_view section, std::string_view key) {
  if (file.empty() || !IsStorableSection(section) || !IsStorableKey(key)) return std::nullopt;
  // A FIFO in the file's place cannot hang the caller.
  const Fd fd(OpenRegularFile(file, O_RDONLY).fd);
  if (!fd) return std::nullopt;
  std::string text;
  if (!ReadAll(fd.get(), text)) return std::nullopt;
  const Location at = Locate(text, section, key);
  if (!at.key_found) return std::nullopt;
  return text.substr(at.value_begin, at.value_end - at.value_begin);
}

}  // namespace platform::ini
