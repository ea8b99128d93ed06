// ALSA's functions as this program calls them, going to libasound once an ALSA output is
// first opened: a player that speaks to a sound server directly, or plays nothing, never
// maps it.

#include <alsa/asoundlib.h>

#include "platform/cdaudio/contract/loaded_library.h"

// clang-format off
#define TIVRAL_ALSA_FUNCTIONS(X) \
  X(int, snd_config_update_free_global, (void), ()) \
  X(int, snd_lib_error_set_handler, (snd_lib_error_handler_t handler), (handler)) \
  X(const char*, snd_strerror, (int error), (error)) \
  X(int, snd_pcm_open, (snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode), \
    (pcm, name, stream, mode)) \
  X(int, snd_pcm_close, (snd_pcm_t* pcm), (pcm)) \
  X(snd_pcm_type_t, snd_pcm_type, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_set_params, \
    (snd_pcm_t* pcm, snd_pcm_format_t format, snd_pcm_access_t access, unsigned int channels, unsigned int rate, \
     int resample, unsigned int latency), (pcm, format, access, channels, rate, resample, latency)) \
  X(int, snd_pcm_get_params, (snd_pcm_t* pcm, snd_pcm_uframes_t* buffer, snd_pcm_uframes_t* period), \
    (pcm, buffer, period)) \
  X(size_t, snd_pcm_hw_params_sizeof, (void), ()) \
  X(int, snd_pcm_hw_params_any, (snd_pcm_t* pcm, snd_pcm_hw_params_t* params), (pcm, params)) \
  X(int, snd_pcm_hw_params_set_access, (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_access_t access), \
    (pcm, params, access)) \
  X(int, snd_pcm_hw_params_set_format, (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format), \
    (pcm, params, format)) \
  X(int, snd_pcm_hw_params_set_channels, (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int channels), \
    (pcm, params, channels)) \
  X(int, snd_pcm_hw_params_set_rate_near, \
    (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* rate, int* dir), (pcm, params, rate, dir)) \
  X(int, snd_pcm_hw_params_set_buffer_time_near, \
    (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* time, int* dir), (pcm, params, time, dir)) \
  X(int, snd_pcm_hw_params_set_periods_near, \
    (snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned int* periods, int* dir), (pcm, params, periods, dir)) \
  X(int, snd_pcm_hw_params, (snd_pcm_t* pcm, snd_pcm_hw_params_t* params), (pcm, params)) \
  X(size_t, snd_pcm_sw_params_sizeof, (void), ()) \
  X(int, snd_pcm_sw_params_current, (snd_pcm_t* pcm, snd_pcm_sw_params_t* params), (pcm, params)) \
  X(int, snd_pcm_sw_params_set_start_threshold, \
    (snd_pcm_t* pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames), (pcm, params, frames)) \
  X(int, snd_pcm_sw_params_set_avail_min, (snd_pcm_t* pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t frames), \
    (pcm, params, frames)) \
  X(int, snd_pcm_sw_params, (snd_pcm_t* pcm, snd_pcm_sw_params_t* params), (pcm, params)) \
  X(int, snd_pcm_poll_descriptors_count, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_poll_descriptors, (snd_pcm_t* pcm, struct pollfd* fds, unsigned int space), (pcm, fds, space)) \
  X(int, snd_pcm_poll_descriptors_revents, \
    (snd_pcm_t* pcm, struct pollfd* fds, unsigned int count, unsigned short* events), (pcm, fds, count, events)) \
  X(snd_pcm_sframes_t, snd_pcm_writei, (snd_pcm_t* pcm, const void* data, snd_pcm_uframes_t frames), \
    (pcm, data, frames)) \
  X(int, snd_pcm_recover, (snd_pcm_t* pcm, int error, int silent), (pcm, error, silent)) \
  X(int, snd_pcm_delay, (snd_pcm_t* pcm, snd_pcm_sframes_t* delay), (pcm, delay)) \
  X(snd_pcm_sframes_t, snd_pcm_avail_update, (snd_pcm_t* pcm), (pcm)) \
  X(snd_pcm_state_t, snd_pcm_state, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_start, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_drop, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_drain, (snd_pcm_t* pcm), (pcm)) \
  X(int, snd_pcm_prepare, (snd_pcm_t* pcm), (pcm))
// clang-format on

namespace {

// The prefix keeps an enumerator from hiding the ALSA function it stands for, which the forwarders
// still name as ::name.
#define TIVRAL_INDEX(ret, name, params, args) k_##name,
#define TIVRAL_NAME(ret, name, params, args) #name,
// An ALSA function's place in the list is its index in both tables below:
// snd_config_update_free_global is 0, snd_strerror 2, snd_pcm_open 3. The forwarders at the end of
// the file bear ALSA's own names, so alsa_output.cpp calls them as if it were linked to the
// library; each has the library loaded on first use and then calls the address at its index.
// kCount must stay last, since it sizes the address table and tells OpenLibrary how many names to
// look up.
enum Function { TIVRAL_ALSA_FUNCTIONS(TIVRAL_INDEX) kCount };
constexpr const char* kNames[] = {TIVRAL_ALSA_FUNCTIONS(TIVRAL_NAME)};
#undef TIVRAL_NAME
#undef TIVRAL_INDEX

// Static storage starts as nulls before any code runs, and the one load writes the addresses in.
// After that the table is only read, so threads need no lock to call through it.
void* gAddresses[kCount];

// Empty when ALSA can be called, otherwise the reason it cannot. Both LoadAlsa() and the
// forwarders come through here, so whichever is first does the loading and the other sees the same
// result.
const std::string& Loaded() {
  // Nothing OpenLibrary calls may use a forwarder from this file: that would enter this
  // initialiser again while it is still running, which C++ leaves undefined.
  static const std::string error = platform::OpenLibrary(TIVRAL_ALSA_SONAME, kNames, gAddresses, kCount).error;
  return error;
}

// Run on every forwarded call; once the library is loaded it costs a check of the static and of an
// empty string.
void* const* Addresses() {
  if (!Loaded().empty()) platform::CannotLoad(Loaded());
  return gAddresses;
}

}  // namespace

// AlsaOutput::Open asks this before any other ALSA call and gives up with the error's detail, so a
// machine without the library gets a message there instead of reaching CannotLoad.
platform::Expected<void> cdaudio::LoadAlsa() { return platform::LoadAnswer(Loaded()); }

extern "C" {
// `params` and `args` are parenthesised lists already: no parentheses can go round them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Addresses()[k_##name]) args; }
// A function missing from the list gets no forwarder, even if it is called only by a macro:
// snd_pcm_hw_params_alloca and snd_pcm_sw_params_alloca need the two sizeof entries. The void
// functions can share the same return statement, because C++ lets a void function return a void
// call.
TIVRAL_ALSA_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
// NOLINTEND(bugprone-macro-parentheses)
}
