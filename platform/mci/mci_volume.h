#pragma once
// The volume at which the device plays, for the desktop's remote control. No command string
// carries it; it holds for every output the device opens, one playing now included.

namespace mci {

// From 0 (silence) to 1 (as the disc holds it); values outside are taken to the nearer end.
void SetPlayVolume(double volume);
double PlayVolume();

}  // namespace mci
