#pragma once
// A disc's MusicBrainz and FreeDB IDs from its table of contents, by libdiscid.

#include <optional>
#include <string>

#include "platform/cdaudio/contract/disc_layout.h"

namespace musicbrainz {

struct DiscIds {
  std::string musicBrainz;
  std::string freeDb;
  bool operator==(const DiscIds&) const = default;
};

// Nothing for a table of contents no disc can have.
std::optional<DiscIds> ComputeDiscIds(const cdaudio::DiscIdToc& toc);

}  // namespace musicbrainz
