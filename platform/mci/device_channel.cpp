#include "platform/mci/device_channel.h"

#include <algorithm>
#include <string>

#include "platform/cdaudio/contract/disc_layout.h"

namespace mci {
namespace {

using cdaudio::Frames;
using cdaudio::kFramesPerMinute;
using cdaudio::kFramesPerSecond;
using cdaudio::Result;

constexpr std::int64_t kSecondsPerMinute = 60;

MCIERROR ErrorOf(Result result) {
  switch (result) {
    case Result::Ok: return MCIERR_NONE;
    case Result::NotReady: return MCIERR_NOT_READY;
    case Result::NoDisc: return MCIERR_NO_DISC;
    case Result::BadParameter: return MCIERR_OUT_OF_RANGE;
    case Result::NotAudio: return MCIERR_NOT_AUDIO;
    case Result::Unsupported: return MCIERR_UNSUPPORTED;
    case Result::NoDrive: return MCIERR_NO_ANSWER;
    case Result::ReadFailed: return MCIERR_READ_FAILED;
    case Result::NoOutput: return MCIERR_NO_OUTPUT;
    case Result::Error: break;
  }
  return MCIERR_DEVICE_FAILED;
}

Answer Failed(MCIERROR error) { return {error, {}}; }
Answer Outcome(Result result) { return {ErrorOf(result), {}}; }
Answer Done(std::string reply = {}) { return {MCIERR_NONE, std::move(reply)}; }

// mm:ss:ff, as an image's sheet writes it; minutes grow past two digits only on a disc no
// drive could hold.
std::string Msf(Frames frames) { return cdaudio::AddressText(std::max<Frames>(0, frames)); }

// tt:mm:ss:ff, the track in two digits at least (as "%02d:" writes it, without the cost of
// printf in every tick of the poll).
std::string Tmsf(int track, Frames intoTrack) {
  return (track >= 0 && track < 10 ? "0" : "") + std::to_string(track) + ":" + Msf(intoTrack);
}

const char* ModeWord(cdaudio::Mode mode) {
  switch (mode) {
    case cdaudio::Mode::Playing: return "playing";
    case cdaudio::Mode::Paused: return "paused";
    case cdaudio::Mode::Stopped: return "stopped";
    case cdaudio::Mode::Seeking: return "seeking";
    case cdaudio::Mode::Open: return "open";
    case cdaudio::Mode::NotReady: break;
  }
  return "not ready";
}

}  // namespace

void Channel::SetDrive(cdaudio::Drive* drive) {
  drive_ = drive;
  Reset();
}

void Channel::Reset() {
  open_ = false;
  format_ = TimeFormat::Msf;
}

Answer Channel::Execute(const Command& command) {
  if (!drive_) return Failed(MCIERR_NO_DEVICE);
  if (command.verb == Verb::Close) {
    if (!open_) return Failed(MCIERR_NOT_OPEN);
    drive_->Close();
    open_ = false;
    return Done();
  }
  // Any command opens a closed channel, as an explicit open would; opening an open one
  // changes nothing, so a player that opens again on every new disc keeps its time format.
  if (!open_) {
    if (Result opened = drive_->Open(); opened != Result::Ok) return Outcome(opened);
    open_ = true;
    format_ = TimeFormat::Msf;
  }

  switch (command.verb) {
    case Verb::Open:
    case Verb::Close: return Done();
    case Verb::Status: return Status(command);
    case Verb::Set: return Set(command);
    case Verb::Play: return Play(command);
    case Verb::Seek: return Seek(command);
    case Verb::Stop: return Outcome(drive_->Stop());
    case Verb::Pause: return Outcome(drive_->Pause());
  }
  return Failed(MCIERR_UNRECOGNIZED_COMMAND);
}

MCIERROR Channel::LookUpTrack(std::int64_t number, cdaudio::TrackInfo& info) {
  if (number < 1 || number > cdaudio::kMaxTracks) return MCIERR_OUT_OF_RANGE;
  return ErrorOf(drive_->Track(static_cast<int>(number), info));
}

Answer Channel::Status(const Command& command) {
  Result result = Result::Ok;
  switch (command.item) {
    case StatusItem::Mode: {
      cdaudio::Mode mode{};
      if ((result = drive_->GetMode(mode)) != Result::Ok) break;
      return Done(ModeWord(mode));
    }
    case StatusItem::Ready: {
      bool ready = false;
      if ((result = drive_->IsReady(ready)) != Result::Ok) break;
      return Done(ready ? "true" : "false");
    }
    case StatusItem::CurrentTrack: {
      cdaudio::Place place;
      if ((result = drive_->CurrentPlace(place)) != Result::Ok) break;
      return Done(std::to_string(place.track));
    }
    case StatusItem::Position: {
      cdaudio::Place place;
      if ((result = drive_->CurrentPlace(place)) != Result::Ok) break;
      if (format_ == TimeFormat::Msf) return Done(Msf(place.address + cdaudio::kLeadInFrames));
      cdaudio::TrackInfo track;
      if (MCIERROR error = LookUpTrack(place.track, track)) return Failed(error);
      // Inside a pregap before its track the place reads as the track's start.
      return Done(Tmsf(place.track, place.address - track.start));
    }
    case StatusItem::NumberOfTracks: {
      int count = 0;
      if ((result = drive_->TrackCount(count)) != Result::Ok) break;
      return Done(std::to_string(count));
    }
    case StatusItem::TrackType:
    case StatusItem::TrackLength: {
      cdaudio::TrackInfo track;
      if (MCIERROR error = LookUpTrack(command.track, track)) return Failed(error);
      if (command.item == StatusItem::TrackLength) return Done(Msf(track.length));
      return Done(track.type == cdaudio::TrackType::Audio ? "audio" : "other");
    }
    case StatusItem::DiscLength: {
      cdaudio::TrackInfo first;
      Frames leadOut = 0;
      if (MCIERROR error = LookUpTrack(1, first)) return Failed(error);
      if ((result = drive_->LeadOut(leadOut)) != Result::Ok) break;
      return Done(Msf(leadOut - first.start));
    }
    case StatusItem::TimeFormat: return Done(format_ == TimeFormat::Msf ? "msf" : "tmsf");
  }
  return Outcome(result);
}

Answer Channel::Set(const Command& command) {
  switch (command.setting) {
    case Setting::TimeFormatMsf: format_ = TimeFormat::Msf; return Done();
    case Setting::TimeFormatTmsf: format_ = TimeFormat::Tmsf; return Done();
    case Setting::DoorOpen: return Outcome(drive_->OpenDoor());
    case Setting::DoorClosed:
      if (Result closed = drive_->CloseDoor(); closed != Result::Ok) return Outcome(closed);
      // Closing is done when the disc can be read; without "wait" the caller polls.
      if (command.wait) return Failed(WaitForSpinUp());
      return Done();
  }
  return Failed(MCIERR_UNRECOGNIZED_KEYWORD);
}

// In tmsf, t[:mm[:ss[:ff]]] counts from the start of track t. A place past the track's end
// is not refused: it lands that far into the disc, in a later track; only the drive refuses
// a place past the whole disc. In msf, mm[:ss[:ff]] is a disc time, lead-in included.
MCIERROR Channel::Resolve(const PlaceText& place, Frames& address) {
  const auto& f = place.fields;
  const bool tmsf = format_ == TimeFormat::Tmsf;
  const int first = tmsf ? 1 : 0;  // the index of the minutes
  if (place.count > first + 3) return MCIERR_BAD_PLACE;
  const std::int64_t minutes = f[static_cast<std::size_t>(first)];
  const std::int64_t seconds = f[static_cast<std::size_t>(first) + 1];
  const std::int64_t frames = f[static_cast<std::size_t>(first) + 2];
  if (seconds >= kSecondsPerMinute || frames >= kFramesPerSecond) return MCIERR_BAD_PLACE;
  const Frames offset = minutes * kFramesPerMinute + seconds * kFramesPerSecond + frames;
  if (!tmsf) {
    address = offset - cdaudio::kLeadInFrames;
    return MCIERR_NONE;
  }
  cdaudio::TrackInfo track;
  if (MCIERROR error = LookUpTrack(f[0], track)) return error;
  address = track.start + offset;
  return MCIERR_NONE;
}

Answer Channel::Play(const Command& command) {
  Frames from = 0;
  Frames to = 0;
  if (command.from) {
    if (MCIERROR error = Resolve(*command.from, from)) return Failed(error);
  } else {
    // Without a place, play goes on from where the head is: a resume after pause or stop.
    cdaudio::Place place;
    if (Result result = drive_->CurrentPlace(place); result != Result::Ok) return Outcome(result);
    from = place.address;
  }
  if (command.to) {
    if (MCIERROR error = Resolve(*command.to, to)) return Failed(error);
  } else if (Result result = drive_->LeadOut(to); result != Result::Ok) {
    return Outcome(result);
  }
  if (Result played = drive_->Play(from, to); played != Result::Ok) return Outcome(played);
  if (command.wait) return Failed(WaitForPlayEnd());
  return Done();
}

Answer Channel::Seek(const Command& command) {
  Frames address = 0;
  if (MCIERROR error = Resolve(*command.to, address)) return Failed(error);
  return Outcome(drive_->Seek(address));
}

MCIERROR Channel::WaitForSpinUp() {
  platform::Clock& clock = platform::CurrentClock();
  for (platform::Millis waited = 0; waited < kSpinUpWaitLimitMs; waited += kSpinUpPollMs) {
    cdaudio::Mode mode{};
    if (Result result = drive_->GetMode(mode); result != Result::Ok) return ErrorOf(result);
    if (mode != cdaudio::Mode::NotReady) return MCIERR_NONE;
    clock.Sleep(kSpinUpPollMs);
  }
  // A disc still spinning up when the wait gives up has not closed as asked.
  return MCIERR_NOT_READY;
}

MCIERROR Channel::WaitForPlayEnd() {
  platform::Clock& clock = platform::CurrentClock();
  platform::Millis waited = 0;
  while (waited < kPlayWaitLimitMs) {
    // A play that failed is answered as such when it fails, not as done at its end.
    cdaudio::Mode mode{};
    if (Result result = drive_->GetMode(mode); result != Result::Ok) return ErrorOf(result);
    if (Result fault = drive_->PlayFault(); fault != Result::Ok) return ErrorOf(fault);
    if (mode != cdaudio::Mode::Playing) return MCIERR_NONE;
    // Sleep towards the end the drive expects, rounded up so that the end has passed, but
    // look again now and then, in case the play fails on the way.
    platform::Millis step = kPlayWaitPollMs;
    cdaudio::Place place;
    Frames end = 0;
    if (drive_->CurrentPlace(place) == Result::Ok && drive_->PlayEnd(end) == Result::Ok && end > place.address) {
      step = std::min(step, ((end - place.address) * 1000 + kFramesPerSecond - 1) / kFramesPerSecond);
    }
    clock.Sleep(step);
    waited += step;
  }
  return MCIERR_NONE;
}

}  // namespace mci
