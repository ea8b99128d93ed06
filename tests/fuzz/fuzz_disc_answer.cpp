// Arbitrary bodies where the web service's answer to a disc ID should be (they come from the
// network): reading never fails but by saying why, and a release taken is one of those read,
// its tracks as many as its medium has.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/musicbrainz/release_choice.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::vector<musicbrainz::Release> releases;
  std::string error;
  if (!musicbrainz::ReadDiscAnswer(body, "Wn8eRBtfLDfM0qjYPdxrz.Zjs_U-", releases, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const int chosen = musicbrainz::ChooseRelease(releases, musicbrainz::TrackLengths({27150, 150, 9150, 18150}));
  if (chosen < -1 || chosen >= static_cast<int>(releases.size()) || (chosen == -1) != releases.empty()) std::abort();
  for (const musicbrainz::Release& release : releases) {
    if (release.lengths.size() != release.names.tracks.size()) std::abort();
  }
  return 0;
}
