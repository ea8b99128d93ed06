#include "platform/cdaudio/virtual/disc_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/user_file.h"

namespace cdaudio {
namespace {

constexpr int kMaxFieldDigits = 2;
// Printable ASCII runs from the space to the tilde, below DEL.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// The words are views into `line`, so the text behind it must outlive them. Runs of blanks give no
// empty words, and a blank line gives an empty list.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t begin = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > begin) words.push_back(line.substr(begin, i - begin));
  }
  return words;
}

// The length is checked before any arithmetic, which keeps `value` from overflowing. Signs and
// blanks are refused; after a failure `value` may hold a partial number.
bool ParseDigits(std::string_view text, std::size_t maxDigits, std::int64_t& value) {
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A length as minutes:seconds:frames, one or two digits each.
bool ParseLength(std::string_view text, Frames& frames) {
  std::int64_t fields[3];
  // The first two fields must be followed by a colon and the last must not, so "02:03" and
  // "1:2:3:4" both fail. At 75 frames a second, "02:03:10" gives 9000 + 225 + 10 = 9235 frames.
  for (int i = 0; i < 3; ++i) {
    const std::size_t colon = text.find(':');
    const bool last = i == 2;
    if (last != (colon == std::string_view::npos)) return false;
    if (!ParseDigits(text.substr(0, colon), kMaxFieldDigits, fields[i])) return false;
    if (!last) text.remove_prefix(colon + 1);
  }
  // Minutes have no check here because two digits already hold them to 99.
  if (fields[1] >= 60 || fields[2] >= kFramesPerSecond) return false;
  frames = fields[0] * kFramesPerMinute + fields[1] * kFramesPerSecond + fields[2];
  return true;
}

std::string Quoted(std::string_view word) { return "\"" + std::string(word) + "\""; }

// Good for one text only: the setup and the seen flags are not reset between runs.
class Parser {
 public:
  DiscFileResult Run(std::string_view text) {
    if (text.size() > kMaxDiscFileBytes) return Fail(0, "file is larger than 64 KiB");
    std::size_t begin = 0;
    // Text that ends in a newline yields one more, empty line, which `Line` accepts.
    for (int number = 1;; ++number) {
      const std::size_t end = text.find('\n', begin);
      std::string_view line = text.substr(begin, end == std::string_view::npos ? end : end - begin);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!Line(line)) return Fail(number, error_);
      if (end == std::string_view::npos) break;
      begin = end + 1;
    }
    if (setup_.disc.tracks.empty()) return Fail(0, "the disc has no tracks");
    return {setup_, 0, {}};
  }

 private:
  DiscFileResult Fail(int line, std::string why) { return {std::nullopt, line, std::move(why)}; }

  // Returns false so that a handler can record the message and fail in one statement; `Run` adds
  // the line number.
  bool Error(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool Line(std::string_view line) {
    // This runs before the comment is cut off, so a non-ASCII byte fails the line even behind a
    // '#'. A carriage return passes only at the line's end, where `Run` has removed it.
    for (unsigned char c : line) {
      if ((c < kFirstPrintable && c != '\t') || c >= kDelete) {
        char text[64];
        std::snprintf(text, sizeof text, "unexpected byte 0x%02X", c);
        return Error(text);
      }
    }
    line = line.substr(0, line.find('#'));
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return true;
    const std::string_view key = words[0];
    if (key == "audio" || key == "data") return TrackLine(words);
    if (key == "spinup") return SpinUpLine(words);
    if (key == "state") return StateLine(words);
    return Error("unknown word " + Quoted(key) + " (expected audio, data, spinup or state)");
  }

  bool TrackLine(const std::vector<std::string_view>& words) {
    VirtualTrack track;
    track.type = words[0] == "audio" ? TrackType::Audio : TrackType::Data;
    if (words.size() < 2) return Error("a track needs its length as mm:ss:ff");
    if (!ParseLength(words[1], track.length)) return Error("bad length " + Quoted(words[1]) + " (expected mm:ss:ff)");
    // Only the length must be above zero; a gap of 00:00:00 is accepted.
    if (track.length == 0) return Error("a track cannot be empty");
    if (words.size() >= 3) {
      if (words[2] != "gap") return Error("unexpected " + Quoted(words[2]) + " after the length (expected gap)");
      if (words.size() < 4) return Error("gap needs a length as mm:ss:ff");
      if (!ParseLength(words[3], track.pregap)) return Error("bad gap " + Quoted(words[3]) + " (expected mm:ss:ff)");
      if (words.size() > 4) return Error("unexpected " + Quoted(words[4]) + " at the end of the line");
    }
    if (setup_.disc.tracks.size() >= static_cast<std::size_t>(kMaxTracks)) return Error("more than 99 tracks");
    setup_.disc.tracks.push_back(track);
    // Measured with the new track in place. A disc that is too long is never handed out, as the
    // error ends the parse.
    if (DiscFrames(setup_.disc) > kMaxDiscFrames) return Error("the disc would run past 99:59:74");
    return true;
  }

  bool SpinUpLine(const std::vector<std::string_view>& words) {
    if (seenSpinUp_) return Error("spinup is given twice");
    seenSpinUp_ = true;
    std::int64_t ms = 0;
    // Seven digits leave room for a leading zero: "0600000" passes, "00600000" does not.
    if (words.size() != 2 || !ParseDigits(words[1], 7, ms) || ms > kMaxSpinUpMs) {
      return Error("spinup needs one number of milliseconds, 0 to 600000");
    }
    setup_.spinUpMs = ms;
    return true;
  }

  bool StateLine(const std::vector<std::string_view>& words) {
    if (seenState_) return Error("state is given twice");
    seenState_ = true;
    // A missing or surplus word becomes an empty one, which matches no state and so reaches the
    // error below.
    const std::string_view word = words.size() == 2 ? words[1] : std::string_view();
    if (word == "stopped") {
      setup_.start = StartState::Stopped;
    } else if (word == "open") {
      setup_.start = StartState::Open;
    } else if (word == "not-ready") {
      setup_.start = StartState::SpinningUp;
    } else if (word == "paused") {
      setup_.start = StartState::Paused;
    } else {
      return Error("state needs one of stopped, open, not-ready, paused");
    }
    return true;
  }

  VirtualDriveSetup setup_;
  bool seenSpinUp_ = false;
  bool seenState_ = false;
  std::string error_;
};

}  // namespace

DiscFileResult ParseDiscFile(std::string_view text) { return Parser().Run(text); }

DiscFileResult LoadDiscFile(const std::string& path) {
  const platform::RegularFile opened = platform::OpenRegularFile(path, O_RDONLY);
  if (!opened.kind.empty()) return {std::nullopt, 0, opened.kind + ", not a disc file (a disc file is a text file)"};
  std::FILE* file = opened.fd >= 0 ? fdopen(opened.fd, "rb") : nullptr;
  if (!file) {
    // `errno` is saved before `close`, which could overwrite it.
    const int error = opened.fd >= 0 ? errno : opened.error;
    // A failed `fdopen` does not take over the descriptor, so it is closed here; after a success
    // `fclose` closes it.
    if (opened.fd >= 0) close(opened.fd);
    return {std::nullopt, 0, std::string("cannot open: ") + std::strerror(error)};
  }
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  // One byte over the limit is enough to know the file is too large.
  while (text.size() <= kMaxDiscFileBytes && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, got);
  }
  // A read error and the end of the file both end the loop; `ferror` tells them apart, and must be
  // asked before `fclose`.
  const int readError = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (readError) return {std::nullopt, 0, std::string("cannot read: ") + std::strerror(readError)};
  return ParseDiscFile(text);
}

}  // namespace cdaudio
