// cdrdao TOC images through libcdio: raw audio is big endian unless its FILE says SWAP, and
// must reach the output little endian either way.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/cdaudio/disc_drive.h"
#include "platform/cdaudio/toc_reader.h"
#include "platform/clock.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

constexpr Frames kFirst = 150;
constexpr Frames kSecond = 75;

// What the disc holds, little endian, every sample telling its place.
std::string Disc() {
  std::string audio;
  std::uint8_t sector[kSectorBytes];
  for (Frames at = 0; at < kFirst + kSecond; ++at) {
    disc_image::AddressFill(at, sector);
    audio.append(reinterpret_cast<const char*>(sector), kSectorBytes);
  }
  return audio;
}

std::string Swapped(std::string audio) {
  for (std::size_t i = 0; i + 1 < audio.size(); i += 2) std::swap(audio[i], audio[i + 1]);
  return audio;
}

TEST(cdaudioTocImage, RawAudioPlaysInTheByteOrderTheTocGives) {
  struct Case {
    const char* name;
    bool bigEndianFile;
    const char* file;  // the FILE statement's words after the name
  };
  const Case cases[] = {
      {"raw, big endian as cdrdao keeps it", true, ""},
      {"raw with SWAP, little endian", false, " SWAP"},
  };
  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const fs::path raw = dir.path() / "disc.raw";
    const std::string audio = Disc();
    testing_support::WriteFile(raw, c.bigEndianFile ? Swapped(audio) : audio);
    // libcdio reads a TOC's file names from the working folder, so they are written whole.
    const std::string name = "\"" + raw.string() + "\"" + c.file;
    const fs::path toc = dir.path() / "disc.toc";
    testing_support::WriteFile(toc, "CD_DA\n// two tracks of one file\nTRACK AUDIO\nFILE " + name +
                                        " 0 00:02:00\nTRACK AUDIO\nFILE " + name + " 00:02:00 00:01:00\n");
    const fs::path output = dir.path() / "out.raw";
    std::ostringstream diagnostics;
    DiscDrive drive(toc.string(), OpenTocImage, "file:'" + output.string() + "',raw", diagnostics);
    int count = 0;
    ASSERT_EQ(drive.TrackCount(count), Result::Ok) << diagnostics.str();
    EXPECT_EQ(count, 2);
    Frames leadOut = 0;
    ASSERT_EQ(drive.LeadOut(leadOut), Result::Ok);
    ASSERT_EQ(leadOut, kFirst + kSecond);
    ASSERT_EQ(drive.Play(0, leadOut), Result::Ok);
    PlayOut(drive, clock);
    Mode mode{};
    ASSERT_EQ(drive.GetMode(mode), Result::Ok);
    EXPECT_EQ(mode, Mode::Stopped);
    const std::string heard = testing_support::ReadFile(output);
    EXPECT_EQ(heard.size(), audio.size());
    EXPECT_TRUE(heard == audio) << "the play is not the disc in little endian";
    EXPECT_EQ(diagnostics.str(), "");
  }
}

}  // namespace
}  // namespace cdaudio
