#include "platform/qt/qt_backend.h"

#include <xcb/xcb.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QColorDialog>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWindow>

#include "platform/framework/dialog_template.h"
#include "platform/framework/ui_thread.h"
#include "platform/framework/win_app.h"
#include "platform/qt/mpris_service.h"
#include "platform/qt/qt_identity.h"
#include "platform/qt/qt_wayland.h"
#include "platform/qt/qt_widgets.h"

namespace platform::qt {

namespace {

constexpr const char* kHandleProperty = "tivralHwnd";
// Always-on-top asked for before the window was first shown.
constexpr const char* kAboveProperty = "tivralAbove";

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QFont ToQFont(const FontSpec& spec) {
  QFont font;
  if (spec.face == "Sans Serif") {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  } else {
    font.setFamily(QString::fromStdString(spec.face));
  }
  font.setPointSize(spec.pointSize);
  if (spec.weight > 0) font.setWeight(static_cast<QFont::Weight>(spec.weight));
  font.setItalic(spec.italic);
  return font;
}

// Where a child sits inside its parent's widget: past the parent's drawn edge.
QRect ChildGeometry(HWND wnd) {
  const int f = wnd->parent && !wnd->parent->parent ? wnd->parent->frame : 0;
  const RECT& r = wnd->rect;
  return QRect(r.left + f, r.top + f, r.right - r.left, r.bottom - r.top);
}

QRect TopLevelGeometry(HWND wnd) {
  const RECT& r = wnd->rect;
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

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

// Without a display Qt would abort; say so in one line instead.
bool DisplayReachable(std::string& error) {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (qpa && *qpa && std::strncmp(qpa, "xcb", 3) != 0) return true;
  if ((!display || !*display) && (!wayland || !*wayland || qpa)) {
    error = "no display to show the strip on (DISPLAY is not set)";
    return false;
  }
  if (display && *display) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && !xcb_connection_has_error(c);
    if (c) xcb_disconnect(c);
    if (!ok) {
      error = std::string("cannot open the display ") + display;
      return false;
    }
  }
  return true;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

int MessageBoxResult(int button) {
  switch (button) {
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDOK;
  }
}

}  // namespace

std::unique_ptr<QtBackend> QtBackend::Create(int& argc, char** argv, std::string& error) {
  if (!DisplayReachable(error)) return nullptr;
  return std::unique_ptr<QtBackend>(new QtBackend(argc, argv));
}

QtBackend::QtBackend(int& argc, char** argv) : app_(std::make_unique<QApplication>(argc, argv)) {
  // The program ends when its strip ends, never because a message box closed.
  app_->setQuitOnLastWindowClosed(false);
  app_->installEventFilter(this);
  wake_.setSingleShot(true);
  wake_.setTimerType(Qt::PreciseTimer);
}

QtBackend::~QtBackend() {
  app_->removeEventFilter(this);
}

QWidget* QtBackend::WidgetOf(HWND wnd) { return wnd ? static_cast<QWidget*>(wnd->backend) : nullptr; }

FontMetrics QtBackend::MeasureFont(const FontSpec& spec) {
  const QFontMetrics fm(ToQFont(spec));
  const int advance = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return FontMetrics{(advance + 26) / 52, fm.height()};
}

void QtBackend::CreateWindow(HWND wnd) {
  QWidget* widget = nullptr;
  if (!wnd->parent) {
    Qt::WindowFlags flags = Qt::Window;
    if (!(wnd->style & WS_CAPTION)) flags |= Qt::FramelessWindowHint;
    if (wnd->exStyle & WS_EX_TOOLWINDOW) flags |= Qt::Tool;
    if ((wnd->style & WS_CAPTION) && !(wnd->style & WS_SYSMENU))
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (wnd->topmost && QGuiApplication::platformName() != QLatin1String("xcb")) flags |= Qt::WindowStaysOnTopHint;
    widget = new FrameWidget((wnd->exStyle & WS_EX_STATICEDGE) != 0, flags);
    if (wnd->topmost && QGuiApplication::platformName() == QLatin1String("xcb")) widget->setProperty(kAboveProperty, true);
    widget->setWindowTitle(QString::fromStdString(wnd->text));
    const QRect g = TopLevelGeometry(wnd);
    widget->setFixedSize(g.size());
    if (wnd->style & DS_CENTER) {
      QWidget* owner = WidgetOf(wnd->owner);
      QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
      const QRect area = screen->availableGeometry();
      widget->move(area.center() - QPoint(g.width() / 2, g.height() / 2));
      // The framework keeps the window where it is shown.
      wnd->rect = RECT{widget->x(), widget->y(), widget->x() + g.width(), widget->y() + g.height()};
    } else if (wnd->style & WS_CAPTION) {
      // The place names the whole window, title bar included.
      widget->move(g.topLeft());
    } else {
      widget->setGeometry(g);
    }
  } else {
    QWidget* parent = WidgetOf(wnd->parent);
    switch (wnd->kind) {
      case WindowKind::Button: {
        auto* button = new ButtonWidget(QString::fromStdString(wnd->text), parent);
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefault((wnd->style & 0x0F) == BS_DEFPUSHBUTTON);
        widget = button;
        break;
      }
      case WindowKind::Static:
      case WindowKind::Dialog: {
        auto* label = new QLabel(QString::fromStdString(wnd->text), parent);
        label->setTextFormat(Qt::PlainText);
        if (const IconResource* icon = wnd->iconId ? FindIcon(wnd->iconId) : nullptr) {
          label->setPixmap(ToQIcon(*icon).pixmap(QSize(wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top)));
        }
        const DWORD align = wnd->style & 0x03;
        label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        label->setWordWrap(align != SS_CENTER && wnd->rect.bottom - wnd->rect.top > 20);
        widget = label;
        break;
      }
    }
    widget->setGeometry(ChildGeometry(wnd));
    widget->setVisible(wnd->visible);
  }
  widget->setFont(ToQFont(wnd->font));
  widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(wnd)));
  wnd->backend = widget;
  ApplyColors(wnd);
  MakeAccessible(wnd, widget);
}

void QtBackend::DestroyWindow(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  if (moving_ == wnd) moving_ = nullptr;
  wnd->backend = nullptr;
  // Children go with their parent; the framework destroys them first, so only detach here.
  widget->setProperty(kHandleProperty, QVariant());
  widget->hide();
  widget->deleteLater();
}

void QtBackend::TextChanged(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  const QString text = QString::fromStdString(wnd->text);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(text);
  } else if (widget) {
    widget->setWindowTitle(text);
  }
}

void QtBackend::GeometryChanged(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  const QRect g = wnd->parent ? ChildGeometry(wnd) : TopLevelGeometry(wnd);
  if (!wnd->parent) {
    widget->setFixedSize(g.size());
    widget->move(g.topLeft());
  } else {
    widget->setGeometry(g);
  }
}

void QtBackend::VisibilityChanged(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  // A window is painted when it is shown: that is when it asks for its colours.
  if (wnd->visible) {
    ApplyColors(wnd);
    for (HWND child : wnd->children) ApplyColors(child);
  }
  widget->setVisible(wnd->visible);
  if (wnd->visible && wnd->topmost && OnNativeWayland()) NoteOnTopUnavailable();
  if (wnd->visible && widget->property(kAboveProperty).toBool()) SetAbove(widget, true);
  widget->setProperty(kAboveProperty, QVariant());
  // A tool window has no button in the taskbar or the pager.
  if (wnd->visible && !wnd->parent && (wnd->exStyle & WS_EX_TOOLWINDOW)) {
    SetWindowState(widget, "_NET_WM_STATE_SKIP_TASKBAR", true);
    SetWindowState(widget, "_NET_WM_STATE_SKIP_PAGER", true);
  }
}

void QtBackend::SetZOrder(HWND wnd, ZOrder order) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  if (order != ZOrder::Top) {
    const bool above = order == ZOrder::TopMost;
    // Said once the strip is shown, when the notification area is there to say it too.
    if (above && widget->isVisible() && OnNativeWayland()) NoteOnTopUnavailable();
    if (widget->isVisible()) {
      SetAbove(widget, above);
    } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      // Asked for once the window is on screen: a window manager may refuse ever to take the
      // state back from a window that was mapped with it.
      widget->setProperty(kAboveProperty, above);
    } else {
      // Not shown yet: the flag is free to change without hiding anything.
      widget->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    }
  }
  if (widget->isVisible()) widget->raise();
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

void QtBackend::SetFocus(HWND wnd) {
  if (QWidget* widget = WidgetOf(wnd)) widget->setFocus(Qt::OtherFocusReason);
}

void QtBackend::Activate(HWND wnd) {
  if (QWidget* widget = WidgetOf(wnd)) widget->activateWindow();
}

void QtBackend::ApplyColors(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  const CtlColorRequest colors = QueryColors(wnd);
  if (!colors.custom) {
    widget->setPalette(QPalette());
    widget->setAutoFillBackground(!wnd->parent);
    return;
  }
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(colors.background));
  palette.setColor(QPalette::WindowText, ToQColor(colors.text));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

void QtBackend::Invalidate(HWND wnd, bool erase) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  ApplyColors(wnd);
  if (auto* button = qobject_cast<QPushButton*>(widget)) button->setDown(wnd->pressed);
  if (erase) {
    for (HWND child : wnd->children) Invalidate(child, erase);
  }
  widget->update();
}

void QtBackend::BeginMove(HWND wnd) {
  QWidget* widget = WidgetOf(wnd);
  if (!widget) return;
  // Every move starts from the press, not from where the pointer is by now: a busy program
  // takes the press late, and the pointer may have travelled meanwhile.
  if (StartWindowManagerMove(widget)) return;
  QWindow* window = widget->windowHandle();
  if (QGuiApplication::platformName() != QLatin1String("xcb") && window && window->startSystemMove()) return;
  // Wayland tells no client where the pointer or its window is: without the compositor's
  // move there is none, rather than one that would report places it made up.
  if (OnNativeWayland()) return;
  // No window manager offers a move (a bare X server): follow the pointer ourselves, the
  // pressed point staying under it.
  moving_ = wnd;
  moveOffset_ = lastPress_ - widget->pos();
  const QPoint to = QCursor::pos() - moveOffset_;
  if (to != widget->pos()) MoveWindowTo(wnd, to);
}

void QtBackend::MoveWindowTo(HWND wnd, QPoint to) {
  WidgetOf(wnd)->move(to);
  InputEvent moved;
  moved.kind = InputEvent::Kind::WindowMoved;
  moved.window = wnd;
  moved.point = POINT{to.x(), to.y()};
  queue_.push_back(moved);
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
  auto* box = new QMessageBox(icon, QString::fromStdString(request.caption), QString::fromStdString(request.text),
                              buttons);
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
void FillMenu(QMenu& menu, const std::vector<MenuItemView>& items) {
  for (const MenuItemView& item : items) {
    if (item.separator) {
      menu.addSeparator();
    } else if (!item.submenu.empty()) {
      FillMenu(*menu.addMenu(QString::fromStdString(item.text)), item.submenu);
    } else {
      QAction* action = menu.addAction(QString::fromStdString(item.text));
      action->setData(item.id);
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
  QObject::connect(menu, &QMenu::triggered, this, [chosen](QAction* action) { *chosen = action->data().toUInt(); });
  // The menu hides before it reports the item triggered: answer once both have happened.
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
    e.value = result == QDialog::Accepted ? RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()),
                                                static_cast<BYTE>(c.blue()))
                                          : initial;
    queue_.push_back(e);
  });
  dialog->open();
}

QIcon QtBackend::ToQIcon(const IconResource& icon) {
  QIcon qicon;
  for (const IconImage& image : icon.images) qicon.addPixmap(QPixmap(image.xpm));
  return qicon;
}

bool QtBackend::AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) {
  // No notification area: nothing to show, and nothing wrong.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return true;
  auto tray = std::make_unique<QSystemTrayIcon>(TrayIcon(icon));
  tray->setToolTip(QString::fromStdString(tip));
  tray->show();
  tray_[{owner, id}] = std::move(tray);
  return true;
}

void QtBackend::RemoveTrayIcon(HWND owner, UINT id) { tray_.erase({owner, id}); }

std::optional<InputEvent> QtBackend::WaitForInput(Millis deadline) {
  auto pop = [this] {
    InputEvent e = std::move(queue_.front());
    queue_.pop_front();
    return e;
  };
  if (!queue_.empty()) return pop();
  const Millis now = clock_.Now();
  if (deadline >= 0 && now >= deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  } else {
    if (deadline >= 0) wake_.start(static_cast<int>(std::min<Millis>(deadline - now, INT_MAX)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    wake_.stop();
  }
  // Whatever woke the loop (input, the deadline, work of Qt's own that may have ended a
  // modal loop), the caller looks again.
  if (!queue_.empty()) return pop();
  return std::nullopt;
}

HWND QtBackend::TopLevelFor(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  const QVariant v = widget->window()->property(kHandleProperty);
  return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

bool QtBackend::eventFilter(QObject* watched, QEvent* event) {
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
      return top != nullptr;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      const QPoint global = ScreenPoint(top, watched, *me);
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
      return true;
    }
    case QEvent::Close: {
      auto* widget = static_cast<QWidget*>(watched);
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
      if (!top || !widget->isWindow() || WidgetOf(top) != widget) return false;
      // Wayland tells a client nothing of where its window is; the place it asked for stands.
      if (OnNativeWayland()) return false;
      const QPoint p = widget->pos();
      if (p.x() != top->rect.left || p.y() != top->rect.top) {
        InputEvent e;
        e.kind = InputEvent::Kind::WindowMoved;
        e.window = top;
        e.point = POINT{p.x(), p.y()};
        queue_.push_back(e);
      }
      return false;
    }
    case QEvent::ContextMenu:
    case QEvent::Wheel:
      return top != nullptr;
    default:
      return false;
  }
}

int RunOnQt(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerStandardOptions(argc, argv)) return *answered;
  ChooseWindowSystem();
  std::string error;
  std::unique_ptr<QtBackend> backend = QtBackend::Create(argc, argv, error);
  if (!backend) {
    std::fprintf(stderr, "tivral: %s\n", error.c_str());
    return 1;
  }
  // Qt has taken its own options by now.
  NoteIgnoredArguments(argc, argv);
  SetIdentity();
  SetWindowSystem(backend.get());
  MprisService remote([&backend](InputEvent event) { backend->Post(std::move(event)); }, backend->GetClock());
  SetRemoteService(&remote);
  const int status = RunApplication();
  SetRemoteService(nullptr);
  UiThread::Get().Reset();
  SetWindowSystem(nullptr);
  return status;
}

}  // namespace platform::qt
