// The notification area: one QSystemTrayIcon for each icon a window adds, and the faults
// said through them.

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <mutex>

#include "platform/fault_notice.h"
#include "platform/framework/dialog_template.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_identity.h"

namespace platform::qt {

// Faults come from any thread (the playback thread loses a sound output); the relay hands
// them to the backend's thread while the backend lives, and drops them after.
struct QtBackend::FaultRelay {
  std::mutex mutex;
  QtBackend* backend = nullptr;
};

namespace {

// The tip is the name the window gave the icon, then the detail on a line of its own.
QString TipOf(const QString& name, const QString& detail) {
  return detail.isEmpty() ? name : name + QLatin1Char('\n') + detail;
}
QString NameInTip(const QString& tip) { return tip.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

QIcon QtBackend::ToQIcon(const IconResource& icon) {
  QIcon qicon;
  for (const IconImage& image : icon.images) qicon.addPixmap(QPixmap(image.xpm));
  return qicon;
}

bool QtBackend::AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) {
  // No notification area: nothing to show, and nothing wrong.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return true;
  auto tray = std::make_unique<QSystemTrayIcon>(TrayIcon(icon));
  tray->setToolTip(TipOf(QString::fromStdString(tip), trayDetail_));
  tray->show();
  tray_[{owner, id}] = std::move(tray);
  if (unseenFault_) {
    const QString line = *unseenFault_;
    unseenFault_.reset();
    ShowFault(line);
  }
  return true;
}

void QtBackend::RemoveTrayIcon(HWND owner, UINT id) {
  auto it = tray_.find({owner, id});
  if (it == tray_.end()) return;
  // Taking an icon down talks to the display; without one, the icon goes with the program.
  if (displayLost_) abandonedTray_.push_back(std::move(it->second));
  tray_.erase(it);
}

void QtBackend::ShowFault(const QString& line) {
  if (tray_.empty()) {
    // Kept for the first icon, where a notification area runs to show it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) unseenFault_ = line;
    return;
  }
  // The name in the icon's tip is the program's: the message's title.
  for (auto& [key, tray] : tray_) tray->showMessage(NameInTip(tray->toolTip()), line, QSystemTrayIcon::Warning);
}

void QtBackend::SetTrayDetail(const QString& line) {
  trayDetail_ = line;
  for (auto& [key, tray] : tray_) tray->setToolTip(TipOf(NameInTip(tray->toolTip()), line));
}

void QtBackend::ListenForFaults() {
  faultRelay_ = std::make_shared<FaultRelay>();
  faultRelay_->backend = this;
  SetFaultListener([relay = faultRelay_](const Fault& fault) {
    const std::lock_guard lock(relay->mutex);
    if (!relay->backend) return;
    QtBackend* backend = relay->backend;
    QMetaObject::invokeMethod(
        backend, [backend, text = QString::fromStdString(fault.Line())] { backend->ShowFault(text); },
        Qt::QueuedConnection);
  });
}

void QtBackend::StopListeningForFaults() {
  SetFaultListener({});
  const std::lock_guard lock(faultRelay_->mutex);
  faultRelay_->backend = nullptr;
}

}  // namespace platform::qt
