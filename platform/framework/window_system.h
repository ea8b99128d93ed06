#pragma once
// The contract between the framework and a window-system backend (Qt, or the in-memory
// headless one). The framework decides; a backend only shows and reports.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/framework/native_window.h"

namespace platform {

struct IconResource;

enum class ZOrder { Top, TopMost, NoTopMost };

// Base units of a font, in pixels: the average advance of "A-Za-z" and the line height.
struct FontMetrics {
  int averageWidth = 0;
  int height = 0;
};

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT type = 0;
};

// A menu item as a backend shows it.
struct MenuItemView {
  bool separator = false;
  bool checked = false;
  UINT id = 0;
  std::string text;
  std::vector<MenuItemView> submenu;  // a submenu when not empty
};

struct MenuRequest {
  HWND owner = nullptr;
  POINT at{};  // the menu's top-left corner on the screen
  std::vector<MenuItemView> items;
};

// What the user (or a test's scripted user) did, in screen coordinates.
struct InputEvent {
  enum class Kind {
    ButtonDown,      // button: VK_LBUTTON or VK_RBUTTON
    ButtonUp,
    MouseMove,
    Key,             // key: a virtual key, to the active window
    CloseRequest,    // the user asked `window` to close
    WindowMoved,     // the window manager moved `window` to `point` (its top-left corner)
    DialogAnswered,  // message box or menu `token` closed with `result` (a menu: the id, or 0)
    Press,           // an assistive technology pressed button `window`, as a click would
    Call,            // run `call` on the UI thread (headless tests use it to act at a time)
    Quit,            // nothing more can ever happen: every modal loop ends
    EndSession,      // the desktop ends the program (a logout, a signal): it quits as by Quit
  };
  Kind kind = Kind::Call;
  HWND window = nullptr;
  POINT point{};
  int button = 0;
  int key = 0;
  int token = 0;
  int result = 0;
  DWORD value = 0;  // DialogAnswered of a colour picker: the colour it holds
  std::function<void()> call;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual Clock& GetClock() = 0;
  virtual FontMetrics MeasureFont(const FontSpec& font) = 0;

  // The record is filled in; the backend makes its own window for it (children after their
  // parent).
  virtual void CreateWindow(HWND wnd) = 0;
  virtual void DestroyWindow(HWND wnd) = 0;
  virtual void TextChanged(HWND wnd) = 0;
  // The record's accessibleName or accessibleDescription changed.
  virtual void AccessibleNameChanged(HWND) {}
  virtual void GeometryChanged(HWND wnd) = 0;
  virtual void VisibilityChanged(HWND wnd) = 0;
  virtual void SetZOrder(HWND wnd, ZOrder order) = 0;
  virtual void SetFocus(HWND wnd) = 0;
  virtual void Activate(HWND wnd) = 0;
  // Repaint; `erase` repaints the background too. Colours are asked for again.
  virtual void Invalidate(HWND wnd, bool erase) = 0;
  // A left press on the caption: the window follows the pointer until the button is released.
  virtual void BeginMove(HWND wnd) = 0;

  // Shows a message box; its answer comes back as a DialogAnswered event with `token`.
  virtual void ShowMessageBox(int token, const MessageBoxRequest& request) = 0;

  // Shows a popup menu; its outcome comes back as a DialogAnswered event with `token`.
  virtual void ShowPopupMenu(int token, const MenuRequest& request) = 0;

  // Shows a colour picker, seeded and fully open; the answer comes as a DialogAnswered
  // event with `token`: IDOK or IDCANCEL, and the colour it held then.
  virtual void ShowColorDialog(int token, HWND owner, COLORREF initial) = 0;

  // The notification area. False when the icon cannot be shown; a desktop without a
  // notification area shows nothing and that is no failure.
  virtual bool AddTrayIcon(HWND owner, UINT id, const IconResource& icon, const std::string& tip) = 0;
  virtual void RemoveTrayIcon(HWND owner, UINT id) = 0;

  // Returns the next input, waiting at most until `deadline` on the backend's clock (-1: no
  // limit). Nullopt when the deadline passed, or when the backend woke for work of its own:
  // the caller looks at its state again and calls back.
  virtual std::optional<InputEvent> WaitForInput(Millis deadline) = 0;
};

// The backend in force for this process.
WindowSystem& CurrentWindowSystem();
bool HasWindowSystem();
void SetWindowSystem(WindowSystem* system);

}  // namespace platform
