#include "platform/cdaudio/disc/disc_toc.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/user_file.h"

namespace cdaudio {
namespace {

// libcdio takes a TOC's explicit lengths as they are written, and answers a read past the
// end of a data file cut short with a failure or with the buffer left as it was. So a sector
// is there when a read of it succeeds and changes every byte of a filled buffer's pattern.
bool SectorIsThere(CdIo_t* cdio, Frames sector) {
  constexpr std::uint8_t kUnread = 0xA5;
  std::uint8_t bytes[kSectorBytes];
  std::memset(bytes, kUnread, sizeof bytes);
  if (cdio_read_audio_sectors(cdio, bytes, static_cast<lsn_t>(sector), 1) != DRIVER_OP_SUCCESS) return false;
  return std::any_of(std::begin(bytes), std::end(bytes), [](std::uint8_t b) { return b != kUnread; });
}

}  // namespace

// `nrg` is a Nero image's footer as we read it (empty for any other disc).
bool ReadLayout(CdIo_t* cdio, SectorSource::Kind kind, const NrgFooter& nrg, DiscLayout& layout, std::string& error) {
  const track_t first = cdio_get_first_track_num(cdio);
  const track_t count = cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    error = "no table of contents";
    return false;
  }
  if (count > kMaxTracks || first + count - 1 > CDIO_CD_MAX_TRACKS) {
    error = "more than 99 tracks";
    return false;
  }
  const lsn_t leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN) {
    error = "no lead-out";
    return false;
  }
  layout.tracks.clear();
  layout.leadOut = leadOut;
  const std::vector<NrgTrack>& held = nrg.held;
  const bool mapped = held.size() == static_cast<std::size_t>(count);
  for (int i = 0; i < count; ++i) {
    const auto number = static_cast<track_t>(first + i);
    const lsn_t start = cdio_get_track_lsn(cdio, number);
    if (start == CDIO_INVALID_LSN) {
      error = "track " + std::to_string(i + 1) + " has no start";
      return false;
    }
    TrackInfo info;
    info.type = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO ? TrackType::Audio : TrackType::Data;
    // libcdio gives every track of a disc-at-once image the first track's mode.
    if (mapped) info.type = held[static_cast<std::size_t>(i)].type;
    info.start = start;
    layout.tracks.push_back(info);
  }
  for (int i = 0; i < count; ++i) {
    TrackInfo& track = layout.tracks[static_cast<std::size_t>(i)];
    Frames end = layout.leadOut;
    if (i + 1 < count) {
      const TrackInfo& next = layout.tracks[static_cast<std::size_t>(i) + 1];
      end = next.start;
      // An image knows where the next track's pregap begins; a drive's table of contents
      // does not, except for the gap between sessions.
      lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(first + i + 1));
      // libcdio counts a disc-at-once image's pregaps in the first track's sector size, and
      // knows none in a track-at-once image, where the gap begins as the file's track ends.
      if (mapped && nrg.discAtOnce) {
        pregap = static_cast<lsn_t>(next.start - held[static_cast<std::size_t>(i) + 1].Pregap());
      } else if (mapped) {
        pregap = static_cast<lsn_t>(track.start + held[static_cast<std::size_t>(i)].Length());
      }
      if (pregap != CDIO_INVALID_LSN && pregap > track.start && pregap < end) {
        end = pregap;
      } else if (kind == SectorSource::Kind::Drive && track.type == TrackType::Audio && next.type == TrackType::Data &&
                 end - track.start > kSessionGapFrames) {
        end -= kSessionGapFrames;
      }
    }
    track.length = end - track.start;
  }
  // An image's pregaps as a drive gives them: an audio track's in the track before it.
  layout.LengthsAsADriveReadsThem();
  error = layout.Problem();
  return error.empty();
}

// Why an image's layout cannot be: a data file shorter than its sheet says is the usual
// cause, and the file is named.
std::string ImageLayoutProblem(const std::string& source, Sheet sheet, const DiscLayout& layout,
                               const std::string& problem) {
  const auto beyond = std::find_if(layout.tracks.begin(), layout.tracks.end(),
                                   [&](const TrackInfo& track) { return track.start >= layout.leadOut; });
  if (beyond == layout.tracks.end()) return "malformed disc image: " + problem;
  const std::vector<SheetFile> files = SheetFiles(source, sheet);
  const std::string data = platform::ShownName(files.empty() ? source : files.back().path);
  const std::string track = "track " + std::to_string(beyond - layout.tracks.begin() + 1);
  if (layout.leadOut <= 0) {
    return "its data file " + data + " holds no audio, not even " + track + " (make or copy the image again)";
  }
  return "its data file " + data + " ends at " + AddressText(layout.leadOut) + ", before " + track + " starts at " +
         AddressText(beyond->start) + ": the file is cut short (make or copy the image again)";
}

// Empty, or why an image's audio tracks are not all in its data files: the first track whose
// last sector is missing, and where the data really ends.
std::string CutShortProblem(CdIo_t* cdio, const std::string& source, Sheet sheet, const DiscLayout& layout) {
  for (std::size_t t = 0; t < layout.tracks.size(); ++t) {
    const TrackInfo& track = layout.tracks[t];
    if (track.type != TrackType::Audio || track.length <= 0 || SectorIsThere(cdio, track.start + track.length - 1)) {
      continue;
    }
    // The sectors before `end` are there (the track before ended whole); sector `missing` is not.
    Frames end = t == 0 ? 0 : layout.tracks[t - 1].start + layout.tracks[t - 1].length;
    Frames missing = track.start + track.length - 1;
    while (end < missing) {
      const Frames middle = end + (missing - end) / 2;
      if (SectorIsThere(cdio, middle)) {
        end = middle + 1;
      } else {
        missing = middle;
      }
    }
    std::vector<std::string> paths;
    for (const SheetFile& file : SheetFiles(source, sheet)) {
      if (std::find(paths.begin(), paths.end(), file.path) == paths.end()) paths.push_back(file.path);
    }
    const std::string data = paths.size() == 1 ? "its data file " + platform::ShownName(paths.front()) : "its data";
    const std::string which = "track " + std::to_string(t + 1);
    if (end <= track.start) {
      return data + " ends at " + AddressText(end) + ", before " + which + " starts at " + AddressText(track.start) +
             ": the file is cut short (make or copy the image again)";
    }
    return data + " ends at " + AddressText(end) + ", inside " + which + ", which ends at " +
           AddressText(track.start + track.length) + ": the file is cut short (make or copy the image again)";
  }
  return {};
}

}  // namespace cdaudio
