#include "platform/cdaudio/reader/disc_drive.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ostream>

#include "platform/cdaudio/contract/device_setting.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

// How often a drive is asked whether its disc was changed or its door opened by hand, and an
// image that could not be read is looked at again.
constexpr platform::Millis kPollMs = 1000;
// How long a closed drive may take before it can read its disc; after that it is empty.
constexpr platform::Millis kSpinUpLimitMs = 20000;
constexpr platform::Millis kSpinUpPollMs = 250;
// A sound card or server is let go of once the drive has not played for this long: a
// server's stream keeps its sink awake and holds buffers on both sides, and a card is
// another program's to use meanwhile. The null and file PCMs cost nothing held, and a file
// PCM opened again would begin its file anew.
constexpr platform::Millis kIdleOutputMs = 5000;
// A play whose output was lost tries to open it again at most this often, as it goes on:
// a sound server that was restarted is heard again without a command.
constexpr platform::Millis kReopenOutputMs = 1000;
// On virtual time, the longest wall time a command waits for the reader to do what is due.
constexpr auto kVirtualCatchUpLimit = std::chrono::seconds(10);

constexpr char kOutputAdvice[] =
    "check the PCM's name and that the sound server runs, or choose another with CDAUDIO_OUTPUT (null plays "
    "silently)";

platform::Millis Now() { return platform::CurrentClock().Now(); }

// A drive that reads its disc in this long, as one does that has spun up, is answered from
// at once; only one still spinning up answers as not ready meanwhile.
constexpr auto kLoadWait = std::chrono::milliseconds(500);

}  // namespace

DiscDrive::DiscDrive(std::string source, DiscMedium::Kind kind, std::string output, std::ostream& diagnostics)
    : DiscDrive(
          std::move(source), kind,
          [kind](const std::string& from, std::string& error) -> std::unique_ptr<SectorSource> {
            return DiscMedium::Open(from, kind, error);
          },
          std::move(output), diagnostics) {}

DiscDrive::DiscDrive(std::string source, SourceOpener open, std::string output, std::ostream& diagnostics)
    : DiscDrive(std::move(source), DiscMedium::Kind::Image, std::move(open), std::move(output), diagnostics) {}

DiscDrive::DiscDrive(std::string source, DiscMedium::Kind kind, SourceOpener open, std::string output,
                     std::ostream& diagnostics)
    : source_(std::move(source)),
      kind_(kind),
      open_(std::move(open)),
      outputName_(output.empty() ? kDefaultOutput : std::move(output)),
      diagnostics_(diagnostics) {
  Load();
}

DiscDrive::~DiscDrive() { reader_.Attach(nullptr, nullptr); }

void DiscDrive::Report(const std::string& fault) {
  // Asking again and again must not fill the terminal: each fault is said once.
  if (fault == lastFault_) return;
  lastFault_ = fault;
  diagnostics_ << "tivral: " << kDeviceVariable << ": "
               << (source_.empty() ? "(no name)" : platform::ShownName(source_)) << ": " << fault << std::endl;
}

void DiscDrive::ReportOutput(const std::string& fault) {
  if (fault == lastOutputFault_) return;
  lastOutputFault_ = fault;
  diagnostics_ << "tivral: " << kOutputVariable << ": " << platform::ShownName(outputName_) << ": " << fault
               << std::endl;
}

DiscDrive::Loaded DiscDrive::ReadDisc(const std::string& source, DiscMedium::Kind kind, const SourceOpener& open) {
  Loaded loaded;
  if (kind == DiscMedium::Kind::Drive) {
    loaded.problem = DiscMedium::DriveProblem(source);
    if (!loaded.problem.empty()) return loaded;
  }
  loaded.medium = open(source, loaded.error);
  if (!loaded.medium && kind == DiscMedium::Kind::Drive) {
    loaded.trayOpen = DiscMedium::Tray(source) == DiscMedium::TrayState::Open;
  }
  return loaded;
}

void DiscDrive::Load(bool keepPlace) {
  Loading(std::chrono::hours(1));  // one read of the disc at a time
  const bool keep = keepPlace && medium_;
  const DiscLayout before = keep ? medium_->Layout() : DiscLayout{};
  const Frames placeBefore = place_;
  Unload();
  reloadPending_ = false;
  TakeIn(ReadDisc(source_, kind_, open_));
  if (keep && medium_ && before == medium_->Layout()) place_ = placeBefore;
}

void DiscDrive::LoadInBackground() {
  if (Loading()) return;
  Unload();
  reloadPending_ = false;
  loading_ = std::async(std::launch::async,
                        [source = source_, kind = kind_, open = open_] { return ReadDisc(source, kind, open); });
  Loading(kLoadWait);
}

bool DiscDrive::Loading(std::chrono::milliseconds wait) {
  if (!loading_.valid()) return false;
  if (loading_.wait_for(wait) != std::future_status::ready) return true;
  TakeIn(loading_.get());
  return false;
}

void DiscDrive::TakeIn(Loaded loaded) {
  if (!loaded.problem.empty()) {
    faulted_ = true;
    Report(loaded.problem + "; " + kHowToChooseDevice);
    return;
  }
  if (!loaded.medium) {
    // DriveProblem found a CD drive we can open (a node we may not read is at fault there).
    if (kind_ == DiscMedium::Kind::Drive) {
      // The drive is there; its disc is not readable yet, or there is none.
      faulted_ = false;
      lastFault_.clear();
      if (doorOpen_ && !loaded.trayOpen) spinUpUntil_ = Now() + kSpinUpLimitMs;  // closed by hand
      doorOpen_ = loaded.trayOpen;
      return;
    }
    faulted_ = true;
    failedStamp_ = DiscMedium::Stamp(source_);
    Report(loaded.error);
    return;
  }
  faulted_ = false;
  doorOpen_ = false;
  lastFault_.clear();
  medium_ = std::move(loaded.medium);
  reader_.Attach(medium_.get(), output_.get());
  motion_ = Motion::Stopped;
  place_ = medium_->Layout().tracks.front().start;
}

void DiscDrive::Unload() {
  reader_.Attach(nullptr, output_.get());
  medium_.reset();
  motion_ = Motion::Stopped;
  place_ = 0;
}

bool DiscDrive::EnsureOutput() {
  if (output_) return true;
  std::string error;
  output_ = AudioOutput::Open(outputName_, error);
  if (!output_) {
    // Said once; every later play tries again quietly, as the sound server may come back.
    ReportOutput(error + "; " + kOutputAdvice);
    return false;
  }
  reader_.Attach(medium_.get(), output_.get());
  return true;
}

void DiscDrive::Poll() {
  const platform::Millis now = Now();
  if (now < nextPollAt_) return;
  if (kind_ == DiscMedium::Kind::Image) {
    nextPollAt_ = now + kPollMs;
    // As a drive reads a disc put in, an image that could not be read is read once its files
    // change; and after a play gave up reading, the file is looked at again.
    if (doorOpen_) return;
    if (reloadPending_ || (faulted_ && DiscMedium::Stamp(source_) != failedStamp_)) Load(true);
    return;
  }
  const bool spinningUp = !medium_ && !doorOpen_ && now < spinUpUntil_;
  nextPollAt_ = now + (spinningUp ? kSpinUpPollMs : kPollMs);
  // While playing the reader has the disc; a disc pulled out shows as failed reads.
  if (motion_ == Motion::Playing) return;
  if (medium_ && !medium_->MediaChanged()) return;
  LoadInBackground();
}

Result DiscDrive::DiscState() {
  if (Loading()) return Result::NotReady;
  Poll();
  if (Loading()) return Result::NotReady;
  LetGoOfIdleOutput();
  if (faulted_) return Result::NoDrive;
  if (doorOpen_) return Result::NoDisc;
  if (!medium_) return Now() < spinUpUntil_ ? Result::NotReady : Result::NoDisc;
  return Result::Ok;
}

void DiscDrive::LetGoOfIdleOutput() {
  if (!output_ || !output_->LetGoWhenIdle() || motion_ == Motion::Playing) {
    idleSince_ = -1;
    return;
  }
  const platform::Millis now = Now();
  if (idleSince_ < 0) idleSince_ = now;
  if (now - idleSince_ < kIdleOutputMs) return;
  reader_.Attach(medium_.get(), nullptr);
  output_.reset();
  idleSince_ = -1;
}

void DiscDrive::CatchUpOnVirtualTime() {
  // On virtual time the reader's work takes none: the thread does everything due before
  // the clock moves on or the play is looked at, as it would have by then.
  if (!platform::CurrentClock().MovesByItself()) reader_.CatchUp(kVirtualCatchUpLimit);
}

DiscReader::Status DiscDrive::ReaderNow() {
  CatchUpOnVirtualTime();
  return reader_.Now();
}

void DiscDrive::Settle() {
  if (motion_ != Motion::Playing) return;
  const DiscReader::Status status = ReaderNow();
  using Fault = DiscReader::Fault;
  if (status.fault == Fault::OutputLost && output_) {
    ReportOutput("the sound output failed while playing: " + status.outputError +
                 "; the play goes on unheard until the output can be opened again");
    reader_.DropOutput();
    output_.reset();
    reopenAt_ = Now() + kReopenOutputMs;
  } else if (status.outputWorks) {
    lastOutputFault_.clear();  // a fault of it is news again
  }
  playFault_ = status.fault == Fault::Unreadable   ? Result::ReadFailed
               : status.fault == Fault::OutputLost ? Result::NoOutput
                                                   : Result::Ok;
  // A drive that cannot keep up plays on with gaps, but the play has failed.
  if (status.fellBehind && playFault_ == Result::Ok) {
    playFault_ = Result::ReadFailed;
    Report("the disc is read slower than it plays, so the play falls behind (is the drive slowed down?)");
  }
  // A scratch a drive cannot read past is heard as a moment of silence, and said once.
  if (status.silencedFrom >= 0 && kind_ == DiscMedium::Kind::Drive) {
    Report("a part of track " + std::to_string(medium_->Layout().TrackAt(status.silencedFrom)) + " near " +
           AddressText(status.silencedFrom) + " cannot be read and plays as silence (is the disc dirty or scratched?)");
  }
  if (status.playing) {
    if (!output_) ReopenOutput(status);
    return;
  }
  motion_ = Motion::Stopped;
  place_ = status.heard;
  if (status.fault == Fault::Unreadable && kind_ == DiscMedium::Kind::Drive) {
    // A drive unplugged while playing is said as the drive it is, not as a disc that
    // cannot be read; the poll then finds it gone.
    if (std::string problem = DiscMedium::DriveProblem(source_); !problem.empty()) {
      faulted_ = true;
      Report(problem + "; " + kHowToChooseDevice);
      return;
    }
    // Its own button opens a door no program holds.
    if (DiscMedium::Tray(source_) == DiscMedium::TrayState::Open) {
      Report("the door was opened while playing (by the drive's button?), and playback stopped");
      return;
    }
  }
  if (status.fault == Fault::Unreadable) {
    // The time within the track, as the strip and the command strings' track times show it.
    const DiscLayout& layout = medium_->Layout();
    const int track = layout.TrackAt(status.failedFrom);
    const Frames within = status.failedFrom - layout.tracks[static_cast<std::size_t>(track - 1)].start;
    Report("the disc cannot be read in track " + std::to_string(track) + " from " + AddressText(within) +
           " on, and playback stopped" +
           (kind_ == DiscMedium::Kind::Image ? " (is the image's data file cut short or unreadable?)"
                                             : " (is the disc dirty or scratched, or was it taken out?)"));
    if (kind_ == DiscMedium::Kind::Image) {
      reloadPending_ = true;
      nextPollAt_ = 0;  // at the next command
    }
  }
}

void DiscDrive::ReopenOutput(const DiscReader::Status& status) {
  const platform::Millis now = Now();
  if (now < reopenAt_) return;
  reopenAt_ = now + kReopenOutputMs;
  std::string error;
  output_ = AudioOutput::Open(outputName_, error);
  if (!output_) return;
  // The play goes on from the place it has got to, heard again. An output that fails again
  // is said no more than once: the line is the same.
  reader_.Attach(medium_.get(), output_.get());
  reader_.Play(status.heard, status.end);
  playFault_ = Result::Ok;
}

Frames DiscDrive::Head() {
  Settle();
  if (motion_ != Motion::Playing) return place_;
  return reader_.Now().heard;
}

Result DiscDrive::Open() { return DiscState() == Result::NoDrive ? Result::NoDrive : Result::Ok; }

void DiscDrive::Close() {}

Result DiscDrive::GetMode(Mode& mode) {
  switch (const Result state = DiscState()) {
    case Result::Ok:
      Settle();
      mode = motion_ == Motion::Playing ? Mode::Playing : motion_ == Motion::Paused ? Mode::Paused : Mode::Stopped;
      return Result::Ok;
    case Result::NoDisc: mode = Mode::Open; return Result::Ok;
    case Result::NotReady: mode = Mode::NotReady; return Result::Ok;
    default: return state;
  }
}

Result DiscDrive::Text(DiscText& text) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  return medium_->Text(text) ? Result::Ok : Result::Unsupported;
}

Result DiscDrive::CurrentPlace(Place& place) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  const Frames head = Head();
  place = {medium_->Layout().TrackAt(head), head};
  return Result::Ok;
}

Result DiscDrive::Play(Frames from, Frames to) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  const DiscLayout& layout = medium_->Layout();
  if (from < 0 || from >= layout.leadOut || to <= from || to > layout.leadOut) return Result::BadParameter;
  const int number = layout.TrackAt(from);
  if (layout.tracks[static_cast<std::size_t>(number) - 1].type == TrackType::Data) return Result::NotAudio;
  const Frames end = std::min(to, layout.AudioRunEnd(number));
  // Only the silence before a data track lies between here and it.
  if (end <= from) return Result::NotAudio;
  // An output lost by the play before is let go of here, and opened anew.
  Settle();
  if (!EnsureOutput()) return Result::NoOutput;
  reader_.Play(from, end);
  // An output with no clock of its own starts its clock at the first write.
  CatchUpOnVirtualTime();
  motion_ = Motion::Playing;
  playFault_ = Result::Ok;
  return Result::Ok;
}

Result DiscDrive::PlayEnd(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ != Motion::Playing) return Result::BadParameter;
  address = reader_.Now().end;
  return Result::Ok;
}

Result DiscDrive::PlayFault() {
  Settle();
  return playFault_;
}

Result DiscDrive::Seek(Frames address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  if (address < 0 || address >= medium_->Layout().leadOut) return Result::BadParameter;
  reader_.Halt();
  motion_ = Motion::Stopped;
  place_ = address;
  return Result::Ok;
}

Result DiscDrive::Stop() {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ == Motion::Playing) place_ = reader_.Halt();
  motion_ = Motion::Stopped;
  return Result::Ok;
}

Result DiscDrive::Pause() {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ == Motion::Playing) {
    place_ = reader_.Halt();
    motion_ = Motion::Paused;
  }
  return Result::Ok;
}

Result DiscDrive::OpenDoor() {
  // The disc being read is going out.
  Loading(std::chrono::hours(1));
  Unload();
  if (kind_ == DiscMedium::Kind::Drive) {
    // libcdio's eject on an open handle also destroys it, so the drive is ejected by name
    // once our handle is gone.
    if (!DiscMedium::Eject(source_)) {
      if (access(source_.c_str(), F_OK) != 0) {
        faulted_ = true;
        Report("the drive is gone");
        return Result::NoDrive;
      }
      if (DiscMedium::Tray(source_) != DiscMedium::TrayState::Open) {
        Report("the door did not open: the drive refused (does another program hold it locked?)");
        Load();
        return Result::Error;
      }
    }
  }
  // An image has a door of our own: nothing to read until it closes.
  faulted_ = false;
  doorOpen_ = true;
  return Result::Ok;
}

Result DiscDrive::CloseDoor() {
  if (!doorOpen_ && !faulted_ && medium_) return Result::Ok;
  doorOpen_ = false;
  if (kind_ == DiscMedium::Kind::Drive) {
    DiscMedium::CloseTray(source_);
    spinUpUntil_ = Now() + kSpinUpLimitMs;
    nextPollAt_ = Now() + kSpinUpPollMs;
    LoadInBackground();
  } else {
    // Closing reads the disc again: an image file that changed meanwhile is a new disc.
    Load();
  }
  return faulted_ ? Result::NoDrive : Result::Ok;
}

}  // namespace cdaudio
