#pragma once
// Faults the user must hear about: a sound output that cannot be opened or is lost, a disc
// image that cannot be read. Each is a value, said once by one sink: one line on standard
// error, and handed to whoever listens (the desktop's notification area), because a user
// who pressed play and hears nothing may have no terminal to look at.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// What went wrong, as far as a listener may want to tell faults apart.
enum class FaultKind {
  NotFound,     // nothing by that name: no drive, no file
  WrongKind,    // something of another kind than was asked for: a folder, a FIFO, a data file
  Malformed,    // a file that cannot be understood
  CannotOpen,   // there, but refused: permissions, a busy device, a library missing
  ReadFailed,   // reading or writing failed, or falls behind
  Lost,         // went away, or was taken, while in use
  Unavailable,  // the desktop or system offers no way to do it
};

// Every member has a default, so that a fault names only the parts it has.
struct Fault {
  // The setting the user chose the thing with (CDAUDIO_DEVICE, "Always On Top").
  std::string setting{};
  // Which thing, as shown to the user (a file or device name), with the line at fault in
  // it; empty and 0 for none.
  std::string thing{};
  int line = 0;
  FaultKind kind = FaultKind::CannotOpen;
  std::string detail{};  // what is wrong
  std::string advice{};  // what to do, or what happens now; may be empty

  // "SETTING: THING:LINE: DETAIL; ADVICE", leaving out the parts that are empty.
  std::string Line() const;
  bool operator==(const Fault&) const = default;
};

// A fault found below the one who names the setting and the thing: the kind and the
// detail (and a line in a file), filled in further up.
inline Fault Failure(FaultKind kind, std::string detail, int line = 0) {
  Fault fault;
  fault.kind = kind;
  fault.detail = std::move(detail);
  fault.line = line;
  return fault;
}

// A value, or the fault why there is none.
template <typename T>
class Expected {
 public:
  // From anything a T is made of (a pointer to a derived class, say), but a fault or
  // another Expected.
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                    !std::is_same_v<std::remove_cvref_t<U>, Fault> &&
                                                    !std::is_same_v<std::remove_cvref_t<U>, Expected>>>
  Expected(U&& value)  // NOLINT(google-explicit-constructor)
      : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Expected(Fault fault) : state_(std::move(fault)) {}  // NOLINT(google-explicit-constructor)
  // From an Expected of something a T is made of: its value, or its fault.
  template <typename U, typename = std::enable_if_t<!std::is_same_v<U, T> && std::is_constructible_v<T, U&&>>>
  Expected(Expected<U>&& other)  // NOLINT(google-explicit-constructor)
      : state_(other ? State(std::in_place_index<0>, std::move(*other)) : State(other.Error())) {}

  bool HasValue() const { return state_.index() == 0; }
  explicit operator bool() const { return HasValue(); }
  T& Value() { return std::get<0>(state_); }
  const T& Value() const { return std::get<0>(state_); }
  T& operator*() { return Value(); }
  const T& operator*() const { return Value(); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  const Fault& Error() const { return std::get<1>(state_); }

 private:
  using State = std::variant<T, Fault>;
  State state_;
};

// Success, or the fault why not.
template <>
class Expected<void> {
 public:
  Expected() = default;
  Expected(Fault fault) : fault_(std::move(fault)), failed_(true) {}  // NOLINT(google-explicit-constructor)

  bool HasValue() const { return !failed_; }
  explicit operator bool() const { return HasValue(); }
  const Fault& Error() const { return fault_; }

 private:
  Fault fault_;
  bool failed_ = false;
};

// Where faults are said. Called on the thread that found the fault.
using FaultSink = std::function<void(const Fault& fault)>;

// Hears every fault said through NoticeFault. May be called from any thread (the playback
// thread reports a lost output), so a listener that touches windows hands the fault to its
// own thread.
using FaultListener = std::function<void(const Fault& fault)>;

// What the sink writes of a fault: the program's name, the fault's line and a newline.
std::string NoticeText(const Fault& fault);

// The one sink: writes the fault's NoticeText to standard error, in one write, and passes
// the fault to the listener, if any.
void NoticeFault(const Fault& fault);

// For a fault the process cannot go on after: writes its NoticeText to standard error and
// aborts. No listener hears it: no window would show it in time, and the caller may be a
// forked child, where a listener's locks may be held by a thread that did not come along.
[[noreturn]] void NoticeFatalFault(const Fault& fault);

// Replaces the listener; an empty one removes it.
void SetFaultListener(FaultListener listener);

}  // namespace platform
