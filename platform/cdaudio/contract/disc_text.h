#pragma once
// The disc's CD-TEXT: titles and names for the disc and for each track, where the disc
// carries any. The player's strip shows none of it; the desktop's media controls do.

#include <string_view>

#include "platform/cdaudio/contract/drive.h"

namespace cdaudio {

// A disc's Media Catalogue Number: 13 digits.
bool IsCatalogueNumber(std::string_view code);
// An ISRC: CCOOO (letters and digits), YY and SSSSS (digits).
bool IsIsrc(std::string_view code);
// Strictly, as D-Bus checks it: no overlong forms, surrogates or code points past U+10FFFF.
bool ValidUtf8(std::string_view text);

// Drops the empty ISRCs at the end of `text`'s list: none at all reads as an empty list.
void TrimIsrcs(DiscText& text);

// The text of the disc in `drive` now: empty with the door open, and for a drive whose
// kind carries none.
DiscText TextOf(Drive& drive);

}  // namespace cdaudio
