// The About box: a few words on the program, its icon, and a tall OK button whose caption
// runs down it one letter per line.

#include "platform/framework/framework.h"
#include "res/resource_ids.h"
#include "res/templates.h"

namespace res {

namespace {
using platform::ControlTemplate;
using platform::WindowKind;

constexpr const char* kAboutText =
    "Tivral 0.1.0\n"
    "\n"
    "A minimal audio-CD player: one small strip that plays the audio tracks of the disc in "
    "the CD drive, or of a disc image.\n"
    "\n"
    "Click the buttons to play, stop, open and close the door, and change tracks; the track "
    "button lists the disc. Hold the right button on << or >> to scan. Right-click the strip "
    "for always-on-top, colours and Quit.\n"
    "\n"
    "Copyright (C) 2026 the Tivral developers. Tivral is free software under the GNU General "
    "Public License, version 3 or later, and comes with no warranty.";

constexpr ControlTemplate kAboutControls[] = {
    {-1, WindowKind::Static, WS_VISIBLE | SS_LEFT, 0, 7, 7, 255, 120, kAboutText},
    // An icon static takes the icon's own size.
    {-1, WindowKind::Static, WS_VISIBLE | SS_ICON, 0, 275, 5, 0, 0, "", IDI_APP},
    {IDOK, WindowKind::Button,
     WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER, 0, 270, 30, 32, 103,
     "O\nK"},
};
}  // namespace

const platform::DialogTemplate kAbout{
    IDD_ABOUT,
    // Centred on the screen, clear of the strip it belongs to.
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
    0,
    0,
    0,
    397,
    134,
    "About Tivral",
    platform::TemplateFont{"Arial", 8, 0, false, 1},
    kAboutControls,
};

}  // namespace res
