// Message boxes, popup menus and the colour picker: shown without a loop of their own, each
// answering through the backend's queue once it closes.

#include <QColorDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <memory>

#include "platform/framework/messages.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"

namespace platform::qt {

namespace {

// The default covers both Ok and NoButton, which standardButton gives for a box that closed with
// no button clicked.
int MessageBoxResult(int button) {
  switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

}  // namespace

void QtBackend::ShowMessageBox(int token, const MessageBoxRequest& request) {
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (request.type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    default: break;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  if ((request.type & 0xF0) == MB_ICONERROR) icon = QMessageBox::Critical;
  if ((request.type & 0xF0) == MB_ICONWARNING) icon = QMessageBox::Warning;
  if ((request.type & 0xF0) == MB_ICONINFORMATION) icon = QMessageBox::Information;
  auto* box =
      new QMessageBox(icon, QString::fromStdString(request.caption), QString::fromStdString(request.text), buttons);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, this, [this, token, box](int) {
    InputEvent e;
    e.kind = InputEvent::Kind::DialogAnswered;
    e.token = token;
    e.result = MessageBoxResult(box->standardButton(box->clickedButton()));
    queue_.push_back(e);
  });
  box->show();
  box->raise();
  box->activateWindow();
}

namespace {
// Fills one level and calls itself for each submenu, which the parent menu owns. Only a plain item
// carries an id, kept as the action's data for ShowPopupMenu to read back.
void FillMenu(QMenu& menu, const std::vector<MenuItemView>& items) {
  for (const MenuItemView& item : items) {
    if (item.separator) {
      menu.addSeparator();
    } else if (!item.submenu.empty()) {
      FillMenu(*menu.addMenu(QString::fromStdString(item.text)), item.submenu);
    } else {
      QAction* action = menu.addAction(QString::fromStdString(item.text));
      action->setData(item.id);
      // An unchecked item is not made checkable, so the user's click cannot tick it.
      action->setCheckable(item.checked);
      action->setChecked(item.checked);
    }
  }
}
}  // namespace

void QtBackend::ShowPopupMenu(int token, const MenuRequest& request) {
  auto* menu = new QMenu(WidgetOf(request.owner));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  FillMenu(*menu, request.items);
  auto chosen = std::make_shared<UINT>(0);
  // An item chosen through a screen reader triggers its action and leaves the menu open:
  // it closes as a click would close it.
  QObject::connect(menu, &QMenu::triggered, this, [chosen, menu](QAction* action) {
    *chosen = action->data().toUInt();
    if (menu->isVisible()) menu->close();
  });
  // A click hides the menu before it reports the item triggered: answer once both happened.
  QObject::connect(menu, &QMenu::aboutToHide, this, [this, token, chosen] {
    QTimer::singleShot(0, this, [this, token, chosen] {
      InputEvent e;
      e.kind = InputEvent::Kind::DialogAnswered;
      e.token = token;
      e.result = static_cast<int>(*chosen);
      queue_.push_back(e);
    });
  });
  menu->popup(QtPoint(request.owner, request.at));
}

void QtBackend::ShowColorDialog(int token, HWND owner, COLORREF initial) {
  // The widget-based picker: it behaves the same on every desktop.
  auto* dialog = new QColorDialog(ToQColor(initial), WidgetOf(owner));
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, this, [this, token, dialog, initial](int result) {
    InputEvent e;
    e.kind = InputEvent::Kind::DialogAnswered;
    e.token = token;
    e.result = result == QDialog::Accepted ? IDOK : IDCANCEL;
    const QColor c = dialog->selectedColor();
    e.value = result == QDialog::Accepted
                  ? RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()))
                  : initial;
    queue_.push_back(e);
  });
  dialog->open();
}

}  // namespace platform::qt
