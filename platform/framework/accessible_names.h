#pragma once
// What assistive technologies (a screen reader) are told a dialog's windows are and do. A
// dialog states them in a table; a control whose caption changes with what it does is
// named by its caption, so its name follows every caption the code writes.

#include <span>

#include "platform/types.h"

namespace platform {

struct AccessibleControlName {
  int id = 0;
  // The caption this name belongs to; null: whatever the caption (an entry for the caption
  // shown is taken first).
  const char* caption = nullptr;
  const char* name = "";
  const char* description = "";
  // The caption, trimmed of spaces, follows the name ("Track 3"): a control that shows a
  // value is named by it.
  bool withCaption = false;
};

struct AccessibleNames {
  const char* window = nullptr;  // the dialog itself; null: its caption
  std::span<const AccessibleControlName> controls;
};

// Names `hwnd` (a dialog or one of its controls) from the dialog's table, and tells the
// backend when the name or description changed.
void UpdateAccessibleName(HWND hwnd);

}  // namespace platform
