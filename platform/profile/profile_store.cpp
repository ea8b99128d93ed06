#include "platform/profile/profile_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/user_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Blanks around names, '=' and values. '\r' is one of them, so a CRLF file reads like an LF
// one and a stray carriage return never becomes part of a name.
constexpr std::string_view kBlanks = " \t\r\v\f";

// New directories are private to the user, as the XDG base-directory rules ask.
constexpr mode_t kNewDirMode = 0700;
// Settings hold nothing secret: a new file gets the usual mode, narrowed by the umask.
constexpr mode_t kNewFileMode = 0666;

// A retry happens only when another writer replaced the file between our open and our
// lock, which is progress on its side; the bound guards against a path that never settles.
constexpr int kMaxLockAttempts = 1000;
// Hops through symbolic links before giving up on a loop.
constexpr int kMaxSymlinkHops = 40;
// Room for any int in decimal, sign included.
constexpr std::size_t kIntDigits = 12;
// Some editors begin a UTF-8 file with a byte-order mark. It is read past, not taken for part
// of the first line, and stays where it is when the file is written.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::size_t MarkLength(std::string_view text) { return text.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0; }

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return s.substr(s.size());
  const std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// ASCII only: names are compared the same way whatever the locale, and bytes that are not
// ASCII (or not UTF-8 at all) simply compare as themselves.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

// A name that would not read back as itself once written is refused.
bool IsStorableName(std::string_view name) {
  return !name.empty() && Trim(name).size() == name.size() &&
         name.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

bool IsStorableSection(std::string_view section) {
  return IsStorableName(section) && section.find(']') == std::string_view::npos;
}

bool IsStorableKey(std::string_view key) {
  return IsStorableName(key) && key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';' &&
         key.front() != '#';
}

// Optional sign, then leading decimal digits; the magnitude saturates just past the int
// range so that any number of digits clamps instead of overflowing.
int ParseInt(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  constexpr long long kCap = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    magnitude = std::min(kCap, magnitude * 10 + (s[i] - '0'));
  }
  if (negative) return static_cast<int>(-magnitude);  // -kCap is INT_MIN
  return static_cast<int>(std::min<long long>(magnitude, INT_MAX));
}

// Where a key is, or where it would go, in the text of a settings file.
struct Location {
  bool section_found = false;
  bool key_found = false;
  // The key's value, blanks around it excluded (empty at the place a value would start).
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  // Section found, key not: just past the section's last non-blank line, so that a new key
  // goes before the blank lines that separate it from the next section.
  std::size_t insert_at = 0;
};

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
  Location at;
  bool in_section = false;
  std::size_t pos = MarkLength(text);
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
    const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    const std::string_view body = Trim(text.substr(pos, line_end - pos));
    if (!body.empty() && body.front() == '[') {
      // Only the first matching section counts; a later one of the same name is ignored.
      if (in_section) break;
      std::string_view name = body.substr(1);
      name = name.substr(0, name.find(']'));
      if (EqualsNoCase(Trim(name), section)) {
        in_section = true;
        at.section_found = true;
        at.insert_at = next;
      }
    } else if (in_section && !body.empty()) {
      at.insert_at = next;
      // A comment line never matches: no key may start with ';' or '#'.
      const std::size_t eq = body.find('=');
      if (eq != std::string_view::npos && EqualsNoCase(Trim(body.substr(0, eq)), key)) {
        const std::string_view value = Trim(body.substr(eq + 1));
        at.key_found = true;
        at.value_begin = static_cast<std::size_t>(value.data() - text.data());
        at.value_end = at.value_begin + value.size();
        return at;
      }
    }
    pos = next;
  }
  return at;
}

// New lines follow the file's own style, judged by its first line break.
std::string_view LineBreakOf(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
    return "\r\n";
  }
  return "\n";
}

std::string WithValue(std::string text, std::string_view section, std::string_view key, int value) {
  char digits[kIntDigits];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const std::string_view number(digits, static_cast<std::size_t>(result.ptr - digits));

  const Location at = Locate(text, section, key);
  if (at.key_found) {
    text.replace(at.value_begin, at.value_end - at.value_begin, number);
    return text;
  }
  const std::string_view line_break = LineBreakOf(text);
  const std::size_t where = at.section_found ? at.insert_at : text.size();
  std::string added;
  // The line we append after may be the file's last one, still without its line break.
  if (where == text.size() && text.size() > MarkLength(text) && text.back() != '\n') added += line_break;
  if (!at.section_found) {
    added += '[';
    added += section;
    added += ']';
    added += line_break;
  }
  added += key;
  added += '=';
  added += number;
  added += line_break;
  text.insert(where, added);
  return text;
}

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

fs::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  constexpr std::size_t kMaxBuffer = 1 << 20;
  int error = 0;
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < kMaxBuffer) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return {};
  }
  return found->pw_dir;
}

// One key's new value, as written or held for a burst.
struct Write {
  std::string section;
  std::string key;
  int value = 0;
};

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

// Commits, and says on standard error when the settings could not be saved.
bool CommitAndSay(const fs::path& file, const std::vector<Write>& writes) {
  const std::string why = Commit(file, writes);
  if (why.empty()) return true;
  std::fprintf(stderr, "tivral: the settings could not be saved in %s (%s); the file is left as it was\n",
               ShownName(file.string()).c_str(), why.c_str());
  return false;
}

// The writes held by this thread's open bursts, by file in the order first written.
struct Burst {
  int depth = 0;
  std::vector<std::pair<fs::path, std::vector<Write>>> files;

  Write* Find(const fs::path& file, std::string_view section, std::string_view key) {
    for (auto& [path, writes] : files) {
      if (path != file) continue;
      for (Write& w : writes) {
        if (EqualsNoCase(w.section, section) && EqualsNoCase(w.key, key)) return &w;
      }
    }
    return nullptr;
  }

  // A key written twice keeps its first spelling, as a second write to the file would.
  void Hold(const fs::path& file, std::string_view section, std::string_view key, int value) {
    if (Write* held = Find(file, section, key)) {
      held->value = value;
      return;
    }
    auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == file; });
    if (it == files.end()) it = files.insert(files.end(), {file, {}});
    it->second.push_back(Write{std::string(section), std::string(key), value});
  }

  void CommitAll() {
    for (const auto& [path, writes] : std::exchange(files, {})) CommitAndSay(path, writes);
  }

  ~Burst() { CommitAll(); }
};

Burst& ThisThreadsBurst() {
  thread_local Burst burst;
  return burst;
}

}  // namespace

fs::path ResolveProfilePath(std::string_view name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) return fs::path(name);
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg) / name;
  }
  const fs::path home = HomeDirectory();
  if (home.empty()) return {};
  return home / ".config" / name;
}

namespace {
// The value stored under `key`, if the file holds one.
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
}  // namespace

int GetProfileInt(const fs::path& file, std::string_view section, std::string_view key, int def) {
  if (file.empty() || !IsStorableSection(section) || !IsStorableKey(key)) return def;
  if (const Write* held = ThisThreadsBurst().Find(file, section, key)) return held->value;
  const std::optional<std::string> value = StoredValue(file, section, key);
  return value ? ParseInt(*value) : def;
}

std::string GetProfileString(const fs::path& file, std::string_view section, std::string_view key,
                             std::string_view def) {
  return StoredValue(file, section, key).value_or(std::string(def));
}

bool WriteProfileInt(const fs::path& file, std::string_view section, std::string_view key, int value) {
  if (file.empty() || !IsStorableSection(section) || !IsStorableKey(key)) return false;
  Burst& burst = ThisThreadsBurst();
  if (burst.depth > 0) {
    burst.Hold(file, section, key, value);
    return true;
  }
  return CommitAndSay(file, {Write{std::string(section), std::string(key), value}});
}

ProfileBurst::ProfileBurst() { ++ThisThreadsBurst().depth; }

ProfileBurst::~ProfileBurst() {
  Burst& burst = ThisThreadsBurst();
  if (--burst.depth == 0) burst.CommitAll();
}

}  // namespace platform
