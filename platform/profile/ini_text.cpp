#include "platform/profile/ini_text.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace platform::ini {
namespace {

// Blanks around names, '=' and values. '\r' is one of them, so a CRLF file reads like an LF
// one and a stray carriage return never becomes part of a name.
constexpr std::string_view kBlanks = " \t\r\v\f";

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

// A name that would not read back as itself once written is refused.
bool IsStorableName(std::string_view name) {
  return !name.empty() && Trim(name).size() == name.size() &&
         name.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// New lines follow the file's own style, judged by its first line break.
std::string_view LineBreakOf(std::string_view text) {
  const std::size_t newline = text.find('\n');
  if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
    return "\r\n";
  }
  return "\n";
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

bool IsStorableSection(std::string_view section) {
  return IsStorableName(section) && section.find(']') == std::string_view::npos;
}

bool IsStorableKey(std::string_view key) {
  return IsStorableName(key) && key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';' &&
         key.front() != '#';
}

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

}  // namespace platform::ini
