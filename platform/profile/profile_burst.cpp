/*
 * Counts how deeply bursts are nested on the calling thread and commits the held writes when the
 * outermost one closes.
 */
#include "platform/profile/profile_burst.h"

#include "platform/profile/profile_store.h"

namespace platform {
namespace ini {

Burst& ThisThreadsBurst() {
  thread_local Burst burst;
  return burst;
}

}  // namespace ini

ProfileBurst::ProfileBurst() { ++ini::ThisThreadsBurst().depth; }

ProfileBurst::~ProfileBurst() {
  ini::Burst& burst = ini::ThisThreadsBurst();
  if (--burst.depth == 0) burst.CommitAll();
}

}  // namespace platform
