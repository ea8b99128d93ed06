#include "platform/cdaudio/disc_drive.h"

#include <unistd.h>

#include <algorithm>
#include <ostream>

#include "platform/cdaudio/device_select.h"

namespace cdaudio {
namespace {

// How often a drive is asked whether its disc was changed or its door opened by hand.
constexpr platform::Millis kPollMs = 1000;
// How long a closed drive may take before it can read its disc; after that it is empty.
constexpr platform::Millis kSpinUpLimitMs = 20000;
constexpr platform::Millis kSpinUpPollMs = 250;

platform::Millis Now() { return platform::CurrentClock().Now(); }

}  // namespace

DiscDrive::DiscDrive(std::string source, DiscMedium::Kind kind, std::string output, std::ostream& diagnostics)
    : DiscDrive(std::move(source), kind,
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
  diagnostics_ << "tivral: " << kDeviceVariable << ": " << (source_.empty() ? "(no name)" : source_) << ": " << fault
               << std::endl;
}

void DiscDrive::Load() {
  Unload();
  std::string error;
  std::unique_ptr<SectorSource> medium = open_(source_, error);
  if (!medium) {
    // A node we may not read is a drive we cannot use, not an empty one.
    if (kind_ == DiscMedium::Kind::Drive && access(source_.c_str(), R_OK) == 0) {
      // The drive is there; its disc is not readable yet, or there is none.
      faulted_ = false;
      const bool open = DiscMedium::Tray(source_) == DiscMedium::TrayState::Open;
      if (doorOpen_ && !open) spinUpUntil_ = Now() + kSpinUpLimitMs;  // closed by hand
      doorOpen_ = open;
      return;
    }
    faulted_ = true;
    Report(error);
    return;
  }
  faulted_ = false;
  doorOpen_ = false;
  lastFault_.clear();
  medium_ = std::move(medium);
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
  output_ = AlsaOutput::Open(outputName_, error);
  if (!output_) {
    // Said once; every later play tries again quietly, as the sound server may come back.
    if (!outputFaultSaid_) {
      diagnostics_ << "tivral: " << kOutputVariable << ": " << outputName_ << ": " << error << std::endl;
      outputFaultSaid_ = true;
    }
    return false;
  }
  reader_.Attach(medium_.get(), output_.get());
  return true;
}

void DiscDrive::Poll() {
  if (kind_ != DiscMedium::Kind::Drive) return;
  const platform::Millis now = Now();
  if (now < nextPollAt_) return;
  const bool spinningUp = !medium_ && !doorOpen_ && now < spinUpUntil_;
  nextPollAt_ = now + (spinningUp ? kSpinUpPollMs : kPollMs);
  // While playing the reader has the disc; a disc pulled out shows as failed reads.
  if (motion_ == Motion::Playing) return;
  if (medium_ && !medium_->MediaChanged()) return;
  Load();
}

Result DiscDrive::DiscState() {
  Poll();
  if (faulted_) return Result::NoDrive;
  if (doorOpen_) return Result::NoDisc;
  if (!medium_) return Now() < spinUpUntil_ ? Result::NotReady : Result::NoDisc;
  return Result::Ok;
}

void DiscDrive::Settle() {
  if (motion_ != Motion::Playing) return;
  bool ranOut = false;
  const DiscReader::Status status = reader_.Now(ranOut);
  if (!status.playing) {
    motion_ = Motion::Stopped;
    place_ = status.heard;
  }
}

Frames DiscDrive::Head() {
  Settle();
  if (motion_ != Motion::Playing) return place_;
  bool ranOut = false;
  return reader_.Now(ranOut).heard;
}

Result DiscDrive::Open() {
  // Opening again is when a fixed image or a drive plugged back in is looked for, at most
  // once a poll period, since a refused open is tried again with every command.
  if (faulted_ && kind_ == DiscMedium::Kind::Image && Now() >= nextPollAt_) {
    nextPollAt_ = Now() + kPollMs;
    Load();
  }
  return DiscState() == Result::NoDrive ? Result::NoDrive : Result::Ok;
}

void DiscDrive::Close() {}

Result DiscDrive::GetMode(Mode& mode) {
  switch (const Result state = DiscState()) {
    case Result::Ok:
      Settle();
      mode = motion_ == Motion::Playing  ? Mode::Playing
             : motion_ == Motion::Paused ? Mode::Paused
                                         : Mode::Stopped;
      return Result::Ok;
    case Result::NoDisc:
      mode = Mode::Open;
      return Result::Ok;
    case Result::NotReady:
      mode = Mode::NotReady;
      return Result::Ok;
    default:
      return state;
  }
}

Result DiscDrive::IsReady(bool& ready) {
  const Result state = DiscState();
  if (state == Result::NoDrive) return state;
  ready = state == Result::Ok;
  return Result::Ok;
}

Result DiscDrive::TrackCount(int& count) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  count = static_cast<int>(medium_->Layout().tracks.size());
  return Result::Ok;
}

Result DiscDrive::Track(int number, TrackInfo& info) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  const DiscLayout& layout = medium_->Layout();
  if (number < 1 || number > static_cast<int>(layout.tracks.size())) return Result::BadParameter;
  info = layout.tracks[static_cast<std::size_t>(number) - 1];
  return Result::Ok;
}

Result DiscDrive::LeadOut(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  address = medium_->Layout().leadOut;
  return Result::Ok;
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
  if (!EnsureOutput()) return Result::NoDrive;
  reader_.Play(from, end);
  motion_ = Motion::Playing;
  return Result::Ok;
}

Result DiscDrive::PlayEnd(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ != Motion::Playing) return Result::BadParameter;
  bool ranOut = false;
  address = reader_.Now(ranOut).end;
  return Result::Ok;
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
  if (kind_ == DiscMedium::Kind::Drive) {
    DiscMedium::CloseTray(source_);
    spinUpUntil_ = Now() + kSpinUpLimitMs;
    nextPollAt_ = Now() + kSpinUpPollMs;
  }
  doorOpen_ = false;
  // Closing reads the disc again: an image file that changed meanwhile is a new disc.
  Load();
  return faulted_ ? Result::NoDrive : Result::Ok;
}

}  // namespace cdaudio
