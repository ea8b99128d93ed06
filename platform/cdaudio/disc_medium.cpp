#include "platform/cdaudio/disc_medium.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/cdaudio/disc_cdtext.h"
#include "platform/cdaudio/file_check.h"
#include "platform/cdaudio/loaded_library.h"
#include "platform/cdaudio/nrg_footer.h"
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
// What mmc_get_tray_status and cdio_get_media_changed answer; anything else is an error.
constexpr int kTrayClosed = 0;
constexpr int kTrayOpen = 1;
constexpr int kMediaChanged = 1;
// On a disc with a second (data) session the audio session ends with a lead-out and the
// next begins with a lead-in and a pregap: the last audio track's length excludes them.
constexpr Frames kSessionGapFrames = 11400;

// libcdio reports on standard error by default; we say one line of our own instead, so
// its last message is kept to explain the fault.
std::mutex gLogMutex;
std::string gLastLog;

void KeepLog(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN) return;
  // One line of ours holds it, so its own line breaks go.
  std::string line;
  for (const char* c = message; *c; ++c) {
    const bool space = std::isspace(static_cast<unsigned char>(*c));
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : *c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::lock_guard lock(gLogMutex);
  gLastLog = std::move(line);
}

// Whether libcdio is there to call; where it is not, opening a medium says why and the door's
// helpers answer as for a drive they cannot reach.
bool LibcdioLoaded() {
  std::string missing;
  return LoadLibcdio(missing);
}

void QuietLibcdio() {
  static std::once_flag once;
  std::call_once(once, [] { cdio_log_set_handler(KeepLog); });
}

std::string TakeLog() {
  std::lock_guard lock(gLogMutex);
  std::string message = std::move(gLastLog);
  gLastLog.clear();
  return message;
}

struct CdioDeleter {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioDeleter>;

// Cue sheets and TOC files, whose files are stamped: none comes near these sizes, so a file
// past them is no sheet and names nothing.
constexpr std::uintmax_t kMaxSheetFileBytes = 256 * 1024;
constexpr std::size_t kMaxSheetLineBytes = 2048;

enum class Sheet { Cue, Toc, Nrg, Unknown };

Sheet SheetOf(const std::string& path) {
  std::string name = path;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.ends_with(".cue")) return Sheet::Cue;
  if (name.ends_with(".toc")) return Sheet::Toc;
  if (name.ends_with(".nrg")) return Sheet::Nrg;
  return Sheet::Unknown;
}

// Cue sheets and TOC files have readers of their own; libcdio reads NRG images only.
CdioPtr OpenImage(const std::string& path, Sheet sheet) {
  return sheet == Sheet::Nrg ? CdioPtr(cdio_open_nrg(path.c_str())) : nullptr;
}

// A file of sectors that a cue sheet or TOC names, as the user wrote it and where it is.
struct SheetFile {
  int line = 0;
  std::string name;
  std::string path;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// The files a sheet names (cue: FILE; TOC: FILE, AUDIOFILE, DATAFILE), each taken from the
// sheet's own folder, as the user means it. A name is quoted (in a cue sheet with ' too), or
// one word.
std::vector<SheetFile> SheetFiles(const std::string& sheet, Sheet type) {
  std::vector<SheetFile> files;
  if (type != Sheet::Cue && type != Sheet::Toc) return files;
  std::error_code tooLong;
  if (std::filesystem::file_size(sheet, tooLong) > kMaxSheetFileBytes || tooLong) return files;
  const std::filesystem::path folder = std::filesystem::path(sheet).parent_path();
  std::ifstream in(sheet, std::ios::binary);
  std::string line;
  for (int number = 1; std::getline(in, line) && line.size() <= kMaxSheetLineBytes; ++number) {
    line.resize(std::strlen(line.c_str()));
    if (type == Sheet::Toc) line = line.substr(0, line.find("//"));
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r') ++end;
    const std::string keyword = Upper(line.substr(at, end - at));
    const bool names = keyword == "FILE" || (type == Sheet::Toc && (keyword == "AUDIOFILE" || keyword == "DATAFILE"));
    if (!names) continue;
    at = end;
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::string name;
    if (at < line.size() && (line[at] == '"' || (type == Sheet::Cue && line[at] == '\''))) {
      const std::size_t close = line.find(line[at], at + 1);
      name = line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1);
    } else {
      end = at;
      while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r') ++end;
      name = line.substr(at, end - at);
    }
    if (name.empty()) continue;
    const std::filesystem::path given(name);
    files.push_back({number, name, (given.is_absolute() ? given : folder / given).string()});
  }
  return files;
}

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

CdioPtr OpenDevice(const std::string& device) { return CdioPtr(cdio_open(device.c_str(), DRIVER_DEVICE)); }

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

// `nrg` is a Nero image's footer as we read it (empty for any other disc).
bool ReadLayout(CdIo_t* cdio, DiscMedium::Kind kind, const NrgFooter& nrg, DiscLayout& layout, std::string& error) {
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
      } else if (kind == DiscMedium::Kind::Drive && track.type == TrackType::Audio && next.type == TrackType::Data &&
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

// libcdio's image readers crash on some malformed files, so an image is first opened in a child
// process, and only one that came through there is opened here. A clean refusal there is
// left for the open here to explain.
enum class Probe { Passed, Crashed, TimedOut };
constexpr int kProbeRefused = 3;
constexpr unsigned kProbeSeconds = 5;

std::atomic<bool> gProbeInChild{true};

// Images whose check ran out of time, with their stamp then: such a check holds its caller
// for the whole limit, so it is not run again until the image changes.
std::mutex gTimedOutMutex;
std::map<std::string, std::string> gTimedOut;

std::string TimedOutProblem() {
  return "reading the disc image took longer than " + std::to_string(kProbeSeconds) +
         " s (is it on a slow or stalled mount?); it is tried again once the file changes";
}

void IgnoreLog(cdio_log_level_t, const char[]) {}

[[noreturn]] void ProbeInChild(const std::string& path, Sheet sheet) {
  // A crash here is an answer, not a fault: no core dump, no crash report, no handler of
  // the parent's; and a reader that hangs is stopped.
  prctl(PR_SET_DUMPABLE, 0);
  for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(number, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  alarm(kProbeSeconds);
  cdio_log_set_handler(IgnoreLog);

  CdioPtr cdio = OpenImage(path, sheet);
  DiscLayout layout;
  std::string error;
  _exit(cdio && ReadLayout(cdio.get(), DiscMedium::Kind::Image, NrgFooter{}, layout, error) ? 0 : kProbeRefused);
}

Probe ProbeImage(const std::string& path, Sheet sheet) {
  const pid_t child = fork();
  // Without a child to spare the image is opened unprobed, as it would be anyway.
  if (child < 0) return Probe::Passed;
  if (child == 0) ProbeInChild(path, sheet);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Probe::Passed;
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return Probe::TimedOut;
  const bool answered = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kProbeRefused);
  return answered ? Probe::Passed : Probe::Crashed;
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

void DiscMedium::SetImageCheckInChild(bool inChild) { gProbeInChild = inChild; }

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

std::string DiscMedium::DriveProblem(const std::string& device) {
  struct stat info {};
  if (stat(device.c_str(), &info) != 0) {
    if (errno == ENOENT) return "no such drive (is it plugged in?)";
    return std::string("cannot look at the drive: ") + std::strerror(errno);
  }
  if (!S_ISBLK(info.st_mode)) return KindOfFile(info) + ", not a CD drive";
  // A drive opens without a disc in it when asked not to wait for one.
  const int fd = open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::string problem = std::string("cannot open the drive: ") + std::strerror(error);
    if (error == EACCES) problem += " (is your user in the drive's group, such as cdrom?)";
    return problem;
  }
  const bool cdrom = ioctl(fd, CDROM_GET_CAPABILITY, 0) >= 0;
  close(fd);
  if (!cdrom) return "a block device that is not a CD drive";
  return {};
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
    if (gProbeInChild) {
      const std::string stamp = Stamp(source);
      {
        std::lock_guard lock(gTimedOutMutex);
        if (const auto found = gTimedOut.find(source); found != gTimedOut.end() && found->second == stamp) {
          error = TimedOutProblem();
          return nullptr;
        }
      }
      switch (ProbeImage(source, sheet)) {
        case Probe::Passed: break;
        case Probe::Crashed: error = "malformed disc image: libcdio cannot read it"; return nullptr;
        case Probe::TimedOut: {
          std::lock_guard lock(gTimedOutMutex);
          gTimedOut[source] = stamp;
          error = TimedOutProblem();
          return nullptr;
        }
      }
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

DiscMedium::TrayState DiscMedium::Tray(const std::string& device) {
  if (!LibcdioLoaded()) return TrayState::Unknown;
  QuietLibcdio();
  CdioPtr cdio = OpenDevice(device);
  if (!cdio) return TrayState::Unknown;
  switch (mmc_get_tray_status(cdio.get())) {
    case kTrayClosed: return TrayState::Closed;
    case kTrayOpen: return TrayState::Open;
    default: return TrayState::Unknown;
  }
}

bool DiscMedium::Eject(const std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  // A player (ours, or another) may have locked the door while playing.
  if (CdioPtr cdio = OpenDevice(device)) {
    mmc_prevent_allow_medium_removal(cdio.get(), false, false, 0);
  }
  return cdio_eject_media_drive(device.c_str()) == DRIVER_OP_SUCCESS;
}

bool DiscMedium::CloseTray(const std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  driver_id_t driver = DRIVER_DEVICE;
  return cdio_close_tray(device.c_str(), &driver) == DRIVER_OP_SUCCESS;
}

bool FindDefaultCdDrive(std::string& device) {
  if (!LibcdioLoaded()) return false;
  QuietLibcdio();
  char* name = cdio_get_default_device(nullptr);
  if (!name) return false;
  device = name;
  cdio_free(name);
  return true;
}

}  // namespace cdaudio
