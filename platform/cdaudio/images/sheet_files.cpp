/*
 * Sorts images by file extension and scans cue sheets and TOC files line by line for the sector
 * files they name. It is a loose scan, not a parser: it looks at the first word of a line and the
 * name after it, and passes over other lines. Nothing is reported as an error; a sheet that is too
 * big or cannot be measured gives an empty list.
 */
#include "platform/cdaudio/images/sheet_files.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cdaudio {
namespace {

// The sheets whose files are stamped: none comes near these sizes, so a file past them is no
// sheet and names nothing.
constexpr std::uintmax_t kMaxCueSheetBytes = 256 * 1024;
constexpr std::size_t kMaxCueLineBytes = 2048;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

Sheet SheetOf(const std::string& path) {
  std::string name = path;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.ends_with(".cue")) return Sheet::Cue;
  if (name.ends_with(".toc")) return Sheet::Toc;
  if (name.ends_with(".nrg")) return Sheet::Nrg;
  return Sheet::Unknown;
}

std::vector<SheetFile> SheetFiles(const std::string& sheet, Sheet type) {
  std::vector<SheetFile> files;
  if (type != Sheet::Cue && type != Sheet::Toc) return files;
  std::error_code tooLong;
  // On failure file_size returns the largest value, so a missing sheet ends here too.
  if (std::filesystem::file_size(sheet, tooLong) > kMaxCueSheetBytes || tooLong) return files;
  const std::filesystem::path folder = std::filesystem::path(sheet).parent_path();
  std::ifstream in(sheet, std::ios::binary);
  std::string line;
  // An overlong line ends the scan but keeps the files found before it. Skipped lines still count,
  // so `number` is the line in the sheet.
  for (int number = 1; std::getline(in, line) && line.size() <= kMaxCueLineBytes; ++number) {
    line.resize(std::strlen(line.c_str()));
    if (type == Sheet::Toc) line = line.substr(0, line.find("//"));
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r') ++end;
    const std::string keyword = Upper(line.substr(at, end - at));
    const bool names = keyword == "FILE" || (type == Sheet::Toc && (keyword == "AUDIOFILE" || keyword == "DATAFILE"));
    if (!names) continue;
    at = end;
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::string name;
    // The closing quote must be the same character as the opening one, so "Don't Stop.wav" keeps
    // its apostrophe.
    if (at < line.size() && (line[at] == '"' || (type == Sheet::Cue && line[at] == '\''))) {
      const std::size_t close = line.find(line[at], at + 1);
      name = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    } else {
      end = at;
      while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r') ++end;
      name = line.substr(at, end - at);
    }
    if (name.empty()) continue;
    const std::filesystem::path given(name);
    files.push_back({number, name, (given.is_absolute() ? given : folder / given).string()});
  }
  return files;
}

}  // namespace cdaudio
