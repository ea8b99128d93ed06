/*
 * Lets the resource table reach dialog templates defined elsewhere.
 */
#pragma once

#include "platform/framework/dialog_template.h"

namespace res {
// Measured in dialog units, not pixels.
extern const platform::DialogTemplate kStrip;
extern const platform::DialogTemplate kAbout;
}  // namespace res
