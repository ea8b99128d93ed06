#pragma once
// The desktop's media controls on the headless backend: a remote service that keeps every
// state the player publishes and sends the desktop's requests at scripted virtual times,
// as input between messages, as the session bus's calls arrive on real windows.

#include <functional>
#include <vector>

#include "platform/framework/remote_control.h"
#include "platform/headless/headless_backend.h"

namespace platform::headless {

class HeadlessRemote final : public RemoteService {
 public:
  // Installs itself as the process's remote service for its lifetime.
  explicit HeadlessRemote(HeadlessBackend& backend);
  ~HeadlessRemote() override;
  HeadlessRemote(const HeadlessRemote&) = delete;
  HeadlessRemote& operator=(const HeadlessRemote&) = delete;

  // An unreachable desktop (no session bus) refuses the start.
  void SetReachable(bool reachable) { reachable_ = reachable; }

  bool Start() override;
  void Stop() override;
  void StateChanged(const RemoteState& state) override;

  bool running() const { return running_; }
  int starts() const { return starts_; }
  // Every state published while running, in order.
  const std::vector<RemoteState>& States() const { return states_; }

  // At `t` the desktop asks the player for `request`.
  void Request(Millis t, std::function<void(RemoteControl&)> request);
  // At `t` the desktop asks for the player's window, on a desktop of these screens.
  void Raise(Millis t, std::vector<RECT> screens, RECT primaryArea);

 private:
  HeadlessBackend& backend_;
  bool reachable_ = true;
  bool running_ = false;
  int starts_ = 0;
  std::vector<RemoteState> states_;
};

}  // namespace platform::headless
