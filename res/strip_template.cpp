// The strip: one text line high, three small buttons on the left, the display in the middle,
// two tiny buttons on the right.

#include "platform/framework/framework.h"
#include "res/resource_ids.h"
#include "res/templates.h"

namespace res {

namespace {
using platform::ControlTemplate;
using platform::WindowKind;

constexpr DWORD kButton = WS_VISIBLE | BS_PUSHBUTTON;

// No control is a tab stop, so the keyboard never lands on a button. The display does not
// notify, so the mouse goes through it to the strip, which can then be dragged by it.
constexpr ControlTemplate kStripControls[] = {
    {IDC_DISPLAY, WindowKind::Static, WS_VISIBLE | SS_CENTER | WS_GROUP, 0, 31, 0, 44, 9, "--:--    --:--"},
    {IDC_PREV, WindowKind::Button, kButton, 0, 0, 0, 10, 9, "<<"},
    {IDC_TRACK, WindowKind::Button, kButton, 0, 10, 0, 11, 9, "  "},
    {IDC_NEXT, WindowKind::Button, kButton, 0, 21, 0, 10, 9, ">>"},
    {IDC_PLAY, WindowKind::Button, kButton, 0, 76, 0, 7, 9, ">"},
    {IDC_STOP, WindowKind::Button, kButton, 0, 83, 0, 7, 9, "o"},
};
}  // namespace

const platform::DialogTemplate kStrip{
    IDD_STRIP,
    WS_POPUP | DS_SETFONT,
    WS_EX_TOOLWINDOW | WS_EX_STATICEDGE,
    0,
    0,
    90,
    9,
    "",
    platform::TemplateFont{"MS Sans Serif", 6, 0, false, 1},
    kStripControls,
};

}  // namespace res
