/*
 * Reads a disc's samples from one file through libsndfile, with the decoder open only while it is
 * needed. Inspect() opens the file, measures it and closes it again; Samples() counts from that
 * size. Read() opens the file anew after a Close() and seeks only when position_ is not the place
 * asked for. Inspecting a container goes from OpenHandle() to ReadableFrames(), which calls Read()
 * and so OpenHandle() again, this time with `inspecting` false, which ends the recursion.
 */
#include "platform/cdaudio/images/cue_audio_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/user_file.h"

namespace cdaudio {
namespace {

constexpr int kCdRate = 44100;
constexpr int kCdChannels = 2;
constexpr std::int64_t kBytesPerStereoSample = 4;

std::string Quoted(const std::string& path) {
  return platform::QuotedName(std::filesystem::path(path).filename().string());
}

std::string Depth(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return "8-bit";
    case SF_FORMAT_PCM_16: return "16-bit";
    case SF_FORMAT_PCM_24: return "24-bit";
    case SF_FORMAT_PCM_32: return "32-bit";
    case SF_FORMAT_FLOAT: return "32-bit float";
    case SF_FORMAT_DOUBLE: return "64-bit float";
    default: break;
  }
  // libsndfile names the other subtypes itself, and needs no open file for it.
  SF_FORMAT_INFO info{};
  info.format = format & SF_FORMAT_SUBMASK;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name) return info.name;
  return "compressed";
}

std::string Channels(int channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return std::to_string(channels) + "-channel";
}

// `values` counts single 16-bit values, two to a stereo sample. libsndfile hands out shorts in the
// machine's own order, so only a big-endian machine has bytes to swap.
void ToLittleEndian(std::uint8_t* data, std::int64_t values) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::int64_t i = 0; i < values; ++i) std::swap(data[i * 2], data[i * 2 + 1]);
  }
}

}  // namespace

struct CueAudioFile::Handle {
  SNDFILE* file = nullptr;
  ~Handle() {
    if (file) sf_close(file);
  }
};

CueAudioFile::CueAudioFile(std::string path, Coding coding) : path_(std::move(path)), coding_(coding) {}
CueAudioFile::~CueAudioFile() = default;

bool CueAudioFile::OpenHandle(std::string& error, bool inspecting) {
  SF_INFO info{};
  // Raw samples have no header, so libsndfile must be told their rate, channels and byte order
  // beforehand.
  if (coding_ != Coding::Container) {
    info.samplerate = kCdRate;
    info.channels = kCdChannels;
    info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | (coding_ == Coding::BigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  }
  const platform::RegularFile opened = platform::OpenRegularFile(path_, O_RDONLY);
  if (opened.fd < 0) {
    error = opened.kind.empty() ? "cannot read " + Quoted(path_) + ": " + opened.Why()
                                : Quoted(path_) + " is " + opened.kind + ", not a file that holds a disc's audio";
    return false;
  }
  // SF_TRUE gives the descriptor to the decoder: sf_close in ~Handle closes both.
  SNDFILE* file = sf_open_fd(opened.fd, SFM_READ, &info, SF_TRUE);
  if (!file) {
    close(opened.fd);
    error = "cannot read " + Quoted(path_) + ": " + sf_strerror(nullptr);
    return false;
  }
  // Held locally until the checks pass, so a refusal below closes the decoder and leaves handle_
  // as it was.
  auto handle = std::make_unique<Handle>();
  handle->file = file;
  if (coding_ == Coding::Container) {
    // MPEG audio has no depth of its own: it is decoded to 16-bit samples, and plays when
    // those are a CD's.
    const bool decoded = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    if (info.samplerate != kCdRate || info.channels != kCdChannels ||
        (!decoded && (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)) {
      error = Quoted(path_) + " is " + std::to_string(info.samplerate) + " Hz " +
              (decoded ? Channels(info.channels) + " once decoded (" + Depth(info.format) + ")"
                       : Depth(info.format) + " " + Channels(info.channels)) +
              ", not 44100 Hz 16-bit stereo as on a CD";
      return false;
    }
    size_ = info.frames;
  }
  handle_ = std::move(handle);
  // A fresh decoder stands at the first sample, so a read from 0 needs no seek.
  position_ = 0;
  if (coding_ == Coding::Container && inspecting) {
    claimed_ = size_;
    size_ = ReadableFrames(size_);
  }
  return true;
}

bool CueAudioFile::Inspect(std::string& error) {
  Close();
  claimed_ = -1;
  if (coding_ != Coding::Container) {
    std::error_code failed;
    const std::uintmax_t bytes = std::filesystem::file_size(path_, failed);
    if (failed) {
      error = "cannot read " + Quoted(path_) + ": " + failed.message();
      return false;
    }
    size_ = static_cast<std::int64_t>(bytes);
  }
  // A raw file is opened too, though its size is already known, to find out whether it can be
  // read.
  const bool ok = OpenHandle(error, true);
  Close();
  return ok;
}

std::int64_t CueAudioFile::Samples() const {
  // A raw file's size is in bytes, and an incomplete last sample is not counted: 10 bytes make 2
  // samples.
  return coding_ == Coding::Container ? size_ : size_ / kBytesPerStereoSample;
}

// A WAV or FLAC file's header says how long it is; one cut short holds less. Its last frame
// is read to see, and where that fails, the frames it really holds are found by halving.
// A decoder that failed once may fail every read after, so each look opens the file anew.
std::int64_t CueAudioFile::ReadableFrames(std::int64_t claimed) {
  std::uint8_t frame[kBytesPerStereoSample];
  const auto readable = [&](std::int64_t at) {
    Close();
    return Read(at, 1, frame) == 1;
  };
  if (claimed <= 0 || readable(claimed - 1)) return claimed;
  std::int64_t good = 0, bad = claimed - 1;  // frames [0, good) read; frame `bad` does not
  if (!readable(0)) return 0;
  good = 1;
  // Relies on every frame before a readable one being readable too. With 10 claimed and 6 held,
  // `bad` starts at 9: frame 5 reads (good = 6), 7 fails, 6 fails (bad = 6), and the answer is 6.
  while (good < bad) {
    const std::int64_t middle = good + (bad - good) / 2;
    if (readable(middle)) {
      good = middle + 1;
    } else {
      bad = middle;
    }
  }
  return good;
}

void CueAudioFile::Close() {
  handle_.reset();
  position_ = -1;
}

std::int64_t CueAudioFile::Read(std::int64_t at, std::int64_t samples, std::uint8_t* out) {
  std::string error;
  if (!handle_ && !OpenHandle(error)) return 0;
  if (position_ != at) {
    // Unknown until the seek succeeds, so that after a failed one the next read seeks again.
    position_ = -1;
    if (sf_seek(handle_->file, at, SEEK_SET) != at) return 0;
    position_ = at;
  }
  sf_count_t read = 0;
  // libsndfile writes shorts, which need an aligned address; a caller's byte buffer may start at
  // an odd one, and is then filled through a copy.
  if (reinterpret_cast<std::uintptr_t>(out) % alignof(short) == 0) {
    read = sf_readf_short(handle_->file, reinterpret_cast<short*>(out), samples);
  } else {
    std::vector<short> values(static_cast<std::size_t>(samples * kCdChannels));
    read = sf_readf_short(handle_->file, values.data(), samples);
    // A negative count would turn into a huge size in the cast.
    std::memcpy(out, values.data(), static_cast<std::size_t>(std::max<sf_count_t>(read, 0) * kBytesPerStereoSample));
  }
  if (read < 0) {
    position_ = -1;
    return 0;
  }
  ToLittleEndian(out, read * kCdChannels);
  // Moves by what was really read, so a read that carries on from there needs no seek even after a
  // short one.
  position_ += read;
  return read;
}

}  // namespace cdaudio
