// The program's icons, drawn by tools/make-icons as XPM text.

#include "res/icons.h"

#include "res/icons/app_16.xpm"
#include "res/icons/app_32.xpm"
#include "res/icons/tray_32.xpm"
#include "res/resource_ids.h"

namespace res {

namespace {
constexpr platform::IconImage kTrayImages[] = {{tray_32_xpm}};
constexpr platform::IconImage kAppImages[] = {{app_16_xpm}, {app_32_xpm}};
}  // namespace

const platform::IconResource kTrayIcon{IDI_TRAY, kTrayImages};
const platform::IconResource kAppIcon{IDI_APP, kAppImages};

}  // namespace res
