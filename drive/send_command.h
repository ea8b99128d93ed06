#pragma once
// How the player sends command strings to the "cdaudio" device. Results are not read: a
// refused command leaves its reply empty, and the empty reply is what the player acts on.

#include "platform/mci/mci.h"

inline void SendCommand(const char* command) { mciSendStringA(command, nullptr, 0, nullptr); }

// `reply` holds at most capacity - 1 characters afterwards.
inline void SendQuery(const char* command, char* reply, UINT capacity) {
  mciSendStringA(command, reply, capacity, nullptr);
}
