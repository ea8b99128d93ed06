#pragma once
// Libraries that only a disc needs are loaded when a disc first needs them, not at start:
// libcdio and cdio-paranoia when a drive or an NRG image is opened, libcue when a cue sheet
// is, libFLAC when it names a FLAC file, libsndfile (with the codec libraries it brings)
// when one of its files must be decoded, ALSA's libasound when an ALSA output is opened.
// The program is not linked with them; each of their functions it calls is defined in the room that
// calls it (the *_calls.cpp files) under its own name and goes to the library, so the code that calls them reads as it
// would against the library itself.

#include "platform/fault_notice.h"
#include "platform/loaded_library.h"

namespace cdaudio {

// Loads libcdio and cdio-paranoia once; the fault, its detail a fault line's cause, when
// it cannot be.
platform::Expected<void> LoadLibcdio();
// The same for libcue, libsndfile and libFLAC, each when a sheet first needs it.
platform::Expected<void> LoadLibcue();
platform::Expected<void> LoadSndfile();
platform::Expected<void> LoadLibflac();
// The same for libasound.
platform::Expected<void> LoadAlsa();

}  // namespace cdaudio
