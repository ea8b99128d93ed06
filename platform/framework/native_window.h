#pragma once
// The framework's record of one window. The framework owns it and is the authority on its
// text, styles and geometry; a backend mirrors it on screen and reports what the user did.

#include <memory>
#include <string>
#include <vector>

#include "platform/framework/accessible_names.h"
#include "platform/types.h"

class CWnd;

namespace platform {

enum class WindowKind { Dialog, Button, Static };

// What a template asks for; the backend maps it to a real font.
struct FontSpec {
  std::string face;
  int pointSize = 8;
  int weight = 0;  // 0: the font's default
  bool italic = false;
};

}  // namespace platform

struct NativeWindow {
  platform::WindowKind kind = platform::WindowKind::Dialog;
  int id = 0;
  std::string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Top-level windows: the whole window on the screen. Children: the control inside its
  // parent's client area.
  RECT rect{};
  // Top-level windows: the corner the program set or the user dragged the window to. A place
  // the window manager imposed on its own (centring the window as it maps) moves `rect` only.
  POINT chosenPlace{};
  bool userMoved = false;  // since the program last placed it
  // Top-level windows: the frame's width around the client area on each side.
  int frame = 0;
  bool visible = false;
  bool topmost = false;
  HWND parent = nullptr;
  HWND owner = nullptr;  // top-level windows: the window they belong to
  std::vector<HWND> children;
  platform::FontSpec font;  // as the backend should render it (after face mapping)
  int iconId = 0;           // static icon controls

  // The object that routes this window's messages (after subclassing: the subclass).
  CWnd* wnd = nullptr;
  // A lazily made wrapper for windows no object is attached to (GetDlgItem's answer).
  std::unique_ptr<CWnd> wrapper;
  // Backend-private data.
  void* backend = nullptr;
  bool destroyed = false;

  // Button state while the left button is held on it.
  bool pressed = false;

  // What assistive technologies are told: empty, and they read the text. A dialog keeps
  // the table its controls are named from.
  std::string accessibleName;
  std::string accessibleDescription;
  platform::AccessibleNames accessibleNames;
};
