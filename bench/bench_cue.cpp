// Opening a 99-track disc image and reading its catalogue as the player does: a cue sheet
// over one BIN file and over 99 FLAC files (one a track), and a cdrdao TOC over the same
// BIN. Each figure is also given as a ratio to the cue sheet over one BIN, the plainest
// image, measured in the same run.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/images/toc_reader.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "tools/disc_image_writer.h"

namespace {

namespace fs = std::filesystem;
using cdaudio::Frames;

constexpr int kTracks = 99;
constexpr Frames kTrackFrames = 75;

// The images, made once and removed at exit; kept on the heap so that the path outlives
// the static destructors that run before the removal.
const fs::path& Folder() {
  static const fs::path* folder = [] {
    char pattern[] = "/tmp/tivral-bench-cue-XXXXXX";
    return new fs::path(mkdtemp(pattern));
  }();
  static const int removal = std::atexit([] { fs::remove_all(*folder); });
  static_cast<void>(removal);
  return *folder;
}

std::string Msf(Frames frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(frames / 4500),
                static_cast<long long>(frames / 75 % 60), static_cast<long long>(frames % 75));
  return text;
}

// 99 tracks in one BIN file.
std::string OneBin() {
  static const std::string cue = [] {
    const fs::path path = Folder() / "one.cue";
    std::string error;
    disc_image::WriteCueImage(path,
                              std::vector<disc_image::Track>(kTracks, {cdaudio::TrackType::Audio, kTrackFrames, 0}),
                              disc_image::AddressFill, error);
    return path.string();
  }();
  return cue;
}

// The same disc as one FLAC file a track.
std::string ManyFlac() {
  static const std::string cue = [] {
    std::string sheet = "PERFORMER \"Someone\"\nTITLE \"A disc\"\n";
    std::vector<short> samples(static_cast<std::size_t>(kTrackFrames) * cdaudio::kSamplesPerSector * 2);
    std::uint8_t sector[cdaudio::kSectorBytes];
    for (int t = 0; t < kTracks; ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "%02d - Track.flac", t + 1);
      for (Frames f = 0; f < kTrackFrames; ++f) {
        disc_image::AddressFill(t * kTrackFrames + f, sector);
        std::memcpy(samples.data() + f * cdaudio::kSamplesPerSector * 2, sector, sizeof sector);
      }
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = 2;
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      SNDFILE* file = sf_open((Folder() / name).c_str(), SFM_WRITE, &info);
      sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size() / 2));
      sf_close(file);
      char track[128];
      std::snprintf(track, sizeof track,
                    "FILE \"%s\" WAVE\n  TRACK %02d AUDIO\n    TITLE \"Track %d\"\n    INDEX 01 %s\n", name, t + 1,
                    t + 1, Msf(0).c_str());
      sheet += track;
    }
    const fs::path path = Folder() / "many.cue";
    std::FILE* out = std::fopen(path.c_str(), "w");
    std::fputs(sheet.c_str(), out);
    std::fclose(out);
    return path.string();
  }();
  return cue;
}

void ReadCatalogue(cdaudio::Drive& drive) {
  int count = 0;
  drive.TrackCount(count);
  for (int number = 1; number <= count; ++number) {
    cdaudio::TrackInfo info;
    drive.Track(number, info);
    benchmark::DoNotOptimize(info);
  }
}

// A TOC over the cue sheet's BIN: raw audio is big endian to cdrdao, so SWAP.
std::string OneBinToc() {
  static const std::string toc = [] {
    const std::string bin = fs::path(OneBin()).replace_extension(".bin").string();
    std::string text = "CD_DA\n";
    for (int t = 0; t < kTracks; ++t) {
      text += "TRACK AUDIO\nFILE \"" + bin + "\" SWAP " + std::to_string(t * kTrackFrames * 588) + " " +
              std::to_string(kTrackFrames * 588) + "\n";
    }
    const std::string path = (Folder() / "one.toc").string();
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    std::fclose(file);
    return path;
  }();
  return toc;
}

double Seconds(const std::string& image, const cdaudio::DiscDrive::SourceOpener& open,
               std::ostringstream& diagnostics) {
  const auto start = std::chrono::steady_clock::now();
  {
    cdaudio::DiscDrive drive(image, open, "null", diagnostics);
    ReadCatalogue(drive);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each repetition beside one of the floor, the cue sheet over one BIN, run just before it:
// a floor measured once at the start drifts with the machine's load.
void Catalogue(benchmark::State& state, const std::string& image, const cdaudio::DiscDrive::SourceOpener& open) {
  std::ostringstream diagnostics;
  const std::string floorImage = OneBin();
  double seconds = 0;
  double floor = 0;
  for (auto _ : state) {
    state.PauseTiming();
    floor += Seconds(floorImage, cdaudio::OpenCueImage, diagnostics);
    state.ResumeTiming();
    seconds += Seconds(image, open, diagnostics);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ms"] = seconds / runs * 1000;
  state.counters["x_one_bin"] = floor > 0 ? seconds / floor : 0;
  if (!diagnostics.str().empty()) state.SkipWithError(diagnostics.str().c_str());
}

void BM_Catalogue99TracksOneBinByCueSheet(benchmark::State& state) {
  Catalogue(state, OneBin(), cdaudio::OpenCueImage);
}
BENCHMARK(BM_Catalogue99TracksOneBinByCueSheet)->Unit(benchmark::kMicrosecond);

void BM_Catalogue99TracksOneBinByToc(benchmark::State& state) { Catalogue(state, OneBinToc(), cdaudio::OpenTocImage); }
BENCHMARK(BM_Catalogue99TracksOneBinByToc)->Unit(benchmark::kMicrosecond);

void BM_Catalogue99TracksOneFlacATrackByCueSheet(benchmark::State& state) {
  Catalogue(state, ManyFlac(), cdaudio::OpenCueImage);
}
BENCHMARK(BM_Catalogue99TracksOneFlacATrackByCueSheet)->Unit(benchmark::kMicrosecond);

}  // namespace
