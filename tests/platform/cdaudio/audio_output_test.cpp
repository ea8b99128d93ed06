// The play's volume where no sound server applies it: the samples themselves are scaled.

#include "platform/cdaudio/outputs/audio_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Copies the values in the machine's own byte order, the form in which ScaleSamples is handed them
// here.
std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& values) {
  std::vector<std::uint8_t> bytes(values.size() * sizeof(std::int16_t));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

std::vector<std::int16_t> Values(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> values(bytes.size() / sizeof(std::int16_t));
  std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

TEST(cdaudioPlayVolume, SamplesAreScaledToTheNearestValue) {
  // Two stereo samples: the extremes of both channels.
  const std::vector<std::int16_t> extremes = {32767, -32768, -1, 1};
  struct Case {
    double volume;
    std::vector<std::int16_t> heard;
  };
  // At 0.5, 32767 gives 16383.5 and so 16384, and -1 gives -0.5 and so -1. At 0.25, 32767 gives
  // 8191.75 and so 8192, while 1 gives 0.25 and so 0.
  const Case cases[] = {
      {1.0, {32767, -32768, -1, 1}},
      {0.5, {16384, -16384, -1, 1}},  // halves round away from zero
      {0.25, {8192, -8192, 0, 0}},
      {0.0, {0, 0, 0, 0}},
  };
  const std::vector<std::uint8_t> data = Bytes(extremes);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> scaled;
    // The 2 counts stereo pairs, not single values: four 16-bit values, eight bytes.
    cdaudio::ScaleSamples(data.data(), 2, c.volume, scaled);
    EXPECT_EQ(Values(scaled), c.heard) << c.volume;
  }
}

TEST(cdaudioPlayVolume, AVolumeOutsideTheRangeIsTakenToItsNearerEnd) {
  // Each row is the volume asked for, then the one read back, compared exactly. The last row
  // leaves the shared volume at 1.0.
  const double cases[][2] = {{-0.5, 0.0}, {0.3, 0.3}, {7.0, 1.0}, {1.0, 1.0}};
  for (const auto& [asked, taken] : cases) {
    cdaudio::SetPlayVolume(asked);
    EXPECT_EQ(cdaudio::PlayVolume(), taken) << asked;
  }
}

}  // namespace
