// What assistive technologies see of the framework's windows: top-level windows as windows,
// with the popup menu they have open, controls by the names the framework's record holds,
// and a button's press action as a click handed to the framework.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QMenu>
#include <QWidget>

#include "platform/framework/ui_thread.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_widgets.h"

namespace platform::qt {

namespace {

// A top-level window, with the popup menus it has open after its controls. Qt leaves popups
// out of the application's tree, so a menu opened from the strip (the track menu) would
// otherwise be reached by no screen reader that walks the tree.
class FrameAccessible final : public QAccessibleWidget {
 public:
  explicit FrameAccessible(QWidget* frame) : QAccessibleWidget(frame, QAccessible::Window) {}

  int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(Popups().size()); }

  QAccessibleInterface* child(int index) const override {
    const int own = QAccessibleWidget::childCount();
    if (index < own) return QAccessibleWidget::child(index);
    const QList<QMenu*> popups = Popups();
    return index - own < popups.size() ? QAccessible::queryAccessibleInterface(popups.at(index - own)) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const int own = QAccessibleWidget::indexOfChild(child); own >= 0) return own;
    const qsizetype at = child ? Popups().indexOf(qobject_cast<QMenu*>(child->object())) : -1;
    return at < 0 ? -1 : QAccessibleWidget::childCount() + static_cast<int>(at);
  }

 private:
  QList<QMenu*> Popups() const {
    QList<QMenu*> shown;
    for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
      if (menu->isVisible()) shown.append(menu);
    }
    return shown;
  }
};

// Without a class of their own, our top-level widgets would be announced as mere panes.
QAccessibleInterface* MakeFrameAccessible(const QString&, QObject* object) {
  if (auto* frame = dynamic_cast<FrameWidget*>(object)) return new FrameAccessible(frame);
  return nullptr;
}

}  // namespace

void QtBackend::MakeAccessible(HWND wnd, QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(&MakeFrameAccessible);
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
