/*
 * Answers the catalogue questions from the layout a derived drive holds. DiscState() is asked
 * first in each call, and Layout() is reached only once it said Ok; a refusal goes back to the
 * caller with the output untouched.
 */
#include "platform/cdaudio/contract/catalogue_drive.h"

namespace cdaudio {

Result CatalogueDrive::IsReady(bool& ready) {
  const Result state = DiscState();
  // NoDisc and NotReady are answers here, not failures: `ready` turns false and the call itself is
  // Ok.
  if (state == Result::NoDrive) return state;
  ready = state == Result::Ok;
  return Result::Ok;
}

Result CatalogueDrive::TrackCount(int& count) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  count = static_cast<int>(Layout().tracks.size());
  return Result::Ok;
}

Result CatalogueDrive::Track(int number, TrackInfo& info) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  const DiscLayout& layout = Layout();
  if (number < 1 || number > static_cast<int>(layout.tracks.size())) return Result::BadParameter;
  info = layout.tracks[static_cast<std::size_t>(number) - 1];
  return Result::Ok;
}

Result CatalogueDrive::LeadOut(Frames& address) {
  const Result state = DiscState();
  if (state != Result::Ok) return state;
  address = Layout().leadOut;
  return Result::Ok;
}

}  // namespace cdaudio
