#pragma once
// The strip window: the player's one window and the owner of everything the player holds.
// Its members are defined by subsystem: drive handling in drive/, the player operations in
// player/, the window itself in ui/.

#include "drive/player_state.h"
#include "platform/framework/framework.h"

class CPlayerDlg : public CDialog {
 public:
  CPlayerDlg();
  ~CPlayerDlg() override;

  // The one player window, reached by the scan buttons and the poll.
  static CPlayerDlg* Instance() { return s_pInstance; }

  BOOL OnInitDialog() override;
  void OnCancel() override;

  // The strip is dragged by any point of its own surface that is not a button.
  LRESULT OnNcHitTest(POINT point);

  // Drive handling.
  void RefreshMode();
  void RefreshPosition();
  void OpenDevice();
  void EnsureReady();
  void ReadCatalogue();
  void CloseDevice();
  // The catalogue's entry for track `n`; an empty one for a track outside the table.
  const TrackEntry& TrackAt(int n) const;

  // What the player holds, for the operations and their tests.
  COLORREF m_clrBackground = 0;
  COLORREF m_clrText = 0;
  int m_nScanDir = 0;
  BOOL m_bFirstTick = FALSE;
  HWND m_hDisplay = nullptr;
  int m_nLastShownTrack = -1;
  TrackEntry m_tracks[kTrackTableSize];
  char m_szPosition[63] = "";
  DriveMode m_nMode = Other;
  BOOL m_bTrackChanged = FALSE;
  int m_nTracks = 0;
  int m_nCurTrack = 0;

 protected:
  const platform::MessageMap* GetMessageMap() const override;
  std::vector<int> ControlsNamed() const override;

 private:
  void ReadSettings();
  void WriteSettings();

  // Carried from start-up to shut-down until the context menu's check mark holds it.
  int m_nAlwaysOnTopSetting = 1;

  static CPlayerDlg* s_pInstance;
};
