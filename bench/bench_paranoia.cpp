// What reading a drive through cdio-paranoia costs beside libcdio's plain reads: CPU time
// per minute of audio, both read from the same CUE/BIN image (a drive of our own machines
// has none), 25 sectors a read as the playback thread reads a drive. The plain reads are
// the floor; paranoia's checks of overlapping reads come on top of them. The counter
// "held_kib" is the most heap that reading a minute holds at once beyond what was in use
// before it began (the plain reads' buffer; paranoia's cache of what it read), looked at
// once a second of audio in a pass of its own, outside the timed ones.

#include <benchmark/benchmark.h>
#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/disc_image_writer.h"

namespace {

constexpr int kMinute = 75 * 60;
constexpr int kRun = 25;

const std::string& Image() {
  static const std::string* cue = [] {
    char pattern[] = "/tmp/tivral-bench-paranoia-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::filesystem::path path = folder / "minute.cue";
    std::string error;
    disc_image::WriteCueImage(path, {{cdaudio::TrackType::Audio, kMinute, 0}}, disc_image::AddressFill, error);
    static const std::filesystem::path kept = folder;
    std::atexit([] { std::filesystem::remove_all(kept); });
    return new std::string(path.string());
  }();
  return *cue;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Heap held beyond `before`, at its most, by reading a minute with `read(sector)`, which
// reads from that sector on and says how many sectors it read.
template <typename Read>
double HeldKib(std::size_t before, Read&& read) {
  std::size_t most = HeapInUse();
  for (int sector = 0; sector < kMinute;) {
    sector += read(sector);
    if (sector % 75 < kRun) most = std::max(most, HeapInUse());
  }
  return static_cast<double>(most > before ? most - before : 0) / 1024;
}

void BM_PlainReadsPerMinute(benchmark::State& state) {
  const std::size_t before = HeapInUse();
  CdIo_t* cdio = cdio_open(Image().c_str(), DRIVER_BINCUE);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRun) * disc_image::kSectorBytes);
  const auto readRun = [&](int at) {
    if (cdio_read_audio_sectors(cdio, buffer.data(), at, kRun) != DRIVER_OP_SUCCESS) state.SkipWithError("read");
    return kRun;
  };
  for (auto _ : state) {
    for (lsn_t at = 0; at < kMinute; at += kRun) readRun(at);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["held_kib"] = HeldKib(before, readRun);
  cdio_destroy(cdio);
}
BENCHMARK(BM_PlainReadsPerMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_ParanoiaReadsPerMinute(benchmark::State& state) {
  const std::size_t before = HeapInUse();
  CdIo_t* cdio = cdio_open(Image().c_str(), DRIVER_BINCUE);
  cdrom_drive_t* drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
  if (!drive || cdio_cddap_open(drive) != 0) {
    state.SkipWithError("cdio-paranoia does not open the image");
    return;
  }
  cdrom_paranoia_t* paranoia = cdio_paranoia_init(drive);
  cdio_paranoia_modeset(paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
  for (auto _ : state) {
    cdio_paranoia_seek(paranoia, 0, SEEK_SET);
    for (int sector = 0; sector < kMinute; ++sector) {
      benchmark::DoNotOptimize(cdio_paranoia_read_limited(paranoia, nullptr, 5));
    }
  }
  cdio_paranoia_seek(paranoia, 0, SEEK_SET);
  state.counters["held_kib"] = HeldKib(before, [&](int) {
    benchmark::DoNotOptimize(cdio_paranoia_read_limited(paranoia, nullptr, 5));
    return 1;
  });
  cdio_paranoia_free(paranoia);
  cdio_cddap_close_no_free_cdio(drive);
  cdio_destroy(cdio);
}
BENCHMARK(BM_ParanoiaReadsPerMinute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
