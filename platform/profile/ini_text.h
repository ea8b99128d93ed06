#pragma once
// The text of an INI settings file: where a key is, its value, and the text with a value
// written in, every other byte as it was.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ini {

// Names compare case-insensitively, ASCII only.
bool EqualsNoCase(std::string_view a, std::string_view b);
// Whether a name would read back as itself once written.
bool IsStorableSection(std::string_view section);
bool IsStorableKey(std::string_view key);
// Optional sign, then leading decimal digits; the magnitude saturates just past the int
// range so that any number of digits clamps instead of overflowing.
int ParseInt(std::string_view s);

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

Location Locate(std::string_view text, std::string_view section, std::string_view key);
// `text` with `value` in decimal under `key` in `section`, added where there is none.
std::string WithValue(std::string text, std::string_view section, std::string_view key, int value);

}  // namespace platform::ini
