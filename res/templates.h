#pragma once

#include "platform/framework/dialog_template.h"

namespace res {
extern const platform::DialogTemplate kStrip;
}  // namespace res
