#pragma once
// The words of a command text, checked and sorted before anything reaches the device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/mci/mci.h"

namespace mci {

// Longer than any command the player builds, short enough to refuse runaway text.
inline constexpr std::size_t kMaxCommandLength = 255;
// A command is printable ASCII, from the space up to the tilde, below DEL (and tabs).
inline constexpr unsigned char kFirstPrintable = 0x20;
inline constexpr unsigned char kDelete = 0x7F;

enum class Verb { Open, Close, Status, Set, Play, Seek, Stop, Pause };

enum class StatusItem {
  Mode,
  Ready,
  CurrentTrack,
  Position,
  NumberOfTracks,
  TrackType,
  TrackLength,
  DiscLength,
  TimeFormat,
};

enum class Setting { TimeFormatMsf, TimeFormatTmsf, DoorOpen, DoorClosed };

// A place as written: one to four colon-separated decimal fields. What they mean depends on
// the time format in force when the command runs. Fields saturate far above any disc.
struct PlaceText {
  std::array<std::int64_t, 4> fields{};
  int count = 0;
};

struct Command {
  Verb verb = Verb::Status;
  bool wait = false;
  StatusItem item = StatusItem::Mode;
  Setting setting = Setting::TimeFormatMsf;
  std::int64_t track = 0;  // of "type track" and "length track"
  std::optional<PlaceText> from;
  std::optional<PlaceText> to;
};

struct ParsedCommand {
  MCIERROR error = MCIERR_NONE;
  Command command;
};

// `text` may be null; it is read up to its NUL or one character past kMaxCommandLength.
ParsedCommand ParseCommand(const char* text);

}  // namespace mci
