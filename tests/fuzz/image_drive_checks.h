#pragma once
// What the image fuzz targets ask of a disc drive made from arbitrary bytes: that it refuse
// them as a drive that does not respond, with one line said; or give a catalogue a real disc
// could have and play its first audio tracks without reading past the disc. Anything else
// aborts, which libFuzzer reports.

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/cdaudio/reader/disc_drive.h"
#include "platform/clock.h"

namespace fuzz_checks {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// True when the drive holds a disc (and so passed the checks of one).
inline bool CheckImageDrive(cdaudio::DiscDrive& drive, const std::ostringstream& diagnostics,
                            platform::VirtualClock& clock) {
  using namespace cdaudio;
  int count = 0;
  const Result catalogue = drive.TrackCount(count);
  if (catalogue != Result::Ok) {
    Check(catalogue == Result::NoDrive);
    const std::string said = diagnostics.str();
    Check(!said.empty() && said.find('\n') == said.size() - 1);
    return false;
  }
  Check(count >= 1 && count <= kMaxTracks);
  Frames leadOut = 0;
  Check(drive.LeadOut(leadOut) == Result::Ok && leadOut > 0);
  Frames previousEnd = 0;
  for (int number = 1; number <= count; ++number) {
    TrackInfo info;
    Check(drive.Track(number, info) == Result::Ok);
    Check(info.start >= previousEnd && info.length > 0 && info.start + info.length <= leadOut);
    previousEnd = info.start + info.length;
  }
  // Playing reads sectors, which is where a sheet that lies about its files would hurt.
  for (int number = 1; number <= count && number <= 3; ++number) {
    TrackInfo info;
    Check(drive.Track(number, info) == Result::Ok);
    const Result played = drive.Play(info.start, leadOut);
    Check(played == (info.type == TrackType::Audio ? Result::Ok : Result::NotAudio));
    if (played != Result::Ok) continue;
    clock.Advance(200);
    Check(drive.Reader().CatchUp(std::chrono::seconds(10)));
    Place place;
    Check(drive.CurrentPlace(place) == Result::Ok);
    Check(place.address >= info.start && place.address < leadOut && place.track >= number);
  }
  return true;
}

}  // namespace fuzz_checks
