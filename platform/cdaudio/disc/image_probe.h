#pragma once
// libcdio's image readers crash on some malformed files, so an image is first opened in a child
// process, and only one that came through there is opened here. A clean refusal there is
// left for the open here to explain.

#include <string>

#include "platform/cdaudio/images/sheet_files.h"

namespace cdaudio {

// Whether images are checked in a child first (they are, but for a fuzz target that wants
// such files found in its own process).
bool ImagesCheckedInChild();
void CheckImagesInChild(bool inChild);
// Empty when the image at `source` came through the child's check, or no child could be
// spared; else why it cannot be opened. `stamp` is the image's as DiscMedium::Stamp gives it.
std::string ChildCheckProblem(const std::string& source, Sheet sheet, const std::string& stamp);

}  // namespace cdaudio
