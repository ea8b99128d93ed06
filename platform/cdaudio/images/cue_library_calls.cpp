// libcue's and libsndfile's functions as this program calls them, going to the libraries once
// they are loaded. libcue's cdtext_get is not among them: libcdio has one of the same name,
// so cue_sheet.cpp asks libcue's own handle for it (CueCdtextGet).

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
// clang-format on

namespace {

enum CueFunction {
#define TIVRAL_INDEX(ret, name, params, args) k_##name,
  TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_INDEX) kCueCdtextGet,
  kCueCount
};
enum SndfileFunction { TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_INDEX) kSndfileCount };
#undef TIVRAL_INDEX

#define TIVRAL_NAME(ret, name, params, args) #name,
constexpr const char* kCueNames[] = {TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_NAME) "cdtext_get"};
constexpr const char* kSndfileNames[] = {TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_NAME)};
#undef TIVRAL_NAME

void* gCue[kCueCount];
void* gSndfile[kSndfileCount];

const std::string& Loaded() {
  static const std::string error = [] {
    std::string why = cdaudio::detail::OpenLibrary(TIVRAL_LIBCUE_SONAME, kCueNames, gCue, kCueCount).error;
    if (why.empty())
      why = cdaudio::detail::OpenLibrary(TIVRAL_SNDFILE_SONAME, kSndfileNames, gSndfile, kSndfileCount).error;
    return why;
  }();
  return error;
}

void* Address(void* const* table, int index) {
  if (!Loaded().empty()) cdaudio::detail::CannotLoad(Loaded());
  return table[index];
}

}  // namespace

bool cdaudio::LoadCueLibraries(std::string& error) {
  if (Loaded().empty()) return true;
  error = Loaded();
  return false;
}

namespace cdaudio {
const char* CueCdtextGet(enum Pti field, const Cdtext* text) {
  return reinterpret_cast<decltype(&::cdtext_get)>(Address(gCue, kCueCdtextGet))(field, text);
}
}  // namespace cdaudio

extern "C" {
// `params` and `args` are parenthesised lists already: no parentheses can go round them.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Address(gCue, k_##name)) args; }
TIVRAL_LIBCUE_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
#define TIVRAL_FORWARD(ret, name, params, args) \
  ret name params { return reinterpret_cast<decltype(&::name)>(Address(gSndfile, k_##name)) args; }
TIVRAL_SNDFILE_FUNCTIONS(TIVRAL_FORWARD)
#undef TIVRAL_FORWARD
// NOLINTEND(bugprone-macro-parentheses)
}
