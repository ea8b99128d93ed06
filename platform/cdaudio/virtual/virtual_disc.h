#pragma once
// A simulated disc and the state its drive starts in: plain data, so a test or a disc file
// can describe any disc.

#include <vector>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/drive.h"
#include "platform/clock.h"

namespace cdaudio {

struct VirtualTrack {
  TrackType type = TrackType::Audio;
  Frames length = 0;
  // Silence before the track, as between the audio and the data session of an enhanced CD.
  // An audio track's counts in the length of the audio track before it, as a drive's table
  // of contents gives it.
  Frames pregap = 0;
};

struct VirtualDisc {
  std::vector<VirtualTrack> tracks;
};

enum class StartState {
  Stopped,     // ready, stopped at track 1
  Open,        // door open
  SpinningUp,  // door just closed: not ready for the spin-up time
  Paused,      // paused at track 1 by another program
};

inline constexpr platform::Millis kDefaultSpinUpMs = 500;

struct VirtualDriveSetup {
  VirtualDisc disc;
  StartState start = StartState::Stopped;
  // How long the drive stays not ready after its door closes.
  platform::Millis spinUpMs = kDefaultSpinUpMs;
};

// The disc of CDAUDIO_DEVICE=virtual: twelve audio tracks and a data session at the end,
// like an enhanced CD.
VirtualDisc BuiltInDisc();

// Frames of the disc from the start of its first track's pregap to the lead-out.
Frames DiscFrames(const VirtualDisc& disc);

// Where each track starts and the lead-out, as a drive would read them from this disc. A
// disc no real disc could be gives a layout whose Problem() says so.
DiscLayout LayoutOf(const VirtualDisc& disc);

}  // namespace cdaudio
