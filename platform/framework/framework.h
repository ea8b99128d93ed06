#pragma once
// The window framework: what the player's own code includes.

#include "platform/framework/button.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/dialog.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/menu.h"
#include "platform/framework/messages.h"
#include "platform/framework/shell_notify.h"
#include "platform/framework/win_app.h"
#include "platform/framework/wnd.h"
