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

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/disc_drive.h"
#include "platform/cdaudio/drive.h"
#include "platform/cdaudio/virtual_drive.h"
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

// DiscDrive on a CUE/BIN image read by libcdio.
class ImageDriveMaker : public DiscDriveMakerBase {
 public:
  std::unique_ptr<Drive> Make(const DiscTracks& disc) {
    const std::string stem = "disc" + std::to_string(++made_);
    const std::filesystem::path cue = dir_.path() / (stem + ".cue");
    std::string error;
    if (!disc_image::WriteCueImage(cue, disc, disc_image::AddressFill, error)) return nullptr;
    return std::make_unique<DiscDrive>(cue.string(), DiscMedium::Kind::Image, OutputIn(dir_.path(), stem),
                                       diagnostics_);
  }
};

}  // namespace cdaudio
