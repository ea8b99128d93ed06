#pragma once
// The one place that turns the CDAUDIO_DEVICE setting into a drive.
//   virtual              the built-in disc (VirtualDrive)
//   virtual:FILE         the disc and starting state described in FILE (see README.md)
//   FILE.cue .toc .nrg   that disc image (DiscDrive)
//   /dev/...             that CD drive (DiscDrive)
//   unset or empty       the machine's CD drive when there is one, else no drive
//   anything else        no drive
// Each fault is said in one line on `diagnostics`, naming what is wrong and what to do: no
// drive found, a setting that names no drive or image, a bad disc file (each with no
// drive); a missing or unusable drive or image (a drive that does not respond, which says
// later faults there too, so `diagnostics` must outlive it).

#include <iosfwd>
#include <memory>

#include "platform/cdaudio/contract/device_setting.h"
#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

// `setting` may be null (the variable is not set); `output` names the ALSA PCM a disc
// drive plays to (null for "default").
std::unique_ptr<Drive> SelectDrive(const char* setting, std::ostream& diagnostics, const char* output = nullptr);
// Reads CDAUDIO_DEVICE and CDAUDIO_OUTPUT; each line goes to platform::NoticeFault, so it
// reaches standard error and whoever listens for faults.
std::unique_ptr<Drive> SelectDriveFromEnvironment();

}  // namespace cdaudio
