#pragma once
// Writes an audio-CD image as a CUE sheet and one BIN file of raw 2352-byte sectors, or as a
// Nero image. The demo disc, the tests and the benchmarks make their discs with it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/cdaudio/contract/drive.h"

namespace disc_image {

inline constexpr int kSectorBytes = 2352;

struct Track {
  cdaudio::TrackType type = cdaudio::TrackType::Audio;
  cdaudio::Frames length = 0;
  // The pregap (INDEX 00) before the track; an audio track's is filled like the track.
  cdaudio::Frames pregap = 0;
};

// Fills one audio sector at `address` (frames from the start of the BIN file) with 588
// stereo samples, 16-bit little endian.
using SectorFill = std::function<void(cdaudio::Frames address, std::uint8_t* sector)>;

// A fill whose every sample differs from its neighbours' and tells its own address, so
// any byte that reaches an output can be traced to its place on the disc.
void AddressFill(cdaudio::Frames address, std::uint8_t* sector);

// Writes `cue` and, beside it, the BIN file of the same stem. False, with `error`, when a
// file cannot be written.
bool WriteCueImage(const std::filesystem::path& cue, const std::vector<Track>& tracks, const SectorFill& fill,
                   std::string& error);

// How a Nero image holds a data track: its sectors raw (2352 bytes, Nero's mode 1 raw), or
// their 2048 bytes of user data alone (mode 1).
enum class NrgData { Raw, UserData };

// Writes `nrg` as a Nero disc-at-once image (NER5 footer; CUEX, DAOX, SINF and END! chunks):
// track 1's lead-in pregap of silence, then every sector of the disc, audio 2352 bytes little
// endian. False, with `error`, when it cannot be written.
bool WriteNrgImage(const std::filesystem::path& nrg, const std::vector<Track>& tracks, const SectorFill& fill,
                   std::string& error, NrgData data = NrgData::Raw);
// Writes `nrg` as a Nero track-at-once image (ETN2 chunk): each track's sectors alone, data
// as mode 1 user data. The gaps are not stored, so every track after the first must have a
// pregap of 150 sectors and the first none; false, with `error`, for any other disc.
bool WriteNrgTaoImage(const std::filesystem::path& nrg, const std::vector<Track>& tracks, const SectorFill& fill,
                      std::string& error);

// Where each track's INDEX 01 falls, and the end: what a reader of the image should see.
std::vector<cdaudio::Frames> TrackStarts(const std::vector<Track>& tracks);
cdaudio::Frames ImageFrames(const std::vector<Track>& tracks);

}  // namespace disc_image
