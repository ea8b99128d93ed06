// Arbitrary bytes as a cue sheet, read by our own parse (libcue and the scan beside it) and
// then opened by the cue-sheet drive in a folder of files the sheet may name: raw BIN and
// MOTOROLA files, WAV, AIFF and FLAC files, a data file and one WAV that no CD holds. The
// drive may refuse the sheet, with one line, as a drive that does not respond; or give a
// catalogue a real disc could have and play its audio tracks without reading past the disc.

#include <sndfile.h>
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
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/cue_sheet.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tests/fuzz/image_drive_checks.h"

namespace {

using fuzz_checks::Check;

void WriteSound(const std::string& path, int format, int rate, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  Check(file != nullptr);
  std::vector<short> samples(static_cast<std::size_t>(rate * seconds) * 2, 0x0101);
  sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
  sf_close(file);
}

// A folder of its own with the files, removed at exit. Kept on the heap so that it outlives
// the static destructors that run before that.
const std::string& Folder() {
  static const std::string* folder = [] {
    std::string pattern = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + std::string("/fuzz_cue_sheet.XXXXXX");
    Check(mkdtemp(pattern.data()) != nullptr);
    const std::string sector(cdaudio::kSectorBytes, '\x11');
    std::ofstream bin(pattern + "/disc.bin", std::ios::binary);
    for (int i = 0; i < 20 * 75; ++i) bin << sector;
    std::ofstream raw(pattern + "/big.raw", std::ios::binary);
    for (int i = 0; i < 5 * 75; ++i) raw << sector;
    std::ofstream data(pattern + "/data.iso", std::ios::binary);
    data << std::string(2048 * 150, '\xDA');
    WriteSound(pattern + "/01.flac", SF_FORMAT_FLAC, 44100, 3);
    WriteSound(pattern + "/02.wav", SF_FORMAT_WAV, 44100, 3);
    WriteSound(pattern + "/b.aiff", SF_FORMAT_AIFF, 44100, 2);
    WriteSound(pattern + "/hi.wav", SF_FORMAT_WAV, 48000, 1);
    return new std::string(pattern);
  }();
  static const int removal = std::atexit([] { std::filesystem::remove_all(*folder); });
  static_cast<void>(removal);
  return *folder;
}

}  // namespace

// libcue 2.2 loses the memory of a sheet it fails on; that is its own, and a real leak of
// ours still shows.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcue.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::VirtualClock clock;
  static platform::ScopedClock scoped(clock);
  using namespace cdaudio;
  const std::string text(reinterpret_cast<const char*>(data), size);

  CueSheet sheet;
  std::string error;
  if (ParseCueSheet(text, sheet, error)) {
    Check(!sheet.tracks.empty() && sheet.tracks.size() <= static_cast<std::size_t>(kMaxTracks));
    for (const CueTrack& track : sheet.tracks) {
      Check(track.file >= 0 && static_cast<std::size_t>(track.file) < sheet.files.size() && track.start >= 0);
      Check(track.pregapFile < 0 || track.pregapFile <= track.file);
      Check(track.pregapSilence >= 0 && track.postgapSilence >= 0);
    }
  } else {
    Check(!error.empty() && error.find('\n') == std::string::npos);
  }

  const std::string image = Folder() + "/disc.cue";
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::ostringstream diagnostics;
  DiscDrive drive(image, OpenCueImage, "null", diagnostics);
  if (!fuzz_checks::CheckImageDrive(drive, diagnostics, clock)) return 0;
  int count = 0;
  Check(drive.TrackCount(count) == Result::Ok);
  DiscText cdText;
  Check(drive.Text(cdText) == Result::Ok && cdText.tracks.size() == static_cast<std::size_t>(count));
  return 0;
}
