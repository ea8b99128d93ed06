#pragma once
// A simulated drive with a simulated disc, on the platform clock. It keeps no thread and no
// timer: the head's place is worked out from the clock whenever it is asked for, so a test
// on a virtual clock sees playback move exactly as far as it advanced the clock.

#include <optional>

#include "platform/cdaudio/contract/catalogue_drive.h"
#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/drive.h"
#include "platform/cdaudio/virtual/virtual_disc.h"
#include "platform/clock.h"

namespace cdaudio {

class VirtualDrive final : public CatalogueDrive {
 public:
  // A disc that no real disc could be (no tracks, more than kMaxTracks, an empty track, too
  // long) is held as an unreadable one: the drive never becomes ready with it.
  explicit VirtualDrive(const VirtualDriveSetup& setup = {BuiltInDisc()});

  Result Open() override;
  void Close() override;
  Result GetMode(Mode& mode) override;
  Result CurrentPlace(Place& place) override;
  Result Play(Frames from, Frames to) override;
  Result PlayEnd(Frames& address) override;
  Result Seek(Frames address) override;
  Result Stop() override;
  Result Pause() override;
  Result OpenDoor() override;
  Result CloseDoor() override;

  // What a user or another program does to the drive, for tests.
  void OpenDoorByHand();
  // Closes the door, with `disc` put in first when given; the drive then spins up.
  void CloseDoorByHand(std::optional<VirtualDisc> disc = std::nullopt);
  // Another program pauses the drive where its head is. False (and nothing changes) when
  // the door is open or the disc not ready.
  bool PauseByAnotherProgram();
  // An unplugged drive answers every call with NoDrive and stops playing.
  void SetUnplugged(bool unplugged);
  void SetSpinUp(platform::Millis ms) { spinUpMs_ = ms; }

 private:
  enum class Motion { Stopped, Playing, Paused };

  void LoadDisc(const VirtualDisc& disc);
  void CloseNow();
  Result DiscState() override;
  const DiscLayout& Layout() const override { return layout_; }
  // Ends a play that has run to its end by now.
  void Settle();
  // Where the head is; past the end of a play until Settle has ended it.
  Frames Head() const;

  // Empty while the disc is one that no drive could read.
  DiscLayout layout_;

  platform::Millis spinUpMs_;
  bool doorOpen_ = false;
  bool unplugged_ = false;
  platform::Millis readyAt_ = 0;

  Motion motion_ = Motion::Stopped;
  // The head's address while not playing; where the current play started while playing.
  Frames place_ = 0;
  Frames playEnd_ = 0;
  platform::Millis playStartedAt_ = 0;
};

}  // namespace cdaudio
