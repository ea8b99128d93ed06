#pragma once
// Our own reading of a Nero image's footer, for what libcdio's reader of it gets wrong or
// never checks: how many tracks the image holds, and each track's mode in a disc-at-once
// image (libcdio gives every track the first one's).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

// A track as the image holds it: its type, and where it lies in the file (byte offsets of
// its INDEX 00, INDEX 01 and end; `sectorBytes` a sector). A track-at-once image holds no
// pregaps: its INDEX 00 is its INDEX 01.
struct NrgTrack {
  TrackType type = TrackType::Audio;
  std::uint32_t sectorBytes = 0;
  std::uint64_t index0 = 0;
  std::uint64_t index1 = 0;
  std::uint64_t end = 0;
  // Its sectors before INDEX 01, and from there to its end.
  Frames Pregap() const { return static_cast<Frames>((index1 - index0) / sectorBytes); }
  Frames Length() const { return static_cast<Frames>((end - index1) / sectorBytes); }
};

struct NrgFooter {
  // Tracks counted from the footer's cue or track-extent entries.
  int tracks = 0;
  // Disc-at-once (DAOX, DAOI) or track-at-once (ETNF, ETN2), the latter with a 2-second gap
  // between tracks that the file does not hold.
  bool discAtOnce = false;
  // Each track in order, where its mode has a known sector size; every entry's offsets are
  // in order.
  std::vector<NrgTrack> held;
};

// False, with `error`, when `path` ends in no Nero footer that can be read whole.
bool ReadNrgFooter(const std::string& path, NrgFooter& footer, std::string& error);

}  // namespace cdaudio
