/*
 * Looks up a disc's text and codes by track number and checks the form of codes and UTF-8. Lookups
 * out of range give an empty value instead of failing, so callers need no bounds check of their
 * own.
 */
#include "platform/cdaudio/contract/disc_text.h"

#include <algorithm>

namespace cdaudio {

const TextFields& DiscText::Track(int number) const {
  // Static because a reference to it is returned and has to outlive the call.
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
  // A list of nothing but empty ISRCs still counts as text here; TrimIsrcs() is what reduces it to
  // an empty list.
  return disc.empty() && catalogue.empty() && isrcs.empty() &&
         std::all_of(tracks.begin(), tracks.end(), [](const TextFields& t) { return t.empty(); });
}

bool IsCatalogueNumber(std::string_view code) {
  return code.size() == 13 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsIsrc(std::string_view code) {
  if (code.size() != 12) return false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    // The first five characters may be capitals or digits, the other seven digits only. Lower case
    // and hyphens are refused.
    if (i < 5 ? !(digit || upper) : !digit) return false;
  }
  return true;
}

void TrimIsrcs(DiscText& text) {
  while (!text.isrcs.empty() && text.isrcs.back().empty()) text.isrcs.pop_back();
}

DiscText TextOf(Drive& drive) {
  DiscText text;
  // A refusal gives fresh, empty text, whatever `text` holds by then.
  if (drive.Text(text) != Result::Ok) return {};
  return text;
}

bool ValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // How many bytes follow the lead byte. Zero marks one that cannot lead: a stray continuation
    // byte, C0 and C1 (overlong forms) or F5 and up.
    const std::size_t extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
    // The sequence's last byte is at `i + extra`; E2 82 at the end of the text wants index 2 of a
    // size of 2 and fails.
    if (extra == 0 || i + extra >= text.size()) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    // Some lead bytes narrow the second: after E0 and F0 a lower one would be overlong, after ED a
    // higher one a surrogate, after F4 a higher one past U+10FFFF.
    const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace cdaudio
