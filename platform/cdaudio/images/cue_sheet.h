#pragma once
// What a cue sheet says, as plain data: its files, its tracks and where each track's
// indexes fall in those files, and its CD-TEXT. Nothing here opens a file, so a sheet can be
// checked and tested on its own. libcue parses the sheet; a scan of our own adds what libcue
// 2.2 does not keep (see cue_sheet.cpp).

#include <string>
#include <string_view>
#include <vector>

#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

struct CueFile {
  enum class Type { Binary, Motorola, Wave, Aiff, Flac, Mp3 };
  std::string name;  // as written
  Type type = Type::Binary;
};

struct CueTrack {
  TrackType type = TrackType::Audio;
  // Bytes a sector of this track takes in a raw file: 2352 for audio and raw data, 2048
  // for MODE1/2048, and so on.
  int sectorBytes = 2352;
  int file = 0;      // the file INDEX 01 lies in, an index into CueSheet::files
  Frames start = 0;  // INDEX 01 within that file
  // INDEX 00, where the track has one: the file it lies in, which may be the one before,
  // and the place there.
  int pregapFile = -1;
  Frames pregapStart = 0;
  Frames pregapSilence = 0;   // PREGAP: silence before the track that no file holds
  Frames postgapSilence = 0;  // POSTGAP: silence after it
  bool preEmphasis = false;   // FLAGS PRE
  TextFields text;
  std::string isrc;
};

struct CueSheet {
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
  TextFields text;
  std::string catalogue;  // CATALOG
};

// Parses the sheet's text, which may begin with a UTF-8 byte-order mark and end its lines in
// CR LF. False, with `error` saying what is wrong (and the line where it is known), when it
// is not a cue sheet a disc could be made from.
bool ParseCueSheet(std::string_view text, CueSheet& sheet, std::string& error);

// Whether `text` (the start of a file) reads as a cue sheet: it has a FILE line that ends in
// a cue sheet's file type, which no cdrdao TOC has.
bool LooksLikeCueSheet(std::string_view text);

}  // namespace cdaudio
