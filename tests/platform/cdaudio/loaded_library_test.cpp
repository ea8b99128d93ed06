#include "platform/cdaudio/contract/loaded_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "tests/support/expected_value.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {
namespace {

using testing_support::LibraryMapped;

constexpr int kFlacBlock = 4096;

std::uint8_t Crc8(const std::string& bytes) {
  unsigned crc = 0;
  for (const unsigned char c : bytes) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
  }
  return static_cast<std::uint8_t>(crc);
}

unsigned Crc16(const std::string& bytes) {
  unsigned crc = 0;
  for (const unsigned char c : bytes) {
    crc ^= static_cast<unsigned>(c) << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8005) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return crc;
}

// A FLAC file of `blocks` blocks of CD silence, written without libFLAC (which the test
// must not map itself): a STREAMINFO block, then frames of two constant subframes.
std::string SilentFlac(int blocks) {
  const std::uint64_t samples = static_cast<std::uint64_t>(blocks) * kFlacBlock;
  std::string flac = "fLaC";
  flac += std::string("\x80\x00\x00\x22", 4);  // the last block, STREAMINFO, 34 bytes
  flac += std::string("\x10\x00\x10\x00", 4);  // blocks of 4096 samples
  flac += std::string(6, '\0');                // frame sizes not known
  // 44100 Hz in 20 bits, two channels, 16 bits a sample, then a 36-bit count of samples.
  const std::uint64_t shape = (44100ULL << 44) | (1ULL << 41) | (15ULL << 36) | samples;
  for (int shift = 56; shift >= 0; shift -= 8) flac += static_cast<char>((shape >> shift) & 0xFF);
  flac += std::string(16, '\0');  // no MD5 signature
  for (int block = 0; block < blocks; ++block) {
    // Fixed blocks of 4096 samples at 44.1 kHz, two channels of 16 bits, the frame's number.
    std::string frame = std::string("\xFF\xF8\xC9\x18", 4) + static_cast<char>(block);
    frame += static_cast<char>(Crc8(frame));
    frame += std::string(6, '\0');  // each channel a constant subframe of 0
    const unsigned crc = Crc16(frame);
    frame += static_cast<char>(crc >> 8);
    frame += static_cast<char>(crc & 0xFF);
    flac += frame;
  }
  return flac;
}

// A WAV file of `samples` stereo samples of CD silence.
std::string SilentWav(std::uint32_t samples) {
  const std::uint32_t bytes = samples * 4;
  auto le = [](std::uint32_t value, int size) {
    std::string out;
    for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  };
  return "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) + le(44100, 4) + le(44100 * 4, 4) +
         le(4, 2) + le(16, 2) + "data" + le(bytes, 4) + std::string(bytes, '\0');
}

TEST(cdaudioLoadedLibrary, EachLibraryIsMappedOnlyOnceWhatNeedsItIsOpened) {
  // A drive of our own needs none of them.
  VirtualDrive drive;
  EXPECT_EQ(drive.Open(), Result::Ok);
  EXPECT_FALSE(LibraryMapped("libcdio.so"));
  EXPECT_FALSE(LibraryMapped("libcue.so"));
  EXPECT_FALSE(LibraryMapped("libsndfile.so"));
  EXPECT_FALSE(LibraryMapped("libasound.so"));

  const platform::Expected<void> cdio = LoadLibcdio();
  ASSERT_TRUE(cdio) << cdio.Error().detail;
  EXPECT_TRUE(LibraryMapped("libcdio.so"));
  EXPECT_FALSE(LibraryMapped("libcue.so"));

  // A cue sheet over a BIN file: libcue, and the samples read as they lie.
  testing_support::TempDir dir;
  std::string error;
  ASSERT_TRUE(
      disc_image::WriteCueImage(dir.path() / "bin.cue", {{TrackType::Audio, 150, 0}}, disc_image::AddressFill, error))
      << error;
  ASSERT_NE(testing_support::ValueOf(CueImage::Open((dir.path() / "bin.cue").string())), nullptr);
  EXPECT_TRUE(LibraryMapped("libcue.so"));
  EXPECT_FALSE(LibraryMapped("libFLAC.so"));
  EXPECT_FALSE(LibraryMapped("libsndfile.so"));

  // Over a FLAC file: libFLAC measures it.
  const std::string oneTrack = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  testing_support::WriteFile(dir.path() / "silence.flac", SilentFlac(3));
  testing_support::WriteFile(dir.path() / "flac.cue", "FILE \"silence.flac\" WAVE\n" + oneTrack);
  const auto flac = testing_support::ValueOf(CueImage::Open((dir.path() / "flac.cue").string()));
  ASSERT_NE(flac, nullptr);
  EXPECT_EQ(flac->Layout().leadOut, (3 * kFlacBlock + kSamplesPerSector - 1) / kSamplesPerSector);
  EXPECT_TRUE(LibraryMapped("libFLAC.so"));
  EXPECT_FALSE(LibraryMapped("libsndfile.so"));

  // Decoding brings libsndfile: a WAV file, as its sheet is read.
  testing_support::WriteFile(dir.path() / "silence.wav", SilentWav(150 * kSamplesPerSector));
  testing_support::WriteFile(dir.path() / "wav.cue", "FILE \"silence.wav\" WAVE\n" + oneTrack);
  ASSERT_NE(testing_support::ValueOf(CueImage::Open((dir.path() / "wav.cue").string())), nullptr);
  EXPECT_TRUE(LibraryMapped("libsndfile.so"));
  EXPECT_FALSE(LibraryMapped("libasound.so"));

  // An ALSA output, the first time one is opened.
  const platform::Expected<void> alsa = LoadAlsa();
  ASSERT_TRUE(alsa) << alsa.Error().detail;
  EXPECT_TRUE(LibraryMapped("libasound.so"));
}

TEST(cdaudioLoadedLibrary, ALibraryThatCannotBeLoadedSaysWhichAndWhy) {
  struct Case {
    const char* soname;
    const char* name;
    std::string startOfError;
  };
  const Case cases[] = {
      {"libc.so.6", "malloc", ""},
      {"libtivral-absent.so.0", "malloc", "cannot load libtivral-absent.so.0 (libtivral-absent.so.0: cannot open"},
      {"libc.so.6", "tivral_absent_function", "cannot load libc.so.6: it has no tivral_absent_function"},
  };
  for (const Case& c : cases) {
    void* address = nullptr;
    const platform::LoadedLibrary loaded = platform::OpenLibrary(c.soname, &c.name, &address, 1);
    EXPECT_EQ(loaded.error.substr(0, c.startOfError.size()), c.startOfError) << c.soname << " " << c.name;
    EXPECT_EQ(loaded.error.empty(), address != nullptr && loaded.handle != nullptr) << loaded.error;
  }
}

}  // namespace
}  // namespace cdaudio
