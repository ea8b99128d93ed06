/*
 * Checks how a setting in text becomes a drive, and what is said when it does not. Each case makes
 * its files in a temporary folder, passes the setting to SelectDrive with a string stream for the
 * complaints, and compares the whole stream, so that a line too many fails like a wrong one. A bad
 * setting ends in one of two ways: a null pointer, or a drive whose calls answer NoDrive. The last
 * test takes the setting from the environment instead and follows its line to standard error and
 * to the fault listener.
 */
#include "platform/cdaudio/device_select.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/disc/disc_medium.h"
#include "platform/clock.h"
#include "platform/fault_notice.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

// The helpers make the kinds of thing a setting can point at and return the path as a string,
// ready to be used both as the setting and within the expected line. dir_ is built from temp_, so
// it has to stay declared after it.
class cdaudioDeviceSelect : public ::testing::Test {
 protected:
  testing_support::TempDir temp_;
  const std::string dir_ = temp_.path().string();

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
  }
  std::string Fifo(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
  }
  std::string Folder(const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::filesystem::create_directory(path);
    return path;
  }
  // A cue sheet of two tracks of two seconds, the second after a pregap, and its bin.
  std::string Image(const std::string& name) {
    const std::string cue = dir_ + "/" + name + ".cue";
    std::string error;
    EXPECT_TRUE(disc_image::WriteCueImage(cue, {{TrackType::Audio, 150, 0}, {TrackType::Audio, 150, 30}},
                                          disc_image::AddressFill, error))
        << error;
    return cue;
  }

  // The count starts at -1, so a call that fails without setting it cannot pass for a number of
  // tracks.
  int Tracks(Drive& drive) {
    int count = -1;
    EXPECT_EQ(drive.TrackCount(count), Result::Ok);
    return count;
  }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
};

// Ends the lines about settings that are not taken for an image. A name ending in .cue, .toc or
// .nrg is plainly meant as an image, and its line tells what is wrong with that image, without
// this advice.
const std::string kAdvice = std::string("; ") + kHowToChooseDevice;

TEST_F(cdaudioDeviceSelect, EveryUnusableSettingSaysWhatIsWrongAndWhatToDo) {
  // NoDrive means that SelectDrive returns null. In the other case it returns an object that can
  // be asked again later, so that an image or a device may still turn up.
  enum class Gives { NoDrive, ADriveThatDoesNotAnswer };
  struct Case {
    std::string setting;
    Gives gives;
    std::string line;  // after "tivral: CDAUDIO_DEVICE: "
  };
  const std::string folder = Folder("discs");
  const std::string fifo = Fifo("pipe");
  const std::string text = Write("notes.txt", "not a disc\n");
  // The file is empty, so only its name can tell that it is an image's data.
  const std::string bin = Write("disc.bin", "");
  // A FIFO for each of the three endings. Reading one without a writer would block, so the kind of
  // file has to be checked before its contents.
  const std::string cueFifo = Fifo("pipe.cue"), tocFifo = Fifo("pipe.toc"), nrgFifo = Fifo("pipe.nrg");
  const std::string cueFolder = Folder("folder.cue");
  const std::string lost = Write("lost.cue", "FILE \"lost.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // The name that the sheet asks for exists, but as a folder, so the line has to differ from the
  // one for a missing file.
  Folder("folder.bin");
  const std::string binFolder =
      Write("binfolder.cue", "FILE \"folder.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  Fifo("pipe.bin");
  const std::string tocBinFifo =
      Write("fifobin.toc", "CD_DA\n\n// a comment\nTRACK AUDIO\nFILE \"pipe.bin\" 0 00:08:00\n");
  const std::string emptied = Image("emptied");
  std::filesystem::resize_file(dir_ + "/emptied.bin", 0);
  const std::string escaped =
      Write("escape.cue", "FILE \"lo\x1Bst.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  // TOCs whose FILE lines give each length outright, over a file of 100 sectors (libcdio
  // places each track where its audio starts in the file).
  Write("short.raw", std::string(100 * kSectorBytes, '\x11'));
  // 100 sectors are 00:01:25, exactly where track 2 starts, so none of its 50 sectors are there.
  const std::string tocGone = Write("gone.toc",
                                    "CD_DA\nTRACK AUDIO\nFILE \"short.raw\" 0 00:01:00\n"
                                    "TRACK AUDIO\nFILE \"short.raw\" 00:01:25 00:00:50\n");
  // Here track 2 starts inside the file, at sector 75, and wants 75 sectors, but only 25 are left.
  const std::string tocInside = Write("inside.toc",
                                      "CD_DA\nTRACK AUDIO\nFILE \"short.raw\" 0 00:01:00\n"
                                      "TRACK AUDIO\nFILE \"short.raw\" 00:01:00 00:01:00\n");
  const std::string cut = Image("cut");
  // Track 1 runs to sector 180, its own 150 and the next pregap of 30, so a file of 100 sectors
  // ends within it.
  std::filesystem::resize_file(dir_ + "/cut.bin", 100 * kSectorBytes);

  // The word virtual is matched in lower case only, and a bare sr0 is not looked up under /dev.
  // The table is not const because one more case may join it below.
  std::vector<Case> cases = {
      {"Virtual", Gives::NoDrive, "Virtual: no such drive or disc image" + kAdvice},
      {"sr0", Gives::NoDrive, "sr0: no such drive or disc image" + kAdvice},
      {folder, Gives::NoDrive, folder + ": a folder, not a drive or a disc image" + kAdvice},
      {fifo, Gives::NoDrive, fifo + ": a FIFO, not a drive or a disc image" + kAdvice},
      {text, Gives::NoDrive, text + ": not a disc image (an image's name ends in .cue, .toc or .nrg)" + kAdvice},
      {bin, Gives::NoDrive, bin + ": the data file of a disc image (name its cue sheet or TOC instead)" + kAdvice},
      {"/dev/null", Gives::ADriveThatDoesNotAnswer, "/dev/null: a character device, not a CD drive" + kAdvice},
      {"/dev/zero", Gives::ADriveThatDoesNotAnswer, "/dev/zero: a character device, not a CD drive" + kAdvice},
      {"/dev/tivral-no-such-drive", Gives::ADriveThatDoesNotAnswer,
       "/dev/tivral-no-such-drive: no such drive (is it plugged in?)" + kAdvice},
      {dir_ + "/missing.cue", Gives::ADriveThatDoesNotAnswer, dir_ + "/missing.cue: no such disc image"},
      {dir_ + "/MISSING.TOC", Gives::ADriveThatDoesNotAnswer, dir_ + "/MISSING.TOC: no such disc image"},
      // An image may live under /dev; it is still an image.
      {"/dev/shm/tivral-no-such.cue", Gives::ADriveThatDoesNotAnswer,
       "/dev/shm/tivral-no-such.cue: no such disc image"},
      {cueFifo, Gives::ADriveThatDoesNotAnswer,
       cueFifo + ": a FIFO, not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)"},
      {tocFifo, Gives::ADriveThatDoesNotAnswer,
       tocFifo + ": a FIFO, not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)"},
      {nrgFifo, Gives::ADriveThatDoesNotAnswer,
       nrgFifo + ": a FIFO, not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)"},
      {cueFolder, Gives::ADriveThatDoesNotAnswer,
       cueFolder + ": a folder, not a disc image (an image is a regular file: a .cue or .toc sheet, or a .nrg)"},
      // Cue sheets and TOC files are read by drives of our own, which say these their own way.
      {lost, Gives::ADriveThatDoesNotAnswer, lost + ": cannot find \"lost.bin\", which the cue sheet names"},
      {binFolder, Gives::ADriveThatDoesNotAnswer,
       binFolder + ": \"folder.bin\" is not a file that holds a disc's audio"},
      {tocBinFifo, Gives::ADriveThatDoesNotAnswer,
       tocBinFifo + ": line 5: \"pipe.bin\" is not a file that holds a disc's audio"},
      {emptied, Gives::ADriveThatDoesNotAnswer, emptied + ": track 1 ends early: \"emptied.bin\" holds only 00:00:00"},
      {cut, Gives::ADriveThatDoesNotAnswer, cut + ": track 1 ends early: \"cut.bin\" holds only 00:01:25"},
      {tocGone, Gives::ADriveThatDoesNotAnswer,
       tocGone + ": line 5: track 2 ends early: \"short.raw\" holds only 00:01:25"},
      {tocInside, Gives::ADriveThatDoesNotAnswer,
       tocInside + ": line 5: track 2 ends early: \"short.raw\" holds only 00:01:25"},
      // A name with a control byte is quoted and escaped, so that the fault stays one line.
      {"sr0\nfake: line", Gives::NoDrive, "\"sr0\\nfake: line\": no such drive or disc image" + kAdvice},
      {"/dev/sr9\x1B[2J", Gives::ADriveThatDoesNotAnswer,
       "\"/dev/sr9\\x1B[2J\": no such drive (is it plugged in?)" + kAdvice},
      {dir_ + "/mis\nsing.cue", Gives::ADriveThatDoesNotAnswer, "\"" + dir_ + "/mis\\nsing.cue\": no such disc image"},
      {escaped, Gives::ADriveThatDoesNotAnswer, escaped + ": cannot find \"lo\\x1Bst.bin\", which the cue sheet names"},
  };
  // Unset (or empty) means the machine's own drive, if it has one.
  std::string device;
  // The outcome for an empty setting depends on the machine running the test, so it is checked
  // only where no CD drive is found.
  if (!FindDefaultCdDrive(device)) {
    cases.push_back({"", Gives::NoDrive, "no CD drive found" + kAdvice});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::ostringstream diagnostics;
    const std::unique_ptr<Drive> drive = SelectDrive(c.setting.c_str(), diagnostics);
    if (c.gives == Gives::NoDrive) {
      EXPECT_EQ(drive, nullptr);
    } else {
      ASSERT_NE(drive, nullptr);
      int count = 0;
      // Three calls in a row fail for the same reason. The comparison after them still allows a
      // single line, so the drive has to remember that it has already spoken.
      EXPECT_EQ(drive->Open(), Result::NoDrive);
      EXPECT_EQ(drive->TrackCount(count), Result::NoDrive);
      clock_.Advance(1000);  // looked at again, and not said again
      EXPECT_EQ(drive->TrackCount(count), Result::NoDrive);
    }
    EXPECT_EQ(diagnostics.str(), "tivral: CDAUDIO_DEVICE: " + c.line + "\n");
  }
  // A null pointer is what an unset variable gives. It has to act like the empty setting, which
  // the table can hold but a null it cannot.
  if (!FindDefaultCdDrive(device)) {
    std::ostringstream diagnostics;
    EXPECT_EQ(SelectDrive(nullptr, diagnostics), nullptr);
    EXPECT_EQ(diagnostics.str(), "tivral: CDAUDIO_DEVICE: no CD drive found" + kAdvice + "\n");
  }
}

TEST_F(cdaudioDeviceSelect, UsableSettingsSayNothing) {
  std::ostringstream diagnostics;
  const std::unique_ptr<Drive> drive = SelectDrive("virtual", diagnostics);
  ASSERT_NE(drive, nullptr);
  // Without a file name the virtual drive brings its own disc of 13 tracks.
  EXPECT_EQ(Tracks(*drive), 13);
  const std::string image = Image("disc");
  // The last argument names ALSA's null device as the output, so the test needs no sound card.
  const std::unique_ptr<Drive> disc = SelectDrive(image.c_str(), diagnostics, "null");
  ASSERT_NE(disc, nullptr);
  EXPECT_EQ(Tracks(*disc), 2);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(cdaudioDeviceSelect, ATocNamesItsFilesFromItsOwnFolder) {
  Image("toc");
  // toc.bin holds 150 sectors, a pregap of 30 and 150 more. The second track starts at 00:02:30,
  // sector 180, past the pregap, and ends exactly with the file.
  const std::string toc = Write("toc.toc",
                                "CD_DA\nTRACK AUDIO\nFILE \"toc.bin\" 0 00:02:00\n"
                                "TRACK AUDIO\nFILE \"toc.bin\" 00:02:30 00:02:00\n");
  // libcdio itself would look for toc.bin in the current folder, the build's.
  std::ostringstream diagnostics;
  const std::unique_ptr<Drive> drive = SelectDrive(toc.c_str(), diagnostics, "null");
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(Tracks(*drive), 2) << diagnostics.str();
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(cdaudioDeviceSelect, DiscFileGivesItsDiscAndStart) {
  // The first line sets the state the drive starts in, and each audio line adds a track of that
  // length.
  const std::string path = Write("two.disc", "state paused\naudio 0:10:00\naudio 0:20:00\n");
  std::ostringstream diagnostics;
  const std::unique_ptr<Drive> drive = SelectDrive(("virtual:" + path).c_str(), diagnostics);
  ASSERT_NE(drive, nullptr) << diagnostics.str();
  EXPECT_EQ(Tracks(*drive), 2);
  Mode mode{};
  ASSERT_EQ(drive->GetMode(mode), Result::Ok);
  EXPECT_EQ(mode, Mode::Paused);
  EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(cdaudioDeviceSelect, BadOrMissingFileGivesNoDriveAndOneLine) {
  const std::string bad = Write("bad.disc", "audio 0:10:00\naudio ten\n");
  struct Case {
    std::string setting;
    std::string line;
  };
  const Case cases[] = {
      {"virtual:" + bad, "tivral: CDAUDIO_DEVICE: " + bad + ":2: bad length \"ten\" (expected mm:ss:ff)\n"},
      {"virtual:" + dir_ + "/none.disc",
       "tivral: CDAUDIO_DEVICE: " + dir_ + "/none.disc: cannot open: No such file or directory\n"},
      {"virtual:", "tivral: CDAUDIO_DEVICE: (no file name): cannot open: No such file or directory\n"},
      {"virtual:" + dir_ + "/no\rne.disc",
       "tivral: CDAUDIO_DEVICE: \"" + dir_ + "/no\\rne.disc\": cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream diagnostics;
    EXPECT_EQ(SelectDrive(c.setting.c_str(), diagnostics), nullptr) << c.setting;
    EXPECT_EQ(diagnostics.str(), c.line);
  }
}

TEST_F(cdaudioDeviceSelect, TheEnvironmentsLinesGoToTheFaultListener) {
  std::vector<std::string> heard;
  // The listener refers to heard, a local of this test, so it has to be taken away again before
  // the test returns.
  platform::SetFaultListener([&](const std::string& line) { heard.push_back(line); });
  const std::string folder = Folder("discs");
  testing_support::ScopedEnv device(kDeviceVariable, folder);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SelectDriveFromEnvironment(), nullptr);
  // This ends the capture as well as reading it, so it comes before the checks.
  const std::string said = ::testing::internal::GetCapturedStderr();
  platform::SetFaultListener({});
  // The listener gets the bare line. Only standard error carries the program's name before it and
  // the line break after it.
  const std::string line = "CDAUDIO_DEVICE: " + folder + ": a folder, not a drive or a disc image" + kAdvice;
  EXPECT_EQ(said, "tivral: " + line + "\n");
  EXPECT_EQ(heard, std::vector<std::string>{line});
}

}  // namespace
}  // namespace cdaudio
