#pragma once
// The real drive: a CD drive or a disc image through libcdio, played digitally through ALSA
// by a thread of its own (DiscReader). The drive's state lives on the calling thread; the
// reader is only told where to play and asked what is being heard, so no command waits
// for a disc read or for the sound output.

#include <chrono>
#include <functional>
#include <future>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/cdaudio/contract/catalogue_drive.h"
#include "platform/cdaudio/contract/drive.h"
#include "platform/cdaudio/disc/disc_medium.h"
#include "platform/cdaudio/outputs/audio_output.h"
#include "platform/cdaudio/reader/disc_reader.h"
#include "platform/clock.h"

namespace cdaudio {

inline constexpr char kOutputVariable[] = "CDAUDIO_OUTPUT";
inline constexpr char kDefaultOutput[] = "default";

class DiscDrive final : public CatalogueDrive {
 public:
  // `source` is a disc image or a drive's device node; `output` an ALSA PCM name. Faults
  // are said once each, one line, on `diagnostics`, which must outlive the drive and is
  // written only by the thread that calls the drive. A drive or image that cannot be used
  // answers as one that does not respond, and is looked at again once a second; an output
  // that cannot be opened refuses the play, one lost while playing is let go of (the play
  // goes on unheard) and opened again, now and then while the play goes on, and at the
  // next play.
  DiscDrive(std::string source, DiscMedium::Kind kind, std::string output, std::ostream& diagnostics);
  // An image read by a source of its own (a cue sheet's CueImage), which `open` makes from
  // `source`, or refuses with the reason in its error.
  using SourceOpener = std::function<std::unique_ptr<SectorSource>(const std::string& source, std::string& error)>;
  DiscDrive(std::string source, SourceOpener open, std::string output, std::ostream& diagnostics);
  // A drive or image of `kind` whose sectors come through a source `open` makes (a test's,
  // that times a drive's reads).
  DiscDrive(std::string source, DiscMedium::Kind kind, SourceOpener open, std::string output,
            std::ostream& diagnostics);
  ~DiscDrive() override;

  Result Open() override;
  void Close() override;
  Result GetMode(Mode& mode) override;
  Result Text(DiscText& text) override;
  Result CurrentPlace(Place& place) override;
  Result Play(Frames from, Frames to) override;
  Result PlayEnd(Frames& address) override;
  Result PlayFault() override;
  Result Seek(Frames address) override;
  Result Stop() override;
  Result Pause() override;
  Result OpenDoor() override;
  Result CloseDoor() override;

  // For tests: waits at most `limit` for a disc being read off the calling thread; false
  // while it still is.
  bool AwaitDiscRead(std::chrono::milliseconds limit) { return !Loading(limit); }
  // For tests and benchmarks: the playback thread.
  DiscReader& Reader() { return reader_; }

 private:
  enum class Motion { Stopped, Playing, Paused };

  Result DiscState() override;
  const DiscLayout& Layout() const override { return medium_->Layout(); }
  // A drive's disc may come, go or change by hand, and an image that could not be read may
  // be mended; looked at now and then, not per call.
  void Poll();
  // What reading the disc found.
  struct Loaded {
    std::string problem;  // the drive cannot be used at all
    std::unique_ptr<SectorSource> medium;
    std::string error;  // why there is no medium
    bool trayOpen = false;
  };
  // Runs on any thread: it touches nothing of the drive's.
  static Loaded ReadDisc(const std::string& source, DiscMedium::Kind kind, const SourceOpener& open);
  // Reads the disc anew. `keepPlace`: where the head rests stays, if the disc is the same.
  void Load(bool keepPlace = false);
  // A drive's disc is read off this thread: one spinning up holds each command the kernel
  // sends it for seconds. Meanwhile the drive answers as not ready.
  void LoadInBackground();
  // Whether a read started by LoadInBackground is under way, after waiting at most `wait`
  // for it; one that is done is taken in.
  bool Loading(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  void TakeIn(Loaded loaded);
  void Unload();
  bool EnsureOutput();
  // Closes an output that plays in real time once the drive has been still for a while.
  void LetGoOfIdleOutput();
  void CatchUpOnVirtualTime();
  // The reader's state, once on virtual time it has done all that is due.
  DiscReader::Status ReaderNow();
  // Ends a play the reader has finished, and takes in what went wrong with it.
  void Settle();
  // Opens a lost output again while the play goes on, now and then, and plays on to it.
  void ReopenOutput(const DiscReader::Status& status);
  Frames Head();
  void Report(const std::string& fault);
  void ReportOutput(const std::string& fault);

  const std::string source_;
  const DiscMedium::Kind kind_;
  const SourceOpener open_;
  const std::string outputName_;
  std::ostream& diagnostics_;
  // The last line said of the drive and of the output; one is not said again while it holds.
  std::string lastFault_;
  std::string lastOutputFault_;

  std::unique_ptr<SectorSource> medium_;
  std::unique_ptr<AudioOutput> output_;
  bool faulted_ = false;
  // An image's files when it last failed to open: it is tried again once they change.
  std::string failedStamp_;
  // A play on an image gave up reading: the file is looked at again.
  bool reloadPending_ = false;
  bool doorOpen_ = false;
  // A drive whose door has just closed is not ready until its disc can be read, for a while.
  platform::Millis spinUpUntil_ = 0;
  platform::Millis nextPollAt_ = 0;
  platform::Millis idleSince_ = -1;  // when the drive was first seen not playing, with an output held
  platform::Millis reopenAt_ = 0;    // the next try to open an output lost while playing

  Motion motion_ = Motion::Stopped;
  Frames place_ = 0;  // the head while not playing
  Result playFault_ = Result::Ok;

  std::future<Loaded> loading_;

  // Last, so that it stops before the medium and output it uses go.
  DiscReader reader_;
};

}  // namespace cdaudio
