// X11 specifics: the display check before Qt connects, whether the connection still stands,
// and what only the window manager can do for a shown window (its states, a move it takes
// over).

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace platform::qt {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

bool DisplayHold::Open(std::string& error) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (qpa && *qpa && std::strncmp(qpa, "xcb", 3) != 0) return true;
  if ((!display || !*display) && (!wayland || !*wayland || qpa)) {
    error = "no display to show the strip on (DISPLAY is not set)";
    return false;
  }
  if (display && *display) {
    connection_ = xcb_connect(nullptr, nullptr);
    if (!connection_ || xcb_connection_has_error(connection_)) {
      error = CannotOpenDisplay();
      return false;
    }
  }
  return true;
}

DisplayHold::~DisplayHold() {
  if (connection_) xcb_disconnect(connection_);
}

std::string CannotOpenDisplay(const char* name) {
  const char* display = name ? name : std::getenv("DISPLAY");
  return std::string("cannot open the display ") + (display ? display : "");
}

bool QtBackend::DisplayBroken() const {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = app_->nativeInterface<QNativeInterface::QX11Application>();
  return x11 && x11->connection() && xcb_connection_has_error(x11->connection()) != 0;
}

void QtBackend::SetAbove(QWidget* window, bool above) {
  // Changing Qt's flag on a shown window would unmap and map it again; ask the window
  // manager for the state instead. Elsewhere the choice is kept and nothing fails.
  SetWindowState(window, "_NET_WM_STATE_ABOVE", above);
}

void QtBackend::SetWindowState(QWidget* window, const char* state, bool on) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = app_->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = Atom(c, "_NET_WM_STATE");
  event.data.data32[0] = on ? 1 : 0;  // add or remove
  event.data.data32[1] = Atom(c, state);
  event.data.data32[3] = 1;  // from an ordinary application
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

bool QtBackend::StartWindowManagerMove(QWidget* widget) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = app_->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return false;
  xcb_connection_t* c = x11->connection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Only a window manager that says it moves windows on request is asked to.
  const xcb_atom_t moveResize = Atom(c, "_NET_WM_MOVERESIZE");
  xcb_get_property_reply_t* supported = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr);
  bool offered = false;
  if (supported && supported->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(supported));
    const int count = xcb_get_property_value_length(supported) / 4;
    for (int i = 0; i < count && !offered; ++i) offered = atoms[i] == moveResize;
  }
  std::free(supported);
  if (!offered) return false;

  // The window manager takes the pointer over from the press point, in device pixels.
  const qreal ratio = widget->devicePixelRatioF();
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(widget->winId());
  event.type = moveResize;
  event.data.data32[0] = static_cast<uint32_t>(qRound(lastPress_.x() * ratio));
  event.data.data32[1] = static_cast<uint32_t>(qRound(lastPress_.y() * ratio));
  event.data.data32[2] = 8;  // move
  event.data.data32[3] = 1;  // with the first button
  event.data.data32[4] = 1;  // asked by an ordinary application
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
  return true;
}

}  // namespace platform::qt
