#pragma once

#include "platform/framework/dialog_template.h"

namespace res {
// A compact disc, 32 x 32 in 16 colours: the notification-area icon.
extern const platform::IconResource kTrayIcon;
// The disc with a play mark, 16 x 16 and 32 x 32: the program's own icon.
extern const platform::IconResource kAppIcon;
}  // namespace res
