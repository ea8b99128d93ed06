#pragma once
// Wayland: a client there cannot place its windows, learn where they are, or keep itself
// above other windows. Where XWayland runs beside it and the compositor grants an X11 window
// those, the strip goes there.

namespace platform::qt {

// Picks the window system before Qt starts, unless the user chose one (QT_QPA_PLATFORM):
// Wayland on sway (SWAYSOCK, or XDG_CURRENT_DESKTOP naming it), which does worse by an X11
// window; elsewhere X11 where an X server answers (XWayland), else Wayland.
void ChooseWindowSystem();

// True on a native Wayland connection, where positions are unknown.
bool OnNativeWayland();

// Says once, on standard error and through the notification area, that this desktop does not
// let a window keep itself on top.
void NoteOnTopUnavailable();

}  // namespace platform::qt
