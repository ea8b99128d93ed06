#include "platform/cdaudio/outputs/pulse_output.h"

#include <dlfcn.h>
#include <poll.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace cdaudio {
namespace {

// The server holds four seconds and asks for more a second at a time at least, so it wakes
// us at most once a second (PulseAudio's sinks, rendering two seconds at once, every two;
// with half the buffer, twice as often; with a period of half the buffer, it asks in
// smaller pieces more often). A command flushes what it holds, so the size costs no delay
// in answering one; the stream starts again as soon as a quarter of a second is written,
// which the first read after a command gives.
constexpr int kBufferMs = 4000;
constexpr int kPeriodMs = 1000;
constexpr int kStartMs = 250;
// Where the server is in the stream is asked after a drop and an underrun, and otherwise at
// most this often, whenever the delay is wanted: once a period, as the server asks for more
// and is written to, so that its answer comes back while the next second is read and wakes
// no one. Between answers libpulse works it out from the time.
constexpr auto kTimingRefresh = std::chrono::milliseconds(kPeriodMs * 3 / 4);
// A server whose last answer is older than this has stalled (stopped, or starved of the
// CPU): libpulse would go on working out its place from the time, past what is heard, so
// what it held at its last answer stands until it answers again. One that plays asks for
// more at least every two seconds (PulseAudio's sinks render at most that much at once),
// and is asked where it is each time.
constexpr auto kAnswerAgeLimit = std::chrono::milliseconds(2250);
// An answer that differs by more than this from what the time made of the last one is news.
constexpr long kAnswerJumpSamples = kSampleRate / 4;
// How long a server may take to answer before there is taken to be none.
constexpr auto kConnectLimit = std::chrono::seconds(2);
// A stream let go of while its end still plays is drained first, for at most this long.
constexpr auto kDrainLimit = std::chrono::seconds(2);

// libpulse is loaded when a server is first spoken to, so that a player that never plays,
// or plays through ALSA, does not carry it and the libraries it brings from its start. Once
// loaded it stays: its per-thread data may outlive any unloading.
#define TIVRAL_PULSE_FUNCTIONS(X)     \
  X(pa_context_connect)               \
  X(pa_context_set_sink_input_volume) \
  X(pa_cvolume_set)                   \
  X(pa_stream_drain)                  \
  X(pa_stream_get_index)              \
  X(pa_sw_volume_from_linear)         \
  X(pa_context_disconnect)            \
  X(pa_context_errno)                 \
  X(pa_context_get_state)             \
  X(pa_context_new_with_proplist)     \
  X(pa_context_unref)                 \
  X(pa_mainloop_dispatch)             \
  X(pa_mainloop_free)                 \
  X(pa_mainloop_get_api)              \
  X(pa_mainloop_new)                  \
  X(pa_mainloop_poll)                 \
  X(pa_mainloop_prepare)              \
  X(pa_mainloop_set_poll_func)        \
  X(pa_operation_unref)               \
  X(pa_proplist_free)                 \
  X(pa_proplist_new)                  \
  X(pa_proplist_sets)                 \
  X(pa_stream_connect_playback)       \
  X(pa_stream_disconnect)             \
  X(pa_stream_flush)                  \
  X(pa_stream_get_buffer_attr)        \
  X(pa_stream_get_latency)            \
  X(pa_stream_get_state)              \
  X(pa_stream_new)                    \
  X(pa_stream_set_underflow_callback) \
  X(pa_stream_trigger)                \
  X(pa_stream_unref)                  \
  X(pa_stream_update_timing_info)     \
  X(pa_stream_writable_size)          \
  X(pa_stream_write)                  \
  X(pa_strerror)
struct Pulse {
// A function's name, not an expression: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define TIVRAL_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
  TIVRAL_PULSE_FUNCTIONS(TIVRAL_PULSE_MEMBER)
#undef TIVRAL_PULSE_MEMBER
};

// Set once, by the first Open; every output comes after.
const Pulse* pulse = nullptr;
const Pulse& Pa() { return *pulse; }

// Loads libpulse once; false, with `error`, when it is not there.
bool LoadPulse(std::string& error) {
  static const std::string failed = [] {
    void* library = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::string("libpulse is not installed (") + dlerror() + ")";
    auto* loaded = new Pulse;
    std::string missing;
#define TIVRAL_PULSE_LOAD(name)                                              \
  loaded->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
  if (!loaded->name && missing.empty()) missing = #name;
    TIVRAL_PULSE_FUNCTIONS(TIVRAL_PULSE_LOAD)
#undef TIVRAL_PULSE_LOAD
    if (!missing.empty()) {
      delete loaded;
      dlclose(library);
      return "libpulse lacks " + missing;
    }
    pulse = loaded;
    return std::string();
  }();
  if (failed.empty()) return true;
  error = "cannot open the sound output: " + failed;
  return false;
}

std::uint32_t Bytes(int ms) { return static_cast<std::uint32_t>(kSampleRate / 1000 * ms * kBytesPerSample); }

}  // namespace

PulseOutput::PulseOutput() = default;

PulseOutput::~PulseOutput() {
  // The end of a play is heard to its last sample before the stream goes.
  if (stream_ && draining_ && Good()) {
    const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
    while (draining_ && Good() && std::chrono::steady_clock::now() < deadline) Iterate(50);
  }
  if (stream_) {
    Pa().pa_stream_disconnect(stream_);
    Pa().pa_stream_unref(stream_);
  }
  if (context_) {
    Pa().pa_context_disconnect(context_);
    Pa().pa_context_unref(context_);
  }
  if (loop_) Pa().pa_mainloop_free(loop_);
}

std::unique_ptr<PulseOutput> PulseOutput::Open(std::string& error) {
  if (!LoadPulse(error)) return nullptr;
  std::unique_ptr<PulseOutput> output(new PulseOutput());
  output->loop_ = Pa().pa_mainloop_new();
  if (!output->loop_) {
    error = "cannot open the sound output: cannot start a PulseAudio client";
    return nullptr;
  }
  Pa().pa_mainloop_set_poll_func(output->loop_, &PulseOutput::Poll, output.get());
  pa_proplist* properties = Pa().pa_proplist_new();
  Pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Tivral");
  Pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "org.tivral.Tivral");
  Pa().pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, "org.tivral.Tivral");
  Pa().pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
  output->context_ = Pa().pa_context_new_with_proplist(Pa().pa_mainloop_get_api(output->loop_), "Tivral", properties);
  Pa().pa_proplist_free(properties);
  if (!output->context_ || Pa().pa_context_connect(output->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    error = std::string("cannot open the sound output: no PulseAudio server (") +
            Pa().pa_strerror(output->context_ ? Pa().pa_context_errno(output->context_) : PA_ERR_INTERNAL) + ")";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
  auto waitFor = [&](auto ready, auto failed) {
    while (!ready()) {
      if (failed() || std::chrono::steady_clock::now() >= deadline) return false;
      output->Iterate(50);
    }
    return true;
  };
  const bool connected = waitFor([&] { return Pa().pa_context_get_state(output->context_) == PA_CONTEXT_READY; },
                                 [&] { return !PA_CONTEXT_IS_GOOD(Pa().pa_context_get_state(output->context_)); });
  if (!connected) {
    const int code = Pa().pa_context_errno(output->context_);
    error = std::string("cannot open the sound output: no PulseAudio server answers (") +
            Pa().pa_strerror(code ? code : PA_ERR_TIMEOUT) + ")";
    return nullptr;
  }

  const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, 2};
  output->stream_ = Pa().pa_stream_new(output->context_, "CD audio", &spec, nullptr);
  if (!output->stream_) {
    error = std::string("the sound output does not take CD audio (44.1 kHz, 16-bit stereo): ") +
            Pa().pa_strerror(Pa().pa_context_errno(output->context_));
    return nullptr;
  }
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = Bytes(kBufferMs);
  attr.prebuf = Bytes(kStartMs);
  attr.minreq = Bytes(kPeriodMs);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING);
  pa_cvolume volume{};
  output->volume_ = PlayVolume();
  Pa().pa_cvolume_set(&volume, spec.channels, Pa().pa_sw_volume_from_linear(output->volume_));
  if (Pa().pa_stream_connect_playback(output->stream_, nullptr, &attr, flags, &volume, nullptr) < 0 ||
      !waitFor([&] { return Pa().pa_stream_get_state(output->stream_) == PA_STREAM_READY; },
               [&] { return !PA_STREAM_IS_GOOD(Pa().pa_stream_get_state(output->stream_)); })) {
    error = std::string("cannot open the sound output: the PulseAudio server refused the stream (") +
            Pa().pa_strerror(Pa().pa_context_errno(output->context_)) + ")";
    return nullptr;
  }
  Pa().pa_stream_set_underflow_callback(
      output->stream_, [](pa_stream*, void* self) { static_cast<PulseOutput*>(self)->AskTiming(); }, output.get());
  output->AskTiming();
  const pa_buffer_attr* granted = Pa().pa_stream_get_buffer_attr(output->stream_);
  const std::uint32_t period = granted && granted->minreq > 0 ? granted->minreq : Bytes(kPeriodMs);
  output->periodSamples_ = static_cast<int>(period / kBytesPerSample);
  return output;
}

int PulseOutput::Poll(pollfd* fds, unsigned long count, int timeoutMs, void* self) {
  auto* output = static_cast<PulseOutput*>(self);
  if (output->wakeFd_ < 0) return poll(fds, count, timeoutMs);
  // The caller's descriptor rides along, so that a command ends the wait.
  output->fds_.assign(fds, fds + count);
  output->fds_.push_back({output->wakeFd_, POLLIN, 0});
  int ready = poll(output->fds_.data(), output->fds_.size(), timeoutMs);
  if (ready < 0) return ready;
  std::copy_n(output->fds_.begin(), count, fds);
  if (output->fds_.back().revents) {
    output->woken_ = true;
    --ready;
  }
  return ready;
}

void PulseOutput::Iterate(int timeoutMs) {
  Pa().pa_mainloop_prepare(loop_, timeoutMs < 0 ? -1 : timeoutMs * 1000);
  Pa().pa_mainloop_poll(loop_);
  Pa().pa_mainloop_dispatch(loop_);
}

bool PulseOutput::Good() {
  if (Pa().pa_context_get_state(context_) == PA_CONTEXT_READY && Pa().pa_stream_get_state(stream_) == PA_STREAM_READY)
    return true;
  if (error_.empty()) {
    const int code = Pa().pa_context_errno(context_);
    error_ = std::string("the PulseAudio server went away (") +
             Pa().pa_strerror(code ? code : PA_ERR_CONNECTIONTERMINATED) + ")";
  }
  return false;
}

void PulseOutput::FollowVolume() {
  const double wanted = PlayVolume();
  if (wanted == volume_) return;
  volume_ = wanted;
  pa_cvolume volume{};
  Pa().pa_cvolume_set(&volume, 2, Pa().pa_sw_volume_from_linear(wanted));
  if (pa_operation* set =
          Pa().pa_context_set_sink_input_volume(context_, Pa().pa_stream_get_index(stream_), &volume, nullptr, nullptr))
    Pa().pa_operation_unref(set);
}

long PulseOutput::Write(const std::uint8_t* data, long samples) {
  if (!Good()) return -1;
  FollowVolume();
  draining_ = false;
  drained_ = false;
  const std::size_t room = Pa().pa_stream_writable_size(stream_);
  if (room == static_cast<std::size_t>(-1)) return Good() ? 0 : -1;
  const long n = std::min<long>(samples, static_cast<long>(room / kBytesPerSample));
  if (n <= 0) return 0;
  if (Pa().pa_stream_write(stream_, data, static_cast<std::size_t>(n) * kBytesPerSample, nullptr, 0, PA_SEEK_RELATIVE) <
      0) {
    error_ =
        std::string("the PulseAudio server refused audio (") + Pa().pa_strerror(Pa().pa_context_errno(context_)) + ")";
    return -1;
  }
  sinceDrop_ += n;
  sinceAnswer_ += n;
  // Sent now, not at the next wait: after a command, this is what is heard first.
  Iterate(0);
  return n;
}

bool PulseOutput::Wait(int wakeFd, int timeoutMs, bool forRoom) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto deadline = timeoutMs >= 0 ? start + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
  const bool stalled = Stalled(start);
  const std::size_t period = static_cast<std::size_t>(periodSamples_) * kBytesPerSample;
  wakeFd_ = wakeFd;
  woken_ = false;
  bool good = true;
  for (;;) {
    good = Good();
    if (!good || woken_) break;
    const std::size_t room = forRoom ? Pa().pa_stream_writable_size(stream_) : 0;
    if (forRoom && room != static_cast<std::size_t>(-1) && room >= period) break;
    // A server that plays asks for more before its last answer grows old; one that does not
    // has stalled, and the waiter is let go to take that in (and again now and then while it
    // lasts), so that the place heard stops where the server did, at the end of a play too.
    auto until = deadline;
    if (answeredDelay_ >= 0) {
      until = std::min(
          until, stalled ? start + kAnswerAgeLimit : answeredAt_ + kAnswerAgeLimit + std::chrono::milliseconds(1));
    }
    int left = -1;
    if (until != Clock::time_point::max()) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (rest.count() <= 0) break;
      left = static_cast<int>(rest.count());
    }
    Iterate(left);
  }
  wakeFd_ = -1;
  return good;
}

bool PulseOutput::Stalled(std::chrono::steady_clock::time_point now) const {
  return answeredDelay_ >= 0 && now - answeredAt_ > kAnswerAgeLimit;
}

void PulseOutput::AskTiming() {
  const auto answered = [](pa_stream*, int success, void* self) {
    auto* output = static_cast<PulseOutput*>(self);
    if (!success) return;
    const auto now = std::chrono::steady_clock::now();
    const long held = output->Held();
    // An answer far from what the time made of the last one (a server heard from after a
    // stall, or one that took in much at once) is taken up by the waiter at once.
    if (output->answeredDelay_ >= 0) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - output->answeredAt_);
      const long expected = std::max(
          0L, output->answeredDelay_ + output->sinceAnswer_ - static_cast<long>(elapsed.count() * kSampleRate / 1000));
      if (output->Stalled(now) || std::abs(held - expected) > kAnswerJumpSamples) output->woken_ = true;
    }
    output->answeredAt_ = now;
    output->answeredDelay_ = held;
    output->sinceAnswer_ = 0;
  };
  if (pa_operation* asked = Pa().pa_stream_update_timing_info(stream_, answered, this)) Pa().pa_operation_unref(asked);
  askedAt_ = std::chrono::steady_clock::now();
}

long PulseOutput::Held() {
  pa_usec_t latency = 0;
  int negative = 0;
  // Until the server has said where it is since the last drop, nothing written is heard.
  if (Pa().pa_stream_get_latency(stream_, &latency, &negative) < 0) return sinceDrop_;
  return negative ? 0 : static_cast<long>(latency * kSampleRate / 1000000);
}

long PulseOutput::Delay() {
  // Once the stream is drained only the sink's own latency, as it was then, is left to
  // play: the server's figure stops there (PipeWire's stays at it), and time runs it out.
  // A server that stalls meanwhile plays none of it: the time runs on only to its last answer.
  const auto now = std::chrono::steady_clock::now();
  if (now - askedAt_ >= kTimingRefresh) AskTiming();
  if (drained_) {
    const auto upTo = Stalled(now) ? std::max(answeredAt_, drainedAt_) : now;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(upTo - drainedAt_);
    return std::max(0L, drainedHeld_ - static_cast<long>(since.count() * kSampleRate / 1000));
  }
  if (Stalled(now)) return answeredDelay_ + sinceAnswer_;
  // The time may run out before the server has said that it is done: not before then.
  return draining_ ? std::max(Held(), 1L) : Held();
}

void PulseOutput::Drop() {
  if (!Good()) return;
  if (pa_operation* flushed = Pa().pa_stream_flush(stream_, nullptr, nullptr)) Pa().pa_operation_unref(flushed);
  AskTiming();
  sinceDrop_ = 0;
  ++drainSerial_;
  draining_ = false;
  drained_ = false;
  answeredDelay_ = -1;
  Iterate(0);
}

void PulseOutput::Finish() {
  if (!Good() || draining_) return;
  if (pa_operation* started = Pa().pa_stream_trigger(stream_, nullptr, nullptr)) Pa().pa_operation_unref(started);
  // The server answers the drain when it has played all it was given: the play's end,
  // neither cut short nor guessed late from the time.
  draining_ = true;
  drained_ = false;
  ++drainSerial_;
  // A drain that a flush cancelled answers with no success. What is left to hear is the
  // lesser of what the server says at the drain's answer and just after it: either may
  // still count audio from before a flush (PipeWire's first, PulseAudio's second).
  auto done = [](pa_stream* stream, int success, void* self) {
    auto timed = [](pa_stream*, int success, void* self) {
      auto* output = static_cast<PulseOutput*>(self);
      if (!success || !output->draining_ || output->drainAnswered_ != output->drainSerial_) return;
      output->draining_ = false;
      output->drained_ = true;
      output->drainedAt_ = std::chrono::steady_clock::now();
      output->drainedHeld_ = std::min(output->drainedHeld_, output->Held());
      output->woken_ = true;
    };
    auto* output = static_cast<PulseOutput*>(self);
    if (!success || !output->draining_) return;
    output->drainAnswered_ = output->drainSerial_;
    output->drainedHeld_ = output->Held();
    if (pa_operation* asked = Pa().pa_stream_update_timing_info(stream, timed, self)) Pa().pa_operation_unref(asked);
  };
  if (pa_operation* drained = Pa().pa_stream_drain(stream_, done, this)) {
    Pa().pa_operation_unref(drained);
  } else {
    draining_ = false;
  }
  AskTiming();
  Iterate(0);
}

}  // namespace cdaudio
