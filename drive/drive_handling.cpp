// Opening the drive, waiting for it, reading the disc's catalogue, closing it.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drive/send_command.h"
#include "res/resource_ids.h"
#include "ui/player_dlg.h"

namespace {
// The open sequence waits up to about a second for a drive to spin up...
constexpr int kOpenReadyQueries = 16;
constexpr DWORD kOpenReadyPause = 64;
// ...and a button only a moment, since the drive was ready before.
constexpr int kEnsureReadyQueries = 16;
constexpr DWORD kEnsureReadyPause = 2;

// Reply capacities are the ones the player has always asked with, kept on purpose: a mode
// word reaches seven letters and arrives cut to six ("stoppe"), which is enough, since a mode
// is told by its first letter; and a track type, "audio" or "other", by its first too.
constexpr UINT kModeReply = 7;
constexpr UINT kReadyReply = 7;
constexpr UINT kNumberReply = 127;
constexpr UINT kTypeReply = 6;
// Through this capacity a length keeps its minutes and seconds, mm:ss.
constexpr UINT kLengthReply = 6;

constexpr const char* kNotRespondingText =
    "The CDrom is not responding, the MCI driver \nmay not be loaded, or another application may \n"
    "be using the CDROM already.";
constexpr const char* kNotRespondingCaption = "Could not open CDAUDIO device";
constexpr const char* kNoResponse = "No response";
constexpr const char* kReadyTimeoutText = "Error: Timeout waiting for status ready = true";

bool IsReady(const char* reply) { return reply[0] == 't'; }

template <std::size_t N>
void CopyText(char (&to)[N], const std::string& text) {
  const std::size_t n = std::min(text.size(), N - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}
}  // namespace

void CPlayerDlg::RefreshMode() {
  char reply[kModeReply] = "";
  SendQuery("status cdaudio mode", reply, kModeReply);
  m_nMode = ClassifyMode(reply);
  m_bDrivePaused = std::strncmp(reply, "paused", sizeof "paused") == 0;
}

void CPlayerDlg::RefreshPosition() {
  char reply[kNumberReply] = "";
  SendQuery("status cdaudio current track wait", reply, kNumberReply);
  m_nCurTrack = ReplyNumber(reply);
  SendQuery("status cdaudio position wait", m_szPosition, sizeof m_szPosition);
  std::memcpy(m_szPlace, m_szPosition, sizeof m_szPlace);
}

void CPlayerDlg::OpenDevice() {
  SendCommand("open cdaudio shareable");
  char ready[kReadyReply] = "";
  RefreshMode();
  if (m_nMode == Open) {
    SetDlgItemText(IDC_STOP, "o");
  } else {
    bool answered = false;
    for (int i = 0; i < kOpenReadyQueries && !answered; ++i) {
      SendQuery("status cdaudio ready", ready, kReadyReply);
      ::Sleep(kOpenReadyPause);
      answered = IsReady(ready);
    }
    if (!answered) {
      MessageBox(kNotRespondingText, kNotRespondingCaption, MB_OK);
      SetDlgItemText(IDC_DISPLAY, kNoResponse);
    }
  }
  ReadCatalogue();
  SendCommand("set cdaudio time format tmsf");
}

void CPlayerDlg::EnsureReady() {
  char reply[kModeReply] = "";
  SendQuery("status cdaudio mode", reply, kModeReply);
  if (reply[0] == 'o') {
    SendCommand("set cdaudio door closed wait");
    ReadCatalogue();
  }
  for (int i = 0; i < kEnsureReadyQueries; ++i) {
    char ready[kReadyReply] = "";
    SendQuery("status cdaudio ready", ready, kReadyReply);
    if (IsReady(ready)) return;
    ::Sleep(kEnsureReadyPause);
  }
  RefreshMode();
  // An open door explains itself; anything else is worth a word.
  if (m_nMode != Open) AfxMessageBox(kReadyTimeoutText, MB_OK);
}

void CPlayerDlg::ReadCatalogue() {
  char reply[kNumberReply] = "";
  SendQuery("status cdaudio number of tracks wait", reply, kNumberReply);
  m_nTracks = ReplyNumber(reply);
  SendCommand("set cdaudio time format msf wait");
  // A disc may carry one track more than the table holds; that one is played but not listed.
  const int listed = std::min(m_nTracks, kLastTableTrack);
  for (int i = 1; i <= listed; ++i) {
    char command[64];
    char type[kTypeReply] = "";
    std::snprintf(command, sizeof command, "status cdaudio type track %i", i);
    SendQuery(command, type, kTypeReply);
    TrackEntry& entry = m_tracks[i];
    if (type[0] == 'a') {
      std::snprintf(command, sizeof command, "status cdaudio length track %i wait", i);
      SendQuery(command, entry.length, kLengthReply);
      CopyText(entry.label, "Track " + std::to_string(i));
    } else {
      CopyText(entry.label, "Data Track");
      entry.length[0] = '\0';
    }
  }
  SendCommand("set cdaudio time format tmsf wait");
  RefreshPosition();
}

void CPlayerDlg::CloseDevice() { SendCommand("close cdaudio"); }

const TrackEntry& CPlayerDlg::TrackAt(int n) const {
  // The drive may report a track the table has no row for (99, or nonsense).
  static const TrackEntry kNone;
  return n >= 1 && n <= kLastTableTrack ? m_tracks[n] : kNone;
}
