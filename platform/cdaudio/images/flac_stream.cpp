/*
 * Looks at a FLAC file in two steps of differing cost: a four-byte look at its start that needs no
 * library, and a pass through libFLAC's decoder. In the second, the decoder calls back with the
 * metadata, which fills the caller's FlacStream, and a seek then tests the end of the stream.
 * Decoded audio is dropped throughout.
 */
#include "platform/cdaudio/images/flac_stream.h"

#include <FLAC/stream_decoder.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/cdaudio/contract/loaded_library.h"
#include "platform/user_file.h"

namespace cdaudio {
namespace {

// The array also holds a terminating NUL, so the comparison uses sizeof kMagic - 1, four bytes.
constexpr char kMagic[] = "fLaC";

struct DecoderDeleter {
  void operator()(FLAC__StreamDecoder* decoder) const {
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
  }
};

FLAC__StreamDecoderWriteStatus Decoded(const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[],
                                       void*) {
  // A seek hands its target frame to this callback; any answer but CONTINUE would stop the decoder
  // and spoil the test.
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Described(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
  auto& stream = *static_cast<FlacStream*>(client);
  stream.rate = static_cast<int>(info.sample_rate);
  stream.channels = static_cast<int>(info.channels);
  stream.bits = static_cast<int>(info.bits_per_sample);
  stream.samples = static_cast<std::int64_t>(info.total_samples);
}

// A damaged frame fails the seek that reaches it, which is all that is asked here.
void Failed(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

bool IsNativeFlac(const std::string& path) {
  const platform::RegularFile opened = platform::OpenRegularFile(path, O_RDONLY);
  if (opened.fd < 0) return false;
  char head[sizeof kMagic - 1] = {};
  // A file shorter than four bytes gives a short read and so counts as not FLAC.
  const bool flac = pread(opened.fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                    std::memcmp(head, kMagic, sizeof head) == 0;
  close(opened.fd);
  return flac;
}

bool ReadFlacStream(const std::string& path, FlacStream& stream) {
  if (!LoadLibflac()) return false;
  const platform::RegularFile opened = platform::OpenRegularFile(path, O_RDONLY);
  if (opened.fd < 0) return false;
  FILE* file = fdopen(opened.fd, "rb");
  if (!file) {
    close(opened.fd);
    return false;
  }
  const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
  // The decoder closes the file from here on, even when it cannot start.
  if (!decoder || FLAC__stream_decoder_init_FILE(decoder.get(), file, Decoded, Described, Failed, &stream) !=
                      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    if (!decoder) std::fclose(file);
    return false;
  }
  // Cleared before any metadata is read, so a rate still 0 afterwards means no usable STREAMINFO
  // arrived.
  stream = {};
  if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) || stream.rate == 0) return false;
  // Samples count from 0: with 1000 claimed, the seek goes to 999. A failed seek only leaves
  // lastDecodes false; the shape is still returned.
  stream.lastDecodes = stream.samples > 0 &&
                       FLAC__stream_decoder_seek_absolute(decoder.get(), static_cast<FLAC__uint64>(stream.samples - 1));
  return true;
}

}  // namespace cdaudio
