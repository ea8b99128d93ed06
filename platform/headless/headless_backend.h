#pragma once
// The headless backend: windows kept in memory, a virtual clock, and a scripted user. A test
// makes one, scripts what the user does at which virtual times, runs the program, and reads
// back what the screen showed.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework/message_map.h"
#include "platform/framework/window_system.h"
#include "platform/headless/scripted_user.h"

namespace platform::headless {

// What the screen shows of one window.
struct ScreenWindow {
  std::string text;
  RECT rect{};  // on the screen
  bool visible = false;
  bool topmost = false;
  CtlColorRequest colors;  // as last painted
  int paints = 0;          // repaints asked for
  int erases = 0;          // of which erased the background
};

struct MessageBoxRecord {
  MessageBoxRequest request;
  Millis shownAt = 0;
  Millis answeredAt = -1;
  int result = 0;
};

struct MenuShownRecord {
  MenuRequest request;
  Millis shownAt = 0;
  Millis closedAt = -1;
  UINT chosen = 0;
};

struct ColorDialogRecord {
  HWND owner = nullptr;
  COLORREF seed = 0;
  Millis shownAt = 0;
  int result = 0;
};

struct TrayIconRecord {
  int iconId = 0;
  std::string tip;
};

class HeadlessBackend final : public WindowSystem {
 public:
  // Installs itself and its clock for the process, with a fresh UI-thread state.
  explicit HeadlessBackend(Millis start = 0);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  VirtualClock& clock() { return clock_; }
  ScriptedUser& user() { return user_; }
  // At this virtual time everything quits, so that a test always ends (default: 10 minutes
  // after the start).
  void SetTimeLimit(Millis t) { limit_ = t; }

  // What the screen shows.
  const ScreenWindow* Screen(HWND hwnd) const;
  HWND TopDialog() const;
  HWND Control(int id) const;  // in the dialog the user works in
  std::string TextOf(int controlId) const;
  std::vector<HWND> Stacking() const { return zorder_; }  // top-level windows, top first
  HWND Focus() const { return focus_; }
  HWND Active() const { return active_; }
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  const std::vector<MenuShownRecord>& Menus() const { return menus_; }
  const std::vector<ColorDialogRecord>& ColorDialogs() const { return colorDialogs_; }
  // The notification area, by window and id; empty where the desktop has none.
  const std::map<std::pair<HWND, UINT>, TrayIconRecord>& TrayIcons() const { return tray_; }
  void SetNotificationArea(bool present) { notificationArea_ = present; }
  // At `t` the window manager moves the dialog on top to `to` on its own, as one that
  // centres a window does.
  void ImposePlace(Millis t, POINT to);
  // Scripted actions whose target was not there when they fell due.
  int Misses() const { return misses_; }

  // WindowSystem.
  Clock& GetClock() override { return clock_; }
  FontMetrics MeasureFont(const FontSpec& font) override;
  void CreateWindow(HWND wnd) override;
  void DestroyWindow(HWND wnd) override;
  void TextChanged(HWND wnd) override;
  void GeometryChanged(HWND wnd) override;
  void VisibilityChanged(HWND wnd) override;
  void SetZOrder(HWND wnd, ZOrder order) override;
  void SetFocus(HWND wnd) override { focus_ = wnd; }
  void Activate(HWND wnd) override { active_ = wnd; }
  void Invalidate(HWND wnd, bool erase) override;
  void BeginMove(HWND wnd) override;
  void ShowMessageBox(int token, const MessageBoxRequest& request) override;
  void ShowPopupMenu(int token, const MenuRequest& request) override;
  void ShowColorDialog(int token, HWND owner, COLORREF initial) override;
  bool AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) override;
  void RemoveTrayIcon(HWND owner, UINT id) override;
  std::optional<InputEvent> WaitForInput(Millis deadline) override;

 private:
  friend class ScriptedUser;
  using Maker = std::function<std::optional<InputEvent>()>;
  void Schedule(Millis at, Maker make);
  // Answers box, menu or picker `token` after `delay`, noting the outcome with `record`.
  void AnswerAfter(Millis delay, int token, int result, DWORD value, std::function<void()> record);
  HWND WindowAt(POINT screen) const;
  void Paint(HWND wnd, bool erase);
  void Raise(HWND wnd);
  void OffsetOnScreen(HWND wnd, int dx, int dy);
  std::optional<InputEvent> Pointer(InputEvent::Kind kind, int button, POINT at);
  std::optional<InputEvent> Press(int button, POINT at);

  VirtualClock clock_;
  ScopedClock installed_;
  ScriptedUser user_;
  Millis limit_;
  std::map<std::pair<Millis, std::uint64_t>, Maker> pending_;
  std::uint64_t seq_ = 0;
  // Events that follow the one just returned, before anything else.
  std::deque<InputEvent> next_;
  std::map<HWND, ScreenWindow> screen_;
  std::vector<HWND> zorder_;
  HWND focus_ = nullptr;
  HWND active_ = nullptr;
  HWND moving_ = nullptr;
  POINT pointer_{-10000, -10000};
  std::vector<MessageBoxRecord> boxes_;
  std::vector<MenuShownRecord> menus_;
  std::vector<ColorDialogRecord> colorDialogs_;
  std::map<std::pair<HWND, UINT>, TrayIconRecord> tray_;
  bool notificationArea_ = true;
  int misses_ = 0;
};

}  // namespace platform::headless
