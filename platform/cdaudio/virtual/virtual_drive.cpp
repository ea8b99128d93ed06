/*
 * Simulates a CD drive as a small state machine whose motion is computed from the clock at the
 * moment of a call. Calls about the disc first ask DiscState whether there is a drive, a shut door
 * and a ready disc; where the old motion matters, they then call Settle to end a play that has run
 * out, and only after that read Head. Play sets a start address, an end and a start time together,
 * and Head works from them. Door and plug calls change the flags that DiscState tests.
 */
#include "platform/cdaudio/virtual/virtual_drive.h"

#include <algorithm>

namespace cdaudio {
namespace {

platform::Millis Now() { return platform::CurrentClock().Now(); }

}  // namespace

VirtualDrive::VirtualDrive(const VirtualDriveSetup& setup) : spinUpMs_(setup.spinUpMs) {
  // LoadDisc sets the motion to Stopped, so it has to run before the switch, or a drive asked to
  // start paused would come up stopped.
  LoadDisc(setup.disc);
  const platform::Millis now = Now();
  readyAt_ = now;
  switch (setup.start) {
    case StartState::Stopped: break;
    case StartState::Open: doorOpen_ = true; break;
    case StartState::SpinningUp: readyAt_ = now + spinUpMs_; break;
    case StartState::Paused: motion_ = Motion::Paused; break;
  }
}

void VirtualDrive::LoadDisc(const VirtualDisc& disc) {
  layout_ = LayoutOf(disc);
  // With an empty layout DiscState answers NotReady however long the drive has spun, so Play never
  // gets to index a track that isn't there.
  if (!layout_.Problem().empty()) layout_ = {};
  motion_ = Motion::Stopped;
  place_ = layout_.tracks.empty() ? 0 : layout_.tracks.front().start;
}

Result VirtualDrive::DiscState() {
  if (unplugged_) return Result::NoDrive;
  if (doorOpen_) return Result::NoDisc;
  if (layout_.tracks.empty() || Now() < readyAt_) return Result::NotReady;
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
  // Multiplying before dividing keeps the part seconds, and the result is rounded down: at a CD's
  // 75 frames a second, 1000 ms give 75 frames, 14 ms give 1 and 13 ms none.
  const Frames played = elapsed * kFramesPerSecond / 1000;
  return place_ + played;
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

Result VirtualDrive::CurrentPlace(Place& place) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  const Frames head = Head();
  place = {layout_.TrackAt(head), head};
  return Result::Ok;
}

Result VirtualDrive::Play(Frames from, Frames to) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  if (from < 0 || from >= layout_.leadOut || to <= from || to > layout_.leadOut) return Result::BadParameter;
  const int number = layout_.TrackAt(from);
  if (layout_.tracks[static_cast<std::size_t>(number) - 1].type == TrackType::Data) return Result::NotAudio;
  // A play that asks for more than the audio run is cut short, not refused, and PlayEnd gives the
  // end that holds.
  const Frames end = std::min(to, layout_.AudioRunEnd(number));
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
  if (address < 0 || address >= layout_.leadOut) return Result::BadParameter;
  motion_ = Motion::Stopped;
  place_ = address;
  return Result::Ok;
}

Result VirtualDrive::Stop() {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  Settle();
  // Head has to be read while the motion still says Playing; after the change it would return the
  // address where the play began.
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
  place_ = layout_.tracks.empty() ? 0 : layout_.tracks.front().start;
}

void VirtualDrive::OpenDoorByHand() {
  doorOpen_ = true;
  motion_ = Motion::Stopped;
}

void VirtualDrive::CloseDoorByHand(std::optional<VirtualDisc> disc) {
  if (disc) {
    LoadDisc(*disc);
    // Marking the door open makes CloseNow run even when it was shut, so a changed disc goes
    // through the spin-up.
    doorOpen_ = true;
  }
  if (doorOpen_) CloseNow();
}

bool VirtualDrive::PauseByAnotherProgram() {
  if (DiscState() != Result::Ok) return false;
  Settle();
  place_ = Head();
  motion_ = Motion::Paused;
  return true;
}

void VirtualDrive::SetUnplugged(bool unplugged) {
  // Only the change from plugged to unplugged freezes the head; a repeated call leaves it alone.
  if (unplugged && !unplugged_) {
    Settle();
    place_ = Head();
    motion_ = Motion::Stopped;
  }
  unplugged_ = unplugged;
}

}  // namespace cdaudio
