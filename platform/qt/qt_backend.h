#pragma once
// The Qt 6 Widgets backend: real windows on X11 or Wayland. It shows what the framework
// decides and reports what the user does; the framework's behaviour stays in the framework.

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/remote_device.h"
#include "platform/framework/window_system.h"

class QApplication;
class QWidget;
class QSocketNotifier;
class QSystemTrayIcon;
class QIcon;
class QMouseEvent;

namespace platform::qt {

class QtBackend final : public QObject, public WindowSystem {
 public:
  // Null, with `error` set, when there is no display to show windows on.
  static std::unique_ptr<QtBackend> Create(int& argc, char** argv, std::string& error);
  ~QtBackend() override;

  Clock& GetClock() override { return clock_; }
  FontMetrics MeasureFont(const FontSpec& font) override;
  void CreateWindow(HWND wnd) override;
  void DestroyWindow(HWND wnd) override;
  void TextChanged(HWND wnd) override;
  void AccessibleNameChanged(HWND wnd) override;
  void GeometryChanged(HWND wnd) override;
  void VisibilityChanged(HWND wnd) override;
  void SetZOrder(HWND wnd, ZOrder order) override;
  void SetFocus(HWND wnd) override;
  void Activate(HWND wnd) override;
  void Invalidate(HWND wnd, bool erase) override;
  void BeginMove(HWND wnd) override;
  void ShowMessageBox(int token, const MessageBoxRequest& request) override;
  void ShowPopupMenu(int token, const MenuRequest& request) override;
  void ShowColorDialog(int token, HWND owner, COLORREF initial) override;
  bool AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) override;
  void RemoveTrayIcon(HWND owner, UINT id) override;
  std::optional<InputEvent> WaitForInput(Millis deadline) override;
  // Input from elsewhere than the windows (the desktop's remote control), in turn.
  void Post(InputEvent event) { queue_.push_back(std::move(event)); }

  static QWidget* WidgetOf(HWND wnd);
  static QIcon ToQIcon(const IconResource& icon);

  // Shows a fault line (platform/fault_notice.h) as a message of every tray icon; one that
  // comes before any icon is shown with the first. UI thread only: faults from elsewhere
  // reach it through the backend's queue.
  void ShowFault(const QString& line);
  // What each tray icon's tip says beneath the program's name: the track that plays, as the
  // desktop's media controls name it; nothing for an empty line.
  void SetTrayDetail(const QString& line);

  // The display went away (Qt is ending the program): says so in one line, writes what
  // Quit writes through the framework, touches nothing of Qt's any more, and exits.
  [[noreturn]] void LoseDisplay();
  // Whether the connection to the display has broken.
  bool DisplayBroken() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QtBackend(int& argc, char** argv);
  // SIGTERM, SIGHUP and SIGINT end the session through the loop, as a logout does; a lost
  // display ends it at once.
  void WatchSession();
  void StopWatchingSession();
  void ListenForFaults();
  void StopListeningForFaults();
  void ApplyColors(HWND wnd);
  void SetAbove(QWidget* window, bool above);
  // Asks the window manager to add or remove one _NET_WM_STATE of a shown window (X11).
  void SetWindowState(QWidget* window, const char* state, bool on);
  bool StartWindowManagerMove(QWidget* widget);
  // Our own move of a window, reported as the window manager's would be.
  void MoveWindowTo(HWND wnd, QPoint to);
  HWND TopLevelFor(QObject* object) const;
  // Where a mouse event happened on the screen as the framework places windows
  // (qt_wayland.cpp).
  QPoint ScreenPoint(HWND top, QObject* watched, const QMouseEvent& event) const;
  // The other way: where Qt has a point the framework names beside window `top`.
  QPoint QtPoint(HWND top, POINT point) const;
  // Names `widget` for assistive technologies and hands its press action to the framework
  // (qt_accessibility.cpp).
  void MakeAccessible(HWND wnd, QWidget* widget);
  // Accessibility switched on after start-up, as the accessibility bus says (its
  // org.a11y.Status), shows the strip to assistive technologies too (qt_accessibility.cpp).
  void FollowAccessibilityStatus();
  void StopFollowingAccessibility();
  void CheckAccessibilityStatus();

  std::unique_ptr<QApplication> app_;
  SystemClock clock_;
  std::deque<InputEvent> queue_;
  QTimer wake_;
  // The last call waited, and its wait brought nothing.
  bool justWaited_ = false;
  bool leftDown_ = false;
  QPoint lastPress_;
  // A move of our own, where the window manager offers none.
  HWND moving_ = nullptr;
  QPoint moveOffset_;
  std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> tray_;
  // A fault said before any tray icon was there to show it.
  std::optional<QString> unseenFault_;
  QString trayDetail_;
  // Where faults from any thread find the backend while it lives.
  struct FaultRelay;
  std::shared_ptr<FaultRelay> faultRelay_;
  std::unique_ptr<QSocketNotifier> sessionSignals_;
  // Once the display is gone, icons are kept as they are rather than taken down through it.
  bool displayLost_ = false;
  std::vector<std::unique_ptr<QSystemTrayIcon>> abandonedTray_;
  QTimer accessibilityStatusChanged_;
  struct LateBridge;
  std::shared_ptr<LateBridge> lateBridge_;
};

// The program's entry point on this backend: runs the registered application, with
// `device` behind the desktop's remote control.
int RunOnQt(int argc, char** argv, RemoteDevice& device);

}  // namespace platform::qt
