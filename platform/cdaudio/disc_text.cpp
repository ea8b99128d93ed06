/*
 * Looks up CD-TEXT by track number and fetches it from a drive, giving empty text whenever the
 * drive refuses.
 */
#include "platform/cdaudio/disc_text.h"

#include <algorithm>

namespace cdaudio {

const TextFields& DiscText::Track(int number) const {
  static const TextFields kNone;
  // Track 1 is tracks[0]; 0, negatives and numbers past the end get the static kNone, which
  // outlives the call.
  return number >= 1 && static_cast<std::size_t>(number) <= tracks.size() ? tracks[static_cast<std::size_t>(number) - 1]
                                                                           : kNone;
}

bool DiscText::empty() const {
  return disc.empty() && std::all_of(tracks.begin(), tracks.end(), [](const TextFields& t) { return t.empty(); });
}

DiscText TextOf(Drive& drive) {
  DiscText text;
  if (drive.Text(text) != Result::Ok) return {};
  return text;
}

}  // namespace cdaudio
