#pragma once
// CD-TEXT through libcdio, from a drive's disc or from an image (cdrdao TOC, Nero, and cue
// sheets as libcdio reads them).

#include <cdio/cdio.h>

#include "platform/cdaudio/contract/disc_text.h"

namespace cdaudio {

// The text of tracks `first` to `first + count - 1` as libcdio numbers them, as tracks 1
// to `count`. Empty when the disc has none.
DiscText ReadCdText(CdIo_t* cdio, int first, int count);

}  // namespace cdaudio
