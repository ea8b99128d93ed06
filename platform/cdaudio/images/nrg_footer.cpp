/*
 * Reads the track table that a Nero image keeps at the end of the file. The last 12 bytes give the
 * footer's offset; the footer is then read into memory in one go and walked chunk by chunk up to
 * END!. Cue and track-extent chunks supply the track count, while track-extent and disc-at-once
 * chunks supply each track's type, sector size and place, which must pass one range check to be
 * kept. Results gather in a local footer that replaces the caller's once the whole walk has
 * succeeded.
 */
#include "platform/cdaudio/images/nrg_footer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <utility>

#include "platform/cdaudio/contract/sector_source.h"

namespace cdaudio {
namespace {

// Far above any real footer (99 tracks' entries and CD-TEXT take a few KiB): a footer offset
// further from the end is not to be believed.
constexpr std::uint64_t kMaxFooterBytes = 1 << 20;
constexpr std::size_t kTrailerBytes = 12;
constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kCueEntryBytes = 8;
constexpr std::size_t kEtnfEntryBytes = 20;
constexpr std::size_t kEtn2EntryBytes = 32;
// A disc-at-once chunk: a head (its size, the catalogue number, the TOC type, the first and
// last track), then per track its ISRC, sector size and mode, and three file offsets (64-bit
// in DAOX, 32-bit in DAOI).
constexpr std::size_t kDaoHeadBytes = 22;
// The three offsets follow 18 bytes of other fields: 18 + 3 * 8 = 42 here, and 18 + 3 * 4 = 30 for
// DAOI.
constexpr std::size_t kDaoxEntryBytes = 42;
constexpr std::size_t kDaoiEntryBytes = 30;
constexpr std::size_t kDaoSectorBytesAt = 12;
constexpr std::size_t kDaoModeAt = 14;
constexpr std::size_t kDaoOffsetsAt = 18;
constexpr std::uint8_t kModeMode1 = 0x00;
constexpr std::uint8_t kModeMode2Form1 = 0x02;
constexpr std::uint8_t kModeMode2 = 0x03;
constexpr std::uint8_t kModeAudio = 0x07;
constexpr std::uint8_t kModeAudioAlternative = 0x08;
constexpr std::uint8_t kModeAudioWithSubchannel = 0x10;
constexpr std::uint8_t kLeadOutTrack = 0xAA;

// A big-endian number of `count` bytes, at most 8 to fit: 00 00 01 02 gives 258. The cast keeps a
// byte past 0x7F from being sign-extended over the higher bits. The caller makes sure that at +
// count lies within `bytes`.
std::uint64_t Big(const std::string& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

bool IsAudio(std::uint8_t mode) {
  return mode == kModeAudio || mode == kModeAudioAlternative || mode == kModeAudioWithSubchannel;
}

// A track-at-once entry's sector size by its mode (a disc-at-once entry gives its own); 0
// where unknown.
std::uint32_t SectorBytesOf(std::uint8_t mode) {
  switch (mode) {
    case kModeMode1:
    case kModeMode2Form1: return 2048;
    case kModeMode2: return 2336;
    case kModeAudio: return 2352;
    default: return 0;
  }
}

// Takes a track only if index0 <= index1 <= end and its sector size is not zero, so that Pregap
// and Length neither divide by zero nor wrap around. The error numbers the track by those held so
// far.
bool Hold(const NrgTrack& track, NrgFooter& footer, std::string& error) {
  if (track.sectorBytes == 0 || track.index0 > track.index1 || track.index1 > track.end) {
    error = "its Nero footer's track " + std::to_string(footer.held.size() + 1) + " lies nowhere in the file";
    return false;
  }
  footer.held.push_back(track);
  return true;
}

}  // namespace

bool ReadNrgFooter(const std::string& path, NrgFooter& footer, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  // tellg gives -1 on failure; clamped to 0, it falls to the size test below instead of turning
  // into a huge unsigned size.
  const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (!in || size < kTrailerBytes) {
    error = "too short for a Nero image";
    return false;
  }
  std::string trailer(kTrailerBytes, '\0');
  in.seekg(static_cast<std::streamoff>(size - kTrailerBytes));
  in.read(trailer.data(), kTrailerBytes);
  std::uint64_t start = 0;
  // The NERO trailer is 8 bytes (id, 32-bit offset) and so starts at byte 4 of these 12; NER5
  // fills all 12 (id, 64-bit offset).
  if (trailer.compare(4, 4, "NERO") == 0) {
    start = Big(trailer, 8, 4);
  } else if (trailer.compare(0, 4, "NER5") == 0) {
    start = Big(trailer, 4, 8);
  } else {
    error = "no Nero footer at its end";
    return false;
  }
  // The first test keeps size - start from wrapping and leaves at least one byte of footer. In a
  // file of 1000 bytes the offset may be 987 at most.
  if (start >= size - kTrailerBytes || size - start > kMaxFooterBytes) {
    error = "its Nero footer's offset lies outside the file";
    return false;
  }
  std::string bytes(size - kTrailerBytes - start, '\0');
  in.seekg(static_cast<std::streamoff>(start));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    error = "cannot read its Nero footer";
    return false;
  }
  NrgFooter read;
  for (std::size_t at = 0; at + kChunkHeadBytes <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint64_t length = Big(bytes, at + 4, 4);
    const std::size_t body = at + kChunkHeadBytes;
    // The loop's condition puts `body` at or before the end, so the subtraction cannot wrap. Past
    // this test the entry loops may read up to body + length.
    if (length > bytes.size() - body) {
      error = "its Nero footer's " + id + " chunk runs past the footer";
      return false;
    }
    if (id == "END!") break;
    if (id == "CUEX" || id == "CUES") {
      // A track has an entry for each of its indexes, so the numbers go into a set: 0, 1, 1, 2, 2,
      // 0xAA counts two tracks. The set is new for each chunk, so several chunks add up.
      std::set<std::uint8_t> numbers;
      for (std::size_t entry = body; entry + kCueEntryBytes <= body + length; entry += kCueEntryBytes) {
        const auto number = static_cast<std::uint8_t>(bytes[entry + 1]);
        if (number != 0 && number != kLeadOutTrack) numbers.insert(number);
      }
      read.tracks += static_cast<int>(numbers.size());
    } else if (id == "ETNF" || id == "ETN2") {
      // Each track's offset and length in bytes (32-bit in ETNF, 64-bit in ETN2), then its mode.
      const std::size_t entryBytes = id == "ETNF" ? kEtnfEntryBytes : kEtn2EntryBytes;
      const int sizeBytes = id == "ETNF" ? 4 : 8;
      for (std::size_t entry = body; entry + entryBytes <= body + length; entry += entryBytes) {
        ++read.tracks;
        // The mode is a 32-bit field behind offset and length (at byte 8 in ETNF, 16 in ETN2), of
        // which the low byte is kept.
        const auto mode = static_cast<std::uint8_t>(Big(bytes, entry + 2 * sizeBytes, 4));
        NrgTrack track;
        track.type = IsAudio(mode) ? TrackType::Audio : TrackType::Data;
        track.sectorBytes = SectorBytesOf(mode);
        track.index0 = track.index1 = Big(bytes, entry, sizeBytes);
        track.end = track.index1 + Big(bytes, entry + sizeBytes, sizeBytes);
        // A track of unknown mode stays in the count but not in `held`, so `held` can be shorter
        // than `tracks`.
        if (track.sectorBytes > 0 && !Hold(track, read, error)) return false;
      }
    } else if ((id == "DAOX" || id == "DAOI") && length >= kDaoHeadBytes) {
      read.discAtOnce = true;
      const std::size_t entryBytes = id == "DAOX" ? kDaoxEntryBytes : kDaoiEntryBytes;
      const int offsetBytes = id == "DAOX" ? 8 : 4;
      // These entries do not raise `tracks`: that is left to the cue chunks, since adding both
      // would count a track twice.
      for (std::size_t entry = body + kDaoHeadBytes; entry + entryBytes <= body + length; entry += entryBytes) {
        const auto mode = static_cast<std::uint8_t>(bytes[entry + kDaoModeAt]);
        NrgTrack track;
        track.type = IsAudio(mode) ? TrackType::Audio : TrackType::Data;
        track.sectorBytes = static_cast<std::uint32_t>(Big(bytes, entry + kDaoSectorBytesAt, 2));
        track.index0 = Big(bytes, entry + kDaoOffsetsAt, offsetBytes);
        track.index1 = Big(bytes, entry + kDaoOffsetsAt + offsetBytes, offsetBytes);
        track.end = Big(bytes, entry + kDaoOffsetsAt + 2 * offsetBytes, offsetBytes);
        if (!Hold(track, read, error)) return false;
      }
    }
    at = body + length;
  }
  footer = std::move(read);
  return true;
}

}  // namespace cdaudio
