/*
 * Plays the desktop's side of the media controls: it keeps the states published while running, and
 * sends requests and window raises through the scripted user, so they reach the player as calls at
 * their virtual times.
 */
#include "platform/headless/headless_remote.h"

#include <utility>

namespace platform::headless {

HeadlessRemote::HeadlessRemote(HeadlessBackend& backend) : backend_(backend) { SetRemoteService(this); }

HeadlessRemote::~HeadlessRemote() { SetRemoteService(nullptr); }

bool HeadlessRemote::Start() {
  ++starts_;
  // A refused start still counts in starts_.
  running_ = reachable_;
  return running_;
}

void HeadlessRemote::Stop() { running_ = false; }

void HeadlessRemote::StateChanged(const RemoteState& state) {
  if (running_) states_.push_back(state);
}

void HeadlessRemote::Request(Millis t, std::function<void(RemoteControl&)> request) {
  backend_.user().At(t, [request = std::move(request)] { DeliverRemoteRequest(request); });
}

void HeadlessRemote::Raise(Millis t, std::vector<RECT> screens, RECT primaryArea) {
  backend_.user().At(t, [screens = std::move(screens), primaryArea] { RaiseRemoteWindow(screens, primaryArea); });
}

}  // namespace platform::headless
