#include "tools/disc_image_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/cdaudio/contract/disc_layout.h"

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

// A Nero footer is big endian, but for one field.
void PutBig(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutChunk(std::string& footer, const char* id, const std::string& body) {
  footer += id;
  PutBig(footer, body.size(), 4);
  footer += body;
}
char Bcd(std::size_t number) { return static_cast<char>((number / 10) << 4 | (number % 10)); }

// The 2-second pregap before track 1 that a Nero disc-at-once image begins with; a
// track-at-once image stores none, nor the 2-second gap between its tracks.
constexpr cdaudio::Frames kLeadInPregap = 150;
constexpr cdaudio::Frames kTaoGap = 150;
// Nero's track modes, and its TOC types (the high byte, which libcdio also reads, stays 0).
constexpr char kNeroAudio = 0x07;
constexpr char kNeroMode1 = 0x00;
constexpr char kNeroMode1Raw = 0x05;
// A mode 1 sector's sync and header, before its user data.
constexpr int kRawHeadBytes = 16;
constexpr int kUserDataBytes = 2048;
constexpr std::uint16_t kTocAudio = 0x0000;
constexpr std::uint16_t kTocDataFirstSession = 0x0001;
// CUEX entries' control and ADR byte: ADR 1 (a position), control 4 for data.
constexpr char kCueAudio = 0x01;
constexpr char kCueData = 0x41;
constexpr char kLeadOutTrack = static_cast<char>(0xAA);

// Ends a Nero image whose sectors are written: its footer of `chunks`, one session, and the
// footer's place in the trailer.
bool FinishNrg(std::ofstream& file, const std::string& chunks, const std::filesystem::path& nrg, std::string& error) {
  const auto footerStart = static_cast<std::uint64_t>(file.tellp());
  std::string footer = chunks;
  std::string sessions;
  PutBig(sessions, 1, 4);
  PutChunk(footer, "SINF", sessions);
  PutChunk(footer, "END!", "");
  footer += "NER5";
  PutBig(footer, footerStart, 8);
  file.write(footer.data(), static_cast<std::streamsize>(footer.size()));
  file.close();
  if (!file) {
    error = "cannot write " + nrg.string();
    return false;
  }
  return true;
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

bool WriteNrgImage(const std::filesystem::path& nrg, const std::vector<Track>& tracks, const SectorFill& fill,
                   std::string& error, NrgData data) {
  std::ofstream file(nrg, std::ios::binary | std::ios::trunc);
  if (!file) {
    error = "cannot write " + nrg.string();
    return false;
  }
  const bool anyData = std::any_of(tracks.begin(), tracks.end(),
                                   [](const Track& track) { return track.type == cdaudio::TrackType::Data; });
  // CUEX: the lead-in, each track's INDEX 00 and INDEX 01, the lead-out. DAOX: each track's
  // sector size and mode, and where its INDEX 00, INDEX 01 and end lie in the file.
  std::string cues, dao;
  auto cue = [&](char controlAdr, char track, char index, cdaudio::Frames address) {
    cues += controlAdr;
    cues += track;
    cues += index;
    cues += '\0';
    PutBig(cues, static_cast<std::uint32_t>(address), 4);
  };
  cue(kCueAudio, 0, 0, -kLeadInPregap);
  dao.append(13 + 1, '\0');  // no catalogue number, and a byte of padding
  PutBig(dao, anyData ? kTocDataFirstSession : kTocAudio, 2);
  dao += static_cast<char>(tracks.empty() ? 0 : 1);
  dao += static_cast<char>(tracks.size());

  std::uint8_t sector[kSectorBytes] = {};
  cdaudio::Frames at = 0;
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    const Track& track = tracks[k];
    const bool audio = track.type == cdaudio::TrackType::Audio;
    const bool userData = !audio && data == NrgData::UserData;
    const int sectorBytes = userData ? kUserDataBytes : kSectorBytes;
    // Track 1's pregap runs from the lead-in's end, whatever part of it holds audio.
    const cdaudio::Frames lead = k == 0 ? kLeadInPregap : 0;
    const auto index0 = static_cast<std::uint64_t>(file.tellp());
    cue(audio ? kCueAudio : kCueData, Bcd(k + 1), 0, at - track.pregap - lead);
    cue(audio ? kCueAudio : kCueData, Bcd(k + 1), 1, at + track.pregap);
    std::fill(std::begin(sector), std::end(sector), std::uint8_t{0});
    for (cdaudio::Frames f = 0; f < lead; ++f) file.write(reinterpret_cast<const char*>(sector), sectorBytes);
    std::uint64_t index1 = 0;
    for (cdaudio::Frames f = 0; f < track.pregap + track.length; ++f, ++at) {
      if (f == track.pregap) index1 = static_cast<std::uint64_t>(file.tellp());
      if (audio) {
        fill(at, sector);
      } else {
        DataSector(sector);
      }
      file.write(reinterpret_cast<const char*>(userData ? sector + kRawHeadBytes : sector), sectorBytes);
    }
    if (track.length == 0) index1 = static_cast<std::uint64_t>(file.tellp());
    dao.append(12, '\0');  // no ISRC
    PutBig(dao, static_cast<std::uint64_t>(sectorBytes), 2);
    dao += audio ? kNeroAudio : userData ? kNeroMode1 : kNeroMode1Raw;
    dao.append(3, '\0');
    PutBig(dao, index0, 8);
    PutBig(dao, index1, 8);
    PutBig(dao, static_cast<std::uint64_t>(file.tellp()), 8);
  }
  cue(kCueAudio, kLeadOutTrack, 1, at);
  std::string daoChunk;
  PutLittle(daoChunk, 4 + dao.size(), 4);
  daoChunk += dao;

  std::string chunks;
  PutChunk(chunks, "CUEX", cues);
  PutChunk(chunks, "DAOX", daoChunk);
  return FinishNrg(file, chunks, nrg, error);
}

bool WriteNrgTaoImage(const std::filesystem::path& nrg, const std::vector<Track>& tracks, const SectorFill& fill,
                      std::string& error) {
  for (std::size_t k = 0; k < tracks.size(); ++k) {
    if (tracks[k].pregap != (k == 0 ? 0 : kTaoGap)) {
      error = "a track-at-once image has 150 sectors between tracks, and none before track 1";
      return false;
    }
  }
  std::ofstream file(nrg, std::ios::binary | std::ios::trunc);
  if (!file) {
    error = "cannot write " + nrg.string();
    return false;
  }
  // ETN2: each track's offset and length in the file, its mode, and its start counted
  // without the gaps.
  std::string extents;
  std::uint8_t sector[kSectorBytes];
  cdaudio::Frames at = 0;
  cdaudio::Frames stored = 0;
  for (const Track& track : tracks) {
    const bool audio = track.type == cdaudio::TrackType::Audio;
    const int sectorBytes = audio ? kSectorBytes : kUserDataBytes;
    const auto offset = static_cast<std::uint64_t>(file.tellp());
    at += track.pregap;
    for (cdaudio::Frames f = 0; f < track.length; ++f, ++at) {
      if (audio) {
        fill(at, sector);
      } else {
        DataSector(sector);
      }
      file.write(reinterpret_cast<const char*>(audio ? sector : sector + kRawHeadBytes), sectorBytes);
    }
    PutBig(extents, offset, 8);
    PutBig(extents, static_cast<std::uint64_t>(track.length) * static_cast<std::uint64_t>(sectorBytes), 8);
    PutBig(extents, static_cast<std::uint64_t>(audio ? kNeroAudio : kNeroMode1), 4);
    PutBig(extents, static_cast<std::uint64_t>(stored), 4);
    PutBig(extents, 0, 8);
    stored += track.length;
  }
  std::string chunks;
  PutChunk(chunks, "ETN2", extents);
  return FinishNrg(file, chunks, nrg, error);
}

}  // namespace disc_image
