/*
 * Looks up a disc's text by track number, checks the form of its codes, and fetches the text from
 * a drive.
 */
#include "platform/cdaudio/disc_text.h"

#include <algorithm>

namespace cdaudio {

// Track numbers count from 1, so number 1 is tracks[0]. For 0, a negative number or one past the
// end, a shared empty entry is returned, so the reference is valid either way.
const TextFields& DiscText::Track(int number) const {
  static const TextFields kNone;
  return number >= 1 && static_cast<std::size_t>(number) <= tracks.size() ? tracks[static_cast<std::size_t>(number) - 1]
                                                                          : kNone;
}

const std::string& DiscText::Isrc(int number) const {
  static const std::string kNone;
  return number >= 1 && static_cast<std::size_t>(number) <= isrcs.size() ? isrcs[static_cast<std::size_t>(number) - 1]
                                                                         : kNone;
}

bool DiscText::empty() const {
  return disc.empty() && catalogue.empty() && isrcs.empty() &&
         std::all_of(tracks.begin(), tracks.end(), [](const TextFields& t) { return t.empty(); });
}

bool IsCatalogueNumber(std::string_view code) {
  return code.size() == 13 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrc(std::string_view code) {
  // Five digits or capitals, then seven digits: lower case or hyphens fail.
  if (code.size() != 12) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    if (i < 5 ? !(digit || upper) : !digit) return false;
  }
  return true;
}

// Only the end is trimmed: an empty code between two others stays, as a code's index is its
// track's number less one.
void TrimIsrcs(DiscText& text) {
  while (!text.isrcs.empty() && text.isrcs.back().empty()) text.isrcs.pop_back();
}

DiscText TextOf(Drive& drive) {
  DiscText text;
  // Whatever a failed read left in `text` is dropped.
  if (drive.Text(text) != Result::Ok) return {};
  return text;
}

}  // namespace cdaudio
