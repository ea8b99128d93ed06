#include "platform/cdaudio/disc_text.h"

#include <algorithm>

#include "platform/cdaudio/disc_drive.h"

namespace cdaudio {

const TextFields& DiscText::Track(int number) const {
  static const TextFields kNone;
  return number >= 1 && static_cast<std::size_t>(number) <= tracks.size() ? tracks[static_cast<std::size_t>(number) - 1]
                                                                           : kNone;
}

bool DiscText::empty() const {
  return disc.empty() && std::all_of(tracks.begin(), tracks.end(), [](const TextFields& t) { return t.empty(); });
}

DiscText TextOf(const Drive& drive) {
  // Only a libcdio drive reads CD-TEXT; the simulated disc has none.
  if (const auto* disc = dynamic_cast<const DiscDrive*>(&drive)) return disc->Text();
  return {};
}

}  // namespace cdaudio
