// Arbitrary bytes as a cdrdao TOC file beside a small BIN file, opened by the disc drive
// through our TOC reader. The drive may refuse the file as a drive that does not respond,
// or give a catalogue that a real disc could have, and then play every audio track without
// reading past the disc.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tests/fuzz/image_drive_checks.h"

namespace {

using fuzz_checks::Check;

// A folder of its own with a BIN file of 20 seconds that the sheets may name, removed at
// exit. Kept on the heap so that it outlives the static destructors that run before that.
const std::string& Folder() {
  static const std::string* folder = [] {
    std::string pattern = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + std::string("/fuzz_disc_image.XXXXXX");
    Check(mkdtemp(pattern.data()) != nullptr);
    std::ofstream bin(pattern + "/disc.bin", std::ios::binary);
    const std::string sector(cdaudio::kSectorBytes, '\x11');
    for (int i = 0; i < 20 * 75; ++i) bin << sector;
    return new std::string(pattern);
  }();
  static const int removal = std::atexit([] { std::filesystem::remove_all(*folder); });
  static_cast<void>(removal);
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::VirtualClock clock;
  static platform::ScopedClock scoped(clock);
  using namespace cdaudio;

  const std::string image = Folder() + "/disc" + SHEET_SUFFIX;
  {
    std::ofstream sheet(image, std::ios::binary | std::ios::trunc);
    sheet.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::ostringstream diagnostics;
  DiscDrive drive(image, OpenTocImage, "null", diagnostics);
  fuzz_checks::CheckImageDrive(drive, diagnostics, clock);
  return 0;
}
