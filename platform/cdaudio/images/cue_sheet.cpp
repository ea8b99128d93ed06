#include "platform/cdaudio/images/cue_sheet.h"

#include <libcue.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/cdaudio/contract/disc_text.h"
#include "platform/cdaudio/contract/sector_source.h"
#include "platform/cdaudio/images/cue_library_calls.h"

// libcue parses the sheet and keeps its CD-TEXT, track modes and index times. Debian's
// libcue 2.2 drops or blurs a few things a player needs, which a scan of the sheet's lines
// here supplies and checks:
// - the type of a FILE (BINARY and MOTOROLA differ only in byte order);
// - which FILE a track's INDEX 00 follows: a rip with each pregap at the end of the track
//   before has INDEX 00 in the previous file;
// - PREGAP beside an INDEX 00 (libcue keeps one "pregap" for both);
// - a hundredth track (libcue stops at 99 and says nothing of it to its caller);
// - times whose seconds or frames are out of range, which libcue takes as they come.
// Where libcue and the scan read a sheet differently, the sheet is refused. libcue 2.2 also
// fails on a last line without a line break, which is added, and loses the memory of a
// sheet it fails on, so a sheet read again unchanged (a broken image is looked at again
// every second or so) is not handed to it twice.

namespace cdaudio {
namespace {

// libcue keeps a bare word in a buffer of 1024 bytes and writes one past it for a longer
// one, so no line may come near that; no real line does.
constexpr std::size_t kMaxLineBytes = 1000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The lines of `text`, without their line breaks.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A line's words as libcue's scanner splits them: blanks between, "..." or '...' as one word.
// Nullopt when a quote is left open, which libcue would read on into the lines after.
std::optional<std::vector<std::string_view>> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (IsBlank(line[at])) {
      ++at;
      continue;
    }
    if (line[at] == '"' || line[at] == '\'') {
      const std::size_t close = line.find(line[at], at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      words.push_back(line.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// mm:ss:ff with seconds below 60 and frames below 75, or a bare count of frames, as libcue
// reads them.
std::optional<Frames> ParseTime(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    const std::size_t colon = text.find(':', at);
    fields.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) break;
    at = colon + 1;
  }
  if (fields.size() != 1 && fields.size() != 3) return std::nullopt;
  Frames value[3] = {0, 0, 0};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Short enough that libcue's own conversion cannot overflow either.
    if (!AllDigits(fields[i]) || fields[i].size() > 6) return std::nullopt;
    value[i] = std::stoll(std::string(fields[i]));
  }
  if (fields.size() == 1) return value[0];
  if (value[1] >= 60 || value[2] >= kFramesPerSecond) return std::nullopt;
  return value[0] * kFramesPerMinute + value[1] * kFramesPerSecond + value[2];
}

// The track modes CDRWIN's sheets name; libcue reports any other a line late.
constexpr std::string_view kTrackModes[] = {"AUDIO",      "CDG",        "MODE1/2048", "MODE1/2352", "MODE2/2048",
                                            "MODE2/2324", "MODE2/2336", "MODE2/2352", "CDI/2336",   "CDI/2352"};

std::optional<CueFile::Type> FileType(std::string_view word) {
  if (word == "BINARY") return CueFile::Type::Binary;
  if (word == "MOTOROLA") return CueFile::Type::Motorola;
  if (word == "WAVE") return CueFile::Type::Wave;
  if (word == "AIFF") return CueFile::Type::Aiff;
  if (word == "FLAC") return CueFile::Type::Flac;
  if (word == "MP3") return CueFile::Type::Mp3;
  return std::nullopt;
}

// What the scan finds of one track.
struct ScannedTrack {
  int line = 0;
  int indexFile[2] = {-1, -1};  // the file that INDEX 00 and INDEX 01 follow
  Frames index[2] = {-1, -1};
  Frames pregap = 0;
  Frames postgap = 0;
};

struct Scan {
  std::string catalogue;
  std::vector<CueFile> files;
  std::vector<ScannedTrack> tracks;
};

std::string AtLine(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

bool ScanLines(std::string_view text, Scan& scan, std::string& error) {
  int lineNumber = 0;
  for (const std::string_view line : Lines(text)) {
    ++lineNumber;
    if (line.size() > kMaxLineBytes) {
      error = AtLine(lineNumber, "too long for a cue sheet");
      return false;
    }
    const auto words = Words(line);
    if (!words) {
      error = AtLine(lineNumber, "a quote is not closed");
      return false;
    }
    if (words->empty()) continue;
    const std::string_view keyword = words->front();
    ScannedTrack* track = scan.tracks.empty() ? nullptr : &scan.tracks.back();
    if (keyword == "FILE") {
      const auto type = words->size() == 3 ? FileType((*words)[2]) : std::nullopt;
      if (!type || (*words)[1].empty()) {
        error =
            AtLine(lineNumber, "a FILE line is FILE \"NAME\" followed by BINARY, MOTOROLA, WAVE, AIFF, FLAC or MP3");
        return false;
      }
      scan.files.push_back({std::string((*words)[1]), *type});
    } else if (keyword == "CATALOG") {
      // libcue reports a CATALOG without its number at the line after.
      if (words->size() != 2 || !IsCatalogueNumber((*words)[1])) {
        error = AtLine(lineNumber, "a CATALOG line is CATALOG and the disc's 13 digits");
        return false;
      }
      scan.catalogue = std::string((*words)[1]);
    } else if (keyword == "TRACK") {
      if (words->size() != 3 || !AllDigits((*words)[1])) {
        error = AtLine(lineNumber, "a TRACK line is TRACK NUMBER MODE");
        return false;
      }
      if (std::find(std::begin(kTrackModes), std::end(kTrackModes), (*words)[2]) == std::end(kTrackModes)) {
        error = AtLine(lineNumber, "a track's mode is AUDIO, MODE1/2352, MODE2/2352 or another of CDRWIN's, not " +
                                       std::string((*words)[2]));
        return false;
      }
      scan.tracks.push_back({});
      scan.tracks.back().line = lineNumber;
    } else if (keyword == "INDEX" || keyword == "PREGAP" || keyword == "POSTGAP") {
      const bool index = keyword == "INDEX";
      const std::size_t timeAt = index ? 2 : 1;
      const auto time = words->size() == timeAt + 1 ? ParseTime((*words)[timeAt]) : std::nullopt;
      if (!time || (index && !AllDigits((*words)[1]))) {
        error = AtLine(lineNumber, "bad " + std::string(keyword) + " line (times are mm:ss:ff)");
        return false;
      }
      if (!track) {
        error = AtLine(lineNumber, std::string(keyword) + " before the first TRACK");
        return false;
      }
      if (!index) {
        (keyword == "PREGAP" ? track->pregap : track->postgap) = *time;
        continue;
      }
      const int number = std::atoi(std::string((*words)[1].substr(0, 3)).c_str());
      if (number <= 1) {
        track->indexFile[number] = static_cast<int>(scan.files.size()) - 1;
        track->index[number] = *time;
      }
    }
  }
  return true;
}

// libcue's parser reports on standard error and writes stray input to standard output.
// Both are pointed at a stream of ours while it runs (its scanner keeps the first output
// stream it sees, so that stream lives as long as the program), and the parser, which
// keeps its state in globals, runs for one caller at a time.
std::mutex gParserMutex;

Cd* ParseQuietly(const std::string& text, std::string& said) {
  static char* captured = nullptr;
  static std::size_t capturedSize = 0;
  static FILE* capture = open_memstream(&captured, &capturedSize);
  static std::string failed;
  static std::string failedSaid;
  std::lock_guard lock(gParserMutex);
  if (!failed.empty() && text == failed) {
    said = failedSaid;
    return nullptr;
  }
  if (!capture) return cue_parse_string(text.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  std::fseek(capture, 0, SEEK_SET);
  FILE* const out = stdout;
  FILE* const err = stderr;
  stdout = capture;
  stderr = capture;
  Cd* cd = cue_parse_string(text.c_str());
  stdout = out;
  stderr = err;
  std::fflush(capture);
  said.assign(captured, std::min<std::size_t>(capturedSize, static_cast<std::size_t>(std::ftell(capture))));
  if (!cd) {
    failed = text;
    failedSaid = said;
  }
  return cd;
}

// The first complaint of libcue's that names a line ("3: syntax error"), as ours are put.
std::string FirstComplaint(const std::string& said) {
  for (const std::string_view line : Lines(said)) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string_view::npos && AllDigits(line.substr(0, colon))) {
      return "line " + std::string(line.substr(0, colon)) + ": " + std::string(line.substr(colon + 2));
    }
  }
  return {};
}

struct CdDeleter {
  void operator()(Cd* cd) const { cd_delete(cd); }
};

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// CD-TEXT is handed on as UTF-8 (the desktop's remote control carries nothing else). A
// sheet that is not UTF-8 was written on Windows in its Western code page, 1252.
std::string AsUtf8(const char* text) {
  if (!text) return {};
  const std::string_view bytes = text;
  if (ValidUtf8(bytes)) return std::string(bytes);
  // 0x80 to 0x9F of code page 1252; the rest is Latin-1. Unassigned bytes become U+FFFD.
  static constexpr unsigned kHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                         0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return out;
}

TextFields TextOf(const Cdtext* text) {
  if (!text) return {};
  return {AsUtf8(CueCdtextGet(PTI_TITLE, text)), AsUtf8(CueCdtextGet(PTI_PERFORMER, text)),
          AsUtf8(CueCdtextGet(PTI_SONGWRITER, text))};
}

int SectorBytesOf(TrackMode mode) {
  switch (mode) {
    case MODE_MODE1:
    case MODE_MODE2_FORM1: return 2048;
    case MODE_MODE2: return 2336;
    case MODE_MODE2_FORM2: return 2324;
    case MODE_MODE2_FORM_MIX: return 2332;
    case MODE_AUDIO:
    case MODE_MODE1_RAW:
    case MODE_MODE2_RAW: break;
  }
  return kSectorBytes;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // libcue reads the sheet as a C string; the scan reads what it reads.
  return text.substr(0, text.find('\0'));
}

}  // namespace

bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string& error) {
  const std::string_view body = WithoutByteOrderMark(text);
  Scan scan;
  if (!ScanLines(body, scan, error)) return false;
  if (scan.tracks.empty()) {
    error = scan.files.empty() ? "not a cue sheet (no FILE and no TRACK)" : "no TRACK";
    return false;
  }
  if (scan.tracks.size() > static_cast<std::size_t>(kMaxTracks)) {
    error = AtLine(scan.tracks[kMaxTracks].line, "more than 99 tracks");
    return false;
  }

  std::string said;
  std::string whole(body);
  if (whole.back() != '\n') whole += '\n';
  const std::unique_ptr<Cd, CdDeleter> cd(ParseQuietly(whole, said));
  if (!cd) {
    const std::string complaint = FirstComplaint(said);
    error = complaint.empty() ? "libcue cannot read it" : complaint;
    return false;
  }
  const int count = cd_get_ntrack(cd.get());
  if (count != static_cast<int>(scan.tracks.size())) {
    const std::string complaint = FirstComplaint(said);
    error = complaint.empty() ? "the tracks cannot be told apart" : complaint;
    return false;
  }

  sheet = {};
  sheet.files = std::move(scan.files);
  sheet.catalogue = std::move(scan.catalogue);
  sheet.text = TextOf(cd_get_cdtext(cd.get()));
  for (int i = 0; i < count; ++i) {
    const ScannedTrack& seen = scan.tracks[static_cast<std::size_t>(i)];
    const Track* track = cd_get_track(cd.get(), i + 1);
    const std::string which = "track " + std::to_string(i + 1);
    if (seen.indexFile[1] < 0 || !track) {
      error = AtLine(seen.line, which + " has no INDEX 01 after a FILE");
      return false;
    }
    const char* name = track_get_filename(track);
    const CueFile& file = sheet.files[static_cast<std::size_t>(seen.indexFile[1])];
    // libcue and the scan must agree on where the track is; they differ only on a sheet
    // that could be read more than one way.
    if (!name || file.name != name || track_get_index(track, 1) != seen.index[1] ||
        (seen.index[0] >= 0 && track_get_index(track, 0) != seen.index[0]) ||
        std::max<long>(0, track_get_zero_post(track)) != seen.postgap) {
      const std::string complaint = FirstComplaint(said);
      error = complaint.empty() ? AtLine(seen.line, which + " can be read more than one way") : complaint;
      return false;
    }
    CueTrack out;
    const TrackMode mode = track_get_mode(track);
    out.type = mode == MODE_AUDIO ? TrackType::Audio : TrackType::Data;
    out.sectorBytes = SectorBytesOf(mode);
    out.file = seen.indexFile[1];
    out.start = seen.index[1];
    if (seen.index[0] >= 0) {
      out.pregapFile = seen.indexFile[0];
      out.pregapStart = seen.index[0];
      if (out.pregapFile > out.file || (out.pregapFile == out.file && out.pregapStart > out.start)) {
        error = AtLine(seen.line, which + "'s INDEX 00 comes after its INDEX 01");
        return false;
      }
    }
    out.pregapSilence = seen.pregap;
    out.postgapSilence = seen.postgap;
    out.preEmphasis = out.type == TrackType::Audio && track_is_set_flag(track, FLAG_PRE_EMPHASIS) != 0;
    out.text = TextOf(track_get_cdtext(track));
    // An ISRC line that is not one names no recording; the sheet plays all the same.
    if (const char* isrc = track_get_isrc(track); isrc && IsIsrc(isrc)) out.isrc = isrc;
    sheet.tracks.push_back(std::move(out));
  }
  return true;
}

bool LooksLikeCueSheet(std::string_view text) {
  for (const std::string_view line : Lines(WithoutByteOrderMark(text))) {
    const auto words = Words(line);
    if (words && words->size() == 3 && words->front() == "FILE" && FileType(words->back())) return true;
  }
  return false;
}

}  // namespace cdaudio
