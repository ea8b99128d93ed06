// The desktop's remote control: media keys, a panel's sound menu or a phone reach the drive
// through the strip's own handlers, so that each sends what a click on its button sends and
// never one of the button's other meanings (the stop button never opens the door here).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drive/send_command.h"
#include "player/min_sec.h"
#include "ui/player_dlg.h"

namespace {
using platform::Millis;

constexpr Millis kSecond = 1000;
constexpr Millis kFramesPerSecond = 75;
// A place reads tt:mm:ss:ff: the frames follow the time inside the track and its colon.
constexpr std::size_t kPositionFramesStart = kPositionTimeEnd + 1;

// A disc the drive can play: it answered with a mode that has one, and a catalogue.
bool HasDisc(const CPlayerDlg& p) {
  return (p.m_nMode == PlayingOrPaused || p.m_nMode == StoppedOrSeeking) && p.m_nTracks > 0;
}

// The place inside the track from a position reply; 0 when it holds no time.
Millis PlaceInTrack(const char* position) {
  const std::size_t length = std::strlen(position);
  if (length < kPositionTimeEnd) return 0;
  Millis place = ParseMinSec(position + kPositionTimeStart) * kSecond;
  if (length > kPositionFramesStart) place += ReplyNumber(position + kPositionFramesStart) * kSecond / kFramesPerSecond;
  return place;
}
}  // namespace

bool CPlayerDlg::IsAudioTrack(int n) const { return TrackAt(n).length[0] != '\0'; }

bool CPlayerDlg::HasAudioTrackAfter(int n) const {
  for (int i = n + 1; i <= m_nTracks; ++i) {
    if (IsAudioTrack(i)) return true;
  }
  return false;
}

bool CPlayerDlg::HasAudioTrackBefore(int n) const {
  for (int i = n - 1; i >= 1; --i) {
    if (IsAudioTrack(i)) return true;
  }
  return false;
}

platform::RemoteState CPlayerDlg::RemoteStateNow() const {
  platform::RemoteState state;
  const bool disc = HasDisc(*this);
  if (m_nMode == PlayingOrPaused) {
    // Paused by another program: the strip shows it as playing, the desktop as it is.
    state.playback = m_bDrivePaused ? platform::RemotePlayback::Paused : platform::RemotePlayback::Playing;
  } else if (disc && m_bPaused) {
    // Play resumes from the place the drive holds. After Stop, a track picked or the end
    // of the disc it starts a track again: stopped.
    state.playback = platform::RemotePlayback::Paused;
  }
  const bool audio = m_nCurTrack > 0 && IsAudioTrack(m_nCurTrack);
  if (disc && m_nCurTrack > 0) {
    state.track = m_nCurTrack;
    state.tracks = m_nTracks;
    const TrackEntry& entry = TrackAt(m_nCurTrack);
    state.title = entry.label[0] ? entry.label : "Track " + std::to_string(m_nCurTrack);
    state.length = ParseMinSec(entry.length) * kSecond;
    state.position = std::min(PlaceInTrack(m_szPlace), state.length);
  }
  // With the door open Play closes it and starts the disc, as the play button does. A data
  // track is not played.
  state.canPlay = (disc && (m_nCurTrack <= 0 || audio)) || m_nMode == Open;
  state.canPause = disc;
  state.canSeek = state.track > 0 && state.length > 0;
  state.canGoNext = state.track > 0 && HasAudioTrackAfter(m_nCurTrack);
  state.canGoPrevious = state.track > 0 && HasAudioTrackBefore(m_nCurTrack);
  return state;
}

void CPlayerDlg::AddRemoteControl() {
  if (platform::OfferRemoteControl(m_hWnd, this)) UpdateRemoteControl();
}

void CPlayerDlg::UpdateRemoteControl() { platform::PublishRemoteState(this, RemoteStateNow()); }

// Play and Pause decide on the mode as it is now, as the stop button does: the poll's last
// reading may be a second old.
void CPlayerDlg::RemotePlay() {
  RefreshMode();
  if (m_nMode != PlayingOrPaused && RemoteStateNow().canPlay) OnPlay();
}

void CPlayerDlg::RemotePause() {
  ::SetFocus(m_hDisplay);
  RefreshMode();
  if (m_nMode == PlayingOrPaused) StopPlaying();
}

void CPlayerDlg::RemotePlayPause() {
  ::SetFocus(m_hDisplay);
  RefreshMode();
  if (m_nMode == PlayingOrPaused) {
    StopPlaying();
  } else if (RemoteStateNow().canPlay) {
    OnPlay();
  }
}

void CPlayerDlg::RemoteStop() {
  ::SetFocus(m_hDisplay);
  RefreshMode();
  if (m_nMode == PlayingOrPaused) {
    StopPlaying();
  } else if (!HasDisc(*this)) {
    return;
  }
  // Back to the start of the track, as Next and Previous go there when stopped, so that the
  // next Play starts the track again.
  RefreshPosition();
  RefreshMode();
  SendAtCurrentTrack();
}

void CPlayerDlg::RemoteNext() {
  if (RemoteStateNow().canGoNext) OnNextTrack();
}

void CPlayerDlg::RemotePrevious() {
  if (RemoteStateNow().canGoPrevious) OnPrevTrack();
}

void CPlayerDlg::RemoteSeek(Millis offset) {
  if (!RemoteStateNow().canSeek) return;
  RefreshPosition();
  RefreshMode();
  const platform::RemoteState now = RemoteStateNow();
  if (!now.canSeek) return;
  const Millis to = now.position + offset;
  // Past the track's end is the next track, and past the last one the play stops; before
  // its start, the start.
  if (to >= now.length) {
    if (now.canGoNext) {
      RemoteNext();
    } else {
      RemoteStop();
    }
    return;
  }
  PlayFromPlace(now.track, std::max<Millis>(to, 0));
}

void CPlayerDlg::RemoteSetPosition(int track, Millis position) {
  if (!RemoteStateNow().canSeek) return;
  RefreshPosition();
  RefreshMode();
  const platform::RemoteState now = RemoteStateNow();
  // A request for a track that has ended meanwhile is stale.
  if (!now.canSeek || track != now.track || position < 0 || position >= now.length) return;
  PlayFromPlace(track, position);
}

void CPlayerDlg::PlayFromPlace(int track, Millis position) {
  // To the nearest frame, so that a place read from the drive comes back as it was.
  const Millis frames = (position * kFramesPerSecond + kSecond / 2) / kSecond;
  const int seconds = static_cast<int>(frames / kFramesPerSecond);
  char command[64];
  std::snprintf(command, sizeof command, "%s %02i:%02i:%02i:%02i",
                m_nMode == PlayingOrPaused ? "play cdaudio from" : "seek cdaudio to", track, seconds / 60, seconds % 60,
                static_cast<int>(frames % kFramesPerSecond));
  SendCommand(command);
  // The drive holds the place asked for, so the next Play resumes there rather than at the
  // start of a track that Next or Previous picked before.
  m_bTrackChanged = FALSE;
  if (m_nMode != PlayingOrPaused) m_bPaused = TRUE;
}

void CPlayerDlg::RemoteQuit() {
  // As the context menu's Quit: the cancel command, and so the shut-down.
  SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), 0));
}
