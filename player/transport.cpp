// What the five buttons and the track menu send to the drive.

#include <algorithm>
#include <cstdio>

#include "drive/send_command.h"
#include "player/captions.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
// Pauses that let the drive act before the next command or tick looks at it.
constexpr DWORD kPlayPause = 200;
constexpr DWORD kTrackPause = 250;
// Menu ids hold track numbers below this.
constexpr unsigned kTrackIdLimit = 100;
}  // namespace

void CPlayerDlg::ShowTrackNumber(int n) {
  char text[16];
  std::snprintf(text, sizeof text, n >= 10 ? "%i" : "%i ", n);
  SetDlgItemText(IDC_TRACK, text);
}

void CPlayerDlg::SetStopCaption(const char* caption) { SetDlgItemText(IDC_STOP, caption); }

void CPlayerDlg::OnPlay() {
  ::SetFocus(m_hDisplay);
  EnsureReady();
  if (m_nMode == PlayingOrPaused || m_bTrackChanged) {
    // During playback Play restarts the track; after Next or Previous it starts the one picked.
    char command[64];
    std::snprintf(command, sizeof command, "play cdaudio from %i", m_nCurTrack);
    SendCommand(command);
    m_bTrackChanged = FALSE;
  } else {
    SendCommand("play cdaudio");
  }
  m_bPaused = FALSE;
  ::Sleep(kPlayPause);
}

void CPlayerDlg::OnStopEject() {
  ::SetFocus(m_hDisplay);
  // The press acts on the mode as it is now, never on the caption.
  RefreshMode();
  switch (m_nMode) {
    case PlayingOrPaused: StopPlaying(); break;
    case StoppedOrSeeking:
      SetStopCaption(kCaptionOpening);
      SendCommand("set cdaudio door open wait");
      break;
    case Open:
      SetStopCaption(kCaptionPlaying);
      SetDlgItemText(IDC_DISPLAY, "");
      SendCommand("set cdaudio door closed wait");
      break;
    case Other: break;
  }
}

void CPlayerDlg::StopPlaying() {
  SendCommand("stop cdaudio wait");
  SetStopCaption(kCaptionStopped);
  m_bPaused = TRUE;
}

void CPlayerDlg::SendAtCurrentTrack() {
  char command[64];
  std::snprintf(command, sizeof command, m_nMode != PlayingOrPaused ? "seek cdaudio to %i" : "play cdaudio from %i",
                m_nCurTrack);
  SendCommand(command);
  ShowTrackNumber(m_nCurTrack);
  m_bTrackChanged = TRUE;
  m_bPaused = FALSE;
  ::Sleep(kTrackPause);
}

void CPlayerDlg::OnNextTrack() {
  ::SetFocus(m_hDisplay);
  EnsureReady();
  RefreshPosition();
  if (m_nCurTrack < m_nTracks) ++m_nCurTrack;
  SendAtCurrentTrack();
}

void CPlayerDlg::OnPrevTrack() {
  ::SetFocus(m_hDisplay);
  // Only Previous activates the strip as well; Next never did, and neither is made like the
  // other.
  ::SetActiveWindow(m_hDisplay);
  // Previous neither closes an open door nor waits for the drive.
  RefreshPosition();
  if (m_nCurTrack > 1) --m_nCurTrack;
  SendAtCurrentTrack();
}

void CPlayerDlg::OnTrackMenu() {
  ::SetFocus(m_hDisplay);
  CMenu menu;
  menu.CreatePopupMenu();
  // The table lists tracks 1 to 98; a 99th plays through Next but has no row to show.
  const int listed = std::min(m_nTracks, kLastTableTrack);
  for (int i = 1; i <= listed; ++i) menu.AppendMenuA(MF_STRING, ID_TRACK_BASE + i, TrackAt(i).label);
  menu.AppendMenuA(MF_SEPARATOR);
  menu.AppendMenuA(MF_STRING, ID_TRACK_BASE, "Cancel");
  RECT button{};
  GetDlgItem(IDC_TRACK)->GetWindowRect(&button);
  menu.TrackPopupMenu(TPM_RIGHTBUTTON, button.left, button.top, this);
  menu.DestroyMenu();
}

void CPlayerDlg::OnSelectTrack(UINT id) {
  const unsigned n = static_cast<unsigned>(id - ID_TRACK_BASE);
  if (n >= kTrackIdLimit) return;
  // One frame past the track's start. "Cancel" names track 0, which the drive refuses.
  char command[64];
  std::snprintf(command, sizeof command, "play cdaudio from %u:00:00:1", n);
  SendCommand(command);
  m_bPaused = FALSE;
}
