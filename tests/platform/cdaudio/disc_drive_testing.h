#pragma once
// What the disc drive's tests share.

#include <gtest/gtest.h>

#include <chrono>

#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"

namespace cdaudio {

// Moves the virtual clock on in steps, letting the drive's reader keep up with each, until
// the play ends.
inline void PlayOut(DiscDrive& drive, platform::VirtualClock& clock) {
  // Far longer than any catch-up takes; a reader that never catches up fails the test.
  constexpr auto kGenerous = std::chrono::seconds(20);
  for (int step = 0; step < 1000; ++step) {
    clock.Advance(250);
    ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
    Mode mode{};
    ASSERT_EQ(drive.GetMode(mode), Result::Ok);
    if (mode != Mode::Playing) break;
  }
  ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
}

// A drive that does not respond: every command fails as one to a drive that is not there.
inline void ExpectDoesNotRespond(Drive& drive) {
  int count = 0;
  Mode mode{};
  EXPECT_EQ(drive.TrackCount(count), Result::NoDrive);
  EXPECT_EQ(drive.GetMode(mode), Result::NoDrive);
  EXPECT_EQ(drive.Play(0, kFramesPerSecond), Result::NoDrive);
  EXPECT_EQ(drive.Open(), Result::NoDrive);
}

}  // namespace cdaudio
