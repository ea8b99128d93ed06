#pragma once
// The disc's CD-TEXT: titles and names for the disc and for each track, where the disc
// carries any. The player's strip shows none of it; the desktop's media controls do.

#include <string>
#include <vector>

namespace cdaudio {

class Drive;

struct TextFields {
  std::string title;
  std::string performer;
  std::string songwriter;

  bool empty() const { return title.empty() && performer.empty() && songwriter.empty(); }
  bool operator==(const TextFields&) const = default;
};

struct DiscText {
  TextFields disc;
  // Track 1 first; a disc's text may stop short of its last tracks.
  std::vector<TextFields> tracks;

  // Track `number`'s fields; empty ones for a track the text does not reach.
  const TextFields& Track(int number) const;
  bool empty() const;
  bool operator==(const DiscText&) const = default;
};

// The text of the disc in `drive` now: empty with the door open, and for a drive whose
// kind carries none.
DiscText TextOf(const Drive& drive);

}  // namespace cdaudio
