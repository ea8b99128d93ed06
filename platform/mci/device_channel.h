#pragma once
// The open channel to the cdaudio device: its time format and whether it is open, and the
// work of each command on the drive behind it.

#include <string>

#include "platform/cdaudio/contract/drive.h"
#include "platform/clock.h"
#include "platform/mci/mci_command.h"

namespace mci {

// How long "set cdaudio door closed wait" waits at most for the disc to spin up, and how
// often it looks; and how often "play ... wait" looks whether playback has ended or failed
// (often enough to answer a failure when it happens, seldom enough that a long play on a
// virtual clock stays cheap).
inline constexpr platform::Millis kSpinUpWaitLimitMs = 30'000;
inline constexpr platform::Millis kSpinUpPollMs = 50;
inline constexpr platform::Millis kPlayWaitPollMs = 500;
// Longer than any disc can play.
inline constexpr platform::Millis kPlayWaitLimitMs = 2 * 60 * 60 * 1000;

struct Answer {
  MCIERROR error = MCIERR_NONE;
  std::string reply;
};

class Channel {
 public:
  // Commands go to `drive` (null: none) on a closed channel.
  void SetDrive(cdaudio::Drive* drive);
  // Closed again, as if never used; the drive is not told.
  void Reset();

  Answer Execute(const Command& command);
  cdaudio::Drive* drive() const { return drive_; }

 private:
  enum class TimeFormat { Msf, Tmsf };

  Answer Status(const Command& command);
  Answer Set(const Command& command);
  Answer Play(const Command& command);
  Answer Seek(const Command& command);
  MCIERROR Resolve(const PlaceText& place, cdaudio::Frames& address);
  MCIERROR LookUpTrack(std::int64_t number, cdaudio::TrackInfo& info);
  // MCIERR_NONE once the disc can be read (or the drive found none); else why not.
  MCIERROR WaitForSpinUp();
  // MCIERR_NONE once the play has ended as it should; else what went wrong, at once.
  MCIERROR WaitForPlayEnd();

  cdaudio::Drive* drive_ = nullptr;
  bool open_ = false;
  TimeFormat format_ = TimeFormat::Msf;
};

}  // namespace mci
