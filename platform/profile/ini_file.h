#pragma once
// A settings file read, and written by replacing it whole under a lock: readers see the old
// file or the new one, never a torn one, and concurrent writers never lose each other's keys.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// One key's new value, as written or held for a burst.
struct Write {
  std::string section;
  std::string key;
  int value = 0;
};

// Applies `writes` to `file` in one locked read-modify-rename, and says on standard error
// when the settings could not be saved.
bool CommitAndSay(const std::filesystem::path& file, const std::vector<Write>& writes);

// The value stored under `key`, if the file holds one.
std::optional<std::string> StoredValue(const std::filesystem::path& file, std::string_view section,
                                       std::string_view key);

}  // namespace platform::ini
