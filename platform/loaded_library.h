#pragma once
// A library the program is not linked with, opened when something first needs it: the disc
// and sound libraries when a disc or an output needs them, the MusicBrainz lookup's module at
// the first lookup. What is rarely used then costs nothing at start.

#include <string>

#include "platform/fault_notice.h"

namespace platform {

// One library opened by its soname (or path), private to us (RTLD_LOCAL), and the address of
// each of `names` in it, all looked up at once: a forked child then looks nothing up. Empty
// `error` when every name was found.
struct LoadedLibrary {
  void* handle = nullptr;
  std::string error;
};
LoadedLibrary OpenLibrary(const char* soname, const char* const* names, void** addresses, int count);
// What a Load... answers: success, or the fault why the library could not be loaded.
Expected<void> LoadAnswer(const std::string& error);
// For a call into a library that could not be loaded: says why and aborts. A caller that
// asked Load... first never gets here.
[[noreturn]] void CannotLoad(const std::string& error);

}  // namespace platform
