#pragma once
// The notification area: an icon with a tip for a window, added and removed by the window's
// code.

#include "platform/framework/dialog_template.h"
#include "platform/framework/messages.h"

inline constexpr DWORD NIM_ADD = 0x0000;
inline constexpr DWORD NIM_DELETE = 0x0002;
inline constexpr UINT NIF_MESSAGE = 0x0001;
inline constexpr UINT NIF_ICON = 0x0002;
inline constexpr UINT NIF_TIP = 0x0004;

// The record's size as callers state it: that of the first version, with a 64-character tip.
inline constexpr DWORD NOTIFYICONDATA_V1_SIZE = 88;

struct NOTIFYICONDATAA {
  DWORD cbSize = 0;
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[64] = "";
};

// TRUE when done. A desktop without a notification area shows nothing, and adding still
// succeeds; adding an icon twice, or removing one that is not there, fails.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);
