#pragma once
// Libraries that only a disc needs are loaded when a disc first needs them, not at start:
// libcdio and cdio-paranoia when a drive or an NRG image is opened, libcue when a cue sheet
// is, libFLAC when it names a FLAC file, libsndfile (with the codec libraries it brings)
// when one of its files must be decoded, ALSA's libasound when an ALSA output is opened.
// The program is not linked with them; each of their functions it calls is defined here
// under its own name and goes to the library, so the code that calls them reads as it
// would against the library itself.

#include <string>

namespace cdaudio {

// Loads libcdio and cdio-paranoia once; false, with `error` a fault line's cause, when it cannot be.
bool LoadLibcdio(std::string& error);
// The same for libcue, libsndfile and libFLAC.
bool LoadLibcue(std::string& error);
bool LoadSndfile(std::string& error);
bool LoadLibflac(std::string& error);
// The same for libasound.
bool LoadAlsa(std::string& error);

namespace detail {

// One library opened by its soname, private to us (RTLD_LOCAL), and the address of each of
// `names` in it, all looked up at once: a forked child then looks nothing up. Empty `error`
// when every name was found.
struct LoadedLibrary {
  void* handle = nullptr;
  std::string error;
};
LoadedLibrary OpenLibrary(const char* soname, const char* const* names, void** addresses, int count);
// For a call into a library that could not be loaded: says why and aborts. A caller that
// asked Load... first never gets here.
[[noreturn]] void CannotLoad(const std::string& error);

}  // namespace detail
}  // namespace cdaudio
