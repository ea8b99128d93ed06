#pragma once
// One file a cue sheet names, read through libsndfile: raw 16-bit stereo samples in either
// byte order (BINARY, MOTOROLA), or a WAV, AIFF or FLAC file holding what a CD holds. It is
// looked over once when the sheet is read, and opened again only when it is played from, so
// a sheet of 99 files does not keep 99 decoders. Not thread-safe: the image's owner makes
// sure one thread uses it at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace cdaudio {

class CueAudioFile {
 public:
  enum class Coding { LittleEndian, BigEndian, Container };

  CueAudioFile(std::string path, Coding coding);
  ~CueAudioFile();
  CueAudioFile(const CueAudioFile&) = delete;
  CueAudioFile& operator=(const CueAudioFile&) = delete;

  // Looks the file over: it must be readable and, for a container, 44.1 kHz 16-bit stereo
  // PCM. False, with `error` naming the file and what it is, otherwise. A container's
  // length is what it really holds, not what its header says.
  bool Inspect(std::string& error);

  const std::string& path() const { return path_; }
  Coding coding() const { return coding_; }
  // Bytes of a raw file, or stereo samples of a container; known once inspected.
  std::int64_t Size() const { return size_; }
  // Stereo samples the file held when inspected.
  std::int64_t Samples() const;
  // A container whose header claims more samples than it holds: cut short.
  bool HoldsLessThanItsHeaderSays() const { return claimed_ > size_; }

  // Reads `samples` stereo samples from `at` (counted in stereo samples from the file's
  // start) into `out` as 16-bit little endian. Answers how many it read.
  std::int64_t Read(std::int64_t at, std::int64_t samples, std::uint8_t* out);
  // Lets go of the decoder until the next read.
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  struct Handle;
  bool OpenHandle(std::string& error, bool inspecting = false);
  std::int64_t ReadableFrames(std::int64_t claimed);

  std::string path_;
  Coding coding_;
  std::int64_t size_ = 0;
  std::int64_t claimed_ = -1;  // a container's samples as its header says, once inspected
  std::unique_ptr<Handle> handle_;
  std::int64_t position_ = -1;  // where the decoder stands, when known
};

}  // namespace cdaudio
