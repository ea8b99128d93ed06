/*
 * Opens a shared library and resolves all the requested symbols in one go, reporting failure as
 * text that LoadAnswer turns into a returned fault and CannotLoad into a fatal one.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace platform {

LoadedLibrary OpenLibrary(const char* soname, const char* const* names, void** addresses, int count) {
  LoadedLibrary loaded;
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
      // One missing name fails the whole load. Addresses already stored point into the closed
      // library, so callers must go by the error or the null handle.
      dlclose(loaded.handle);
      loaded.handle = nullptr;
      return loaded;
    }
  }
  return loaded;
}

Expected<void> LoadAnswer(const std::string& error) {
  if (error.empty()) return {};
  return Failure(FaultKind::CannotOpen, error);
}

void CannotLoad(const std::string& error) { NoticeFatalFault(Failure(FaultKind::CannotOpen, error)); }

}  // namespace platform
