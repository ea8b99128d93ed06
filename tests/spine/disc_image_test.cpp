// The whole player on a disc image, played by the real drive to ALSA's file output.

#include <cstring>

#include "platform/mci/mci.h"
#include "res/resource_ids.h"
#include "tests/spine/spine_fixture.h"
#include "tools/disc_image_writer.h"

namespace {

using cdaudio::TrackType;

constexpr cdaudio::Frames kSecond = cdaudio::kFramesPerSecond;

class DiscImageTest : public SpineTest {
 protected:
  // The fixture base is built first, so config_ already has a path when the two variables are
  // composed from it. The reload comes last because the variables and the image it should find are
  // in place only by then.
  DiscImageTest()
      : imageEnv_("CDAUDIO_DEVICE", (config_.path() / "disc.cue").string()),
        outputEnv_("CDAUDIO_OUTPUT", "file:'" + (config_.path() / "out.raw").string() + "',raw") {
    std::string error;
    // The second track runs thirty frames past five seconds; they are less than a second, so its
    // length is listed as 00:05.
    EXPECT_TRUE(disc_image::WriteCueImage(config_.path() / "disc.cue",
                                          {{TrackType::Audio, 6 * kSecond, 0},
                                           {TrackType::Audio, 5 * kSecond + 30, 0},
                                           {TrackType::Data, 3 * kSecond, 2 * kSecond}},
                                          disc_image::AddressFill, error))
        << error;
    mci_testing::ReloadEnvironment();
  }

  testing_support::ScopedEnv imageEnv_, outputEnv_;
};

TEST_F(DiscImageTest, CatalogueNextAndTheDisplayTimes) {
  int tracks = 0;
  // Tracks are numbered from 1, so three of them need four rows.
  TrackEntry entries[4];
  std::string playing, afterNext, trackAfterNext;
  std::vector<std::string> next;
  user.At(1000, [&] {
    tracks = Player().m_nTracks;
    std::memcpy(entries, Player().m_tracks, sizeof entries);
    Player().OnPlay();
  });
  // About three seconds have played by now, but the display holds what the last tick read, which
  // is still 00:02.
  user.At(4050, [&] { playing = backend.TextOf(IDC_DISPLAY); });
  SentBy(4100, next, [&] { Player().OnNextTrack(); });
  user.At(7050, [&] {
    afterNext = backend.TextOf(IDC_DISPLAY);
    trackAfterNext = backend.TextOf(IDC_TRACK);
  });
  user.Key(7100, VK_RETURN);
  RunPlayer();

  EXPECT_EQ(tracks, 3);
  EXPECT_STREQ(entries[1].label, "Track 1");
  EXPECT_STREQ(entries[1].length, "00:06");
  EXPECT_STREQ(entries[2].length, "00:05");
  EXPECT_STREQ(entries[3].label, "Data Track");
  EXPECT_EQ(playing, "00:02    00:06");
  ASSERT_FALSE(next.empty());
  // Next pressed during playback plays the new track at once.
  EXPECT_EQ(next.back(), "play cdaudio from 2");
  EXPECT_EQ(trackAfterNext, "2 ");
  EXPECT_EQ(afterNext, "00:02    00:05");
}

}  // namespace
