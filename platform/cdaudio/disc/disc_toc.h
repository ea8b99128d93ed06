#pragma once
// The table of contents libcdio reads from a drive or a Nero image, copied into a layout
// and checked: what libcdio answers is not always a disc that could be.

#include <cdio/cdio.h>

#include <string>

#include "platform/cdaudio/contract/disc_layout.h"
#include "platform/cdaudio/contract/sector_source.h"
#include "platform/cdaudio/images/nrg_footer.h"
#include "platform/cdaudio/images/sheet_files.h"

namespace cdaudio {

// `nrg` is a Nero image's footer as we read it (empty for any other disc).
bool ReadLayout(CdIo_t* cdio, SectorSource::Kind kind, const NrgFooter& nrg, DiscLayout& layout, std::string& error);

// Why an image's layout cannot be: a data file shorter than its sheet says is the usual
// cause, and the file is named.
std::string ImageLayoutProblem(const std::string& source, Sheet sheet, const DiscLayout& layout,
                               const std::string& problem);

// Empty, or why an image's audio tracks are not all in its data files: the first track whose
// last sector is missing, and where the data really ends.
std::string CutShortProblem(CdIo_t* cdio, const std::string& source, Sheet sheet, const DiscLayout& layout);

}  // namespace cdaudio
