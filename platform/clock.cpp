/*
 * Holds the process's current clock as an atomic pointer, null meaning the system clock, which
 * ScopedClock swaps and puts back, so its scopes must nest.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {
SystemClock g_systemClock;
std::atomic<Clock*> g_current{nullptr};
}  // namespace

Millis SystemClock::Now() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::Sleep(Millis ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void VirtualClock::Advance(Millis ms) {
  if (ms > 0) now_.fetch_add(ms, std::memory_order_acq_rel);
}

void VirtualClock::AdvanceTo(Millis t) {
  Millis cur = now_.load(std::memory_order_acquire);
  // A failed exchange reloads `cur`, so the loop ends once the time is `t` or later; a `t` in the
  // past changes nothing.
  while (t > cur && !now_.compare_exchange_weak(cur, t, std::memory_order_acq_rel)) {
  }
}

Clock& CurrentClock() {
  Clock* c = g_current.load(std::memory_order_acquire);
  return c ? *c : g_systemClock;
}

void SetCurrentClock(Clock* clock) { g_current.store(clock, std::memory_order_release); }

ScopedClock::ScopedClock(Clock& clock) : previous_(g_current.load(std::memory_order_acquire)) {
  SetCurrentClock(&clock);
}

ScopedClock::~ScopedClock() { SetCurrentClock(previous_); }

}  // namespace platform
