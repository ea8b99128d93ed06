#pragma once
// The Qt backend of a test program: made at the first call, installed for the process, and
// kept until it ends (Qt allows one application a process).

#include <cstdio>
#include <string>

#include "platform/framework/window_system.h"
#include "platform/qt/qt_backend.h"

namespace testing_support {

// Null, with the reason on standard error, when Qt cannot start.
inline platform::qt::QtBackend* QtTestBackend() {
  static char arg0[] = "qt_test";
  static char* argv[] = {arg0, nullptr};
  static int argc = 1;
  static platform::qt::QtBackend* const backend = [] {
    std::string error;
    platform::qt::QtBackend* made = platform::qt::QtBackend::Create(argc, argv, error).release();
    if (made) {
      platform::SetWindowSystem(made);
    } else {
      std::fprintf(stderr, "no Qt backend: %s\n", error.c_str());
    }
    return made;
  }();
  return backend;
}

}  // namespace testing_support
