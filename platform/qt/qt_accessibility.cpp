// What assistive technologies see of the framework's windows: top-level windows as windows,
// with the popup menu they have open, controls by the names the framework's record holds,
// and a button's press action as a click handed to the framework.

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>
#include <QMenu>
#include <QVariantMap>
#include <QWidget>
// Qt's own AT-SPI bridge, and the one the platform made at start-up: Qt 6.4 offers no
// public way to join the accessibility bus after start-up.
#include <private/qguiapplication_p.h>
#include <private/qspiaccessiblebridge_p.h>
#include <qpa/qplatformintegration.h>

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

namespace {
constexpr const char* kA11yService = "org.a11y.Bus";
constexpr const char* kA11yPath = "/org/a11y/bus";
constexpr const char* kA11yStatus = "org.a11y.Status";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
}  // namespace

// Qt's bridge reads the accessibility bus's status once, when the bus appears, and never
// again: a screen reader started later would find no strip. A second bridge, made when the
// status turns on, reads it then and joins the bus; Qt's events go to it from then on.
struct QtBackend::LateBridge {
  LateBridge() : bridge(std::make_unique<QSpiAccessibleBridge>()) {
    current = bridge.get();
    QAccessible::installUpdateHandler([](QAccessibleEvent* event) { current->notifyAccessibilityUpdate(event); });
    QPlatformAccessibility* own = QGuiApplicationPrivate::platformIntegration()->accessibility();
    // Roles are named from the platform's bridge, which learns their names as it is
    // switched on; its connection to the bus was never made, so that is all it does.
    if (auto* platformBridge = dynamic_cast<QSpiAccessibleBridge*>(own)) platformBridge->enabledChanged(true);
    // Widgets tell of focus and state changes only while accessibility is on.
    if (own) own->setActive(true);
  }
  ~LateBridge() {
    QAccessible::installUpdateHandler(nullptr);
    current = nullptr;
  }
  LateBridge(const LateBridge&) = delete;
  LateBridge& operator=(const LateBridge&) = delete;

  static inline QSpiAccessibleBridge* current = nullptr;
  std::unique_ptr<QSpiAccessibleBridge> bridge;
};

void QtBackend::FollowAccessibilityStatus() {
  accessibilityStatusChanged_.setSingleShot(true);
  connect(&accessibilityStatusChanged_, &QTimer::timeout, this, [this] { CheckAccessibilityStatus(); });
  // After the strip is up, and at no cost to its start: the match is sent without waiting
  // for an answer, and nothing more is asked until the status changes.
  QTimer::singleShot(0, this, [this] {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(QString(), QString::fromLatin1(kA11yPath), QString::fromLatin1(kProperties),
                QStringLiteral("PropertiesChanged"), &accessibilityStatusChanged_, SLOT(start()));
  });
}

void QtBackend::StopFollowingAccessibility() {
  accessibilityStatusChanged_.stop();
  lateBridge_.reset();
}

void QtBackend::CheckAccessibilityStatus() {
  if (lateBridge_ || QAccessible::isActive()) return;
  QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kA11yService), QString::fromLatin1(kA11yPath),
                                                    QString::fromLatin1(kProperties), QStringLiteral("GetAll"));
  get << QString::fromLatin1(kA11yStatus);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QVariantMap> reply = *call;
    if (reply.isError() || lateBridge_ || QAccessible::isActive()) return;
    const QVariantMap status = reply.value();
    if (status.value(QStringLiteral("IsEnabled")).toBool() ||
        status.value(QStringLiteral("ScreenReaderEnabled")).toBool())
      lateBridge_ = std::make_shared<LateBridge>();
  });
}

}  // namespace platform::qt
