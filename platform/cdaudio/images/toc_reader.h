#pragma once
// cdrdao's TOC files, read by cdrdao's grammar (its manual's "TOC FILES"), and the disc one
// describes. A track is made of its statements' data end to end, at the sample for audio, and
// only the track's end is padded to a whole sector, as cdrdao burns it. Raw audio is big
// endian, a file whose name ends in ".wav" is a WAVE file whose header is skipped, and SWAP
// turns either round. File names are taken from the TOC's own folder.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdaudio/contract/sector_source.h"

namespace cdaudio {

// One statement that adds data to a track. Lengths are in the track's units: stereo samples
// in an audio track, bytes in a data track; 0 for "to the file's end".
struct TocPart {
  enum class Kind { Silence, File, DataFile, Fifo };
  Kind kind = Kind::Silence;
  std::string name;         // as written
  bool swap = false;        // FILE ... SWAP
  std::int64_t offset = 0;  // #offset: bytes of the file skipped before its start
  std::int64_t start = 0;   // FILE: the first sample used, after the offset
  std::int64_t length = 0;
  int line = 0;
};

enum class TocMode { Audio, Mode0, Mode1, Mode1Raw, Mode2, Mode2Raw, Mode2Form1, Mode2Form2, Mode2FormMix };

// One language block of CD-TEXT: each pack's data as written (strings with their escapes
// undone, binary data as its bytes), by the pack's name in the file.
using TocTextBlock = std::map<std::string, std::string>;

struct TocTrack {
  TocMode mode = TocMode::Audio;
  int subChannelBytes = 0;  // 96 with RW or RW_RAW
  bool copy = false;
  bool preEmphasis = false;
  bool fourChannels = false;
  std::string isrc;
  std::vector<TocPart> parts;
  // The pregap: START's place in sectors, or START without one (after `startAfterPart`
  // parts), or PREGAP (its silence is the first part).
  bool hasStart = false;
  bool startHere = false;
  std::size_t startAfterPart = 0;
  Frames startAt = 0;
  int startLine = 0;
  std::vector<Frames> indexes;  // INDEX 2 and on, sectors from INDEX 01
  std::map<int, TocTextBlock> text;
  int line = 0;

  // Bytes of a sector in this track's files, or 588 stereo samples for audio.
  std::int64_t UnitsPerSector() const;
};

struct TocSheet {
  std::string type = "CD_DA";
  std::string catalog;
  int firstTrack = 1;
  std::map<int, int> languages;  // LANGUAGE_MAP: block number to language code
  std::map<int, TocTextBlock> text;
  std::vector<TocTrack> tracks;
};

// Parses a TOC file's text. False, with `error` naming the line, where cdrdao would refuse it.
bool ParseTocSheet(std::string_view text, TocSheet& sheet, std::string& error);

// The CD-TEXT fields a drive answers, from a block: block 0, Latin-1 unless it is UTF-8.
TextFields TocTextFields(const std::map<int, TocTextBlock>& text);

class TocImage final : public SectorSource {
 public:
  // Where a track lies on the disc, as `cdrdao show-toc` prints it.
  struct Span {
    Frames begin = 0;     // the pregap's first sector
    Frames start = 0;     // INDEX 01
    Frames end = 0;       // just past the track
    bool padded = false;  // the track's data ends inside its last sector
  };

  static std::unique_ptr<TocImage> Open(const std::string& path, std::string& error);
  ~TocImage() override;

  Kind kind() const override { return Kind::Image; }
  const DiscLayout& Layout() const override { return layout_; }
  bool ReadAudio(Frames address, int count, std::uint8_t* out) override;
  bool Text(DiscText& text) const override;

  const TocSheet& Sheet() const { return sheet_; }
  const std::vector<Span>& Spans() const { return spans_; }

 private:
  // A run of a file's audio on the disc, counted in stereo samples.
  struct Piece {
    std::int64_t at = 0;  // on the disc
    std::int64_t samples = 0;
    int file = 0;
    std::int64_t byte = 0;  // where it begins in the file
    bool bigEndian = false;
  };
  struct Builder;

  TocImage() = default;
  int Descriptor(int file);

  TocSheet sheet_;
  std::vector<std::string> paths_;
  std::vector<int> fds_;
  std::vector<int> recent_;  // the files last read from, most recent first
  std::vector<Piece> pieces_;
  std::vector<Span> spans_;
  DiscLayout layout_;
  DiscText text_;
};

// TocImage::Open as a disc drive's source opener.
std::unique_ptr<SectorSource> OpenTocImage(const std::string& path, std::string& error);

}  // namespace cdaudio
