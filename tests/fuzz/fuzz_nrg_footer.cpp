// Arbitrary bytes as a Nero image, read by our reading of its footer, which DiscMedium does
// before libcdio sees the file: it refuses the file or gives tracks that lie, in order,
// somewhere.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cdaudio/images/nrg_footer.h"
#include "tests/fuzz/image_drive_checks.h"

namespace {

// A file of its own, removed at exit; on the heap so that it outlives the static destructors
// that run before that.
const std::string& ImagePath() {
  static const std::string* path = [] {
    std::string pattern = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + std::string("/fuzz_nrg_footer.XXXXXX");
    fuzz_checks::Check(mkdtemp(pattern.data()) != nullptr);
    return new std::string(pattern + "/disc.nrg");
  }();
  static const int removal =
      std::atexit([] { std::filesystem::remove_all(std::filesystem::path(*path).parent_path()); });
  static_cast<void>(removal);
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream image(ImagePath(), std::ios::binary | std::ios::trunc);
    image.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  cdaudio::NrgFooter footer;
  std::string error;
  if (!cdaudio::ReadNrgFooter(ImagePath(), footer, error)) {
    fuzz_checks::Check(!error.empty());
    return 0;
  }
  fuzz_checks::Check(footer.tracks >= 0);
  for (const cdaudio::NrgTrack& track : footer.held) {
    fuzz_checks::Check(track.sectorBytes > 0 && track.index0 <= track.index1 && track.index1 <= track.end);
    fuzz_checks::Check(track.Pregap() >= 0 && track.Length() >= 0);
  }
  return 0;
}
