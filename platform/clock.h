#pragma once
// The platform clock. Every wait, timer and device clock reads it, so that the headless
// backend can run the whole program on virtual time.

#include <atomic>
#include <cstdint>

namespace platform {

using Millis = std::int64_t;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; never goes backwards.
  virtual Millis Now() const = 0;
  // Blocks the calling thread for `ms` milliseconds of this clock.
  virtual void Sleep(Millis ms) = 0;
  // False for time that moves only when told to: a thread that keeps time by it is let do
  // what is due before its state is read, as it would have by then on the system clock.
  virtual bool MovesByItself() const { return true; }
};

// The monotonic wall clock.
class SystemClock final : public Clock {
 public:
  Millis Now() const override;
  void Sleep(Millis ms) override;
};

// Time that moves only when told to. Sleeping advances it at once. Safe to read from any
// thread; only one thread advances it.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Millis start = 0) : now_(start) {}
  Millis Now() const override { return now_.load(std::memory_order_acquire); }
  void Sleep(Millis ms) override { Advance(ms); }
  bool MovesByItself() const override { return false; }
  void Advance(Millis ms);
  void AdvanceTo(Millis t);

 private:
  std::atomic<Millis> now_;
};

// The clock in force for the process: the system clock unless a backend installed another.
Clock& CurrentClock();
// Installs `clock` (nullptr restores the system clock). The caller keeps ownership.
void SetCurrentClock(Clock* clock);

// Restores the previous clock on destruction; for tests and the headless backend.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace platform
