#include "platform/qt/qt_identity.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPlatformSurfaceEvent>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/framework/dialog_template.h"
#include "platform/program_line.h"
#include "platform/qt/qt_backend.h"

namespace platform::qt {

namespace {

constexpr const char* kAppId = TIVRAL_APP_ID;
constexpr const char* kDisplayName = TIVRAL_DISPLAY_NAME;
constexpr const char* kVersion = TIVRAL_VERSION;

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void PrintHelp(const char* program) {
  std::printf(
      "Usage: %s [OPTION]...\n"
      "Play the audio tracks of a CD, or of a disc image, from one small strip window.\n"
      "\n"
      "      --help     display this help and exit\n"
      "      --version  output version information and exit\n"
      "\n"
      "On the strip, << and >> go to the previous and next track (hold the right mouse\n"
      "button on them to scan), the track button opens a menu of the disc's tracks, > plays\n"
      "and the last button stops, opens the door and closes it. Drag the strip by its\n"
      "display; right-click it for Always On Top, the colours, About and Quit.\n"
      "\n"
      "Settings are kept in $XDG_CONFIG_HOME/cdplayer.ini (~/.config/cdplayer.ini).\n"
      "\n"
      "Environment:\n"
      "  CDAUDIO_DEVICE   the drive: a CD drive (/dev/sr0), a disc image (.cue, .toc, .nrg)\n"
      "                   or \"virtual\"; unset, the machine's CD drive\n"
      "  CDAUDIO_OUTPUT   where the sound goes: \"default\" (the desktop's sound server,\n"
      "                   else ALSA's default), \"pulse\", \"alsa:NAME\" for an ALSA\n"
      "                   PCM, or \"null\" for none\n"
      "  CDAUDIO_TRACE    a file to append every drive command and its reply to\n"
      "  QT_QPA_PLATFORM  \"wayland\" or \"xcb\" (X11, XWayland too); unset on Wayland,\n"
      "                   native on sway, else XWayland where it runs\n"
      "\n"
      "See %s(1) for more.\n",
      program, program);
}

void PrintVersion(const char* program) {
  std::printf(
      "%s %s\n"
      "Copyright (C) 2026 The Tivral developers\n"
      "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      program, kVersion);
}

// The program's own icon, named as the icon theme has it, so that a notification host that
// looks icons up by name finds the panel's version while one that takes pictures has them.
class NamedIconEngine final : public QIconEngine {
 public:
  NamedIconEngine(QIcon pictures, QString name) : pictures_(std::move(pictures)), name_(std::move(name)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    pictures_.paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pictures_.pixmap(size, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return pictures_.actualSize(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return pictures_.availableSizes(mode, state);
  }
  QString iconName() override { return name_; }
  bool isNull() override { return pictures_.isNull(); }
  QIconEngine* clone() const override { return new NamedIconEngine(pictures_, name_); }

 private:
  QIcon pictures_;
  QString name_;
};

// Gives every X11 window the desktop entry's class as its platform window is made, before it
// is mapped: docks and task switchers match windows to their entry by it (StartupWMClass).
class WindowClassClaim final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::PlatformSurface ||
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() != QPlatformSurfaceEvent::SurfaceCreated)
      return false;
    auto* window = qobject_cast<QWindow*>(watched);
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!window || !x11 || !x11->connection()) return false;
    // Instance and class, each ending in a zero byte.
    const std::string value = std::string(program_invocation_short_name) + '\0' + kAppId + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()), value.data());
    return false;
  }
};

// The program's own icon is its lowest-numbered one, as a module's is.
const IconResource* ProgramIcon() {
  const IconResource* lowest = nullptr;
  for (const IconResource* icon : ModuleResources().icons) {
    if (!lowest || icon->id < lowest->id) lowest = icon;
  }
  return lowest;
}

// The icon theme may hold the desktop's own version of the program's icon, but finding it
// takes a search through the theme's folders: the first window is shown with the program's
// pictures, and the theme's, where it has one, follow once that window is on the screen.
class ThemeIconOnceShown final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Expose || !qobject_cast<QWindow*>(watched) ||
        !static_cast<QWindow*>(watched)->isExposed())
      return false;
    qApp->removeEventFilter(this);
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(kAppId));
    if (!themed.isNull()) QApplication::setWindowIcon(themed);
    deleteLater();
    return false;
  }
};

}  // namespace

std::optional<int> AnswerStandardOptions(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? BaseName(argv[0]) : "tivral";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0) {
      PrintHelp(program);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      PrintVersion(program);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }
  return std::nullopt;
}

void NoteIgnoredArguments(int argc, char** argv) {
  if (argc < 2) return;
  std::string line = "ignoring";
  for (int i = 1; i < argc; ++i) line += std::string(" '") + argv[i] + "'";
  line += ": the player takes no arguments (see --help)";
  platform::SayLine(line);
}

void SetIdentity() {
  // The notification item's id and title, and the title of a window without one, follow the
  // application's name; Wayland's app_id follows the desktop entry's, and so does WM_CLASS,
  // which Qt would take from the application's name too.
  QCoreApplication::setApplicationName(QString::fromLatin1(kDisplayName));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppId));
  qApp->installEventFilter(new WindowClassClaim(qApp));
  if (const IconResource* icon = ProgramIcon()) {
    QApplication::setWindowIcon(QtBackend::ToQIcon(*icon));
    qApp->installEventFilter(new ThemeIconOnceShown(qApp));
  }
}

QIcon TrayIcon(const IconResource& icon) {
  return QIcon(new NamedIconEngine(QtBackend::ToQIcon(icon), QString::fromLatin1(kAppId) + "-symbolic"));
}

}  // namespace platform::qt
