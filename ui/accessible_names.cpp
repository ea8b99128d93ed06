// What a screen reader says the strip and its controls are. The stop button is named by its
// caption, which says what pressing it does; the display is read by its text, the time.

#include "app/settings.h"
#include "player/captions.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
constexpr platform::AccessibleControlName kStripNames[] = {
    {IDC_PREV, nullptr, "Previous track", "Goes to the previous track; holding the right button scans back"},
    {IDC_TRACK, nullptr, "Track", "Shows the track number and opens a menu of the disc's tracks", true},
    {IDC_NEXT, nullptr, "Next track", "Goes to the next track; holding the right button scans forward"},
    {IDC_PLAY, nullptr, "Play", "Plays the disc from the current track"},
    {IDC_STOP, kCaptionPlaying, "Stop", "Stops playing"},
    {IDC_STOP, kCaptionStopped, "Open the door", "Opens the drive's door"},
    {IDC_STOP, kCaptionOpen, "Close the door", "Closes the drive's door"},
    {IDC_STOP, kCaptionOpening, "Close the door", "Closes the drive's door"},
    {IDC_DISPLAY, nullptr, "", "The time in the track and the track's length"},
};
}  // namespace

platform::AccessibleNames CPlayerDlg::AccessibleNames() const {
  // The window bears the program's name, as the settings section and the tray tip do.
  return {kSettingsSection, kStripNames};
}
