// The disc drive on images, inside one process: CPU time per minute of playback to ALSA's
// null PCM beside aplay playing the same audio there, the delay from a scan to the new
// place's first frame at the output. The whole player through a sound server, beside aplay
// and paplay, is measured by playback/run.sh; the catalogue of a 99-track image is read in
// bench_cue.cpp, beside cue sheets.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio/images/cue_image.h"
#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"
#include "tools/disc_image_writer.h"

namespace {

using cdaudio::Frames;
using cdaudio::kFramesPerMinute;
using cdaudio::kFramesPerSecond;

// The images, made once and removed at exit; kept on the heap so that the path outlives
// the static destructors that run before the removal.
const std::filesystem::path& Folder() {
  static const std::filesystem::path* folder = [] {
    char pattern[] = "/tmp/tivral-bench-disc-XXXXXX";
    return new std::filesystem::path(mkdtemp(pattern));
  }();
  static const int removal = std::atexit([] { std::filesystem::remove_all(*folder); });
  static_cast<void>(removal);
  return *folder;
}

// A disc of `tracks` tracks of `length` each, made once per shape.
std::string Image(int tracks, Frames length) {
  const std::filesystem::path cue =
      Folder() / ("disc" + std::to_string(tracks) + "x" + std::to_string(length) + ".cue");
  if (!std::filesystem::exists(cue)) {
    std::string error;
    disc_image::WriteCueImage(
        cue, std::vector<disc_image::Track>(static_cast<std::size_t>(tracks), {cdaudio::TrackType::Audio, length, 0}),
        disc_image::AddressFill, error);
  }
  return cue.string();
}

double Seconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return Seconds(usage);
}

// A minute of the disc to the null PCM on virtual time, so the figure is the CPU the
// reading and writing take, without a minute of waiting. The output is opened first: the
// figure is what a minute of playing costs, as aplay's below is.
void BM_MinuteToNullPcm(benchmark::State& state) {
  const std::string cue = Image(1, kFramesPerMinute);
  std::ostringstream diagnostics;
  double cpu = 0;
  for (auto _ : state) {
    platform::VirtualClock clock;
    platform::ScopedClock scoped(clock);
    cdaudio::DiscDrive drive(cue, cdaudio::OpenCueImage, "null", diagnostics);
    drive.Play(0, 1);
    clock.Advance(100);
    drive.Reader().CatchUp(std::chrono::seconds(10));
    const double before = CpuSeconds(RUSAGE_SELF);
    drive.Play(0, kFramesPerMinute);
    for (int step = 0; step < 60 * 2 + 1; ++step) {
      clock.Advance(500);
      drive.Reader().CatchUp(std::chrono::seconds(10));
    }
    cpu += CpuSeconds(RUSAGE_SELF) - before;
  }
  state.counters["cpu_ms_per_minute"] = cpu * 1000 / static_cast<double>(state.iterations());
  state.counters["core_percent_at_real_time"] = cpu / 60 * 100 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MinuteToNullPcm)->Unit(benchmark::kMillisecond)->Iterations(5);

// A WAV file of the first `frames` of the one-minute disc, made once.
std::filesystem::path Wav(Frames frames) {
  const std::filesystem::path wav = Folder() / ("first" + std::to_string(frames) + ".wav");
  if (!std::filesystem::exists(wav)) {
    std::filesystem::path bin = Image(1, kFramesPerMinute);
    bin.replace_extension(".bin");
    std::ifstream in(bin, std::ios::binary);
    std::string pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pcm.resize(static_cast<std::size_t>(frames) * cdaudio::kSectorBytes);
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    u32(static_cast<std::uint32_t>(36 + pcm.size()));
    out << "WAVEfmt ";
    u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    out << "data";
    u32(static_cast<std::uint32_t>(pcm.size()));
    out << pcm;
  }
  return wav;
}

// The CPU seconds of one run of aplay playing `wav` to `pcm`; negative if it failed.
double AplayCpuSeconds(const std::filesystem::path& wav, const char* pcm) {
  const pid_t child = fork();
  if (child == 0) {
    execlp("aplay", "aplay", "-q", "-D", pcm, wav.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return Seconds(usage);
}

// aplay playing the first `frames` of the disc as a WAV file to `pcm`, in a child process,
// less what it takes for a file of one frame: starting a process and reading ALSA's
// settings (which ask for PulseAudio where its plugin is installed) are not playing.
void AplayPlaying(benchmark::State& state, Frames frames, const char* pcm) {
  const std::filesystem::path played = Wav(frames);
  const std::filesystem::path frame = Wav(1);
  double cpu = 0;
  for (auto _ : state) {
    const double whole = AplayCpuSeconds(played, pcm);
    const double start = AplayCpuSeconds(frame, pcm);
    if (whole < 0 || start < 0) {
      state.SkipWithError("aplay did not run");
      return;
    }
    cpu += whole - start;
  }
  state.counters["cpu_ms_per_minute"] =
      cpu * 1000 * static_cast<double>(kFramesPerMinute) / static_cast<double>(frames * state.iterations());
}

// The same minute played by aplay to the same PCM.
void BM_MinuteToNullPcmByAplay(benchmark::State& state) { AplayPlaying(state, kFramesPerMinute, "null"); }
BENCHMARK(BM_MinuteToNullPcmByAplay)->Unit(benchmark::kMillisecond)->Iterations(5);

// Playback in real time to the null PCM for two seconds, the output opened first: the
// share of one core it takes, wake-ups included.
void BM_RealTimePlaybackShareOfACore(benchmark::State& state) {
  const std::string cue = Image(1, kFramesPerMinute);
  std::ostringstream diagnostics;
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    cdaudio::DiscDrive drive(cue, cdaudio::OpenCueImage, "null", diagnostics);
    drive.Play(0, 1);
    platform::CurrentClock().Sleep(100);
    const auto start = std::chrono::steady_clock::now();
    const double before = CpuSeconds(RUSAGE_SELF);
    drive.Play(0, kFramesPerMinute);
    platform::CurrentClock().Sleep(2000);
    cpu += CpuSeconds(RUSAGE_SELF) - before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["core_percent"] = cpu / wall * 100;
}
BENCHMARK(BM_RealTimePlaybackShareOfACore)->Unit(benchmark::kMillisecond)->Iterations(1);

// From a play command at a new place to that place's first frame written to the output,
// on the wall clock, while playing.
void BM_ScanToFirstFrame(benchmark::State& state) {
  const std::string cue = Image(1, kFramesPerMinute);
  std::ostringstream diagnostics;
  cdaudio::DiscDrive drive(cue, cdaudio::OpenCueImage, "null", diagnostics);
  std::mutex mutex;
  std::condition_variable written;
  Frames firstWritten = -1;
  drive.Reader().SetFirstWriteHook([&](Frames at) {
    std::lock_guard lock(mutex);
    firstWritten = at;
    written.notify_all();
  });
  drive.Play(0, kFramesPerMinute);
  Frames place = 0;
  for (auto _ : state) {
    place = (place + 4 * kFramesPerSecond) % (kFramesPerMinute - kFramesPerSecond);
    std::unique_lock lock(mutex);
    const auto start = std::chrono::steady_clock::now();
    drive.Play(place, kFramesPerMinute);
    written.wait_for(lock, std::chrono::seconds(5), [&] { return firstWritten == place; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ScanToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
