#pragma once
// libcdio's handles, opened with libcdio loaded on first use and its log kept: libcdio
// reports on standard error by default, and its last message explains a fault instead.

#include <cdio/cdio.h>

#include <memory>
#include <string>

#include "platform/cdaudio/images/sheet_files.h"

namespace cdaudio {

// Whether libcdio is there to call; where it is not, opening a medium says why and the door's
// helpers answer as for a drive they cannot reach.
bool LibcdioLoaded();
// From now on libcdio's warnings and errors are kept, not written out.
void QuietLibcdio();
// libcdio's last message kept, as one line; it is forgotten.
std::string TakeLog();

struct CdioDeleter {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioDeleter>;

// Cue sheets and TOC files have readers of their own; libcdio reads NRG images only.
CdioPtr OpenImage(const std::string& path, Sheet sheet);
CdioPtr OpenDevice(const std::string& device);

}  // namespace cdaudio
