// The pointer over text frames: the scroll bar's arrows, page areas and
// thumb, and hot text with its response and cursor. The scroll loops read
// the mouse messages themselves until the button is let go; they also end
// when the view loses the capture or its window goes away, so a button-up
// that never comes cannot hold the player.
#include "platform/gdi/Rect.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/User.h"
#include "platform/user/Window.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/LayoutLines.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"

namespace {

// A held arrow scrolls again once this long has passed since the press,
// then once a repeat step: a pass of the scroll loop costs next to nothing
// on the clock (the headless clock moves a millisecond a pass), so the
// repeats are paced by time, not by passes.
constexpr DWORD kRepeatDelayMs = 500;
constexpr DWORD kRepeatStepMs = 50;
// Pressed-arrow bits of the frame's Attr word.
constexpr int kUpArrowBit = 0x02;
constexpr int kDownArrowBit = 0x04;

ShapeTxtFRAME* FrameOf(PlayNODE* node) {
  return node ? dynamic_cast<ShapeTxtFRAME*>(node->GetDrawObject()) : nullptr;
}

struct BarRECTS {
  RECT bar, up, down, thumb, pageUp, pageDown;
};

BarRECTS BarRects(ShapeTxtFRAME* frame) {
  BarRECTS b{};
  frame->GetScrollBarRects(&b.bar, &b.up, &b.down, &b.thumb, &b.pageUp, &b.pageDown);
  return b;
}

bool In(const RECT& r, POINT p) { return PtInRect(&r, p) != 0; }

POINT PointerIn(HWND hwnd) {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  return p;
}

POINT PointOf(const MSG& m) { return POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)}; }

// A scroll loop goes on only while the view holds the mouse.
bool HoldsMouse(HWND hwnd) { return ::IsWindow(hwnd) && ::GetCapture() == hwnd; }

// Reading messages takes a quit whatever the filter: a scroll loop that
// meets one ends and posts it again for the message loop, which would
// otherwise never end.
bool PassOnQuit(bool got, const MSG& m) {
  if (!got || m.message != WM_QUIT) return false;
  PostQuitMessage(static_cast<int>(m.wParam));
  return true;
}

// Where the frame stands against where its lines were laid out (pixels).
// Its lines are laid out where its images are drawn: with its bound
// rectangle at (0, 0), or, for a frame too tall for whole images, at the
// part last rendered; before any, at (0, 0).
POINT LinesShift(ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (holder && RunRecords(holder->m_nLayout)) return FrameLayoutShift(frame);
  const RECT bound = frame->GetBoundRect();
  return POINT{bound.left, bound.top};
}

// The page lines are asked for with the frame moved for the moment to
// where its lines were laid out.
class AtLinesOrigin {
 public:
  explicit AtLinesOrigin(ShapeTxtFRAME* frame) : frame_(frame) {
    const POINT shift = LinesShift(frame);
    dx_ = -shift.x * 8;
    dy_ = -shift.y * 8;
    frame_->Offset(dx_, dy_);
  }
  ~AtLinesOrigin() { frame_->Offset(-dx_, -dy_); }
  AtLinesOrigin(const AtLinesOrigin&) = delete;
  AtLinesOrigin& operator=(const AtLinesOrigin&) = delete;

 private:
  ShapeTxtFRAME* frame_;
  std::int32_t dx_ = 0, dy_ = 0;
};

// The hot-text id under a client point, or -1.
int HotTextIdAt(PlayNODE* node, ShapeTxtFRAME* frame, POINT p) {
  FrameTxtINFO* holder = frame->TextInfo();
  if (!(node->m_nFlags & PN_HOT_TEXT) || !holder) return -1;
  // Without laid-out lines there is nothing under the point.
  if (!RunRecords(holder->m_nLayout)) return -1;
  const POINT shift = LinesShift(frame);
  POINT q{p.x - shift.x, p.y - shift.y};
  if (frame->IsVertical()) {
    // Turned about the origin the lines were laid out and drawn with (the
    // text area's top right inside its margins), so that the point lands on
    // the character drawn under it.
    int top = 0, right = 0;
    FrameTurnOrigin(frame, &top, &right);
    top -= shift.y;
    right -= shift.x;
    q = POINT{right + q.y - top, top + right - q.x};
  }
  LayoutPOS position{};
  // Answers 1 and 2 are points on the right half of a line's last
  // character (before a break, a forced line break or a tab): the character
  // is under the point all the same.
  if (TextPosFromPoint(&position, frame, holder, q.x, q.y, g_pTextDefaults, 0) == 3) return -1;
  return GetHitHotTextId();
}

HotTXT* FindHotText(ShapeTxtFRAME* frame, int id, bool withResponse) {
  ScriptARRAY* all = frame->HotTxtArray;
  for (int i = 0; all && i < all->GetSize(); ++i) {
    auto* hot = dynamic_cast<HotTXT*>(all->GetObjectAt(i));
    if (hot && hot->ID == id && (!withResponse || hot->Feedback)) return hot;
  }
  return nullptr;
}

// The scrolled frame's images made again and the window brought up to date
// (the scroll invalidated the frame, a pressed look its arrow).
void Refresh(PlayFRAME& view, PlayNODE* node, const RECT* arrow) {
  view.LoadNodeImages(node, 0);
  if (arrow) ::InvalidateRect(view.m_hWnd, arrow, FALSE);
  ::UpdateWindow(view.m_hWnd);
}

// Holding a scroll arrow: one line at the press; after half a second one
// more at every pass while the pointer stays on the arrow, which looks
// pressed only while the pointer is on it. After the release a second press
// on the arrow within the double-click time scrolls again; a press
// elsewhere, the time passing or the pointer leaving the arrow ends the loop.
// When the window goes away, view, node and frame go with it: the loop
// returns at once.
void HoldArrow(PlayFRAME& view, PlayNODE* node, ShapeTxtFRAME* frame, const RECT& arrow, int delta, POINT p) {
  const HWND hwnd = view.m_hWnd;
  const int bit = delta < 0 ? kUpArrowBit : kDownArrowBit;
  frame->Attr |= bit;
  DWORD pressed = GetTickCount();
  DWORD repeated = pressed;
  view.ScrollTextFrame(node, delta);
  Refresh(view, node, &arrow);
  if (!::IsWindow(hwnd)) return;
  bool held = true;
  DWORD released = 0;
  POINT pointer = p;
  while (HoldsMouse(hwnd)) {
    MSG m{};
    const bool got = PeekMessageA(&m, hwnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) != 0;
    if (!::IsWindow(hwnd)) return;
    if (PassOnQuit(got, m)) break;
    bool changed = false;
    if (got && m.message == WM_LBUTTONUP && held) {
      held = false;
      released = GetTickCount();
      frame->Attr &= ~bit;
      changed = true;
    } else if (got && (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONDBLCLK) && !held) {
      if (!In(arrow, PointOf(m))) break;
      held = true;
      frame->Attr |= bit;
      pressed = repeated = GetTickCount();
      view.ScrollTextFrame(node, delta);
      changed = true;
    } else if (got && m.message == WM_MOUSEMOVE) {
      pointer = PointerIn(hwnd);
    }
    const DWORD now = GetTickCount();
    if (!held) {
      if (changed) Refresh(view, node, &arrow);
      if (!::IsWindow(hwnd)) return;
      if (now - released > GetDoubleClickTime() || !In(arrow, pointer)) break;
      continue;
    }
    const bool on = In(arrow, pointer);
    if (on != ((frame->Attr & bit) != 0)) {
      frame->Attr ^= bit;
      changed = true;
    }
    if (on && now - pressed > kRepeatDelayMs && now - repeated >= kRepeatStepMs) {
      repeated = now;
      if (view.ScrollTextFrame(node, delta)) changed = true;
    }
    if (changed) Refresh(view, node, &arrow);
    if (!::IsWindow(hwnd)) return;
  }
  if (::GetCapture() == hwnd) ReleaseCapture();
  if (frame->Attr & bit) {
    frame->Attr &= ~bit;
    Refresh(view, node, &arrow);
  }
}

// Dragging the thumb: every move inside the bar shows the line under the
// thumb's centre, kept where it was taken relative to the pointer.
void DragThumb(PlayFRAME& view, PlayNODE* node, ShapeTxtFRAME* frame, const RECT& thumb, POINT p) {
  const HWND hwnd = view.m_hWnd;
  const POINT offset{(thumb.left + thumb.right) / 2 - p.x, (thumb.top + thumb.bottom) / 2 - p.y};
  while (HoldsMouse(hwnd)) {
    MSG m{};
    const bool got = PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) != 0;
    if (!::IsWindow(hwnd)) return;
    if (PassOnQuit(got, m)) break;
    if (!got) continue;
    if (m.message == WM_LBUTTONUP) break;
    if (m.message != WM_MOUSEMOVE) continue;
    const POINT at = PointerIn(hwnd);
    if (!In(BarRects(frame).bar, at)) continue;
    const int line = frame->LineFromScrollPos(at.x + offset.x, at.y + offset.y);
    if (line != frame->StartLine && view.ScrollTextFrame(node, line - frame->StartLine)) Refresh(view, node, nullptr);
    if (!::IsWindow(hwnd)) return;
  }
  if (::GetCapture() == hwnd) ReleaseCapture();
}

// Pressing a page area: one page at once, and from half a second on one
// more at every pass while the pointer stays in the same area.
void HoldPageArea(PlayFRAME& view, PlayNODE* node, ShapeTxtFRAME* frame, bool up, POINT p) {
  const HWND hwnd = view.m_hWnd;
  auto page = [&] {
    int line;
    {
      AtLinesOrigin origin(frame);
      line = up ? frame->PageUpLine() : frame->PageDownLine();
    }
    if (line >= 0 && line != frame->StartLine && view.ScrollTextFrame(node, line - frame->StartLine))
      Refresh(view, node, nullptr);
  };
  page();
  if (!::IsWindow(hwnd)) return;
  const DWORD first = GetTickCount();
  DWORD repeated = first;
  POINT pointer = p;
  while (HoldsMouse(hwnd)) {
    MSG m{};
    const bool got = PeekMessageA(&m, hwnd, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE) != 0;
    if (!::IsWindow(hwnd)) return;
    if (PassOnQuit(got, m) || (got && m.message == WM_LBUTTONUP)) break;
    if (got && m.message == WM_MOUSEMOVE) pointer = PointerIn(hwnd);
    const DWORD now = GetTickCount();
    if (now - first < kRepeatDelayMs || now - repeated < kRepeatStepMs) continue;
    repeated = now;
    const BarRECTS b = BarRects(frame);
    if (In(up ? b.pageUp : b.pageDown, pointer)) page();
    if (!::IsWindow(hwnd)) return;
  }
  if (::GetCapture() == hwnd) ReleaseCapture();
}

}  // namespace

int PlayFRAME::ClickHotText(PlayNODE* node, POINT p) {
  ShapeTxtFRAME* frame = FrameOf(node);
  if (!frame || !node->m_nInteractEnabled) return 0;
  // Events, page timers and node freeing stay off through the scroll loops
  // and the hot-text response.
  PlayFlagsOFF off(this, PlayFlagsOFF::kEventsTimersRelease);
  const BarRECTS b = BarRects(frame);
  if (In(b.up, p) || In(b.down, p)) {
    HoldArrow(*this, node, frame, In(b.up, p) ? b.up : b.down, In(b.up, p) ? -1 : 1, p);
  } else if (In(b.thumb, p)) {
    DragThumb(*this, node, frame, b.thumb, p);
  } else if (In(b.pageUp, p) || In(b.pageDown, p)) {
    HoldPageArea(*this, node, frame, In(b.pageUp, p), p);
  } else {
    const int id = HotTextIdAt(node, frame, p);
    HotTXT* hot = id >= 0 ? FindHotText(frame, id, true) : nullptr;
    if (!hot) return 0;
    RunResponse(hot->Feedback.get(), node->m_pLayer, node);
    return 2;
  }
  return 1;
}

int PlayFRAME::IsOnHotText(PlayNODE* node, POINT p) {
  ShapeTxtFRAME* frame = FrameOf(node);
  if (!frame || !node->m_nInteractEnabled) return 0;
  const int id = HotTextIdAt(node, frame, p);
  return id >= 0 && FindHotText(frame, id, false) ? 1 : 0;
}

int PlayFRAME::ScrollTextFrame(PlayNODE* node, int delta) {
  ShapeTxtFRAME* frame = FrameOf(node);
  if (!frame || !frame->ScrollLines(delta, 0)) return 0;
  const RECT box = DrawObjectBoundRect(frame);
  ::InvalidateRect(m_hWnd, &box, FALSE);
  return 1;
}
