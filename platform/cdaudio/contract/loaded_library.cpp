/*
 * Loads a shared library and fills the caller's table of function addresses, where entry i belongs
 * to name i. It is all or nothing: a handle comes back only when every name was found, otherwise
 * `error` says why.
 */
#include "platform/cdaudio/contract/loaded_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace cdaudio::detail {

LoadedLibrary OpenLibrary(const char* soname, const char* const* names, void** addresses, int count) {
  LoadedLibrary loaded;
  // RTLD_NOW brings out unresolved functions here instead of at a later call.
  loaded.handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!loaded.handle) {
    const char* why = dlerror();
    loaded.error = std::string("cannot load ") + soname + " (" + (why ? why : "not found") + "); is it installed?";
    return loaded;
  }
  for (int i = 0; i < count; ++i) {
    addresses[i] = dlsym(loaded.handle, names[i]);
    if (!addresses[i]) {
      loaded.error = std::string("cannot load ") + soname + ": it has no " + names[i];
      // Entries filled before the missing name are not cleared, and must not be called once the
      // library is closed.
      dlclose(loaded.handle);
      loaded.handle = nullptr;
      return loaded;
    }
  }
  return loaded;
}

void CannotLoad(const std::string& error) {
  std::fprintf(stderr, "tivral: %s\n", error.c_str());
  std::abort();
}

}  // namespace cdaudio::detail
