#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/backend/StopRequest.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"
#include "platform/user/UserState.h"
#include "platform/user/Window.h"

namespace {

bool InRange(UINT msg, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (msg >= lo && msg <= hi); }

// hwnd == -1 asks for messages posted to no window only.
bool MatchesWindow(HWND msgWindow, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(-1)) return msgWindow == nullptr;
  return msgWindow == filter;
}

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

bool IsButtonPress(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDOWN || m == WM_RBUTTONDBLCLK ||
         m == WM_MBUTTONDOWN || m == WM_MBUTTONDBLCLK;
}

// A press in a window whose top-level window is not the active one makes
// that top-level window active (raised, with the keyboard focus) before the
// press is handled, unless the window answers WM_MOUSEACTIVATE with one of
// the no-activate codes: keys, Alt+F4 and the menu keys then go to the
// window the user clicked, not to the one that was active before.
void ActivateOnPress(HWND target, UINT message) {
  constexpr LRESULT kNoActivate = 3, kNoActivateAndEat = 4;
  HWND top = TopLevelOf(target);
  if (!top || top == Live(User().active) || (top->style & WS_DISABLED)) return;
  LRESULT answer = SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, message));
  if (answer == kNoActivate || answer == kNoActivateAndEat) return;
  if (Live(top)) SetActiveWindow(top);
}

MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = User().cursor;
  return m;
}

// Key state as of the input message being taken.
void TakeInputState(const MSG& m) {
  UserState& u = User();
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
    BYTE& k = u.keys[m.wParam & 0xFF];
    if (!(k & 0x80)) k ^= 0x01;
    k |= 0x80;
  } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
    u.keys[m.wParam & 0xFF] &= static_cast<BYTE>(~0x80);
  } else if (IsMouseMessage(m.message) && m.message != WM_MOUSEWHEEL) {
    auto set = [&](int vk, bool down) {
      BYTE& k = u.keys[vk];
      if (down && !(k & 0x80)) k ^= 0x01;
      k = down ? static_cast<BYTE>(k | 0x80) : static_cast<BYTE>(k & ~0x80);
    };
    set(VK_LBUTTON, (m.wParam & MK_LBUTTON) != 0);
    set(VK_RBUTTON, (m.wParam & MK_RBUTTON) != 0);
    set(VK_MBUTTON, (m.wParam & MK_MBUTTON) != 0);
  }
}

// The first window (parents before children) that waits for WM_PAINT.
HWND FindPaintWindow(HWND w, HWND filter) {
  if (!(w->style & WS_VISIBLE)) return nullptr;
  if (w->updatePending && MatchesWindow(w, filter)) return w;
  for (HWND c : w->children) {
    if (HWND p = FindPaintWindow(c, filter)) return p;
  }
  return nullptr;
}

bool FindMessage(MSG& out, HWND filter, UINT lo, UINT hi, bool remove) {
  UserState& u = User();
  PumpBackendInput();
  for (auto it = u.posted.begin(); it != u.posted.end(); ++it) {
    if (!MatchesWindow(it->msg.hwnd, filter) || !InRange(it->msg.message, lo, hi)) continue;
    out = it->msg;
    bool input = it->input;
    if (remove) {
      u.posted.erase(it);
      if (input) {
        TakeInputState(out);
        if (IsMouseMessage(out.message) && !u.capture && Live(out.hwnd)) {
          if (IsButtonPress(out.message)) ActivateOnPress(out.hwnd, out.message);
          SendMessageA(out.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(out.hwnd),
                       MAKELPARAM(HTCLIENT, out.message));
        }
      }
    }
    u.lastMessageTime = out.time;
    return true;
  }
  if (u.quitPosted) {
    out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(u.quitCode), 0);
    if (remove) u.quitPosted = false;
    return true;
  }
  if (InRange(WM_PAINT, lo, hi)) {
    for (HWND t : u.topLevels) {
      if (HWND p = FindPaintWindow(t, filter)) {
        out = Make(p, WM_PAINT, 0, 0);
        return true;
      }
    }
  }
  if (InRange(WM_TIMER, lo, hi)) {
    std::uint32_t now = GetTickCount();
    Timer* best = nullptr;
    for (Timer& t : u.timers) {
      if (!MatchesWindow(t.hwnd, filter) || static_cast<std::int32_t>(now - t.due) < 0) continue;
      if (!best || static_cast<std::int32_t>(t.due - best->due) < 0) best = &t;
    }
    if (best) {
      out = Make(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
      if (remove) best->due = now + best->period;
      u.lastMessageTime = out.time;
      return true;
    }
  }
  return false;
}

// The earliest timer due for this filter; false when there is none.
bool NextTimerDue(HWND filter, std::uint32_t& due) {
  bool have = false;
  for (const Timer& t : User().timers) {
    if (!MatchesWindow(t.hwnd, filter)) continue;
    if (!have || static_cast<std::int32_t>(t.due - due) < 0) due = t.due;
    have = true;
  }
  return have;
}

// Copies the part of `src` that falls in `clip` onto `out`, with the top-left
// of src at (x, y).
void CopyClipped(const GdiSurface& src, GdiSurface& out, int x, int y, const RECT& clip) {
  RECT area{std::max<LONG>(clip.left, x), std::max<LONG>(clip.top, y), std::min<LONG>(clip.right, x + src.width),
            std::min<LONG>(clip.bottom, y + src.height)};
  for (int row = area.top; row < area.bottom; ++row) {
    const std::uint32_t* from = src.Row(row - y) + (area.left - x);
    std::copy(from, from + (area.right - area.left), out.Row(row) + area.left);
  }
}

// Presents a window tree onto its top-level picture. A child's client area
// lies inside its frame; a window with a menu that was given a parent keeps
// its bar above its client area.
void ComposeChildren(HWND parent, GdiSurface& out, int ox, int oy, RECT clip) {
  for (HWND c : parent->children) {
    if (!(c->style & WS_VISIBLE)) continue;
    RECT in = FrameInsets(c->style, c->exStyle, MenuBarHeight(c) != 0);
    int cx = ox + c->rect.left + in.left;
    int cy = oy + c->rect.top + in.top;
    if (int bar = MenuBarHeight(c)) {
      const GdiSurface* barImage = MenuBarImage(c);
      if (!barImage) throw std::bad_alloc();
      CopyClipped(*barImage, out, cx, cy - bar, clip);
    }
    RECT area{std::max<LONG>(clip.left, cx), std::max<LONG>(clip.top, cy),
              std::min<LONG>(clip.right, cx + c->surface.width), std::min<LONG>(clip.bottom, cy + c->surface.height)};
    if (area.left >= area.right || area.top >= area.bottom) continue;
    CopyClipped(c->surface, out, cx, cy, area);
    ComposeChildren(c, out, cx, cy, area);
  }
}

}  // namespace

const GdiSurface* UserComposeWindow(HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w || w->parent) return nullptr;
  // The native window holds the menu bar, when there is one, above the
  // client area.
  int bar = MenuBarHeight(w);
  try {
    w->composed.Resize(w->surface.width, w->surface.height + bar);
    if (bar) {
      const GdiSurface* barImage = MenuBarImage(w);
      if (!barImage) throw std::bad_alloc();
      CopyClipped(*barImage, w->composed, 0, 0, RECT{0, 0, w->composed.width, bar});
    }
    CopyClipped(w->surface, w->composed, 0, bar, RECT{0, bar, w->surface.width, w->surface.height + bar});
    ComposeChildren(w, w->composed, 0, bar, RECT{0, bar, w->surface.width, w->surface.height + bar});
    DrawOpenMenus(w, w->composed, NativeOriginOnScreen(w));
  } catch (const std::bad_alloc&) {
    // The picture or a menu's image could not be had: nothing to show this
    // time.
    return nullptr;
  }
  return &w->composed;
}

void UserFlushPresents() {
  UserState& u = User();
  // Called at every look for a message: when no window waits to be shown,
  // it does nothing (no copy of the list below).
  if (std::none_of(u.topLevels.begin(), u.topLevels.end(), [](HWND t) { return Live(t) && t->presentDirty; })) return;
  // A window whose picture cannot be made or shown for lack of memory stays
  // waiting: it is tried again at the next look.
  for (std::size_t i = 0; i < u.topLevels.size(); ++i) {
    HWND t = u.topLevels[i];
    if (!Live(t) || !t->presentDirty) continue;
    // A window still waiting for its paint is shown once it has painted.
    if (FindPaintWindow(t, nullptr)) continue;
    t->presentDirty = false;
    if (!t->native || !(t->style & WS_VISIBLE)) continue;
    // A window never shown that cannot have its first picture is a program
    // that cannot start for lack of memory: that ends it (as memory that
    // runs out in start-up does), rather than leaving it running unseen.
    const GdiSurface* image = UserComposeWindow(t);
    if (!image) {
      // A window given a parent is shown with it, never on its own.
      if (!t->parent && !t->shownOnce) throw std::bad_alloc();
      if (!t->parent) t->presentDirty = true;
      continue;
    }
    try {
      if (image->width > 0 && image->height > 0) GetBackend().Present(t->native, *image);
      t->shownOnce = true;
    } catch (const std::bad_alloc&) {
      if (!t->shownOnce) throw;
      t->presentDirty = true;
    }
  }
}

namespace {

// How soon a picture that could not be shown is tried again.
constexpr std::uint32_t kPresentRetryMs = 100;

// True when a window's picture is still to be shown after a flush (it
// could not be made for lack of memory): a wait then ends soon, to try again.
bool PresentsWaiting() {
  UserState& u = User();
  return std::any_of(u.topLevels.begin(), u.topLevels.end(), [](HWND t) { return Live(t) && t->presentDirty; });
}

// The earliest timer due for this filter, or a retry of a picture still to
// be shown; false when there is neither.
bool NextWakeDue(HWND filter, std::uint32_t& due) {
  bool timed = NextTimerDue(filter, due);
  if (PresentsWaiting()) {
    const std::uint32_t retry = GetTickCount() + kPresentRetryMs;
    if (!timed || static_cast<std::int32_t>(retry - due) < 0) due = retry;
    timed = true;
  }
  return timed;
}

}  // namespace

// ---- Posting and sending.

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !Live(hwnd)) return FALSE;
  User().posted.push_back(QueuedMessage{Make(hwnd, msg, wParam, lParam), false});
  return TRUE;
}

BOOL RepostMessage(const MSG* msg) {
  if (!msg || (msg->hwnd && !Live(msg->hwnd))) return FALSE;
  User().posted.push_back(QueuedMessage{*msg, false});
  return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(nullptr, msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Live(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(w, msg, wParam, lParam);
}

namespace {
MainWindowQUERY g_mainWindowQuery = nullptr;
}  // namespace

void SetMainWindowQuery(MainWindowQUERY query) { g_mainWindowQuery = query; }

void PostQuitMessage(int exitCode) {
  User().quitPosted = true;
  User().quitCode = exitCode;
}

// ---- Retrieval.

namespace {

void HandleBackendEvent(const BackendEvent& e);

// True while a stop request stands. The first look at it posts WM_QUIT once,
// after the buttons still held are let go (as the headless run's end does),
// so that loops that only peek see it too.
bool TakeStopRequest() {
  if (!StopRequested()) return false;
  UserState& u = User();
  if (!u.stopSeen) {
    u.stopSeen = true;
    BackendEvent quit;
    quit.kind = BackendEvent::Kind::Quit;
    HandleBackendEvent(quit);
  }
  return true;
}

}  // namespace

namespace {

// The look both queue checks make, the backend's input taken in first.
bool PostedMessageFound(BOOL (*test)(const MSG& msg, void* user), void* user) {
  PumpBackendInput();
  const UserState& u = User();
  for (const QueuedMessage& q : u.posted)
    if (test(q.msg, user)) return true;
  return u.quitPosted && test(Make(nullptr, WM_QUIT, static_cast<WPARAM>(u.quitCode), 0), user);
}

}  // namespace

BOOL PostedMessageWaiting(BOOL (*test)(const MSG& msg, void* user), void* user) {
  TakeStopRequest();
  UserFlushPresents();
  if (PostedMessageFound(test, user)) return TRUE;
  GetBackend().EmptyPoll();
  return FALSE;
}

BOOL PostedMessageQueued(BOOL (*test)(const MSG& msg, void* user), void* user) {
  TakeStopRequest();
  return PostedMessageFound(test, user) ? TRUE : FALSE;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  TakeStopRequest();
  UserFlushPresents();
  MSG m{};
  if (FindMessage(m, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) {
    if (msg) *msg = m;
    return TRUE;
  }
  GetBackend().EmptyPoll();
  return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  for (;;) {
    // A stop request ends every loop that waits for messages, however many
    // of them are nested and whatever an inner one did with its WM_QUIT.
    if (TakeStopRequest()) {
      if (msg) *msg = Make(nullptr, WM_QUIT, 0, 0);
      return FALSE;
    }
    UserFlushPresents();
    MSG m{};
    if (FindMessage(m, hwnd, filterMin, filterMax, true)) {
      if (msg) *msg = m;
      return m.message != WM_QUIT;
    }
    // Input the look took itself (a menu opened by a click on the bar) may
    // have changed a window: it shows before the wait, which may be long.
    UserFlushPresents();
    std::uint32_t due = 0;
    bool timed = NextWakeDue(hwnd, due);
    if (!GetBackend().Wait(due, !timed)) {
      // Nothing can ever arrive: end the loop instead of waiting forever.
      std::fprintf(stderr, "qzplayer: nothing left to wait for; ending the message loop\n");
      PostQuitMessage(0);
    }
  }
}

BOOL WaitMessage() {
  if (TakeStopRequest()) return TRUE;
  UserFlushPresents();
  MSG m{};
  if (FindMessage(m, nullptr, 0, 0, false)) return TRUE;
  UserFlushPresents();
  std::uint32_t due = 0;
  bool timed = NextWakeDue(nullptr, due);
  if (!GetBackend().Wait(due, !timed)) PostQuitMessage(0);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD ms, DWORD) {
  constexpr DWORD kWaitTimeout = 258, kWaitFailed = 0xFFFFFFFFu, kInfinite = 0xFFFFFFFFu;
  if (count != 0) return kWaitFailed;
  const bool forever = ms == kInfinite;
  const std::uint32_t end = GetTickCount() + (forever ? 0 : ms);
  for (;;) {
    if (TakeStopRequest()) return count;
    UserFlushPresents();
    MSG m{};
    if (FindMessage(m, nullptr, 0, 0, false)) return count;
    if (!forever && static_cast<std::int32_t>(GetTickCount() - end) >= 0) return kWaitTimeout;
    // Woken by a timer, a picture to show again or the end of the time,
    // whichever comes first; a wake that brings nothing waits on.
    std::uint32_t due = end;
    bool timed = NextWakeDue(nullptr, due);
    if (!forever && (!timed || static_cast<std::int32_t>(end - due) < 0)) due = end;
    if (!GetBackend().Wait(due, forever && !timed)) return kWaitTimeout;
  }
}

BOOL GetInputState() {
  PumpBackendInput();
  for (const QueuedMessage& q : User().posted) {
    if (q.input) return TRUE;
  }
  return FALSE;
}

DWORD GetQueueStatus(UINT flags) {
  // The WM_QUIT of a stop request waits for every loop that looks.
  if (TakeStopRequest()) return MAKELONG(QS_POSTMESSAGE & flags, QS_POSTMESSAGE & flags);
  UserFlushPresents();
  MSG m{};
  if (!FindMessage(m, nullptr, 0, 0, false)) return 0;
  UINT kind = QS_POSTMESSAGE;
  if (m.message == WM_TIMER) kind = QS_TIMER;
  else if (m.message == WM_PAINT) kind = QS_PAINT;
  else if (m.message == WM_MOUSEMOVE) kind = QS_MOUSEMOVE;
  else if (IsMouseMessage(m.message)) kind = QS_MOUSEBUTTON;
  else if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) kind = QS_KEY;
  kind &= flags;
  return MAKELONG(kind, kind);
}

DWORD GetMessageTime() { return User().lastMessageTime; }

DWORD GetCurrentThreadId() { return 1; }

namespace {

// The character a key gives on a US keyboard, or 0.
unsigned CharOfKey(unsigned vk, bool shift, bool caps, bool ctrl) {
  if (vk >= 'A' && vk <= 'Z') {
    if (ctrl) return vk - 'A' + 1;
    bool upper = shift != caps;
    return upper ? vk : vk - 'A' + 'a';
  }
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    static const char shifted[] = ")!@#$%^&*(";
    return shift ? static_cast<unsigned char>(shifted[vk - '0']) : vk;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  switch (vk) {
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_SPACE: return ' ';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
  }
}

}  // namespace

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UserState& u = User();
  bool shift = (u.keys[VK_SHIFT] & 0x80) != 0;
  bool ctrl = (u.keys[VK_CONTROL] & 0x80) != 0;
  bool caps = (u.keys[VK_CAPITAL] & 0x01) != 0;
  unsigned ch = CharOfKey(static_cast<unsigned>(msg->wParam), shift, caps, ctrl);
  if (ch == 0) return FALSE;
  UINT kind = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  QueuedMessage q{Make(msg->hwnd, kind, ch, msg->lParam), false};
  u.posted.push_front(q);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  HWND w = Live(msg->hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(w, msg->message, msg->wParam, msg->lParam);
}

// ---- Timers.

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  UserState& u = User();
  if (hwnd && !Live(hwnd)) return 0;
  // The shortest period the system keeps is 10 ms.
  UINT period = std::max<UINT>(elapse, 10);
  if (!hwnd) {
    auto it = std::find_if(u.timers.begin(), u.timers.end(),
                           [&](const Timer& t) { return !t.hwnd && t.id == id && id != 0; });
    if (it == u.timers.end()) id = u.nextTimerId++;
  }
  for (Timer& t : u.timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = period;
      t.due = GetTickCount() + period;
      t.proc = proc;
      return hwnd ? (id ? id : 1) : id;
    }
  }
  u.timers.push_back(Timer{hwnd, id, period, GetTickCount() + period, proc});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  UserState& u = User();
  auto it = std::find_if(u.timers.begin(), u.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == u.timers.end()) return FALSE;
  u.timers.erase(it);
  return TRUE;
}

void KillWindowTimers(HWND hwnd) {
  UserState& u = User();
  u.timers.erase(std::remove_if(u.timers.begin(), u.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 u.timers.end());
}

// ---- Input from the backend.

namespace {

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  UserState& u = User();
  // A newer pointer position replaces a move still waiting for the same window.
  if (message == WM_MOUSEMOVE && !u.posted.empty()) {
    QueuedMessage& last = u.posted.back();
    if (last.input && last.msg.message == WM_MOUSEMOVE && last.msg.hwnd == hwnd) {
      last.msg = Make(hwnd, message, wParam, lParam);
      return;
    }
  }
  u.posted.push_back(QueuedMessage{Make(hwnd, message, wParam, lParam), true});
}

WPARAM MouseKeyFlags() {
  UserState& u = User();
  WPARAM f = 0;
  if (u.asyncKeys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (u.asyncKeys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (u.asyncKeys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (u.asyncKeys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (u.asyncKeys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

HWND TopLevelOfNative(std::uint32_t native) {
  for (HWND t : User().topLevels) {
    if (t->native == native) return t;
  }
  return nullptr;
}

HWND KeyTarget() {
  UserState& u = User();
  if (Live(u.focus)) return u.focus;
  return Live(u.active);
}

void SetAsync(int vk, bool down) {
  BYTE& k = User().asyncKeys[vk];
  if (down && !(k & 0x80)) {
    k ^= 0x01;
    User().asyncRead[vk] = false;
  }
  k = down ? static_cast<BYTE>(k | 0x80) : static_cast<BYTE>(k & ~0x80);
}

void MouseInput(const BackendEvent& e) {
  UserState& u = User();
  POINT screen{e.x, e.y};
  if (e.window) {
    HWND top = TopLevelOfNative(e.window);
    if (!top) return;
    POINT o = NativeOriginOnScreen(top);
    screen.x += o.x;
    screen.y += o.y;
  }
  u.cursor = screen;
  if (!u.capture && MenuMouseInput(e, screen)) {
    if (e.kind == BackendEvent::Kind::MouseDown || e.kind == BackendEvent::Kind::MouseUp) {
      static const int kButtons[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
      if (e.button >= 1 && e.button <= 3) SetAsync(kButtons[e.button], e.kind == BackendEvent::Kind::MouseDown);
    }
    return;
  }
  using K = BackendEvent::Kind;
  static const UINT kDown[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT kUp[] = {0, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static const UINT kDbl[] = {0, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  static const int kVk[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  int button = (e.button >= 1 && e.button <= 3) ? e.button : 0;
  if ((e.kind == K::MouseDown || e.kind == K::MouseUp) && button == 0) return;
  if (e.kind == K::MouseDown) SetAsync(kVk[button], true);
  if (e.kind == K::MouseUp) SetAsync(kVk[button], false);

  if (e.kind == K::MouseWheel) {
    HWND target = KeyTarget();
    if (!target) return;
    WPARAM wp = MouseKeyFlags() | (static_cast<WPARAM>(static_cast<WORD>(e.wheel * 120)) << 16);
    PostInput(target, WM_MOUSEWHEEL, wp, MAKELPARAM(screen.x, screen.y));
    return;
  }
  HWND target = Live(u.capture);
  if (!target) {
    target = WindowFromPoint(screen);
    // A disabled top-level window (the owner of a modal dialog) takes no input.
    if (!target || (TopLevelOf(target)->style & WS_DISABLED)) return;
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  // Frames and captions belong to the system: no client message there.
  if (!u.capture && (client.x < 0 || client.y < 0 || client.x >= ClientWidth(target) ||
                     client.y >= ClientHeight(target))) {
    return;
  }
  LPARAM lp = MAKELPARAM(client.x, client.y);
  if (e.kind == K::MouseMove) {
    PostInput(target, WM_MOUSEMOVE, MouseKeyFlags(), lp);
    return;
  }
  if (e.kind == K::MouseUp) {
    PostInput(target, kUp[button], MouseKeyFlags(), lp);
    return;
  }
  UINT message = kDown[button];
  std::uint32_t now = GetTickCount();
  bool dbl = !u.lastClickWasDouble && u.lastClickWindow == target && u.lastClickButton == button &&
             now - u.lastClickTime <= GetDoubleClickTime() &&
             std::abs(screen.x - u.lastClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
             std::abs(screen.y - u.lastClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
             (target->cls->wc.style & CS_DBLCLKS);
  if (dbl) message = kDbl[button];
  u.lastClickWasDouble = dbl;
  u.lastClickWindow = target;
  u.lastClickButton = button;
  u.lastClickTime = now;
  u.lastClickPoint = screen;
  PostInput(target, message, MouseKeyFlags(), lp);
}

// A key for the window keys are kept for, or for no window while they are
// kept, waits in the held keys; true when it was kept.
bool HoldKey(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  UserState& u = User();
  if (!u.holdingKeys) return false;
  if (target && (TopLevelOf(target) != u.keysHeldFor || WindowTheKeyCloses(target, message, wParam, lParam)))
    return false;
  u.heldKeys.push_back(HeldKey{Make(nullptr, message, wParam, lParam), u.altAlone, false});
  return true;
}

// Puts the next given key into the queue once the input before it was
// taken, as a key typed then would come: a key that opens a menu is
// answered before the next is read, so the next reaches the menu. A key
// an open menu takes goes no further. True while given keys remain: input
// read later waits behind them.
bool GiveNextHeldKey() {
  UserState& u = User();
  if (!u.keysGivenTo) return false;
  HWND top = TopLevelOf(u.keysGivenTo);
  while (top && !u.heldKeys.empty()) {
    for (const QueuedMessage& q : u.posted)
      if (q.input) return true;
    HeldKey k = u.heldKeys.front();
    u.heldKeys.pop_front();
    if (k.made) {
      if (Live(k.msg.hwnd)) u.posted.push_back(QueuedMessage{k.msg, true});
      return true;
    }
    u.altAlone = k.altAlone;
    const UINT m = k.msg.message;
    if (m != WM_CHAR && MenuKeyInput(static_cast<unsigned>(k.msg.wParam & 0xFF), m == WM_KEYDOWN || m == WM_SYSKEYDOWN))
      continue;
    HWND target = Live(u.focus) && TopLevelOf(u.focus) == top ? u.focus : top;
    PostInput(target, m, k.msg.wParam, k.msg.lParam);
    return true;
  }
  u.heldKeys.clear();
  u.keysGivenTo = nullptr;
  return false;
}

void KeyInput(const BackendEvent& e) {
  UserState& u = User();
  bool down = e.kind == BackendEvent::Kind::KeyDown;
  unsigned vk = e.vk & 0xFF;
  bool wasDown = (u.asyncKeys[vk] & 0x80) != 0;
  SetAsync(static_cast<int>(vk), down);
  // Modifiers the event says are held count as held: one pressed before the
  // window had the keyboard (Alt of an Alt+F4 typed as the window showed)
  // was never seen going down here.
  if (!(e.mods & BackendEvent::kModsUnknown)) {
    static constexpr struct {
      unsigned bit;
      int vk;
    } kModifiers[] = {{BackendEvent::kShift, VK_SHIFT}, {BackendEvent::kControl, VK_CONTROL}, {BackendEvent::kAlt, VK_MENU}};
    for (const auto& m : kModifiers) {
      if (static_cast<int>(vk) != m.vk) SetAsync(m.vk, (e.mods & m.bit) != 0);
    }
  }
  if (down && vk == VK_MENU) {
    if (!wasDown) u.altAlone = true;
  } else if (down) {
    u.altAlone = false;
  }
  if (MenuKeyInput(vk, down)) return;
  bool alt = (u.asyncKeys[VK_MENU] & 0x80) != 0;
  bool ctrl = (u.asyncKeys[VK_CONTROL] & 0x80) != 0;
  // Alt held (or released, for the Alt key itself) and F10 make system keys.
  bool sys = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !down && !ctrl);
  LPARAM lp = 1;
  if (alt || vk == VK_MENU) lp |= 1L << 29;
  if (down && wasDown) lp |= 1L << 30;
  if (!down) lp |= (1L << 30) | (1L << 31);
  lp &= 0xFFFFFFFF;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  HWND target = KeyTarget();
  if (HoldKey(target, message, vk, lp) || !target) return;
  PostInput(target, message, vk, lp);
}

void HandleBackendEvent(const BackendEvent& e) {
  UserState& u = User();
  using K = BackendEvent::Kind;
  switch (e.kind) {
    case K::MouseMove:
    case K::MouseDown:
    case K::MouseUp:
    case K::MouseWheel:
      MouseInput(e);
      break;
    case K::KeyDown:
    case K::KeyUp:
      KeyInput(e);
      break;
    case K::Char: {
      HWND target = KeyTarget();
      if (!HoldKey(target, WM_CHAR, e.ch & 0xFF, 1) && target) PostInput(target, WM_CHAR, e.ch & 0xFF, 1);
      break;
    }
    case K::Close:
      if (HWND top = TopLevelOfNative(e.window)) PostMessageA(top, WM_CLOSE, 0, 0);
      break;
    case K::CloseRequest:
      if (HWND main = g_mainWindowQuery ? g_mainWindowQuery() : nullptr; main && IsWindow(main))
        PostMessageA(main, WM_CLOSE, 0, 0);
      else
        PostQuitMessage(0);
      break;
    case K::Expose:
      if (HWND top = TopLevelOfNative(e.window)) top->presentDirty = true;
      break;
    case K::Moved:
    case K::Resized:
      if (HWND top = TopLevelOfNative(e.window)) NativeWindowChanged(top, e.kind == K::Moved, e.x, e.y);
      break;
    case K::Quit: {
      // Buttons still held are let go first, so loops waiting for a release end.
      for (int button = 1; button <= 3; ++button) {
        static const int kVk[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
        if (u.asyncKeys[kVk[button]] & 0x80) {
          BackendEvent up;
          up.kind = K::MouseUp;
          up.button = button;
          up.x = u.cursor.x;
          up.y = u.cursor.y;
          MouseInput(up);
        }
      }
      PostQuitMessage(0);
      break;
    }
  }
}

}  // namespace

void HoldKeysOf(HWND hwnd) {
  UserState& u = User();
  u.holdingKeys = true;
  u.keysHeldFor = TopLevelOf(hwnd);
}

void GiveHeldKeys(HWND hwnd) {
  UserState& u = User();
  u.holdingKeys = false;
  u.keysHeldFor = nullptr;
  // Keys are read only from the windows of the player from here on.
  UserReleaseKeptNatives();
  HWND top = TopLevelOf(hwnd);
  if (!top || u.heldKeys.empty()) {
    u.heldKeys.clear();
    return;
  }
  // Input already waiting came after the kept keys: it goes in behind them.
  for (auto it = u.posted.begin(); it != u.posted.end();) {
    if (!it->input) {
      ++it;
      continue;
    }
    u.heldKeys.push_back(HeldKey{it->msg, false, true});
    it = u.posted.erase(it);
  }
  u.keysGivenTo = top;
  GiveNextHeldKey();
}

void PumpBackendInput() {
  if (GiveNextHeldKey()) return;
  Backend& b = GetBackend();
  BackendEvent e;
  while (b.PollEvent(e)) HandleBackendEvent(e);
}
