#pragma once
// The table of contents of a disc as read from a drive or an image, and the questions that
// playback asks of it. Plain data, so it can be checked and tested without a disc.

#include <string>
#include <vector>

#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

// Disc times are written with two minute digits; no disc may need a third.
inline constexpr Frames kMaxDiscFrames = 100 * kFramesPerMinute - 1 - kLeadInFrames;

// The gap between the sessions of a disc burned in two, audio first (an enhanced CD): the
// first session's lead-out and the second's lead-in.
inline constexpr Frames kSessionGapFrames = 11400;

// The table of contents as a disc ID counts it: the first and last audio track of the
// disc's audio session and, in disc sectors (the lead-in counted), `offsets[0]` its lead-out
// and `offsets[n]` track n's start.
struct DiscIdToc {
  int first = 0;
  int last = 0;
  std::vector<int> offsets;
  bool empty() const { return last == 0; }
  bool operator==(const DiscIdToc&) const = default;
};

// An address as mm:ss:ff from the disc's first frame, as an image's sheet writes its times; a
// negative one with a minus sign.
std::string AddressText(Frames address);

struct DiscLayout {
  std::vector<TrackInfo> tracks;
  Frames leadOut = 0;
  bool operator==(const DiscLayout&) const = default;

  // Lengths as a drive's table of contents gives them, which holds only each track's INDEX
  // 01: an audio track runs on to the next audio track's INDEX 01 (its pregap included),
  // and stops where a data track's pregap begins.
  void LengthsAsADriveReadsThem();
  // Empty when a real disc could look like this; else what is wrong with it, naming the
  // track and its times.
  std::string Problem() const;
  // The track whose start is at or before `address`: a pregap reads as the end of the track
  // before it, and anything before track 1 as track 1. Numbered from 1.
  int TrackAt(Frames address) const;
  // Where playback that starts in track `number` has to stop: where the audio before the
  // next data track ends, or the lead-out.
  Frames AudioRunEnd(int number) const;
  // The table of contents a disc with this layout has, or one burned from an image with it
  // would have: data tracks after the audio are a second session and left out, the audio's
  // lead-out lying a session gap before the first of them. Empty for a disc with no audio.
  DiscIdToc IdToc() const;
};

}  // namespace cdaudio
