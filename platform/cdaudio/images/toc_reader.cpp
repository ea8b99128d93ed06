/*
 * Opens a cdrdao TOC file as a disc and reads its audio from the files it names. The text goes
 * through Lex into tokens, through Parser into a TocSheet, and then through Builder, which
 * measures the files and lays the tracks end to end as spans, a layout and a list of audio pieces
 * in disc order. ReadAudio later copies from those pieces, with Descriptor opening and closing the
 * files behind them. The steps depend on each other in this order, and the first error ends the
 * opening.
 */
#include "platform/cdaudio/images/toc_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <tuple>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/disc_text.h"
#include "platform/cdaudio/contract/file_check.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

// No real TOC file comes near this; anything longer is not one.
constexpr std::uintmax_t kMaxTocBytes = 1024 * 1024;
constexpr std::int64_t kBytesPerSample = 4;
// The files a TOC names are held open this many at a time: the one playing and the next.
constexpr std::size_t kOpenFiles = 2;
// INDEX 01 is the track's start and has no line of its own, which leaves 02 to 99.
constexpr int kMaxIndexes = 98;
// cdrdao keeps CD-TEXT binary data in a buffer of this size.
constexpr std::size_t kMaxBinaryBytes = 256 * 12;

std::string AtLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// ---- The words of a TOC file, as cdrdao's lexer splits them.

struct Token {
  // A Mark is a single character, one of : , { } and #. End closes the token list.
  enum class Kind { Word, Number, String, Mark, End };
  Kind kind = Kind::End;
  std::string text;  // a string's contents with its escapes undone
  int line = 0;
};

// Splits the text into tokens and closes the list with one End token, which Parser relies on to
// look ahead without running off the list. Each token carries its line for later messages. Letters
// keep their case, so keywords match in upper case only.
bool Lex(std::string_view text, std::vector<Token>& tokens, std::string& error) {
  int line = 1;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (text.substr(i, 2) == "//") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      Token token{Token::Kind::String, {}, line};
      ++i;
      while (true) {
        if (i >= text.size() || text[i] == '\n') {
          error = AtLine(line, "a string is not closed on its line");
          return false;
        }
        if (text[i] == '"') break;
        if (text[i] == '\\') {
          // Up to three characters behind the backslash. Near the end of the text `rest` is
          // shorter, and the size test below then refuses a cut-off octal code.
          const std::string_view rest = text.substr(i + 1, 3);
          // Backslash and character are consumed together, so an escaped quote does not reach the
          // test that ends the string.
          if (rest.starts_with('"') || rest.starts_with('\\')) {
            token.text += rest[0];
            i += 2;
          } else if (rest.size() == 3 &&
                     std::all_of(rest.begin(), rest.end(), [](char d) { return d >= '0' && d <= '7'; })) {
            // \101 gives 1 * 64 + 0 * 8 + 1 = 65, the letter A. Three octal digits reach 511, so
            // the mask keeps the low byte: \777 becomes 255.
            token.text += static_cast<char>(((rest[0] - '0') * 64 + (rest[1] - '0') * 8 + (rest[2] - '0')) & 0xFF);
            i += 4;
          } else {
            error = AtLine(line, "a string has a backslash that is not \\\", \\\\ or \\ and three octal digits");
            return false;
          }
          continue;
        }
        token.text += text[i++];
      }
      ++i;
      tokens.push_back(std::move(token));
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      // The digits stay text here; Parser::Number checks their length and converts them. A minus
      // sign is no token, so a number read from the sheet cannot be negative.
      Token token{Token::Kind::Number, {}, line};
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) token.text += text[i++];
      tokens.push_back(std::move(token));
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      Token token{Token::Kind::Word, {}, line};
      while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) {
        token.text += text[i++];
      }
      tokens.push_back(std::move(token));
    } else if (c == ':' || c == ',' || c == '{' || c == '}' || c == '#') {
      tokens.push_back({Token::Kind::Mark, std::string(1, c), line});
      ++i;
    } else {
      error = AtLine(line, "unexpected character '" + std::string(1, c) + "'");
      return false;
    }
  }
  tokens.push_back({Token::Kind::End, {}, line});
  return true;
}

// ---- The grammar.

struct ModeName {
  const char* word;
  TocMode mode;
};
constexpr ModeName kTrackModes[] = {
    {"AUDIO", TocMode::Audio},
    {"MODE1", TocMode::Mode1},
    {"MODE1_RAW", TocMode::Mode1Raw},
    {"MODE2", TocMode::Mode2},
    {"MODE2_RAW", TocMode::Mode2Raw},
    {"MODE2_FORM1", TocMode::Mode2Form1},
    {"MODE2_FORM2", TocMode::Mode2Form2},
    {"MODE2_FORM_MIX", TocMode::Mode2FormMix},
};

constexpr const char* kPacks[] = {"TITLE",     "PERFORMER", "SONGWRITER", "COMPOSER",  "ARRANGER",  "MESSAGE",
                                  "DISC_ID",   "GENRE",     "TOC_INFO1",  "TOC_INFO2", "RESERVED1", "RESERVED2",
                                  "RESERVED3", "RESERVED4", "CLOSED",     "UPC_EAN",   "ISRC",      "SIZE_INFO"};
// Packs that belong to the disc alone.
constexpr const char* kDiscPacks[] = {"DISC_ID", "GENRE", "TOC_INFO1", "TOC_INFO2", "SIZE_INFO"};
constexpr const char* kEncodings[] = {"ENCODING_ISO_8859_1", "ENCODING_ASCII", "ENCODING_MS_JIS", "ENCODING_KOREAN",
                                      "ENCODING_MANDARIN"};

// The array is taken by reference so that its length is deduced and the lists need no end marker.
template <std::size_t N>
bool OneOf(const std::string& word, const char* const (&list)[N]) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* w) { return word == w; });
}

// The bytes one sector takes in a data file, without sub-channel bytes: audio and the raw modes
// take the whole sector, the others only a part of it. Mode0 is not among the track modes above;
// it comes from ZERO MODE0.
std::int64_t BlockBytes(TocMode mode) {
  switch (mode) {
    case TocMode::Audio:
    case TocMode::Mode1Raw:
    case TocMode::Mode2Raw: return kSectorBytes;
    case TocMode::Mode0:
    case TocMode::Mode2:
    case TocMode::Mode2FormMix: return 2336;
    case TocMode::Mode1:
    case TocMode::Mode2Form1: return 2048;
    case TocMode::Mode2Form2: return 2324;
  }
  return kSectorBytes;
}

// A recursive-descent parser over the tokens from Lex. Its reading methods consume what they
// accept and return true, or set the shared error with a line number and return false. Callers
// pass a false straight up, so the first error is the one reported. The order of statements is
// part of the grammar: a word that does not belong at its place is left unconsumed for the caller
// to refuse.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string& error) : tokens_(std::move(tokens)), error_(error) {}

  bool Toc(TocSheet& sheet) {
    // CATALOG and the disc type may come in either order and may repeat, the last one winning. An
    // empty catalog string is accepted as no number.
    while (true) {
      if (IsWord("CATALOG")) {
        const int line = Next().line;
        std::string catalog;
        if (!String(catalog)) return false;
        if (!catalog.empty() && !IsCatalogueNumber(catalog)) {
          return Fail(line, "the catalog number " + Quoted(catalog) + " is not 13 digits");
        }
        sheet.catalog = catalog;
      } else if (IsWord("CD_DA") || IsWord("CD_ROM") || IsWord("CD_ROM_XA") || IsWord("CD_I")) {
        sheet.type = Next().text;
      } else {
        break;
      }
    }
    if (IsWord("FIRST_TRACK_NO")) {
      const int line = Next().line;
      std::int64_t number = 0;
      if (!Number(number)) return false;
      if (number < 1 || number > kMaxTracks) return Fail(line, "the first track's number is not 1 to 99");
      sheet.firstTrack = static_cast<int>(number);
    }
    if (IsWord("CD_TEXT") && !CdText(sheet.text, &sheet.languages)) return false;
    if (!IsWord("TRACK")) return Fail(Peek().line, "expected TRACK, found " + Describe(Peek()));
    while (IsWord("TRACK")) {
      TocTrack track;
      if (!Track(track)) return false;
      if (sheet.tracks.size() == static_cast<std::size_t>(kMaxTracks)) return Fail(track.line, "more than 99 tracks");
      sheet.tracks.push_back(std::move(track));
    }
    // Track stops at the first word it does not know, so a misspelt or misplaced statement behind
    // a track's data ends up here.
    if (Peek().kind != Token::Kind::End) return Fail(Peek().line, "unexpected " + Describe(Peek()));
    return true;
  }

 private:
  // Clamped to the last token, so looking past the end yields End and callers need no bounds test
  // of their own.
  const Token& Peek(std::size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
  // Stays on End once there. The reference points into tokens_, which does not change during
  // parsing, so it stays valid after further calls.
  const Token& Next() {
    const Token& token = Peek();
    if (at_ + 1 < tokens_.size()) ++at_;
    return token;
  }
  bool IsWord(const char* word, std::size_t ahead = 0) const {
    return Peek(ahead).kind == Token::Kind::Word && Peek(ahead).text == word;
  }
  bool IsMark(char mark, std::size_t ahead = 0) const {
    return Peek(ahead).kind == Token::Kind::Mark && Peek(ahead).text[0] == mark;
  }
  static std::string Describe(const Token& token) {
    switch (token.kind) {
      case Token::Kind::End: return "the end of the file";
      case Token::Kind::String: return "a string";
      default: return Quoted(token.text);
    }
  }
  bool Fail(int line, const std::string& what) {
    error_ = AtLine(line, what);
    return false;
  }
  bool Expect(char mark) {
    if (IsMark(mark)) {
      Next();
      return true;
    }
    return Fail(Peek().line, "expected '" + std::string(1, mark) + "', found " + Describe(Peek()));
  }
  bool String(std::string& out) {
    if (Peek().kind != Token::Kind::String) return Fail(Peek().line, "expected a string, found " + Describe(Peek()));
    out = Next().text;
    return true;
  }
  bool Number(std::int64_t& out) {
    if (Peek().kind != Token::Kind::Number) return Fail(Peek().line, "expected a number, found " + Describe(Peek()));
    const Token& token = Next();
    // Past any length a disc could hold; cdrdao's own numbers are C longs.
    if (token.text.size() > 12) return Fail(token.line, "the number " + token.text + " is too large");
    // With twelve digits at most the value cannot overflow stoll. Leading zeros count towards the
    // twelve.
    out = std::stoll(token.text);
    return true;
  }
  // The colon behind the number tells 00:02:00 from a plain count before anything is consumed.
  bool IsMsf() const { return Peek().kind == Token::Kind::Number && IsMark(':', 1); }
  // MM:SS:FF, in sectors.
  bool Msf(Frames& out) {
    const int line = Peek().line;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    std::int64_t frames = 0;
    if (!Number(minutes) || !Expect(':') || !Number(seconds) || !Expect(':') || !Number(frames)) return false;
    if (seconds > 59) return Fail(line, "seconds past 59 in a time (MM:SS:FF)");
    if (frames > 74) return Fail(line, "frames past 74 in a time (MM:SS:FF)");
    // 00:02:10 is 2 * 75 + 10 = 160 sectors. Minutes have no limit of their own here, unlike
    // seconds and frames.
    out = minutes * kFramesPerMinute + seconds * kFramesPerSecond + frames;
    return true;
  }
  // A length or place: MM:SS:FF in sectors, or a plain count of units.
  bool Units(std::int64_t perSector, std::int64_t& out) {
    // `perSector` scales the MM:SS:FF form only; a plain number is already in the caller's units.
    // For an audio FILE, 00:00:02 becomes 2 * 588 = 1176 samples, while a written 1176 is taken as
    // it stands.
    if (IsMsf()) {
      Frames frames = 0;
      if (!Msf(frames)) return false;
      out = frames * perSector;
      return true;
    }
    return Number(out);
  }

  // Reads one TRACK in the grammar's order: mode, flags, CD_TEXT, PREGAP, data statements, INDEX
  // lines. It records what the sheet says and opens no file. Part lengths are in samples for audio
  // and bytes for data; where a file's length is left out it stays 0, and Build fills in the rest
  // of the file.
  bool Track(TocTrack& track) {
    track.line = Next().line;
    bool known = false;
    if (Peek().kind == Token::Kind::Word) {
      for (const ModeName& mode : kTrackModes) {
        if (Peek().text == mode.word) {
          track.mode = mode.mode;
          known = true;
        }
      }
    }
    if (!known)
      return Fail(Peek().line,
                  "a track's mode is AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_RAW, MODE2_FORM1, "
                  "MODE2_FORM2 or MODE2_FORM_MIX, not " +
                      Describe(Peek()));
    Next();
    if (IsWord("RW") || IsWord("RW_RAW")) {
      Next();
      track.subChannelBytes = 96;
    }
    const bool audio = track.mode == TocMode::Audio;
    while (true) {
      if (IsWord("ISRC")) {
        const int line = Next().line;
        if (!String(track.isrc)) return false;
        if (!track.isrc.empty() && !IsIsrc(track.isrc))
          return Fail(line, "the ISRC " + Quoted(track.isrc) + " is not CCOOOYYSSSSS");
      } else if (IsWord("COPY") || (IsWord("NO") && IsWord("COPY", 1))) {
        // NO COPY sets false and skips two words, COPY sets true and skips one. The flag must be
        // taken before Next moves past NO.
        track.copy = !IsWord("NO");
        if (IsWord("NO")) Next();
        Next();
      } else if (IsWord("PRE_EMPHASIS") || (IsWord("NO") && IsWord("PRE_EMPHASIS", 1))) {
        track.preEmphasis = !IsWord("NO");
        if (IsWord("NO")) Next();
        Next();
      } else if (IsWord("TWO_CHANNEL_AUDIO") || IsWord("FOUR_CHANNEL_AUDIO")) {
        track.fourChannels = Next().text == "FOUR_CHANNEL_AUDIO";
      } else {
        break;
      }
    }
    if (IsWord("CD_TEXT") && !CdText(track.text, nullptr)) return false;
    // Read only now because it depends on both the mode and the sub-channel size parsed above.
    const std::int64_t perSector = track.UnitsPerSector();
    int startLine = 0;
    if (IsWord("PREGAP")) {
      startLine = Next().line;
      track.startLine = startLine;
      Frames length = 0;
      if (!Msf(length)) return false;
      if (length == 0) return Fail(startLine, "the pregap's length is zero");
      // The pregap becomes silence at the front of the track and its end becomes the track's
      // start, so a later START in the same track is refused as a second one.
      track.parts.push_back({TocPart::Kind::Silence, {}, false, 0, 0, length * perSector, startLine});
      track.hasStart = true;
      track.startAt = length;
    }
    bool any = false;
    while (true) {
      const int line = Peek().line;
      if (IsWord("FILE") || IsWord("AUDIOFILE")) {
        Next();
        TocPart part{TocPart::Kind::File, {}, false, 0, 0, 0, line};
        if (!String(part.name)) return false;
        if (IsWord("SWAP")) {
          Next();
          part.swap = true;
        }
        if (IsMark('#')) {
          Next();
          if (!Number(part.offset)) return false;
        }
        // The start is required and the length is not. 588 is the number of 4-byte stereo samples
        // in a sector of 2352 bytes.
        if (!Units(588, part.start)) return false;
        if ((Peek().kind == Token::Kind::Number) && !Units(588, part.length)) return false;
        if (!audio) return Fail(line, "FILE and AUDIOFILE are for audio tracks only (DATAFILE for data)");
        if (track.subChannelBytes)
          return Fail(line, "FILE and AUDIOFILE are for audio tracks without sub-channel data");
        track.parts.push_back(std::move(part));
      } else if (IsWord("DATAFILE")) {
        Next();
        TocPart part{TocPart::Kind::DataFile, {}, false, 0, 0, 0, line};
        if (!String(part.name)) return false;
        if (IsMark('#')) {
          Next();
          if (!Number(part.offset)) return false;
        }
        // Always in bytes, in an audio track too.
        const std::int64_t bytesPerSector = BlockBytes(track.mode) + track.subChannelBytes;
        if (Peek().kind == Token::Kind::Number && !Units(bytesPerSector, part.length)) return false;
        // Parts of an audio track are kept in samples, so 2352 bytes become 588.
        if (audio) part.length /= kBytesPerSample;
        track.parts.push_back(std::move(part));
      } else if (IsWord("FIFO")) {
        Next();
        // Accepted as grammar only: Build refuses to play a FIFO and reports this line.
        TocPart part{TocPart::Kind::Fifo, {}, false, 0, 0, 0, line};
        if (!String(part.name) || !Units(BlockBytes(track.mode) + track.subChannelBytes, part.length)) return false;
        track.parts.push_back(std::move(part));
      } else if (IsWord("SILENCE")) {
        Next();
        TocPart part{TocPart::Kind::Silence, {}, false, 0, 0, 0, line};
        if (!Units(588, part.length)) return false;
        if (part.length == 0) return Fail(line, "the silence's length is zero");
        if (!audio) return Fail(line, "SILENCE is for audio tracks only (ZERO for data)");
        track.parts.push_back(std::move(part));
      } else if (IsWord("ZERO")) {
        Next();
        // ZERO may name a mode of its own. It decides how many bytes a sector of an MM:SS:FF
        // length stands for and leaves the track's mode alone.
        TocMode mode = track.mode;
        if (IsWord("MODE0")) {
          Next();
          mode = TocMode::Mode0;
        }
        for (const ModeName& name : kTrackModes) {
          if (IsWord(name.word)) {
            Next();
            mode = name.mode;
            break;
          }
        }
        int subChannel = track.subChannelBytes;
        if (IsWord("RW") || IsWord("RW_RAW")) {
          Next();
          subChannel = 96;
        }
        TocPart part{TocPart::Kind::Silence, {}, false, 0, 0, 0, line};
        if (!Units(BlockBytes(mode) + subChannel, part.length)) return false;
        if (part.length == 0) return Fail(line, "the zero data's length is zero");
        if (audio) part.length /= kBytesPerSample;
        track.parts.push_back(std::move(part));
      } else if (IsWord("START") || IsWord("END")) {
        const bool start = Next().text == "START";
        Frames at = 0;
        // A START without a time marks the place where it stands. The number of parts before it is
        // kept, since their lengths may be unknown until Build has measured the files. END is
        // consumed but stores nothing.
        const bool given = IsMsf();
        if (given && !Msf(at)) return false;
        if (start) {
          if (track.hasStart) return Fail(line, "the track's start (the end of its pregap) is given twice");
          track.hasStart = true;
          track.startHere = !given;
          track.startAfterPart = track.parts.size();
          track.startAt = at;
          track.startLine = line;
        }
      } else {
        break;
      }
      any = true;
    }
    if (!any) {
      return Fail(Peek().line,
                  "a track needs its data: SILENCE, ZERO, FILE, AUDIOFILE or DATAFILE, not " + Describe(Peek()));
    }
    while (IsWord("INDEX")) {
      const int line = Next().line;
      Frames at = 0;
      if (!Msf(at)) return false;
      // INDEX times count from the end of the pregap, so zero would repeat the start itself. Build
      // checks them against the track's end once that is known.
      if (at == 0) return Fail(line, "an INDEX at the track's start");
      if (!track.indexes.empty() && at <= track.indexes.back()) return Fail(line, "an INDEX not after the one before");
      if (track.indexes.size() == static_cast<std::size_t>(kMaxIndexes)) return Fail(line, "more than 98 INDEX lines");
      track.indexes.push_back(at);
    }
    return true;
  }

  // CD_TEXT { [LANGUAGE_MAP { N : CODE ... }] (LANGUAGE N { [ENCODING] (PACK DATA)* })* }
  bool CdText(std::map<int, TocTextBlock>& blocks, std::map<int, int>* languages) {
    // Consumes the CD_TEXT word that the caller only looked at. A null `languages` means a track's
    // block, where LANGUAGE_MAP and the packs of the disc alone are refused.
    Next();
    if (!Expect('{')) return false;
    if (IsWord("LANGUAGE_MAP")) {
      const int line = Next().line;
      if (!languages) return Fail(line, "LANGUAGE_MAP belongs in the disc's CD_TEXT, not a track's");
      if (!Expect('{')) return false;
      // At least one N : CODE pair is needed: in an empty map Number meets the closing brace and
      // fails.
      do {
        const int at = Peek().line;
        std::int64_t block = 0;
        if (!Number(block) || !Expect(':')) return false;
        // EN stands for code 9; with anything else Number overwrites it.
        std::int64_t code = 9;
        if (IsWord("EN")) {
          Next();
        } else if (!Number(code)) {
          return false;
        }
        if (block > 7) return Fail(at, "a language number is 0 to 7");
        if (code > 255) return Fail(at, "a language code is 0 to 255");
        (*languages)[static_cast<int>(block)] = static_cast<int>(code);
      } while (!IsMark('}'));
      Next();
    }
    while (IsWord("LANGUAGE")) {
      const int line = Next().line;
      std::int64_t number = 0;
      if (!Number(number) || !Expect('{')) return false;
      if (number > 7) return Fail(line, "a language number is 0 to 7");
      // Creates the block if it is new, even when no item follows. A LANGUAGE number given twice
      // goes on filling the same block, a later item replacing an earlier one of the same name.
      TocTextBlock& block = blocks[static_cast<int>(number)];
      // The encoding is accepted but not kept; AsUtf8 goes by the bytes themselves.
      if (Peek().kind == Token::Kind::Word && OneOf(Peek().text, kEncodings)) Next();
      // A pack name outside the list ends this loop and is then refused where the closing brace is
      // expected.
      while (Peek().kind == Token::Kind::Word && OneOf(Peek().text, kPacks)) {
        const Token& pack = Next();
        const std::string name = pack.text;
        if (!languages && OneOf(name, kDiscPacks)) return Fail(pack.line, name + " belongs to the disc, not a track");
        std::string data;
        if (IsMark('{')) {
          Next();
          // An empty { } is allowed and leaves no item. Otherwise a comma must be followed by
          // another number, so a trailing comma fails.
          if (!IsMark('}')) {
            while (true) {
              const int at = Peek().line;
              std::int64_t byte = 0;
              if (!Number(byte)) return false;
              if (byte > 255) return Fail(at, "binary CD-TEXT data is 0 to 255");
              // Tested before the byte is added, so 256 * 12 = 3072 bytes still pass.
              if (data.size() == kMaxBinaryBytes) return Fail(at, "binary CD-TEXT data is too long");
              data += static_cast<char>(byte);
              if (!IsMark(',')) break;
              Next();
            }
          }
          if (!Expect('}')) return false;
        } else if (!String(data)) {
          return false;
        }
        // An empty string is no item.
        if (!data.empty()) block[name == "ISRC" ? "UPC_EAN" : name] = data;
      }
      if (!Expect('}')) return false;
    }
    return Expect('}');
  }

  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  std::string& error_;
};

// ---- CD-TEXT as UTF-8.

std::string AsUtf8(const std::string& text) {
  // Nothing past a NUL: CD-TEXT strings end there.
  std::string bytes = text.substr(0, text.find('\0'));
  // Valid UTF-8 stays as it is. Anything else is read as Latin-1, whose codes equal the first 256
  // of Unicode, so a byte from 0x80 up becomes two: 0xE9 turns into 0xC3 0xA9.
  if (ValidUtf8(bytes)) return bytes;
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Field(const TocTextBlock& block, const char* name) {
  const auto found = block.find(name);
  return found == block.end() ? std::string() : AsUtf8(found->second);
}

// ---- The files.

bool Exists(const fs::path& path) {
  // This form of exists does not throw: a path that cannot be looked up counts as missing.
  std::error_code failed;
  return fs::exists(path, failed);
}

// The audio a file holds: where its samples begin and how many there are.
struct AudioData {
  std::int64_t begin = 0;    // byte
  std::int64_t samples = 0;  // stereo samples from there
};

// Built byte by byte, so the result does not depend on the machine's byte order. Widening before
// the shift keeps a top byte past 0x7F from overflowing an int.
std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned Le16(const unsigned char* p) { return static_cast<unsigned>(p[0]) | static_cast<unsigned>(p[1]) << 8; }

// A WAVE file's data chunk, its header read from `offset` as cdrdao reads it.
bool WaveData(int fd, std::int64_t size, std::int64_t offset, AudioData& data, std::string& what) {
  unsigned char head[12];
  // Bytes 4 to 7, the RIFF length, are not looked at; the file's real size bounds the audio
  // instead. pread names its place each time, so the descriptor's own position plays no part.
  if (pread(fd, head, 12, offset) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
    what = "is not a WAVE file (its name ends in .wav)";
    return false;
  }
  std::int64_t at = offset + 12;
  bool format = false;
  while (true) {
    unsigned char chunk[8];
    // A read past the end of the file is what ends the search when there is no data chunk. `at`
    // grows by at least 8 a round, so the loop cannot stand still.
    if (pread(fd, chunk, 8, at) != 8) {
      what = format ? "is a WAVE file without audio data" : "is a WAVE file without a format";
      return false;
    }
    const std::int64_t length = Le32(chunk + 4);
    at += 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (length < 16 || pread(fd, fmt, 16, at) != 16) {
        what = "is a corrupted WAVE file";
        return false;
      }
      const unsigned tag = Le16(fmt);
      const unsigned channels = Le16(fmt + 2);
      const std::uint32_t rate = Le32(fmt + 4);
      const unsigned bits = Le16(fmt + 14);
      // Tag 1 is plain PCM and 0xFFFE the extensible format. Rate, channels and bits must match CD
      // audio exactly, because nothing here converts samples.
      if ((tag != 1 && tag != 0xFFFE) || channels != 2 || rate != 44100 || bits != 16) {
        what = "is a WAVE file of " + std::to_string(rate) + " Hz " + std::to_string(bits) + "-bit " +
               (channels == 1 ? std::string("mono") : std::to_string(channels) + "-channel") +
               (tag != 1 && tag != 0xFFFE ? " compressed audio" : "") + ", not 44100 Hz 16-bit stereo PCM as on a CD";
        // The channels are right and something else is not, so the message says "stereo". The find
        // succeeds because the text above has just put "2-channel" there.
        if (channels == 2) what.replace(what.find("2-channel"), 9, "stereo");
        return false;
      }
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format) {
        what = "is a WAVE file whose audio comes before its format";
        return false;
      }
      data.begin = at;
      // A length past the end of the file is cut to what is there, and a rest of under 4 bytes is
      // dropped: a chunk that claims 4000 bytes with 1002 left gives 250 samples.
      data.samples = std::max<std::int64_t>(0, std::min<std::int64_t>(length, size - at)) / kBytesPerSample;
      return true;
    }
    // RIFF chunks are padded to an even length: a chunk of 5 bytes is followed by one more byte
    // before the next head.
    at += length + (length & 1);
  }
}

// Only the name decides how an audio track's file is read; WaveData then refuses one whose
// contents do not agree with it.
bool NamesWave(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
  return suffix == ".wav";
}

}  // namespace

// Audio is counted in samples, data in bytes with the sub-channel bytes included. Part lengths use
// the same units, so dividing their sum by this gives sectors.
std::int64_t TocTrack::UnitsPerSector() const {
  return mode == TocMode::Audio ? kSamplesPerSector : BlockBytes(mode) + subChannelBytes;
}

bool ParseTocSheet(std::string_view text, TocSheet& sheet, std::string& error) {
  std::vector<Token> tokens;
  if (!Lex(text, tokens, error)) return false;
  // Parsed into a local sheet, so a failed parse leaves the caller's untouched.
  TocSheet parsed;
  Parser parser(std::move(tokens), error);
  if (!parser.Toc(parsed)) return false;
  sheet = std::move(parsed);
  return true;
}

TextFields TocTextFields(const std::map<int, TocTextBlock>& text) {
  // Only language 0 is used. Other languages are parsed and checked, but their text does not get
  // this far.
  const auto block = text.find(0);
  if (block == text.end()) return {};
  return {Field(block->second, "TITLE"), Field(block->second, "PERFORMER"), Field(block->second, "SONGWRITER")};
}

// Finds the files, measures each statement and lays the tracks out on the disc.
struct TocImage::Builder {
  const fs::path tocPath;
  TocImage& image;
  std::string error;

  // What each file holds, by where it is read from: a TOC of 99 tracks names one file 99 times.
  struct Reading {
    int file = 0;
    std::int64_t offset = 0;
    bool audio = false;
    bool wave = false;
    // Every field takes part, since the same file gives another beginning or count at another
    // offset, or when read as data instead of audio.
    bool operator<(const Reading& other) const {
      return std::tie(file, offset, audio, wave) < std::tie(other.file, other.offset, other.audio, other.wave);
    }
  };
  std::map<Reading, AudioData> measured;

  bool Fail(int line, const std::string& what) {
    error = AtLine(line, what);
    return false;
  }

  std::optional<int> FileOf(const TocPart& part) {
    const fs::path named(part.name);
    const fs::path path = named.is_absolute() ? named : tocPath.parent_path() / named;
    const std::string full = path.string();
    // A path already in the list passed the checks below the first time, so its index is returned
    // at once. That index also serves fds_, so the two lists must grow together.
    const auto known = std::find(image.paths_.begin(), image.paths_.end(), full);
    if (known != image.paths_.end()) return static_cast<int>(known - image.paths_.begin());
    if (part.name == "-") {
      Fail(part.line, "audio from standard input cannot be played");
      return std::nullopt;
    }
    if (!Exists(path)) {
      Fail(part.line, "cannot find " + Quoted(part.name) + ", which the TOC names");
      return std::nullopt;
    }
    std::error_code failed;
    // Compares the files themselves and not their spelling, so a link to the TOC is caught too.
    if (fs::equivalent(path, tocPath, failed)) {
      Fail(part.line, "the TOC names itself (" + Quoted(part.name) + ") as its audio");
      return std::nullopt;
    }
    if (!fs::is_regular_file(path, failed)) {
      Fail(part.line, Quoted(part.name) + " is not a file that holds a disc's audio");
      return std::nullopt;
    }
    // Opened only to find out now, not during playback, that the file cannot be read. O_NONBLOCK
    // keeps open from waiting if the path turns out to be a FIFO after all.
    const int fd = open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      Fail(part.line, "cannot read " + Quoted(part.name) + ": " + std::strerror(errno));
      return std::nullopt;
    }
    close(fd);
    image.paths_.push_back(full);
    // Not open yet: Descriptor opens the file when it is first read.
    image.fds_.push_back(-1);
    return static_cast<int>(image.paths_.size() - 1);
  }

  // Where a file's audio (or data) begins and how many units it holds past `offset`.
  bool Measure(const TocPart& part, int file, bool audioTrack, bool wave, AudioData& data) {
    const Reading reading{file, part.offset, audioTrack, wave};
    if (const auto known = measured.find(reading); known != measured.end()) {
      data = known->second;
      return true;
    }
    const int fd = open(image.paths_[static_cast<std::size_t>(file)].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(part.line, "cannot read " + Quoted(part.name) + ": " + std::strerror(errno));
    struct stat info {};
    fstat(fd, &info);
    const std::int64_t size = info.st_size;
    bool ok = true;
    if (part.offset > size) {
      ok = Fail(part.line, "the offset #" + std::to_string(part.offset) + " lies past the end of " + Quoted(part.name));
    } else if (audioTrack && wave) {
      std::string what;
      ok = WaveData(fd, size, part.offset, data, what) || Fail(part.line, Quoted(part.name) + " " + what);
    } else {
      // Without a header everything from the offset on counts. From #100 in a file of 10100 bytes
      // an audio track gets 10000 / 4 = 2500 samples; for a data track `samples` holds bytes.
      data.begin = part.offset;
      data.samples = audioTrack ? (size - part.offset) / kBytesPerSample : size - part.offset;
    }
    close(fd);
    if (ok) measured[reading] = data;
    return ok;
  }

  // Lays the tracks end to end in one pass. `units` counts within a track in that track's own
  // units, while discSample counts across the disc in audio samples whatever the track's type, so
  // that audio and data share one scale.
  bool Build() {
    TocSheet& sheet = image.sheet_;
    std::int64_t discSample = 0;  // where the track being laid begins, in samples
    for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
      const TocTrack& track = sheet.tracks[t];
      const bool audio = track.mode == TocMode::Audio;
      const std::int64_t perSector = track.UnitsPerSector();
      if (audio && track.subChannelBytes)
        return Fail(track.line, "an audio track with sub-channel data cannot be played");
      std::int64_t units = 0;  // of the track so far
      std::int64_t startUnits = -1;
      for (std::size_t p = 0; p < track.parts.size(); ++p) {
        // Tested before the part is added, so startUnits is the length of the parts ahead of
        // START. A START behind the last part gets no round of this loop and is handled after it.
        if (track.startHere && track.startAfterPart == p) startUnits = units;
        const TocPart& part = track.parts[p];
        std::int64_t length = part.length;
        if (part.kind == TocPart::Kind::Fifo) return Fail(part.line, "audio from a FIFO cannot be played");
        if (part.kind != TocPart::Kind::Silence) {
          const std::optional<int> file = FileOf(part);
          if (!file) return false;
          const bool wave = NamesWave(part.name);
          AudioData data;
          if (!Measure(part, *file, audio, wave, data)) return false;
          const std::int64_t start = part.kind == TocPart::Kind::File ? part.start : 0;
          const std::int64_t held = data.samples - start;
          // A start exactly at the file's end is refused here only when no length was given; with
          // a length, the test for a track that ends early catches it.
          if (held < 0 || (start > 0 && held == 0 && length == 0)) {
            return Fail(part.line, "the start lies past the end of " + Quoted(part.name));
          }
          if (length == 0) length = held;
          if (length > held) {
            return Fail(part.line, "track " + std::to_string(t + 1) + " ends early: " + Quoted(part.name) +
                                       " holds only " + AddressText((data.samples + perSector - 1) / perSector));
          }
          if (length == 0) return Fail(part.line, Quoted(part.name) + " holds no audio");
          if (audio) {
            // Raw audio is big endian, a WAVE file little endian; SWAP turns either round.
            const bool bigEndian = wave == part.swap;
            // The piece ties a place on the disc to the first byte in the file. Silence and data
            // tracks get none, so ReadAudio leaves them at zero. Pieces are added in disc order,
            // which its binary search needs.
            image.pieces_.push_back(
                {discSample + units, length, *file, data.begin + start * kBytesPerSample, bigEndian});
          }
        }
        units += length;
      }
      if (track.startHere && track.startAfterPart == track.parts.size()) startUnits = units;
      // Rounded up to whole sectors: 1000 samples take (1000 + 587) / 588 = 2. The unfilled rest
      // of the last sector has no piece and plays as silence.
      const Frames sectors = (units + perSector - 1) / perSector;
      Frames pregap = 0;
      // A START without a time can fall inside a sector and is rounded up; a timed one is in whole
      // sectors already.
      if (track.hasStart) pregap = track.startHere ? (startUnits + perSector - 1) / perSector : track.startAt;
      if (sectors == 0) return Fail(track.line, "track " + std::to_string(t + 1) + " is empty");
      // At least one sector must remain behind the pregap, or the track itself would have no
      // length.
      if (pregap >= sectors) {
        return Fail(track.startLine,
                    "track " + std::to_string(t + 1) + "'s START " + AddressText(pregap) + " lies at or past its end");
      }
      for (const Frames index : track.indexes) {
        if (index >= sectors - pregap) {
          return Fail(track.line, "track " + std::to_string(t + 1) + " has an INDEX past its end");
        }
      }
      const Frames begin = discSample / kSamplesPerSector;
      Span span{begin, begin + pregap, begin + sectors, units % perSector != 0};
      image.spans_.push_back(span);
      TrackInfo info;
      info.type = audio ? TrackType::Audio : TrackType::Data;
      info.start = span.start;
      info.preEmphasis = audio && track.preEmphasis;
      image.layout_.tracks.push_back(info);
      // Advances by whole sectors and not by `units`, so the next track begins on a sector
      // boundary.
      discSample += sectors * kSamplesPerSector;
    }
    // A track's length is its own: up to where the next track's pregap begins.
    for (std::size_t t = 0; t < image.spans_.size(); ++t) {
      image.layout_.tracks[t].length = image.spans_[t].end - image.spans_[t].start;
    }
    image.layout_.leadOut = discSample / kSamplesPerSector;
    image.layout_.LengthsAsADriveReadsThem();
    image.text_.disc = TocTextFields(sheet.text);
    image.text_.catalogue = sheet.catalog;
    // Both lists get an entry for each track, empty or not, so that an index means the same track
    // in either. Only then are tracks without text dropped from the tail.
    for (const TocTrack& track : sheet.tracks) {
      image.text_.tracks.push_back(TocTextFields(track.text));
      image.text_.isrcs.push_back(track.isrc);
    }
    while (!image.text_.tracks.empty() && image.text_.tracks.back().empty()) image.text_.tracks.pop_back();
    TrimIsrcs(image.text_);
    return true;
  }
};

TocImage::~TocImage() {
  // A descriptor of -1 marks a file that is not open at the moment.
  for (const int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

std::unique_ptr<TocImage> TocImage::Open(const std::string& path, std::string& error) {
  std::string text;
  if (!ReadSheetFile(path, "TOC file", kMaxTocBytes, text, error)) return nullptr;
  std::unique_ptr<TocImage> image(new TocImage);
  if (!ParseTocSheet(text, image->sheet_, error)) {
    error = "malformed TOC file: " + error;
    return nullptr;
  }
  // Builder fills the image through a reference. If it fails halfway, the unique_ptr frees the
  // unfinished image and the caller gets null.
  Builder builder{fs::path(path), *image, {}, {}};
  if (!builder.Build()) {
    error = builder.error;
    return nullptr;
  }
  if (const std::string problem = image->layout_.Problem(); !problem.empty()) {
    error = "malformed TOC file: " + problem;
    return nullptr;
  }
  return image;
}

// Keeps the files in order of use, the latest first. With recent_ at 1, 0, asking for 2 closes
// file 0 and leaves 2, 1. If open fails the entry stays -1, so a later call tries again; that is
// also why the file dropped from the list may have nothing to close.
int TocImage::Descriptor(int file) {
  const auto seen = std::find(recent_.begin(), recent_.end(), file);
  if (seen != recent_.end()) recent_.erase(seen);
  recent_.insert(recent_.begin(), file);
  if (recent_.size() > kOpenFiles) {
    int& old = fds_[static_cast<std::size_t>(recent_.back())];
    if (old >= 0) close(old);
    old = -1;
    recent_.pop_back();
  }
  int& fd = fds_[static_cast<std::size_t>(file)];
  if (fd < 0) fd = open(paths_[static_cast<std::size_t>(file)].c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return fd;
}

bool TocImage::ReadAudio(Frames address, int count, std::uint8_t* out) {
  // Starts from silence, so gaps between pieces, data tracks and addresses off the disc need no
  // writing of their own.
  std::memset(out, 0, static_cast<std::size_t>(count) * kSectorBytes);
  // A false result means that part of the range lies off the disc, in a data track or missing from
  // its file. The buffer is filled for all `count` sectors even so.
  bool whole = address >= 0 && address + count <= layout_.leadOut;
  const std::int64_t from = std::max<Frames>(address, 0) * kSamplesPerSector;
  const std::int64_t to = std::min<Frames>(address + count, layout_.leadOut) * kSamplesPerSector;
  // Data tracks read as silence, never as sound.
  for (const TrackInfo& track : layout_.tracks) {
    // Both ranges exclude their ends, so a data track that stops exactly at `from` or begins at
    // `to` does not count.
    if (track.type == TrackType::Data && track.start * kSamplesPerSector < to &&
        (track.start + track.length) * kSamplesPerSector > from) {
      whole = false;
    }
  }
  auto piece =
      std::upper_bound(pieces_.begin(), pieces_.end(), from, [](std::int64_t at, const Piece& p) { return at < p.at; });
  // upper_bound finds the first piece that begins after `from`, but the one before it may still
  // reach into the range. With pieces at 0 and 588 and `from` at 600, this steps back to 588.
  if (piece != pieces_.begin()) --piece;
  for (; piece != pieces_.end() && piece->at < to; ++piece) {
    const std::int64_t begin = std::max(from, piece->at);
    const std::int64_t end = std::min(to, piece->at + piece->samples);
    // The piece stepped back to may end before `from`, with silence or a data track behind it.
    if (end <= begin) continue;
    // Measured from the address asked for, not from the clipped `from`: for address -2 and count
    // 4, sector 0 lands two sectors into `out`.
    std::uint8_t* into = out + (begin - address * kSamplesPerSector) * kBytesPerSample;
    const std::size_t bytes = static_cast<std::size_t>(end - begin) * kBytesPerSample;
    const int fd = Descriptor(piece->file);
    std::size_t got = 0;
    // pread may return less than asked, so it is repeated until the piece is complete. A signal
    // only repeats the call, while an error or the end of the file stops it. With a descriptor of
    // -1 the loop is skipped and the piece stays silent.
    while (fd >= 0 && got < bytes) {
      const ssize_t n =
          pread(fd, into + got, bytes - got,
                static_cast<off_t>(piece->byte + (begin - piece->at) * kBytesPerSample) + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < bytes) {
      // A file cut short since it was measured: what it no longer holds is silence.
      std::memset(into + got, 0, bytes - got);
      whole = false;
    }
    // The output is little endian, so the two bytes of each 16-bit value change places: 12 34
    // becomes 34 12. `bytes` is a multiple of 4, so no byte is left over.
    if (piece->bigEndian) {
      for (std::size_t i = 0; i + 1 < bytes; i += 2) std::swap(into[i], into[i + 1]);
    }
  }
  return whole;
}

bool TocImage::Text(DiscText& text) const {
  text = text_;
  return true;
}

std::unique_ptr<SectorSource> OpenTocImage(const std::string& path, std::string& error) {
  return TocImage::Open(path, error);
}

}  // namespace cdaudio
