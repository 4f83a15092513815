/*
 * Hands out DCs that draw on window surfaces and tracks the area of a window still to be painted.
 * InvalidateRect grows that area, BeginPaint takes and clears it during WM_PAINT, and EndPaint
 * releases the DC, which marks the window for presenting. The shared dcs map ties a DC to its
 * window, or to null for the screen. A BeginPaint that returned a DC needs its EndPaint, or the
 * backend's showing stays open.
 */
#include <algorithm>

#include "platform/gdi/DeviceContext.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/UserState.h"

namespace {

// Inverted counts as empty too: Intersect of the spans 0..10 and 20..30 gives left 20, right 10.
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The result is the bounding box, gaps included. Empty inputs are skipped so that a zero rectangle
// doesn't stretch it to the origin.
RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

HDC WindowDC(HWND w) {
  HDC dc = GdiCreateSurfaceDC(&w->surface);
  if (dc) User().dcs[dc] = w;
  return dc;
}

}  // namespace

HDC GetDC(HWND hwnd) {
  UserState& u = User();
  if (!hwnd) {
    SIZE s = GetBackend().ScreenSize();
    if (u.screen.width != s.cx || u.screen.height != s.cy) u.screen.Resize(s.cx, s.cy);
    HDC dc = GdiCreateSurfaceDC(&u.screen);
    // Null marks the screen, so ReleaseDC finds the DC but has no window to present.
    if (dc) u.dcs[dc] = nullptr;
    return dc;
  }
  HWND w = Live(hwnd);
  return w ? WindowDC(w) : nullptr;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

// The window comes from the map, not from the caller. A DC not in it, such as one already
// released, gives 0 and is left alone.
int ReleaseDC(HWND, HDC dc) {
  UserState& u = User();
  auto it = u.dcs.find(dc);
  if (it == u.dcs.end()) return 0;
  HWND w = it->second;
  u.dcs.erase(it);
  GdiDeleteSurfaceDC(dc);
  if (w) MarkPresentDirty(w);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  auto it = User().dcs.find(dc);
  return it == User().dcs.end() ? nullptr : it->second;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  HWND w = Live(hwnd);
  if (!w || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  RECT client{0, 0, ClientWidth(w), ClientHeight(w)};
  RECT paint = w->updatePending ? Intersect(w->update, client) : RECT{0, 0, 0, 0};
  if (Empty(paint)) paint = RECT{0, 0, 0, 0};
  bool erase = w->eraseNeeded;
  // Cleared before WM_ERASEBKGND is sent, so an area the handler invalidates stays pending for the
  // next paint.
  w->updatePending = false;
  w->eraseNeeded = false;
  w->update = RECT{0, 0, 0, 0};
  GetBackend().ShowingBegins();
  HDC dc = WindowDC(w);
  if (!dc) {
    GetBackend().ShowingEnds();
    return nullptr;
  }
  GdiSetSurfaceDCLimit(dc, &paint);
  ps->hdc = dc;
  ps->rcPaint = paint;
  ps->fErase = TRUE;
  if (erase && !Empty(paint)) ps->fErase = SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // A BeginPaint that got no DC left hdc null and already ended the showing, which must not end
  // twice.
  if (!ps || !ps->hdc) return FALSE;
  ReleaseDC(hwnd, ps->hdc);
  GetBackend().ShowingEnds();
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  UserState& u = User();
  if (!hwnd) {
    for (HWND t : u.topLevels) InvalidateRect(t, nullptr, erase);
    return TRUE;
  }
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  RECT client{0, 0, ClientWidth(w), ClientHeight(w)};
  RECT r = rect ? Intersect(*rect, client) : client;
  if (Empty(r)) return TRUE;
  w->update = w->updatePending ? Union(w->update, r) : r;
  w->updatePending = true;
  if (erase) w->eraseNeeded = true;
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  if (!w->updatePending) return TRUE;
  if (!rect) {
    w->updatePending = false;
    w->eraseNeeded = false;
    w->update = RECT{0, 0, 0, 0};
    return TRUE;
  }
  // The update area is kept as one rectangle: a validated rectangle that
  // covers it ends it, one that covers a whole side trims it.
  RECT& up = w->update;
  RECT v = *rect;
  bool spansX = v.left <= up.left && v.right >= up.right;
  bool spansY = v.top <= up.top && v.bottom >= up.bottom;
  if (spansX && spansY) {
    w->updatePending = false;
    w->eraseNeeded = false;
    up = RECT{0, 0, 0, 0};
  } else if (spansX && v.top <= up.top && v.bottom > up.top) {
    // Update 0,0,100,100 less 0,0,100,40 leaves 0,40,100,100; a corner or a middle strip trims
    // nothing, so the whole area is painted again.
    up.top = v.bottom;
  } else if (spansX && v.bottom >= up.bottom && v.top < up.bottom) {
    up.bottom = v.top;
  } else if (spansY && v.left <= up.left && v.right > up.left) {
    up.left = v.right;
  } else if (spansY && v.right >= up.right && v.left < up.right) {
    up.right = v.left;
  }
  if (w->updatePending && Empty(up)) {
    w->updatePending = false;
    w->eraseNeeded = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->updatePending ? w->update : RECT{0, 0, 0, 0};
  if (erase && w->updatePending && w->eraseNeeded) {
    // The caller asked for the background to be erased now.
    HDC dc = WindowDC(w);
    if (dc) {
      GdiSetSurfaceDCLimit(dc, &w->update);
      // Once the handler has erased, the flag drops so that BeginPaint won't ask again; the area
      // itself stays pending.
      if (SendMessageA(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)) w->eraseNeeded = false;
      ReleaseDC(w, dc);
    }
  }
  return w->updatePending ? TRUE : FALSE;
}

// Paints at once, past the queue. A hidden window keeps its area pending.
BOOL UpdateWindow(HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  if (w->updatePending && IsWindowVisible(w)) SendMessageA(w, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  HWND w = hwnd ? Live(hwnd) : GetDesktopWindow();
  if (!w) return FALSE;
  // A region stands for its whole window: the update area is a rectangle.
  const RECT* area = region ? nullptr : rect;
  std::vector<HWND> targets;
  if (w == User().desktop) {
    targets = User().topLevels;
  } else {
    targets.push_back(w);
  }
  for (HWND t : targets) {
    if (flags & RDW_INVALIDATE) InvalidateRect(t, area, (flags & RDW_ERASE) ? TRUE : FALSE);
    if (flags & RDW_VALIDATE) ValidateRect(t, area);
    if (flags & RDW_ALLCHILDREN) {
      for (HWND c : std::vector<HWND>(t->children)) {
        // Children are marked whole and without the update flags, so nothing paints until this
        // subtree is marked.
        RedrawWindow(c, nullptr, nullptr, flags & ~static_cast<UINT>(RDW_UPDATENOW | RDW_ERASENOW));
      }
    }
    if ((flags & RDW_UPDATENOW) && Live(t)) {
      UpdateWindow(t);
      if (flags & RDW_ALLCHILDREN) {
        // Walks a copy, since a WM_PAINT handler may create or destroy children. The parent has
        // painted by now, so children draw after it.
        for (HWND c : std::vector<HWND>(t->children)) {
          if (Live(c)) RedrawWindow(c, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
      }
    }
  }
  return TRUE;
}

BOOL UserShowBitmapInWindow(HWND hwnd, HBITMAP bitmap) {
  HWND w = Live(hwnd);
  return w ? GdiShowBitmapOnSurface(&w->surface, bitmap) : FALSE;
}

// The pointer reaches into the window, so it is good only while the window lives.
GdiSurface* UserWindowSurface(HWND hwnd) {
  HWND w = Live(hwnd);
  return w ? &w->surface : nullptr;
}
