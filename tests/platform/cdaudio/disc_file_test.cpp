/*
 * Checks how disc-file text becomes the setup of a virtual drive, and how bad input is refused. A
 * result carries either a setup or a fault, given as a line and a message, so the tests look at
 * `setup` before reading its fields or comparing the fault. Text cases go straight to
 * ParseDiscFile, while the sample and the unreadable paths go through LoadDiscFile. Lines count
 * from 1; 0 marks a fault of the whole file.
 */
#include "platform/cdaudio/virtual/disc_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace cdaudio {
namespace {

// A plain sum without range checks: Msf(3, 21, 40) is 13500 + 1575 + 40 = 15115 frames.
constexpr Frames Msf(Frames m, Frames s, Frames f) { return m * kFramesPerMinute + s * kFramesPerSecond + f; }

TEST(cdaudioDiscFile, SampleFileDescribesDiscAndStart) {
  const DiscFileResult file = LoadDiscFile(TIVRAL_SAMPLE_DISC);
  ASSERT_TRUE(file.setup) << file.line << ": " << file.error;
  const VirtualDriveSetup& setup = *file.setup;
  EXPECT_EQ(setup.spinUpMs, 1200);
  EXPECT_EQ(setup.start, StartState::Stopped);
  // Must stop the test on a mismatch, since the lines below index up to track 5.
  ASSERT_EQ(setup.disc.tracks.size(), 5u);
  EXPECT_EQ(setup.disc.tracks[0].length, Msf(3, 21, 40));
  EXPECT_EQ(setup.disc.tracks[0].pregap, 0);
  EXPECT_EQ(setup.disc.tracks[2].length, Msf(0, 58, 74));
  EXPECT_EQ(setup.disc.tracks[3].pregap, Msf(0, 2, 0));
  EXPECT_EQ(setup.disc.tracks[4].type, TrackType::Data);
  EXPECT_EQ(setup.disc.tracks[4].pregap, Msf(2, 32, 0));
}

TEST(cdaudioDiscFile, SettingsAreOptionalAndLinesMayEndInCarriageReturns) {
  // The last line has no newline and separates its words with a tab, yet must still count as the
  // second track.
  const DiscFileResult file = ParseDiscFile("audio 1:02:03\r\n\r\n  \t# only a comment\r\ndata\t0:10:00");
  ASSERT_TRUE(file.setup) << file.error;
  EXPECT_EQ(file.setup->start, StartState::Stopped);
  EXPECT_EQ(file.setup->spinUpMs, kDefaultSpinUpMs);
  ASSERT_EQ(file.setup->disc.tracks.size(), 2u);
  EXPECT_EQ(file.setup->disc.tracks[0].length, Msf(1, 2, 3));

  for (const auto& [word, start] :
       {std::pair{"stopped", StartState::Stopped}, std::pair{"open", StartState::Open},
        std::pair{"not-ready", StartState::SpinningUp}, std::pair{"paused", StartState::Paused}}) {
    // A spin-up of 0 is a valid setting and must not fall back to the default.
    const DiscFileResult withState = ParseDiscFile(std::string("state ") + word + "\nspinup 0\naudio 0:04:00\n");
    ASSERT_TRUE(withState.setup) << word;
    EXPECT_EQ(withState.setup->start, start) << word;
    EXPECT_EQ(withState.setup->spinUpMs, 0);
  }
}

TEST(cdaudioDiscFile, EachFaultNamesItsLine) {
  struct Case {
    std::string text;
    int line;
    std::string says;
  };
  const Case cases[] = {
      {"audio 1:00:00\nvideo 1:00:00\n", 2, "unknown word \"video\""},
      {"audio\n", 1, "needs its length"},
      {"audio 1:00\n", 1, "bad length \"1:00\""},
      {"audio 1:60:00\n", 1, "bad length"},
      {"audio 1:00:75\n", 1, "bad length"},
      {"audio 100:00:00\n", 1, "bad length"},
      {"audio 1:00:00:00\n", 1, "bad length"},
      {"audio -1:00:00\n", 1, "bad length"},
      {"audio 0:00:00\n", 1, "cannot be empty"},
      {"audio 1:00:00 pause 0:02:00\n", 1, "expected gap"},
      {"audio 1:00:00 gap\n", 1, "gap needs a length"},
      {"audio 1:00:00 gap 2\n", 1, "bad gap"},
      {"audio 1:00:00 gap 0:02:00 more\n", 1, "unexpected \"more\""},
      {"spinup\naudio 1:00:00\n", 1, "spinup needs"},
      {"spinup 600001\n", 1, "spinup needs"},
      {"spinup 1 2\n", 1, "spinup needs"},
      {"spinup 5\n# x\nspinup 6\n", 3, "given twice"},
      {"state running\n", 1, "state needs"},
      {"state open\nstate open\n", 2, "given twice"},
      {"audio 1:00:00\naudio 2:00:00\x01\n", 2, "unexpected byte 0x01"},
      {"audio 1:00:00 # caf\xC3\xA9\n", 1, "unexpected byte 0xC3"},
      {"audio 50:00:00\naudio 49:57:74\naudio 00:00:01\n", 3, "past 99:59:74"},
      {"", 0, "no tracks"},
      {"# nothing\nspinup 0\n", 0, "no tracks"},
      {std::string(kMaxDiscFileBytes + 1, '#'), 0, "larger than"},
  };
  for (const Case& c : cases) {
    const DiscFileResult file = ParseDiscFile(c.text);
    EXPECT_FALSE(file.setup) << c.text;
    EXPECT_EQ(file.line, c.line) << c.text;
    // Only part of the message is matched, so its wording may change around that part.
    EXPECT_NE(file.error.find(c.says), std::string::npos) << c.text << " gave: " << file.error;
  }
}

TEST(cdaudioDiscFile, NinetyNineTracksFitAndAHundredthDoesNot) {
  std::string text;
  // Ninety-nine half minutes come to 49:30:00, far below the length limit, so only the track count
  // can refuse the next one.
  for (int i = 0; i < kMaxTracks; ++i) text += "audio 0:30:00\n";
  EXPECT_TRUE(ParseDiscFile(text).setup);
  const DiscFileResult tooMany = ParseDiscFile(text + "audio 0:30:00\n");
  EXPECT_FALSE(tooMany.setup);
  EXPECT_EQ(tooMany.line, 100);
}

TEST(cdaudioDiscFile, UnreadableFileIsAFaultOfTheWholeFileAndNoFifoHoldsItUp) {
  testing_support::TempDir dir;
  const std::string fifo = (dir.path() / "disc").string();
  // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would wait forever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  // A folder can be opened for reading on POSIX, so a successful open alone does not prove a
  // usable file. /dev/zero never reaches an end, so reading until one would not finish.
  const Case cases[] = {
      {"/nonexistent/tivral.disc", "cannot open: No such file or directory"},
      {"/", "a folder, not a disc file (a disc file is a text file)"},
      {fifo, "a FIFO, not a disc file (a disc file is a text file)"},
      {"/dev/zero", "a character device, not a disc file (a disc file is a text file)"},
  };
  // Created before the loop so that it is in place for every load.
  testing_support::HangGuard guard;
  for (const Case& c : cases) {
    const DiscFileResult file = LoadDiscFile(c.path);
    EXPECT_FALSE(file.setup) << c.path;
    EXPECT_EQ(file.line, 0) << c.path;
    EXPECT_EQ(file.error, c.error);
  }
}

}  // namespace
}  // namespace cdaudio
