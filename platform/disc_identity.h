#pragma once
// What names a disc: its CD-TEXT and codes, and its table of contents as a disc ID counts
// it. Plain data that the drives read and the desktop's media controls show, so that either
// side has it without seeing the other.

#include <string>
#include <vector>

namespace platform {

// CD-TEXT of the disc or of one track, in UTF-8; empty where the disc says nothing.
struct TextFields {
  std::string title;
  std::string performer;
  std::string songwriter;

  bool empty() const { return title.empty() && performer.empty() && songwriter.empty(); }
  bool operator==(const TextFields&) const = default;
};

struct DiscText {
  TextFields disc;
  // One entry a track, track 1 first; a disc's text may stop short of its last tracks.
  std::vector<TextFields> tracks;
  // The disc's Media Catalogue Number (its UPC/EAN bar code), 13 digits, where it has one.
  std::string catalogue;
  // Each track's International Standard Recording Code, track 1 first; empty for a track
  // without, and the list may stop short.
  std::vector<std::string> isrcs;

  // Track `number`'s fields; empty ones for a track the text does not reach.
  const TextFields& Track(int number) const;
  const std::string& Isrc(int number) const;
  bool empty() const;
  bool operator==(const DiscText&) const = default;
};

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

}  // namespace platform
