#pragma once
// The device as the desktop's remote control sees it, past what the player publishes: the
// disc's names and table of contents, a track's length to the frame, the volume. The
// program's entry point, which knows the device, hands one to the backend's remote service,
// which knows no device. Called on the UI thread, which sends the player's commands.

#include <cstdint>

#include "platform/disc_identity.h"

namespace platform {

class RemoteDevice {
 public:
  RemoteDevice() = default;
  RemoteDevice(const RemoteDevice&) = delete;
  RemoteDevice& operator=(const RemoteDevice&) = delete;
  virtual ~RemoteDevice() = default;

  // Empty when no drive is configured, the door is open, or the disc has no text.
  virtual DiscText Text() = 0;
  // Empty as the text is, while the disc is not ready, and for the built-in disc.
  virtual DiscIdToc IdToc() = 0;
  // Track `track`'s length in microseconds as the table of contents gives it, to the frame;
  // 0 when there is no such track.
  virtual std::int64_t TrackLengthMicros(int track) = 0;
  // From 0 (silence) to 1 (as the disc holds it); values outside are taken to the nearer end.
  virtual double Volume() = 0;
  virtual void SetVolume(double volume) = 0;
};

}  // namespace platform
