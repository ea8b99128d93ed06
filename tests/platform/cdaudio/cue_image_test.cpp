// The cue-sheet drive on rips as people keep them, made here: a table of layouts, each
// checked for its catalogue and for a whole play reaching ALSA's file PCM byte for byte,
// and a table of broken sheets, each a drive that does not respond with one line said.

#include "platform/cdaudio/images/cue_image.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/device_select.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "platform/mci/mci.h"
#include "platform/mci/mci_testing.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

// Bin and Motorola are bare PCM without a header, low byte first and high byte first. The other
// three go through libsndfile. The sheet states its own type separately, and the two may differ,
// as where a Flac file is listed as WAVE.
enum class Format { Bin, Motorola, Wav, Aiff, Flac };

// The name is taken from the temporary folder and may hold a subfolder, which Make creates first.
struct RipFile {
  std::string name;
  Format format = Format::Bin;
};

// A stretch of the disc, in disc order: sectors held by one of the rip's files, or silence
// that no file holds (PREGAP, POSTGAP).
struct Stretch {
  // Counted in sectors, 75 to a second, so 150 is 00:02:00 in a sheet.
  Frames frames = 0;
  // An index into Rip::files. With -1 the sectors still take up room on the disc, but no file
  // receives them.
  int file = -1;
  // A data sector puts 2048 bytes into its file but counts as a whole sector on the disc.
  bool data = false;
};

// The times are mm:ss:ff text, so "00:02:30" means 2 * 75 + 30 = 180 sectors.
struct WantTrack {
  const char* type;  // as "status cdaudio type track" answers
  const char* start;
  const char* length;
};

// The disc and the sheet describe the same layout twice, and nothing derives one from the other.
// Whoever changes a stretch has to change the INDEX times and the wanted tracks with it, or the
// test fails on its own table.
struct Rip {
  const char* name;
  std::vector<RipFile> files;
  std::vector<Stretch> disc;
  std::string sheet;
  std::vector<WantTrack> tracks;
  // The name matters where the sheet's FILE is not found and the drive falls back on the sheet's
  // own name, as Album.cue leads to Album.bin.
  const char* sheetName = "disc.cue";
};

// Twelve bytes in the shape of a CD-ROM sync pattern, 00, ten times FF, 00, and then a constant
// filler. Bytes past the count given keep what the caller put there.
void DataSector(std::uint8_t* sector, int bytes) {
  for (int i = 0; i < bytes; ++i) sector[i] = i < 12 ? (i == 0 || i == 11 ? 0 : 0xFF) : 0xDA;
}

// Writes `pcm` (16-bit little-endian stereo) as `format` through libsndfile, or raw.
void WriteAudio(const fs::path& path, Format format, const std::string& pcm) {
  if (format == Format::Bin) {
    testing_support::WriteFile(path, pcm);
    return;
  }
  // Each 16-bit sample is turned round by swapping its two bytes. The drive has to turn them back,
  // because the expected audio stays little-endian.
  if (format == Format::Motorola) {
    std::string swapped = pcm;
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    testing_support::WriteFile(path, swapped);
    return;
  }
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = (format == Format::Wav    ? SF_FORMAT_WAV
                 : format == Format::Aiff ? SF_FORMAT_AIFF
                                          : SF_FORMAT_FLAC) |
                SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // A fatal assertion returns from this helper alone and needs it to return void. The text comes
  // from libsndfile's global error, since a failed open leaves no handle to ask.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(pcm.size() / 2);
  // Samples are put together low byte first, whatever the host's byte order. The casts to an
  // unsigned byte keep a negative char from spreading its sign over the high byte: 0x80 then 0x01
  // has to give 0x0180, which is 384.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<short>(static_cast<std::uint8_t>(pcm[i * 2]) | (static_cast<std::uint8_t>(pcm[i * 2 + 1]) << 8));
  }
  // libsndfile counts frames here, one sample for each channel, so the number of shorts is halved
  // for stereo.
  EXPECT_EQ(sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2)),
            static_cast<sf_count_t>(samples.size() / 2));
  // Closing completes the header and flushes the data, so it has to happen before a drive opens
  // the file.
  sf_close(file);
}

// A WAV file (or another of `major`'s) of `seconds` of silence in any shape libsndfile writes.
void WriteWav(const fs::path& path, int rate, int channels, int subtype, double seconds, int major = SF_FORMAT_WAV) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = major | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // The vector starts as zeros, which is the silence. One second at 48000 Hz in stereo takes 48000
  // * 2 = 96000 shorts.
  std::vector<short> samples(static_cast<std::size_t>(rate * seconds) * static_cast<std::size_t>(channels));
  // Dividing by the channels turns shorts into frames. libsndfile converts them to the subtype
  // asked for, so the same buffer serves for 24-bit PCM and for MP3.
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(file);
}

// Each test writes a rip into dir_, opens it through DriveOn and looks at the result in two
// places: output_, where the play's bytes land, and diagnostics_, where the drive's complaints
// land. The members depend on their order of declaration: output_ is built from dir_, and scoped_
// from clock_.
class cdaudioCueImage : public ::testing::Test {
 protected:
  // Writes the rip's files and sheet; answers the sheet, and in `audio` what the disc holds
  // (AddressFill on audio sectors, silence where no file is).
  fs::path Make(const Rip& rip, std::string& audio) {
    std::vector<std::string> contents(rip.files.size());
    // The disc address runs on across stretches and files. AddressFill is given this place rather
    // than an offset into the file, so the second file of a rip does not begin again with the
    // first file's fill.
    Frames at = 0;
    std::uint8_t sector[kSectorBytes];
    for (const Stretch& stretch : rip.disc) {
      for (Frames f = 0; f < stretch.frames; ++f, ++at) {
        // Clearing the sector gives the silence of a stretch without a file, and also the zeros
        // after the 2048 bytes of a data sector.
        std::fill(std::begin(sector), std::end(sector), 0);
        int bytes = kSectorBytes;
        if (stretch.data) {
          bytes = 2048;
          DataSector(sector, bytes);
        } else if (stretch.file >= 0) {
          disc_image::AddressFill(at, sector);
        }
        // The expected disc gets a full sector even for data, so that its size is always the
        // lead-out times kSectorBytes and a disc address can serve as an offset into it.
        audio.append(reinterpret_cast<const char*>(sector), kSectorBytes);
        // Only what a file holds is stored there, 2048 bytes for a data sector. The ISO of 150
        // sectors therefore comes to 307200 bytes, although it fills 150 whole sectors of the
        // disc.
        if (stretch.file >= 0) {
          contents[static_cast<std::size_t>(stretch.file)].append(reinterpret_cast<const char*>(sector),
                                                                  static_cast<std::size_t>(bytes));
        }
      }
    }
    for (std::size_t i = 0; i < rip.files.size(); ++i) {
      // A name such as "Album/01 Track.wav" needs its folder before the file can be written. For a
      // plain name the folder is already there, which create_directories accepts.
      fs::create_directories((dir_.path() / rip.files[i].name).parent_path());
      WriteAudio(dir_.path() / rip.files[i].name, rip.files[i].format, contents[i]);
    }
    const fs::path sheet = dir_.path() / rip.sheetName;
    testing_support::WriteFile(sheet, rip.sheet);
    return sheet;
  }

  std::unique_ptr<DiscDrive> DriveOn(const fs::path& sheet) {
    // The output is ALSA's file PCM. The quotes keep the path together as one argument, and raw
    // leaves out a header, so that the file can be compared with the disc from its first byte.
    return std::make_unique<DiscDrive>(sheet.string(), OpenCueImage, "file:'" + output_.string() + "',raw",
                                       diagnostics_);
  }

  std::string Send(const std::string& command) {
    // The reply starts empty, so a command that answers nothing gives an empty string. A command
    // that fails is reported here with its text, and the caller goes on with whatever reply there
    // is.
    char reply[128] = "";
    EXPECT_EQ(mciSendStringA(command.c_str(), reply, sizeof reply, nullptr), MCIERR_NONE) << command;
    return reply;
  }

  testing_support::TempDir dir_;
  fs::path output_ = dir_.path() / "out.raw";
  std::ostringstream diagnostics_;
  // Time in these tests moves only as a test moves this clock, so a play of several seconds need
  // not take that long.
  platform::VirtualClock clock_{5000};
  platform::ScopedClock scoped_{clock_};
};

// A track's length runs from its INDEX 01 to the next one, so it takes in the next track's pregap.
// In the first layout track 1 is 150 + 30 = 180 sectors, 00:02:30. INDEX times count from the
// start of their own file: in the layout of three FLAC files, track 3 starts at INDEX 01 00:00:00
// of 03.flac, which on the disc is 180 + 120 + 20 = 320 sectors, 00:04:20. PREGAP and POSTGAP add
// sectors that no file holds: 150 + 50 + 75 = 275 puts track 2 at 00:03:50.
const Rip kRips[] = {
    {"one BIN, a pregap inside it",
     {{"disc.bin", Format::Bin}},
     {{150, 0}, {30, 0}, {120, 0}, {90, 0}},
     "FILE \"disc.bin\" BINARY\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 00:02:30\n"
     "  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n",
     {{"audio", "00:00:00", "00:02:30"}, {"audio", "00:02:30", "00:01:45"}, {"audio", "00:04:00", "00:01:15"}}},
    {"one WAV",
     {{"disc.wav", Format::Wav}},
     {{150, 0}, {30, 0}, {120, 0}},
     "FILE \"disc.wav\" WAVE\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 00:02:30\n",
     {{"audio", "00:00:00", "00:02:30"}, {"audio", "00:02:30", "00:01:45"}}},
    {"one FLAC with a space in its name, as WAVE, no line break at the end",
     {{"Disc Image.flac", Format::Flac}},
     {{100, 0}, {120, 0}},
     "REM GENRE Rock\nREM COMMENT \"a ripper\"\nFILE \"Disc Image.flac\" WAVE\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:01:25",
     {{"audio", "00:00:00", "00:01:25"}, {"audio", "00:01:25", "00:01:45"}}},
    {"one FLAC a track, each pregap at the end of the file before",
     {{"01 - Über.flac", Format::Flac}, {"02 - Ça va.flac", Format::Flac}, {"03.flac", Format::Flac}},
     {{150, 0}, {30, 0}, {120, 1}, {20, 1}, {90, 2}},
     "FILE \"01 - Über.flac\" WAVE\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:02:00\n"
     "FILE \"02 - Ça va.flac\" WAVE\n    INDEX 01 00:00:00\n"
     "  TRACK 03 AUDIO\n    INDEX 00 00:01:45\n"
     "FILE \"03.flac\" WAVE\n    INDEX 01 00:00:00\n",
     {{"audio", "00:00:00", "00:02:30"}, {"audio", "00:02:30", "00:01:65"}, {"audio", "00:04:20", "00:01:15"}}},
    {"one file a track, each pregap at the start of its own file",
     {{"a.wav", Format::Wav}, {"b.aiff", Format::Aiff}},
     {{150, 0}, {40, 1}, {75, 1}},
     "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"b.aiff\" AIFF\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:40\n",
     {{"audio", "00:00:00", "00:02:40"}, {"audio", "00:02:40", "00:01:00"}}},
    {"big-endian raw (MOTOROLA)",
     {{"disc.raw", Format::Motorola}},
     {{100, 0}, {80, 0}},
     "FILE \"disc.raw\" MOTOROLA\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n",
     {{"audio", "00:00:00", "00:01:25"}, {"audio", "00:01:25", "00:01:05"}}},
    {"audio, then a MODE1/2048 data track in a file of its own",
     {{"audio.bin", Format::Bin}, {"data.iso", Format::Bin}},
     {{150, 0}, {75, 0}, {150, 1, true}},
     "FILE \"audio.bin\" BINARY\n"
     "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 01 00:02:00\n"
     "FILE \"data.iso\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n",
     {{"audio", "00:00:00", "00:02:00"}, {"audio", "00:02:00", "00:01:00"}, {"other", "00:03:00", "00:02:00"}}},
    {"PREGAP and POSTGAP silence between two files",
     {{"one.wav", Format::Wav}, {"two.flac", Format::Flac}},
     {{150, 0}, {50}, {75}, {120, 1}},
     "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    POSTGAP 00:00:50\n"
     "FILE \"two.flac\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:01:00\n    INDEX 01 00:00:00\n",
     {{"audio", "00:00:00", "00:03:50"}, {"audio", "00:03:50", "00:01:45"}}},
    // Two files, so that the lone file a one-FILE sheet falls back on cannot find them.
    {"CR LF, a byte-order mark, FILE names in another letter case",
     {{"disc.bin", Format::Bin}, {"Two.wav", Format::Wav}},
     {{100, 0}, {60, 1}},
     "\xEF\xBB\xBF"
     "FILE \"DISC.BIN\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
     "FILE \"two.WAV\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n",
     {{"audio", "00:00:00", "00:01:25"}, {"audio", "00:01:25", "00:00:60"}}},
    {"one FILE named wrongly: the sheet's own name with .bin, as libcdio played it",
     {{"Album.bin", Format::Bin}},
     {{120, 0}},
     "FILE \"Track01.wav\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
     {{"audio", "00:00:00", "00:01:45"}},
     "Album.cue"},
    {"an EAC sheet copied from Windows: the WAV files in a folder, named with '\\'",
     {{"Album/01 Track.wav", Format::Wav}, {"Album/02 Track.wav", Format::Wav}},
     {{100, 0}, {60, 1}},
     "FILE \"Album\\01 Track.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
     "FILE \"Album\\02 Track.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
     {{"audio", "00:00:00", "00:01:25"}, {"audio", "00:01:25", "00:00:60"}}},
    // CDRWIN allows a first track above 1; the player numbers a disc's tracks from 1, as
    // every drive's table of contents it has met does (see README.md).
    {"a first track numbered 4",
     {{"disc.bin", Format::Bin}},
     {{100, 0}, {60, 0}},
     "FILE \"disc.bin\" BINARY\n  TRACK 04 AUDIO\n    INDEX 01 00:00:00\n"
     "  TRACK 05 AUDIO\n    INDEX 01 00:01:25\n",
     {{"audio", "00:00:00", "00:01:25"}, {"audio", "00:01:25", "00:00:60"}}},
};

// The catalogue is asked for through MCI command strings where there is one for it, and of the
// drive itself for the starts and the lead-out. The play goes straight to the drive. One fixture
// serves all layouts, so each pass has to leave the folder and the installed drive as it found
// them.
TEST_F(cdaudioCueImage, EachLayoutHasItsCatalogueAndPlaysByteForByteAcrossItsFiles) {
  for (const Rip& rip : kRips) {
    SCOPED_TRACE(rip.name);
    std::string audio;
    const auto drive = DriveOn(Make(rip, audio));
    // MCI gets a plain pointer while the unique_ptr keeps the ownership, so the drive must be
    // uninstalled before this pass of the loop ends and destroys it.
    mci_testing::InstallDrive(drive.get());
    ASSERT_EQ(Send("open cdaudio shareable"), "");
    ASSERT_EQ(Send("status cdaudio number of tracks wait"), std::to_string(rip.tracks.size())) << diagnostics_.str();
    // The wanted lengths are mm:ss:ff text, so the format is settled before the first length is
    // asked for.
    Send("set cdaudio time format msf wait");
    // Below zero means that no audio track has been met yet. The first one sets it, and later ones
    // leave it alone.
    Frames from = -1;
    for (std::size_t i = 0; i < rip.tracks.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      EXPECT_EQ(Send("status cdaudio type track " + number), rip.tracks[i].type) << "track " << number;
      EXPECT_EQ(Send("status cdaudio length track " + number + " wait"), rip.tracks[i].length) << "track " << number;
      TrackInfo info;
      ASSERT_EQ(drive->Track(static_cast<int>(i) + 1, info), Result::Ok);
      EXPECT_EQ(AddressText(info.start), rip.tracks[i].start) << "track " << number;
      if (from < 0 && info.type == TrackType::Audio) from = info.start;
    }
    Frames leadOut = 0;
    ASSERT_EQ(drive->LeadOut(leadOut), Result::Ok);
    // Silence and data count too: a lead-out that left out a PREGAP, or counted data by its 2048
    // bytes, would not match.
    EXPECT_EQ(static_cast<std::size_t>(leadOut) * kSectorBytes, audio.size());

    // The whole disc from its first audio track: playback runs on to the data track or
    // the end, through every file boundary.
    fs::remove(output_);
    ASSERT_EQ(drive->Play(from, leadOut), Result::Ok);
    // The end is asked of the drive rather than taken to be the lead-out, because a play stops
    // short of it where a data track follows. In the layout with an ISO the audio is 150 + 75 =
    // 225 sectors.
    Frames end = 0;
    ASSERT_EQ(drive->PlayEnd(end), Result::Ok);
    PlayOut(*drive, clock_);
    const std::string heard = testing_support::ReadFile(output_);
    EXPECT_EQ(heard.size(), static_cast<std::size_t>(end - from) * kSectorBytes);
    // The strings are compared inside EXPECT_TRUE so that a failure prints one sentence and not
    // whole files of bytes. The slice is as long as what was heard, so a play that is too short is
    // caught by the size check before it.
    EXPECT_TRUE(heard == audio.substr(static_cast<std::size_t>(from) * kSectorBytes, heard.size()))
        << "the play differs from the disc";
    // The stream is not cleared between layouts, so a line said by one layout also fails those
    // after it.
    EXPECT_EQ(diagnostics_.str(), "");
    mci_testing::InstallDrive(nullptr);
    // Layouts use the same names again, and some depend on what else lies in the folder: the
    // fallback for a wrongly named FILE must not find a file left by an earlier rip.
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
  }
}

// The table of contents a drive reads from the disc the image was burnt to: each track
// from its INDEX 01 to the next audio track's; the data track's pregap is neither's.
TEST_F(cdaudioCueImage, OnOneBinItReadsAsTheDiscDoes) {
  // Each entry is a type, a length in sectors and the pregap that comes before the track.
  const std::vector<disc_image::Track> tracks = {
      {TrackType::Audio, 150, 0}, {TrackType::Audio, 75, 30}, {TrackType::Audio, 75, 0}, {TrackType::Data, 75, 150}};
  const fs::path cue = dir_.path() / "enhanced.cue";
  std::string error;
  ASSERT_TRUE(disc_image::WriteCueImage(cue, tracks, disc_image::AddressFill, error)) << error;
  const auto image = CueImage::Open(cue.string(), error);
  ASSERT_NE(image, nullptr) << error;
  // The pregap of 30 before track 2 belongs to track 1, giving 150 + 30 = 180. Track 3 starts at
  // 180 + 75 = 255 and ends at 330. The data track's pregap of 150 then moves its start to 480
  // without making track 3 longer, and the lead-out is 480 + 75 = 555.
  const DiscLayout expected{{{TrackType::Audio, 0, 180},
                             {TrackType::Audio, 180, 75},
                             {TrackType::Audio, 255, 75},
                             {TrackType::Data, 480, 75}},
                            555};
  EXPECT_EQ(image->Layout(), expected);
}

// Lines before the first TRACK belong to the disc, later ones to their track. The sheet mixes two
// encodings on purpose: "Die Ärzte" is UTF-8 and the title of track 1 is not, so the encoding
// cannot be settled once for the whole sheet.
TEST_F(cdaudioCueImage, CdTextOfTheDiscAndItsTracks) {
  // TITLE and PERFORMER in UTF-8, and one written on Windows in code page 1252.
  const Rip rip = {"CD-TEXT",
                   {{"disc.bin", Format::Bin}},
                   {{75, 0}, {75, 0}},
                   "PERFORMER \"Die Ärzte\"\nTITLE \"Le Frisson\"\nSONGWRITER \"Farin\"\n"
                   "FILE \"disc.bin\" BINARY\n"
                   "  TRACK 01 AUDIO\n    TITLE \"Caf\xE9 \x93"
                   "Noir\x94\"\n    PERFORMER \"Bela B\"\n"
                   "    INDEX 01 00:00:00\n"
                   "  TRACK 02 AUDIO\n    SONGWRITER \"Rod\"\n    INDEX 01 00:01:00\n",
                   {}};
  std::string audio;
  const auto drive = DriveOn(Make(rip, audio));
  DiscText text;
  ASSERT_EQ(drive->Text(text), Result::Ok) << diagnostics_.str();
  EXPECT_EQ(text.disc.title, "Le Frisson");
  EXPECT_EQ(text.disc.performer, "Die Ärzte");
  EXPECT_EQ(text.disc.songwriter, "Farin");
  ASSERT_EQ(text.tracks.size(), 2u);
  EXPECT_EQ(text.tracks[0].title, "Café “Noir”");
  EXPECT_EQ(text.tracks[0].performer, "Bela B");
  // A track without a TITLE has an empty one and does not inherit the disc's.
  EXPECT_EQ(text.tracks[1].title, "");
  EXPECT_EQ(text.tracks[1].songwriter, "Rod");

  // With the door open the text has to go as well, although it was read successfully a moment ago.
  ASSERT_EQ(drive->OpenDoor(), Result::Ok);
  EXPECT_EQ(drive->Text(text), Result::NoDisc);
}

TEST_F(cdaudioCueImage, ADiscWithoutTextHasNoneAndTheVirtualDriveCannotTell) {
  const fs::path cue = dir_.path() / "plain.cue";
  std::string error;
  ASSERT_TRUE(disc_image::WriteCueImage(cue, {{TrackType::Audio, 75, 0}}, disc_image::AddressFill, error)) << error;
  DiscText text;
  // The old title shows whether Text clears what the caller passes in. Without it, a call that
  // left the object untouched would pass the check for emptiness.
  text.disc.title = "stale";
  EXPECT_EQ(DiscDrive(cue.string(), OpenCueImage, "null", diagnostics_).Text(text), Result::Ok);
  EXPECT_TRUE(text.empty());
  // A drive that cannot read text answers differently from a disc that has none, so a caller can
  // tell the two apart.
  EXPECT_EQ(SelectDrive("virtual", diagnostics_)->Text(text), Result::Unsupported);
}

TEST_F(cdaudioCueImage, ABrokenSheetIsADriveThatDoesNotRespondWithOneLine) {
  struct Case {
    const char* name;
    // Kept as a function because the loop empties the folder before each case, so the files can
    // only be made after that.
    std::function<void()> make;  // writes the files beside bad.cue
    std::string line;            // what is said after the sheet's name
  };
  // Every case uses this one name, and the sheet that names itself relies on it.
  const fs::path bad = dir_.path() / "bad.cue";
  auto sheet = [&](const std::string& text) { testing_support::WriteFile(bad, text); };
  const std::string oneTrack = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  // 150 sectors, two seconds of audio: enough for the cases whose only fault should lie in the
  // text of the sheet.
  const std::string bin(150 * kSectorBytes, '\x01');
  // Two seconds that do not compress away, with 60% of the file left.
  auto cutShort = [&](const std::string& name, Format format) {
    std::string pcm(150 * kSectorBytes, '\0');
    // The product spreads the bytes about. Silence would shrink to almost nothing in FLAC, and the
    // cut would then not fall at a useful place.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>((i * 7919) >> 3);
    const fs::path path = dir_.path() / name;
    WriteAudio(path, format, pcm);
    fs::resize_file(path, fs::file_size(path) * 6 / 10);
    sheet("FILE \"" + name + "\" WAVE\n" + oneTrack);
  };
  const Case cases[] = {
      {"a missing file", [&] { sheet("FILE \"lost.flac\" WAVE\n" + oneTrack); },
       "cannot find \"lost.flac\", which the cue sheet names"},
      {"a file of another sample rate",
       [&] {
         WriteWav(dir_.path() / "hi.wav", 48000, 2, SF_FORMAT_PCM_16, 1);
         sheet("FILE \"hi.wav\" WAVE\n" + oneTrack);
       },
       "\"hi.wav\" is 48000 Hz 16-bit stereo, not 44100 Hz 16-bit stereo as on a CD"},
      {"a 24-bit mono file",
       [&] {
         WriteWav(dir_.path() / "mono.wav", 44100, 1, SF_FORMAT_PCM_24, 1);
         sheet("FILE \"mono.wav\" WAVE\n" + oneTrack);
       },
       "\"mono.wav\" is 44100 Hz 24-bit mono, not 44100 Hz 16-bit stereo as on a CD"},
      {"an MP3 file of another sample rate",
       [&] {
         // MP3 has no sample width to report, so the expected line gives the rate, the channels
         // and the coding, but no bits.
         WriteWav(dir_.path() / "hi.mp3", 48000, 2, SF_FORMAT_MPEG_LAYER_III, 1, SF_FORMAT_MPEG);
         sheet("FILE \"hi.mp3\" MP3\n" + oneTrack);
       },
       "\"hi.mp3\" is 48000 Hz stereo once decoded (MPEG Layer III), not 44100 Hz 16-bit stereo as on a CD"},
      // libcue names the line after these.
      {"an empty CATALOG",
       [&] {
         // The BIN is there and long enough, so that the CATALOG line is all there is to complain
         // about.
         testing_support::WriteFile(dir_.path() / "s.bin", bin);
         sheet("CATALOG\nFILE \"s.bin\" BINARY\n" + oneTrack);
       },
       "malformed cue sheet: line 1: a CATALOG line is CATALOG and the disc's 13 digits"},
      {"a placeholder for the track's mode",
       [&] {
         testing_support::WriteFile(dir_.path() / "s.bin", bin);
         sheet("FILE \"s.bin\" BINARY\n  TRACK 01 MODEx/2xxx\n    INDEX 01 00:00:00\n");
       },
       "malformed cue sheet: line 2: a track's mode is AUDIO, MODE1/2352, MODE2/2352 or another of CDRWIN's, not "
       "MODEx/2xxx"},
      {"a BIN cut short inside track 2",
       [&] {
         // The file ends at sector 150. Track 2 runs from 00:01:00, sector 75, to track 3 at
         // 00:02:10, sector 160, so it lacks ten sectors. It is named rather than track 3, which
         // starts past the end.
         testing_support::WriteFile(dir_.path() / "cut.bin", bin);
         sheet("FILE \"cut.bin\" BINARY\n" + oneTrack + "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n" +
               "  TRACK 03 AUDIO\n    INDEX 01 00:02:10\n");
       },
       "track 2 ends early: \"cut.bin\" holds only 00:02:00"},
      {"a file a track, the second shorter than its pregap's place",
       [&] {
         // Each file holds 75 sectors. Track 3's INDEX 00 at 00:01:10 lies at sector 85 of 2.wav,
         // so the track before it, number 2, is the one that runs out.
         WriteWav(dir_.path() / "1.wav", 44100, 2, SF_FORMAT_PCM_16, 1);
         WriteWav(dir_.path() / "2.wav", 44100, 2, SF_FORMAT_PCM_16, 1);
         sheet("FILE \"1.wav\" WAVE\n" + oneTrack + "FILE \"2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n" +
               "  TRACK 03 AUDIO\n    INDEX 00 00:01:10\nFILE \"1.wav\" WAVE\n    INDEX 01 00:00:00\n");
       },
       "track 2 ends early: \"2.wav\" holds only 00:01:00"},
      // Its header says two seconds; it ends a little past one, at a frame of its coding.
      {"a FLAC cut short", [&] { cutShort("cut.flac", Format::Flac); },
       "track 1 ends early: \"cut.flac\" holds only 00:01:09"},
      {"garbage",
       [&] {
         // The literal is split after \x7f because E and F are hexadecimal digits and would
         // otherwise be read as part of the escape.
         sheet(
             "\x7f"
             "ELF\x02\x01\x01\nthis is not a cue sheet\n");
       },
       "malformed cue sheet: not a cue sheet (no FILE and no TRACK)"},
      {"a cue that names itself", [&] { sheet("FILE \"bad.cue\" BINARY\n" + oneTrack); },
       "the cue sheet names itself (\"bad.cue\") as its audio"},
      {"a FILE that names a pipe",
       [&] {
         // Opening a FIFO for reading waits for a writer, and there is none here. The kind of file
         // has to be found out before such an open, or the test would hang instead of failing. The
         // name stands in single quotes, which the sheet may use too.
         ASSERT_EQ(mkfifo((dir_.path() / "pipe.bin").c_str(), 0600), 0);
         sheet("FILE 'pipe.bin' BINARY\n" + oneTrack);
       },
       "\"pipe.bin\" is not a file that holds a disc's audio"},
      {"a data track in a WAV file",
       [&] {
         WriteWav(dir_.path() / "w.wav", 44100, 2, SF_FORMAT_PCM_16, 1);
         sheet("FILE \"w.wav\" WAVE\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
       },
       "track 1 is a data track in an audio file, \"w.wav\""},
      {"a hundredth track",
       [&] {
         testing_support::WriteFile(dir_.path() / "full.bin", std::string(100 * kSectorBytes, '\0'));
         std::string text = "FILE \"full.bin\" BINARY\n";
         for (int i = 1; i <= 100; ++i)
           text += "  TRACK " + std::to_string(i) + " AUDIO\n    INDEX 01 " + AddressText(i - 1) + "\n";
         sheet(text);
       },
       "malformed cue sheet: line 200: more than 99 tracks"},
      {"seconds past 59",
       [&] {
         testing_support::WriteFile(dir_.path() / "s.bin", bin);
         sheet("FILE \"s.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:61:00\n");
       },
       "malformed cue sheet: line 3: bad INDEX line (times are mm:ss:ff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir_.path())) fs::remove_all(entry.path());
    c.make();
    // The stream is emptied for each case because the comparison below is exact: a second line, or
    // the same line said twice, fails as well.
    diagnostics_.str("");
    const auto drive = DriveOn(bad);
    ExpectDoesNotRespond(*drive);
    EXPECT_EQ(diagnostics_.str(), "tivral: CDAUDIO_DEVICE: " + bad.string() + ": " + c.line + "\n");
  }
}

// An MP3 file (CDRWIN's FILE type, which Debian's libsndfile decodes) plays where it decodes
// to a CD's 44.1 kHz stereo.
TEST_F(cdaudioCueImage, AnMp3FilePlaysAsItDecodes) {
  // Two seconds are 88200 samples a channel, which is not a whole number of MP3 frames of 1152.
  // The second track must still come to exactly 75 sectors, without padding from the coder.
  WriteWav(dir_.path() / "song.mp3", 44100, 2, SF_FORMAT_MPEG_LAYER_III, 2, SF_FORMAT_MPEG);
  const fs::path cue = dir_.path() / "song.cue";
  testing_support::WriteFile(cue,
                             "FILE \"song.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n");
  const auto drive = DriveOn(cue);
  TrackInfo second;
  ASSERT_EQ(drive->Track(2, second), Result::Ok) << diagnostics_.str();
  EXPECT_EQ(second.start, 75);
  EXPECT_EQ(second.length, 75);
  ASSERT_EQ(drive->Play(0, 150), Result::Ok);
  PlayOut(*drive, clock_);
  EXPECT_EQ(drive->PlayFault(), Result::Ok);
  // Only the size is compared here, not the samples, since MP3 coding is lossy.
  EXPECT_EQ(testing_support::ReadFile(output_).size(), 150u * kSectorBytes);
  EXPECT_EQ(diagnostics_.str(), "");
}

// A drive is chosen by what the file holds, and keeps its image by its absolute name.
TEST_F(cdaudioCueImage, ASheetIsFoundByWhatItHoldsAndARelativeNameOutlivesTheWorkingFolder) {
  std::string audio;
  Make({"",
        {{"disc.bin", Format::Bin}},
        {{75, 0}},
        "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
        {}},
       audio);
  // Neither copy ends in a lower-case .cue, yet both must open as the sheet they are. disc.bin
  // stays beside them under the name that the sheet gives.
  fs::copy_file(dir_.path() / "disc.cue", dir_.path() / "DISC.CUE");
  fs::copy_file(dir_.path() / "disc.cue", dir_.path() / "disc.cue.txt");
  const fs::path before = fs::current_path();
  for (const char* name : {"DISC.CUE", "disc.cue.txt"}) {
    SCOPED_TRACE(name);
    // The working folder is the sheet's only while SelectDrive runs. Everything asked of the drive
    // afterwards happens from the folder before, where the relative name leads nowhere.
    fs::current_path(dir_.path());
    const std::unique_ptr<Drive> drive = SelectDrive(name, diagnostics_, "null");
    fs::current_path(before);
    ASSERT_NE(drive, nullptr);
    int count = 0;
    ASSERT_EQ(drive->TrackCount(count), Result::Ok) << diagnostics_.str();
    EXPECT_EQ(count, 1);
    // The disc has to come back after the door was opened and closed, still with another working
    // folder.
    ASSERT_EQ(drive->OpenDoor(), Result::Ok);
    ASSERT_EQ(drive->CloseDoor(), Result::Ok) << diagnostics_.str();
    EXPECT_EQ(drive->TrackCount(count), Result::Ok);
  }
  EXPECT_EQ(diagnostics_.str(), "");
}

}  // namespace
}  // namespace cdaudio
