#include "platform/musicbrainz/disc_id.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/cdaudio/contract/disc_layout.h"

namespace musicbrainz {
namespace {

using cdaudio::DiscIdToc;
using cdaudio::DiscLayout;
using cdaudio::kLeadInFrames;
using cdaudio::TrackInfo;
using cdaudio::TrackType;

// The FreeDB IDs of the documentation's discs are worked out by the CDDB rule (digit sums of
// the start seconds, the playing time, the track count), which gives libdiscid's own too.
TEST(musicbrainzDiscId, TheWorkedExamplesGiveTheirIds) {
  struct Case {
    const char* what;
    DiscIdToc toc;
    DiscIds ids;
  };
  const Case cases[] = {
      // The six-track disc of MusicBrainz's disc ID documentation.
      {"six tracks",
       {1, 6, {95462, 150, 15363, 32314, 46592, 63414, 80489}},
       {"49HHV7Eb8UKF3aQiNmu1GR8vKTY-", "3404f606"}},
      // Its enhanced CD: seven audio tracks, the data session's lead-in left out.
      {"an enhanced CD's audio session",
       {1, 7, {114574, 150, 14109, 33586, 53077, 65781, 77892, 99174}},
       {"BPnh1KU.hea1C.KMYWLGZkHJr0w-", "5a05f507"}},
      // libdiscid's own test of a table put by hand.
      {"twenty-two tracks",
       {1, 22, {303602, 150,    9700,   25887,  39297,  53795,  63735,  77517,  94877,  107270, 123552, 135522,
                148422, 161197, 174790, 192022, 205545, 218010, 228700, 239590, 255470, 266932, 288750}},
       {"xUp1F2NkfP8s8jaeFn_Av3jNEI4-", "370fce16"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeDiscIds(c.toc), std::optional<DiscIds>(c.ids)) << c.what;
  }
}

TEST(musicbrainzDiscId, AnEnhancedCdsLayoutGivesTheIdOfItsAudio) {
  // The documentation's enhanced CD as a drive reads it: a data track eight, 11400 sectors
  // past the audio's lead-out.
  const int starts[] = {150, 14109, 33586, 53077, 65781, 77892, 99174};
  DiscLayout layout;
  for (int i = 0; i < 7; ++i) {
    const cdaudio::Frames start = starts[i] - kLeadInFrames;
    const cdaudio::Frames end = (i + 1 < 7 ? starts[i + 1] : 114574) - kLeadInFrames;
    layout.tracks.push_back(TrackInfo{TrackType::Audio, start, end - start});
  }
  layout.tracks.push_back(TrackInfo{TrackType::Data, 114574 + 11400 - kLeadInFrames, 20000});
  layout.leadOut = layout.tracks.back().start + 20000;
  const std::optional<DiscIds> ids = ComputeDiscIds(layout.IdToc());
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->musicBrainz, "BPnh1KU.hea1C.KMYWLGZkHJr0w-");
}

TEST(musicbrainzDiscId, ATableNoDiscCanHaveGivesNone) {
  const DiscIdToc cases[] = {
      {},
      {1, 2, {95462, 150}},                  // an offset short
      {1, 100, std::vector<int>(101, 150)},  // past the last track number
      {1, 2, {100, 150, 15363}},             // the lead-out before the tracks
  };
  for (const DiscIdToc& toc : cases) EXPECT_EQ(ComputeDiscIds(toc), std::nullopt) << toc.last;
}

}  // namespace
}  // namespace musicbrainz
