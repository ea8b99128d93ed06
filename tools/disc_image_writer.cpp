/*
 * Lays tracks end to end in one BIN file, pregap before body, while a CUE sheet records where each
 * begins. One running frame count supplies both the index times and the address passed to the
 * fill, so they agree. TrackStarts and ImageFrames repeat that arithmetic without writing
 * anything.
 */
#include "tools/disc_image_writer.h"

#include <cstdio>
#include <fstream>

#include "platform/cdaudio/disc_layout.h"

namespace disc_image {
namespace {

// A mode 1 sector as a drive would return it raw: the sync pattern, then bytes no player
// should ever send to a loudspeaker.
void DataSector(std::uint8_t* sector) {
  sector[0] = 0;
  for (int i = 1; i < 11; ++i) sector[i] = 0xFF;
  sector[11] = 0;
  for (int i = 12; i < kSectorBytes; ++i) sector[i] = 0xDA;
}

}  // namespace

void AddressFill(cdaudio::Frames address, std::uint8_t* sector) {
  for (int i = 0; i < kSectorBytes / 4; ++i) {
    // Keeps 16 bits, so left repeats every 32768 frames; the address bits above that shift right
    // instead. Frames 0 and 32768 both give left 1, but their first right samples are 0 and 1.
    const auto left = static_cast<std::uint16_t>(address * 2 + 1);
    const auto right = static_cast<std::uint16_t>(i * 97 + (address >> 15));
    sector[i * 4 + 0] = static_cast<std::uint8_t>(left & 0xFF);
    sector[i * 4 + 1] = static_cast<std::uint8_t>(left >> 8);
    sector[i * 4 + 2] = static_cast<std::uint8_t>(right & 0xFF);
    sector[i * 4 + 3] = static_cast<std::uint8_t>(right >> 8);
  }
}

std::vector<cdaudio::Frames> TrackStarts(const std::vector<Track>& tracks) {
  std::vector<cdaudio::Frames> starts;
  cdaudio::Frames at = 0;
  for (const Track& track : tracks) {
    // With pregap 150 and length 300 for two tracks, the starts are 150 and 600.
    at += track.pregap;
    starts.push_back(at);
    at += track.length;
  }
  return starts;
}

cdaudio::Frames ImageFrames(const std::vector<Track>& tracks) {
  cdaudio::Frames frames = 0;
  for (const Track& track : tracks) frames += track.pregap + track.length;
  return frames;
}

bool WriteCueImage(const std::filesystem::path& cue, const std::vector<Track>& tracks, const SectorFill& fill,
                   std::string& error) {
  std::filesystem::path bin = cue;
  bin.replace_extension(".bin");
  std::ofstream binFile(bin, std::ios::binary | std::ios::trunc);
  std::ofstream cueFile(cue, std::ios::trunc);
  if (!binFile || !cueFile) {
    error = "cannot write " + (binFile ? cue : bin).string();
    return false;
  }
  cueFile << "FILE \"" << bin.filename().string() << "\" BINARY\n";
  std::uint8_t sector[kSectorBytes];
  cdaudio::Frames at = 0;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& track = tracks[i];
    const bool audio = track.type == cdaudio::TrackType::Audio;
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    cueFile << "  TRACK " << number << (audio ? " AUDIO\n" : " MODE1/2352\n");
    if (track.pregap > 0) cueFile << "    INDEX 00 " << cdaudio::AddressText(at) << "\n";
    cueFile << "    INDEX 01 " << cdaudio::AddressText(at + track.pregap) << "\n";
    for (cdaudio::Frames f = 0; f < track.pregap + track.length; ++f, ++at) {
      if (audio) {
        // The buffer is reused and never cleared, so fill must set all kSectorBytes.
        fill(at, sector);
      } else {
        DataSector(sector);
      }
      binFile.write(reinterpret_cast<const char*>(sector), kSectorBytes);
    }
  }
  // Closing flushes buffered bytes, so a late write failure shows in the check below.
  binFile.close();
  cueFile.close();
  if (!binFile || !cueFile) {
    error = "cannot write " + cue.string();
    return false;
  }
  return true;
}

}  // namespace disc_image
