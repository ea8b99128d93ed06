#pragma once
// How the drive contract suite (drive_contract_test.cpp) makes each kind of drive. A maker
// is a default-constructible class with:
//
//   std::unique_ptr<Drive> Make(const DiscTracks& disc);
//       A drive holding `disc`, its door closed, ready and stopped at the start of track
//       1, on the platform clock the test has set. A disc no real disc could be (no
//       tracks, more than 99, an empty track) may give a drive that refuses it in its own
//       way; it must never read as ready.
//   void CatchUp(Drive& drive);
//       Returns once the drive has done all that is due by the clock's present time; a
//       drive without a thread of its own returns at once.
//
// and, for a drive that plays sound:
//
//   std::string Heard();
//       Everything its output has received, 2352 bytes a frame, where the disc's audio at
//       each address is what disc_image::AddressFill writes there.
//
// A new drive is put through the suites by a maker here and its name in AllDrives.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/drive.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "tests/support/test_support.h"
#include "tools/disc_image_writer.h"

namespace cdaudio {

// A disc as its tracks in order, each with the pregap before it.
using DiscTracks = std::vector<disc_image::Track>;

inline VirtualDisc VirtualDiscOf(const DiscTracks& tracks) {
  VirtualDisc disc;
  for (const disc_image::Track& track : tracks) disc.tracks.push_back({track.type, track.length, track.pregap});
  return disc;
}

class VirtualDriveMaker {
 public:
  std::unique_ptr<Drive> Make(const DiscTracks& disc) {
    return std::make_unique<VirtualDrive>(VirtualDriveSetup{VirtualDiscOf(disc)});
  }
  void CatchUp(Drive&) {}
};

// What the makers of DiscDrive share: a folder for their discs, a drive's output written to
// ALSA's file PCM (which keeps time by the clock), and the catch-up with the reader thread.
class DiscDriveMakerBase {
 public:
  void CatchUp(Drive& drive) {
    // Far longer than any catch-up takes; a reader that never catches up fails the test.
    ASSERT_TRUE(static_cast<DiscDrive&>(drive).Reader().CatchUp(std::chrono::seconds(20)));
  }
  std::string Heard() const {
    return std::filesystem::exists(output_) ? testing_support::ReadFile(output_) : std::string();
  }

 protected:
  // The PCM a drive made now plays to, in `folder`.
  std::string OutputIn(const std::filesystem::path& folder, const std::string& stem) {
    output_ = folder / (stem + ".raw");
    return "file:'" + output_.string() + "',raw";
  }

  testing_support::TempDir dir_;
  std::ostringstream diagnostics_;
  std::filesystem::path output_;
  int made_ = 0;
};

// DiscDrive on a cdrdao TOC file read by TocImage: one raw file a track, its pregap at the
// file's head and START after it; audio big endian, as cdrdao keeps it, and a data track's
// sectors whole (MODE1_RAW).
class TocDriveMaker : public DiscDriveMakerBase {
 public:
  std::unique_ptr<Drive> Make(const DiscTracks& disc) {
    const std::filesystem::path folder = dir_.path() / ("toc" + std::to_string(++made_));
    std::filesystem::create_directories(folder);
    std::string toc = "CD_ROM\n";
    Frames address = 0;
    for (std::size_t k = 0; k < disc.size(); ++k) {
      const disc_image::Track& track = disc[k];
      const bool audio = track.type == TrackType::Audio;
      const std::string name = std::to_string(k + 1) + (audio ? ".raw" : ".bin");
      std::string file;
      std::uint8_t sector[kSectorBytes];
      for (Frames at = address; at < address + track.pregap + track.length; ++at) {
        if (audio) {
          disc_image::AddressFill(at, sector);
          for (int i = 0; i < kSectorBytes; i += 2) std::swap(sector[i], sector[i + 1]);
        } else {
          std::fill(std::begin(sector), std::end(sector), std::uint8_t{0xDA});
        }
        file.append(reinterpret_cast<const char*>(sector), kSectorBytes);
      }
      address += track.pregap + track.length;
      testing_support::WriteFile(folder / name, file);
      toc += audio ? "TRACK AUDIO\nFILE \"" + name + "\" 0\n" : "TRACK MODE1_RAW\nDATAFILE \"" + name + "\"\n";
      if (track.pregap > 0) toc += "START " + AddressText(track.pregap) + "\n";
    }
    const std::filesystem::path sheet = folder / "disc.toc";
    testing_support::WriteFile(sheet, toc);
    return std::make_unique<DiscDrive>(sheet.string(), OpenTocImage, OutputIn(folder, "out"), diagnostics_);
  }
};

// DiscDrive on a Nero disc-at-once image, read by libcdio as a user's .nrg is, written by
// disc_image::WriteNrgImage with its data tracks as Nero's mode 1 (2048 bytes a sector). A
// track-at-once image has no maker here: it puts 2 seconds between every two tracks and
// none before the first, so it cannot hold the suite's discs (nrg_image_test.cpp reads one).
class NrgDriveMaker : public DiscDriveMakerBase {
 public:
  std::unique_ptr<Drive> Make(const DiscTracks& disc) {
    const std::filesystem::path folder = dir_.path() / ("nrg" + std::to_string(++made_));
    std::filesystem::create_directories(folder);
    const std::filesystem::path image = folder / "disc.nrg";
    std::string error;
    EXPECT_TRUE(disc_image::WriteNrgImage(image, disc, disc_image::AddressFill, error, disc_image::NrgData::UserData))
        << error;
    return std::make_unique<DiscDrive>(image.string(), DiscMedium::Kind::Image, OutputIn(folder, "out"), diagnostics_);
  }
};

}  // namespace cdaudio
