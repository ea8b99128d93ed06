/*
 * Works out what playback, fault lines and disc IDs need from a plain list of tracks and a
 * lead-out. Problem() vouches for the order the lookups lean on: tracks ascending, none empty,
 * none overlapping. LengthsAsADriveReadsThem() changes the lengths in place, so whatever uses a
 * track's end afterwards sees the widened one.
 */
#include "platform/cdaudio/contract/disc_layout.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace cdaudio {

std::string AddressText(Frames address) {
  // Written out by hand: the status poll asks for one every second, and printf's own
  // parsing of its format would cost ten times the rest.
  auto twoDigits = [](std::string& text, Frames n) {
    text += static_cast<char>('0' + n / 10);
    text += static_cast<char>('0' + n % 10);
  };
  const Frames frames = std::llabs(address);
  const Frames minutes = frames / kFramesPerMinute;
  std::string text = address < 0 ? "-" : "";
  // twoDigits() holds only up to 99: for 100 its first character would be ':', the one after '9'.
  if (minutes < 100) {
    twoDigits(text, minutes);
  } else {
    text += std::to_string(minutes);
  }
  text += ':';
  // Seconds within the minute: address 4649 is 61 whole seconds, 61 % 60 = 1, with 74 frames over,
  // so it reads 01:01:74.
  twoDigits(text, frames / kFramesPerSecond % (kFramesPerMinute / kFramesPerSecond));
  text += ':';
  twoDigits(text, frames % kFramesPerSecond);
  return text;
}

// Checks run in disc order and the first fault found is the one told. A gap between tracks is no
// fault.
std::string DiscLayout::Problem() const {
  if (tracks.empty()) return "no tracks";
  if (tracks.size() > static_cast<std::size_t>(kMaxTracks)) {
    return std::to_string(tracks.size()) + " tracks, more than the 99 a disc can hold";
  }
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const TrackInfo& track = tracks[i];
    const std::string which = "track " + std::to_string(i + 1);
    if (i == 0 && track.start < 0) return which + " starts at " + AddressText(track.start) + ", before the disc";
    if (i > 0) {
      const TrackInfo& before = tracks[i - 1];
      const Frames beforeEnd = before.start + before.length;
      if (track.start < beforeEnd) {
        return which + " starts at " + AddressText(track.start) + ", before track " + std::to_string(i) + " ends at " +
               AddressText(beforeEnd);
      }
    }
    if (track.length <= 0) {
      return which + " is empty: it starts at " + AddressText(track.start) + " and ends at " +
             AddressText(track.start + track.length);
    }
  }
  // With every track non-empty and starting no earlier than the one before it ends, the last
  // track's end is the furthest, so it alone is held against the lead-out.
  const TrackInfo& last = tracks.back();
  if (last.start + last.length > leadOut) {
    return "track " + std::to_string(tracks.size()) + " ends at " + AddressText(last.start + last.length) +
           ", past the end of the disc at " + AddressText(leadOut);
  }
  if (leadOut > kMaxDiscFrames) {
    // The lead-in is added to speak in disc time, as the limit does: a lead-out of 449849 is the
    // last allowed and reads 99:59:74, while 449850 reads 100:00:00.
    return "the disc is " + AddressText(leadOut + kLeadInFrames) + " long, longer than any CD (99:59:74)";
  }
  return {};
}

// The last track has no successor to run on to and keeps its length, as does a track on either
// side of a change between audio and data.
void DiscLayout::LengthsAsADriveReadsThem() {
  for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
    // Only a gap is taken in: tracks that overlap stay so, for Problem() to find.
    const Frames gapEnd = tracks[i + 1].start;
    const bool audio = tracks[i].type == TrackType::Audio && tracks[i + 1].type == TrackType::Audio;
    if (audio && gapEnd > tracks[i].start + tracks[i].length) tracks[i].length = gapEnd - tracks[i].start;
  }
}

int DiscLayout::TrackAt(Frames address) const {
  int number = 1;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // The last match wins, which is right only while starts ascend. With starts 0 and 1000,
    // address 999 is track 1 and 1000 is track 2.
    if (tracks[i].start <= address) number = static_cast<int>(i) + 1;
  }
  return number;
}

Frames DiscLayout::AudioRunEnd(int number) const {
  // Numbered from 1, `number` is also the index of the track after it, so the search leaves out
  // the starting track itself and `i - 1` stays within the list.
  for (std::size_t i = static_cast<std::size_t>(number); i < tracks.size(); ++i) {
    if (tracks[i].type == TrackType::Data) return tracks[i - 1].start + tracks[i - 1].length;
  }
  return leadOut;
}

DiscIdToc DiscLayout::IdToc() const {
  // Only data tracks at the end are dropped; one ahead of the audio stays counted.
  std::size_t audio = tracks.size();
  while (audio > 0 && tracks[audio - 1].type == TrackType::Data) --audio;
  if (audio == 0) return {};
  DiscIdToc toc;
  toc.first = 1;
  toc.last = static_cast<int>(audio);
  Frames end = leadOut;
  if (audio < tracks.size()) {
    // A drive reports the second session where it lies, past the gap; an image's sheet
    // mostly leaves the gap out, and a burner puts it after the audio's own end.
    const TrackInfo& lastAudio = tracks[audio - 1];
    // With data at 211400 the gap puts the lead-out at 200000. If the audio runs to 205000, that
    // later end is taken instead.
    end = std::max(tracks[audio].start - kSessionGapFrames, lastAudio.start + lastAudio.length);
  }
  // The lead-out goes in first, so that track n's start lands at index n.
  toc.offsets.push_back(static_cast<int>(end + kLeadInFrames));
  for (std::size_t i = 0; i < audio; ++i) toc.offsets.push_back(static_cast<int>(tracks[i].start + kLeadInFrames));
  return toc;
}

}  // namespace cdaudio
