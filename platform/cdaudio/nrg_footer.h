#pragma once
// Our own reading of a Nero image's footer, for what libcdio's reader of it gets wrong or
// never checks: how many tracks the image holds, and each track's mode in a disc-at-once
// image (libcdio gives every track the first one's).

#include <string>
#include <vector>

#include "platform/cdaudio/drive.h"

namespace cdaudio {

struct NrgFooter {
  // Tracks counted from the footer's cue or track-extent entries.
  int tracks = 0;
  // Disc-at-once images only: each track's type, in order.
  std::vector<TrackType> daoTypes;
};

// False, with `error`, when `path` ends in no Nero footer that can be read whole.
bool ReadNrgFooter(const std::string& path, NrgFooter& footer, std::string& error);

}  // namespace cdaudio
