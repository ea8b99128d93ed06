#pragma once
// The strip window: the player's one window and the owner of everything the player holds.
// Its members are defined by subsystem: drive handling in drive/, the player operations in
// player/, the window itself in ui/.

#include "drive/player_state.h"
#include "platform/framework/framework.h"
#include "platform/framework/remote_control.h"
#include "player/scan_buttons.h"

class CPlayerDlg : public CDialog, public platform::RemoteControl {
 public:
  CPlayerDlg();
  ~CPlayerDlg() override;

  // The one player window, reached by the scan buttons and the poll.
  static CPlayerDlg* Instance() { return s_pInstance; }

  BOOL OnInitDialog() override;
  void OnCancel() override;

  // The strip is dragged by any point of its own surface that is not a button.
  LRESULT OnNcHitTest(POINT point);

  // Transport.
  void OnPlay();
  void OnStopEject();
  void OnNextTrack();
  void OnPrevTrack();
  void OnTrackMenu();
  void OnSelectTrack(UINT id);
  void ShowTrackNumber(int n);

  // The status poll, timer 0's handler.
  void OnTimer(UINT_PTR id);

  // Scanning 4 seconds back or forward from the drive's place.
  void ScanBack();
  void ScanForward();

  // The context menu and its options.
  void OnRButtonDown(UINT flags, POINT point);
  void OnOptionCommand(UINT id);

  // Drive handling.
  void RefreshMode();
  void RefreshPosition();
  void OpenDevice();
  void EnsureReady();
  void ReadCatalogue();
  void CloseDevice();
  // The catalogue's entry for track `n`; an empty one for a track outside the table.
  const TrackEntry& TrackAt(int n) const;

  // The desktop's remote control (media keys): the strip's own handlers, in player/remote.cpp.
  void RemotePlay() override;
  void RemotePause() override;
  void RemotePlayPause() override;
  void RemoteStop() override;
  void RemoteNext() override;
  void RemotePrevious() override;
  void RemoteSeek(platform::Millis offset) override;
  void RemoteSetPosition(int track, platform::Millis position) override;
  void RemoteQuit() override;
  // What the desktop is shown of the drive as last read.
  platform::RemoteState RemoteStateNow() const;

  // What the player holds, for the operations and their tests.
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  CMenu m_menuColors;
  int m_nScanDir = 0;
  CScanForwardButton m_btnForward;
  CScanBackButton m_btnBack;
  BOOL m_bFirstTick = FALSE;
  HWND m_hDisplay = nullptr;
  CMenu m_menuContext;
  int m_nLastShownTrack = -1;
  TrackEntry m_tracks[kTrackTableSize];
  // Far more than "tt:mm:ss:ff" needs, and kept so: its size is the capacity the position
  // is asked with, as the player has always asked it.
  char m_szPosition[63] = "";
  DriveMode m_nMode = Other;
  BOOL m_bTrackChanged = FALSE;
  // The desktop's view only: the strip or the desktop paused the play, so Play resumes from
  // the place the drive holds; the drive's mode reads "paused", set by another program; and
  // the position reply to the frame, which the poll cuts to whole seconds in m_szPosition.
  BOOL m_bPaused = FALSE;
  BOOL m_bDrivePaused = FALSE;
  char m_szPlace[sizeof m_szPosition] = "";
  int m_nTracks = 0;
  int m_nCurTrack = 0;

 protected:
  const platform::MessageMap* GetMessageMap() const override;
  std::vector<int> ControlsNamed() const override;
  platform::AccessibleNames AccessibleNames() const override;

 private:
  void ReadSettings();
  void WriteSettings();
  void SetStopCaption(const char* caption);
  // The strip as it shows an open door.
  void ShowDoorOpen();
  void BuildContextMenu();
  // Sets the always-on-top mark (the mark is the state) and answers whether it was set.
  BOOL CheckAlwaysOnTop();
  void PickColor(COLORREF& color);
  void AddTrayIcon();
  void RemoveTrayIcon();
  void SendAtCurrentTrack();
  void StopPlaying();
  void AddRemoteControl();
  void UpdateRemoteControl();
  void PlayFromPlace(int track, platform::Millis position);
  bool IsAudioTrack(int n) const;
  bool HasAudioTrackAfter(int n) const;
  bool HasAudioTrackBefore(int n) const;
  void Scan(int seconds);

  static CPlayerDlg* s_pInstance;
};
