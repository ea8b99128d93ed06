/*
 * Builds menus as trees of records, in which a popup item owns its submenu, and shows them through
 * the UI thread. CMenu holds the root handle and destroys the tree with itself unless Detach has
 * handed it over. TrackPopupMenu copies the tree into a view, waits in a nested loop for the
 * choice, then posts the command to the owner.
 */
#include "platform/framework/menu.h"

#include "platform/framework/ui_thread.h"
#include "platform/framework/wnd.h"

namespace {

MenuItem* FindItem(HMENU menu, UINT id) {
  if (!menu) return nullptr;
  for (MenuItem& item : menu->items) {
    if (item.submenu) {
      // A popup item is searched through but never matched itself; the first match in depth-first
      // order wins.
      if (MenuItem* inner = FindItem(item.submenu, id)) return inner;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

std::vector<platform::MenuItemView> View(HMENU menu) {
  std::vector<platform::MenuItemView> view;
  for (const MenuItem& item : menu->items) {
    platform::MenuItemView v;
    v.separator = (item.flags & MF_SEPARATOR) != 0;
    v.checked = (item.flags & MF_CHECKED) != 0;
    v.id = item.id;
    v.text = item.text;
    if (item.submenu) v.submenu = View(item.submenu);
    view.push_back(std::move(v));
  }
  return view;
}

}  // namespace

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreatePopupMenu() {
  if (m_hMenu) return FALSE;
  m_hMenu = new MenuRecord;
  return TRUE;
}

BOOL CMenu::AppendMenuA(UINT flags, UINT_PTR idOrSubmenu, LPCSTR text) {
  if (!m_hMenu) return FALSE;
  MenuItem item;
  item.flags = flags;
  item.text = text ? text : "";
  if (flags & MF_POPUP) {
    // Once appended, the submenu belongs to this menu, so a CMenu that built it must Detach it or
    // the records would be deleted twice.
    item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
    if (!item.submenu) return FALSE;
  } else {
    item.id = static_cast<UINT>(idOrSubmenu);
  }
  m_hMenu->items.push_back(std::move(item));
  return TRUE;
}

UINT CMenu::CheckMenuItem(UINT id, UINT check) {
  MenuItem* item = FindItem(m_hMenu, id);
  if (!item) return static_cast<UINT>(-1);
  const UINT previous = item->flags & MF_CHECKED;
  // Only the check bit changes: flags 0x0008 with MF_UNCHECKED become 0x0000.
  item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner, const RECT*) {
  if (!m_hMenu || !owner || !owner->m_hWnd) return FALSE;
  platform::MenuRequest request;
  request.owner = owner->m_hWnd;
  request.at = POINT{x, y};
  request.items = View(m_hMenu);
  const UINT chosen = platform::UiThread::Get().TrackPopupMenu(request);
  // 0 means the menu closed without a choice, so an item with id 0 sends no command.
  if (chosen != 0)
    platform::UiThread::Get().Post(request.owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  const BOOL destroyed = ::DestroyMenu(m_hMenu);
  m_hMenu = nullptr;
  return destroyed;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  m_hMenu = nullptr;
  return menu;
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? static_cast<int>(m_hMenu->items.size()) : -1; }

BOOL DestroyMenu(HMENU menu) {
  if (!menu) return FALSE;
  // Items without a submenu pass null, which ends the recursion.
  for (MenuItem& item : menu->items) DestroyMenu(item.submenu);
  delete menu;
  return TRUE;
}
