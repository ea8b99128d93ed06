#pragma once
// Popup menus: built item by item, shown at a point, and the chosen command sent to the
// owner as a command message once the menu has closed.

#include <string>
#include <vector>

#include "platform/framework/messages.h"

class CWnd;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYCOMMAND = 0x0000;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;

struct MenuItem {
  UINT flags = 0;
  UINT id = 0;
  std::string text;
  HMENU submenu = nullptr;  // owned by this menu
};

struct MenuRecord {
  std::vector<MenuItem> items;
};

class CMenu {
 public:
  CMenu() = default;
  ~CMenu();
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;

  BOOL CreatePopupMenu();
  // MF_STRING with an id and text, MF_SEPARATOR, or MF_POPUP with a menu handle in place of
  // the id (the menu then owns the submenu).
  BOOL AppendMenuA(UINT flags, UINT_PTR idOrSubmenu = 0, LPCSTR text = nullptr);
  // Sets the check state of the item with command `id` (in submenus too); answers its
  // previous state, MF_CHECKED or MF_UNCHECKED, or -1 when there is no such item.
  UINT CheckMenuItem(UINT id, UINT check);
  // Shows the menu with its top-left corner at (x, y) on the screen and waits until it
  // closes; a chosen command then reaches `owner` as a posted command message.
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* unused = nullptr);
  BOOL DestroyMenu();
  HMENU Detach();
  int GetMenuItemCount() const;
};

// Destroys a menu and the submenus it owns.
BOOL DestroyMenu(HMENU menu);
