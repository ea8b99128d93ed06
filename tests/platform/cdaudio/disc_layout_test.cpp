#include "platform/cdaudio/contract/disc_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace cdaudio {
namespace {

TEST(cdaudioDiscLayout, AnAddressIsWrittenAsMinutesSecondsAndFrames) {
  const std::pair<Frames, const char*> cases[] = {
      {0, "00:00:00"},
      {74, "00:00:74"},
      {61 * kFramesPerSecond + 9, "01:01:09"},
      {-1, "-00:00:01"},
      {-(12 * kFramesPerMinute + 5 * kFramesPerSecond + 70), "-12:05:70"},
      {99 * kFramesPerMinute + 59 * kFramesPerSecond + 74, "99:59:74"},
      {1234 * kFramesPerMinute, "1234:00:00"},
  };
  for (const auto& [address, text] : cases) EXPECT_EQ(AddressText(address), text) << address;
}

TEST(cdaudioDiscLayout, AProblemNamesTheTrackAndItsTimes) {
  using A = TrackType;
  struct Case {
    std::vector<TrackInfo> tracks;
    Frames leadOut;
    std::string problem;
  };
  const std::vector<TrackInfo> ninetyNine(99, {A::Audio, 0, 1});
  std::vector<TrackInfo> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back({A::Audio, i, 1});
  const Case cases[] = {
      {{{A::Audio, 0, 750}, {A::Audio, 750, 750}}, 1500, ""},
      {{}, 0, "no tracks"},
      {hundred, 100, "100 tracks, more than the 99 a disc can hold"},
      {{{A::Audio, -10, 750}}, 740, "track 1 starts at -00:00:10, before the disc"},
      {{{A::Audio, 0, 900}, {A::Audio, 750, 750}}, 1500, "track 2 starts at 00:10:00, before track 1 ends at 00:12:00"},
      {{{A::Audio, 0, 750}, {A::Audio, 750, 0}, {A::Audio, 750, 75}},
       825,
       "track 2 is empty: it starts at 00:10:00 and ends at 00:10:00"},
      {{{A::Audio, 0, 750}, {A::Audio, 750, 750}},
       1400,
       "track 2 ends at 00:20:00, past the end of the disc at 00:18:50"},
      {{{A::Audio, 0, 100 * kFramesPerMinute}},
       100 * kFramesPerMinute,
       "the disc is 100:02:00 long, longer than any CD (99:59:74)"},
  };
  for (const Case& c : cases) {
    DiscLayout layout{c.tracks, c.leadOut};
    EXPECT_EQ(layout.Problem(), c.problem);
  }
}

// Fixed answers, worked out by hand: the drives lay their discs out with this same code, so
// a fault here would pass any comparison of one drive with another.
TEST(cdaudioDiscLayout, TrackAtAndAudioRunEndOnFixedDiscs) {
  using A = TrackType;
  // Audio hidden before track 1 (75 frames), track 2 after a pregap (180 to 200), a data
  // track, audio after it, and a data session after a gap: the lead-out at 800.
  const DiscLayout layout{
      {{A::Audio, 75, 105}, {A::Audio, 200, 100}, {A::Data, 300, 100}, {A::Audio, 400, 150}, {A::Data, 700, 100}}, 800};
  struct At {
    Frames address;
    int track;
  };
  for (const At& at : {At{0, 1}, At{74, 1}, At{75, 1}, At{199, 1}, At{200, 2}, At{299, 2}, At{300, 3}, At{400, 4},
                       At{699, 4}, At{700, 5}, At{799, 5}}) {
    EXPECT_EQ(layout.TrackAt(at.address), at.track) << "at " << at.address;
  }
  struct RunEnd {
    int track;
    Frames end;
  };
  for (const RunEnd& run : {RunEnd{1, 300}, RunEnd{2, 300}, RunEnd{4, 550}, RunEnd{5, 800}}) {
    EXPECT_EQ(layout.AudioRunEnd(run.track), run.end) << "from track " << run.track;
  }
  // No data track: every run ends at the lead-out.
  const DiscLayout audio{{{A::Audio, 0, 100}, {A::Audio, 100, 50}}, 150};
  EXPECT_EQ(audio.AudioRunEnd(1), 150);
  EXPECT_EQ(audio.AudioRunEnd(2), 150);
}

TEST(cdaudioDiscLayout, TheDiscIdCountsTheAudioSessionOnly) {
  using A = TrackType;
  struct Case {
    const char* what;
    std::vector<TrackInfo> tracks;
    Frames leadOut;
    DiscIdToc toc;
  };
  const Case cases[] = {
      {"audio only: the lead-in counted",
       {{A::Audio, 0, 15213}, {A::Audio, 15213, 1000}},
       95312,
       {1, 2, {95462, 150, 15363}}},
      // A drive reads the second session where it lies, past the gap.
      {"a data track past the session gap",
       {{A::Audio, 0, 9000}, {A::Audio, 9000, 1000}, {A::Data, 21400, 5000}},
       26400,
       {1, 2, {10150, 150, 9150}}},
      // An image lays the data track right after the audio, as a single session would.
      {"a data track without the gap",
       {{A::Audio, 0, 9000}, {A::Audio, 9000, 1000}, {A::Data, 10150, 5000}},
       15150,
       {1, 2, {10150, 150, 9150}}},
      {"a data track first is counted", {{A::Data, 0, 900}, {A::Audio, 900, 600}}, 1500, {1, 2, {1650, 150, 1050}}},
      {"no audio", {{A::Data, 0, 900}}, 900, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((DiscLayout{c.tracks, c.leadOut}.IdToc()), c.toc) << c.what;
  }
}

}  // namespace
}  // namespace cdaudio
