/*
 * Looks up a disc's text by 1-based track number, giving a shared empty value for numbers outside
 * the lists.
 */
#include "platform/disc_identity.h"

#include <algorithm>

namespace platform {

const TextFields& DiscText::Track(int number) const {
  static const TextFields kNone;
  // The number is tested before the cast, since a negative one would turn into a huge index. kNone
  // is static, so the returned reference outlives the call.
  return number >= 1 && static_cast<std::size_t>(number) <= tracks.size() ? tracks[static_cast<std::size_t>(number) - 1]
                                                                          : kNone;
}

const std::string& DiscText::Isrc(int number) const {
  static const std::string kNone;
  return number >= 1 && static_cast<std::size_t>(number) <= isrcs.size() ? isrcs[static_cast<std::size_t>(number) - 1]
                                                                         : kNone;
}

bool DiscText::empty() const {
  return disc.empty() && catalogue.empty() && isrcs.empty() &&
         std::all_of(tracks.begin(), tracks.end(), [](const TextFields& t) { return t.empty(); });
}

}  // namespace platform
