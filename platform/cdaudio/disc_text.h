#pragma once
// The disc's CD-TEXT: titles and names for the disc and for each track, where the disc
// carries any. The player's strip shows none of it; the desktop's media controls do.

#include "platform/cdaudio/drive.h"

namespace cdaudio {

// The text of the disc in `drive` now: empty with the door open, and for a drive whose
// kind carries none.
DiscText TextOf(Drive& drive);

}  // namespace cdaudio
