// The floor of a catalogue read in C++ with the libraries the player reads it with: a
// program that reads a cue sheet, parses it with libcue, takes each FLAC file's length from
// its STREAMINFO with libFLAC (loaded only when the sheet names one), and prints each
// track's start and the disc's length. No checks, no drive, no command strings.
//
//   tivral_bare_catalogue SHEET

#include <FLAC/metadata.h>
#include <dlfcn.h>
#include <libcue.h>

#include <cstdio>
#include <string>

namespace {

constexpr long kSamplesPerFrame = 588;

// A FLAC file's length in frames (75 a second), or -1.
long FlacFrames(const std::string& path) {
  static void* flac = dlopen(TIVRAL_BARE_LIBFLAC, RTLD_NOW | RTLD_LOCAL);
  if (!flac) return -1;
  using StreamInfo = FLAC__bool (*)(const char*, FLAC__StreamMetadata*);
  const auto read = reinterpret_cast<StreamInfo>(dlsym(flac, "FLAC__metadata_get_streaminfo"));
  FLAC__StreamMetadata info;
  if (!read || !read(path.c_str(), &info)) return -1;
  const auto samples = static_cast<long>(info.data.stream_info.total_samples);
  return (samples + kSamplesPerFrame - 1) / kSamplesPerFrame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (!file) return 1;
  std::string text;
  char chunk[16384];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
  std::fclose(file);
  Cd* cd = cue_parse_string(text.c_str());
  if (!cd) return 1;
  const std::string sheet = argv[1];
  const std::string folder = sheet.find('/') == std::string::npos ? "" : sheet.substr(0, sheet.rfind('/') + 1);
  long length = 0;
  for (int number = 1; number <= cd_get_ntrack(cd); ++number) {
    const Track* track = cd_get_track(cd, number);
    std::printf("%02d %ld\n", number, track_get_start(track));
    const std::string name = track_get_filename(track);
    if (number == cd_get_ntrack(cd) && name.size() > 5 && name.compare(name.size() - 5, 5, ".flac") == 0)
      length = FlacFrames(folder + name);
  }
  std::printf("length %ld\n", length);
  cd_delete(cd);
  return 0;
}
