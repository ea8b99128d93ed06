#pragma once
// What libcdio's reader of cdrdao TOC files does not keep: the byte order of each track's
// audio. cdrdao takes a raw audio file (FILE, AUDIOFILE or DATAFILE naming anything but a
// .wav file) as big endian unless its FILE statement says SWAP; libcdio hands the bytes on
// as they are stored, and refuses a SWAP outright.

#include <string>
#include <string_view>
#include <vector>

namespace cdaudio {

struct TocByteOrder {
  std::vector<bool> bigEndian;  // one a TRACK, in order
  bool swapWritten = false;     // the file says SWAP somewhere
  // The file's text with its SWAP words blanked out, as libcdio can read it.
  std::string forLibcdio;
};

TocByteOrder ReadTocByteOrder(std::string_view text);

}  // namespace cdaudio
