#pragma once
// Ids of the program's dialogs, controls, icons and commands.

// Dialog templates.
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDD_STRIP = 102;

// Icons.
inline constexpr int IDI_APP = 128;
inline constexpr int IDI_TRAY = 130;

// Controls of the strip.
inline constexpr int IDC_PREV = 3;
inline constexpr int IDC_TRACK = 4;
inline constexpr int IDC_NEXT = 5;
inline constexpr int IDC_PLAY = 7;
inline constexpr int IDC_STOP = 8;
inline constexpr int IDC_DISPLAY = 1002;

// Commands: the track menu's are the base plus the track number.
inline constexpr unsigned ID_TRACK_BASE = 0x4000;
inline constexpr unsigned ID_TRACK_LAST = 0x4100;
inline constexpr unsigned ID_OPTION_FIRST = 0x5000;
inline constexpr unsigned ID_ALWAYS_ON_TOP = 0x5001;
inline constexpr unsigned ID_ABOUT_BOX = 0x5002;
inline constexpr unsigned ID_TEXT_COLOR = 0x5003;
inline constexpr unsigned ID_BACK_COLOR = 0x5004;
inline constexpr unsigned ID_OPTION_LAST = 0x5200;
