#pragma once
// Disc files: a simulated disc and its drive's starting state as a few lines of text, for
// CDAUDIO_DEVICE=virtual:FILE. The format is described in platform/cdaudio/README.md.

#include <optional>
#include <string>
#include <string_view>

#include "platform/cdaudio/virtual/virtual_disc.h"

namespace cdaudio {

inline constexpr std::size_t kMaxDiscFileBytes = 64 * 1024;
inline constexpr platform::Millis kMaxSpinUpMs = 10 * 60 * 1000;

struct DiscFileResult {
  std::optional<VirtualDriveSetup> setup;
  // When there is no setup: the line at fault (1-based; 0 for the file as a whole) and why.
  int line = 0;
  std::string error;
};

DiscFileResult ParseDiscFile(std::string_view text);
DiscFileResult LoadDiscFile(const std::string& path);

}  // namespace cdaudio
