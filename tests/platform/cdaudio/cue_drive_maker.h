#pragma once
// A maker for the drive contract suite (drive_contract_test.cpp, drive_makers.h): DiscDrive
// over a cue sheet read by our own CueImage, on a rip of one WAV file a track with each
// audio track's pregap at the end of the file before (as rippers that append gaps write
// it), and a data track in a BIN file of its own. The disc's audio at every address is what
// disc_image::AddressFill writes there, however the files cut it up.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "tests/platform/cdaudio/drive_makers.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {

class CueDriveMaker : public DiscDriveMakerBase {
 public:
  std::unique_ptr<Drive> Make(const std::vector<disc_image::Track>& disc) {
    const std::filesystem::path folder = dir_.path() / ("rip" + std::to_string(++made_));
    std::filesystem::create_directories(folder);
    // File k holds track k and, where both are audio, the pregap of track k + 1.
    std::vector<std::string> files(disc.size());
    std::string sheet;
    Frames address = 0;
    for (std::size_t k = 0; k < disc.size(); ++k) {
      const disc_image::Track& track = disc[k];
      const bool audio = track.type == TrackType::Audio;
      const bool pregapBefore = k > 0 && audio && disc[k - 1].type == TrackType::Audio && track.pregap > 0;
      char name[32];
      std::snprintf(name, sizeof name, audio ? "%02zu.wav" : "%02zu.bin", k + 1);
      const std::string number = (k < 9 ? "0" : "") + std::to_string(k + 1);
      if (pregapBefore) {
        sheet += "  TRACK " + number + " AUDIO\n    INDEX 00 " + AddressText(Sectors(files[k - 1])) + "\n";
        Append(files[k - 1], address, track.pregap, true);
        address += track.pregap;
        sheet += std::string("FILE \"") + name + "\" " + (audio ? "WAVE" : "BINARY") + "\n";
      } else {
        sheet += std::string("FILE \"") + name + "\" " + (audio ? "WAVE" : "BINARY") + "\n";
        sheet += "  TRACK " + number + (audio ? " AUDIO\n" : " MODE1/2352\n");
        if (track.pregap > 0) sheet += "    INDEX 00 00:00:00\n";
        Append(files[k], address, track.pregap, audio);
        address += track.pregap;
      }
      sheet += "    INDEX 01 " + AddressText(Sectors(files[k])) + "\n";
      Append(files[k], address, track.length, audio);
      address += track.length;
    }
    for (std::size_t k = 0; k < disc.size(); ++k) {
      const bool audio = disc[k].type == TrackType::Audio;
      char name[32];
      std::snprintf(name, sizeof name, audio ? "%02zu.wav" : "%02zu.bin", k + 1);
      testing_support::WriteFile(folder / name, audio ? Wav(files[k]) : files[k]);
    }
    const std::filesystem::path cue = folder / "rip.cue";
    testing_support::WriteFile(cue, sheet);
    return std::make_unique<DiscDrive>(cue.string(), OpenCueImage, OutputIn(folder, "out"), diagnostics_);
  }

 private:
  static Frames Sectors(const std::string& file) { return static_cast<Frames>(file.size() / kSectorBytes); }
  static void Append(std::string& file, Frames from, Frames count, bool audio) {
    std::uint8_t sector[kSectorBytes];
    for (Frames at = from; at < from + count; ++at) {
      if (audio) {
        disc_image::AddressFill(at, sector);
      } else {
        for (int i = 0; i < kSectorBytes; ++i) sector[i] = i < 12 ? (i == 0 || i == 11 ? 0 : 0xFF) : 0xDA;
      }
      file.append(reinterpret_cast<const char*>(sector), kSectorBytes);
    }
  }
  static std::string Wav(const std::string& pcm) {
    std::string wav;
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
      wav += static_cast<char>(v & 0xFF);
      wav += static_cast<char>(v >> 8);
    };
    wav += "RIFF";
    u32(static_cast<std::uint32_t>(36 + pcm.size()));
    wav += "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    wav += "data";
    u32(static_cast<std::uint32_t>(pcm.size()));
    return wav + pcm;
  }
};

}  // namespace cdaudio
