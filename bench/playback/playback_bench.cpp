// The playback benchmarks' own program, run by bench/playback/run.sh.
//
//   tivral_bench_playback disc DIR
//       Writes DIR/disc.cue and DIR/disc.bin, three tracks of two minutes whose every sample
//       tells its place on the disc, and DIR/disc.wav holding the same audio, for aplay and
//       paplay.
//   tivral_bench_playback latency (--monitor SOURCE | --reference SOURCE BIN) [RUNS]
//       From a command sent while playing to the moment its effect reaches a PulseAudio
//       sink, watched at its monitor SOURCE: the new place for "play from" the next track
//       and for a scan 4 s on, silence for a stop. Commands go to the CD audio device as the
//       player sends them (CDAUDIO_DEVICE and CDAUDIO_OUTPUT say where), each at a random
//       moment. --reference plays the disc image BIN through a PulseAudio stream of its own
//       instead, flushed and refilled at each command: what the sound server itself takes.
//       Prints one line a command: "latency play_from median=.. worst=.. runs=..", in ms.
//       (ALSA's file PCM is no place to time this: it writes its file a buffer at a time.)

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/mci/mci.h"
#include "tools/disc_image_writer.h"

namespace {

using cdaudio::Frames;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr int kSampleBytes = 4;
constexpr int kSamplesPerFrame = 588;
constexpr Frames kLeadIn = 150;
constexpr Frames kTrackFrames = 2 * 60 * 75;
constexpr int kTracks = 3;
constexpr Frames kDiscFrames = kTracks * kTrackFrames;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int Disc(const std::filesystem::path& dir) {
  std::string error;
  const std::vector<disc_image::Track> tracks(kTracks, {cdaudio::TrackType::Audio, kTrackFrames, 0});
  if (!disc_image::WriteCueImage(dir / "disc.cue", tracks, disc_image::AddressFill, error)) {
    std::fprintf(stderr, "tivral_bench_playback: %s\n", error.c_str());
    return 1;
  }
  std::ifstream in(dir / "disc.bin", std::ios::binary);
  const std::string pcm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(dir / "disc.wav", std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(static_cast<std::uint32_t>(36 + pcm.size()));
  out << "WAVEfmt ";
  u32(16), u16(1), u16(2), u32(kRate), u32(kRate * kSampleBytes), u16(4), u16(16);
  out << "data";
  u32(static_cast<std::uint32_t>(pcm.size()));
  out << pcm;
  return out ? 0 : 1;
}

// What the output plays, sample by sample, as it arrives: the address a sample tells (its
// left channel holds address * 2 + 1), or silence. A test is armed with a condition, and
// the first sample after arming that meets it gives its arrival time.
class Watch {
 public:
  // A sample's address, or -1 for silence.
  using Condition = std::function<bool(Frames address)>;

  void Arm(Condition condition) {
    std::lock_guard lock(mutex_);
    condition_ = std::move(condition);
    met_ = false;
  }
  // Waits for the condition armed; the time it was met, or nothing after `limit`.
  bool Wait(std::chrono::milliseconds limit, Clock::time_point& at) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [&] { return met_; })) return false;
    at = metAt_;
    return true;
  }
  // The last address heard, or -1.
  Frames Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  // Called with what arrived, at `at`.
  void Arrived(const std::uint8_t* bytes, std::size_t size, Clock::time_point at) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i + kSampleBytes <= size; i += kSampleBytes) {
      const unsigned left = bytes[i] | (bytes[i + 1] << 8);
      const unsigned right = bytes[i + 2] | (bytes[i + 3] << 8);
      const Frames address = left & 1 ? static_cast<Frames>(left >> 1) : (left == 0 && right == 0 ? -1 : last_);
      if (address >= 0) last_ = address;
      if (condition_ && !met_ && condition_(address)) {
        met_ = true;
        metAt_ = at;
        changed_.notify_all();
      }
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Condition condition_;
  bool met_ = false;
  Clock::time_point metAt_{};
  Frames last_ = -1;
};

// Something that plays the disc and takes commands: the device, or the reference stream.
class Player {
 public:
  virtual ~Player() = default;
  virtual bool PlayFrom(Frames address) = 0;
  virtual bool Stop() = 0;
};

std::string Msf(Frames address) {
  const Frames disc = address + kLeadIn;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(disc / 4500), static_cast<int>(disc / 75 % 60),
                static_cast<int>(disc % 75));
  return text;
}

bool Send(const std::string& command) {
  char reply[128] = "";
  const MCIERROR error = mciSendStringA(command.c_str(), reply, sizeof reply, nullptr);
  if (error != MCIERR_NONE) std::fprintf(stderr, "tivral_bench_playback: \"%s\" failed (%u)\n", command.c_str(), error);
  return error == MCIERR_NONE;
}

class DevicePlayer final : public Player {
 public:
  DevicePlayer() { Send("open cdaudio shareable") && Send("set cdaudio time format msf"); }
  ~DevicePlayer() override {
    Send("stop cdaudio");
    Send("close cdaudio");
  }
  bool PlayFrom(Frames address) override { return Send("play cdaudio from " + Msf(address)); }
  bool Stop() override { return Send("stop cdaudio"); }
};

// The disc through a PulseAudio stream of its own with a short buffer, written as the
// stream wants it by a thread of its own: the least a sound server's client can take.
class ReferencePlayer final : public Player {
 public:
  explicit ReferencePlayer(const std::filesystem::path& bin) {
    std::ifstream in(bin, std::ios::binary);
    disc_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    const std::uint32_t period = kRate / 100 * kSampleBytes;  // 10 ms
    const pa_buffer_attr attr{2 * period, 2 * period, period, period, static_cast<std::uint32_t>(-1)};
    int error = 0;
    stream_ =
        pa_simple_new(nullptr, "tivral-bench", PA_STREAM_PLAYBACK, nullptr, "reference", &spec, nullptr, &attr, &error);
    if (!stream_) std::fprintf(stderr, "tivral_bench_playback: no reference stream: %s\n", pa_strerror(error));
    thread_ = std::thread([this] { Run(); });
  }
  ~ReferencePlayer() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool PlayFrom(Frames address) override {
    std::lock_guard lock(mutex_);
    if (!stream_) return false;
    at_ = static_cast<std::size_t>(address) * disc_image::kSectorBytes;
    playing_ = true;
    flush_ = true;
    wake_.notify_all();
    return true;
  }
  bool Stop() override {
    std::lock_guard lock(mutex_);
    playing_ = false;
    flush_ = true;
    return stream_ != nullptr;
  }

 private:
  void Run() {
    constexpr std::size_t kChunk = kRate / 200 * kSampleBytes;  // 5 ms
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (flush_) {
        flush_ = false;
        pa_simple_flush(stream_, nullptr);
      }
      if (!playing_) {
        wake_.wait(lock);
        continue;
      }
      const std::size_t at = at_;
      const std::size_t n = std::min(kChunk, disc_.size() - at);
      at_ = at + n >= disc_.size() ? 0 : at + n;
      lock.unlock();
      // Blocks while the stream is full; a command meanwhile flushes before the next write.
      pa_simple_write(stream_, disc_.data() + at, n, nullptr);
      lock.lock();
    }
  }

  std::string disc_;
  pa_simple* stream_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool quit_ = false;
  bool playing_ = false;
  bool flush_ = false;
  std::size_t at_ = 0;
};

// Records a PulseAudio source into `watch`, in small pieces, until stopped.
class MonitorRecorder {
 public:
  MonitorRecorder(const char* source, Watch& watch) : watch_(watch) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    const std::uint32_t fragment = kRate / 1000 * kSampleBytes;  // 1 ms
    const pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                              static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), fragment};
    int error = 0;
    stream_ = pa_simple_new(nullptr, "tivral-bench", PA_STREAM_RECORD, source, "heard", &spec, nullptr, &attr, &error);
    if (!stream_) {
      std::fprintf(stderr, "tivral_bench_playback: cannot record %s: %s\n", source, pa_strerror(error));
      return;
    }
    thread_ = std::thread([this, fragment] {
      std::vector<std::uint8_t> piece(fragment);
      while (!quit_.load()) {
        if (pa_simple_read(stream_, piece.data(), piece.size(), nullptr) < 0) break;
        watch_.Arrived(piece.data(), piece.size(), Clock::now());
      }
    });
  }
  ~MonitorRecorder() {
    quit_ = true;
    if (thread_.joinable()) thread_.join();
    if (stream_) pa_simple_free(stream_);
  }
  bool Ok() const { return stream_ != nullptr; }

 private:
  Watch& watch_;
  pa_simple* stream_ = nullptr;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

struct Figures {
  std::vector<double> ms;
  int missed = 0;
};

void Print(const char* name, Figures& f) {
  std::sort(f.ms.begin(), f.ms.end());
  const std::size_t n = f.ms.size();
  const double median = n == 0 ? -1 : n % 2 ? f.ms[n / 2] : (f.ms[n / 2 - 1] + f.ms[n / 2]) / 2;
  const double worst = n == 0 ? -1 : f.ms.back();
  std::printf("latency %s median=%.1f worst=%.1f runs=%zu missed=%d\n", name, median, worst, n, f.missed);
}

int Latency(Player& player, Watch& watch, int runs) {
  std::mt19937 random(12345);
  auto pause = [&](int lowMs, int highMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<>(lowMs, highMs)(random)));
  };
  constexpr auto kLimit = std::chrono::seconds(3);
  Clock::time_point at{};
  // Playing, and heard moving on, before the first command.
  auto playAndSettle = [&](Frames from) {
    watch.Arm([from](Frames a) { return a >= from + 75 && a < from + 150; });
    if (!player.PlayFrom(from) || !watch.Wait(std::chrono::seconds(10), at)) return false;
    return true;
  };
  if (!playAndSettle(0)) {
    std::fprintf(stderr, "tivral_bench_playback: nothing reached the output\n");
    return 1;
  }
  Figures playFrom, scan, stop;
  for (int run = 0; run < runs; ++run) {
    // Play from the start of the next track, at a random moment.
    pause(150, 450);
    Frames heard = watch.Last();
    const Frames next = (heard / kTrackFrames + 1) % kTracks * kTrackFrames;
    watch.Arm([next](Frames a) { return a >= next && a < next + 75; });
    auto sent = Clock::now();
    player.PlayFrom(next);
    if (watch.Wait(kLimit, at))
      playFrom.ms.push_back(Ms(at - sent));
    else
      ++playFrom.missed;

    // A scan: 4 s on from what is heard.
    pause(150, 450);
    heard = watch.Last();
    const Frames ahead = (heard + 4 * 75) % (kDiscFrames - 10 * 75);
    watch.Arm([ahead](Frames a) { return a >= ahead && a < ahead + 75; });
    sent = Clock::now();
    player.PlayFrom(ahead);
    if (watch.Wait(kLimit, at))
      scan.ms.push_back(Ms(at - sent));
    else
      ++scan.missed;

    // Stop: silence.
    pause(150, 450);
    watch.Arm([](Frames a) { return a < 0; });
    sent = Clock::now();
    player.Stop();
    if (watch.Wait(kLimit, at))
      stop.ms.push_back(Ms(at - sent));
    else
      ++stop.missed;
    pause(50, 100);
    if (!playAndSettle((watch.Last() + 75) % (kDiscFrames - 10 * 75))) ++stop.missed;
  }
  Print("play_from", playFrom);
  Print("scan", scan);
  Print("stop", stop);
  return 0;
}

int Usage() {
  std::fputs(
      "usage: tivral_bench_playback disc DIR\n"
      "       tivral_bench_playback latency (--monitor SOURCE | --reference SOURCE BIN) [RUNS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "disc") == 0) return Disc(argv[2]);
  if (argc < 4 || std::strcmp(argv[1], "latency") != 0) return Usage();
  const std::string how = argv[2];
  Watch watch;
  if (how == "--reference") {
    if (argc < 5) return Usage();
    const int runs = argc > 5 ? std::atoi(argv[5]) : 10;
    MonitorRecorder recorder(argv[3], watch);
    if (!recorder.Ok()) return 1;
    ReferencePlayer player(argv[4]);
    return Latency(player, watch, runs);
  }
  const int runs = argc > 4 ? std::atoi(argv[4]) : 10;
  if (how == "--monitor") {
    MonitorRecorder recorder(argv[3], watch);
    if (!recorder.Ok()) return 1;
    DevicePlayer player;
    return Latency(player, watch, runs);
  }
  return Usage();
}
