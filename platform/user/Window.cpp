/*
 * Keeps the tree of windows and runs their life: classes, creation, destruction, geometry,
 * stacking, text, focus and activation, all in the one UserState that User() returns. Handles
 * given by callers are checked with Live against the set of live windows before their records are
 * read. A change is made in the record first and then passed on to the backend's native window,
 * which only top-level windows have, and to the program through sent messages. A message handler
 * may destroy the window it is called for, so a record must be checked with Live again after a
 * message before it is used.
 */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "platform/afx/CodePage.h"
#include "platform/gdi/Blit.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/user/Controls.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "platform/user/Message.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"
#include "platform/user/UserState.h"

namespace {

// The cast to unsigned char matters: std::toupper is undefined for negative values, which title
// bytes above 0x7F are where char is signed. A null name gives an empty key.
std::string UpperName(LPCSTR name) {
  std::string s = name ? name : "";
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes a name or an atom, as Win32 callers may pass either in the same pointer. Names are looked
// up by their upper-case key, so "Edit" and "EDIT" are one class; atoms are not in the key and
// need a walk over all classes.
std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  UserState& u = User();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name));
    for (auto& [key, cls] : u.classes) {
      if (cls->atom == atom) return cls;
    }
    return nullptr;
  }
  auto it = u.classes.find(UpperName(name));
  if (it == u.classes.end()) {
    std::string key = UpperName(name);
    // The control classes are registered when one of them is first asked for by name, and the
    // second find then picks up the new entry. Looking one up by atom does not set this off.
    if (key == "STATIC" || key == "BUTTON" || key == "EDIT") {
      UserRegisterControlClasses();
      it = u.classes.find(key);
    }
  }
  return it == u.classes.end() ? nullptr : it->second;
}

void RemoveFrom(std::vector<HWND>& list, HWND hwnd) {
  list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
}

// Top-most windows stay above the others.
void InsertTopLevel(HWND hwnd, bool atTop) {
  // The list runs bottom first and keeps the top-most windows as one block at its end. A normal
  // window put on top goes just before that block: C put on top of A, B, T (T top-most) gives A,
  // B, C, T. A top-most window put at the bottom goes to the start of the block, not of the list.
  // Removing hwnd first lets the same call place a new window and restack an old one.
  UserState& u = User();
  RemoveFrom(u.topLevels, hwnd);
  bool topmost = (hwnd->exStyle & WS_EX_TOPMOST) != 0;
  if (atTop) {
    auto pos = u.topLevels.end();
    if (!topmost) {
      pos = std::find_if(u.topLevels.begin(), u.topLevels.end(),
                         [](HWND w) { return (w->exStyle & WS_EX_TOPMOST) != 0; });
    }
    u.topLevels.insert(pos, hwnd);
  } else {
    auto pos = u.topLevels.begin();
    if (topmost) {
      pos = std::find_if(u.topLevels.begin(), u.topLevels.end(),
                         [](HWND w) { return (w->exStyle & WS_EX_TOPMOST) != 0; });
    }
    u.topLevels.insert(pos, hwnd);
  }
}

bool Visible(const HWND__* w) { return (w->style & WS_VISIBLE) != 0; }

// A window shows when it and all its parents are visible.
bool ShownOnScreen(HWND hwnd) {
  for (HWND w = hwnd; w; w = w->parent) {
    if (!Visible(w)) return false;
  }
  return true;
}

NativeWindowSpec SpecOf(HWND w) {
  NativeWindowSpec spec;
  POINT origin = NativeOriginOnScreen(w);
  spec.x = origin.x;
  spec.y = origin.y;
  spec.width = std::max(1, ClientWidth(w));
  spec.height = std::max(1, ClientHeight(w) + MenuBarHeight(w));
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask is compared; a
  // window with only a border must not count as having a title bar.
  spec.decorated = (w->style & WS_CAPTION) == WS_CAPTION;
  spec.resizable = (w->style & WS_THICKFRAME) != 0;
  spec.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  spec.takesInput = (w->style & WS_DISABLED) == 0;
  spec.title = TitleBytesToUtf8(w->text);
  return spec;
}

// Shows a top-level window's native window; once it shows (and, where no
// window manager hands the keyboard around, has the keyboard) the native
// windows left showing for the keyboard's sake go.
void ShowNative(HWND w) {
  GetBackend().ShowNativeWindow(w->native, true);
  UserReleaseKeptNatives();
}

// Does nothing for a window that has a native window already, lives inside another or is the
// desktop. An id of 0 stands for no native window, which is why callers test it before they call
// the backend.
void MakeNative(HWND w) {
  if (w->native || w->parent || w == User().desktop) return;
  w->native = GetBackend().CreateNativeWindow(SpecOf(w));
  if (w->native && Visible(w)) ShowNative(w);
}

void DropNative(HWND w) {
  if (!w->native) return;
  GetBackend().DestroyNativeWindow(w->native);
  w->native = 0;
}

// The native window covers the client area and the menu bar, not the frame in w->rect. It is kept
// at least 1 by 1 even when the client area is empty.
void SyncNativeRect(HWND w) {
  if (!w->native) return;
  POINT origin = NativeOriginOnScreen(w);
  GetBackend().SetNativeWindowRect(w->native, origin.x, origin.y, std::max(1, ClientWidth(w)),
                                   std::max(1, ClientHeight(w) + MenuBarHeight(w)));
}

// Pixels of one window's surface at most (128 MB, more than the largest
// screens show): a window is never given a surface larger than this.
constexpr std::int64_t kMaxSurfacePixels = std::int64_t{1} << 25;

// Resizes the client surface, keeping what overlaps; false, with the
// surface as it was, when the size is past the bound or its pixels cannot
// be had.
bool ResizeSurface(HWND w) {
  int width = std::max(0, ClientWidth(w));
  int height = std::max(0, ClientHeight(w));
  if (w->surface.width == width && w->surface.height == height) return true;
  // One factor is widened before multiplying, so that large sides cannot overflow int. The bound
  // is 33,554,432 pixels: 8192 by 4096 just fits, 8192 by 4097 is refused.
  if (static_cast<std::int64_t>(width) * height > kMaxSurfacePixels) return false;
  GdiSurface fresh;
  // The new pixels are had in a separate surface before the old one is touched, so running out of
  // memory here leaves the window with its picture and size unchanged.
  try {
    fresh.Resize(width, height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The surface stays tied to the bitmap it may show (it keeps its own
  // pixels until the next copy of the whole of it).
  w->surface.KeepShownPixels();
  int cw = std::min(width, w->surface.width);
  int ch = std::min(height, w->surface.height);
  // Rows are copied one by one because the two surfaces differ in width. Going from 100 by 50 to
  // 80 by 60 copies the first 80 pixels of 50 rows.
  for (int y = 0; y < ch; ++y) std::memcpy(fresh.Row(y), w->surface.Row(y), sizeof(std::uint32_t) * cw);
  w->surface.pixels = std::move(fresh.pixels);
  w->surface.width = width;
  w->surface.height = height;
  // The picture a top-level window is shown from, and its bar, are had now
  // too, so that showing the window later needs no memory of its own (they
  // are made again when showing it finds them the wrong size).
  if (!w->parent) {
    try {
      w->composed.Resize(width, height + MenuBarHeight(w));
    } catch (const std::bad_alloc&) {
    }
  }
  if (MenuBarHeight(w)) KeepMenuBarImage(w);
  return true;
}

// Takes the focus and the mouse capture away from hwnd and everything inside it, for a window
// being hidden, disabled or destroyed. The focus is cleared before WM_KILLFOCUS is sent, so the
// handler finds no focus window, and a focus it sets itself is not wiped afterwards.
void FocusLostInside(HWND hwnd) {
  UserState& u = User();
  if (u.focus && (u.focus == hwnd || IsChild(hwnd, u.focus))) {
    HWND old = u.focus;
    u.focus = nullptr;
    if (Live(old)) SendMessageA(old, WM_KILLFOCUS, 0, 0);
  }
  if (u.capture && (u.capture == hwnd || IsChild(hwnd, u.capture))) ReleaseCapture();
}

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

DWORD NewWindowId() {
  UserState& u = User();
  DWORD id = u.nextWindowId;
  // Ids go up by 2 and skip 0, which stands for no window: after 0xFFFFFFFE the sum wraps to 0 and
  // the next id is 2.
  u.nextWindowId = id + 2 ? id + 2 : 2;
  return id;
}

}  // namespace

// ---- Shared helpers.

UserState& User() {
  // Built on first use. UserResetState rebuilds the object in this same storage, so references to
  // it stay usable across a reset.
  static UserState state;
  return state;
}

// Looks the address up in the set without reading through it, so a handle whose record has been
// deleted gives null instead of a read of freed memory.
HWND__* Live(HWND hwnd) {
  if (!hwnd) return nullptr;
  UserState& u = User();
  return u.windows.count(hwnd) ? hwnd : nullptr;
}

HWND TopLevelOf(HWND hwnd) {
  HWND w = Live(hwnd);
  while (w && w->parent) w = w->parent;
  return w;
}

RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  RECT r{0, 0, 0, 0};
  int frame = 0;
  // One frame width is chosen, with the sizing frame taking precedence over the dialog frame and
  // that over the thin border. As WS_CAPTION includes WS_DLGFRAME, a captioned window without a
  // sizing frame gets the dialog frame's width.
  if (style & WS_THICKFRAME) {
    frame = GetSystemMetrics(SM_CXFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frame = GetSystemMetrics(SM_CXDLGFRAME);
  } else if (style & WS_BORDER) {
    frame = GetSystemMetrics(SM_CXBORDER);
  }
  r.left = r.top = r.right = r.bottom = frame;
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  if (exStyle & WS_EX_CLIENTEDGE) {
    r.left += 2;
    r.top += 2;
    r.right += 2;
    r.bottom += 2;
  }
  return r;
}

// A window with WS_CHILD has no bar and so no inset for one. The test is on the style, not on the
// parent: a window moved inside another by SetParent keeps its style, and with it the space for
// its bar.
static RECT InsetsOf(const HWND__* w) {
  return FrameInsets(w->style, w->exStyle, w->menu != nullptr && !(w->style & WS_CHILD));
}

// The window rectangle less its insets, never below zero: 200 wide with 4 on each side leaves 192,
// and 6 wide leaves 0 rather than -2.
static SIZE ClientSizeOf(const HWND__* w) {
  const RECT in = InsetsOf(w);
  return SIZE{std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right),
              std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom)};
}

int ClientWidth(const HWND__* w) { return ClientSizeOf(w).cx; }

int ClientHeight(const HWND__* w) { return ClientSizeOf(w).cy; }

// Adds up position and insets from the window to its top-level window, since each rect counts from
// its parent's client area. A frameless child at (10, 20) in a top-level window at (100, 100) with
// insets 4 and 23 has its client origin at (114, 143). A handle that names no window gives (0, 0).
POINT ClientOriginOnScreen(HWND hwnd) {
  POINT p{0, 0};
  for (HWND w = Live(hwnd); w; w = w->parent) {
    RECT in = InsetsOf(w);
    p.x += w->rect.left + in.left;
    p.y += w->rect.top + in.top;
  }
  return p;
}

// The flag goes on the top-level window because a child is shown only as part of that window's
// composed picture.
void MarkPresentDirty(HWND hwnd) {
  HWND top = TopLevelOf(hwnd);
  if (top) top->presentDirty = true;
}

// ---- Classes.

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // Gives 0 for a missing name or procedure, for an atom in place of a name, for an empty name,
  // and for a name already taken in any letter case.
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  UserState& u = User();
  std::string key = IS_INTRESOURCE(wc->lpszClassName) ? std::string() : UpperName(wc->lpszClassName);
  if (key.empty() || u.classes.count(key)) return 0;
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->atom = u.nextAtom++;
  cls->wc = *wc;
  cls->wc.lpszClassName = nullptr;  // the record keeps its own copy of the name
  cls->wc.lpszMenuName = nullptr;
  u.classes[key] = cls;
  return cls->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::shared_ptr<WindowClass> cls = FindClass(className);
  if (!cls) return FALSE;
  UserState& u = User();
  // Windows share the class record by pointer, so comparing pointers finds the class's windows;
  // while one exists the class stays registered.
  for (HWND w : u.windows) {
    if (w->cls == cls) return FALSE;
  }
  u.classes.erase(UpperName(cls->name.c_str()));
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
  std::shared_ptr<WindowClass> cls = FindClass(className);
  if (!cls) return FALSE;
  if (out) {
    *out = cls->wc;
    // The name is lent, not copied: it points into the class record and is good only while that
    // record lives. The menu name is null, as registration cleared it.
    out->lpszClassName = cls->name.c_str();
  }
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  HWND w = Live(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // One byte is kept for the terminator: "STATIC" into a buffer of 4 gives "STA" and returns 3.
  int n = static_cast<int>(std::min<std::size_t>(w->cls->name.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, w->cls->name.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

// ---- Creation and destruction.

void UserSetCreateHook(UserCreateHook hook, void* context) {
  User().createHook = hook;
  User().createHookContext = context;
}

// Records the window without WS_VISIBLE, links it into its parent or the top-level list, runs the
// create hook, then sends WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE and shows the window last.
// The native window is made only after WM_NCCREATE is accepted, so a refusal there makes none.
// FALSE from WM_NCCREATE or -1 from WM_CREATE destroys the window and gives null; so does a
// handler that destroys it.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  UserState& u = User();
  std::shared_ptr<WindowClass> cls = FindClass(className);
  bool child = (style & WS_CHILD) != 0;
  HWND parentLive = Live(parent);
  if (!cls || (child && !parentLive)) {
    // The hook was set for this window; left in place, it would run for the next window created,
    // which it was not meant for.
    u.createHook = nullptr;
    return nullptr;
  }
  // A default x sets y as well, and a default width replaces the height with 480, whatever the
  // caller passed for them.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = 640;
    height = 480;
  }
  HWND w = new HWND__;
  w->id = NewWindowId();
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // WS_VISIBLE is held back until the end, so that ShowWindow sees a real change and sends
  // WM_SHOWWINDOW, shows the native window and invalidates the client area.
  w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
  w->exStyle = exStyle;
  w->instance = instance;
  if (child) {
    w->parent = parentLive;
    // For a child the menu argument is its control id, kept as a window word. For the others it is
    // a menu handle, taken only when it names a live menu.
    w->words[GWL_ID] = static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu));
  } else {
    // An owner has to be a top-level window, so a child given as the parent stands for the
    // top-level window around it.
    w->owner = TopLevelOf(parentLive);
    if (menu && u.menus.count(menu)) w->menu = menu;
  }
  w->rect = RECT{x, y, x + width, y + height};
  w->text = windowName ? windowName : "";
  u.windows.insert(w);
  if (child) {
    parentLive->children.push_back(w);
  } else {
    InsertTopLevel(w, true);
  }
  // A window too large for a surface starts empty.
  if (!ResizeSurface(w)) w->rect = RECT{x, y, x, y};

  // The hook is cleared before it runs, so it serves one window and is not set off again by
  // windows created inside it. It comes before the first message, so what it changes in the
  // window, such as the procedure, already holds for WM_NCCREATE.
  if (u.createHook) {
    UserCreateHook hook = u.createHook;
    void* context = u.createHookContext;
    u.createHook = nullptr;
    u.createHookContext = nullptr;
    hook(w, context);
  }

  CREATESTRUCTA cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  // The handlers get the style and size as asked for, WS_VISIBLE included, though the record does
  // not have that bit yet.
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (!SendMessageA(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyWindow(w);
    return nullptr;
  }
  if (!Live(w)) return nullptr;
  if (!child) MakeNative(w);
  if (SendMessageA(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  if (!Live(w)) return nullptr;
  SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(w), ClientHeight(w)));
  SendMessageA(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + InsetsOf(w).left, w->rect.top + InsetsOf(w).top));
  if (Live(w) && (style & WS_VISIBLE)) ShowWindow(w, SW_SHOW);
  return Live(w);
}

// Tears down in a fixed order: owned windows, hiding, focus and capture, WM_DESTROY, children,
// timers, WM_NCDESTROY, then the links from other records, and the record itself last. During
// WM_DESTROY the children can therefore still be used, while at WM_NCDESTROY those the window had
// have been destroyed.
BOOL DestroyWindow(HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w || w == User().desktop) return FALSE;
  // A handler called during the teardown may ask for the same window to be destroyed again. The
  // flag answers that with TRUE; without it the teardown would start a second time and the record
  // be deleted twice.
  if (w->destroying) return TRUE;
  UserState& u = User();
  w->destroying = true;
  // The window keys are kept for (a start-up picture) leaves its native
  // window showing when it goes: that window keeps the keyboard until the
  // next window of the player shows and takes it. Where no window manager
  // hands the keyboard on, it would be no window's in between, and keys
  // typed then would reach no window of the player at all; read from the
  // native window left, they are kept as the others are.
  const bool keepNative = w->native && u.holdingKeys && u.keysHeldFor == w && Visible(w) &&
                          !GetBackend().IsHeadless();
  // Owned top-level windows go first.
  std::vector<HWND> owned;
  // The owned windows are collected first because each DestroyWindow removes entries from
  // topLevels, which would break a loop running over it. The children are copied below for the
  // same reason.
  for (HWND t : u.topLevels) {
    if (t->owner == w) owned.push_back(t);
  }
  for (HWND t : owned) DestroyWindow(t);
  if (Visible(w)) {
    w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (w->native && !keepNative) GetBackend().ShowNativeWindow(w->native, false);
    MarkPresentDirty(w);
  }
  FocusLostInside(w);
  if (u.active == w) u.active = nullptr;
  if (u.menuTracking.window == w) CloseMenus();
  SendMessageA(w, WM_DESTROY, 0, 0);
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    if (Live(c)) DestroyWindow(c);
  }
  KillWindowTimers(w);
  SendMessageA(w, WM_NCDESTROY, 0, 0);
  if (w->parent) {
    RemoveFrom(w->parent->children, w);
    MarkPresentDirty(w->parent);
  } else {
    RemoveFrom(u.topLevels, w);
  }
  // DCs still handed out draw on the surface inside this record, so they are deleted before it
  // goes. The iterator moves on through erase, as the erased entry's own iterator is no longer
  // valid.
  for (auto it = u.dcs.begin(); it != u.dcs.end();) {
    if (it->second == w) {
      GdiDeleteSurfaceDC(it->first);
      it = u.dcs.erase(it);
    } else {
      ++it;
    }
  }
  // The windows owned at the start are gone by now; one that was given this owner by a handler
  // since then only loses it, so no owner field points at the deleted record.
  for (HWND t : u.topLevels) {
    if (t->owner == w) t->owner = nullptr;
  }
  // The id moves to keptNatives, where UserReleaseKeptNatives destroys it later. Setting it to 0
  // makes DropNative below pass this native window by.
  if (keepNative) {
    u.keptNatives.push_back(w->native);
    w->native = 0;
  }
  DropNative(w);
  // Handlers run above may have set the focus or the capture to this window again, so the shared
  // pointers to it are cleared only here, after the last message and before the delete.
  if (u.focus == w) u.focus = nullptr;
  if (u.capture == w) u.capture = nullptr;
  if (u.lastClickWindow == w) u.lastClickWindow = nullptr;
  if (u.keysHeldFor == w) u.keysHeldFor = nullptr;
  if (u.keysGivenTo == w) {
    u.keysGivenTo = nullptr;
    u.heldKeys.clear();
  }
  u.windows.erase(w);
  delete w;
  return TRUE;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Bit 29 of lParam says that Alt is down. It has to be tested because WM_SYSKEYDOWN also comes
// without Alt, when no window has the focus.
HWND WindowTheKeyCloses(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Live(hwnd);
  if (!w || msg != WM_SYSKEYDOWN || wParam != VK_F4 || !(lParam & (1L << 29))) return nullptr;
  HWND top = TopLevelOf(w);
  return top && !(top->cls->wc.style & CS_NOCLOSE) ? top : nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND w = Live(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(w, &ps);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = w->cls->wc.hbrBackground;
      if (!brush) return 0;
      RECT r{0, 0, ClientWidth(w), ClientHeight(w)};
      FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
      return 1;
    }
    case WM_SETTEXT: {
      // The text is stored here and nowhere else after creation, so a window procedure that keeps
      // WM_SETTEXT to itself leaves both the stored text and the native title as they were.
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      if (w->native) GetBackend().SetNativeWindowTitle(w->native, TitleBytesToUtf8(w->text));
      return TRUE;
    }
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      if (n < w->text.size()) {
        // A text cut to the buffer ends at a whole character: a two-byte
        // character is never split.
        std::size_t whole = 0;
        // The walk starts at the beginning, since a trail byte cannot be told from a lead byte on
        // its own. With two two-byte characters and a buffer of 4, n is 3: the first character
        // fits, the second would end at 4, so 2 bytes are copied.
        while (whole < n) {
          const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(w->text[whole])) ? 2 : 1;
          if (whole + step > n) break;
          whole += step;
        }
        n = whole;
      }
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETCURSOR: {
      // The parent is asked first, and it asks its own parent in turn, so the outermost window
      // that answers TRUE decides the pointer and the class cursor is used only when none does.
      if (w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && w->cls->wc.hCursor) {
        SetCursor(w->cls->wc.hCursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !w->parent) {
        // A focus already inside the window is left alone. SetFocus relies on this: it records the
        // new focus before it activates the top-level window, and this handler must not move it
        // from the child to that window.
        HWND focus = User().focus;
        if (!focus || TopLevelOf(focus) != w) SetFocus(w);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are for the system's own use and are masked off
      // before comparing: 0xF061 still counts as SC_CLOSE, 0xF060.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(w, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_KEYMENU) OpenMenuFromKeyboard(MenuOwnerOf(w), static_cast<unsigned>(lParam));
      return 0;
    // Alt+F4 asks the window's top-level window to close, as the close
    // command of its window menu would (a class without a close command
    // keeps it open).
    case WM_SYSKEYDOWN:
      // The command is posted, not sent, so the window is closed from the message loop and not
      // while this key message is still being handled.
      if (HWND top = WindowTheKeyCloses(w, msg, wParam, lParam)) PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    // Alt let go on its own, or F10, opens the menu bar; Alt with a letter
    // opens the bar item that letter marks.
    case WM_SYSKEYUP: {
      UserState& u = User();
      // The flag is read before it is cleared, and the release of any system key clears it. The 0
      // passed with SC_KEYMENU opens the first item of the bar.
      bool alone = wParam == VK_MENU && u.altAlone;
      u.altAlone = false;
      if (alone || wParam == VK_F10) SendMessageA(MenuOwnerOf(w), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    }
    case WM_SYSCHAR:
      // Space and control characters are left out, so Alt with one of them opens no menu.
      if (wParam > ' ') SendMessageA(MenuOwnerOf(w), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

// ---- State queries.

BOOL IsWindow(HWND hwnd) { return Live(hwnd) != nullptr; }

DWORD WindowHandleToId(HWND hwnd) {
  HWND w = Live(hwnd);
  return w ? w->id : 0;
}

HWND WindowHandleFromId(DWORD id) {
  if (!id) return nullptr;
  for (HWND w : User().windows)
    if (w->id == id) return w;
  return nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  HWND w = Live(hwnd);
  return w && ShownOnScreen(w);
}

BOOL IsWindowEnabled(HWND hwnd) {
  HWND w = Live(hwnd);
  return w && !(w->style & WS_DISABLED);
}

// True at any depth below parent, but a window is not its own child. The parent handle is only
// compared, never read through.
BOOL IsChild(HWND parent, HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w || !parent) return FALSE;
  for (HWND p = w->parent; p; p = p->parent) {
    if (p == parent) return TRUE;
  }
  return FALSE;
}

// No minimised or maximised state is kept for any window, so both answers are fixed.
BOOL IsIconic(HWND) { return FALSE; }
BOOL IsZoomed(HWND) { return FALSE; }

// ---- Showing, placing and stacking.

BOOL ShowWindow(HWND hwnd, int cmd) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  bool was = Visible(w);
  // The minimise commands count as hiding, and the remaining ones, maximise included, show the
  // window at the size it has.
  bool show = cmd != SW_HIDE && cmd != SW_MINIMIZE && cmd != SW_SHOWMINNOACTIVE && cmd != SW_SHOWMINIMIZED;
  bool activate = show && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA;
  if (show != was) {
    // WM_SHOWWINDOW goes out before the style changes, so its handler still sees the old state. It
    // may also destroy the window, hence the check that follows.
    SendMessageA(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!Live(w)) return was;
    if (show) {
      w->style |= WS_VISIBLE;
      if (w->native) ShowNative(w);
      InvalidateRect(w, nullptr, TRUE);
      for (HWND c : w->children) {
        if (Visible(c)) InvalidateRect(c, nullptr, TRUE);
      }
    } else {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      if (w->native) GetBackend().ShowNativeWindow(w->native, false);
      FocusLostInside(w);
      if (User().active == w) User().active = nullptr;
    }
    MarkPresentDirty(w);
  }
  // This stands outside the change above, so showing a top-level window that is already visible
  // still activates it.
  if (activate && !w->parent && Live(w)) SetActiveWindow(w);
  return was ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  HWND w = Live(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable && wasDisabled) {
    w->style &= ~static_cast<DWORD>(WS_DISABLED);
    SendMessageA(w, WM_ENABLE, TRUE, 0);
  } else if (!enable && !wasDisabled) {
    w->style |= WS_DISABLED;
    // The disabled bit is set before the focus is taken away, so a WM_KILLFOCUS handler that tries
    // to give the focus straight back is refused by SetFocus. The function returns whether the
    // window was disabled before, not whether the call worked.
    FocusLostInside(w);
    SendMessageA(w, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  HWND w = Live(hwnd);
  if (!w || w == User().desktop) return FALSE;
  RECT old = w->rect;
  RECT r = old;
  if (!(flags & SWP_NOMOVE)) {
    // The move is worked out first and the size is then laid from the new corner: (10, 10, 110,
    // 60) moved to (50, 20) with size 200 by 80 becomes (50, 20, 250, 100).
    r.right = x + (old.right - old.left);
    r.bottom = y + (old.bottom - old.top);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  int oldW = ClientWidth(w), oldH = ClientHeight(w);
  w->rect = r;
  // Both client sizes are worked out with the present style and menu, so a frame changed before
  // this call shows no difference between them. SWP_FRAMECHANGED makes it count as a resize, which
  // brings the surface into line and sends WM_SIZE.
  bool sized = ClientWidth(w) != oldW || ClientHeight(w) != oldH || (flags & SWP_FRAMECHANGED);
  // A size the window cannot have a surface for leaves it as it was.
  if (sized && !ResizeSurface(w)) {
    w->rect = old;
    return FALSE;
  }
  bool moved = r.left != old.left || r.top != old.top;
  if (!(flags & SWP_NOZORDER)) {
    // The top-most bit has to be settled before the window is placed, because InsertTopLevel reads
    // it to choose the block. A child's list has no such block.
    if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
    std::vector<HWND>& list = w->parent ? w->parent->children : User().topLevels;
    if (insertAfter == HWND_BOTTOM) {
      if (w->parent) {
        RemoveFrom(list, w);
        list.insert(list.begin(), w);
      } else {
        InsertTopLevel(w, false);
      }
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      if (w->parent) {
        RemoveFrom(list, w);
        list.push_back(w);
      } else {
        InsertTopLevel(w, true);
        if (w->native) GetBackend().RaiseNativeWindow(w->native);
      }
    } else if (Live(insertAfter) && insertAfter != w) {
      // The window goes just below insertAfter.
      auto it = std::find(list.begin(), list.end(), insertAfter);
      if (it != list.end()) {
        RemoveFrom(list, w);
        // Removing w shifts the list, so the position is looked up again. The list runs bottom
        // first, so inserting at insertAfter's place puts w right below it: A, B, C, w with
        // insertAfter B becomes A, w, B, C.
        it = std::find(list.begin(), list.end(), insertAfter);
        list.insert(it, w);
      }
    }
  }
  // The backend is told before WM_SIZE and WM_MOVE are sent, so a handler that paints at once
  // finds the native window already in its new place.
  if (w->native && (sized || moved)) SyncNativeRect(w);
  if (moved || sized) MarkPresentDirty(w);
  if (sized) {
    SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(w), ClientHeight(w)));
    if (Live(w) && !(flags & SWP_NOREDRAW)) InvalidateRect(w, nullptr, TRUE);
  }
  if (moved && Live(w)) {
    // WM_MOVE gives the corner of the client area, not of the frame, in the parent's client
    // coordinates or on the screen for a top-level window.
    RECT in = InsetsOf(w);
    SendMessageA(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
  }
  if (!Live(w)) return TRUE;
  if (flags & SWP_SHOWWINDOW) ShowWindow(w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(w, SW_HIDE);
  if (!(flags & SWP_NOZORDER)) MarkPresentDirty(w->parent ? w->parent : w);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null handle is the same value as HWND_TOP, so SWP_NOZORDER is needed to keep a plain move
  // from raising the window.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  HWND w = Live(hwnd);
  if (!w || !rect) return FALSE;
  // Asked on every tick: the insets are worked out once for both sides.
  const SIZE size = ClientSizeOf(w);
  *rect = RECT{0, 0, size.cx, size.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  HWND w = Live(hwnd);
  if (!w || !rect) return FALSE;
  POINT origin{0, 0};
  // A child's rect counts from its parent's client area and needs that origin added; a top-level
  // window's is on the screen already.
  if (w->parent) origin = ClientOriginOnScreen(w->parent);
  *rect = RECT{w->rect.left + origin.x, w->rect.top + origin.y, w->rect.right + origin.x, w->rect.bottom + origin.y};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!Live(hwnd) || !point) return FALSE;
  POINT o = ClientOriginOnScreen(hwnd);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!Live(hwnd) || !point) return FALSE;
  POINT o = ClientOriginOnScreen(hwnd);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A handle that names no window counts as the screen. From a client origin of (110, 60) to one
  // of (100, 50) each point gains (10, 10), and the same shift comes back packed, x in the low
  // word and y in the high word.
  POINT a = Live(from) ? ClientOriginOnScreen(from) : POINT{0, 0};
  POINT b = Live(to) ? ClientOriginOnScreen(to) : POINT{0, 0};
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The reverse of ClientSizeOf: it grows a wanted client rectangle by the same insets, so a
  // window created with the result has that client size.
  RECT in = FrameInsets(style, exStyle, menu != FALSE);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

void NativeWindowChanged(HWND top, bool moved, int a, int b) {
  HWND w = Live(top);
  if (!w || w->parent) return;
  POINT origin = NativeOriginOnScreen(w);
  RECT old = w->rect;
  if (moved) {
    // With moved set, a and b are the native window's new corner. A report of the place the window
    // already has, as its own SyncNativeRect may bring back, ends here without WM_MOVE.
    int dx = a - origin.x, dy = b - origin.y;
    if (dx == 0 && dy == 0) return;
    w->rect = RECT{old.left + dx, old.top + dy, old.right + dx, old.bottom + dy};
    RECT in = InsetsOf(w);
    SendMessageA(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + in.left, w->rect.top + in.top));
    return;
  }
  // Here a and b are the native size with the bar in it: 300 high with a bar of 20 gives a client
  // height of 280. The window rectangle then grows by the difference in client size, which leaves
  // the frame insets out of the sum.
  int width = std::max(1, a), height = std::max(1, b - MenuBarHeight(w));
  if (width == ClientWidth(w) && height == ClientHeight(w)) return;
  w->rect.right = old.right + (width - ClientWidth(w));
  w->rect.bottom = old.bottom + (height - ClientHeight(w));
  if (!ResizeSurface(w)) {
    // The native window goes back to the size the window keeps.
    w->rect = old;
    SyncNativeRect(w);
    return;
  }
  w->presentDirty = true;
  SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(ClientWidth(w), ClientHeight(w)));
  if (Live(w)) InvalidateRect(w, nullptr, TRUE);
}

// ---- Family.

HWND GetParent(HWND hwnd) {
  HWND w = Live(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // The owner is given only for a WS_POPUP window; GetWindow with GW_OWNER gives it for other
  // top-level windows too.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  HWND w = Live(hwnd);
  if (!w || w == User().desktop) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT: return TopLevelOf(w);
    case GA_ROOTOWNER: {
      HWND top = TopLevelOf(w);
      while (top->owner && Live(top->owner)) top = top->owner;
      return top;
    }
    default: return nullptr;
  }
}

HWND SetParent(HWND hwnd, HWND newParent) {
  HWND w = Live(hwnd);
  HWND p = Live(newParent);
  // A window cannot go inside itself or one of its own descendants: the parent links would form a
  // ring, and the loops that climb them, such as TopLevelOf, would not end.
  if (!w || (newParent && !p) || p == w || (p && IsChild(w, p))) return nullptr;
  if (p == User().desktop) p = nullptr;
  UserState& u = User();
  HWND old = w->parent ? w->parent : u.desktop;
  if (!old) old = GetDesktopWindow();
  if (w->parent) {
    RemoveFrom(w->parent->children, w);
    MarkPresentDirty(w->parent);
  } else {
    RemoveFrom(u.topLevels, w);
  }
  // The window keeps its numbers: they now count from the new parent.
  w->parent = p;
  if (p) {
    // Inside a parent the window is drawn into the top-level window's picture, so its native
    // window goes. Coming back out, MakeNative gives it a new one and shows it if the window is
    // visible.
    DropNative(w);
    p->children.push_back(w);
    MarkPresentDirty(p);
  } else {
    InsertTopLevel(w, true);
    MakeNative(w);
    w->presentDirty = true;
  }
  if (Visible(w)) InvalidateRect(w, nullptr, TRUE);
  return old;
}

// The desktop is made when first asked for. It is in the set of live windows, so its handle passes
// Live, but not in topLevels, so stacking and hit tests do not meet it.
HWND GetDesktopWindow() {
  UserState& u = User();
  if (!u.desktop) {
    HWND d = new HWND__;
    d->id = NewWindowId();
    d->cls = std::make_shared<WindowClass>();
    d->cls->name = "#32769";
    d->cls->wc.lpfnWndProc = DesktopProc;
    d->proc = DesktopProc;
    d->style = WS_VISIBLE | WS_POPUP;
    SIZE s = GetBackend().ScreenSize();
    d->rect = RECT{0, 0, s.cx, s.cy};
    u.windows.insert(d);
    u.desktop = d;
  }
  return u.desktop;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  HWND w = Live(hwnd);
  if (!w) return nullptr;
  UserState& u = User();
  if (cmd == GW_OWNER) return (w->parent || !Live(w->owner)) ? nullptr : w->owner;
  if (cmd == GW_CHILD) return w == u.desktop ? GetTopWindow(nullptr) : GetTopWindow(w);
  // Siblings in z-order, top first; the lists keep the bottom window first.
  const std::vector<HWND>& list = w->parent ? w->parent->children : u.topLevels;
  auto it = std::find(list.begin(), list.end(), w);
  if (it == list.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return list.back();
    case GW_HWNDLAST: return list.front();
    // Next means further down, which is towards the front of the list: in A, B, C the next of B is
    // A and its previous is C.
    case GW_HWNDNEXT: return it == list.begin() ? nullptr : *(it - 1);
    case GW_HWNDPREV: return it + 1 == list.end() ? nullptr : *(it + 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND parent) {
  HWND p = Live(parent);
  if (p && p != User().desktop) return p->children.empty() ? nullptr : p->children.back();
  // A null or stale handle and the desktop all end here and give the uppermost top-level window.
  return User().topLevels.empty() ? nullptr : User().topLevels.back();
}

namespace {

bool EnumChildren(HWND w, WNDENUMPROC proc, LPARAM lParam) {
  // The callback may create or destroy windows, so the walk runs over a copy and checks each
  // handle before using it. A window comes before its own children, and false from the callback
  // ends the walk at every depth.
  std::vector<HWND> children = w->children;
  for (HWND c : children) {
    if (!Live(c)) continue;
    if (!proc(c, lParam)) return false;
    if (Live(c) && !EnumChildren(c, proc, lParam)) return false;
  }
  return true;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  HWND w = Live(parent);
  if (!w || !proc) return FALSE;
  // The result is dropped: the caller gets TRUE even when the callback stopped the walk early.
  EnumChildren(w, proc, lParam);
  return TRUE;
}

namespace {

// The right and bottom edges are outside, so windows side by side share no point: a rectangle from
// 0 to 10 holds 9 but not 10.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The deepest visible, enabled child of w under a point in w's client
// coordinates, or w itself.
HWND DeepestAt(HWND w, POINT p) {
  // Goes from the top child down and follows the first that fits, without trying the siblings
  // beneath it afterwards. A hidden or disabled child is passed over, so the point falls to what
  // lies under it or to w.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    HWND c = *it;
    if (!Visible(c) || (c->style & WS_DISABLED)) continue;
    if (!Contains(c->rect, p)) continue;
    RECT in = InsetsOf(c);
    POINT q{p.x - c->rect.left - in.left, p.y - c->rect.top - in.top};
    return DeepestAt(c, q);
  }
  return w;
}

}  // namespace

HWND WindowFromPoint(POINT pt) {
  UserState& u = User();
  for (auto it = u.topLevels.rbegin(); it != u.topLevels.rend(); ++it) {
    HWND t = *it;
    // Only visibility is tested here, so a disabled top-level window is still found, unlike a
    // disabled child.
    if (!Visible(t) || !Contains(t->rect, pt)) continue;
    RECT in = InsetsOf(t);
    POINT q{pt.x - t->rect.left - in.left, pt.y - t->rect.top - in.top};
    return DeepestAt(t, q);
  }
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
  HWND w = Live(parent);
  if (!w) return nullptr;
  // Looks at direct children only and, unlike WindowFromPoint, takes hidden and disabled ones as
  // well. The point is in the parent's client coordinates.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    if (Contains((*it)->rect, p)) return *it;
  }
  RECT client{0, 0, ClientWidth(w), ClientHeight(w)};
  return Contains(client, p) ? w : nullptr;
}

// ---- Text and window words.

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!Live(hwnd)) return FALSE;
  // The text goes through the window procedure, so a program that replaced it can act on the
  // change; DefWindowProcA does the storing.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!Live(hwnd) || !buffer || size <= 0) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!Live(hwnd)) return 0;
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  HWND w = Live(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default: {
      // User data, the control id and the extra window bytes share one map keyed by index; a word
      // that was never set reads as 0.
      auto it = w->words.find(index);
      return it == w->words.end() ? 0 : it->second;
    }
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  HWND w = Live(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(w, index);
  switch (index) {
    case GWL_STYLE: {
      DWORD style = static_cast<DWORD>(value);
      bool show = (style & WS_VISIBLE) != 0;
      // The other bits are stored at once while the visible bit keeps its old value, so the
      // comparison below finds a real change and only then touches the native window. Unlike
      // ShowWindow, this sends no WM_SHOWWINDOW and activates nothing.
      w->style = (style & ~static_cast<DWORD>(WS_VISIBLE)) | (w->style & WS_VISIBLE);
      if (show != Visible(w)) {
        w->style ^= WS_VISIBLE;
        if (w->native) show ? ShowNative(w) : GetBackend().ShowNativeWindow(w->native, false);
        MarkPresentDirty(w);
      }
      break;
    }
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
    case GWL_HWNDPARENT:
      // A window inside a parent ignores the value: its place in the tree changes only through
      // SetParent.
      if (!w->parent) w->owner = Live(reinterpret_cast<HWND>(value));
      break;
    default: w->words[index] = value; break;
  }
  return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(value)));
}

// ---- Focus and activation.

HWND SetFocus(HWND hwnd) {
  UserState& u = User();
  HWND old = u.focus;
  HWND w = Live(hwnd);
  // Null is a valid request that leaves no window with the focus, while a stale handle is refused
  // and changes nothing.
  if (hwnd && !w) return nullptr;
  if (w && (w->style & WS_DISABLED)) return nullptr;
  if (w == old) return old;
  u.focus = w;
  if (Live(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
  if (w && Live(w)) {
    HWND top = TopLevelOf(w);
    if (top && u.active != top) SetActiveWindow(top);
    // The handlers of WM_KILLFOCUS and of the activation may have moved the focus on, so
    // WM_SETFOCUS is sent only if w still has it.
    if (u.focus == w) SendMessageA(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return Live(old);
}

HWND GetFocus() { return Live(User().focus); }

HWND GetActiveWindow() { return Live(User().active); }

HWND SetActiveWindow(HWND hwnd) {
  UserState& u = User();
  HWND w = TopLevelOf(hwnd);
  HWND old = Live(u.active);
  if (!w || w == old) return old;
  // Recorded before any message is sent, so that a SetFocus made by the WM_ACTIVATE handler finds
  // this window active already and does not activate it again. The old window is told first and
  // its handler may destroy w, hence the check that follows.
  u.active = w;
  if (old) SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w));
  if (Live(w)) {
    if (w->native) GetBackend().RaiseNativeWindow(w->native);
    SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// Null from SetActiveWindow can also mean that no window was active before, so the second test
// looks at what is active now.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == TopLevelOf(hwnd); }

void UserReleaseKeptNatives() {
  UserState& u = User();
  std::vector<std::uint32_t> kept;
  // The list is emptied by the swap before the backend is called, so each id is handed over for
  // destruction once.
  kept.swap(u.keptNatives);
  for (std::uint32_t native : kept) GetBackend().DestroyNativeWindow(native);
}

void UserGiveKeyboard(HWND hwnd) {
  HWND w = Live(TopLevelOf(hwnd));
  if (w && w->native && IsWindowVisible(w)) GetBackend().FocusNativeWindow(w->native);
}

// ---- Reset.

void UserResetState() {
  UserState& u = User();
  // Windows go from the top down through DestroyWindow, so their procedures get the usual
  // messages. The list is copied because it shrinks on the way, and Live passes over owned windows
  // that went with their owner.
  std::vector<HWND> tops = u.topLevels;
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (Live(*it)) DestroyWindow(*it);
  }
  UserReleaseKeptNatives();
  for (auto& [dc, w] : u.dcs) GdiDeleteSurfaceDC(dc);
  u.dcs.clear();
  // DestroyWindow refuses the desktop, so its record is deleted directly and taken out of the set,
  // which keeps the loop below from deleting it twice.
  if (u.desktop) {
    u.windows.erase(u.desktop);
    delete u.desktop;
    u.desktop = nullptr;
  }
  for (HWND w : u.windows) delete w;
  for (HMENU m : u.menus) delete m;
  DropCursors();
  // The object is ended and built again in place, which gives all fields their starting values.
  // What the raw pointers in it refer to has to be freed before this, as the destructor does not
  // do it.
  u.~UserState();
  new (&u) UserState();
}
