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

// A label as shown: "&x" shows x (underlined: its index goes to *mark, -1
// when there is none) and "&&" shows one '&'.
std::string Shown(const std::string& text, int* mark = nullptr) {
  std::string out;
  if (mark) *mark = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && mark && *mark < 0) *mark = static_cast<int>(out.size());
    }
    out += text[i];
  }
  return out;
}

// Width of a drop-down row: the label, a gap, the hot-key text.
int RowWidth(const MenuItem& item) {
  std::size_t tab = item.text.find('\t');
  if (tab == std::string::npos) return Measure(Shown(item.text));
  return Measure(Shown(item.text.substr(0, tab))) + 24 + Measure(item.text.substr(tab + 1));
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
    int w = (item.flags & MF_SEPARATOR) ? kPad : Measure(Shown(item.text)) + 2 * kPad;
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
  MarkPresentDirty(top);
}

// The pointer rests on row `row` of popup `level`: it becomes the hot row and
// a submenu row opens its submenu beside it. The row already hot keeps the
// submenu it opened (a click on a submenu row comes as a move, then a press
// on the same row); one whose submenu is closed opens it again.
void Hover(std::size_t level, int row) {
  MenuTracking& t = User().menuTracking;
  if (t.popups[level].hot == row && t.popups.size() > level + 1) return;
  t.popups.resize(level + 1);
  OpenPopup& p = t.popups[level];
  bool changed = p.hot != row;
  p.hot = row;
  if (row >= 0) {
    const MenuItem& item = p.menu->items[static_cast<std::size_t>(row)];
    if ((item.flags & MF_POPUP) && item.popup && User().menus.count(item.popup)) {
      RECT r = p.rows[static_cast<std::size_t>(row)];
      OpenPopup sub = LayOut(item.popup, p.box.right - 2, r.top - 2);
      t.popups.push_back(sub);
      changed = true;
    }
  }
  if (changed) MarkPresentDirty(t.window);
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
  int mark = -1;
  std::string label = Shown(text.substr(0, tab), &mark);
  UiTextDraw(dc, box, label.c_str(), static_cast<int>(label.size()), hot, grayed);
  if (mark >= 0) {
    // The access letter is underlined, one pixel above the box's bottom.
    int x0 = box.left + Measure(label.substr(0, static_cast<std::size_t>(mark)));
    int x1 = box.left + Measure(label.substr(0, static_cast<std::size_t>(mark) + 1));
    int y = static_cast<int>(box.bottom) - 3;
    FillBox(image, RECT{x0, y, x1, y + 1}, grayed ? kShadow : hot ? 0xFFFFFF : 0);
  }
  if (tab != std::string::npos) {
    std::string key = text.substr(tab + 1);
    RECT right = box;
    right.left = box.right - Measure(key) - kPad;
    UiTextDraw(dc, right, key.c_str(), static_cast<int>(key.size()), hot, grayed);
  }
  GdiDeleteSurfaceDC(dc);
}

}  // namespace

int MenuBarHeight(HWND w) {
  HWND live = Live(w);
  if (!live || (live->style & WS_CHILD) || !live->menu) return 0;
  return GetSystemMetrics(SM_CYMENU);
}

POINT NativeOriginOnScreen(HWND w) {
  POINT o = ClientOriginOnScreen(w);
  o.y -= MenuBarHeight(w);
  return o;
}

HWND MenuOwnerOf(HWND w) {
  for (HWND p = Live(w); p; p = p->parent) {
    if (MenuBarHeight(p)) return p;
  }
  return TopLevelOf(w);
}

void CloseMenus() {
  MenuTracking& t = User().menuTracking;
  if (Live(t.window)) MarkPresentDirty(t.window);
  t = MenuTracking{};
}

namespace {

RECT BarRect(HWND w) {
  POINT o = NativeOriginOnScreen(w);
  return RECT{o.x, o.y, o.x + ClientWidth(w), o.y + MenuBarHeight(w)};
}

// The window whose bar lies under a screen point: the window under the
// point or one of its parents (a window's bar lies outside its client
// area), else a top-level window's bar.
HWND BarWindowAt(POINT screen) {
  for (HWND w = WindowFromPoint(screen); w; w = w->parent) {
    if (MenuBarHeight(w) && Contains(BarRect(w), screen)) return w;
  }
  for (auto it = User().topLevels.rbegin(); it != User().topLevels.rend(); ++it) {
    if (((*it)->style & WS_VISIBLE) && MenuBarHeight(*it) && Contains(BarRect(*it), screen)) return *it;
  }
  return nullptr;
}

}  // namespace

bool MenuMouseInput(const BackendEvent& e, POINT screen) {
  using K = BackendEvent::Kind;
  MenuTracking& t = User().menuTracking;
  if (t.window && !Live(t.window)) t = MenuTracking{};
  if (!t.window) {
    if (e.kind != K::MouseDown || e.button != 1) return false;
    HWND top = BarWindowAt(screen);
    if (!top || (top->style & WS_DISABLED) || (TopLevelOf(top)->style & WS_DISABLED)) return false;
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
    return true;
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

namespace {

// Items that the keyboard can land on: not separators, not disabled.
bool Selectable(const MenuItem& item) { return !(item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The character after a single '&' in a label, upper-cased; 0 without one.
unsigned Mnemonic(const std::string& text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i + 1]);
    return c >= 'a' && c <= 'z' ? c - 32 : c;
  }
  return 0;
}

// The next selectable item from `from` stepping by `step` (wrapping); -1 when none.
int NextSelectable(const std::vector<MenuItem>& items, int from, int step) {
  int n = static_cast<int>(items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((from + step * k) % n + n) % n;
    if (Selectable(items[static_cast<std::size_t>(i)])) return i;
  }
  return -1;
}

// A bar item chosen from the keyboard: a drop-down opens with its first
// row hot; a plain command is sent at once.
void ChooseBarItem(HWND top, int index) {
  const MenuItem& item = top->menu->items[static_cast<std::size_t>(index)];
  if (!(item.flags & MF_POPUP)) {
    WPARAM id = static_cast<WPARAM>(item.id & 0xFFFF);
    CloseMenus();
    PostMessageA(top, WM_COMMAND, id, 0);
    return;
  }
  OpenBarItem(top, index);
  MenuTracking& t = User().menuTracking;
  if (!t.popups.empty()) {
    int first = NextSelectable(t.popups[0].menu->items, -1, 1);
    if (first >= 0) Hover(0, first);
    t.popups.resize(1);
  }
}

// The row `row` of the deepest drop-down is taken: a command is sent, a
// submenu opens with its first row hot.
void ChooseRow(int row) {
  MenuTracking& t = User().menuTracking;
  HWND top = t.window;
  std::size_t level = t.popups.size() - 1;
  const MenuItem& item = t.popups[level].menu->items[static_cast<std::size_t>(row)];
  if (!Selectable(item)) return;
  if (item.flags & MF_POPUP) {
    t.popups[level].hot = -1;
    Hover(level, row);
    if (t.popups.size() > level + 1) {
      int first = NextSelectable(t.popups[level + 1].menu->items, -1, 1);
      if (first >= 0) Hover(level + 1, first);
    }
    return;
  }
  WPARAM id = static_cast<WPARAM>(item.id & 0xFFFF);
  CloseMenus();
  PostMessageA(top, WM_COMMAND, id, 0);
}

}  // namespace

bool OpenMenuFromKeyboard(HWND top, unsigned ch) {
  HWND w = Live(top);
  if (!w || !MenuBarHeight(w) || (w->style & WS_DISABLED) || !User().menus.count(w->menu)) return false;
  const std::vector<MenuItem>& items = w->menu->items;
  int index = -1;
  if (ch == 0) {
    index = NextSelectable(items, -1, 1);
  } else {
    unsigned want = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
    for (std::size_t i = 0; i < items.size() && index < 0; ++i)
      if (Selectable(items[i]) && Mnemonic(items[i].text) == want) index = static_cast<int>(i);
  }
  if (index < 0) return false;
  ChooseBarItem(w, index);
  return true;
}

bool MenuKeyInput(unsigned vk, bool down) {
  MenuTracking& t = User().menuTracking;
  if (t.window && !Live(t.window)) t = MenuTracking{};
  if (!t.window) return false;
  if (!down) return true;
  HWND top = t.window;
  const std::vector<MenuItem>& bar = top->menu->items;
  switch (vk) {
    case VK_ESCAPE:
    case VK_MENU:
    case VK_F10:
      CloseMenus();
      return true;
    case VK_LEFT:
    case VK_RIGHT: {
      // Inside a submenu, left steps back out of it and right goes into a
      // submenu row; otherwise they move along the bar.
      std::size_t deepest = t.popups.size();
      if (vk == VK_LEFT && deepest > 1) {
        t.popups.resize(deepest - 1);
        MarkPresentDirty(top);
        return true;
      }
      if (vk == VK_RIGHT && deepest > 0) {
        const OpenPopup& p = t.popups[deepest - 1];
        if (p.hot >= 0 && (p.menu->items[static_cast<std::size_t>(p.hot)].flags & MF_POPUP)) {
          ChooseRow(p.hot);
          return true;
        }
      }
      int next = NextSelectable(bar, t.barItem, vk == VK_LEFT ? -1 : 1);
      if (next >= 0 && next != t.barItem && (bar[static_cast<std::size_t>(next)].flags & MF_POPUP))
        ChooseBarItem(top, next);
      return true;
    }
    case VK_UP:
    case VK_DOWN: {
      if (t.popups.empty()) return true;
      std::size_t level = t.popups.size() - 1;
      OpenPopup& p = t.popups[level];
      int row = NextSelectable(p.menu->items, p.hot < 0 && vk == VK_UP ? 0 : p.hot, vk == VK_UP ? -1 : 1);
      if (row >= 0) {
        Hover(level, row);
        t.popups.resize(level + 1);  // a submenu row opens with Right or Enter
      }
      return true;
    }
    case VK_RETURN:
      if (!t.popups.empty() && t.popups.back().hot >= 0) ChooseRow(t.popups.back().hot);
      return true;
    default:
      break;
  }
  // A letter takes the row of the deepest drop-down that names it.
  if (!t.popups.empty() && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))) {
    const OpenPopup& p = t.popups.back();
    for (std::size_t i = 0; i < p.menu->items.size(); ++i) {
      if (Selectable(p.menu->items[i]) && Mnemonic(p.menu->items[i].text) == vk) {
        ChooseRow(static_cast<int>(i));
        break;
      }
    }
  }
  return true;
}

namespace {

// Draws the window's bar into `image`, made as wide as the client area and
// as high as the bar.
void DrawBar(HWND w, GdiSurface& image) {
  int h = MenuBarHeight(w);
  image.Resize(std::max(0, ClientWidth(w)), h);
  if (!h || image.width <= 0) return;
  POINT o = NativeOriginOnScreen(w);
  MenuTracking& t = User().menuTracking;
  bool open = t.window == w;
  FillBox(image, RECT{0, 0, image.width, h}, kFace);
  FillBox(image, RECT{0, h - 1, image.width, h}, kShadow);
  std::vector<RECT> items = BarItems(w);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = w->menu->items[i];
    RECT box = Offset(items[i], o);
    box.bottom -= 1;
    bool hot = open && static_cast<int>(i) == t.barItem;
    if (hot) FillBox(image, box, kHighlight);
    RECT text{box.left + kPad, box.top, box.right - kPad, box.bottom};
    PaintText(image, text, item.text, hot, (item.flags & (MF_GRAYED | MF_DISABLED)) != 0);
  }
}

}  // namespace

void KeepMenuBarImage(HWND w) {
  w = Live(w);
  if (!w) return;
  try {
    GdiSurface fresh;
    DrawBar(w, fresh);
    w->menuBar = std::move(fresh);
  } catch (const std::bad_alloc&) {
  }
}

const GdiSurface* MenuBarImage(HWND w) {
  KeepMenuBarImage(w);
  w = Live(w);
  if (!w || w->menuBar.width != std::max(0, ClientWidth(w)) || w->menuBar.height != MenuBarHeight(w)) return nullptr;
  return &w->menuBar;
}

void DrawOpenMenus(HWND top, GdiSurface& image, POINT o) {
  MenuTracking& t = User().menuTracking;
  if (!Live(t.window) || TopLevelOf(t.window) != top) return;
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
