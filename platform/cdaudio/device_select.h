#pragma once
// The one place that turns the CDAUDIO_DEVICE setting into a drive.
//   virtual        the built-in disc (VirtualDrive)
//   virtual:FILE   the disc and starting state described in FILE (see README.md)
//   anything else  no drive, for now
// A bad disc file gives no drive and one line on `diagnostics` naming the file and line.

#include <iosfwd>
#include <memory>

#include "platform/cdaudio/drive.h"

namespace cdaudio {

inline constexpr char kDeviceVariable[] = "CDAUDIO_DEVICE";

// `setting` may be null (the variable is not set).
std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics);
// Reads CDAUDIO_DEVICE and reports to standard error.
std::unique_ptr<Drive> SelectDriveFromEnvironment();

}  // namespace cdaudio
