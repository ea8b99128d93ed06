/*
 * Plays a simulated disc whose track table it builds itself. LoadDisc checks a disc and turns
 * lengths and pregaps into start addresses and a lead-out, and TrackAt and AudioRunEnd search that
 * table for CurrentPlace and Play. Calls that read the table return early unless DiscState is Ok,
 * so the code past that check can count on at least one track. While playing, place_ holds the
 * start of the play and Head adds the time gone by, so Settle must turn a finished play into a
 * stopped one before the head is reported.
 */
#include "platform/cdaudio/virtual_drive.h"

#include <algorithm>

namespace cdaudio {
namespace {

platform::Millis Now() { return platform::CurrentClock().Now(); }

bool IsRealisticDisc(const VirtualDisc& disc) {
  if (disc.tracks.empty() || disc.tracks.size() > static_cast<std::size_t>(kMaxTracks)) return false;
  for (const VirtualTrack& track : disc.tracks) {
    // Checking each part first bounds the sum that DiscFrames makes below, and refusing negative
    // pregaps keeps one part from hiding the excess of another.
    if (track.length <= 0 || track.pregap < 0 || track.length > kMaxDiscFrames || track.pregap > kMaxDiscFrames) {
      return false;
    }
  }
  return DiscFrames(disc) <= kMaxDiscFrames;
}

}  // namespace

VirtualDrive::VirtualDrive(VirtualDriveSetup setup) : spinUpMs_(setup.spinUpMs) {
  LoadDisc(setup.disc);
  const platform::Millis now = Now();
  readyAt_ = now;
  switch (setup.start) {
    case StartState::Stopped:
      break;
    case StartState::Open:
      doorOpen_ = true;
      break;
    case StartState::SpinningUp:
      readyAt_ = now + spinUpMs_;
      break;
    case StartState::Paused:
      motion_ = Motion::Paused;
      break;
  }
}

// A refused disc leaves the table empty and the lead-out 0. Otherwise a track starts after its own
// pregap: 1000 frames of audio, then data of 500 with a pregap of 150, give starts 0 and 1150 and
// a lead-out of 1650.
void VirtualDrive::LoadDisc(const VirtualDisc& disc) {
  tracks_.clear();
  leadOut_ = 0;
  readable_ = IsRealisticDisc(disc);
  if (readable_) {
    Frames address = 0;
    for (const VirtualTrack& track : disc.tracks) {
      address += track.pregap;
      tracks_.push_back({track.type, address, track.length, track.pregap});
      address += track.length;
    }
    leadOut_ = address;
  }
  motion_ = Motion::Stopped;
  place_ = tracks_.empty() ? 0 : tracks_.front().start;
}

// The first cause that applies wins: an unplugged drive says NoDrive even with its door open, and
// an open door hides a disc still spinning up.
Result VirtualDrive::DiscState() const {
  if (unplugged_) return Result::NoDrive;
  if (doorOpen_) return Result::NoDisc;
  if (!readable_ || Now() < readyAt_) return Result::NotReady;
  return Result::Ok;
}

void VirtualDrive::Settle() {
  if (motion_ == Motion::Playing && Head() >= playEnd_) {
    // Playback that ran out rests on the last frame it played, inside the disc.
    place_ = playEnd_ - 1;
    motion_ = Motion::Stopped;
  }
}

Frames VirtualDrive::Head() const {
  if (motion_ != Motion::Playing) return place_;
  const platform::Millis elapsed = std::max<platform::Millis>(0, Now() - playStartedAt_);
  const Frames played = elapsed * kFramesPerSecond / 1000;
  return place_ + played;
}

int VirtualDrive::TrackAt(Frames address) const {
  // A pregap reads as the end of the track before it; before track 1 reads as track 1.
  int number = 1;
  // Starts rise with the track number, so the last one not past the address wins. With starts 0
  // and 1150, address 1149 is still track 1 and 1150 is track 2.
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].start <= address) number = static_cast<int>(i) + 1;
  }
  return number;
}

// Takes a 0-based index, where TrackAt gives a 1-based number. The run stops before the next data
// track's pregap: with data starting at 1150 after a pregap of 150, it ends at 1000. With no data
// track after the index, it ends at the lead-out.
Frames VirtualDrive::AudioRunEnd(int index) const {
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < tracks_.size(); ++i) {
    if (tracks_[i].type == TrackType::Data) return tracks_[i].start - tracks_[i].pregap;
  }
  return leadOut_;
}

Result VirtualDrive::Open() { return unplugged_ ? Result::NoDrive : Result::Ok; }

void VirtualDrive::Close() {}

Result VirtualDrive::GetMode(Mode& mode) {
  const Result state = DiscState();
  if (state == Result::NoDrive) return state;
  if (state == Result::NoDisc) {
    mode = Mode::Open;
  } else if (state == Result::NotReady) {
    mode = Mode::NotReady;
  } else {
    Settle();
    mode = motion_ == Motion::Playing ? Mode::Playing : motion_ == Motion::Paused ? Mode::Paused : Mode::Stopped;
  }
  return Result::Ok;
}

// An open door or a disc spinning up is an answer here, not a failure; ready is left untouched
// when the drive is unplugged.
Result VirtualDrive::IsReady(bool& ready) {
  const Result state = DiscState();
  if (state == Result::NoDrive) return state;
  ready = state == Result::Ok;
  return Result::Ok;
}

Result VirtualDrive::TrackCount(int& count) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  count = static_cast<int>(tracks_.size());
  return Result::Ok;
}

Result VirtualDrive::Track(int number, TrackInfo& info) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  if (number < 1 || number > static_cast<int>(tracks_.size())) return Result::BadParameter;
  const Layout& track = tracks_[static_cast<std::size_t>(number) - 1];
  info = {track.type, track.start, track.length};
  return Result::Ok;
}

Result VirtualDrive::LeadOut(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  address = leadOut_;
  return Result::Ok;
}

Result VirtualDrive::CurrentPlace(Place& place) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  const Frames head = Head();
  place = {TrackAt(head), head};
  return Result::Ok;
}

Result VirtualDrive::Play(Frames from, Frames to) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  // The frame at to is the first one not played, so to may equal the lead-out, while from must lie
  // before it.
  if (from < 0 || from >= leadOut_ || to <= from || to > leadOut_) return Result::BadParameter;
  const int index = TrackAt(from) - 1;
  if (tracks_[static_cast<std::size_t>(index)].type == TrackType::Data) return Result::NotAudio;
  const Frames end = std::min(to, AudioRunEnd(index));
  // Only the silence before a data track lies between here and it.
  if (end <= from) return Result::NotAudio;
  motion_ = Motion::Playing;
  place_ = from;
  playEnd_ = end;
  playStartedAt_ = Now();
  return Result::Ok;
}

Result VirtualDrive::PlayEnd(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ != Motion::Playing) return Result::BadParameter;
  address = playEnd_;
  return Result::Ok;
}

Result VirtualDrive::Seek(Frames address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  if (address < 0 || address >= leadOut_) return Result::BadParameter;
  motion_ = Motion::Stopped;
  place_ = address;
  return Result::Ok;
}

Result VirtualDrive::Stop() {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  place_ = Head();
  motion_ = Motion::Stopped;
  return Result::Ok;
}

Result VirtualDrive::Pause() {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  if (motion_ == Motion::Playing) {
    place_ = Head();
    motion_ = Motion::Paused;
  }
  return Result::Ok;
}

Result VirtualDrive::OpenDoor() {
  if (unplugged_) return Result::NoDrive;
  OpenDoorByHand();
  return Result::Ok;
}

Result VirtualDrive::CloseDoor() {
  if (unplugged_) return Result::NoDrive;
  if (doorOpen_) CloseNow();
  return Result::Ok;
}

void VirtualDrive::CloseNow() {
  doorOpen_ = false;
  readyAt_ = Now() + spinUpMs_;
  motion_ = Motion::Stopped;
  place_ = tracks_.empty() ? 0 : tracks_.front().start;
}

// place_ may go stale here, as CurrentPlace refuses while the door is open and CloseNow sets it
// back to the first track.
void VirtualDrive::OpenDoorByHand() {
  doorOpen_ = true;
  motion_ = Motion::Stopped;
}

void VirtualDrive::CloseDoorByHand(std::optional<VirtualDisc> disc) {
  if (disc) {
    LoadDisc(*disc);
    doorOpen_ = true;
  }
  if (doorOpen_) CloseNow();
}

// Unlike Pause, this also pauses a drive that was stopped.
bool VirtualDrive::PauseByAnotherProgram() {
  if (DiscState() != Result::Ok) return false;
  Settle();
  place_ = Head();
  motion_ = Motion::Paused;
  return true;
}

void VirtualDrive::SetUnplugged(bool unplugged) {
  if (unplugged && !unplugged_) {
    Settle();
    place_ = Head();
    motion_ = Motion::Stopped;
  }
  unplugged_ = unplugged;
}

}  // namespace cdaudio
