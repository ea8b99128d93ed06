#include "platform/cdaudio/virtual/virtual_disc.h"

#include <algorithm>

namespace cdaudio {
namespace {

constexpr Frames Msf(Frames minutes, Frames seconds, Frames frames) {
  return minutes * kFramesPerMinute + seconds * kFramesPerSecond + frames;
}

// The gap a multisession disc leaves between its audio and its data session.
constexpr Frames kSessionGap = 11400;

}  // namespace

VirtualDisc BuiltInDisc() {
  VirtualDisc disc;
  for (Frames length : {Msf(4, 12, 33), Msf(3, 48, 10), Msf(5, 2, 61), Msf(3, 15, 5), Msf(4, 40, 20), Msf(3, 59, 74),
                        Msf(2, 51, 12), Msf(6, 8, 40), Msf(4, 5, 0), Msf(3, 33, 33), Msf(4, 27, 50), Msf(5, 16, 8)}) {
    disc.tracks.push_back({TrackType::Audio, length, 0});
  }
  disc.tracks.push_back({TrackType::Data, Msf(10, 0, 0), kSessionGap});
  return disc;
}

Frames DiscFrames(const VirtualDisc& disc) {
  Frames total = 0;
  for (const VirtualTrack& track : disc.tracks) total += track.pregap + track.length;
  return total;
}

DiscLayout LayoutOf(const VirtualDisc& disc) {
  // Each part is held to just past the longest disc, so that no sum overflows; a part cut
  // down is still one that no disc could hold, and Problem() finds it.
  auto held = [](Frames frames) { return std::clamp<Frames>(frames, -kMaxDiscFrames - 1, kMaxDiscFrames + 1); };
  DiscLayout layout;
  Frames address = 0;
  for (const VirtualTrack& track : disc.tracks) {
    address += held(track.pregap);
    layout.tracks.push_back({track.type, address, held(track.length)});
    address += held(track.length);
  }
  layout.leadOut = address;
  layout.LengthsAsADriveReadsThem();
  return layout;
}

}  // namespace cdaudio
