#pragma once
// Where a disc drive's table of contents and audio sectors come from: a disc reached through
// libcdio (DiscMedium) or a cue sheet's audio files (CueImage). The playback thread pulls
// sectors from one of these; the drive's state machine does not care which.

#include <cstdint>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kSamplesPerSector = kSectorBytes / 4;

class SectorSource {
 public:
  enum class Kind { Image, Drive };

  virtual ~SectorSource() = default;

  virtual Kind kind() const = 0;
  virtual const DiscLayout& Layout() const = 0;

  // Reads `count` sectors from `address` into `out` (count * kSectorBytes bytes) as 16-bit
  // little-endian stereo. Sectors that cannot be read, lie outside the disc or hold data
  // read as silence; false when any sector had to be filled so.
  virtual bool ReadAudio(Frames address, int count, std::uint8_t* out) = 0;

  // Whether the reads from now on may go at the drive's full speed (a scan, jumping from
  // place to place) or should go at its quiet playing speed. An image has no speed.
  virtual void ReadAtFullSpeed(bool full) { static_cast<void>(full); }

  // Whether the disc in a drive was changed since the last call (never for an image).
  virtual bool MediaChanged() { return false; }

  // The disc's CD-TEXT; false when this source cannot tell.
  virtual bool Text(DiscText& text) const {
    static_cast<void>(text);
    return false;
  }
};

}  // namespace cdaudio
