#pragma once
// Faults the user must hear about: a sound output that cannot be opened or is lost, a disc
// image that cannot be read. Each is said once, in one line on standard error, and handed to
// whoever listens (the desktop's notification area), because a user who pressed play and
// hears nothing may have no terminal to look at.

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Called with the line as written to standard error, without the program's prefix or the
// newline. May be called from any thread (the playback thread reports a lost output), so a
// listener that touches windows hands the line to its own thread.
using FaultListener = std::function<void(const std::string& line)>;

// Writes "tivral: LINE" to standard error and passes LINE to the listener, if any.
void NoticeFault(std::string_view line);

// Replaces the listener; an empty one removes it.
void SetFaultListener(FaultListener listener);

}  // namespace platform
