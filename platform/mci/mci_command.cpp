/*
 * Turns one command text into a checked Command, or into the code of the first error found. The
 * text is checked for length and characters, split at blanks, and matched to a verb and the device
 * name. Flags are then taken out, and a Parser reads the remaining words as the verb requires. The
 * words are views into the caller's text, which must stay unchanged during the call. Whether a
 * track or place exists on the disc is not checked here.
 */
#include "platform/mci/mci_command.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace mci {
namespace {

// Big enough for every track and minute, small enough that sums never overflow.
constexpr std::int64_t kSaturated = 1'000'000'000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Words compare without regard to case, as the device names and keywords always have.
bool Is(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    // Only the typed word is folded, so `keyword` must be given in lower case: "CDAudio" matches
    // "cdaudio", but a keyword with a capital would match nothing.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != keyword[i]) return false;
  }
  return true;
}

// Takes digits only; a sign or an empty text fails. After a failure `value` may hold the digits
// read so far, so use it only when the result is true.
bool ParseDecimal(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // The limit is tested before multiplying, so the largest value reached is 999,999,999 * 10 + 9
    // = 9,999,999,999, well within 64 bits.
    value = value >= kSaturated ? kSaturated : value * 10 + (c - '0');
  }
  // Needed when the last digit is the one that passes the limit: "9999999999" leaves the loop as
  // 9,999,999,999 and becomes 1,000,000,000 here.
  if (value > kSaturated) value = kSaturated;
  return true;
}

// Cuts off one field at each colon. "1:02:03:04" gives 1, 2, 3, 4 and a count of 4, while "1:"
// fails on its empty last field. Ranges are not checked, so "99:99" passes.
bool ParsePlace(std::string_view text, PlaceText& place) {
  place = {};
  for (;;) {
    // True when a fifth field is about to be read, which would lie outside the array.
    if (place.count == static_cast<int>(place.fields.size())) return false;
    const std::size_t colon = text.find(':');
    if (!ParseDecimal(text.substr(0, colon), place.fields[static_cast<std::size_t>(place.count)])) return false;
    ++place.count;
    if (colon == std::string_view::npos) return true;
    text.remove_prefix(colon + 1);
  }
}

struct VerbWord {
  std::string_view word;
  Verb verb;
};
constexpr VerbWord kVerbs[] = {
    {"open", Verb::Open}, {"close", Verb::Close}, {"status", Verb::Status}, {"set", Verb::Set},
    {"play", Verb::Play}, {"seek", Verb::Seek},   {"stop", Verb::Stop},     {"pause", Verb::Pause},
};

// Words are at least one character and one blank apart, so a text that fits can hold no more.
constexpr std::size_t kMaxWords = kMaxCommandLength / 2 + 1;

// A command has a few words and the room is for the longest text, so the room is left
// unset: only the first `count` are ever written and read (the poll parses three a tick).
class Words {
 public:
  std::size_t count() const { return count_; }
  std::string_view operator[](std::size_t i) const { return std::string_view(begin_[i], size_[i]); }
  // Has no bounds check, so at most kMaxWords words may be added. That is 255 / 2 + 1 = 128: 128
  // one-letter words with 127 blanks between them fill 255 characters. CheckText must therefore
  // run before Split.
  void Add(std::string_view word) {
    begin_[count_] = word.data();
    size_[count_++] = word.size();
  }

 private:
  std::size_t count_ = 0;
  const char* begin_[kMaxWords];
  std::size_t size_[kMaxWords];
};

// Reads a verb's items from left to right with one cursor that never moves back, so each parser
// serves one command. It keeps a reference to the words, which must outlive it.
class Parser {
 public:
  explicit Parser(const Words& words) : words_(words) {}

  MCIERROR Status(Command& command) {
    if (AtEnd()) return MCIERR_MISSING_PARAMETER;
    MCIERROR error = MCIERR_NONE;
    if (Take("mode")) {
      command.item = StatusItem::Mode;
    } else if (Take("ready")) {
      command.item = StatusItem::Ready;
    } else if (Take("position")) {
      command.item = StatusItem::Position;
    } else if (Take("current")) {
      command.item = StatusItem::CurrentTrack;
      // The item is set before its phrase is complete, so the command means something only when no
      // error comes back.
      error = Phrase({"track"});
    } else if (Take("number")) {
      command.item = StatusItem::NumberOfTracks;
      error = Phrase({"of", "tracks"});
    } else if (Take("time")) {
      command.item = StatusItem::TimeFormat;
      error = Phrase({"format"});
    } else if (Take("type")) {
      command.item = StatusItem::TrackType;
      error = Phrase({"track"});
      if (!error) error = Number(command.track);
    } else if (Take("length")) {
      command.item = StatusItem::DiscLength;
      // Plain "length" asks for the disc, and "length track 5" for track 5. Another word here is
      // left for End to refuse.
      if (Take("track")) {
        command.item = StatusItem::TrackLength;
        error = Number(command.track);
      }
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    return error ? error : End();
  }

  MCIERROR Set(Command& command) {
    if (AtEnd()) return MCIERR_MISSING_PARAMETER;
    if (Take("time")) {
      if (MCIERROR error = Phrase({"format"})) return error;
      if (AtEnd()) return MCIERR_MISSING_PARAMETER;
      if (Take("msf")) {
        command.setting = Setting::TimeFormatMsf;
      } else if (Take("tmsf")) {
        command.setting = Setting::TimeFormatTmsf;
      } else {
        // Another word in this place is taken as a time format the device lacks, hence a different
        // code from that for a misplaced word.
        return MCIERR_UNSUPPORTED;
      }
    } else if (Take("door")) {
      if (AtEnd()) return MCIERR_MISSING_PARAMETER;
      if (Take("open")) {
        command.setting = Setting::DoorOpen;
      } else if (Take("closed")) {
        command.setting = Setting::DoorClosed;
      } else {
        return MCIERR_UNRECOGNIZED_KEYWORD;
      }
    } else {
      return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    return End();
  }

  // "play [from P] [to P]" and "seek to P": each place at most once, in either order.
  MCIERROR Places(Command& command, bool fromAllowed) {
    while (!AtEnd()) {
      std::optional<PlaceText>* place = nullptr;
      if (fromAllowed && Take("from")) {
        place = &command.from;
      } else if (Take("to")) {
        place = &command.to;
      } else {
        return MCIERR_UNRECOGNIZED_KEYWORD;
      }
      // Tested before the value is read, so "from 1 from" is reported as a duplicate, not as a
      // missing value.
      if (place->has_value()) return MCIERR_DUPLICATE_KEYWORD;
      if (AtEnd()) return MCIERR_MISSING_PARAMETER;
      PlaceText text;
      if (!ParsePlace(Next(), text)) return MCIERR_BAD_PLACE;
      *place = text;
    }
    // Having no places at all is accepted here; ParseCommand adds the rule that a seek needs one.
    return MCIERR_NONE;
  }

  MCIERROR End() const { return AtEnd() ? MCIERR_NONE : MCIERR_UNRECOGNIZED_KEYWORD; }

 private:
  bool AtEnd() const { return next_ == words_.count(); }
  std::string_view Next() { return words_[next_++]; }

  bool Take(std::string_view keyword) {
    // The cursor stays put when the word differs, which lets callers try one keyword after
    // another.
    if (AtEnd() || !Is(words_[next_], keyword)) return false;
    ++next_;
    return true;
  }

  MCIERROR Phrase(std::initializer_list<std::string_view> rest) {
    for (std::string_view keyword : rest) {
      if (AtEnd()) return MCIERR_MISSING_PARAMETER;
      if (!Take(keyword)) return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    return MCIERR_NONE;
  }

  MCIERROR Number(std::int64_t& value) {
    if (AtEnd()) return MCIERR_MISSING_PARAMETER;
    return ParseDecimal(Next(), value) ? MCIERR_NONE : MCIERR_BAD_INTEGER;
  }

  const Words& words_;
  std::size_t next_ = 0;
};

MCIERROR CheckText(const char* text, std::string_view& checked) {
  if (!text) return MCIERR_MISSING_COMMAND;
  const std::size_t length = strnlen(text, kMaxCommandLength + 1);
  if (length > kMaxCommandLength) return MCIERR_COMMAND_TOO_LONG;
  checked = std::string_view(text, length);
  // Read as unsigned so that bytes from 0x80 up count as large values and are refused by the upper
  // bound, even where char is signed.
  for (unsigned char c : checked) {
    if ((c < kFirstPrintable && c != '\t') || c >= kDelete) return MCIERR_BAD_CHARACTER;
  }
  return MCIERR_NONE;
}

void Split(std::string_view text, Words& words) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    // After trailing blanks `begin` is at the end of the text; without this test an empty word
    // would be added.
    if (i > begin) words.Add(text.substr(begin, i - begin));
  }
}

}  // namespace

ParsedCommand ParseCommand(const char* text) {
  ParsedCommand parsed;
  Command& command = parsed.command;
  std::string_view checked;
  if ((parsed.error = CheckText(text, checked))) return parsed;

  Words words;
  Split(checked, words);
  if (words.count() == 0) {
    parsed.error = MCIERR_MISSING_COMMAND;
    return parsed;
  }
  const VerbWord* verb = nullptr;
  for (const VerbWord& known : kVerbs) {
    if (Is(words[0], known.word)) verb = &known;
  }
  if (!verb) {
    parsed.error = MCIERR_UNRECOGNIZED_COMMAND;
    return parsed;
  }
  command.verb = verb->verb;
  if (words.count() < 2 || !Is(words[1], "cdaudio")) {
    parsed.error = MCIERR_BAD_DEVICE;
    return parsed;
  }

  // Flags may stand anywhere after the device name; what is left are the verb's items.
  Words items;
  // Because flags are taken out first, "play cdaudio from wait 1" reads as "from 1", and a
  // repeated "wait" passes.
  for (std::size_t i = 2; i < words.count(); ++i) {
    const std::string_view word = words[i];
    if (Is(word, "wait")) {
      command.wait = true;
    } else if (Is(word, "notify")) {
      // Returned before the items are parsed, so this code wins over mistakes in them.
      parsed.error = MCIERR_UNSUPPORTED;
      return parsed;
    } else if (command.verb == Verb::Open && Is(word, "shareable")) {
      // The drive is the process's own and any program may use it too: taken, and nothing more.
    } else {
      // With a verb other than open, "shareable" lands here too, and the parser refuses it.
      items.Add(word);
    }
  }

  Parser parser(items);
  switch (command.verb) {
    case Verb::Status: parsed.error = parser.Status(command); break;
    case Verb::Set: parsed.error = parser.Set(command); break;
    case Verb::Play: parsed.error = parser.Places(command, true); break;
    case Verb::Seek:
      parsed.error = parser.Places(command, false);
      if (!parsed.error && !command.to) parsed.error = MCIERR_MISSING_PARAMETER;
      break;
    // These verbs take no items, so a leftover word is an error.
    case Verb::Open:
    case Verb::Close:
    case Verb::Stop:
    case Verb::Pause: parsed.error = parser.End(); break;
  }
  return parsed;
}

}  // namespace mci
