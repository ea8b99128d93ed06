#pragma once
// The command-string interface to the CD audio device: a text such as
// "status cdaudio position wait" goes in, a short text reply and a result code come out.
// The device answers on the drive chosen by CDAUDIO_DEVICE (platform/cdaudio); with
// CDAUDIO_TRACE=FILE every command is appended to FILE with its reply and result.
//
// Commands are handled on the calling thread, one at a time; the player uses them from its
// user-interface thread only.

#include "platform/types.h"

using MCIERROR = DWORD;

inline constexpr MCIERROR MCIERR_NONE = 0;
// The text itself.
inline constexpr MCIERROR MCIERR_MISSING_COMMAND = 1;
inline constexpr MCIERROR MCIERR_COMMAND_TOO_LONG = 2;
inline constexpr MCIERROR MCIERR_BAD_CHARACTER = 3;
// Its words.
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 4;
inline constexpr MCIERROR MCIERR_BAD_DEVICE = 5;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = 6;
inline constexpr MCIERROR MCIERR_DUPLICATE_KEYWORD = 7;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 8;
inline constexpr MCIERROR MCIERR_BAD_INTEGER = 9;
inline constexpr MCIERROR MCIERR_BAD_PLACE = 10;
inline constexpr MCIERROR MCIERR_UNSUPPORTED = 11;
// The device and the disc.
inline constexpr MCIERROR MCIERR_NO_DEVICE = 12;
inline constexpr MCIERROR MCIERR_NOT_OPEN = 13;
inline constexpr MCIERROR MCIERR_NO_ANSWER = 14;
inline constexpr MCIERROR MCIERR_NOT_READY = 15;
inline constexpr MCIERROR MCIERR_NO_DISC = 16;
inline constexpr MCIERROR MCIERR_OUT_OF_RANGE = 17;
inline constexpr MCIERROR MCIERR_NOT_AUDIO = 18;
inline constexpr MCIERROR MCIERR_DEVICE_FAILED = 19;
inline constexpr MCIERROR MCIERR_READ_FAILED = 20;
inline constexpr MCIERROR MCIERR_NO_OUTPUT = 21;

// Sends `command`. A reply of up to returnLength - 1 characters is written to returnString
// and ended with a NUL; a longer one is cut. A failed command leaves the reply empty.
// With a null returnString or a returnLength of 0 nothing is written. `callback` is not
// used: "notify" is refused, and "wait" makes the call return once the work is done.
MCIERROR mciSendStringA(LPCSTR command, LPSTR returnString, UINT returnLength, HWND callback);

// Writes a short description of `error` as mciSendStringA writes replies. FALSE for a code
// that is not one of the above.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT length);
