// libcdio's functions as this program calls them, going to libcdio once it is loaded.

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/memory.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include "platform/cdaudio/contract/loaded_library.h"

// clang-format off
#define TIVRAL_LIBCDIO_FUNCTIONS(X) \
  X(driver_return_code_t, cdio_close_tray, (const char* drive, driver_id_t* driver), (drive, driver)) \
  X(void, cdio_destroy, (CdIo_t* cdio), (cdio)) \
  X(driver_return_code_t, cdio_eject_media_drive, (const char* drive), (drive)) \
  X(void, cdio_free, (void* memory), (memory)) \
  X(char*, cdio_get_default_device, (const CdIo_t* cdio), (cdio)) \
  X(track_t, cdio_get_first_track_num, (const CdIo_t* cdio), (cdio)) \
  X(int, cdio_get_media_changed, (CdIo_t* cdio), (cdio)) \
  X(char*, cdio_get_mcn, (const CdIo_t* cdio), (cdio)) \
  X(track_t, cdio_get_num_tracks, (const CdIo_t* cdio), (cdio)) \
  X(track_format_t, cdio_get_track_format, (const CdIo_t* cdio, track_t track), (cdio, track)) \
  X(char*, cdio_get_track_isrc, (const CdIo_t* cdio, track_t track), (cdio, track)) \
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
  X(const char*, cdtext_get_const, (const cdtext_t* text, cdtext_field_t field, track_t track), (text, field, track)) \
  X(driver_return_code_t, cdio_set_speed, (const CdIo_t* cdio, int speed), (cdio, speed))

// A drive's audio goes through cdio-paranoia, which brings libcdio_cdda: both are found
// through libcdio_paranoia's handle, whose scope holds the libraries it needs.
#define TIVRAL_PARANOIA_FUNCTIONS(X) \
  X(cdrom_drive_t*, cdio_cddap_identify_cdio, (CdIo_t* cdio, int messagedest, char** messages), \
    (cdio, messagedest, messages)) \
  X(int, cdio_cddap_open, (cdrom_drive_t* drive), (drive)) \
  X(bool, cdio_cddap_close_no_free_cdio, (cdrom_drive_t* drive), (drive)) \
  X(cdrom_paranoia_t*, cdio_paranoia_init, (cdrom_drive_t* drive), (drive)) \
  X(void, cdio_paranoia_free, (cdrom_paranoia_t* paranoia), (paranoia)) \
  X(void, cdio_paranoia_modeset, (cdrom_paranoia_t* paranoia, int mode), (paranoia, mode)) \
  X(lsn_t, cdio_paranoia_seek, (cdrom_paranoia_t* paranoia, int32_t seek, int whence), (paranoia, seek, whence)) \
  X(int16_t*, cdio_paranoia_read_limited, \
    (cdrom_paranoia_t* paranoia, void (*callback)(long int, paranoia_cb_mode_t), int max_retries), \
    (paranoia, callback, max_retries))
// clang-format on

namespace {

// Both macros are expanded over the same function list, so an entry's index and its name string
// fall at the same position: k_cdio_close_tray is 0 and kNames[0] is "cdio_close_tray". Entries
// may be reordered or added in the list alone.
#define TIVRAL_INDEX(ret, name, params, args) k_##name,
#define TIVRAL_NAME(ret, name, params, args) #name,
// kCount stands after the last entry and so equals the number of functions: k_cdio_set_speed is 23
// and kCount is 24. It sizes the address table and bounds the load.
enum Function { TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_INDEX) kCount };
constexpr const char* kNames[] = {TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_NAME)};
// This enum counts from 0 again, so its values fit gParanoiaAddresses only. k_cdio_paranoia_init
// is 3 here, while slot 3 of gAddresses belongs to cdio_free; the cast in a forwarder would hide
// such a mix-up.
enum ParanoiaFunction { TIVRAL_PARANOIA_FUNCTIONS(TIVRAL_INDEX) kParanoiaCount };
constexpr const char* kParanoiaNames[] = {TIVRAL_PARANOIA_FUNCTIONS(TIVRAL_NAME)};
#undef TIVRAL_NAME
#undef TIVRAL_INDEX

// Null until Loaded() has run, so the forwarders reach both tables through the accessors below,
// which run it first.
void* gAddresses[kCount];
void* gParanoiaAddresses[kParanoiaCount];

// libcdio first, so that the libraries paranoia needs find it loaded.
const std::string& Loaded() {
  // A static local is initialised once, even when several threads arrive together. The outcome is
  // kept for the life of the process, a failure included: a library installed later is not looked
  // for again.
  static const std::string error = [] {
    std::string failed = platform::OpenLibrary(TIVRAL_LIBCDIO_SONAME, kNames, gAddresses, kCount).error;
    if (failed.empty()) {
      failed = platform::OpenLibrary(TIVRAL_LIBCDIO_PARANOIA_SONAME, kParanoiaNames, gParanoiaAddresses, kParanoiaCount)
                   .error;
    }
    // One error covers both libraries. If only paranoia fails to load, the text is still not
    // empty, and calls to plain libcdio are treated as unloaded too.
    return failed;
  }();
  return error;
}

// Each forwarded call passes through here, and the first one loads the libraries if nothing has
// yet. The forwarders keep libcdio's own signatures, which have no place for a load error, so a
// caller that wants to handle one asks LoadLibcdio() beforehand.
void* const* Addresses() {
  if (!Loaded().empty()) platform::CannotLoad(Loaded());
  return gAddresses;
}

void* const* ParanoiaAddresses() {
  if (!Loaded().empty()) platform::CannotLoad(Loaded());
  return gParanoiaAddresses;
}

}  // namespace

// Gives the stored load error as a value, loading first if need be.
platform::Expected<void> cdaudio::LoadLibcdio() { return platform::LoadAnswer(Loaded()); }

extern "C" {
// `params` and `args` are parenthesised lists already: no parentheses can go round them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Addresses()[k_##name]) args; }
// Defines each function under libcdio's own name with C linkage, so callers use the ordinary
// headers and link to these. For cdio_destroy the body casts slot k_cdio_destroy to the header's
// type and calls it with (cdio).
TIVRAL_LIBCDIO_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(ParanoiaAddresses()[k_##name]) args; }
TIVRAL_PARANOIA_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
// NOLINTEND(bugprone-macro-parentheses)
}
