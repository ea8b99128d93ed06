#pragma once
// The desktop's remote control of a player: media keys, the panel's sound menu, a lock
// screen or a phone. The player implements RemoteControl and publishes a RemoteState; a
// backend's remote service (MPRIS2 on the session bus, for the Qt backend) offers both to the
// desktop. Requests reach the player on the UI thread, between messages, as input does, and
// only while its window takes input: not while one of its boxes or menus is up.

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/types.h"

namespace platform {

enum class RemotePlayback { Stopped, Paused, Playing };

// What the desktop shows of the player.
struct RemoteState {
  RemotePlayback playback = RemotePlayback::Stopped;
  // The current track, 0 when there is none to show (no disc, the door open), and the
  // number of tracks on the disc.
  int track = 0;
  int tracks = 0;
  // The player's own name for the track, such as "Track 3".
  std::string title;
  // The track's length, 0 when unknown, and the place inside it as last read.
  Millis length = 0;
  Millis position = 0;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;
  bool canGoNext = false;
  bool canGoPrevious = false;

  bool operator==(const RemoteState&) const = default;
};

class RemoteControl {
 public:
  RemoteControl() = default;
  RemoteControl(const RemoteControl&) = delete;
  RemoteControl& operator=(const RemoteControl&) = delete;
  // Withdraws the control from the desktop.
  virtual ~RemoteControl();

  virtual void RemotePlay() = 0;
  virtual void RemotePause() = 0;
  virtual void RemotePlayPause() = 0;
  virtual void RemoteStop() = 0;
  virtual void RemoteNext() = 0;
  virtual void RemotePrevious() = 0;
  // From `offset` away from the place in the current track.
  virtual void RemoteSeek(Millis offset) = 0;
  // From `position` inside track `track`, if that is still the current one.
  virtual void RemoteSetPosition(int track, Millis position) = 0;
  virtual void RemoteQuit() = 0;
};

// The backend's side: what offers the control to the desktop.
class RemoteService {
 public:
  virtual ~RemoteService() = default;
  // Reaches the desktop. False when it cannot; the service has said why.
  virtual bool Start() = 0;
  virtual void Stop() = 0;
  // Every state published; the service tells the desktop what changed.
  virtual void StateChanged(const RemoteState& state) = 0;
};

// Installs the backend's service (nullptr: none, as on the headless backend).
void SetRemoteService(RemoteService* service);

// For the player. `window` is the one window the control belongs to; one control at a
// time. FALSE when no service runs or it cannot reach the desktop: the player goes on
// without.
BOOL OfferRemoteControl(HWND window, RemoteControl* control);
void PublishRemoteState(const RemoteControl* control, const RemoteState& state);

// For a service: runs `request` on the control now, unless its window does not take input
// at this moment (a box or menu is up), in which case the request is dropped as a click
// would be. Call it from the UI thread's loop, as input (InputEvent::Call).
void DeliverRemoteRequest(const std::function<void(RemoteControl&)>& request);

// For a service: shows the control's window above the others and activates it. Where its
// centre lies on none of `screens`, it moves first to the top-left corner of
// `primaryArea`, the primary screen's free area.
void RaiseRemoteWindow(const std::vector<RECT>& screens, const RECT& primaryArea);

// Whether `window`'s centre lies on one of `screens`.
bool CentreOnScreens(const RECT& window, const std::vector<RECT>& screens);

}  // namespace platform
