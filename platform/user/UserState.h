// The window layer's records and process-wide state, shared by its source
// files. Nothing outside platform/user includes this.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/gdi/Surface.h"
#include "platform/user/Message.h"
#include "platform/user/Window.h"

struct WindowClass {
  std::string name;  // as registered
  ATOM atom = 0;
  WNDCLASSA wc{};
};

struct HWND__ {
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // the window this one lives inside (null: top-level)
  HWND owner = nullptr;   // top-level windows: the window that owns it
  std::vector<HWND> children;  // bottom first
  RECT rect{};  // window rectangle: in the parent's client coordinates, or on the screen
  std::string text;
  std::map<int, LONG_PTR> words;  // GWL_USERDATA, GWL_ID and the extra window bytes
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  GdiSurface surface;   // client area
  GdiSurface composed;  // top-level: surface with the children on top
  GdiSurface menuBar;   // the bar as last drawn (see MenuBarImage)
  bool updatePending = false;
  bool eraseNeeded = false;
  RECT update{};  // client coordinates
  std::uint32_t native = 0;  // top-level: the backend's window
  bool presentDirty = false;
  bool shownOnce = false;  // top-level: a picture of it has been shown
  bool destroying = false;
  DWORD id = 0;  // the window's number (WindowHandleToId)
};

struct HCURSOR__ {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  std::vector<std::uint32_t> argb;
  int systemShape = 0;  // IDC_ number of a stock pointer
};

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU popup = nullptr;
};

struct HMENU__ {
  bool popup = false;
  std::vector<MenuItem> items;
};

// One open drop-down of the menu bar (or a submenu of one), in screen
// coordinates.
struct OpenPopup {
  HMENU menu = nullptr;
  RECT box{};
  std::vector<RECT> rows;
  int hot = -1;
};

struct MenuTracking {
  HWND window = nullptr;  // the top-level window whose bar is open
  int barItem = -1;
  std::vector<OpenPopup> popups;
};

struct QueuedMessage {
  MSG msg{};
  bool input = false;
};

// A key kept for the window that takes the keyboard next, and whether Alt
// stood alone when it came; or input already waiting when the kept keys
// were given, which goes in behind them as it was made.
struct HeldKey {
  MSG msg{};
  bool altAlone = false;
  bool made = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  std::uint32_t due = 0;
  TIMERPROC proc = nullptr;
};

struct UserState {
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: upper-case name
  ATOM nextAtom = 0xC000;
  std::set<HWND> windows;       // every live window
  std::vector<HWND> topLevels;  // bottom first
  HWND desktop = nullptr;
  DWORD nextWindowId = 0x10010;  // even numbers, never 0, never reused
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  UserCreateHook createHook = nullptr;
  void* createHookContext = nullptr;

  std::deque<QueuedMessage> posted;
  bool quitPosted = false;
  int quitCode = 0;
  bool stopSeen = false;  // a stop request has posted its WM_QUIT
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7000;
  DWORD lastMessageTime = 0;

  BYTE keys[256] = {};       // as of the last input message taken
  BYTE asyncKeys[256] = {};  // now
  // The program has asked for the key's state now since its last press:
  // it answers the press itself, even while the press waits in the queue.
  bool asyncRead[256] = {};
  POINT cursor{0, 0};
  HCURSOR currentCursor = nullptr;
  int showCount = 0;
  std::set<HCURSOR> cursors;

  // Double-click detection.
  HWND lastClickWindow = nullptr;
  int lastClickButton = 0;
  std::uint32_t lastClickTime = 0;
  POINT lastClickPoint{0, 0};
  bool lastClickWasDouble = false;

  std::set<HMENU> menus;
  MenuTracking menuTracking;
  bool altAlone = false;  // Alt went down and no other key since
  // Keys kept for the window that takes the keyboard next (HoldKeysOf):
  // while holdingKeys, those for keysHeldFor (null once it went) or for no
  // window. Once given, they go in one at a time to keysGivenTo's window.
  bool holdingKeys = false;
  HWND keysHeldFor = nullptr;
  HWND keysGivenTo = nullptr;
  std::deque<HeldKey> heldKeys;
  // Native windows of windows keys were kept for, left showing once their
  // window went, until another window of the player shows (see
  // DestroyWindow).
  std::vector<std::uint32_t> keptNatives;
  std::map<HDC, HWND> dcs;  // window DCs handed out, to their windows
  GdiSurface screen;        // the surface behind GetDC(NULL)
};

UserState& User();

// A live window, or null for a handle that names none.
HWND__* Live(HWND hwnd);
HWND TopLevelOf(HWND hwnd);
POINT ClientOriginOnScreen(HWND hwnd);
// The frame insets (left, top, right, bottom) of a window of this style.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
int ClientWidth(const HWND__* w);
int ClientHeight(const HWND__* w);
void MarkPresentDirty(HWND hwnd);
// Takes the backend's waiting input into the queue as window messages.
void PumpBackendInput();
// The top-level window that a key message for hwnd closes (Alt+F4), or null.
HWND WindowTheKeyCloses(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void KillWindowTimers(HWND hwnd);
// The user moved or resized a top-level window's native window (its
// top-left on the screen and its size, menu bar included): the window
// follows without telling the backend again.
void NativeWindowChanged(HWND top, bool moved, int a, int b);

// ---- The menu bar (MenuBar.cpp). The bar sits above the client area of a
// window that has a menu and is not a child window: inside the native
// window of a top-level window, or inside its parent when a window with a
// menu was given one (SetParent keeps its style).
int MenuBarHeight(HWND w);
// The top-left of the window's menu bar on the screen (of its client area
// when it has no bar): for a top-level window, its native window's.
POINT NativeOriginOnScreen(HWND w);
// The window whose menu the keyboard reaches from w: w or the nearest of its
// parents with a bar, else the top-level window.
HWND MenuOwnerOf(HWND w);
// Pointer input while a menu is open or on a bar; true when it was used.
bool MenuMouseInput(const BackendEvent& e, POINT screen);
// Esc closes an open menu; true when the key was used.
bool MenuKeyInput(unsigned vk, bool down);
// Opens the bar of top-level window `top` from the keyboard: its first item
// for character 0, else the item whose label marks that letter with '&';
// false when there is none.
bool OpenMenuFromKeyboard(HWND top, unsigned ch);
void CloseMenus();
// The window's bar, drawn afresh and kept in the window; when memory is
// short the bar last drawn at its present size is given (null when there
// is none), so that a window can be shown without new memory once its
// size is set (its bar is drawn then too: KeepMenuBarImage).
const GdiSurface* MenuBarImage(HWND w);
void KeepMenuBarImage(HWND w);
// Draws the open drop-downs of a menu of top-level window `top` (its own or
// a window's inside it) onto a picture whose top-left is `origin` on the
// screen.
void DrawOpenMenus(HWND top, GdiSurface& image, POINT origin);
void DropCursors();
