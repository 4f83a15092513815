/*
 * Keeps menus as trees of items whose handles are plain pointers. Menu calls check a handle
 * against the set of live menus before following it, so a stale handle fails instead of being
 * read. Item calls find their entry through FindItem and change its flags in place. Windows and
 * menu tracking hold the same pointers, so destroying a menu has to detach it from both.
 */
#include <algorithm>
#include <cstring>

#include "platform/user/Menu.h"
#include "platform/user/UserState.h"

namespace {

HMENU LiveMenu(HMENU m) { return m && User().menus.count(m) ? m : nullptr; }

// A position counts within this menu alone. An id is searched depth first through the submenus,
// and the first match wins; a popup entry itself can be reached only by position. The pointer
// points into the item vector, so it must not be kept across an append.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags) {
  HMENU m = LiveMenu(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (MenuItem& it : m->items) {
    if (!(it.flags & MF_POPUP) && it.id == item) return &it;
    if (it.flags & MF_POPUP) {
      if (MenuItem* found = FindItem(it.popup, item, flags)) return found;
    }
  }
  return nullptr;
}

HMENU NewMenu(bool popup) {
  HMENU m = new HMENU__;
  m->popup = popup;
  User().menus.insert(m);
  return m;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL IsMenu(HMENU menu) { return LiveMenu(menu) != nullptr; }

BOOL DestroyMenu(HMENU menu) {
  HMENU m = LiveMenu(menu);
  if (!m) return FALSE;
  for (MenuItem& it : m->items) {
    // A parent owns its submenus. One that was destroyed separately is no longer live, so this
    // call just answers FALSE for it.
    if (it.flags & MF_POPUP) DestroyMenu(it.popup);
  }
  UserState& u = User();
  for (const OpenPopup& p : u.menuTracking.popups) {
    if (p.menu == m) CloseMenus();
  }
  if (u.menuTracking.window && u.menuTracking.window->menu == m) CloseMenus();
  // Windows hold the bare pointer, so it is cleared in each of them before the delete.
  for (HWND w : u.windows) {
    if (w->menu == m) w->menu = nullptr;
  }
  u.menus.erase(m);
  delete m;
  return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  HMENU m = LiveMenu(menu);
  if (!m) return FALSE;
  MenuItem item;
  item.flags = flags;
  if (flags & MF_POPUP) {
    // Only a live menu can be attached; from then on it is destroyed along with this one.
    item.popup = LiveMenu(reinterpret_cast<HMENU>(idOrPopup));
    if (!item.popup) return FALSE;
  } else {
    item.id = idOrPopup;
  }
  if (!(flags & MF_SEPARATOR) && text) item.text = text;
  m->items.push_back(item);
  return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  HWND w = Live(hwnd);
  // Child windows cannot have a bar. A null menu is allowed and takes the bar away; the earlier
  // menu is not destroyed and stays the caller's to free.
  if (!w || (w->style & WS_CHILD) || (menu && !LiveMenu(menu))) return FALSE;
  // The bar takes its place from the client area; the window keeps its size.
  if (User().menuTracking.window == w) CloseMenus();
  w->menu = menu;
  SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  HWND w = Live(hwnd);
  return w ? w->menu : nullptr;
}

HMENU GetSubMenu(HMENU menu, int position) {
  HMENU m = LiveMenu(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
  HMENU m = LiveMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

// A submenu entry has no command id, so it gives -1 just as a bad position does.
UINT GetMenuItemID(HMENU menu, int position) {
  HMENU m = LiveMenu(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<std::size_t>(position)];
  return (it.flags & MF_POPUP) ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return 0;
  // Without a buffer the answer is the full length, not counting the NUL, so a caller can size one
  // first.
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  // Keeps a byte for the NUL: "Options" with size 5 copies "Opti" and returns 4.
  int n = static_cast<int>(std::min<std::size_t>(it->text.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, it->text.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* it = FindItem(menu, item, flags);
  // The -1 for a missing item has every bit set, so compare with it before testing single flags.
  return it ? (it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR)) : static_cast<UINT>(-1);
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  // One argument carries both how to find the item and its new state; only the search bit is
  // passed on.
  MenuItem* it = FindItem(menu, item, enable & MF_BYPOSITION);
  if (!it) return static_cast<UINT>(-1);
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together, so passing neither enables the item, and a check mark or
  // other flag survives.
  it->flags = (it->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  MenuItem* it = FindItem(menu, item, check & MF_BYPOSITION);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return old;
}

BOOL DrawMenuBar(HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  // Nothing is drawn during the call; it just sets the window's flag.
  w->presentDirty = true;
  return TRUE;
}
