#pragma once
// libcue's cdtext_get, from libcue itself: libcdio has a function of the same name.

#include <libcue.h>

namespace cdaudio {
const char* CueCdtextGet(enum Pti field, const Cdtext* text);
}  // namespace cdaudio
