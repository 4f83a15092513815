// Menus: built, attached to a window and queried. A top-level window's menu
// bar is drawn by this layer above the client area, inside the native
// window; a click on a bar item opens its drop-down (submenus open beside
// their row), and a click on a command posts WM_COMMAND with its id. Esc or
// a click elsewhere closes the menu.
#pragma once

#include "platform/user/MessageCodes.h"
#include "platform/win32/Types.h"

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL DrawMenuBar(HWND hwnd);
BOOL IsMenu(HMENU menu);

// Texts on the bar and in the drop-downs are drawn through the painter of
// UiText.h.
