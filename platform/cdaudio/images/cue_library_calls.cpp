// libcue's, libsndfile's and libFLAC's functions as this program calls them, going to the
// libraries once they are loaded. Each is loaded by itself: a sheet over BIN files needs
// only libcue, one over FLAC files libFLAC too, and only a WAV, AIFF or MP3 file (or a FLAC
// file being played) libsndfile and the many codec libraries it brings. libcue's
// cdtext_get is not among them: libcdio has one of the same name, so cue_sheet.cpp asks
// libcue's own handle for it (CueCdtextGet).

#include "platform/cdaudio/images/cue_library_calls.h"

#include <FLAC/stream_decoder.h>
#include <libcue.h>
#include <sndfile.h>

#include "platform/cdaudio/contract/loaded_library.h"

// clang-format off
#define TIVRAL_LIBCUE_FUNCTIONS(X) \
  X(Cd*, cue_parse_string, (const char* text), (text)) \
  X(void, cd_delete, (Cd* cd), (cd)) \
  X(int, cd_get_ntrack, (const Cd* cd), (cd)) \
  X(Cdtext*, cd_get_cdtext, (const Cd* cd), (cd)) \
  X(Cdtext*, track_get_cdtext, (const Track* track), (track)) \
  X(Track*, cd_get_track, (const Cd* cd, int i), (cd, i)) \
  X(const char*, track_get_filename, (const Track* track), (track)) \
  X(enum TrackMode, track_get_mode, (const Track* track), (track)) \
  X(long, track_get_zero_post, (const Track* track), (track)) \
  X(long, track_get_index, (const Track* track, int i), (track, i)) \
  X(int, track_is_set_flag, (const Track* track, enum TrackFlag flag), (track, flag)) \
  X(const char*, track_get_isrc, (const Track* track), (track))

#define TIVRAL_SNDFILE_FUNCTIONS(X) \
  X(SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info)) \
  X(SNDFILE*, sf_open_fd, (int fd, int mode, SF_INFO* info, int closeDesc), (fd, mode, info, closeDesc)) \
  X(const char*, sf_strerror, (SNDFILE* file), (file)) \
  X(int, sf_command, (SNDFILE* file, int command, void* data, int size), (file, command, data, size)) \
  X(sf_count_t, sf_seek, (SNDFILE* file, sf_count_t frames, int whence), (file, frames, whence)) \
  X(sf_count_t, sf_readf_short, (SNDFILE* file, short* out, sf_count_t frames), (file, out, frames)) \
  X(int, sf_close, (SNDFILE* file), (file))

#define TIVRAL_LIBFLAC_FUNCTIONS(X) \
  X(FLAC__StreamDecoder*, FLAC__stream_decoder_new, (void), ()) \
  X(void, FLAC__stream_decoder_delete, (FLAC__StreamDecoder* decoder), (decoder)) \
  X(FLAC__StreamDecoderInitStatus, FLAC__stream_decoder_init_FILE, \
    (FLAC__StreamDecoder* decoder, FILE* file, FLAC__StreamDecoderWriteCallback write, \
     FLAC__StreamDecoderMetadataCallback metadata, FLAC__StreamDecoderErrorCallback error, void* client), \
    (decoder, file, write, metadata, error, client)) \
  X(FLAC__bool, FLAC__stream_decoder_process_until_end_of_metadata, (FLAC__StreamDecoder* decoder), (decoder)) \
  X(FLAC__bool, FLAC__stream_decoder_seek_absolute, (FLAC__StreamDecoder* decoder, FLAC__uint64 sample), \
    (decoder, sample)) \
  X(FLAC__bool, FLAC__stream_decoder_finish, (FLAC__StreamDecoder* decoder), (decoder))
// clang-format on

namespace {

enum CueFunction {
#define TIVRAL_INDEX(ret, name, params, args) k_##name,
  TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_INDEX) kCueCdtextGet,
  kCueCount
};
enum SndfileFunction { TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_INDEX) kSndfileCount };
enum FlacFunction { TIVRAL_LIBFLAC_FUNCTIONS(TIVRAL_INDEX) kFlacCount };
#undef TIVRAL_INDEX

#define TIVRAL_NAME(ret, name, params, args) #name,
constexpr const char* kCueNames[] = {TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_NAME) "cdtext_get"};
constexpr const char* kSndfileNames[] = {TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_NAME)};
constexpr const char* kFlacNames[] = {TIVRAL_LIBFLAC_FUNCTIONS(TIVRAL_NAME)};
#undef TIVRAL_NAME

void* gCue[kCueCount];
void* gSndfile[kSndfileCount];
void* gFlac[kFlacCount];

// Why each library could not be loaded, empty once it is; each is loaded at its first use.
const std::string& CueLoaded() {
  static const std::string error = platform::OpenLibrary(TIVRAL_LIBCUE_SONAME, kCueNames, gCue, kCueCount).error;
  return error;
}
const std::string& SndfileLoaded() {
  static const std::string error =
      platform::OpenLibrary(TIVRAL_SNDFILE_SONAME, kSndfileNames, gSndfile, kSndfileCount).error;
  return error;
}
const std::string& FlacLoaded() {
  static const std::string error = platform::OpenLibrary(TIVRAL_LIBFLAC_SONAME, kFlacNames, gFlac, kFlacCount).error;
  return error;
}

template <const std::string& (*Loaded)()>
void* Address(void* const* table, int index) {
  if (!Loaded().empty()) platform::CannotLoad(Loaded());
  return table[index];
}

}  // namespace

platform::Expected<void> cdaudio::LoadLibcue() { return platform::LoadAnswer(CueLoaded()); }
platform::Expected<void> cdaudio::LoadSndfile() { return platform::LoadAnswer(SndfileLoaded()); }
platform::Expected<void> cdaudio::LoadLibflac() { return platform::LoadAnswer(FlacLoaded()); }

namespace cdaudio {
const char* CueCdtextGet(enum Pti field, const Cdtext* text) {
  return reinterpret_cast<decltype(&::cdtext_get)>(Address<CueLoaded>(gCue, kCueCdtextGet))(field, text);
}
}  // namespace cdaudio

extern "C" {
// `params` and `args` are parenthesised lists already: no parentheses can go round them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Address<CueLoaded>(gCue, k_##name)) args; }
TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Address<SndfileLoaded>(gSndfile, k_##name)) args; }
TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Address<FlacLoaded>(gFlac, k_##name)) args; }
TIVRAL_LIBFLAC_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
// NOLINTEND(bugprone-macro-parentheses)
}
