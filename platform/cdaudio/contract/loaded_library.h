#pragma once
// Libraries that only a disc needs are loaded when a disc first needs them, not at start:
// libcdio and cdio-paranoia when a drive or an NRG image is opened, libcue and libsndfile
// (with the codec libraries it brings) when a cue sheet is, ALSA's libasound when an ALSA
// output is. The program is not linked with them; each of
// their functions it calls is defined here under its own name and goes to the library, so
// the code that calls them reads as it would against the library itself.

#include <string>

namespace cdaudio {

// Loads libcdio and cdio-paranoia once; false, with `error` a fault line's cause, when it cannot be.
bool LoadLibcdio(std::string& error);
// The same for libcue and libsndfile, which a cue image needs both of.
bool LoadCueLibraries(std::string& error);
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
