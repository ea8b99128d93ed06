// Templates for the framework's own tests.

#include "tests/platform/framework/test_resources.h"

#include "platform/framework/framework.h"

namespace {
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::WindowKind;

// Positions and sizes are in dialog units: 50 + 20 + 20 fills the 90 units of the dialog's width,
// leaving no bare surface beside the controls.
constexpr ControlTemplate kControls[] = {
    {kLabel, WindowKind::Static, WS_VISIBLE | SS_CENTER, 0, 0, 0, 50, 10, "label"},
    {kGo, WindowKind::Button, WS_VISIBLE, 0, 50, 0, 20, 10, "Go"},
    {kOther, WindowKind::Button, WS_VISIBLE, 0, 70, 0, 20, 10, "Other"},
};
// Has no kGo, although TestDialog's message map routes a click from it.
constexpr ControlTemplate kMissingGo[] = {
    {kLabel, WindowKind::Static, WS_VISIBLE, 0, 0, 0, 50, 10, "label"},
};
// Two buttons side by side, at 0 to 20 and 20 to 40, that share the id kGo.
constexpr ControlTemplate kOverlapping[] = {
    {kGo, WindowKind::Button, WS_VISIBLE, 0, 0, 0, 20, 10, "a"},
    {kGo, WindowKind::Button, WS_VISIBLE, 0, 20, 0, 20, 10, "b"},
};

// The 6-point font and the static edge both enter the pixel sizes the tests expect: 90 by 10 units
// become 135 by 16 pixels, plus 2 for the edge.
const DialogTemplate kTest{kTestDialog,
                           WS_POPUP | DS_SETFONT,
                           WS_EX_TOOLWINDOW | WS_EX_STATICEDGE,
                           0,
                           0,
                           90,
                           10,
                           "",
                           {"MS Sans Serif", 6, 0, false, 1},
                           kControls};
const DialogTemplate kBroken{kBrokenDialog, WS_POPUP, 0, 0, 0, 90, 10, "", {"MS Sans Serif", 8, 0, false, 1},
                             kMissingGo};
const DialogTemplate kDuplicate{kDuplicateDialog, WS_POPUP, 0, 0, 0, 90, 10, "", {"MS Sans Serif", 8, 0, false, 1},
                                kOverlapping};
const DialogTemplate kLarge{kLargeFontDialog, WS_POPUP, 0, 0, 0, 40, 16, "", {"Arial", 12, 0, false, 1}, {}};
}  // namespace

namespace platform {
// Both objects are static, so the returned reference and the template pointers stay valid after
// the call. A new template must be added to dialogs to be found by its id.
const ResourceTable& ModuleResources() {
  static const DialogTemplate* const dialogs[] = {&kTest, &kBroken, &kDuplicate, &kLarge};
  static const ResourceTable table{dialogs, {}};
  return table;
}
}  // namespace platform
