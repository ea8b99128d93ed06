/*
 * Checks a table of contents, lays out its offsets for libdiscid and returns the two IDs, or
 * nothing if the check or the library fails.
 */
#include "platform/musicbrainz/disc_id.h"

#include <discid/discid.h>

#include <memory>
#include <vector>

namespace musicbrainz {

namespace {
constexpr std::size_t kOffsetCount = 100;
}  // namespace

std::optional<DiscIds> ComputeDiscIds(const platform::DiscIdToc& toc) {
  if (toc.first < 1 || toc.last < toc.first || toc.last > 99 ||
      toc.offsets.size() != static_cast<std::size_t>(toc.last - toc.first) + 2)
    return std::nullopt;
  // libdiscid reads a hundred offsets: the lead-out, then tracks 1 to 99 by their numbers.
  std::vector<int> offsets(kOffsetCount, 0);
  offsets[0] = toc.offsets[0];
  // With first 2 and last 4, the table holds 4 offsets, and its entries 1 to 3 move to places 2 to
  // 4.
  for (int n = toc.first; n <= toc.last; ++n) offsets[n] = toc.offsets[n - toc.first + 1];
  const std::unique_ptr<DiscId, decltype(&discid_free)> disc(discid_new(), &discid_free);
  if (!disc || !discid_put(disc.get(), toc.first, toc.last, offsets.data())) return std::nullopt;
  return DiscIds{discid_get_id(disc.get()), discid_get_freedb_id(disc.get())};
}

}  // namespace musicbrainz
