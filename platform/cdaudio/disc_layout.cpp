/*
 * Checks a disc's track list and finds the track at an address or the end of a run of audio;
 * TrackAt relies on the ascending starts that Problem() demands.
 */
#include "platform/cdaudio/disc_layout.h"

namespace cdaudio {

std::string DiscLayout::Problem() const {
  if (tracks.empty()) return "no tracks";
  if (tracks.size() > static_cast<std::size_t>(kMaxTracks)) return "more than 99 tracks";
  Frames previousEnd = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TrackInfo& track = tracks[i];
    const std::string which = "track " + std::to_string(i + 1);
    if (track.length <= 0) return which + " is empty";
    if (track.start < previousEnd) return which + " overlaps the track before it";
    previousEnd = track.start + track.length;
  }
  if (previousEnd > leadOut) return "the last track runs past the end of the disc";
  if (leadOut > kMaxDiscFrames) return "longer than 99:59:74";
  return {};
}

int DiscLayout::TrackAt(Frames address) const {
  int number = 1;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // The last start not past the address wins, so a gap belongs to the track before it: with
    // starts 0 and 1000, address 999 gives 1.
    if (tracks[i].start <= address) number = static_cast<int>(i) + 1;
  }
  return number;
}

Frames DiscLayout::AudioRunEnd(int number) const {
  // `number` counts from 1, so as an index it is already the following track.
  for (std::size_t i = static_cast<std::size_t>(number); i < tracks.size(); ++i) {
    if (tracks[i].type == TrackType::Data) return tracks[i - 1].start + tracks[i - 1].length;
  }
  return leadOut;
}

}  // namespace cdaudio
