#include "platform/qt/qt_wayland.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/fault_notice.h"
#include "platform/qt/qt_backend.h"

namespace platform::qt {

namespace {
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool XServerAnswers() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

// True where XDG_CURRENT_DESKTOP, a colon-separated list, names one of `names`.
bool DesktopIs(std::initializer_list<const char*> names) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  std::string_view rest = desktop ? desktop : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view one = rest.substr(0, colon);
    for (const char* name : names) {
      if (one.size() == std::strlen(name) &&
          std::equal(one.begin(), one.end(), name,
                     [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return false;
}

// Sway places an X11 window itself: it centres it, enlarges it to its least floating size
// (160x50, a black band under the strip) and keeps none on top. A native window keeps the
// strip's size, and its stored place, which Wayland cannot learn, stays as it was.
bool XWaylandDoesWorse() { return Set("SWAYSOCK") || DesktopIs({"sway"}); }
}  // namespace

void ChooseWindowSystem() {
  if (Set("QT_QPA_PLATFORM") || !Set("WAYLAND_DISPLAY")) return;
  // Elsewhere (GNOME's and KDE's compositors among them) an X11 window is placed where it
  // asks and kept on top: X11 lets the strip do both.
  const bool x11 = !XWaylandDoesWorse() && Set("DISPLAY") && XServerAnswers();
  setenv("QT_QPA_PLATFORM", x11 ? "xcb" : "wayland", 1);
}

bool OnNativeWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QPoint QtBackend::ScreenPoint(HWND top, QObject* watched, const QMouseEvent& event) const {
  if (!top || !OnNativeWayland() || !watched->isWidgetType()) return event.globalPosition().toPoint();
  // Wayland gives a client no screen positions: the point is taken within the window, from
  // the corner where the framework has it.
  auto* widget = static_cast<QWidget*>(watched);
  const QPoint inWindow = widget->mapTo(widget->window(), event.position().toPoint());
  return QPoint(top->rect.left, top->rect.top) + inWindow;
}

QPoint QtBackend::QtPoint(HWND top, POINT point) const {
  QWidget* widget = WidgetOf(top);
  if (!widget || !OnNativeWayland()) return QPoint(point.x, point.y);
  // Kept where it is from the window's corner, which Qt places elsewhere.
  return QPoint(point.x - top->rect.left, point.y - top->rect.top) + widget->window()->pos();
}

namespace {
// GNOME's and KDE's compositors keep an X11 window above others when it asks; wlroots
// compositors such as sway place and stack XWayland's windows as they do their own.
bool HonoursX11Stacking() { return DesktopIs({"GNOME", "KDE"}); }
}  // namespace

void NoteOnTopUnavailable() {
  static bool said = false;
  if (said) return;
  said = true;
  const std::string advice = HonoursX11Stacking()
                                 ? ", and the strip stays on top when started under XWayland (unset QT_QPA_PLATFORM)"
                                 : "; a rule of the desktop's own may keep the window on top";
  NoticeFault({.setting = "Always On Top",
               .kind = FaultKind::Unavailable,
               .detail = "this Wayland desktop does not let a window keep itself on top",
               .advice = "the choice is kept" + advice});
}

}  // namespace platform::qt
