// cdrdao TOC images read by TocImage: raw audio is big endian unless its FILE says SWAP, and
// must reach the output little endian either way; and TOC files from cdrdao's and libcdio's
// own tests and as rippers write them, each read as `cdrdao show-toc` and `show-data` read
// it.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tests/platform/cdaudio/disc_drive_testing.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

namespace fs = std::filesystem;

// Both lengths are written again by hand in the TOC text below, as 00:02:00 and 00:01:00 at 75
// frames a second. Change one place and the other must follow.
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

// Swaps within each pair of bytes and leaves an odd last byte where it is. Doing it twice gives
// the input back, so it turns either byte order into the other.
std::string Swapped(std::string audio) {
  for (std::size_t i = 0; i + 1 < audio.size(); i += 2) std::swap(audio[i], audio[i + 1]);
  return audio;
}

// Each case writes the same disc in one byte order, plays it through a DiscDrive into a raw file,
// and compares that file with the little endian original.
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
  // The scope comes after the clock it refers to, so it is destroyed first. One clock serves both
  // cases.
  platform::VirtualClock clock(5000);
  platform::ScopedClock scoped(clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    const fs::path raw = dir.path() / "disc.raw";
    const std::string audio = Disc();
    // Only the bytes on disk differ between the cases; `audio` stays little endian and is what
    // both plays are held to.
    testing_support::WriteFile(raw, c.bigEndianFile ? Swapped(audio) : audio);
    // libcdio reads a TOC's file names from the working folder, so they are written whole.
    const std::string name = "\"" + raw.string() + "\"" + c.file;
    const fs::path toc = dir.path() / "disc.toc";
    // Both tracks cut from one file: the first takes 2 seconds from its start, the second 1 second
    // from 2 seconds in. That makes 150 + 75 = 225 frames, the lead-out checked below.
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
    // The drive is still open when the output file is read, so the whole play must have reached
    // the file by the time the mode is Stopped.
    Mode mode{};
    ASSERT_EQ(drive.GetMode(mode), Result::Ok);
    EXPECT_EQ(mode, Mode::Stopped);
    const std::string heard = testing_support::ReadFile(output);
    // Sizes are compared by themselves so that a short or long play shows its numbers; the
    // contents are compared as a bool, which keeps half a megabyte of bytes out of a failure
    // message.
    EXPECT_EQ(heard.size(), audio.size());
    EXPECT_TRUE(heard == audio) << "the play is not the disc in little endian";
    EXPECT_EQ(diagnostics.str(), "");
  }
}

// ---- Against cdrdao.

// The audio files the collected TOC files name, every sample telling its file and place:
// left counts up, right names the file and how far along it is.
struct AudioFile {
  const char* name;
  int number;
  // Counted in stereo pairs of 4 bytes, without any header.
  std::int64_t samples;
  // Wave is little endian too, but gets a RIFF header; the other two are bare samples in the order
  // named.
  enum class Kind { Wave, BigEndian, LittleEndian } kind;
  const char* header = "";  // bytes before the samples of a raw file
};
// 75 sectors of 588 samples: 44100.
constexpr std::int64_t kSampleSecond = 75 * kSamplesPerSector;
// Some lengths end inside a sector on purpose of the arithmetic: data.wav has 44100 * 31 / 2 + 100
// = 683650 samples, or 1162 sectors and 394 samples. Multiplying before halving keeps the half
// second exact.
const AudioFile kAudioFiles[] = {
    {"data.wav", 1, kSampleSecond * 31 / 2 + 100, AudioFile::Kind::Wave},
    {"hidden.raw", 2, 3 * kSampleSecond, AudioFile::Kind::BigEndian},
    {"01.raw", 3, 5 * kSampleSecond, AudioFile::Kind::BigEndian},
    {"02.raw", 4, 4 * kSampleSecond + 77, AudioFile::Kind::BigEndian},
    {"03.raw", 5, 4 * kSampleSecond, AudioFile::Kind::BigEndian},
    {"le.raw", 6, 5000 + 3 * kSampleSecond + 10, AudioFile::Kind::LittleEndian, "HEADER-12BYT"},
    {"cdda.bin", 7, 4530 * kSamplesPerSector, AudioFile::Kind::BigEndian},
};

void WriteAudio(const fs::path& folder, const AudioFile& file) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file.samples) * 4 + 64);
  auto put16 = [&](int value, bool big) {
    const auto v = static_cast<std::uint16_t>(value);
    bytes += static_cast<char>(big ? v >> 8 : v & 0xFF);
    bytes += static_cast<char>(big ? v & 0xFF : v >> 8);
  };
  auto put32 = [&](std::uint32_t v) {
    put16(static_cast<int>(v & 0xFFFF), false);
    put16(static_cast<int>(v >> 16), false);
  };
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(file.samples * 4);
  if (file.kind == AudioFile::Kind::Wave) {
    bytes += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's head make 36, and the samples follow.
    put32(36 + dataBytes);
    bytes += "WAVEfmt ";
    // A fmt chunk of 16 bytes: PCM, two channels, the sample rate, bytes a second, 4 bytes a
    // stereo sample, 16 bits a channel. These fields are little endian whatever the raw files use.
    put32(16);
    put16(1, false);
    put16(2, false);
    put32(44100);
    put32(44100 * 4);
    put16(4, false);
    put16(16, false);
    bytes += "data";
    put32(dataBytes);
  }
  bytes += file.header;
  const bool big = file.kind == AudioFile::Kind::BigEndian;
  for (std::int64_t i = 0; i < file.samples; ++i) {
    // Left starts again every 30000 samples and right then goes up by one: sample 30001 of file 3
    // is left 1, right 3001. The longest file, 2663640 samples, adds at most 88 to its right
    // channel, so no two files share a right value and both channels fit 16 bits.
    put16(static_cast<int>(i % 30000), big);
    put16(static_cast<int>(file.number * 1000 + i / 30000), big);
  }
  testing_support::WriteFile(folder / file.name, bytes);
}

// What a program writes to its standard output, run in `folder` with no shell between.
std::string Output(const std::vector<std::string>& args, const fs::path& folder) {
  int pipes[2];
  // An empty answer stands for failure here and when the program cannot be run; the callers assert
  // that they got something.
  if (pipe(pipes) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipes[1], STDOUT_FILENO);
    // Messages are dropped, so only standard output is parsed. A caller that wants them too has a
    // shell send them to standard output, as the test of refused files does.
    std::freopen("/dev/null", "w", stderr);
    close(pipes[0]);
    close(pipes[1]);
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit, not exit: the child is a copy of the test program and must not run its exit handlers
    // or flush its buffered output a second time.
    _exit(127);
  }
  // The parent's copy of the write end has to go first, or the read below would never see the end
  // of the output.
  close(pipes[1]);
  std::string out;
  char chunk[65536];
  // Reads to the end before waiting for the child. The other way round, a child with more to print
  // than the pipe holds would block on its write while we waited for it. A read cut short by a
  // signal is tried again.
  for (ssize_t n; (n = read(pipes[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return out;
}

// A track as `cdrdao show-toc` prints it.
struct ShownTrack {
  TocImage::Span span;
  std::vector<Frames> indexes;  // INDEX 2 on, on the disc
  // Compares the vectors of tracks in EXPECT_EQ, which also needs PrintTo below to show them
  // readably.
  bool operator==(const ShownTrack& other) const {
    return span.begin == other.span.begin && span.start == other.span.start && span.end == other.span.end &&
           span.padded == other.span.padded && indexes == other.indexes;
  }
};

// GoogleTest finds this by its argument's namespace, so it must stay in the one ShownTrack is in.
// A padded end carries a star, as in cdrdao's own print.
void PrintTo(const ShownTrack& track, std::ostream* out) {
  *out << "{" << track.span.begin << ", " << track.span.start << ", " << track.span.end
       << (track.span.padded ? "*" : "") << ", indexes";
  for (const Frames index : track.indexes) *out << " " << index;
  *out << "}";
}

std::vector<ShownTrack> ShownByCdrdao(const std::string& shown) {
  std::vector<ShownTrack> tracks;
  // Takes the word, the star that may follow it, and the frame count in the parentheses that end
  // the line; the minutes, seconds and frames before them are passed over.
  const std::regex line(R"(^\s*(TRACK|PREGAP|START|INDEX|END)(\*?)\s.*\(\s*(\d+)\)\s*$|^TRACK\s)");
  // Held until the track's START line, since the span begins that far before it: PREGAP 150 and
  // START 300 give a span from 150. With no PREGAP line the span begins at START.
  Frames pregap = 0;
  for (const std::string& text : testing_support::Lines(shown)) {
    std::smatch m;
    if (text.starts_with("TRACK")) {
      tracks.emplace_back();
      pregap = 0;
      continue;
    }
    // Skips what stands before the first track and lines with no frame count. The match has to run
    // before m[3] is looked at.
    if (tracks.empty() || !std::regex_match(text, m, line) || m[3].length() == 0) continue;
    const Frames at = std::stoll(m[3]);
    ShownTrack& track = tracks.back();
    if (m[1] == "PREGAP") pregap = at;
    // Sets the whole span anew, end and star included, so this relies on END coming after START.
    if (m[1] == "START") track.span = {at - pregap, at, 0, false};
    if (m[1] == "INDEX") track.indexes.push_back(at);
    if (m[1] == "END") {
      track.span.end = at;
      track.span.padded = m[2] == "*";
    }
  }
  return tracks;
}

std::vector<ShownTrack> ShownByUs(const TocImage& image) {
  std::vector<ShownTrack> tracks;
  for (std::size_t t = 0; t < image.Spans().size(); ++t) {
    ShownTrack track{image.Spans()[t], {}};
    // The sheet counts an index from its track's start, cdrdao from the disc's: index 75 in a
    // track starting at 300 becomes 375.
    for (const Frames index : image.Sheet().tracks[t].indexes) track.indexes.push_back(track.span.start + index);
    tracks.push_back(track);
  }
  return tracks;
}

// Every stereo sample `cdrdao show-data` prints, left and right, in order.
std::vector<std::int16_t> DataByCdrdao(const std::string& shown) {
  std::vector<std::int16_t> samples;
  const char* at = shown.c_str();
  while (*at) {
    char* end = nullptr;
    std::strtol(at, &end, 10);
    // Each line is a position, a colon, then left and right. Parsing stops at the first text of
    // another shape, so stray output leaves too few samples and fails the caller's size check. The
    // position itself is not kept.
    if (end == at || *end != ':') break;
    at = end + 1;
    samples.push_back(static_cast<std::int16_t>(std::strtol(at, &end, 10)));
    samples.push_back(static_cast<std::int16_t>(std::strtol(end, &end, 10)));
    at = end;
    while (*at == '\n') ++at;
  }
  return samples;
}

// Reads the whole disc in one call, up to the lead-out, and gives left and right in turn as
// DataByCdrdao does.
std::vector<std::int16_t> DataByUs(TocImage& image) {
  const Frames sectors = image.Layout().leadOut;
  std::string bytes(static_cast<std::size_t>(sectors) * kSectorBytes, '\0');
  image.ReadAudio(0, static_cast<int>(sectors), reinterpret_cast<std::uint8_t*>(bytes.data()));
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Built from bytes, so the host's byte order does not matter: 0x34 0x12 becomes 0x1234.
    // Without the unsigned casts, a low byte of 0x80 or more could spread its sign over the high
    // one.
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                           static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

class cdaudioTocLikeCdrdao : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs for each test, as each has its own folder; the seven files come to about 17 MB.
    for (const AudioFile& file : kAudioFiles) WriteAudio(dir_.path(), file);
  }
  // The fixture beside the audio files, as the TOC names them.
  fs::path Fixture(const std::string& name) {
    // The fixture's own folder is dropped, so two fixtures may land on one name:
    // libcdio/cdtext.toc and cdrdao/cdtext.toc both become cdtext.toc. Overwriting is what lets
    // one test use both.
    const fs::path toc = dir_.path() / fs::path(name).filename();
    fs::copy_file(fs::path(TIVRAL_TOC_FIXTURES) / name, toc, fs::copy_options::overwrite_existing);
    return toc;
  }
  // Runs in the TOC's folder with its bare name, so that the audio file names inside the TOC are
  // found beside it.
  static std::string Cdrdao(const char* command, const fs::path& toc) {
    return Output({"cdrdao", command, "--force", toc.filename().string()}, toc.parent_path());
  }
  testing_support::TempDir dir_;
};

// Where cdrdao (Debian's, a test dependency) reads the TOC, so do we: every track's pregap,
// start, indexes and end, and every sample it would burn.
TEST_F(cdaudioTocLikeCdrdao, EveryCollectedTocReadsAsCdrdaoReadsIt) {
  // `command` is built into the shell, hence sh. A missing cdrdao fails the test rather than
  // skipping it.
  ASSERT_NE(Output({"sh", "-c", "command -v cdrdao"}, dir_.path()), "")
      << "cdrdao is not installed (scripts/deps installs it for the tests)";
  struct Case {
    const char* toc;
    const char* shows;
    bool data;  // compare every sample too
  };
  const Case cases[] = {
      {"rips/readcd.toc",
       "a .wav's header is no audio; a FILE's start lies in its file; LANGUAGE_MAP { 0: 9 }; a last track with START "
       "counts its pregap once",
       true},
      {"rips/hidden.toc",
       "SILENCE before a FILE counts; a hidden track before START; one file a track, each with no length, to its end; "
       "LANGUAGE_MAP on one line",
       true},
      {"rips/swapped.toc", "SWAP, #offset and lengths in samples; a track of SILENCE alone", true},
      {"libcdio/cdda.toc", "DATAFILE #offset in an audio track", true},
      {"libcdio/t10.toc", "a FILE from a start to its end", true},
      {"libcdio/cdtext.toc", "CD-TEXT without LANGUAGE_MAP", false},
      {"cdrdao/cdtext.toc", "CD-TEXT with LANGUAGE_MAP { 0 : EN } and escapes", false},
      {"cdrdao/t1.toc", "a track of SILENCE alone", false},
      {"cdrdao/t2.toc", "START after the data: the pregap", false},
      {"cdrdao/t3.toc", "two tracks", false},
      {"cdrdao/t4.toc", "COPY, PRE_EMPHASIS, FOUR_CHANNEL_AUDIO", false},
      {"cdrdao/t5.toc", "CATALOG", false},
      {"cdrdao/t6.toc", "ISRC", false},
      {"cdrdao/t7.toc", "a last track with START", false},
      {"cdrdao/t8.toc", "INDEX", false},
      {"cdrdao/t9.toc", "START in every track", false},
      {"cdrdao/pregap1.toc", "START in the second track", false},
      {"cdrdao/pregap2.toc", "PREGAP in the second track", false},
      {"cdrdao/data1.toc", "a track of ZERO alone", false},
      {"cdrdao/data2.toc", "data, then audio with PREGAP", false},
      {"cdrdao/data3.toc", "audio, then data with PREGAP", false},
      {"cdrdao/data4.toc", "data, audio, data", false},
      {"cdrdao/data5.toc", "MODE2_FORM2 and MODE2_FORM1", false},
      {"cdrdao/data6.toc", "MODE2", false},
      {"cdrdao/data7.toc", "MODE1 and MODE2_FORM_MIX", false},
      {"cdrdao/mode1_rw.toc", "sub-channel data RW", false},
      {"cdrdao/mode1_rw_raw.toc", "sub-channel data RW_RAW", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.toc) + ": " + c.shows);
    const fs::path toc = Fixture(c.toc);
    std::string error;
    const auto image = TocImage::Open(toc.string(), error);
    ASSERT_NE(image, nullptr) << error;
    const std::vector<ShownTrack> theirs = ShownByCdrdao(Cdrdao("show-toc", toc));
    // Also guards the back() below, which an empty vector does not allow.
    ASSERT_FALSE(theirs.empty()) << "cdrdao refuses it";
    EXPECT_EQ(ShownByUs(*image), theirs);
    EXPECT_EQ(image->Layout().leadOut, theirs.back().span.end);
    if (!c.data) continue;
    const std::vector<std::int16_t> burnt = DataByCdrdao(Cdrdao("show-data", toc));
    const std::vector<std::int16_t> played = DataByUs(*image);
    // Must end the test when it fails: std::mismatch takes only the start of `burnt` and would
    // read past its end if it were shorter.
    ASSERT_EQ(played.size(), burnt.size());
    const auto differ = std::mismatch(played.begin(), played.end(), burnt.begin());
    EXPECT_TRUE(differ.first == played.end())
        << "first differs at stereo sample " << (differ.first - played.begin()) / 2;
  }
}

// What cdrdao refuses, so do we, naming a line it names.
TEST_F(cdaudioTocLikeCdrdao, WhatCdrdaoRefusesIsRefusedAtItsLine) {
  const char* const refused[] = {"libcdio/bad-cat1.toc",  "libcdio/bad-cat2.toc",  "libcdio/bad-cat3.toc",
                                 "libcdio/bad-mode1.toc", "libcdio/bad-msf-1.toc", "libcdio/bad-msf-2.toc",
                                 "libcdio/bad-msf-3.toc"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const fs::path toc = Fixture(name);
    const std::string theirs =
        Output({"sh", "-c", "cdrdao show-toc \"$0\" 2>&1", toc.filename().string()}, toc.parent_path());
    std::vector<std::string> lines;
    const std::regex at(":(\\d+): ");
    // Collects every line number cdrdao names, since it may complain more than once; ours need
    // only be among them. The numbers are compared as text.
    for (std::sregex_iterator m(theirs.begin(), theirs.end(), at), end; m != end; ++m) lines.push_back((*m)[1]);
    ASSERT_FALSE(lines.empty()) << "cdrdao reads it: " << theirs;
    std::string error;
    EXPECT_EQ(TocImage::Open(toc.string(), error), nullptr);
    std::smatch ours;
    ASSERT_TRUE(std::regex_search(error, ours, std::regex("line (\\d+): "))) << error;
    EXPECT_NE(std::find(lines.begin(), lines.end(), ours[1].str()), lines.end()) << error << "\ncdrdao: " << theirs;
  }
}

// CD-TEXT as cdrdao keeps it: block 0's strings, escapes undone, whatever the language map.
TEST_F(cdaudioTocLikeCdrdao, CdTextReachesTheDriveWithEveryLanguageMap) {
  // Expected strings carry C++ escapes of their own: "Perf\\ormer" is Perf\ormer once read.
  struct Case {
    const char* toc;
    TextFields disc;
    std::vector<TextFields> tracks;
  };
  const Case cases[] = {
      {"rips/readcd.toc",
       {"Songs Read Back", "The \"Readers\"", "AC\\DC"},
       {{"First", "The \"Readers\"", ""}, {"Second", "", ""}}},
      {"rips/hidden.toc", {"One File a Track", "", ""}, {}},
      {"cdrdao/cdtext.toc", {"CD Title", "Perf\\ormer", ""}, {{"Track \"Title\"", "Performer", ""}}},
      {"cdrdao/3encodings.toc",
       {"The Water", "Jeanne Cherhal", ""},
       {{"Heat Wave", "Jeanne Cherhal", ""}, {"I am liquid", "Jeanne Cherhal", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toc);
    std::string error;
    const auto image = TocImage::Open(Fixture(c.toc).string(), error);
    ASSERT_NE(image, nullptr) << error;
    DiscText text;
    ASSERT_TRUE(image->Text(text));
    EXPECT_EQ(text.disc, c.disc);
    // Compares the number of entries too: rips/hidden.toc must give no track entries at all, not
    // blank ones.
    EXPECT_EQ(text.tracks, c.tracks);
  }
}

}  // namespace
}  // namespace cdaudio
