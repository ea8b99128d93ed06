#pragma once
// The one place that turns the CDAUDIO_DEVICE setting into a drive.
//   virtual              the built-in disc (VirtualDrive)
//   virtual:FILE         the disc and starting state described in FILE (see README.md)
//   /dev/...             that CD drive (DiscDrive)
//   FILE.cue .toc .nrg   that disc image (DiscDrive)
//   unset                the machine's CD drive when there is one, else no drive
//   anything else        no drive
// A bad disc file gives no drive and one line on `diagnostics` naming the file and line. A
// missing drive or a missing or malformed image gives a drive that does not respond, and
// one line on `diagnostics`, which must outlive the drive.

#include <iosfwd>
#include <memory>

#include "platform/cdaudio/drive.h"

namespace cdaudio {

inline constexpr char kDeviceVariable[] = "CDAUDIO_DEVICE";

// `setting` may be null (the variable is not set); `output` names the ALSA PCM a disc
// drive plays to (null for "default").
std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics, const char* output = nullptr);
// Reads CDAUDIO_DEVICE and CDAUDIO_OUTPUT and reports to standard error.
std::unique_ptr<Drive> SelectDriveFromEnvironment();

}  // namespace cdaudio
