// Arbitrary settings-file contents: reading never fails, and writing one key makes it read
// back while every other line, and every other key's value, stays as it was.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile/profile_store.h"

namespace {

namespace fs = std::filesystem;

// Names overlap on purpose (case, the real sections), so that writes meet existing lines.
constexpr std::array<std::string_view, 4> kSections = {"Tivral", "tivral", "Other", "a b"};
constexpr std::array<std::string_view, 5> kKeys = {"Window.Left", "WINDOW.LEFT", "AlwaysOnTop", "x", "Text.Color"};

// Every write fsyncs: keep the files on a tmpfs where there is one.
const fs::path& WorkFile() {
  static const fs::path file = [] {
    static fs::path dir;
    for (const fs::path& root : {fs::path("/dev/shm"), fs::temp_directory_path()}) {
      std::string pattern = (root / "fuzz_profile.XXXXXX").string();
      if (::mkdtemp(pattern.data()) != nullptr) {
        dir = pattern;
        break;
      }
    }
    if (dir.empty()) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    });
    return dir / "cdplayer.ini";
  }();
  return file;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines split at '\n' and kept whole otherwise, so a changed line ending shows too. A final
// line break ends the last line rather than starting an empty one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string_view section = input.PickValueInArray(kSections);
  const std::string_view key = input.PickValueInArray(kKeys);
  const int value = input.ConsumeIntegral<int>();
  const std::string before = input.ConsumeRemainingBytesAsString();

  const fs::path& file = WorkFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << before;
  }

  constexpr int kAbsent = 0x5EED;
  std::array<std::array<int, kKeys.size()>, kSections.size()> old_values{};
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      old_values[s][k] = platform::GetProfileInt(file, kSections[s], kKeys[k], kAbsent);
    }
  }

  Check(platform::WriteProfileInt(file, section, key, value));
  const std::string after = ReadFile(file);
  Check(platform::GetProfileInt(file, section, key, ~value) == value);

  for (std::size_t s = 0; s < kSections.size(); ++s) {
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      if (SameNameIgnoringCase(kSections[s], section) && SameNameIgnoringCase(kKeys[k], key)) {
        continue;
      }
      Check(platform::GetProfileInt(file, kSections[s], kKeys[k], kAbsent) == old_values[s][k]);
    }
  }

  // A byte-order mark stays where it was, in front of the text; the text is compared without it.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  std::string_view old_text = before;
  std::string_view new_text = after;
  if (old_text.starts_with(kMark)) {
    Check(new_text.starts_with(kMark));
    old_text.remove_prefix(kMark.size());
    new_text.remove_prefix(kMark.size());
  }
  // Apart from the key's own line (replaced or added) and possibly a new section header
  // before it, the lines are the old ones in the old order.
  const std::vector<std::string_view> old_lines = Lines(old_text);
  const std::vector<std::string_view> new_lines = Lines(new_text);
  // An unterminated last line may have gained its line break, "\r\n" in a CRLF file.
  const bool open_end = !old_text.empty() && old_text.back() != '\n';
  auto kept = [&](std::size_t old_index, std::size_t new_index) {
    const std::string_view was = old_lines[old_index];
    const std::string_view now = new_lines[new_index];
    return now == was || (open_end && old_index + 1 == old_lines.size() && now.size() == was.size() + 1 &&
                          now.substr(0, was.size()) == was && now.back() == '\r');
  };
  std::size_t head = 0;
  while (head < old_lines.size() && head < new_lines.size() && kept(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < old_lines.size() - head && tail < new_lines.size() - head &&
         kept(old_lines.size() - 1 - tail, new_lines.size() - 1 - tail)) {
    ++tail;
  }
  const std::size_t removed = old_lines.size() - head - tail;
  const std::size_t added = new_lines.size() - head - tail;
  const std::string key_line = std::string(key) + "=" + std::to_string(value);
  auto is_line = [](std::string_view line, const std::string& text) { return line == text || line == text + "\r"; };
  if (removed == 1 && added == 1) {
    // The key's line: the same up to its '=', then the new number.
    const std::string_view old_line = old_lines[head];
    const std::string_view new_line = new_lines[head];
    const std::size_t eq = old_line.find('=');
    Check(eq != std::string_view::npos && new_line.substr(0, eq + 1) == old_line.substr(0, eq + 1));
    Check(new_line.find(std::to_string(value), eq) != std::string_view::npos);
  } else if (removed == 0 && added == 1) {
    Check(is_line(new_lines[head], key_line));
  } else if (removed == 0 && added == 2) {
    Check(is_line(new_lines[head], "[" + std::string(section) + "]") && is_line(new_lines[head + 1], key_line));
  } else {
    // Nothing changed only if the value already stood there exactly as written.
    Check(removed == 0 && added == 0 && before == after);
  }
  return 0;
}
