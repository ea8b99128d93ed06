/*
 * Resolves a settings name to a path and reads or writes single keys there. An integer write goes
 * into the thread's open burst or, without one, straight to the file. An integer read asks the
 * burst before the file, so a thread sees its own held writes. Both turn away names that could not
 * be stored before touching either.
 */
#include "platform/profile/profile_store.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/profile/ini_text.h"
#include "platform/profile/profile_burst.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  constexpr std::size_t kMaxBuffer = 1 << 20;
  int error = 0;
  // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated: from 16384
  // to 32768, 65536 and on, ending at 1 MiB.
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < kMaxBuffer) {
    buffer.resize(buffer.size() * 2);
  }
  // getpwuid_r returns 0 with a null result when the account has no entry, so both are checked.
  if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return {};
  }
  return found->pw_dir;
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

int GetProfileInt(const fs::path& file, std::string_view section, std::string_view key, int def) {
  if (file.empty() || !ini::IsStorableSection(section) || !ini::IsStorableKey(key)) return def;
  // Held writes are newer than the file, so they are asked first.
  if (const ini::Write* held = ini::ThisThreadsBurst().Find(file, section, key)) return held->value;
  const std::optional<std::string> value = ini::StoredValue(file, section, key);
  return value ? ini::ParseInt(*value) : def;
}

std::string GetProfileString(const fs::path& file, std::string_view section, std::string_view key,
                             std::string_view def) {
  return ini::StoredValue(file, section, key).value_or(std::string(def));
}

bool WriteProfileInt(const fs::path& file, std::string_view section, std::string_view key, int value) {
  if (file.empty() || !ini::IsStorableSection(section) || !ini::IsStorableKey(key)) return false;
  ini::Burst& burst = ini::ThisThreadsBurst();
  if (burst.depth > 0) {
    burst.Hold(file, section, key, value);
    return true;
  }
  return ini::CommitAndSay(file, {ini::Write{std::string(section), std::string(key), value}});
}

}  // namespace platform
