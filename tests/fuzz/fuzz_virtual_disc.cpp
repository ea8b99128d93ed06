// Arbitrary bytes as a disc file. The parser may refuse them, with a line and a reason, or
// give a disc that a drive can then play from every track without going wrong.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/cdaudio/virtual/disc_file.h"
#include "platform/cdaudio/virtual/virtual_drive.h"
#include "platform/clock.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both are static, so one clock serves every input and its time runs on from one to the next;
  // each input gets a new drive.
  static platform::VirtualClock clock;
  static platform::ScopedClock scoped(clock);
  using namespace cdaudio;

  const DiscFileResult file = ParseDiscFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!file.setup) {
    Check(file.line >= 0 && !file.error.empty());
    return 0;
  }
  Check(!file.setup->disc.tracks.empty() && file.setup->disc.tracks.size() <= kMaxTracks);
  Check(DiscFrames(file.setup->disc) <= kMaxDiscFrames);

  VirtualDrive drive(*file.setup);
  // Virtual time moves only when advanced, so the file's own spin-up time is passed here before
  // the catalogue is asked for.
  drive.CloseDoorByHand();
  clock.Advance(file.setup->spinUpMs);
  int count = 0;
  Check(drive.TrackCount(count) == Result::Ok && count == static_cast<int>(file.setup->disc.tracks.size()));
  Frames leadOut = 0;
  Check(drive.LeadOut(leadOut) == Result::Ok && leadOut <= kMaxDiscFrames);
  for (int number = 1; number <= count; ++number) {
    TrackInfo info;
    Check(drive.Track(number, info) == Result::Ok);
    // The end is exclusive: a last track may end exactly at the lead-out, but an empty track
    // fails.
    Check(info.start >= 0 && info.length > 0 && info.start + info.length <= leadOut);
    const Result played = drive.Play(info.start, leadOut);
    Check(played == (info.type == TrackType::Audio ? Result::Ok : Result::NotAudio));
    // One second is 75 frames, so a shorter track may already be over; hence the track reached may
    // be later than the one asked for.
    clock.Advance(1000);
    Place place;
    Check(drive.CurrentPlace(place) == Result::Ok);
    Check(place.track >= 1 && place.track <= count && place.address >= 0 && place.address < leadOut);
    // After a refused play only the disc-wide bounds above are required.
    if (played == Result::Ok) Check(place.address >= info.start && place.track >= number);
  }
  return 0;
}
