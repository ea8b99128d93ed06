// The disc's CD-TEXT as libcdio reads it from images, and as the command-string side hands
// it on without sending the drive anything.

#include "platform/cdaudio/contract/disc_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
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

// Three two-minute tracks in one BIN file.
constexpr Frames kTrackFrames = 2 * kFramesPerMinute;

constexpr char kCue[] = R"(TITLE "Cue Album"
PERFORMER "Cue Band"
CATALOG 4006381333931
FILE "cdtext.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Cue One"
    PERFORMER "Cue Singer"
    ISRC US-RC1-76-07839
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    ISRC USRC17607839
    INDEX 01 00:05:00
)";

constexpr char kPlainCue[] = R"(FILE "cdtext.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:05:00
)";

class cdaudioDiscText : public ::testing::Test {
 protected:
  // The image `name` with `sheet`, beside a BIN of silence of the same stem (where libcdio
  // looks for a cue sheet's). libcdio finds a TOC's FILE from the working folder, so the
  // sheets name it "cdtext.bin" and it is given its whole path here.
  std::unique_ptr<DiscDrive> DriveOn(const std::string& name, std::string sheet) {
    const std::filesystem::path image = dir_.path() / name;
    const std::filesystem::path bin = std::filesystem::path(image).replace_extension(".bin");
    WriteFile(bin, "");
    std::filesystem::resize_file(bin, static_cast<std::uintmax_t>(3 * kTrackFrames) * 2352);
    const std::string placeholder = "\"cdtext.bin\"";
    const std::string named = "\"" + bin.string() + "\"";
    for (std::size_t at = sheet.find(placeholder); at != std::string::npos;
         at = sheet.find(placeholder, at + named.size())) {
      sheet.replace(at, placeholder.size(), named);
    }
    WriteFile(image, sheet);
    auto drive = std::make_unique<DiscDrive>(image.string(), image.extension() == ".toc" ? OpenTocImage : OpenCueImage,
                                             "null", diagnostics_);
    EXPECT_EQ(drive->Open(), Result::Ok) << diagnostics_.str();
    return drive;
  }
  std::unique_ptr<DiscDrive> TocDrive() { return DriveOn("disc.toc", testing_support::ReadFile(TIVRAL_CDTEXT_TOC)); }

  testing_support::TempDir dir_;
  std::ostringstream diagnostics_;
};

TEST_F(cdaudioDiscText, ATocCarriesTextCatalogAndIsrcsForTheDiscAndItsTracks) {
  auto drive = TocDrive();
  const DiscText text = TextOf(*drive);
  EXPECT_EQ(text.disc, (TextFields{"Songs of the Strip", "The Testers", ""}));
  EXPECT_EQ(text.Track(1), (TextFields{"First Light", "Ada Lane", "Writer One"}));
  // A TOC's text is Latin-1; it comes out as UTF-8.
  EXPECT_EQ(text.Track(2), (TextFields{"Zweites Lied \xC3\xBC"
                                       "ber",
                                       "", ""}));
  // A track the text does not name, and one the disc does not have.
  EXPECT_TRUE(text.Track(3).empty());
  EXPECT_TRUE(text.Track(4).empty());
  EXPECT_TRUE(text.Track(0).empty());
  EXPECT_EQ(text.tracks.size(), 2u);
  EXPECT_EQ(text.catalogue, "0614141000036");
  EXPECT_EQ(text.isrcs, (std::vector<std::string>{"DEA123400001"}));
}

TEST_F(cdaudioDiscText, ACueSheetsTitlesPerformersCatalogAndIsrcsCount) {
  auto drive = DriveOn("disc.cue", kCue);
  const DiscText text = TextOf(*drive);
  EXPECT_EQ(text.disc.title, "Cue Album");
  EXPECT_EQ(text.disc.performer, "Cue Band");
  EXPECT_EQ(text.Track(1), (TextFields{"Cue One", "Cue Singer", ""}));
  EXPECT_TRUE(text.Track(2).empty());
  EXPECT_EQ(text.catalogue, "4006381333931");
  // One written with the hyphens of print is no ISRC of a disc's.
  EXPECT_EQ(text.Isrc(1), "");
  EXPECT_EQ(text.Isrc(2), "USRC17607839");
}

TEST_F(cdaudioDiscText, NoTextWhereTheDiscHasNoneOrTheDoorIsOpen) {
  auto plain = DriveOn("plain.cue", kPlainCue);
  EXPECT_TRUE(TextOf(*plain).empty());

  auto drive = TocDrive();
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
  auto drive = TocDrive();
  mci_testing::InstallDrive(drive.get());
  mciSendStringA("open cdaudio", nullptr, 0, nullptr);
  const std::string traced = testing_support::ReadFile(trace);
  EXPECT_EQ(mci::CurrentDiscText().Track(1).title, "First Light");
  EXPECT_EQ(testing_support::ReadFile(trace), traced);
  mci_testing::ReloadEnvironment();
}

}  // namespace
}  // namespace cdaudio
