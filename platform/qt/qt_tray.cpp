// The notification area: one QSystemTrayIcon for each icon a window adds.

#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/framework/dialog_template.h"
#include "platform/qt/qt_backend.h"

namespace platform::qt {

QIcon QtBackend::ToQIcon(const IconResource& icon) {
  QIcon qicon;
  for (const IconImage& image : icon.images) qicon.addPixmap(QPixmap(image.xpm));
  return qicon;
}

bool QtBackend::AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) {
  // No notification area: nothing to show, and nothing wrong.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return true;
  auto tray = std::make_unique<QSystemTrayIcon>(ToQIcon(icon));
  tray->setToolTip(QString::fromStdString(tip));
  tray->show();
  tray_[{owner, id}] = std::move(tray);
  return true;
}

void QtBackend::RemoveTrayIcon(HWND owner, UINT id) { tray_.erase({owner, id}); }

}  // namespace platform::qt
