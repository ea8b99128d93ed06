#pragma once
// Test hooks for the command-string interface.

namespace cdaudio {
class Drive;
}

namespace mci_testing {

// Later commands go to `drive` (the caller keeps it, and may then act on it by hand) on a
// fresh channel: closed, time format msf.
void InstallDrive(cdaudio::Drive* drive);
// A fresh channel on the same drive, as if the process had just started using it.
void ResetChannel();
// Forgets the drive and the trace; the next command reads CDAUDIO_DEVICE and CDAUDIO_TRACE
// again. An installed drive is dropped; install one afterwards to keep the new trace.
void ReloadEnvironment();

}  // namespace mci_testing
