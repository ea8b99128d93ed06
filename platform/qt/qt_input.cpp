// Event translation: what the user does to our widgets, as the framework's input events.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/framework/messages.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_wayland.h"

namespace platform::qt {

namespace {

// Zero means the framework is not told of the key. F10 counts only with Shift, as the usual
// substitute for the menu key.
int VirtualKey(const QKeyEvent& e) {
  switch (e.key()) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_F10: return (e.modifiers() & Qt::ShiftModifier) ? VK_APPS : 0;
    default: return 0;
  }
}

}  // namespace

// The handle is kept as a property of the top-level widget, so a child control resolves to its
// window's handle. Null means the window carries no handle, as with the message boxes made in
// ShowMessageBox, and its events are mostly left to Qt.
HWND QtBackend::TopLevelFor(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant v = widget->window()->property(kHandleProperty);
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and so sees events for objects of every kind; the casts to
  // QWidget below rely on this check.
  if (!watched->isWidgetType()) return false;
  const HWND top = TopLevelFor(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      const int button = me->button() == Qt::LeftButton ? VK_LBUTTON : me->button() == Qt::RightButton ? VK_RBUTTON : 0;
      // A press that no widget takes travels up to its parents as the same event; count it
      // once. A press and its release may share a timestamp, so the kind counts too.
      static QEvent* lastMouse = nullptr;
      static QEvent::Type lastType = QEvent::None;
      static ulong lastStamp = 0;
      const bool again = event == lastMouse && event->type() == lastType && me->timestamp() == lastStamp;
      lastMouse = event;
      lastType = event->type();
      lastStamp = me->timestamp();
      if (button && !again) {
        const bool down = event->type() != QEvent::MouseButtonRelease;
        // Remembered so that the MouseMove case can notice a release that never arrived.
        if (button == VK_LBUTTON) leftDown_ = down;
        const QPoint at = ScreenPoint(top, watched, *me);
        if (down) lastPress_ = at;
        InputEvent e;
        e.kind = down ? InputEvent::Kind::ButtonDown : InputEvent::Kind::ButtonUp;
        e.window = top;
        e.button = button;
        e.point = POINT{at.x(), at.y()};
        queue_.push_back(e);
        if (!down && button == VK_LBUTTON) moving_ = nullptr;
      }
      // Taking the event keeps our own widgets from acting on the mouse themselves; windows
      // without a handle get it as usual.
      return top != nullptr;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint global = ScreenPoint(top, watched, *me);
      // The missing release is queued before the move that revealed it, so the framework sees the
      // button up first. It names no window.
      if (leftDown_ && !(me->buttons() & Qt::LeftButton)) {
        // The window manager's move swallowed the release; the button is up all the same.
        leftDown_ = false;
        InputEvent up;
        up.kind = InputEvent::Kind::ButtonUp;
        up.button = VK_LBUTTON;
        up.point = POINT{global.x(), global.y()};
        queue_.push_back(up);
      }
      if (!top) return false;
      // During a move of our own, the window follows the pointer and no MouseMove is queued. With
      // an offset of (10, 5) and the pointer at (300, 200), it goes to (290, 195).
      if (moving_ && WidgetOf(moving_)) {
        MoveWindowTo(moving_, global - moveOffset_);
        return true;
      }
      InputEvent e;
      e.kind = InputEvent::Kind::MouseMove;
      e.window = top;
      e.point = POINT{global.x(), global.y()};
      queue_.push_back(e);
      return true;
    }
    case QEvent::KeyPress: {
      if (!top) return false;
      const int key = VirtualKey(*static_cast<QKeyEvent*>(event));
      if (key) {
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.window = top;
        e.key = key;
        queue_.push_back(e);
      }
      // Keys without a translation are taken as well, so the widgets of our windows do not act on
      // them.
      return true;
    }
    case QEvent::Close: {
      auto* widget = static_cast<QWidget*>(watched);
      // A window whose handle no longer leads to a widget may close. For the others, ignoring the
      // event keeps the window open, and the framework decides what the request leads to.
      if (!top || !widget->isWindow() || !WidgetOf(top)) return false;
      event->ignore();
      InputEvent e;
      e.kind = InputEvent::Kind::CloseRequest;
      e.window = top;
      queue_.push_back(e);
      return true;
    }
    case QEvent::Move: {
      auto* widget = static_cast<QWidget*>(watched);
      // Moves of child controls within their window are not reported, only those of the top-level
      // widget itself.
      if (!top || !widget->isWindow() || WidgetOf(top) != widget) return false;
      // Wayland tells a client nothing of where its window is; the place it asked for stands.
      if (OnNativeWayland()) return false;
      const QPoint p = widget->pos();
      // A position the framework already holds is not echoed back: with its rect at (100, 50), a
      // move to (100, 50) queues nothing, while one to (120, 50) queues WindowMoved. Qt still gets
      // the event either way.
      if (p.x() != top->rect.left || p.y() != top->rect.top) {
        InputEvent e;
        e.kind = InputEvent::Kind::WindowMoved;
        e.window = top;
        e.point = POINT{p.x(), p.y()};
        queue_.push_back(e);
      }
      return false;
    }
    // Taken unreported in our windows, so that no widget opens a menu or scrolls by itself.
    case QEvent::ContextMenu:
    case QEvent::Wheel:
      return top != nullptr;
    default:
      return false;
  }
}

}  // namespace platform::qt
