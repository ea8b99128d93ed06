#include "platform/cdaudio/reader/disc_drive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

using disc_image::AddressFill;
using Tracks = std::vector<disc_image::Track>;

constexpr Frames Seconds(double s) { return static_cast<Frames>(s * kFramesPerSecond); }
constexpr auto kGenerous = std::chrono::seconds(20);

// Two audio tracks, the second after a pregap of its own, a third, then a data track
// after the gap an enhanced CD has.
const Tracks kEnhanced = {
    {TrackType::Audio, Seconds(2), 0},
    {TrackType::Audio, Seconds(1), Seconds(0.4)},
    {TrackType::Audio, Seconds(1), 0},
    {TrackType::Data, Seconds(1), Seconds(2)},
};

std::string Bytes(const std::filesystem::path& file) { return testing_support::ReadFile(file); }

class cdaudioDiscDrive : public ::testing::Test {
 protected:
  std::filesystem::path Image(const Tracks& tracks, const std::string& name = "disc") {
    const std::filesystem::path cue = dir_.path() / (name + ".cue");
    std::string error;
    EXPECT_TRUE(disc_image::WriteCueImage(cue, tracks, AddressFill, error)) << error;
    return cue;
  }
  // A cue sheet, or a TOC file by its name, read as the player reads it.
  std::unique_ptr<DiscDrive> DriveOn(const std::filesystem::path& image) {
    const DiscDrive::SourceOpener open = image.extension() == ".toc" ? OpenTocImage : OpenCueImage;
    return std::make_unique<DiscDrive>(image.string(), open, "file:'" + output_.string() + "',raw", diagnostics_);
  }
  // The audio the image holds from `from` up to `to`, as an output should receive it.
  std::string AudioOf(const std::filesystem::path& cue, Frames from, Frames to) {
    std::filesystem::path bin = cue;
    bin.replace_extension(".bin");
    return Bytes(bin).substr(static_cast<std::size_t>(from) * kSectorBytes,
                             static_cast<std::size_t>(to - from) * kSectorBytes);
  }
  // Moves time on in steps, letting the reader keep up, until the play ends.
  void PlayOut(DiscDrive& drive) { cdaudio::PlayOut(drive, clock_); }
  Place PlaceNow(Drive& drive) {
    Place place;
    EXPECT_EQ(drive.CurrentPlace(place), Result::Ok);
    return place;
  }
  Mode ModeNow(Drive& drive) {
    Mode mode{};
    EXPECT_EQ(drive.GetMode(mode), Result::Ok);
    return mode;
  }

  testing_support::TempDir dir_;
  std::filesystem::path output_ = dir_.path() / "out.raw";
  std::ostringstream diagnostics_;
  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
};

TEST_F(cdaudioDiscDrive, CatalogueOfAnImage) {
  const auto drive = DriveOn(Image(kEnhanced));
  int count = 0;
  ASSERT_EQ(drive->TrackCount(count), Result::Ok) << diagnostics_.str();
  EXPECT_EQ(count, 4);
  const auto starts = disc_image::TrackStarts(kEnhanced);
  for (int i = 0; i < count; ++i) {
    TrackInfo info;
    ASSERT_EQ(drive->Track(i + 1, info), Result::Ok);
    const auto& want = kEnhanced[static_cast<std::size_t>(i)];
    EXPECT_EQ(info.type, want.type) << "track " << i + 1;
    EXPECT_EQ(info.start, starts[static_cast<std::size_t>(i)]) << "track " << i + 1;
    // A track's length runs to the next audio track's INDEX 01, as a drive gives it.
    const Frames pregapAfter = i == 0 ? kEnhanced[1].pregap : 0;
    EXPECT_EQ(info.length, want.length + pregapAfter) << "track " << i + 1;
  }
  TrackInfo none;
  EXPECT_EQ(drive->Track(0, none), Result::BadParameter);
  EXPECT_EQ(drive->Track(5, none), Result::BadParameter);
  Frames leadOut = 0;
  ASSERT_EQ(drive->LeadOut(leadOut), Result::Ok);
  EXPECT_EQ(leadOut, disc_image::ImageFrames(kEnhanced));
  EXPECT_EQ(ModeNow(*drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(*drive).address, 0);
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(cdaudioDiscDrive, NinetyNineTracksAndNoMore) {
  const auto drive = DriveOn(Image(Tracks(99, {TrackType::Audio, 4, 0}), "full"));
  int count = 0;
  ASSERT_EQ(drive->TrackCount(count), Result::Ok) << diagnostics_.str();
  EXPECT_EQ(count, 99);
  TrackInfo last;
  ASSERT_EQ(drive->Track(99, last), Result::Ok);
  EXPECT_EQ(last.start, 98 * 4);
  EXPECT_EQ(last.length, 4);

  const auto tooMany = DriveOn(Image(Tracks(100, {TrackType::Audio, 4, 0}), "over"));
  EXPECT_EQ(tooMany->TrackCount(count), Result::NoDrive);
}

TEST_F(cdaudioDiscDrive, AWholePlayReachesTheOutputByteForByteAndGapless) {
  const auto cue = Image(kEnhanced);
  const auto drive = DriveOn(cue);
  TrackInfo third;
  ASSERT_EQ(drive->Track(3, third), Result::Ok);
  const Frames audioEnd = third.start + third.length;

  ASSERT_EQ(drive->Play(0, audioEnd), Result::Ok);
  clock_.Advance(1000);
  EXPECT_EQ(PlaceNow(*drive).address, Seconds(1));
  EXPECT_EQ(PlaceNow(*drive).track, 1);
  clock_.Advance(1500);  // through track 2's pregap into track 2
  EXPECT_EQ(PlaceNow(*drive).track, 2);
  PlayOut(*drive);

  EXPECT_EQ(ModeNow(*drive), Mode::Stopped);
  EXPECT_EQ(PlaceNow(*drive).address, audioEnd - 1);
  // Every frame from the first to the last, pregap included, and nothing in between.
  const std::string heard = Bytes(output_);
  EXPECT_EQ(heard.size(), static_cast<std::size_t>(audioEnd) * kSectorBytes);
  EXPECT_TRUE(heard == AudioOf(cue, 0, audioEnd));
}

TEST_F(cdaudioDiscDrive, PlaybackStopsBeforeTheDataTrack) {
  const auto cue = Image(kEnhanced);
  const auto drive = DriveOn(cue);
  Frames leadOut = 0;
  ASSERT_EQ(drive->LeadOut(leadOut), Result::Ok);
  TrackInfo third, data;
  ASSERT_EQ(drive->Track(3, third), Result::Ok);
  ASSERT_EQ(drive->Track(4, data), Result::Ok);

  EXPECT_EQ(drive->Play(data.start, leadOut), Result::NotAudio);
  EXPECT_EQ(drive->Play(data.start - 1, leadOut), Result::NotAudio) << "the gap before the data track";
  ASSERT_EQ(drive->Play(third.start, leadOut), Result::Ok);
  Frames end = 0;
  ASSERT_EQ(drive->PlayEnd(end), Result::Ok);
  EXPECT_EQ(end, third.start + third.length);
  PlayOut(*drive);
  EXPECT_TRUE(Bytes(output_) == AudioOf(cue, third.start, third.start + third.length));
}

TEST_F(cdaudioDiscDrive, PlayFromATrackPlaceStartsAtThatSector) {
  const auto cue = Image(kEnhanced);
  const auto drive = DriveOn(cue);
  mci_testing::InstallDrive(drive.get());
  char reply[64] = "";
  ASSERT_EQ(mciSendStringA("set cdaudio time format tmsf", nullptr, 0, nullptr), MCIERR_NONE);
  ASSERT_EQ(mciSendStringA("play cdaudio from 2:00:00:20", nullptr, 0, nullptr), MCIERR_NONE);
  ASSERT_EQ(mciSendStringA("status cdaudio position", reply, sizeof reply, nullptr), MCIERR_NONE);
  EXPECT_STREQ(reply, "02:00:00:20");
  clock_.Advance(200);
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
  ASSERT_EQ(mciSendStringA("stop cdaudio wait", nullptr, 0, nullptr), MCIERR_NONE);
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
  mci_testing::ReloadEnvironment();

  const Frames from = disc_image::TrackStarts(kEnhanced)[1] + 20;
  const std::string heard = Bytes(output_);
  ASSERT_GE(heard.size(), static_cast<std::size_t>(kSectorBytes));
  EXPECT_TRUE(heard.substr(0, kSectorBytes) == AudioOf(cue, from, from + 1));
}

TEST_F(cdaudioDiscDrive, AScanMovesWhatIsHeardWithinAPeriod) {
  const auto cue = Image(kEnhanced);
  const auto drive = DriveOn(cue);
  Frames leadOut = 0;
  ASSERT_EQ(drive->LeadOut(leadOut), Result::Ok);
  ASSERT_EQ(drive->Play(0, leadOut), Result::Ok);
  clock_.Advance(1000);
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));

  const Frames there = disc_image::TrackStarts(kEnhanced)[1] + 10;
  ASSERT_EQ(drive->Play(there, leadOut), Result::Ok);
  EXPECT_EQ(PlaceNow(*drive).address, there);
  clock_.Advance(100);  // one period of the output
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
  ASSERT_EQ(drive->Stop(), Result::Ok);
  EXPECT_EQ(PlaceNow(*drive).address, there + Seconds(0.1));
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));

  // What came out is the start of the disc, then the new place onwards; the old play ran
  // ahead of what was heard by no more than a period (the file PCM's is half a second) and
  // a read.
  const std::string heard = Bytes(output_);
  std::size_t split = 0;
  const std::string before = AudioOf(cue, 0, Seconds(2));
  while (split < heard.size() && split < before.size() && heard[split] == before[split]) ++split;
  split -= split % kSectorBytes;
  EXPECT_GE(split, static_cast<std::size_t>(Seconds(1)) * kSectorBytes);
  EXPECT_LE(split, static_cast<std::size_t>(Seconds(1.5) + 13) * kSectorBytes);
  ASSERT_GT(heard.size(), split);
  const std::size_t after = heard.size() - split;
  EXPECT_GE(after, static_cast<std::size_t>(Seconds(0.1)) * kSectorBytes);
  EXPECT_TRUE(heard.substr(split) == AudioOf(cue, there, there + static_cast<Frames>(after / kSectorBytes)));
}

// The reader waits for the next period to fall due; a command in the middle of that wait
// takes effect then and there, not at the period's end: a new place is written at once,
// and after a seek, stop or pause nothing more of the old play is.
TEST_F(cdaudioDiscDrive, ACommandInTheMiddleOfAPeriodTakesEffectAtOnce) {
  enum class Command { PlayFrom, Seek, Stop, Pause };
  const auto cue = Image(kEnhanced);
  const Frames there = disc_image::TrackStarts(kEnhanced)[1] + 10;
  for (const Command command : {Command::PlayFrom, Command::Seek, Command::Stop, Command::Pause}) {
    SCOPED_TRACE(static_cast<int>(command));
    std::filesystem::remove(output_);
    const auto drive = DriveOn(cue);
    Frames leadOut = 0;
    ASSERT_EQ(drive->LeadOut(leadOut), Result::Ok);
    std::vector<Frames> firstWritten;
    drive->Reader().SetFirstWriteHook([&](Frames at) { firstWritten.push_back(at); });
    ASSERT_EQ(drive->Play(0, leadOut), Result::Ok);
    clock_.Advance(1000);
    ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
    clock_.Advance(1);  // a period has just begun
    ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
    const Frames heard = PlaceNow(*drive).address;

    // The clock stands still: only the command can have moved the reader.
    switch (command) {
      case Command::PlayFrom: ASSERT_EQ(drive->Play(there, leadOut), Result::Ok); break;
      case Command::Seek: ASSERT_EQ(drive->Seek(there), Result::Ok); break;
      case Command::Stop: ASSERT_EQ(drive->Stop(), Result::Ok); break;
      case Command::Pause: ASSERT_EQ(drive->Pause(), Result::Ok); break;
    }
    ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
    if (command == Command::PlayFrom) {
      EXPECT_EQ(firstWritten, (std::vector<Frames>{0, there})) << "the new place is written before time moves";
      continue;
    }
    EXPECT_EQ(PlaceNow(*drive).address, command == Command::Seek ? there : heard);
    const std::size_t held = Bytes(output_).size();
    const std::uint64_t rounds = drive->Reader().WriteRounds();
    clock_.Advance(2000);
    ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
    EXPECT_EQ(drive->Reader().WriteRounds(), rounds) << "the old play wrote on";
    EXPECT_EQ(Bytes(output_).size(), held);
  }
}

// ALSA's null and file PCMs take whatever comes at once; the reader writes to them when a
// period falls due on the clock, not whenever it is woken, so however often the clock is
// looked at, it writes a few times a second.
TEST_F(cdaudioDiscDrive, OutputsThatKeepNoTimeAreWrittenAtMostTenTimesASecond) {
  const auto cue = Image({{TrackType::Audio, Seconds(20), 0}});
  for (const std::string& output : {std::string("null"), "file:'" + output_.string() + "',raw"}) {
    SCOPED_TRACE(output);
    std::filesystem::remove(output_);
    DiscDrive drive(cue.string(), OpenCueImage, output, diagnostics_);
    ASSERT_EQ(drive.Play(0, Seconds(20)), Result::Ok);
    ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
    const std::uint64_t before = drive.Reader().WriteRounds();
    constexpr int kSeconds = 10;
    for (int step = 0; step < kSeconds * 100; ++step) {
      clock_.Advance(10);
      ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
    }
    EXPECT_LE(drive.Reader().WriteRounds() - before, 10u * kSeconds);
    EXPECT_EQ(PlaceNow(drive).address, Seconds(kSeconds));
    PlayOut(drive);
    if (output != "null") {
      EXPECT_TRUE(Bytes(output_) == AudioOf(cue, 0, Seconds(20))) << "every frame, once";
    }
  }
}

TEST_F(cdaudioDiscDrive, TheDoorOfAnImageReadsTheFileAgain) {
  const auto cue = Image(kEnhanced);
  const auto drive = DriveOn(cue);
  ASSERT_EQ(drive->Play(0, Seconds(2)), Result::Ok);
  ASSERT_EQ(drive->OpenDoor(), Result::Ok);
  EXPECT_EQ(ModeNow(*drive), Mode::Open);
  int count = 0;
  EXPECT_EQ(drive->TrackCount(count), Result::NoDisc);
  bool ready = true;
  ASSERT_EQ(drive->IsReady(ready), Result::Ok);
  EXPECT_FALSE(ready);

  Image({{TrackType::Audio, Seconds(1), 0}, {TrackType::Audio, Seconds(1), 0}});  // a new disc
  ASSERT_EQ(drive->CloseDoor(), Result::Ok);
  EXPECT_EQ(ModeNow(*drive), Mode::Stopped);
  ASSERT_EQ(drive->TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(PlaceNow(*drive).address, 0);
  EXPECT_EQ(drive->CloseDoor(), Result::Ok) << "closing a closed door";
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(cdaudioDiscDrive, ABadImageIsADriveThatDoesNotRespond) {
  const auto good = Image(kEnhanced, "good");
  const std::filesystem::path goodBin = dir_.path() / "good.bin";
  struct Case {
    const char* name;
    std::function<std::filesystem::path()> make;
  };
  const Case cases[] = {
      {"missing", [&] { return dir_.path() / "missing.cue"; }},
      {"not a cue sheet",
       [&] {
         testing_support::WriteFile(dir_.path() / "text.cue", "this is not a cue sheet\n\x01\x02\n");
         return dir_.path() / "text.cue";
       }},
      {"empty",
       [&] {
         testing_support::WriteFile(dir_.path() / "empty.cue", "");
         return dir_.path() / "empty.cue";
       }},
      {"no bin file",
       [&] {
         testing_support::WriteFile(dir_.path() / "lost.cue",
                                    "FILE \"lost.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                    "    INDEX 01 00:00:00\n");
         return dir_.path() / "lost.cue";
       }},
      // The sheet on which fuzz_cue crashed libcdio's own parser.
      {"tracks out of order",
       [&] {
         using namespace std::string_literals;
         testing_support::WriteFile(dir_.path() / "order.bin", std::string(20 * 75 * kSectorBytes, '\0'));
         testing_support::WriteFile(dir_.path() / "order.cue",
                                    "FILE \"order.bin\" BINARY\n  TRACK 82 AUDIO\n    INDEX 01 00:10:00\n"
                                    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 99 MODE2/2352\0\0\0\0 INDEX 01 99:59:74\n"s);
         return dir_.path() / "order.cue";
       }},
      // libcdio's parser read a line past 4095 bytes as two.
      {"a track hidden in a long line",
       [&] {
         std::filesystem::copy_file(goodBin, dir_.path() / "long.bin");
         testing_support::WriteFile(dir_.path() / "long.cue",
                                    "FILE \"long.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\nREM " +
                                        std::string(4091, 'x') + "TRACK 70 AUDIO\n    INDEX 01 00:01:00\n");
         return dir_.path() / "long.cue";
       }},
      // libcdio's TOC reader divided by zero on this one (a track with no mode, its file a
      // folder).
      {"a TOC with a track of no mode",
       [&] {
         testing_support::WriteFile(dir_.path() / "folder.toc", "TRACK\nFILE .\n");
         return dir_.path() / "folder.toc";
       }},
      {"bin cut before the last track",
       [&] {
         std::filesystem::copy_file(good, dir_.path() / "cut.cue");
         const std::string bin = Bytes(goodBin);
         std::ofstream(dir_.path() / "cut.bin", std::ios::binary) << bin.substr(0, Seconds(2.5) * kSectorBytes);
         // The cue sheet names its own bin file.
         std::string text = Bytes(dir_.path() / "cut.cue");
         text.replace(text.find("good.bin"), 8, "cut.bin");
         testing_support::WriteFile(dir_.path() / "cut.cue", text);
         return dir_.path() / "cut.cue";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics_.str("");
    const auto drive = DriveOn(c.make());
    ExpectDoesNotRespond(*drive);
    const std::string said = diagnostics_.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("tivral: CDAUDIO_DEVICE: ")) << said;
  }
}

// TOC files that cdrdao refuses (`cdrdao show-toc` names the same lines), among them those
// on which libcdio's reader divided by zero or wrote outside its track table.
TEST_F(cdaudioDiscDrive, TocsThatCdrdaoRefusesAreRefusedWithTheirLine) {
  testing_support::WriteFile(dir_.path() / "disc.bin", std::string(600 * kSectorBytes, '\0'));
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "TRACK AUDIO\nFILE \"disc.bin\" 0 00:00:05\n";
  struct Case {
    std::string toc;
    std::string line;
  };
  const Case cases[] = {
      {"CD_DA\nTRACK // AUDIO\nFILE \"disc.bin\" 00:06:00\n",
       "line 3: a track's mode is AUDIO, MODE1, MODE1_RAW, MODE2, MODE2_RAW, MODE2_FORM1, MODE2_FORM2 or "
       "MODE2_FORM_MIX, not \"FILE\""},
      {"TRACK MODE2\nFILE \"disc.bin\" 0\n",
       "line 2: FILE and AUDIOFILE are for audio tracks only (DATAFILE for data)"},
      {"ISRC \"USABC1234567\"\nTRACK AUDIO\nFILE \"disc.bin\" 0\n", "line 1: expected TRACK, found \"ISRC\""},
      {"NO COPY\nTRACK AUDIO\nFILE \"disc.bin\" 0\n", "line 1: expected TRACK, found \"NO\""},
      {hundred, "line 199: more than 99 tracks"},
      {"CD_DA\n", "line 2: expected TRACK, found the end of the file"},
      {"TRACK AUDIO\nTRACK AUDIO\nFILE \"disc.bin\" 0\n",
       "line 2: a track needs its data: SILENCE, ZERO, FILE, AUDIOFILE or DATAFILE, not \"TRACK\""},
      {"TRACK AUDIO\nFILE \"disc.bin\" 0\nCD_TEXT { LANGUAGE 0 { TITLE \"x\" } }\n", "line 3: unexpected \"CD_TEXT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    diagnostics_.str("");
    const std::filesystem::path toc = dir_.path() / "disc.toc";
    testing_support::WriteFile(toc, c.toc);
    const auto drive = DriveOn(toc);
    EXPECT_EQ(drive->Open(), Result::NoDrive);
    EXPECT_EQ(diagnostics_.str(), "tivral: CDAUDIO_DEVICE: " + toc.string() + ": malformed TOC file: " + c.line + "\n");
  }
  // What cdrdao reads plays: a MODE2_FORM1 track as long as its DATAFILE, after audio.
  testing_support::WriteFile(dir_.path() / "disc.toc",
                             "TRACK AUDIO\nFILE \"disc.bin\" 0 00:04:00\n"
                             "TRACK MODE2_FORM1\nDATAFILE \"disc.bin\"\n");
  diagnostics_.str("");
  const auto drive = DriveOn(dir_.path() / "disc.toc");
  int count = 0;
  EXPECT_EQ(drive->TrackCount(count), Result::Ok) << diagnostics_.str();
  EXPECT_EQ(count, 2);
}

TEST_F(cdaudioDiscDrive, AnImageMadeLaterIsFoundWhenTheChannelOpensAgain) {
  const auto drive = DriveOn(dir_.path() / "later.cue");
  EXPECT_EQ(drive->Open(), Result::NoDrive);
  Image(kEnhanced, "later");
  EXPECT_EQ(drive->Open(), Result::NoDrive) << "looked for again only after a while";
  clock_.Advance(1000);
  EXPECT_EQ(drive->Open(), Result::Ok);
  int count = 0;
  EXPECT_EQ(drive->TrackCount(count), Result::Ok);
  EXPECT_EQ(count, 4);
  const std::string said = diagnostics_.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(cdaudioDiscDrive, AnOutputThatCannotBeOpenedRefusesPlayButKeepsTheCatalogue) {
  const std::string fifo = (dir_.path() / "heard.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string output;
    std::string said;  // the start of the line
  };
  const Case cases[] = {
      // A newline in the name is shown as an escape: the fault stays one line.
      {"no_such_pcm\nhere", "tivral: CDAUDIO_OUTPUT: \"no_such_pcm\\nhere\": cannot open the sound output: "},
      // Nobody reads the FIFO: ALSA's file output would wait for a reader for ever.
      {"file:'" + fifo + "',raw", "tivral: CDAUDIO_OUTPUT: file:'" + fifo + "',raw: cannot open the sound output: " +
                                      fifo + " is a FIFO, not a file (ALSA's file output would wait for a reader)"},
  };
  testing_support::HangGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    diagnostics_.str("");
    DiscDrive drive(Image(kEnhanced).string(), OpenCueImage, c.output, diagnostics_);
    int count = 0;
    EXPECT_EQ(drive.TrackCount(count), Result::Ok);
    EXPECT_EQ(drive.Play(0, 75), Result::NoOutput);
    EXPECT_EQ(drive.Play(0, 75), Result::NoOutput) << "tried again, said once";
    EXPECT_EQ(ModeNow(drive), Mode::Stopped);
    const std::string said = diagnostics_.str();
    EXPECT_TRUE(said.starts_with(c.said)) << said;
    EXPECT_TRUE(
        said.ends_with("; check the PCM's name and that the sound server runs, or choose another with "
                       "CDAUDIO_OUTPUT (null plays silently)\n"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// ALSA's file output fails every write while its folder is missing, and works once the
// folder is there and the output is opened anew: a sound server that went away and came back,
// heard again from where the play has got to without a command.
TEST_F(cdaudioDiscDrive, AnOutputLostWhilePlayingIsSaidOnceDroppedAndOpenedAgainAsThePlayGoesOn) {
  const auto cue = Image(kEnhanced);
  const std::filesystem::path later = dir_.path() / "later";
  const std::filesystem::path heard = later / "out.raw";
  DiscDrive drive(cue.string(), OpenCueImage, "file:'" + heard.string() + "',raw", diagnostics_);
  TrackInfo third;
  ASSERT_EQ(drive.Track(3, third), Result::Ok);
  const Frames end = third.start + third.length;

  // The file output keeps a second before it writes, and then fails.
  ASSERT_EQ(drive.Play(0, end), Result::Ok);
  clock_.Advance(1000);
  // The place moves on as if the play were heard; the fault is the play's.
  EXPECT_EQ(ModeNow(drive), Mode::Playing);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(1));
  EXPECT_EQ(drive.PlayFault(), Result::NoOutput);
  clock_.Advance(500);
  EXPECT_EQ(PlaceNow(drive).address, Seconds(1.5));
  ASSERT_EQ(drive.Play(Seconds(1), end), Result::Ok) << "a second play, the output still failing";
  EXPECT_EQ(drive.PlayFault(), Result::Ok) << "a new play starts without";
  clock_.Advance(1000);
  EXPECT_EQ(drive.PlayFault(), Result::NoOutput);
  const std::string said = diagnostics_.str();
  EXPECT_EQ(said,
            "tivral: CDAUDIO_OUTPUT: file:'" + heard.string() +
                "',raw: the sound output failed while playing: Input/output error (" + heard.string() +
                " write failed, file data may be corrupt: Bad file descriptor); the play goes on unheard until the "
                "output can be opened again\n");

  std::filesystem::create_directory(later);
  // The next try falls due; the place asked for then is where the play is heard again.
  clock_.Advance(1000);
  const Frames from = PlaceNow(drive).address;
  EXPECT_EQ(from, Seconds(3));  // played from 1 s since 1.5 s in
  clock_.Advance(1000);
  ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
  EXPECT_EQ(ModeNow(drive), Mode::Playing);
  EXPECT_EQ(drive.PlayFault(), Result::Ok);
  ASSERT_EQ(drive.Stop(), Result::Ok);
  ASSERT_TRUE(drive.Reader().CatchUp(kGenerous));
  const std::string audio = Bytes(heard);
  ASSERT_GE(audio.size(), static_cast<std::size_t>(Seconds(0.5)) * kSectorBytes);
  EXPECT_TRUE(audio.substr(0, Seconds(0.5) * kSectorBytes) == AudioOf(cue, from, from + Seconds(0.5)));
  EXPECT_EQ(diagnostics_.str(), said) << "nothing more to say";
}

TEST_F(cdaudioDiscDrive, PlayWithWaitAnswersAFailureWhenItsOutputFails) {
  const auto cue = Image(kEnhanced);
  const std::filesystem::path heard = dir_.path() / "none" / "out.raw";
  DiscDrive drive(cue.string(), OpenCueImage, "file:'" + heard.string() + "',raw", diagnostics_);
  mci_testing::InstallDrive(&drive);
  const platform::Millis before = clock_.Now();
  EXPECT_EQ(mciSendStringA("play cdaudio wait", nullptr, 0, nullptr), MCIERR_NO_OUTPUT);
  // The file output keeps a second before it writes, and the play is four.
  EXPECT_LE(clock_.Now() - before, 1000) << "answered when it failed, not at the play's end";
  mci_testing::ReloadEnvironment();
}

// Two tracks, the first of ten seconds; its data file is cut at two seconds under the
// drive, as by a copy that was still being written.
TEST_F(cdaudioDiscDrive, PlayWithWaitAnswersAFailureWhenTheReadsGiveUp) {
  const Tracks tracks = {{TrackType::Audio, Seconds(10), 0}, {TrackType::Audio, Seconds(2), 0}};
  diagnostics_.str("");
  std::filesystem::remove(output_);
  const auto cue = Image(tracks);
  const auto drive = DriveOn(cue);
  mci_testing::InstallDrive(drive.get());
  ASSERT_EQ(mciSendStringA("open cdaudio", nullptr, 0, nullptr), MCIERR_NONE);
  std::filesystem::resize_file(dir_.path() / "disc.bin", Seconds(2) * kSectorBytes);

  const platform::Millis before = clock_.Now();
  EXPECT_EQ(mciSendStringA("play cdaudio from 00:02:00 to 00:12:00 wait", nullptr, 0, nullptr), MCIERR_READ_FAILED);
  // Four seconds of unreadable disc (read a second ahead) end the play, well before its end.
  const platform::Millis took = clock_.Now() - before;
  EXPECT_GE(took, 4000);
  EXPECT_LE(took, 6000);
  char text[128];
  ASSERT_TRUE(mciGetErrorStringA(MCIERR_READ_FAILED, text, sizeof text));
  EXPECT_STREQ(text, "the disc could not be read, and playback stopped");
  // What could be read reached the output, and then silence: never the audio before it.
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
  const std::string out = Bytes(output_);
  ASSERT_GE(out.size(), static_cast<std::size_t>(Seconds(3)) * kSectorBytes);
  EXPECT_TRUE(out.substr(0, Seconds(2) * kSectorBytes) == AudioOf(cue, 0, Seconds(2)));
  EXPECT_EQ(out.substr(Seconds(2) * kSectorBytes), std::string(out.size() - Seconds(2) * kSectorBytes, '\0'));

  // The image is then looked at again, as a drive looks at its disc: it is cut short.
  char reply[64] = "";
  EXPECT_EQ(mciSendStringA("status cdaudio mode", reply, sizeof reply, nullptr), MCIERR_NO_ANSWER);
  const std::vector<std::string> said = testing_support::Lines(diagnostics_.str());
  ASSERT_EQ(said.size(), 2u) << diagnostics_.str();
  EXPECT_EQ(said[0], "tivral: CDAUDIO_DEVICE: " + cue.string() +
                         ": the disc cannot be read in track 1 from 00:02:00 on, and playback stopped (is the "
                         "image's data file cut short or unreadable?)");
  EXPECT_EQ(said[1],
            "tivral: CDAUDIO_DEVICE: " + cue.string() + ": track 1 ends early: \"disc.bin\" holds only 00:02:00");
  mci_testing::ReloadEnvironment();
}

// An image read at a speed of its own, by the clock: each read takes its time.
class TimedSource final : public SectorSource {
 public:
  TimedSource(std::unique_ptr<SectorSource> image, platform::VirtualClock& clock, platform::Millis msPerSector)
      : image_(std::move(image)), clock_(clock), msPerSector_(msPerSector) {}
  Kind kind() const override { return image_->kind(); }
  const DiscLayout& Layout() const override { return image_->Layout(); }
  bool ReadAudio(Frames address, int count, std::uint8_t* out) override {
    clock_.Advance(msPerSector_ * count);
    return image_->ReadAudio(address, count, out);
  }

 private:
  std::unique_ptr<SectorSource> image_;
  platform::VirtualClock& clock_;
  const platform::Millis msPerSector_;
};

// A disc read slower than it plays fails the play, said once, rather than ending as if all
// of it had been heard; one read a little faster than it plays is a play like any other.
TEST_F(cdaudioDiscDrive, PlayWithWaitAnswersAFailureWhenTheDiscIsReadSlowerThanItPlays) {
  struct Case {
    const char* name;
    platform::Millis msPerSector;  // a sector plays for 13.3 ms
    MCIERROR answer;
  };
  for (const Case& c :
       {Case{"half the speed of play", 27, MCIERR_READ_FAILED}, Case{"a little faster", 11, MCIERR_NONE}}) {
    SCOPED_TRACE(c.name);
    diagnostics_.str("");
    std::filesystem::remove(output_);
    const auto cue = Image({{TrackType::Audio, Seconds(8), 0}});
    const DiscDrive::SourceOpener slow = [&](const std::string& source,
                                             std::string& error) -> std::unique_ptr<SectorSource> {
      std::unique_ptr<SectorSource> image = OpenCueImage(source, error);
      if (!image) return nullptr;
      return std::make_unique<TimedSource>(std::move(image), clock_, c.msPerSector);
    };
    DiscDrive drive(cue.string(), slow, "file:'" + output_.string() + "',raw", diagnostics_);
    mci_testing::InstallDrive(&drive);
    ASSERT_EQ(mciSendStringA("open cdaudio", nullptr, 0, nullptr), MCIERR_NONE);
    EXPECT_EQ(mciSendStringA("play cdaudio wait", nullptr, 0, nullptr), c.answer);
    const std::vector<std::string> said = testing_support::Lines(diagnostics_.str());
    if (c.answer == MCIERR_NONE) {
      EXPECT_TRUE(said.empty()) << diagnostics_.str();
    } else {
      ASSERT_EQ(said.size(), 1u) << diagnostics_.str();
      EXPECT_NE(said[0].find("read slower than it plays"), std::string::npos) << said[0];
    }
    mciSendStringA("stop cdaudio", nullptr, 0, nullptr);
    mci_testing::ReloadEnvironment();
  }
}

TEST_F(cdaudioDiscDrive, APlayWhoseEndCannotBeReadIsAFailureToo) {
  const auto cue = Image({{TrackType::Audio, Seconds(3), 0}});
  const auto drive = DriveOn(cue);
  mci_testing::InstallDrive(drive.get());
  ASSERT_EQ(mciSendStringA("open cdaudio", nullptr, 0, nullptr), MCIERR_NONE);
  std::filesystem::resize_file(dir_.path() / "disc.bin", Seconds(1.5) * kSectorBytes);
  EXPECT_EQ(mciSendStringA("play cdaudio wait", nullptr, 0, nullptr), MCIERR_READ_FAILED);
  mci_testing::ReloadEnvironment();
}

// A WAV file that ends inside a sector: the rest is silence, as a burner pads it, and a play
// through it is whole. Cut short, it fails where it was cut, at the track's own time.
TEST_F(cdaudioDiscDrive, APaddedLastSectorIsNoFailedReadButACutFileIs) {
  constexpr std::uint32_t kSamples = 3 * 44100 + 100;
  std::string wav = "RIFF....WAVEfmt ";
  auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) wav += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(44100, 4);
  put(44100 * 4, 4);
  put(4, 2);
  put(16, 2);
  wav += "data";
  put(kSamples * 4, 4);
  for (std::uint32_t i = 0; i < kSamples * 2; ++i) put(i % 20000 + 1, 2);
  const std::filesystem::path file = dir_.path() / "padded.wav";
  testing_support::WriteFile(file, wav);
  const std::filesystem::path cue = dir_.path() / "padded.cue";
  testing_support::WriteFile(cue,
                             "FILE \"padded.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
  const auto drive = DriveOn(cue);
  mci_testing::InstallDrive(drive.get());
  ASSERT_EQ(mciSendStringA("open cdaudio", nullptr, 0, nullptr), MCIERR_NONE);
  EXPECT_EQ(mciSendStringA("play cdaudio wait", nullptr, 0, nullptr), MCIERR_NONE);
  ASSERT_TRUE(drive->Reader().CatchUp(kGenerous));
  const std::string heard = Bytes(output_);
  ASSERT_EQ(heard.size(), static_cast<std::size_t>(Seconds(3) + 1) * kSectorBytes);
  EXPECT_EQ(heard.substr(0, kSamples * 4), wav.substr(44));
  EXPECT_EQ(heard.substr(kSamples * 4), std::string(heard.size() - kSamples * 4, '\0'));
  EXPECT_EQ(diagnostics_.str(), "");

  std::filesystem::resize_file(file, 44 + Seconds(2) * kSectorBytes);
  ASSERT_EQ(drive->Play(Seconds(1), Seconds(3)), Result::Ok);
  PlayOut(*drive);
  Mode mode{};
  drive->GetMode(mode);
  const std::vector<std::string> said = testing_support::Lines(diagnostics_.str());
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "tivral: CDAUDIO_DEVICE: " + cue.string() +
                         ": the disc cannot be read in track 2 from 00:01:00 on, and playback stopped (is the "
                         "image's data file cut short or unreadable?)");
  mci_testing::ReloadEnvironment();
}

// The door of an image closes on a fault: once the file is mended the drive finds it at its
// next look, as a drive finds a readable disc put in.
TEST_F(cdaudioDiscDrive, AFaultFoundAtTheDoorIsTriedAgainOnceASecondUntilTheImageReads) {
  const std::filesystem::path bin = dir_.path() / "disc.bin";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& cue)> spoil;
  };
  const Case cases[] = {
      {"bin cut short", [&](auto&) { std::filesystem::resize_file(bin, Seconds(1) * kSectorBytes); }},
      {"bin emptied", [&](auto&) { std::filesystem::resize_file(bin, 0); }},
      {"bin deleted", [&](auto&) { std::filesystem::remove(bin); }},
      {"bin a folder",
       [&](auto&) {
         std::filesystem::remove(bin);
         std::filesystem::create_directory(bin);
       }},
      {"bin a FIFO",
       [&](auto&) {
         std::filesystem::remove(bin);
         ASSERT_EQ(mkfifo(bin.c_str(), 0600), 0);
       }},
      {"cue deleted", [&](auto& cue) { std::filesystem::remove(cue); }},
      {"cue emptied", [&](auto& cue) { std::filesystem::resize_file(cue, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diagnostics_.str("");
    const auto cue = Image(kEnhanced);
    const auto drive = DriveOn(cue);
    ASSERT_EQ(drive->OpenDoor(), Result::Ok);
    c.spoil(cue);
    EXPECT_EQ(drive->CloseDoor(), Result::NoDrive);
    Mode mode{};
    EXPECT_EQ(drive->GetMode(mode), Result::NoDrive);
    clock_.Advance(1000);
    EXPECT_EQ(drive->GetMode(mode), Result::NoDrive) << "unchanged, still at fault";

    std::filesystem::remove_all(bin);
    std::filesystem::remove(cue);
    Image(kEnhanced);
    EXPECT_EQ(drive->GetMode(mode), Result::NoDrive) << "looked at once a second";
    clock_.Advance(1000);
    EXPECT_EQ(ModeNow(*drive), Mode::Stopped);
    bool ready = false;
    ASSERT_EQ(drive->IsReady(ready), Result::Ok);
    EXPECT_TRUE(ready);
    int count = 0;
    ASSERT_EQ(drive->TrackCount(count), Result::Ok);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(drive->Play(0, Seconds(1)), Result::Ok);
    const std::string said = diagnostics_.str();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.starts_with("tivral: CDAUDIO_DEVICE: " + cue.string() + ": ")) << said;
  }
}

TEST_F(cdaudioDiscDrive, SectorsOutsideTheDiscReadAsSilence) {
  const auto cue = Image({{TrackType::Audio, 10, 0}});
  std::string error;
  const auto medium = CueImage::Open(cue.string(), error);
  ASSERT_NE(medium, nullptr) << error;
  std::string sectors(3 * kSectorBytes, 'x');
  auto* out = reinterpret_cast<std::uint8_t*>(sectors.data());
  EXPECT_TRUE(medium->ReadAudio(7, 3, out));
  EXPECT_TRUE(sectors == AudioOf(cue, 7, 10));
  EXPECT_FALSE(medium->ReadAudio(9, 3, out));
  EXPECT_TRUE(sectors.substr(0, kSectorBytes) == AudioOf(cue, 9, 10));
  EXPECT_EQ(sectors.substr(kSectorBytes), std::string(2 * kSectorBytes, '\0'));
  EXPECT_FALSE(medium->ReadAudio(-1, 1, out));
  EXPECT_EQ(sectors.substr(0, kSectorBytes), std::string(kSectorBytes, '\0'));
}

}  // namespace
}  // namespace cdaudio
