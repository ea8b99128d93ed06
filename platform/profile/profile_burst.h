#pragma once
// The writes a thread holds while a burst of them is open (ProfileBurst).

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/profile/ini_text.h"

namespace platform::ini {

// The writes held by this thread's open bursts, by file in the order first written.
struct Burst {
  int depth = 0;
  std::vector<std::pair<std::filesystem::path, std::vector<Write>>> files;

  Write* Find(const std::filesystem::path& file, std::string_view section, std::string_view key) {
    for (auto& [path, writes] : files) {
      if (path != file) continue;
      for (Write& w : writes) {
        if (EqualsNoCase(w.section, section) && EqualsNoCase(w.key, key)) return &w;
      }
    }
    return nullptr;
  }

  // A key written twice keeps its first spelling, as a second write to the file would.
  void Hold(const std::filesystem::path& file, std::string_view section, std::string_view key, int value) {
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

Burst& ThisThreadsBurst();

}  // namespace platform::ini
