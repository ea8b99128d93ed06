// What assistive technologies see of the framework's windows: top-level windows as windows,
// controls by the names the framework's record holds, and a button's press action as a
// click handed to the framework.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "platform/framework/ui_thread.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_widgets.h"

namespace platform::qt {

namespace {

// Without a class of their own, our top-level widgets would be announced as mere panes.
QAccessibleInterface* FrameAccessible(const QString&, QObject* object) {
  if (auto* frame = dynamic_cast<FrameWidget*>(object)) return new QAccessibleWidget(frame, QAccessible::Window);
  return nullptr;
}

}  // namespace

void QtBackend::MakeAccessible(HWND wnd, QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(&FrameAccessible);
    return true;
  }();
  (void)installed;
  AccessibleNameChanged(wnd);
  // The mouse never reaches a button widget (the framework takes it), so a click signal
  // can only come from elsewhere: an assistive technology's press action.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    QObject::connect(button, &QAbstractButton::clicked, this, [this, wnd, button] {
      // A window destroyed meanwhile is no longer this button's.
      if (!UiThread::Get().IsWindow(wnd) || WidgetOf(wnd) != button) return;
      InputEvent e;
      e.kind = InputEvent::Kind::Press;
      e.window = wnd;
      queue_.push_back(e);
    });
  }
}

void QtBackend::AccessibleNameChanged(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  widget->setAccessibleName(QString::fromStdString(wnd->accessibleName));
  widget->setAccessibleDescription(QString::fromStdString(wnd->accessibleDescription));
}

}  // namespace platform::qt
