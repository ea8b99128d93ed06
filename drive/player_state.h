#pragma once
// The player's record of the drive's state, as its command strings last read it (the drives
// themselves are in platform/cdaudio): the mode, current track, position and the disc's
// catalogue, with the flags the player operations share.

#include "platform/types.h"

// Classified by the first letter of the mode reply.
enum DriveMode : int {
  PlayingOrPaused = 0,   // 'p': playing, and also paused
  StoppedOrSeeking = 1,  // 's': stopped, and also seeking
  Open = 2,              // 'o': door open
  Other = 3,             // anything else, an empty reply included
};

DriveMode ClassifyMode(const char* reply);

// One row of the catalogue.
struct TrackEntry {
  char label[11] = "";  // "Track %i", or "Data Track"
  char length[6] = "";  // mm:ss of an audio track; empty for a data track
};

// Entry 0 is never used, so the table holds tracks 1 to 98.
inline constexpr int kTrackTableSize = 99;
inline constexpr int kLastTableTrack = kTrackTableSize - 1;

// The first whole number of a reply, read by its leading digits (0 if none).
int ReplyNumber(const char* reply);
