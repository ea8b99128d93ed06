#pragma once
// The CD-TEXT and table of contents of the disc on the device that the command strings
// reach. No command string carries them: reading them sends nothing to the drive and leaves
// no line in the trace.

#include "platform/cdaudio/disc_layout.h"
#include "platform/cdaudio/disc_text.h"

namespace mci {

// Empty when no drive is configured, the door is open, or the disc has no text. From the
// thread that sends the commands.
cdaudio::DiscText CurrentDiscText();

// The table of contents of that disc as its disc ID counts it (DiscLayout::IdToc); empty as
// the text is, while the disc is not ready, and for the built-in disc.
cdaudio::DiscIdToc CurrentDiscIdToc();

}  // namespace mci
