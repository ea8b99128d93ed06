// The Red Book's de-emphasis, by its frequency response, and where playback applies it:
// tracks marked for pre-emphasis (cue FLAGS PRE, TOC PRE_EMPHASIS, a disc's control bits).

#include "platform/cdaudio/reader/deemphasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

// Stereo frames a second. It also serves as the length of a one-second buffer.
constexpr int kRate = 44100;

// A second of a sine at `hertz` in both channels, the right at half the left's level.
std::vector<std::int16_t> Sine(double hertz, int frames = kRate) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    // A peak of 16000 stays well inside 16 bits, so nothing clips before the filter sees it.
    const double value = 16000 * std::sin(2 * std::numbers::pi * hertz * i / kRate);
    samples[2 * static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(value));
    samples[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(std::lround(value / 2));
  }
  return samples;
}

// The level of one channel after the first tenth of a second, in dB against `reference`.
double Level(const std::vector<std::int16_t>& samples, int channel, const std::vector<std::int16_t>& reference) {
  double power = 0;
  double referencePower = 0;
  // The samples are interleaved, so the sum starts at frame 4410, index 8820 plus the channel, and
  // steps by two. Skipping that tenth leaves out the filter's settling, which would distort the
  // level.
  for (std::size_t i = kRate / 10 * 2 + static_cast<std::size_t>(channel); i < samples.size(); i += 2) {
    power += double(samples[i]) * samples[i];
    referencePower += double(reference[i]) * reference[i];
  }
  // A ratio of powers, hence ten times the logarithm: half the power gives about -3 dB, and no
  // change gives 0.
  return 10 * std::log10(power / referencePower);
}

TEST(cdaudioDeemphasis, TakesTheTrebleDownAsTheRedBookShelfDoes) {
  struct Case {
    double hertz;
    double decibels;  // of H(s) = (1 + s 15 us) / (1 + s 50 us)
    double within;    // near the top of the band a sampled shelf flattens
  };
  // At 3183 Hz the angular frequency is about 20000 a second, so the two products are 0.3 and 1.
  // The power ratio is (1 + 0.09) / (1 + 1) = 0.545, or -2.64 dB.
  const Case cases[] = {{50, -0.00, 0.1},    {1000, -0.37, 0.1},  {3183, -2.64, 0.1},
                        {10000, -7.60, 0.1}, {16000, -9.04, 0.5}, {20000, -9.49, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hertz);
    const std::vector<std::int16_t> in = Sine(c.hertz);
    std::vector<std::int16_t> out = in;
    Deemphasis filter;
    // Apply works in place and counts stereo frames, not single samples.
    filter.Apply(out.data(), kRate);
    EXPECT_NEAR(Level(out, 0, in), c.decibels, c.within);
    EXPECT_NEAR(Level(out, 1, in), c.decibels, c.within) << "the right channel alone";
  }
}

TEST(cdaudioDeemphasis, RunsOnAcrossCallsAndStartsAfreshOnReset) {
  const std::vector<std::int16_t> in = Sine(5000, 2000);
  std::vector<std::int16_t> whole = in;
  Deemphasis once;
  once.Apply(whole.data(), 2000);
  std::vector<std::int16_t> pieces = in;
  Deemphasis inPieces;
  // 588 frames are one CD sector. The second call starts 588 * 2 samples in, and the results have
  // to match exactly, so the filter must carry its state from one call to the next for both
  // channels.
  inPieces.Apply(pieces.data(), 588);
  inPieces.Apply(pieces.data() + 588 * 2, 2000 - 588);
  EXPECT_EQ(pieces, whole);
  std::vector<std::int16_t> again = in;
  // Without the reset the state left by the earlier pieces would change the first samples, and the
  // comparison would fail.
  inPieces.Reset();
  inPieces.Apply(again.data(), 2000);
  EXPECT_EQ(again, whole);
}

TEST(cdaudioDeemphasis, AFullScaleSquareStaysInRange) {
  std::vector<std::int16_t> square(2000 * 2);
  // Forty samples are twenty stereo frames, so both channels flip together between the two
  // extremes of the type.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 ? 32767 : -32768;
  Deemphasis filter;
  filter.Apply(square.data(), 2000);
  for (const std::int16_t sample : square) ASSERT_LE(std::abs(int{sample}), 32768);
}

// Only a marked track is filtered, from its first sector on, in a play that runs across.
TEST(cdaudioDeemphasis, PlaybackDeemphasisesTheMarkedTracksOnly) {
  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  constexpr int kTrackSectors = 75;
  constexpr int kFrames = kTrackSectors * kSamplesPerSector;
  // At 10000 Hz the filter takes off about 7.6 dB, so a track filtered by mistake, or missed,
  // differs plainly from the expected one.
  std::vector<std::int16_t> disc = Sine(10000, 2 * kFrames);
  std::string bin(reinterpret_cast<const char*>(disc.data()), disc.size() * 2);
  std::vector<std::int16_t> expected = disc;
  Deemphasis filter;
  // The expected filter begins at the first sample of track 2 with no past. Playback that had also
  // run its filter over track 1 would carry other state into these samples.
  filter.Apply(expected.data() + static_cast<std::ptrdiff_t>(kFrames) * 2, kFrames);
  const std::string heardAsExpected(reinterpret_cast<const char*>(expected.data()), expected.size() * 2);
  // The TOC's raw file holds the same audio high byte first, while the cue's BIN is low byte
  // first. Both must come out as the same bytes.
  std::string big = bin;
  for (std::size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
  struct Case {
    const char* sheet;
    const char* text;
    DiscDrive::SourceOpener open;
  };
  // Both sheets split the same two seconds at 00:01:00 and mark only the second track. The TOC's
  // last FILE line gives no length and takes the rest of the file.
  const Case cases[] = {
      {"disc.cue",
       "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
       "  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    INDEX 01 00:01:00\n",
       OpenCueImage},
      {"disc.toc",
       "CD_DA\nTRACK AUDIO\nFILE \"disc.raw\" 0 00:01:00\nTRACK AUDIO\nPRE_EMPHASIS\nFILE \"disc.raw\" 00:01:00\n",
       OpenTocImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.path() / "disc.bin", bin);
    testing_support::WriteFile(dir.path() / "disc.raw", big);
    testing_support::WriteFile(dir.path() / c.sheet, c.text);
    const fs::path output = dir.path() / "out.raw";
    std::ostringstream diagnostics;
    DiscDrive drive((dir.path() / c.sheet).string(), c.open, "file:'" + output.string() + "',raw", diagnostics);
    TrackInfo second;
    ASSERT_EQ(drive.Track(2, second), Result::Ok) << diagnostics.str();
    EXPECT_TRUE(second.preEmphasis);
    ASSERT_EQ(drive.Play(0, 2 * kTrackSectors), Result::Ok);
    PlayOut(drive, clock);
    const std::string heard = testing_support::ReadFile(output);
    ASSERT_EQ(heard.size(), heardAsExpected.size());
    // The first half is checked by itself, so that a failure tells a filtered track 1 from an
    // unfiltered track 2.
    EXPECT_TRUE(heard.substr(0, heard.size() / 2) == heardAsExpected.substr(0, heard.size() / 2))
        << "track 1 is not marked";
    EXPECT_TRUE(heard == heardAsExpected) << "track 2 is not de-emphasised";
    EXPECT_EQ(diagnostics.str(), "");
  }
}

}  // namespace
}  // namespace cdaudio
