// Scanning: 4 seconds back or forward inside the current track, again at every tick while
// the right button is held.

#include <cstdio>
#include <cstring>

#include "drive/send_command.h"
#include "player/min_sec.h"
#include "player/scan_buttons.h"
#include "ui/player_dlg.h"

namespace {
constexpr int kScanStep = 4;
constexpr UINT kScanPeriod = 400;
}  // namespace

void CPlayerDlg::Scan(int seconds) {
  RefreshPosition();
  // Without a whole tt:mm:ss there is no place to scan from, and nothing is sent.
  if (std::strlen(m_szPosition) < kPositionTimeEnd) return;
  int t = ParseMinSec(m_szPosition + kPositionTimeStart);
  // Never back into the previous track: at 00:04 or less a back scan lands at 00:00.
  t = seconds < 0 ? (t <= -seconds ? 0 : t + seconds) : t + seconds;
  const std::string time = FormatMinSec(t);
  std::memcpy(m_szPosition + kPositionTimeStart, time.data(), kPositionTimeLength);
  char command[96];
  std::snprintf(command, sizeof command, "play cdaudio from %s", m_szPosition);
  SendCommand(command);
}

void CPlayerDlg::ScanBack() { Scan(-kScanStep); }
void CPlayerDlg::ScanForward() { Scan(kScanStep); }

namespace {
void StartScan(int direction) {
  CPlayerDlg* player = CPlayerDlg::Instance();
  if (!player) return;
  if (direction < 0) {
    player->ScanBack();
  } else {
    player->ScanForward();
  }
  player->m_nScanDir = direction;
  player->SetTimer(0, kScanPeriod);
}
}  // namespace

const platform::MessageMap* CScanBackButton::GetMessageMap() const {
  static const platform::MessageMap map(nullptr, {route::Mouse(WM_RBUTTONDOWN, &CScanBackButton::OnRButtonDown)});
  return &map;
}

void CScanBackButton::OnRButtonDown(UINT, POINT) {
  StartScan(-1);
  Default();
}

const platform::MessageMap* CScanForwardButton::GetMessageMap() const {
  static const platform::MessageMap map(nullptr, {route::Mouse(WM_RBUTTONDOWN, &CScanForwardButton::OnRButtonDown)});
  return &map;
}

void CScanForwardButton::OnRButtonDown(UINT, POINT) {
  StartScan(1);
  Default();
}
