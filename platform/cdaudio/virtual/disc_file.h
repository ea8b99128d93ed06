#pragma once
// Disc files: a simulated disc and its drive's starting state as a few lines of text, for
// CDAUDIO_DEVICE=virtual:FILE. The format is described in platform/cdaudio/README.md.

#include <string>
#include <string_view>

#include "platform/cdaudio/virtual/virtual_disc.h"
#include "platform/fault_notice.h"

namespace cdaudio {

inline constexpr std::size_t kMaxDiscFileBytes = 64 * 1024;
inline constexpr platform::Millis kMaxSpinUpMs = 10 * 60 * 1000;

// The setup a disc file describes, or the fault: its detail, and the line at fault
// (1-based; 0 for the file as a whole).
platform::Expected<VirtualDriveSetup> ParseDiscFile(std::string_view text);
platform::Expected<VirtualDriveSetup> LoadDiscFile(const std::string& path);

}  // namespace cdaudio
