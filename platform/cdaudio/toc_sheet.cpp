/*
 * Splits a TOC file into words, then walks them once to work out each track's byte order and to
 * blank SWAP words in a copy of the text. Words keep their offsets into the original, which lets
 * the walk edit that copy in place.
 */
#include "platform/cdaudio/toc_sheet.h"

#include <algorithm>
#include <cctype>

namespace cdaudio {
namespace {

struct Word {
  std::size_t at = 0;  // in the text
  std::size_t size = 0;
  std::string text;  // a string's contents without its quotes
  bool quoted = false;
};

// The words of a TOC file as cdrdao's lexer splits them: blanks between, // comments to the
// end of the line, "..." strings with \" inside.
std::vector<Word> Words(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Word word{i, 0, {}, true};
      ++i;
      while (i < text.size() && text[i] != '"' && text[i] != '\n') {
        // The backslash is dropped and the character after it kept as it is, so \" does not end
        // the string.
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        word.text += text[i++];
      }
      // An unclosed string ends at the newline or the end of the text. The size counts quotes and
      // backslashes that word.text lacks.
      if (i < text.size() && text[i] == '"') ++i;
      word.size = i - word.at;
      words.push_back(std::move(word));
    } else {
      Word word{i, 0, {}, false};
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '"') ++i;
      word.size = i - word.at;
      word.text = std::string(text.substr(word.at, word.size));
      words.push_back(std::move(word));
    }
  }
  return words;
}

bool NamesWav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == ".wav";
}

}  // namespace

TocByteOrder ReadTocByteOrder(std::string_view text) {
  TocByteOrder order;
  order.forLibcdio = std::string(text);
  const std::vector<Word> words = Words(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& word = words[i];
    // A title that reads "TRACK" must not start a track.
    if (word.quoted) continue;
    if (word.text == "TRACK") {
      order.bigEndian.push_back(false);
      continue;
    }
    const bool audioFile = word.text == "FILE" || word.text == "AUDIOFILE";
    if ((!audioFile && word.text != "DATAFILE") || order.bigEndian.empty() || i + 1 >= words.size() ||
        !words[i + 1].quoted) {
      continue;
    }
    // libcdio reads one file a track, the last that the track names.
    const bool swap = audioFile && i + 2 < words.size() && !words[i + 2].quoted && words[i + 2].text == "SWAP";
    // Assigned afresh, so a track's later file statement overrides an earlier one. FILE "a.bin"
    // gives true; FILE "a.bin" SWAP and FILE "a.wav" give false.
    order.bigEndian.back() = !swap && !NamesWav(words[i + 1].text);
    if (swap) {
      order.swapWritten = true;
      // Overwriting with as many spaces, four for SWAP, keeps the offsets of later words valid.
      std::fill_n(order.forLibcdio.begin() + static_cast<std::ptrdiff_t>(words[i + 2].at), words[i + 2].size, ' ');
    }
  }
  return order;
}

}  // namespace cdaudio
