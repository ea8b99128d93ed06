#include "platform/cdaudio/disc_medium.h"

#include "platform/cdaudio/disc_cdtext.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/cdaudio/toc_sheet.h"

namespace cdaudio {
namespace {

constexpr int kReadAttempts = 3;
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

// libcdio 2.1's cue parser reads and writes outside its track table when the track numbers
// do not run on one by one from 1 (a TRACK 82 before a TRACK 01, or a first TRACK 70, crash
// it), so a sheet is looked over first: tracks numbered 1 to 99 in order, as on every disc.
constexpr std::uintmax_t kMaxCueSheetBytes = 256 * 1024;
// libcdio reads a sheet in pieces of 4095 bytes, so a longer line would hide a second one
// from the look above; no real line comes near this.
constexpr std::size_t kMaxCueLineBytes = 2048;

std::string CueSheetProblem(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return "cannot read the cue sheet";
  if (size > kMaxCueSheetBytes) return "the cue sheet is too long to be one";
  std::ifstream in(path, std::ios::binary);
  std::string line;
  int previous = 0;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (line.size() > kMaxCueLineBytes) return "line " + std::to_string(lineNumber) + " is too long";
    // libcdio reads a line as a C string: it ends at the first NUL.
    line.resize(std::strlen(line.c_str()));
    std::istringstream words(line);
    std::string keyword;
    std::string number;
    if (!(words >> keyword)) continue;
    std::transform(keyword.begin(), keyword.end(), keyword.begin(), [](unsigned char c) { return std::toupper(c); });
    if (keyword != "TRACK") continue;
    words >> number;
    int value = 0;
    const bool digits = !number.empty() && number.size() <= 2 &&
                        std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
    if (digits) value = std::stoi(number);
    if (!digits || value != previous + 1) {
      return "line " + std::to_string(lineNumber) + ": track numbers must run 1 to 99 in order";
    }
    previous = value;
  }
  // libcdio also loses the FILE name of a sheet without tracks, at every try.
  if (previous == 0) return "no tracks";
  return {};
}

// `named` is the image's own name where `path` is a copy of it (see TocForLibcdio).
CdioPtr OpenImage(const std::string& path, const std::string& named) {
  // libcdio's guess by file name would also accept a device; an image is opened by its kind.
  std::string name = named;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.ends_with(".cue")) return CdioPtr(cdio_open_bincue(path.c_str()));
  if (name.ends_with(".toc")) return CdioPtr(cdio_open_cdrdao(path.c_str()));
  if (name.ends_with(".nrg")) return CdioPtr(cdio_open_nrg(path.c_str()));
  return nullptr;
}

CdioPtr OpenDevice(const std::string& device) { return CdioPtr(cdio_open(device.c_str(), DRIVER_DEVICE)); }

bool ReadLayout(CdIo_t* cdio, DiscMedium::Kind kind, DiscLayout& layout, std::string& error) {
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
  for (int i = 0; i < count; ++i) {
    const auto number = static_cast<track_t>(first + i);
    const lsn_t start = cdio_get_track_lsn(cdio, number);
    if (start == CDIO_INVALID_LSN) {
      error = "track " + std::to_string(i + 1) + " has no start";
      return false;
    }
    TrackInfo info;
    info.type = cdio_get_track_format(cdio, number) == TRACK_FORMAT_AUDIO ? TrackType::Audio : TrackType::Data;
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
      const lsn_t pregap = cdio_get_track_pregap_lsn(cdio, static_cast<track_t>(first + i + 1));
      if (pregap != CDIO_INVALID_LSN && pregap > track.start && pregap < end) {
        end = pregap;
      } else if (kind == DiscMedium::Kind::Drive && track.type == TrackType::Audio && next.type == TrackType::Data &&
                 end - track.start > kSessionGapFrames) {
        end -= kSessionGapFrames;
      }
    }
    track.length = end - track.start;
  }
  error = layout.Problem();
  return error.empty();
}

// libcdio's image readers crash on some malformed files (its TOC reader divides by zero on
// a track with no mode whose FILE is a folder), so an image is first opened in a child
// process, and only one that came through there is opened here. A clean refusal there is
// left for the open here to explain.
enum class Probe { Passed, Crashed };
constexpr int kProbeRefused = 3;
constexpr unsigned kProbeSeconds = 5;

void IgnoreLog(cdio_log_level_t, const char[]) {}

[[noreturn]] void ProbeInChild(const std::string& path, const std::string& named) {
  // A crash here is an answer, not a fault: no core dump, no crash report, no handler of
  // the parent's; and a reader that hangs is stopped.
  prctl(PR_SET_DUMPABLE, 0);
  for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGALRM}) std::signal(number, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  alarm(kProbeSeconds);
  cdio_log_set_handler(IgnoreLog);

  CdioPtr cdio = OpenImage(path, named);
  DiscLayout layout;
  std::string error;
  _exit(cdio && ReadLayout(cdio.get(), DiscMedium::Kind::Image, layout, error) ? 0 : kProbeRefused);
}

Probe ProbeImage(const std::string& path, const std::string& named) {
  const pid_t child = fork();
  // Without a child to spare the image is opened unprobed, as it would be anyway.
  if (child < 0) return Probe::Passed;
  if (child == 0) ProbeInChild(path, named);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Probe::Passed;
  }
  const bool answered = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kProbeRefused);
  return answered ? Probe::Passed : Probe::Crashed;
}

}  // namespace

struct DiscMedium::Handle {
  CdioPtr cdio;
  // A TOC image's tracks whose audio is stored big endian (see toc_sheet.h).
  std::vector<bool> bigEndian;
};

namespace {

// A TOC file as libcdio can read it: the file itself, or where it says SWAP, which libcdio
// refuses, a copy without that word. libcdio opens a TOC only by a name ending in "toc", so
// the copy is a temporary file, gone once libcdio has read it. Its file names read as they
// would from the file itself, since libcdio takes them from the working folder either way.
class TocForLibcdio {
 public:
  TocForLibcdio(const std::string& path, std::vector<bool>& bigEndian) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    TocByteOrder order = ReadTocByteOrder(text.str());
    bigEndian = std::move(order.bigEndian);
    if (!order.swapWritten) return;
    std::error_code failed;
    std::string name = (std::filesystem::temp_directory_path(failed) / "tivral-XXXXXX.toc").string();
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) return;
    copy_ = name;
    const std::string& copy = order.forLibcdio;
    const bool written = write(fd, copy.data(), copy.size()) == static_cast<ssize_t>(copy.size());
    close(fd);
    if (written) path_ = copy_;
  }
  ~TocForLibcdio() {
    if (!copy_.empty()) unlink(copy_.c_str());
  }
  TocForLibcdio(const TocForLibcdio&) = delete;
  TocForLibcdio& operator=(const TocForLibcdio&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string copy_;
};

// libcdio hands a raw TOC file's big-endian audio on as stored; the output takes little endian.
void SwapBigEndianSectors(const DiscLayout& layout, const std::vector<bool>& bigEndian, Frames address, int count,
                          std::uint8_t* out) {
  std::size_t track = 0;
  for (Frames sector = address; sector < address + count; ++sector) {
    // A sector belongs to the track whose stretch, its pregap included, holds it.
    while (track + 1 < layout.tracks.size() && sector >= layout.tracks[track].start + layout.tracks[track].length) {
      ++track;
    }
    if (sector < 0 || track >= bigEndian.size() || !bigEndian[track]) continue;
    std::uint8_t* bytes = out + (sector - address) * kSectorBytes;
    for (int i = 0; i < kSectorBytes; i += 2) std::swap(bytes[i], bytes[i + 1]);
  }
}

}  // namespace

DiscMedium::DiscMedium(Kind kind, std::unique_ptr<Handle> handle) : kind_(kind), handle_(std::move(handle)) {}
DiscMedium::~DiscMedium() = default;

std::unique_ptr<DiscMedium> DiscMedium::Open(const std::string& source, Kind kind, std::string& error) {
  QuietLibcdio();
  TakeLog();
  if (std::error_code missing; !std::filesystem::exists(source, missing)) {
    error = kind == Kind::Image ? "no such disc image" : "no such drive";
    return nullptr;
  }
  std::string lowered = source;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  if (kind == Kind::Image && lowered.ends_with(".cue")) {
    if (std::string problem = CueSheetProblem(source); !problem.empty()) {
      error = "malformed disc image: " + problem;
      return nullptr;
    }
  }
  std::vector<bool> bigEndian;
  std::optional<TocForLibcdio> toc;
  if (kind == Kind::Image && lowered.ends_with(".toc")) toc.emplace(source, bigEndian);
  const std::string& image = toc ? toc->path() : source;
  if (kind == Kind::Image && ProbeImage(image, source) == Probe::Crashed) {
    error = "malformed disc image: libcdio cannot read it";
    return nullptr;
  }
  CdioPtr cdio = kind == Kind::Image ? OpenImage(image, source) : OpenDevice(source);
  if (!cdio) {
    const std::string why = TakeLog();
    error = kind == Kind::Image ? "cannot read the disc image" : "cannot open the drive";
    if (!why.empty()) error += " (" + why + ")";
    return nullptr;
  }
  std::unique_ptr<DiscMedium> medium(
      new DiscMedium(kind, std::make_unique<Handle>(Handle{std::move(cdio), std::move(bigEndian)})));
  if (!ReadLayout(medium->handle_->cdio.get(), kind, medium->layout_, error)) {
    error = (kind == Kind::Image ? "malformed disc image: " : "unreadable disc: ") + error;
    return nullptr;
  }
  if (kind == Kind::Drive) medium->MediaChanged();  // the disc just read is not a change
  CdIo_t* handle = medium->handle_->cdio.get();
  medium->text_ = ReadCdText(handle, cdio_get_first_track_num(handle), static_cast<int>(medium->layout_.tracks.size()));
  return medium;
}

bool DiscMedium::ReadAudio(Frames address, int count, std::uint8_t* out) {
  CdIo_t* cdio = handle_->cdio.get();
  // libcdio does not refuse every read past an image's end, so the bounds are ours.
  const Frames first = std::max<Frames>(address, 0);
  const Frames last = std::min<Frames>(address + count, layout_.leadOut);
  if (first >= last) {
    std::memset(out, 0, static_cast<std::size_t>(count) * kSectorBytes);
    return false;
  }
  std::memset(out, 0, static_cast<std::size_t>(first - address) * kSectorBytes);
  std::memset(out + (last - address) * kSectorBytes, 0,
              static_cast<std::size_t>(address + count - last) * kSectorBytes);
  std::uint8_t* at = out + (first - address) * kSectorBytes;
  const auto sectors = static_cast<std::uint32_t>(last - first);
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    if (cdio_read_audio_sectors(cdio, at, static_cast<lsn_t>(first), sectors) == DRIVER_OP_SUCCESS) {
      SwapBigEndianSectors(layout_, handle_->bigEndian, address, count, out);
      return first == address && last == address + count;
    }
  }
  // Sector by sector, so one bad sector costs only its own 1/75 s.
  bool whole = first == address && last == address + count;
  for (Frames sector = first; sector < last; ++sector) {
    std::uint8_t* into = out + (sector - address) * kSectorBytes;
    bool read = false;
    for (int attempt = 0; attempt < kReadAttempts && !read; ++attempt) {
      read = cdio_read_audio_sectors(cdio, into, static_cast<lsn_t>(sector), 1) == DRIVER_OP_SUCCESS;
    }
    if (!read) {
      std::memset(into, 0, kSectorBytes);
      whole = false;
    }
  }
  SwapBigEndianSectors(layout_, handle_->bigEndian, address, count, out);
  return whole;
}

bool DiscMedium::MediaChanged() {
  if (kind_ == Kind::Image) return false;
  // A drive that fails to say (one unplugged, say) may hold another disc, or be gone: the
  // disc is read again. Only a driver that cannot tell at all keeps the disc.
  const int changed = cdio_get_media_changed(handle_->cdio.get());
  return changed == 1 || (changed < 0 && changed != DRIVER_OP_UNSUPPORTED);
}

DiscMedium::TrayState DiscMedium::Tray(const std::string& device) {
  QuietLibcdio();
  CdioPtr cdio = OpenDevice(device);
  if (!cdio) return TrayState::Unknown;
  switch (mmc_get_tray_status(cdio.get())) {
    case 0:
      return TrayState::Closed;
    case 1:
      return TrayState::Open;
    default:
      return TrayState::Unknown;
  }
}

bool DiscMedium::Eject(const std::string& device) {
  QuietLibcdio();
  // A player (ours, or another) may have locked the door while playing.
  if (CdioPtr cdio = OpenDevice(device)) {
    mmc_prevent_allow_medium_removal(cdio.get(), false, false, 0);
  }
  return cdio_eject_media_drive(device.c_str()) == DRIVER_OP_SUCCESS;
}

bool DiscMedium::CloseTray(const std::string& device) {
  QuietLibcdio();
  driver_id_t driver = DRIVER_DEVICE;
  return cdio_close_tray(device.c_str(), &driver) == DRIVER_OP_SUCCESS;
}

bool FindDefaultCdDrive(std::string& device) {
  QuietLibcdio();
  char* name = cdio_get_default_device(nullptr);
  if (!name) return false;
  device = name;
  cdio_free(name);
  return true;
}

}  // namespace cdaudio
