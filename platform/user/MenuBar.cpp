#include <algorithm>
#include <cstring>

#include "platform/gdi/Surface.h"
#include "platform/user/Menu.h"
#include "platform/user/Message.h"
#include "platform/user/Metrics.h"
#include "platform/user/UiText.h"
#include "platform/user/UserState.h"

namespace {


constexpr std::uint32_t kFace = 0xD4D0C8;
constexpr std::uint32_t kShadow = 0x808080;
constexpr std::uint32_t kHighlight = 0x000080;
constexpr int kRowHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kPad = 8;

int Measure(const std::string& text) { return UiTextWidth(text.c_str(), static_cast<int>(text.size())); }

// Width of a drop-down row: the label, a gap, the hot-key text.
int RowWidth(const MenuItem& item) {
  std::size_t tab = item.text.find('\t');
  if (tab == std::string::npos) return Measure(item.text);
  return Measure(item.text.substr(0, tab)) + 24 + Measure(item.text.substr(tab + 1));
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The bar items' boxes in screen coordinates.
std::vector<RECT> BarItems(HWND top) {
  std::vector<RECT> out;
  if (!top || !top->menu || !User().menus.count(top->menu)) return out;
  POINT o = NativeOriginOnScreen(top);
  int x = o.x;
  int h = MenuBarHeight(top);
  for (const MenuItem& item : top->menu->items) {
    int w = (item.flags & MF_SEPARATOR) ? kPad : Measure(item.text) + 2 * kPad;
    out.push_back(RECT{x, o.y, x + w, o.y + h});
    x += w;
  }
  return out;
}

OpenPopup LayOut(HMENU menu, int x, int y) {
  OpenPopup p;
  p.menu = menu;
  int width = 60;
  for (const MenuItem& item : menu->items) width = std::max(width, RowWidth(item) + 2 * kPad + 16);
  int rowY = y + 2;
  for (const MenuItem& item : menu->items) {
    int h = (item.flags & MF_SEPARATOR) ? kSeparatorHeight : kRowHeight;
    p.rows.push_back(RECT{x + 2, rowY, x + width - 2, rowY + h});
    rowY += h;
  }
  p.box = RECT{x, y, x + width, rowY + 2};
  return p;
}

void Notify(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Live(w)) SendMessageA(w, message, wParam, lParam);
}

void OpenBarItem(HWND top, int index) {
  MenuTracking& t = User().menuTracking;
  std::vector<RECT> items = BarItems(top);
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
  const MenuItem& item = top->menu->items[static_cast<std::size_t>(index)];
  bool first = t.window != top;
  t.window = top;
  t.barItem = index;
  t.popups.clear();
  if (first) Notify(top, WM_INITMENU, reinterpret_cast<WPARAM>(top->menu), 0);
  if ((item.flags & MF_POPUP) && item.popup && User().menus.count(item.popup)) {
    Notify(top, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(item.popup), index);
    if (Live(top) && User().menus.count(item.popup)) {
      t.popups.push_back(LayOut(item.popup, items[static_cast<std::size_t>(index)].left,
                                items[static_cast<std::size_t>(index)].bottom));
    }
  }
  if (Live(top)) top->presentDirty = true;
}

// The pointer rests on row `row` of popup `level`: it becomes the hot row and
// a submenu row opens its submenu beside it.
void Hover(std::size_t level, int row) {
  MenuTracking& t = User().menuTracking;
  t.popups.resize(level + 1);
  OpenPopup& p = t.popups[level];
  if (p.hot == row) return;
  p.hot = row;
  if (row >= 0) {
    const MenuItem& item = p.menu->items[static_cast<std::size_t>(row)];
    if ((item.flags & MF_POPUP) && item.popup && User().menus.count(item.popup)) {
      RECT r = p.rows[static_cast<std::size_t>(row)];
      OpenPopup sub = LayOut(item.popup, p.box.right - 2, r.top - 2);
      t.popups.push_back(sub);
    }
  }
  if (Live(t.window)) t.window->presentDirty = true;
}

void FillBox(GdiSurface& s, RECT r, std::uint32_t colour) {
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min<LONG>(r.right, s.width);
  r.bottom = std::min<LONG>(r.bottom, s.height);
  for (LONG y = r.top; y < r.bottom; ++y) std::fill(s.Row(y) + r.left, s.Row(y) + r.right, colour);
}

RECT Offset(RECT r, POINT o) { return RECT{r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y}; }

void PaintText(GdiSurface& image, const RECT& box, const std::string& text, bool hot, bool grayed) {
  if (text.empty()) return;
  HDC dc = GdiCreateSurfaceDC(&image);
  if (!dc) return;
  std::size_t tab = text.find('\t');
  std::string label = text.substr(0, tab);
  UiTextDraw(dc, box, label.c_str(), static_cast<int>(label.size()), hot, grayed);
  if (tab != std::string::npos) {
    std::string key = text.substr(tab + 1);
    RECT right = box;
    right.left = box.right - Measure(key) - kPad;
    UiTextDraw(dc, right, key.c_str(), static_cast<int>(key.size()), hot, grayed);
  }
  GdiDeleteSurfaceDC(dc);
}

}  // namespace

int MenuBarHeight(HWND top) {
  HWND w = Live(top);
  if (!w || w->parent || (w->style & WS_CHILD) || !w->menu) return 0;
  return GetSystemMetrics(SM_CYMENU);
}

POINT NativeOriginOnScreen(HWND top) {
  POINT o = ClientOriginOnScreen(top);
  o.y -= MenuBarHeight(top);
  return o;
}

void CloseMenus() {
  MenuTracking& t = User().menuTracking;
  if (Live(t.window)) t.window->presentDirty = true;
  t = MenuTracking{};
}

bool MenuMouseInput(const BackendEvent& e, POINT screen) {
  using K = BackendEvent::Kind;
  MenuTracking& t = User().menuTracking;
  if (t.window && !Live(t.window)) t = MenuTracking{};
  if (!t.window) {
    if (e.kind != K::MouseDown || e.button != 1) return false;
    HWND top = TopLevelOf(WindowFromPoint(screen));
    // The bar lies outside the client area, so look for it directly.
    if (!top) {
      for (auto it = User().topLevels.rbegin(); it != User().topLevels.rend(); ++it) {
        if (((*it)->style & WS_VISIBLE) && MenuBarHeight(*it)) {
          std::vector<RECT> items = BarItems(*it);
          POINT o = NativeOriginOnScreen(*it);
          RECT bar{o.x, o.y, o.x + ClientWidth(*it), o.y + MenuBarHeight(*it)};
          if (Contains(bar, screen)) {
            top = *it;
            break;
          }
        }
      }
    }
    if (!top || !MenuBarHeight(top) || (top->style & WS_DISABLED)) return false;
    std::vector<RECT> items = BarItems(top);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!Contains(items[i], screen)) continue;
      const MenuItem& item = top->menu->items[i];
      if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) return true;
      if (!(item.flags & MF_POPUP)) {
        PostMessageA(top, WM_COMMAND, static_cast<WPARAM>(item.id & 0xFFFF), 0);
        return true;
      }
      OpenBarItem(top, static_cast<int>(i));
      return true;
    }
    POINT o = NativeOriginOnScreen(top);
    RECT bar{o.x, o.y, o.x + ClientWidth(top), o.y + MenuBarHeight(top)};
    return Contains(bar, screen);
  }

  HWND top = t.window;
  // Inside an open drop-down, the deepest first.
  for (std::size_t level = t.popups.size(); level-- > 0;) {
    OpenPopup& p = t.popups[level];
    if (!Contains(p.box, screen)) continue;
    int row = -1;
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      if (Contains(p.rows[r], screen)) row = static_cast<int>(r);
    }
    if (e.kind == K::MouseMove || e.kind == K::MouseDown) Hover(level, row);
    // A command is chosen when the button is let go over it.
    if (row >= 0 && e.kind == K::MouseUp) {
      const MenuItem& item = t.popups[level].menu->items[static_cast<std::size_t>(row)];
      bool command = !(item.flags & (MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED));
      if (command && e.button == 1) {
        WPARAM id = static_cast<WPARAM>(item.id & 0xFFFF);
        CloseMenus();
        PostMessageA(top, WM_COMMAND, id, 0);
      }
    }
    return true;
  }
  // On the bar: moving over another item opens it; a click on the open
  // item closes the menu.
  std::vector<RECT> items = BarItems(top);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!Contains(items[i], screen)) continue;
    const MenuItem& item = top->menu->items[i];
    if (e.kind == K::MouseDown && static_cast<int>(i) == t.barItem) {
      CloseMenus();
    } else if ((e.kind == K::MouseMove || e.kind == K::MouseDown) && static_cast<int>(i) != t.barItem &&
               (item.flags & MF_POPUP) && !(item.flags & (MF_GRAYED | MF_DISABLED))) {
      OpenBarItem(top, static_cast<int>(i));
    }
    return true;
  }
  if (e.kind == K::MouseDown) CloseMenus();
  // Everything else waits while the menu is open.
  return true;
}

bool MenuKeyInput(unsigned vk, bool down) {
  MenuTracking& t = User().menuTracking;
  if (!t.window) return false;
  if (down && vk == VK_ESCAPE) CloseMenus();
  return true;
}

void DrawMenus(HWND top, GdiSurface& image) {
  int h = MenuBarHeight(top);
  if (!h) return;
  POINT o = NativeOriginOnScreen(top);
  MenuTracking& t = User().menuTracking;
  bool open = t.window == top;
  FillBox(image, RECT{0, 0, image.width, h}, kFace);
  FillBox(image, RECT{0, h - 1, image.width, h}, kShadow);
  std::vector<RECT> items = BarItems(top);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = top->menu->items[i];
    RECT box = Offset(items[i], o);
    box.bottom -= 1;
    bool hot = open && static_cast<int>(i) == t.barItem;
    if (hot) FillBox(image, box, kHighlight);
    RECT text{box.left + kPad, box.top, box.right - kPad, box.bottom};
    PaintText(image, text, item.text, hot, (item.flags & (MF_GRAYED | MF_DISABLED)) != 0);
  }
  if (!open) return;
  for (const OpenPopup& p : t.popups) {
    RECT box = Offset(p.box, o);
    FillBox(image, box, kShadow);
    FillBox(image, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, kFace);
    for (std::size_t r = 0; r < p.rows.size(); ++r) {
      const MenuItem& item = p.menu->items[r];
      RECT row = Offset(p.rows[r], o);
      if (item.flags & MF_SEPARATOR) {
        int mid = (row.top + row.bottom) / 2;
        FillBox(image, RECT{row.left + 2, mid, row.right - 2, mid + 1}, kShadow);
        continue;
      }
      bool hot = static_cast<int>(r) == p.hot;
      if (hot) FillBox(image, row, kHighlight);
      if (item.flags & MF_CHECKED) {
        int cy = (row.top + row.bottom) / 2;
        FillBox(image, RECT{row.left + 4, cy - 2, row.left + 9, cy + 3}, hot ? kFace : 0);
      }
      if (item.flags & MF_POPUP) {
        int cy = (row.top + row.bottom) / 2;
        for (int k = 0; k < 4; ++k) {
          FillBox(image, RECT{row.right - 10 + k, cy - 3 + k, row.right - 9 + k, cy + 4 - k}, hot ? kFace : 0);
        }
      }
      RECT text{row.left + kPad + 8, row.top, row.right - kPad - 8, row.bottom};
      PaintText(image, text, item.text, hot, (item.flags & (MF_GRAYED | MF_DISABLED)) != 0);
    }
  }
}
