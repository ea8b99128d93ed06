#include "platform/cdaudio/disc/disc_medium.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/cdaudio/contract/file_check.h"
#include "platform/cdaudio/contract/loaded_library.h"
#include "platform/cdaudio/disc/cdio_handle.h"
#include "platform/cdaudio/disc/disc_cdtext.h"
#include "platform/cdaudio/disc/disc_toc.h"
#include "platform/cdaudio/disc/image_probe.h"
#include "platform/cdaudio/images/nrg_footer.h"
#include "platform/cdaudio/images/sheet_files.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

constexpr int kReadAttempts = 3;
// A drive playing reads at this speed (times 1x), which keeps ahead of playback with room
// for retries, and is quieter than full speed.
constexpr int kPlaySpeed = 4;
// What asks the drive for its full speed (the kernel's sr driver sends it as 0xFFFF).
constexpr int kFullSpeed = 0;
// cdio-paranoia's retries of a read that fails before it gives a sector up.
constexpr int kParanoiaRetries = 5;

// Whether a read failed, or cdio-paranoia gave up making sure of a sector, while it made
// the sector it last returned (its callback takes no context; each thread reads its own
// medium).
thread_local bool gParanoiaFailed = false;
void NoteParanoia(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_SKIP || mode == PARANOIA_CB_READERR) gParanoiaFailed = true;
}
// What cdio_get_media_changed answers; anything else is an error.
constexpr int kMediaChanged = 1;

// Empty when the image file is a regular, readable file whose sheet (if it has one) is one
// libcdio can be given; else why not.
std::string ImageProblem(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no such disc image";
    return std::string("cannot read the disc image: ") + std::strerror(errno);
  }
  if (std::string problem = NotARegularImage(path); !problem.empty()) return problem;
  const platform::RegularFile opened = platform::OpenRegularFile(path, O_RDONLY);
  if (!opened.kind.empty()) return opened.kind + ", not a disc image";
  if (opened.fd < 0) return "cannot read the disc image: " + opened.Why();
  close(opened.fd);
  return {};
}

// A drive's tracks recorded with pre-emphasis, from the control bits of its table of
// contents, which libcdio's Linux driver does not keep.
void ReadPreEmphasis(const std::string& device, int first, DiscLayout& layout) {
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  for (std::size_t i = 0; i < layout.tracks.size(); ++i) {
    cdrom_tocentry entry{};
    entry.cdte_track = static_cast<__u8>(first + static_cast<int>(i));
    entry.cdte_format = CDROM_LBA;
    if (ioctl(fd, CDROMREADTOCENTRY, &entry) != 0) continue;
    constexpr unsigned kPreEmphasis = 0x1;
    layout.tracks[i].preEmphasis = layout.tracks[i].type == TrackType::Audio && (entry.cdte_ctrl & kPreEmphasis);
  }
  close(fd);
}

// Reads the sectors [first, last) of a Nero image into `out` (zeroed) by the footer's map.
// libcdio reads every sector of a disc-at-once image as 2352 bytes on from the lead pregap
// (wrong after a data track of 2048-byte sectors, or where sectors carry subchannel data),
// and runs a track-at-once read on across a track's end into the next one's sectors. Sectors
// of no audio track stay silent. False when a sector cannot be read whole.
bool ReadNrgAudio(int file, const std::vector<NrgTrack>& held, const DiscLayout& layout, Frames first, Frames last,
                  std::uint8_t* out) {
  bool whole = true;
  for (std::size_t k = 0; k < held.size(); ++k) {
    const NrgTrack& track = held[k];
    if (track.type != TrackType::Audio || track.sectorBytes < kSectorBytes) continue;
    const Frames start = layout.tracks[k].start;
    for (Frames sector = std::max(first, start - track.Pregap()); sector < std::min(last, start + track.Length());
         ++sector) {
      const auto offset = static_cast<off_t>(static_cast<std::int64_t>(track.index1) +
                                             static_cast<std::int64_t>(sector - start) * track.sectorBytes);
      std::uint8_t* into = out + (sector - first) * kSectorBytes;
      if (pread(file, into, kSectorBytes, offset) != kSectorBytes) {
        std::memset(into, 0, kSectorBytes);
        whole = false;
      }
    }
  }
  return whole;
}

}  // namespace

struct DiscMedium::Handle {
  CdioPtr cdio;
  // The speed the drive was last asked for (once a disc, and again when it changes); -1
  // before the first.
  int speedAsked = -1;
  // A drive's audio is read through cdio-paranoia, which checks overlapping reads against
  // each other and so undoes a drive's jitter; `paranoiaNext` is where it reads next.
  struct CddaCloser {
    void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
  };
  struct ParanoiaFreer {
    void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
  };
  // Declared after `cdio`, so that they go before it.
  std::unique_ptr<cdrom_drive_t, CddaCloser> paranoiaDrive{};
  std::unique_ptr<cdrom_paranoia_t, ParanoiaFreer> paranoia{};
  Frames paranoiaNext = -1;

  void StartParanoia() {
    paranoiaDrive.reset(cdio_cddap_identify_cdio(cdio.get(), CDDA_MESSAGE_FORGETIT, nullptr));
    if (!paranoiaDrive || cdio_cddap_open(paranoiaDrive.get()) != 0) {
      paranoiaDrive.reset();
      return;
    }
    // A read that fails is paranoia's to retry, not the layer below's (which tries a failing
    // sector thirty times).
    paranoiaDrive->error_retry = 0;
    RestartParanoia();
  }
  // After reads fail, paranoia is left alone until plain reads succeed again, and then made
  // anew: reading on from a cache that holds the failed reads, it reads memory it freed.
  bool paranoiaStale = false;
  void RestartParanoia() {
    paranoia.reset(cdio_paranoia_init(paranoiaDrive.get()));
    // Every check, but a sector it cannot make sure of is given up, not tried for ever.
    if (paranoia) cdio_paranoia_modeset(paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    paranoiaNext = -1;
    paranoiaStale = false;
  }
  // A Nero image's tracks, and the image, read by ReadNrgAudio.
  std::vector<NrgTrack> held;
  int file = -1;
  ~Handle() {
    if (file >= 0) close(file);
  }
};

namespace {

// One sector read as it comes, tried a few times; silence when it never reads.
bool ReadSectorPlain(CdIo_t* cdio, Frames sector, std::uint8_t* into) {
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (cdio_read_audio_sectors(cdio, into, static_cast<lsn_t>(sector), 1) == DRIVER_OP_SUCCESS) return true;
  }
  std::memset(into, 0, kSectorBytes);
  return false;
}

}  // namespace

DiscMedium::DiscMedium(Kind kind, std::unique_ptr<Handle> handle) : kind_(kind), handle_(std::move(handle)) {}
DiscMedium::~DiscMedium() = default;

void DiscMedium::SetImageCheckInChild(bool inChild) { CheckImagesInChild(inChild); }

std::string DiscMedium::Stamp(const std::string& image) {
  auto text = [](const FileStamp& s) {
    return std::to_string(s.error) + ':' + std::to_string(s.device) + ':' + std::to_string(s.inode) + ':' +
           std::to_string(s.size) + ':' + std::to_string(s.modified) + ':' + std::to_string(s.changed) + ';';
  };
  // The folder changes when a file is put in it, deleted or renamed, whatever its name.
  std::string stamp = text(StampOf(image)) + text(StampOf(std::filesystem::path(image).parent_path().string()));
  struct stat info {};
  // Only a regular file is read for the names it holds; a FIFO would block.
  if (stat(image.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    for (const SheetFile& file : SheetFiles(image, SheetOf(image))) stamp += text(StampOf(file.path));
  }
  return stamp;
}

std::unique_ptr<DiscMedium> DiscMedium::Open(const std::string& source, Kind kind, std::string& error) {
  if (!LoadLibcdio(error)) return nullptr;
  QuietLibcdio();
  TakeLog();
  const Sheet sheet = SheetOf(source);
  NrgFooter nrg;
  if (kind == Kind::Image) {
    if (error = ImageProblem(source); !error.empty()) return nullptr;
    // libcdio reads a Nero footer without checking it: past its end, or, with no tracks or
    // more than 99, outside its own table.
    if (sheet == Sheet::Nrg) {
      if (!ReadNrgFooter(source, nrg, error)) {
        error = "cannot read the disc image (" + error + ")";
        return nullptr;
      }
      if (nrg.tracks == 0 || nrg.tracks > kMaxTracks) {
        error = std::string("malformed disc image: ") + (nrg.tracks == 0 ? "no tracks" : "more than 99 tracks");
        return nullptr;
      }
    }
    if (ImagesCheckedInChild()) {
      if (error = ChildCheckProblem(source, sheet, Stamp(source)); !error.empty()) return nullptr;
    }
  } else if (std::error_code missing; !std::filesystem::exists(source, missing)) {
    error = "no such drive";
    return nullptr;
  }
  CdioPtr cdio = kind == Kind::Image ? OpenImage(source, sheet) : OpenDevice(source);
  if (!cdio) {
    const std::string why = TakeLog();
    error = kind == Kind::Image ? "cannot read the disc image" : "cannot open the drive";
    if (!why.empty()) error += " (" + platform::ShownName(why) + ")";
    return nullptr;
  }
  auto opened = std::make_unique<Handle>();
  opened->cdio = std::move(cdio);
  std::unique_ptr<DiscMedium> medium(new DiscMedium(kind, std::move(opened)));
  if (!ReadLayout(medium->handle_->cdio.get(), kind, nrg, medium->layout_, error)) {
    error =
        kind == Kind::Image ? ImageLayoutProblem(source, sheet, medium->layout_, error) : "unreadable disc: " + error;
    return nullptr;
  }
  if (!nrg.held.empty() && nrg.held.size() == medium->layout_.tracks.size()) {
    medium->handle_->file = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (medium->handle_->file < 0) {
      error = std::string("cannot read the disc image: ") + std::strerror(errno);
      return nullptr;
    }
    medium->handle_->held = std::move(nrg.held);
  } else if (kind == Kind::Image) {
    // Without the footer's map libcdio reads the image: whatever it cannot read is cut short.
    error = CutShortProblem(medium->handle_->cdio.get(), source, sheet, medium->layout_);
    if (!error.empty()) return nullptr;
  }
  if (kind == Kind::Drive) {
    ReadPreEmphasis(source, cdio_get_first_track_num(medium->handle_->cdio.get()), medium->layout_);
    medium->handle_->StartParanoia();
    medium->MediaChanged();  // the disc just read is not a change
  }
  CdIo_t* handle = medium->handle_->cdio.get();
  medium->text_ = ReadCdText(handle, cdio_get_first_track_num(handle), static_cast<int>(medium->layout_.tracks.size()));
  return medium;
}

bool DiscMedium::ReadAudio(Frames address, int count, std::uint8_t* out) {
  CdIo_t* cdio = handle_->cdio.get();
  // libcdio does not refuse every read past an image's end, so the bounds are ours.
  const Frames first = std::max<Frames>(address, 0);
  const Frames last = std::min<Frames>(address + count, layout_.leadOut);
  // libcdio answers a read that an image file cut short ends early as a success, leaving
  // the rest of `out` as it was: that rest must be silence, not what was there before.
  std::memset(out, 0, static_cast<std::size_t>(count) * kSectorBytes);
  if (first >= last) return false;
  std::uint8_t* at = out + (first - address) * kSectorBytes;
  if (handle_->file >= 0) {
    return ReadNrgAudio(handle_->file, handle_->held, layout_, first, last, at) && first == address &&
           last == address + count;
  }
  const auto sectors = static_cast<std::uint32_t>(last - first);
  if (const int speed = fullSpeed_ ? kFullSpeed : kPlaySpeed; kind_ == Kind::Drive && handle_->speedAsked != speed) {
    // Not every drive can be slowed; one that cannot plays at its own speed.
    cdio_set_speed(cdio, speed);
    handle_->speedAsked = speed;
  }
  if (handle_->paranoia && handle_->paranoiaStale) {
    bool whole = first == address && last == address + count;
    for (Frames sector = first; sector < last; ++sector) {
      if (!ReadSectorPlain(cdio, sector, out + (sector - address) * kSectorBytes)) whole = false;
    }
    if (whole) handle_->RestartParanoia();
    return whole;
  }
  if (cdrom_paranoia_t* paranoia = handle_->paranoia.get()) {
    bool whole = first == address && last == address + count;
    Frames sector = first;
    for (; sector < last; ++sector) {
      if (sector != handle_->paranoiaNext) cdio_paranoia_seek(paranoia, static_cast<std::int32_t>(sector), SEEK_SET);
      gParanoiaFailed = false;
      const std::int16_t* samples = cdio_paranoia_read_limited(paranoia, NoteParanoia, kParanoiaRetries);
      handle_->paranoiaNext = sector + 1;
      if (!samples || gParanoiaFailed) break;
      std::memcpy(out + (sector - address) * kSectorBytes, samples, kSectorBytes);
    }
    // Where reads fail, what paranoia made of them is not trusted: the rest of the run is
    // read as it comes, a sector alone, so one bad sector costs only itself; paranoia starts
    // afresh once reads succeed again.
    if (sector < last) handle_->paranoiaStale = true;
    for (; sector < last; ++sector) {
      if (!ReadSectorPlain(cdio, sector, out + (sector - address) * kSectorBytes)) whole = false;
    }
    return whole;
  }
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (cdio_read_audio_sectors(cdio, at, static_cast<lsn_t>(first), sectors) == DRIVER_OP_SUCCESS) {
      return first == address && last == address + count;
    }
  }
  // Sector by sector, so one bad sector costs only its own 1/75 s.
  bool whole = first == address && last == address + count;
  for (Frames sector = first; sector < last; ++sector) {
    if (!ReadSectorPlain(cdio, sector, out + (sector - address) * kSectorBytes)) whole = false;
  }
  return whole;
}

bool DiscMedium::MediaChanged() {
  if (kind_ == Kind::Image) return false;
  // A drive that fails to say (one unplugged, say) may hold another disc, or be gone: the
  // disc is read again. Only a driver that cannot tell at all keeps the disc.
  const int changed = cdio_get_media_changed(handle_->cdio.get());
  return changed == kMediaChanged || (changed < 0 && changed != DRIVER_OP_UNSUPPORTED);
}

}  // namespace cdaudio
