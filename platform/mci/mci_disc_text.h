#pragma once
// The CD-TEXT and table of contents of the disc on the device that the command strings
// reach. No command string carries them: reading them sends nothing to the drive and leaves
// no line in the trace.

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/disc_text.h"

namespace mci {

// Empty when no drive is configured, the door is open, or the disc has no text. From the
// thread that sends the commands.
cdaudio::DiscText CurrentDiscText();

// The table of contents of that disc as its disc ID counts it (DiscLayout::IdToc); empty as
// the text is, while the disc is not ready, and for the built-in disc.
cdaudio::DiscIdToc CurrentDiscIdToc();
// The length of track `track` as the table of contents gives it, to the frame, where the
// command strings give whole seconds; 0 when there is no such track. From the same thread.
cdaudio::Frames CurrentTrackLength(int track);

}  // namespace mci
