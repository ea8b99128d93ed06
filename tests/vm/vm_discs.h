#pragma once
// The discs of the emulated audio drive, laid out with the project's image writer and filled
// with its address fill, so that the drive (tcmu_drive.cpp) and the test that reads it
// (vm_audio_test.cpp) agree on every byte. Short: under TCG each second of audio costs.

#include <string>
#include <vector>

#include "tools/disc_image_writer.h"

namespace vm_disc {

struct TrackText {
  std::string title;
  std::string performer;
  std::string isrc;  // twelve characters, or none
  bool preEmphasis = false;
};

struct Disc {
  std::string name;
  // Track 1's pregap is the lead-in's two seconds, not on the disc: it is 0 here.
  std::vector<disc_image::Track> tracks;
  std::vector<TrackText> text;  // one a track
  std::string title;
  std::string performer;
  std::string mcn;  // thirteen digits, or none
  // An enhanced CD: the last track is data in a second session.
  bool secondSession = false;
};

// A session's lead-out, the next one's lead-in and its pregap: 01:30:00 + 01:00:00 + 00:02:00.
inline constexpr cdaudio::Frames kSessionGap = 11400;

inline std::vector<Disc> Discs() {
  using cdaudio::TrackType;
  Disc audio{
      "audio",
      {{TrackType::Audio, 150, 0}, {TrackType::Audio, 150, 75}, {TrackType::Audio, 112, 38}},
      {{"Morning", "Ada", "GBAYE0000001", false}, {"Noon", "Ada", "GBAYE0000002", true}, {"Night", "Ben", "", false}},
      "Tivral Test Disc",
      "The Testers",
      "0123456789012",
      false};
  Disc enhanced{"enhanced",   {{TrackType::Audio, 150, 0}, {TrackType::Audio, 100, 50}, {TrackType::Data, 300, 0}},
                {{}, {}, {}}, "",
                "",           "",
                true};
  Disc data{"data", {{TrackType::Data, 300, 0}}, {{}}, "", "", "", false};
  return {audio, enhanced, data};
}

// Where each track starts on the disc and where its lead-out is, as a drive counts them.
inline std::vector<cdaudio::Frames> Starts(const Disc& disc) {
  std::vector<cdaudio::Frames> starts = disc_image::TrackStarts(disc.tracks);
  if (disc.secondSession) starts.back() += kSessionGap;
  return starts;
}
inline cdaudio::Frames LeadOut(const Disc& disc) {
  return disc_image::ImageFrames(disc.tracks) + (disc.secondSession ? kSessionGap : 0);
}
// The first session's lead-out: where the audio ends.
inline cdaudio::Frames AudioEnd(const Disc& disc) {
  if (!disc.secondSession) return LeadOut(disc);
  return Starts(disc).back() - kSessionGap;
}

}  // namespace vm_disc
