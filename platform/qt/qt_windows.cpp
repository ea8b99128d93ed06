// Native windows: a widget for each framework window, kept in step with its record.

#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include "platform/framework/dialog_template.h"
#include "platform/framework/ui_thread.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "platform/qt/qt_wayland.h"
#include "platform/qt/qt_widgets.h"

namespace platform::qt {

namespace {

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

// A control keeps the size it is given: a change of its text then asks its window for no new
// layout, which Qt posts for a widget whose size may vary (the time display, every second).
void PlaceChild(QWidget* widget, const QRect& geometry) {
  widget->setFixedSize(geometry.size());
  widget->move(geometry.topLeft());
}

QRect TopLevelGeometry(HWND wnd) {
  const RECT& r = wnd->rect;
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

}  // namespace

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
    if ((wnd->style & WS_CAPTION) && !(wnd->style & WS_SYSMENU)) flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (wnd->topmost && QGuiApplication::platformName() != QLatin1String("xcb")) flags |= Qt::WindowStaysOnTopHint;
    widget = new FrameWidget((wnd->exStyle & WS_EX_STATICEDGE) != 0, flags);
    if (wnd->topmost && QGuiApplication::platformName() == QLatin1String("xcb"))
      widget->setProperty(kAboveProperty, true);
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
        auto* label = new StaticLabel(QString::fromStdString(wnd->text), parent);
        label->setTextFormat(Qt::PlainText);
        if (const IconResource* icon = wnd->iconId ? FindIcon(wnd->iconId) : nullptr) {
          label->setPixmap(
              ToQIcon(*icon).pixmap(QSize(wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top)));
        }
        const DWORD align = wnd->style & 0x03;
        label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        label->setWordWrap(align != SS_CENTER && wnd->rect.bottom - wnd->rect.top > 20);
        widget = label;
        break;
      }
    }
    PlaceChild(widget, ChildGeometry(wnd));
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
    PlaceChild(widget, g);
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
}  // namespace platform::qt
