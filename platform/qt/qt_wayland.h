#pragma once
// Wayland: a client there cannot place its windows, learn where they are, or keep itself
// above other windows. Where XWayland runs beside it, the strip goes there, where it can.

namespace platform::qt {

// Picks the window system before Qt starts, unless the user chose one (QT_QPA_PLATFORM):
// X11 where an X server answers (XWayland on a Wayland desktop), else Wayland.
void ChooseWindowSystem();

// True on a native Wayland connection, where positions are unknown.
bool OnNativeWayland();

// Says once, on standard error and through the notification area, that this desktop does not
// let a window keep itself on top.
void NoteOnTopUnavailable();

}  // namespace platform::qt
