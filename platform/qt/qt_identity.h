#pragma once
// Who the program is on the desktop: the names its desktop entry, icons and notification
// item go by, its window icon, and the two options every program answers.

#include <optional>

class QIcon;

namespace platform {
struct IconResource;
}

namespace platform::qt {

// Answers --help and --version before anything is shown: the exit status, or nothing when
// the program is to run.
std::optional<int> AnswerStandardOptions(int argc, char** argv);

// Says in one line which arguments are left once Qt took its own: the player takes none.
void NoteIgnoredArguments(int argc, char** argv);

// Names the application as its desktop entry does (WM_CLASS, Wayland's app_id, the
// notification item's id and title) and gives its windows the program's icon.
void SetIdentity();

// The notification-area icon: the program's picture, and the name under which the icon
// theme holds the panel's version of it.
QIcon TrayIcon(const IconResource& icon);

}  // namespace platform::qt
