#pragma once
// A FLAC file's shape as its STREAMINFO block gives it, read by libFLAC alone: what a cue
// image needs to lay out a FLAC file, without libsndfile and the codec libraries it brings.

#include <cstdint>
#include <string>

namespace cdaudio {

struct FlacStream {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::int64_t samples = 0;  // stereo samples the header claims; 0 when it does not say
  bool lastDecodes = false;  // whether the frame holding the last claimed sample decodes
};

// Whether the file at `path` begins as a native FLAC stream ("fLaC").
bool IsNativeFlac(const std::string& path);

// Reads the file's STREAMINFO and, when it claims a length, decodes the frame that holds
// its last sample. False when libFLAC cannot be loaded or the file cannot be read so.
bool ReadFlacStream(const std::string& path, FlacStream& stream);

}  // namespace cdaudio
