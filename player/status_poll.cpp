// The tick that keeps the strip in step with the drive.

#include <cstring>
#include <string>

#include "drive/send_command.h"
#include "player/captions.h"
#include "player/min_sec.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
constexpr UINT kPollPeriod = 1000;

// The mode before this tick's refresh. Process-wide, as a tick nested in this tick's own
// message box (the disc-arrival step) overwrites it before the outer tick compares with it.
DriveMode g_previousMode = Other;
// The drive stopped answering while it held a disc: when it answers again, the disc in it
// may be another, or the same one changed.
bool g_lostWithDisc = false;

bool HoldsDisc(DriveMode mode) { return mode == PlayingOrPaused || mode == StoppedOrSeeking; }
}  // namespace

void CPlayerDlg::ShowDoorOpen() {
  SetStopCaption(kCaptionOpen);
  SetDlgItemText(IDC_DISPLAY, "");
  // Whatever disc comes next shows its track number.
  m_nLastShownTrack = -1;
}

void CPlayerDlg::OnTimer(UINT_PTR) {
  if (m_bFirstTick) {
    RefreshMode();
    switch (m_nMode) {
      case PlayingOrPaused: SetStopCaption(kCaptionPlaying); break;
      case StoppedOrSeeking: SetStopCaption(kCaptionStopped); break;
      case Open: ShowDoorOpen(); break;
      case Other: break;
    }
    SetTimer(0, kPollPeriod);
    m_bFirstTick = FALSE;
  }

  if (GetAsyncKeyState(VK_LBUTTON) == 0) ::SetFocus(m_hDisplay);

  // A held right button keeps a scan going, wherever the pointer is now.
  if (GetAsyncKeyState(VK_RBUTTON) != 0) {
    if (m_nScanDir == -1) {
      ScanBack();
    } else if (m_nScanDir == 1) {
      ScanForward();
    }
  } else {
    SetTimer(0, kPollPeriod);
    m_nScanDir = 0;
  }

  g_previousMode = m_nMode;
  RefreshPosition();
  RefreshMode();

  if (HoldsDisc(g_previousMode) && m_nMode == Other) g_lostWithDisc = true;
  if (m_nMode == Open) g_lostWithDisc = false;
  // A drive that answers with a disc again after it did not respond has had one put in, as
  // one whose door closed has: the disc it held may be gone, and the catalogue read while
  // it did not answer is empty.
  const bool answeredAgain = g_previousMode == Other && HoldsDisc(m_nMode) && (g_lostWithDisc || m_nTracks == 0);
  if ((g_previousMode == Open && m_nMode != Open) || answeredAgain) {
    g_lostWithDisc = false;
    // The door closed on a disc: start it from the top. The catalogue is read here and again
    // by the open sequence after its readiness wait; both reads are the player's own, and
    // the drive sees both, so neither is dropped.
    SendCommand("seek cdaudio to 1");
    ReadCatalogue();
    OpenDevice();
    SendCommand("play cdaudio from 1");
    ShowTrackNumber(1);
  }

  switch (m_nMode) {
    case PlayingOrPaused: {
      if (m_nMode != g_previousMode) SetStopCaption(kCaptionPlaying);
      // A position too short to hold a time (no drive, an odd reply) shows no elapsed time.
      std::string elapsed;
      if (std::strlen(m_szPosition) >= kPositionTimeEnd) {
        m_szPosition[kPositionTimeEnd] = '\0';
        elapsed = m_szPosition + kPositionTimeStart;
      }
      const std::string display = elapsed + "    " + TrackAt(m_nCurTrack).length;
      SetDlgItemText(IDC_DISPLAY, display.c_str());
      break;
    }
    case StoppedOrSeeking:
      if (m_nMode != g_previousMode) SetStopCaption(kCaptionStopped);
      break;
    case Open:
      if (m_nMode != g_previousMode) {
        ShowDoorOpen();
        // The track read above, at an open door, is none; a play asked for before the next
        // tick reads it again starts at 1. (The first tick reads the track after this.)
        m_nCurTrack = 1;
      }
      break;
    case Other: break;
  }

  if (m_nCurTrack != m_nLastShownTrack && m_nMode != Open) {
    ShowTrackNumber(m_nCurTrack);
    m_nLastShownTrack = m_nCurTrack;
  }

  // A play that goes on, or an open door, is no longer the pause that Play resumes; a disc
  // that plays to its end then reads as stopped.
  if (m_nMode == PlayingOrPaused || m_nMode == Open) m_bPaused = FALSE;
  // The desktop's remote control follows the drive as this tick read it.
  UpdateRemoteControl();
}
