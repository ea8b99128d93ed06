// Nero images read through DiscMedium: libcdio reads their table of contents, our reading of
// the footer mends the tracks' modes and pregaps and, disc-at-once, where their sectors lie.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cdaudio/disc/disc_medium.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

constexpr TrackType A = TrackType::Audio;
constexpr TrackType D = TrackType::Data;

// Audio after a data track and in the pregap after one, and a data track after a gap at the
// end: starts 0, 75, 180, 330; lead-out 405.
const std::vector<disc_image::Track> kMixed = {{A, 75, 0}, {D, 75, 0}, {A, 75, 30}, {D, 75, 75}};

TEST(cdaudioNrgImage, AudioIsReadFromItsPlaceHoweverTheDataTracksAreHeld) {
  for (const disc_image::NrgData data : {disc_image::NrgData::Raw, disc_image::NrgData::UserData}) {
    SCOPED_TRACE(data == disc_image::NrgData::Raw ? "raw data sectors" : "user data alone");
    testing_support::TempDir dir;
    const std::string image = (dir.path() / "mixed.nrg").string();
    std::string error;
    ASSERT_TRUE(disc_image::WriteNrgImage(image, kMixed, disc_image::AddressFill, error, data)) << error;
    std::unique_ptr<DiscMedium> medium = DiscMedium::Open(image, DiscMedium::Kind::Image, error);
    ASSERT_NE(medium, nullptr) << error;

    const DiscLayout& layout = medium->Layout();
    ASSERT_EQ(layout.tracks.size(), kMixed.size());
    EXPECT_EQ(layout.leadOut, 405);
    const std::vector<Frames> starts = disc_image::TrackStarts(kMixed);
    const Frames lengths[] = {75, 75, 75, 75};  // a data track's pregap is neither track's
    for (std::size_t k = 0; k < kMixed.size(); ++k) {
      EXPECT_EQ(layout.tracks[k].type, kMixed[k].type) << "track " << k + 1;
      EXPECT_EQ(layout.tracks[k].start, starts[k]) << "track " << k + 1;
      EXPECT_EQ(layout.tracks[k].length, lengths[k]) << "track " << k + 1;
    }
    // Track 1, and track 3 from its pregap on, in one read across the data between.
    std::vector<std::uint8_t> read(static_cast<std::size_t>(layout.leadOut) * kSectorBytes);
    EXPECT_TRUE(medium->ReadAudio(0, static_cast<int>(layout.leadOut), read.data()));
    std::uint8_t want[kSectorBytes];
    for (const auto& [from, to] : {std::pair<Frames, Frames>{0, 75}, {150, 255}}) {
      for (Frames at = from; at < to; ++at) {
        disc_image::AddressFill(at, want);
        ASSERT_EQ(std::memcmp(read.data() + at * kSectorBytes, want, kSectorBytes), 0) << "sector " << at;
      }
    }
  }
}

// A track-at-once image holds each track alone, the 2-second gaps between them unstored, and
// libcdio knows no pregaps there: the gap before a data track is still neither track's.
TEST(cdaudioNrgImage, ATrackAtOnceImageEndsAudioWhereTheGapBeforeDataBegins) {
  // Starts 0, 225, 450; lead-out 525.
  const std::vector<disc_image::Track> disc = {{A, 75, 0}, {A, 75, 150}, {D, 75, 150}};
  testing_support::TempDir dir;
  const std::string image = (dir.path() / "tao.nrg").string();
  std::string error;
  ASSERT_TRUE(disc_image::WriteNrgTaoImage(image, disc, disc_image::AddressFill, error)) << error;
  std::unique_ptr<DiscMedium> medium = DiscMedium::Open(image, DiscMedium::Kind::Image, error);
  ASSERT_NE(medium, nullptr) << error;

  const DiscLayout& layout = medium->Layout();
  ASSERT_EQ(layout.tracks.size(), disc.size());
  EXPECT_EQ(layout.leadOut, 525);
  const Frames starts[] = {0, 225, 450};
  const Frames lengths[] = {225, 75, 75};  // the gap before audio in the track before it
  for (std::size_t k = 0; k < disc.size(); ++k) {
    EXPECT_EQ(layout.tracks[k].type, disc[k].type) << "track " << k + 1;
    EXPECT_EQ(layout.tracks[k].start, starts[k]) << "track " << k + 1;
    EXPECT_EQ(layout.tracks[k].length, lengths[k]) << "track " << k + 1;
  }
  std::vector<std::uint8_t> read(300 * static_cast<std::size_t>(kSectorBytes));
  EXPECT_TRUE(medium->ReadAudio(0, 300, read.data()));
  std::uint8_t want[kSectorBytes];
  for (Frames at = 0; at < 300; ++at) {
    if (at < 75 || at >= 225) {
      disc_image::AddressFill(at, want);
    } else {
      std::memset(want, 0, kSectorBytes);  // the gap: silence
    }
    ASSERT_EQ(std::memcmp(read.data() + at * kSectorBytes, want, kSectorBytes), 0) << "sector " << at;
  }
}

// libcdio reads a footer as it finds it: a chunk that claims more than the footer holds is
// refused before it gets there.
TEST(cdaudioNrgImage, AFooterWhoseChunkRunsPastItIsRefused) {
  testing_support::TempDir dir;
  const std::filesystem::path image = dir.path() / "cut.nrg";
  std::string error;
  ASSERT_TRUE(disc_image::WriteNrgImage(image, {{A, 75, 0}}, disc_image::AddressFill, error)) << error;
  std::string bytes = testing_support::ReadFile(image);
  const std::size_t cues = bytes.rfind("CUEX");
  ASSERT_NE(cues, std::string::npos);
  bytes[cues + 4] = '\x7F';  // its length, big endian
  testing_support::WriteFile(image, bytes);
  EXPECT_EQ(DiscMedium::Open(image.string(), DiscMedium::Kind::Image, error), nullptr);
  EXPECT_EQ(error, "cannot read the disc image (its Nero footer's CUEX chunk runs past the footer)");
}

}  // namespace
}  // namespace cdaudio
