#pragma once
// The CD audio device contract. The command-string interface talks to a drive only through
// this class, so a simulated drive and a real one (libcdio, with its own playback thread)
// can stand behind it side by side.
//
// Addresses are absolute frames on the disc, counted as a drive reports them: 0 is the
// first frame after the two-second lead-in, so a track that starts at 0 reads 00:02:00 as
// a disc time. Every call answers with an honest Result; a refused call leaves its output
// untouched.

#include <cstdint>
#include <string>
#include <vector>

namespace cdaudio {

using Frames = std::int64_t;

inline constexpr Frames kFramesPerSecond = 75;
inline constexpr Frames kFramesPerMinute = 60 * kFramesPerSecond;
// The lead-in that disc times include and addresses do not.
inline constexpr Frames kLeadInFrames = 2 * kFramesPerSecond;
inline constexpr int kMaxTracks = 99;

enum class Result {
  Ok,
  NotReady,      // the disc is spinning up (or not readable yet)
  NoDisc,        // the door is open or there is nothing to read
  BadParameter,  // a track or address outside the disc, or a range that is empty
  NotAudio,      // audio playback asked for at a data track
  Unsupported,   // this drive cannot do that at all
  NoDrive,       // the drive does not answer (gone, unplugged)
  Error,         // the drive answered with a failure of its own
  ReadFailed,    // the disc could not be read (or not as fast as it plays), and playback gave up
  NoOutput,      // the sound output cannot be opened, or was lost while playing
};

enum class Mode { Playing, Paused, Stopped, Seeking, Open, NotReady };

enum class TrackType { Audio, Data };

struct TrackInfo {
  TrackType type = TrackType::Audio;
  Frames start = 0;
  // From the track's INDEX 01 to the next audio track's, as a drive's table of contents
  // gives it; before a data track it stops where that track's pregap begins, so start +
  // length may fall short of the next track's start.
  Frames length = 0;
  bool preEmphasis = false;
  bool operator==(const TrackInfo&) const = default;
};

struct Place {
  int track = 0;
  Frames address = 0;
};

// CD-TEXT of the disc or of one track, in UTF-8; empty where the disc says nothing.
struct TextFields {
  std::string title;
  std::string performer;
  std::string songwriter;

  bool empty() const { return title.empty() && performer.empty() && songwriter.empty(); }
  bool operator==(const TextFields&) const = default;
};

struct DiscText {
  TextFields disc;
  // One entry a track, track 1 first; a disc's text may stop short of its last tracks.
  std::vector<TextFields> tracks;
  // The disc's Media Catalogue Number (its UPC/EAN bar code), 13 digits, where it has one.
  std::string catalogue;
  // Each track's International Standard Recording Code, track 1 first; empty for a track
  // without, and the list may stop short.
  std::vector<std::string> isrcs;

  // Track `number`'s fields; empty ones for a track the text does not reach.
  const TextFields& Track(int number) const;
  const std::string& Isrc(int number) const;
  bool empty() const;
  bool operator==(const DiscText&) const = default;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // Opens the command channel to the drive. The disc and what it is doing are the
  // drive's own: closing the channel does not reset them.
  virtual Result Open() = 0;
  virtual void Close() = 0;

  virtual Result GetMode(Mode& mode) = 0;
  // Ready means the disc can be read and played.
  virtual Result IsReady(bool& ready) = 0;

  // The table of contents. Tracks are numbered from 1 to count (at most kMaxTracks).
  virtual Result TrackCount(int& count) = 0;
  virtual Result Track(int number, TrackInfo& info) = 0;
  // The address just past the last track.
  virtual Result LeadOut(Frames& address) = 0;
  // The disc's CD-TEXT, for the desktop's remote control. A drive that cannot read it
  // answers Unsupported.
  virtual Result Text(DiscText& text) {
    static_cast<void>(text);
    return Result::Unsupported;
  }

  // Where the head is, playing or not. Inside a pregap the track is the one before it, and
  // before track 1 it is track 1 (DiscLayout::TrackAt).
  virtual Result CurrentPlace(Place& place) = 0;

  // Plays from `from` up to, not including, `to`. Playback never runs into a data track:
  // it stops before one. Playing from a data track, or from the gap just before one, is
  // NotAudio.
  virtual Result Play(Frames from, Frames to) = 0;
  // Where the current play will stop, so a caller can wait for it without polling. Only
  // while playing; BadParameter otherwise, Unsupported when the drive cannot tell.
  virtual Result PlayEnd(Frames& address) = 0;
  // What went wrong with the current or last play: Ok when nothing did (it runs, ran to its
  // end or was stopped). ReadFailed: the disc could not be read and the play gave up;
  // NoOutput: the sound output was lost and the play goes on unheard. A new play clears it.
  virtual Result PlayFault() { return Result::Ok; }
  // Moves to `address`, a data track's too, and stays stopped there.
  virtual Result Seek(Frames address) = 0;
  // Stops where the head is; the place is kept for a later play.
  virtual Result Stop() = 0;
  virtual Result Pause() = 0;

  // While the door is open the disc reads NoDisc.
  virtual Result OpenDoor() = 0;
  // After the door closes the drive may stay NotReady while the disc spins up.
  virtual Result CloseDoor() = 0;
};

}  // namespace cdaudio
