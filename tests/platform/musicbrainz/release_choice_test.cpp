#include "platform/musicbrainz/release_choice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <string>

namespace musicbrainz {
namespace {

constexpr char kDiscId[] = "Wn8eRBtfLDfM0qjYPdxrz.Zjs_U-";

// A recorded answer, with the disc ID the server would have put in it.
QByteArray Answer(const char* name) {
  QFile file(QStringLiteral(TIVRAL_MUSICBRAINZ_ANSWERS "/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().replace("@DISCID@", kDiscId);
}

// Three two-minute tracks, as the recorded answers' disc has.
const std::vector<int> kDiscLengths = TrackLengths({27150, 150, 9150, 18150});

TEST(musicbrainzReleaseChoice, ASingleReleaseNamesTheDiscAndItsTracks) {
  std::vector<Release> releases;
  std::string error;
  ASSERT_TRUE(ReadDiscAnswer(Answer("single.json"), kDiscId, releases, error)) << error;
  ASSERT_EQ(releases.size(), 1u);
  ASSERT_EQ(ChooseRelease(releases, kDiscLengths), 0);
  const DiscNames& names = releases[0].names;
  EXPECT_EQ(names.album, "Songs for a Quiet Drive");
  EXPECT_EQ(names.albumArtist, "Mira Vale & The Hollows");
  EXPECT_EQ(names.releaseId, "7a1c0e5e-0000-4000-8000-000000000001");
  EXPECT_EQ(names.albumArtistIds,
            (std::vector<std::string>{"a1000000-0000-4000-8000-00000000000a", "a2000000-0000-4000-8000-00000000000b"}));
  ASSERT_EQ(names.tracks.size(), 3u);
  // A track's own credit, else the release's; the track's title, not the recording's.
  EXPECT_EQ(names.Track(1), (NamedTrack{"Northbound",
                                        "Mira Vale",
                                        "r1000000-0000-4000-8000-000000000001",
                                        {"a1000000-0000-4000-8000-00000000000a"}}));
  EXPECT_EQ(names.Track(2).title, "Lantern Ünderpass");
  EXPECT_EQ(names.Track(2).artist, "Mira Vale & The Hollows");
  EXPECT_EQ(names.Track(4), NamedTrack{});
}

TEST(musicbrainzReleaseChoice, OfSeveralReleasesTheOneWhoseTracksMatchIsTaken) {
  std::vector<Release> releases;
  std::string error;
  ASSERT_TRUE(ReadDiscAnswer(Answer("several.json"), kDiscId, releases, error)) << error;
  ASSERT_EQ(releases.size(), 2u);
  // The first release's medium that holds the disc is its second, with live lengths.
  EXPECT_EQ(releases[0].names.Track(1).title, "Northbound (Live)");
  EXPECT_EQ(ChooseRelease(releases, kDiscLengths), 1);
  // A length the track lacks is the recording's.
  EXPECT_EQ(releases[1].lengths, (std::vector<int>{120013, 119986, 120000}));
}

TEST(musicbrainzReleaseChoice, WhatIsNoAnswerSaysWhy) {
  struct Case {
    QByteArray body;
    const char* error;
  };
  const Case cases[] = {
      {Answer("malformed.json"), "the answer is not JSON"},
      {Answer("not_found.json"), "the answer names no releases"},
      {"[]", "the answer names no releases"},
  };
  for (const Case& c : cases) {
    std::vector<Release> releases;
    std::string error;
    EXPECT_FALSE(ReadDiscAnswer(c.body, kDiscId, releases, error)) << c.error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  EXPECT_EQ(ChooseRelease({}, kDiscLengths), -1);
}

}  // namespace
}  // namespace musicbrainz
