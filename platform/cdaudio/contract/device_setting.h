#pragma once
// The setting that chooses the drive, as the drives name it in their fault lines.

namespace cdaudio {

inline constexpr char kDeviceVariable[] = "CDAUDIO_DEVICE";
// What a fault line about the device choice tells the user to do.
inline constexpr char kHowToChooseDevice[] =
    "set CDAUDIO_DEVICE=/dev/srN for a CD drive, =FILE.cue (or .toc, .nrg) for a disc image, or =virtual for a "
    "built-in disc";

}  // namespace cdaudio
