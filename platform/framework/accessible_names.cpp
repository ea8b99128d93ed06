/*
 * Works out a window's accessible name and description and tells the window system when either
 * changes. A window without a parent uses its own name; a child is looked up in its parent's
 * table.
 */
#include "platform/framework/accessible_names.h"

#include <cstring>

#include "platform/framework/native_window.h"
#include "platform/framework/ui_thread.h"

namespace platform {

namespace {
const AccessibleControlName* EntryFor(const AccessibleNames& names, const NativeWindow& control) {
  const AccessibleControlName* any = nullptr;
  for (const AccessibleControlName& entry : names.controls) {
    if (entry.id != control.id) continue;
    if (!entry.caption) {
      // An entry without a caption is only a fallback, so a later entry with the matching caption
      // still wins.
      if (!any) any = &entry;
    } else if (control.text == entry.caption) {
      return &entry;
    }
  }
  return any;
}
}  // namespace

void UpdateAccessibleName(HWND hwnd) {
  if (!UiThread::Get().IsWindow(hwnd)) return;
  std::string name, description;
  if (!hwnd->parent) {
    if (hwnd->accessibleNames.window) name = hwnd->accessibleNames.window;
  } else if (const AccessibleControlName* entry = EntryFor(hwnd->parent->accessibleNames, *hwnd)) {
    name = entry->name;
    description = entry->description;
    const std::size_t first = hwnd->text.find_first_not_of(' ');
    if (entry->withCaption && first != std::string::npos) {
      name += ' ';
      // Spaces around the caption are cut: in " OK " the first other character is at 1 and the
      // last at 2, so 2 characters are added.
      name += hwnd->text.substr(first, hwnd->text.find_last_not_of(' ') - first + 1);
    }
  }
  if (name == hwnd->accessibleName && description == hwnd->accessibleDescription) return;
  hwnd->accessibleName = std::move(name);
  hwnd->accessibleDescription = std::move(description);
  if (HasWindowSystem()) CurrentWindowSystem().AccessibleNameChanged(hwnd);
}

}  // namespace platform
