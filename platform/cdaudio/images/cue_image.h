#pragma once
// A disc image made of a cue sheet and the files it names: one BIN or WAV or FLAC file for
// the whole disc, one a track, or any mix. The files are laid end to end, in the order the
// sheet names them, with the silence of PREGAP and POSTGAP put between; so a rip with one
// file a track plays as gaplessly as the disc it came from, pregaps where the rip put them.

#include <memory>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/sector_source.h"
#include "platform/cdaudio/images/cue_audio_file.h"

namespace cdaudio {

class CueImage final : public SectorSource {
 public:
  // Reads the sheet at `path` and looks over its files. Null, with `error` saying why, when
  // a file is missing, unreadable or not CD audio, or the sheet does not describe a disc.
  static std::unique_ptr<CueImage> Open(const std::string& path, std::string& error);

  Kind kind() const override { return Kind::Image; }
  const DiscLayout& Layout() const override { return layout_; }
  bool ReadAudio(Frames address, int count, std::uint8_t* out) override;
  bool Text(DiscText& text) const override;

 private:
  // A run of the disc read from one place: a stretch of one file, or silence.
  struct Piece {
    Frames start = 0;  // on the disc
    Frames length = 0;
    int file = -1;          // -1 for silence
    std::int64_t from = 0;  // the file's first stereo sample for it
    bool audio = true;      // false for a data track's sectors, never played
  };
  struct Builder;

  CueImage() = default;
  CueAudioFile* Opened(int file);

  std::vector<std::unique_ptr<CueAudioFile>> files_;
  std::vector<Piece> pieces_;
  DiscLayout layout_;
  DiscText text_;
  std::vector<int> recent_;  // the files last read from, most recent first
};

// CueImage::Open as a disc drive's source opener.
std::unique_ptr<SectorSource> OpenCueImage(const std::string& path, std::string& error);

// Whether `path` names a cue sheet: by what the file holds where it can be read (so that
// "disc.CUE" and "disc.cue.txt" are found), else by a name ending in ".cue".
bool IsCueSheet(const std::string& path);

}  // namespace cdaudio
