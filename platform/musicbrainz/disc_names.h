#pragma once
// The names an online database gives a disc and its tracks, for the desktop's media controls
// and the tray's tip. The strip shows none of them.

#include <string>
#include <vector>

namespace musicbrainz {

struct NamedTrack {
  std::string title;
  std::string artist;
  // The recording's ID, which is what taggers call the track's.
  std::string recordingId;
  std::vector<std::string> artistIds;
  bool operator==(const NamedTrack&) const = default;
};

struct DiscNames {
  std::string discId;
  std::string album;
  std::string albumArtist;
  std::string releaseId;
  std::vector<std::string> albumArtistIds;
  // Track 1 first.
  std::vector<NamedTrack> tracks;

  // Track `number`'s names; empty ones for a track the release does not reach.
  const NamedTrack& Track(int number) const {
    static const NamedTrack kNone;
    return number >= 1 && static_cast<std::size_t>(number) <= tracks.size() ? tracks[number - 1] : kNone;
  }
  bool empty() const { return album.empty() && tracks.empty(); }
  bool operator==(const DiscNames&) const = default;
};

}  // namespace musicbrainz
