// libcdio's functions as this program calls them, going to libcdio once it is loaded.

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/memory.h>
#include <cdio/mmc.h>

#include "platform/cdaudio/loaded_library.h"

// clang-format off
#define TIVRAL_LIBCDIO_FUNCTIONS(X) \
  X(driver_return_code_t, cdio_close_tray, (const char* drive, driver_id_t* driver), (drive, driver)) \
  X(void, cdio_destroy, (CdIo_t* cdio), (cdio)) \
  X(driver_return_code_t, cdio_eject_media_drive, (const char* drive), (drive)) \
  X(void, cdio_free, (void* memory), (memory)) \
  X(char*, cdio_get_default_device, (const CdIo_t* cdio), (cdio)) \
  X(track_t, cdio_get_first_track_num, (const CdIo_t* cdio), (cdio)) \
  X(int, cdio_get_media_changed, (CdIo_t* cdio), (cdio)) \
  X(track_t, cdio_get_num_tracks, (const CdIo_t* cdio), (cdio)) \
  X(track_format_t, cdio_get_track_format, (const CdIo_t* cdio, track_t track), (cdio, track)) \
  X(lsn_t, cdio_get_track_lsn, (const CdIo_t* cdio, track_t track), (cdio, track)) \
  X(lsn_t, cdio_get_track_pregap_lsn, (const CdIo_t* cdio, track_t track), (cdio, track)) \
  X(cdio_log_handler_t, cdio_log_set_handler, (cdio_log_handler_t handler), (handler)) \
  X(CdIo_t*, cdio_open, (const char* source, driver_id_t driver), (source, driver)) \
  X(CdIo_t*, cdio_open_bincue, (const char* cue), (cue)) \
  X(CdIo_t*, cdio_open_cdrdao, (const char* toc), (toc)) \
  X(CdIo_t*, cdio_open_nrg, (const char* source), (source)) \
  X(driver_return_code_t, cdio_read_audio_sectors, (const CdIo_t* cdio, void* buffer, lsn_t lsn, uint32_t blocks), \
    (cdio, buffer, lsn, blocks)) \
  X(int, mmc_get_tray_status, (const CdIo_t* cdio), (cdio)) \
  X(driver_return_code_t, mmc_prevent_allow_medium_removal, \
    (const CdIo_t* cdio, bool persistent, bool prevent, unsigned int timeout_ms), (cdio, persistent, prevent, timeout_ms)) \
  X(cdtext_t*, cdio_get_cdtext, (CdIo_t* cdio), (cdio)) \
  X(const char*, cdtext_get_const, (const cdtext_t* text, cdtext_field_t field, track_t track), (text, field, track))
// clang-format on

namespace {

// Numbers the functions in the list's order, so that one index finds a function's name in kNames,
// its address in gAddresses and its forwarder at the end. A call to a forwarder loads the library
// if need be, then jumps through the address at that index. cdio_close_tray is 0, cdio_destroy 1,
// and kCount comes out as 21.
enum Function {
#define TIVRAL_INDEX(ret, name, params, args) k_##name,
  TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_INDEX)
#undef TIVRAL_INDEX
      kCount
};

// Spelled from the same list as the enum, so an entry added or moved there shifts both alike.
constexpr const char* kNames[] = {
#define TIVRAL_NAME(ret, name, params, args) #name,
    TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_NAME)
#undef TIVRAL_NAME
};

// All null until Loaded() has run, so forwarders read it through Addresses().
void* gAddresses[kCount];

const std::string& Loaded() {
  // Threads racing here wait for the one load to end. Its answer is kept, so a failure is not
  // tried again.
  static const std::string error =
      cdaudio::detail::OpenLibrary(TIVRAL_LIBCDIO_SONAME, kNames, gAddresses, kCount).error;
  return error;
}

void* const* Addresses() {
  // A forwarder has no error of its own to return, so a failed load goes to CannotLoad before an
  // address is used.
  if (!Loaded().empty()) cdaudio::detail::CannotLoad(Loaded());
  return gAddresses;
}

}  // namespace

// Lets a caller meet a failed load as an ordinary error before its first libcdio call. `error` is
// untouched on success.
bool cdaudio::LoadLibcdio(std::string& error) {
  if (Loaded().empty()) return true;
  error = Loaded();
  return false;
}

extern "C" {
// `params` and `args` are parenthesised lists already: no parentheses can go round them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Addresses()[k_##name]) args; }
// The cast takes its type from libcdio's header, so each call is made with the declared signature.
TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
// NOLINTEND(bugprone-macro-parentheses)
}
