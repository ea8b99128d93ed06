// The disc's CD-TEXT as libcdio reads it from images, and as the command-string side hands
// it on without sending the drive anything.

#include "platform/cdaudio/disc_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/cdaudio/disc_drive.h"
#include "platform/cdaudio/virtual_drive.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_disc_text.h"
#include "platform/mci/mci_testing.h"
#include "tests/support/test_support.h"

namespace cdaudio {

void PrintTo(const TextFields& f, std::ostream* out) {
  *out << '"' << f.title << "\" / \"" << f.performer << "\" / \"" << f.songwriter << '"';
}

namespace {

using testing_support::WriteFile;

// Three five-second tracks of silence in one file.
constexpr Frames kTrackFrames = 5 * kFramesPerSecond;

constexpr char kToc[] = R"(CD_DA
CD_TEXT {
  LANGUAGE_MAP { 0 : EN }
  LANGUAGE 0 {
    TITLE "Songs of the Strip"
    PERFORMER "The Testers"
  }
}
TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE "First Song"
    PERFORMER "Singer One"
    SONGWRITER "Writer One"
  }
}
FILE "disc.bin" 0 00:05:00
TRACK AUDIO
CD_TEXT {
  LANGUAGE 0 {
    TITLE "Zweites Lied )" "\xFC" R"(ber"
  }
}
FILE "disc.bin" 00:05:00 00:05:00
TRACK AUDIO
FILE "disc.bin" 00:10:00 00:05:00
)";

constexpr char kCue[] = R"(TITLE "Cue Album"
PERFORMER "Cue Band"
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Cue One"
    PERFORMER "Cue Singer"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:05:00
)";

constexpr char kPlainCue[] = R"(FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:05:00
)";

class cdaudioDiscText : public ::testing::Test {
 protected:
  // The image `name` with `sheet`, beside a BIN of silence of the same stem (where libcdio
  // looks for a cue sheet's). libcdio finds a TOC's FILE from the working folder, so the
  // sheets name it "disc.bin" and it is given its whole path here.
  std::unique_ptr<DiscDrive> DriveOn(const std::string& name, std::string sheet) {
    const std::filesystem::path image = dir_.path() / name;
    const std::string bin = std::filesystem::path(image).replace_extension(".bin").string();
    WriteFile(bin, std::string(static_cast<std::size_t>(3 * kTrackFrames) * 2352, '\0'));
    for (std::size_t at = sheet.find("\"disc.bin\""); at != std::string::npos; at = sheet.find("\"disc.bin\"", at + bin.size())) {
      sheet.replace(at + 1, 8, bin);
    }
    WriteFile(image, sheet);
    auto drive = std::make_unique<DiscDrive>(image.string(), DiscMedium::Kind::Image, "null", diagnostics_);
    EXPECT_EQ(drive->Open(), Result::Ok) << diagnostics_.str();
    return drive;
  }

  testing_support::TempDir dir_;
  std::ostringstream diagnostics_;
};

TEST_F(cdaudioDiscText, ATocCarriesTextForTheDiscAndItsTracks) {
  auto drive = DriveOn("disc.toc", kToc);
  const DiscText text = TextOf(*drive);
  EXPECT_EQ(text.disc, (TextFields{"Songs of the Strip", "The Testers", ""}));
  EXPECT_EQ(text.Track(1), (TextFields{"First Song", "Singer One", "Writer One"}));
  // A TOC's text is Latin-1; it comes out as UTF-8.
  EXPECT_EQ(text.Track(2), (TextFields{"Zweites Lied \xC3\xBC" "ber", "", ""}));
  // A track the text does not name, and one the disc does not have.
  EXPECT_TRUE(text.Track(3).empty());
  EXPECT_TRUE(text.Track(4).empty());
  EXPECT_TRUE(text.Track(0).empty());
  EXPECT_EQ(text.tracks.size(), 2u);
}

TEST_F(cdaudioDiscText, ACueSheetsTitlesAndPerformersCount) {
  auto drive = DriveOn("disc.cue", kCue);
  const DiscText text = TextOf(*drive);
  EXPECT_EQ(text.disc.title, "Cue Album");
  EXPECT_EQ(text.disc.performer, "Cue Band");
  EXPECT_EQ(text.Track(1), (TextFields{"Cue One", "Cue Singer", ""}));
  EXPECT_TRUE(text.Track(2).empty());
}

TEST_F(cdaudioDiscText, NoTextWhereTheDiscHasNoneOrTheDoorIsOpen) {
  auto plain = DriveOn("plain.cue", kPlainCue);
  EXPECT_TRUE(TextOf(*plain).empty());

  auto drive = DriveOn("disc.toc", kToc);
  ASSERT_EQ(drive->OpenDoor(), Result::Ok);
  EXPECT_TRUE(TextOf(*drive).empty());
  ASSERT_EQ(drive->CloseDoor(), Result::Ok);
  EXPECT_EQ(TextOf(*drive).disc.title, "Songs of the Strip");

  VirtualDrive simulated;
  EXPECT_TRUE(TextOf(simulated).empty());
}

TEST_F(cdaudioDiscText, TheCommandSideHandsTheTextOnWithoutACommand) {
  const std::filesystem::path trace = dir_.path() / "trace.txt";
  testing_support::ScopedEnv traceEnv("CDAUDIO_TRACE", trace.string());
  mci_testing::ReloadEnvironment();
  auto drive = DriveOn("disc.toc", kToc);
  mci_testing::InstallDrive(drive.get());
  mciSendStringA("open cdaudio", nullptr, 0, nullptr);
  const std::string traced = testing_support::ReadFile(trace);
  EXPECT_EQ(mci::CurrentDiscText().Track(1).title, "First Song");
  EXPECT_EQ(testing_support::ReadFile(trace), traced);
  mci_testing::ReloadEnvironment();
}

}  // namespace
}  // namespace cdaudio
