/*
 * Answers questions about keys, pointer and capture from the shared UserState and hands pointer
 * shapes to the backend. GetKeyState and GetKeyboardState read the stored key table as it stands,
 * while GetAsyncKeyState and GetCursorPos pump the backend first. The waiting-input queries pump
 * too, then look through the posted queue without removing anything. Stock cursors live in a
 * static map; created ones belong to the set in UserState until they are destroyed.
 */
#include <map>
#include <memory>

#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/UserState.h"
#include "platform/backend/Backend.h"

SHORT GetKeyState(int vk) {
  BYTE k = User().keys[vk & 0xFF];
  // Bit 7 of the stored byte becomes bit 15, so the result is negative while the key is down: 0x81
  // gives 0x8001.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  PumpBackendInput();
  // Noted for PressWaiting, which passes over presses of keys the program has asked about itself.
  User().asyncRead[vk & 0xFF] = true;
  BYTE k = User().asyncKeys[vk & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
  if (!state) return FALSE;
  for (int i = 0; i < 256; ++i) state[i] = User().keys[i];
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  UserState& u = User();
  HWND old = Live(u.capture);
  HWND w = Live(hwnd);
  // A null or dead handle changes nothing; giving up the capture takes ReleaseCapture.
  if (!w) return old;
  // Stored before the old owner is told, so its WM_CAPTURECHANGED handler already sees the new
  // one. Capturing again for the same window sends no message.
  u.capture = w;
  if (old && old != w) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(w));
  return old;
}

BOOL ReleaseCapture() {
  UserState& u = User();
  HWND old = Live(u.capture);
  // Cleared before the message goes out: a handler that calls ReleaseCapture again finds no owner,
  // so the calls do not recurse.
  u.capture = nullptr;
  if (old) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return Live(User().capture); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  PumpBackendInput();
  *point = User().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  UserState& u = User();
  u.cursor = POINT{x, y};
  // The pointer goes to the native window under the point, if any.
  HWND w = WindowFromPoint(u.cursor);
  HWND top = TopLevelOf(w);
  if (top && top->native) {
    POINT o = NativeOriginOnScreen(top);
    // The backend takes a position relative to the native window: screen point (300, 200) with the
    // origin at (100, 50) becomes (200, 150).
    GetBackend().WarpPointer(top->native, x - o.x, y - o.y);
  }
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// ---- Pointer shapes.

namespace {

std::map<WORD, HCURSOR__>& StockCursors() {
  static std::map<WORD, HCURSOR__> stock;
  return stock;
}

void ApplyCursor() {
  UserState& u = User();
  // A negative show count hides the pointer whatever cursor is set; SetCursor still records its
  // cursor, which appears when the count is back at 0.
  if (u.showCount < 0) {
    GetBackend().SetPointerImage(nullptr);
    return;
  }
  HCURSOR c = u.currentCursor;
  CursorImage image;
  if (c) {
    image.width = c->width;
    image.height = c->height;
    image.hotX = c->hotX;
    image.hotY = c->hotY;
    image.argb = c->argb.empty() ? nullptr : c->argb.data();
    image.systemShape = c->systemShape;
    GetBackend().SetPointerImage(&image);
  } else {
    GetBackend().SetPointerImage(nullptr);
  }
}

}  // namespace

HCURSOR UserStockCursor(LPCSTR id) {
  if (!IS_INTRESOURCE(id)) return nullptr;
  WORD n = static_cast<WORD>(reinterpret_cast<std::uintptr_t>(id));
  switch (n) {
    case 32512: case 32513: case 32514: case 32515: case 32516: case 32642: case 32643:
    case 32644: case 32645: case 32646: case 32648: case 32649: case 32650:
      break;
    default:
      return nullptr;
  }
  // The address of the map entry is the handle. Map entries do not move when others are added, so
  // handles given out earlier stay valid, and asking again for an id gives the same handle.
  HCURSOR__& c = StockCursors()[n];
  c.systemShape = n;
  c.width = c.height = 32;
  return &c;
}

HCURSOR UserCreateCursor(int width, int height, int hotX, int hotY, const std::uint32_t* argb) {
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !argb) return nullptr;
  auto c = std::make_unique<HCURSOR__>();
  c->width = width;
  c->height = height;
  c->hotX = hotX;
  c->hotY = hotY;
  c->argb.assign(argb, argb + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Entered in the set while the unique_ptr still owns the cursor, so a failed insert leaks
  // nothing. From the release on, the set is the record by which DestroyCursor and DropCursors
  // free it.
  User().cursors.insert(c.get());
  return c.release();
}

BOOL DestroyCursor(HCURSOR cursor) {
  UserState& u = User();
  // The erase is also the ownership test: null, a stock cursor or one already destroyed is not in
  // the set, so it is refused and not deleted.
  if (!u.cursors.erase(cursor)) return FALSE;
  if (u.currentCursor == cursor) u.currentCursor = nullptr;
  delete cursor;
  return TRUE;
}

void DropCursors() {
  for (HCURSOR c : User().cursors) delete c;
  User().cursors.clear();
}

HCURSOR SetCursor(HCURSOR cursor) {
  UserState& u = User();
  HCURSOR old = u.currentCursor;
  if (cursor == old) return old;
  u.currentCursor = cursor;
  ApplyCursor();
  return old;
}

HCURSOR GetCursor() { return User().currentCursor; }

int ShowCursor(BOOL show) {
  UserState& u = User();
  bool wasShown = u.showCount >= 0;
  u.showCount += show ? 1 : -1;
  // The backend hears only of a crossing between 0 and -1. Hiding twice from 0 gives -1 and -2;
  // one show then gives -1 and the pointer stays hidden until a second.
  if (wasShown != (u.showCount >= 0)) ApplyCursor();
  return u.showCount;
}

HWND WindowTheKeyCloses(const MSG& msg) { return WindowTheKeyCloses(msg.hwnd, msg.message, msg.wParam, msg.lParam); }

BOOL PressWaiting(HWND top) {
  if (!Live(top)) return FALSE;
  PumpBackendInput();
  for (const QueuedMessage& q : User().posted) {
    if (!q.input || TopLevelOf(q.msg.hwnd) != top) continue;
    // The key or button pressed; 0 for a message that is no press.
    int vk = 0;
    switch (q.msg.message) {
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        vk = VK_LBUTTON;
        break;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        vk = VK_RBUTTON;
        break;
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        vk = VK_MBUTTON;
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        vk = static_cast<int>(q.msg.wParam & 0xFF);
        break;
      default:
        break;
    }
    // A press that was already polled does not end the search; a later press of another key can
    // still count.
    if (vk && !User().asyncRead[vk]) return TRUE;
  }
  return FALSE;
}

BOOL InputWaitingSince(HWND top, DWORD* time) {
  if (!Live(top)) return FALSE;
  PumpBackendInput();
  // The queue keeps input in the order it came.
  for (const QueuedMessage& q : User().posted) {
    if (!q.input || TopLevelOf(q.msg.hwnd) != top) continue;
    if (time) *time = q.msg.time;
    return TRUE;
  }
  return FALSE;
}

void KeepInputFresh(UINT ms) {
  // A program that works or waits outside its message loop shows what it
  // painted before time passes, as painting on the screen would.
  UserFlushPresents();
  PumpBackendInput();
  // With ms 0 the call still presents and takes in input, but does not pause.
  if (ms) GetBackend().Pause(ms);
}
