/*
 * Paints and runs the STATIC, BUTTON and EDIT window classes and answers the dialog-item calls.
 * Registration binds each class name to its window procedure. The procedures keep no state of
 * their own: WM_PAINT redraws the whole control from the window's text, style, extra word, focus
 * and enabled state, so a change to any of these must be followed by an invalidation to show. The
 * dialog-item calls first find the child by its id and then use the ordinary window calls and
 * messages on it.
 */
#include "platform/user/Controls.h"

#include <algorithm>
#include <string>

#include "platform/gdi/Blit.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/user/Input.h"
#include "platform/user/Message.h"
#include "platform/user/Paint.h"
#include "platform/user/UiText.h"
#include "platform/user/UserState.h"

namespace {

constexpr COLORREF kFace = RGB(0xD4, 0xD0, 0xC8);
constexpr COLORREF kShadow = RGB(0x80, 0x80, 0x80);
constexpr COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr int kCheckedWord = 0;  // window word holding a button's check state

void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Frame(HDC dc, RECT r, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// Sent, not posted: the parent has finished with the command when this returns, and its handler
// may have destroyed the control, so callers should not touch the control afterwards. The low word
// carries the id and the high word the code.
void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

// The buffer is one byte longer than the text because GetWindowTextA also writes a NUL; the last
// resize cuts it off. "OK" gives n = 2, a buffer of 3 and a result of 2.
std::string TextOf(HWND w) {
  int n = GetWindowTextLengthA(w);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  GetWindowTextA(w, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

LRESULT CALLBACK StaticProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r{};
    GetClientRect(w, &r);
    Fill(dc, r, kFace);
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    // The low four bits are one number, not separate flags: tested bit by bit, SS_ICON (3) would
    // pass for both SS_CENTER (1) and SS_RIGHT (2). An icon control gets just its background here.
    if ((style & 0x0F) != SS_ICON) {
      std::string text = TextOf(w);
      int width = UiTextWidth(text.c_str(), static_cast<int>(text.size()));
      RECT box = r;
      // Alignment moves the left edge of the box. Text 40 wide in a control 100 wide starts at 30
      // when centred and at 60 when right-aligned; text wider than the control is held at 0.
      if ((style & 0x0F) == SS_CENTER) box.left = std::max<LONG>(0, (r.right - width) / 2);
      if ((style & 0x0F) == SS_RIGHT) box.left = std::max<LONG>(0, r.right - width);
      UiTextDraw(dc, box, text.c_str(), static_cast<int>(text.size()), FALSE, !IsWindowEnabled(w));
    }
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcA(w, msg, wParam, lParam);
}

LRESULT CALLBACK ButtonProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD kind = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & BS_TYPEMASK;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r{};
      GetClientRect(w, &r);
      Fill(dc, r, kFace);
      std::string text = TextOf(w);
      RECT box = r;
      if (kind == BS_GROUPBOX) {
        // The frame starts 6 pixels down, the middle row of the 13-pixel caption strip, so that
        // the caption sits on the line.
        RECT line{r.left, r.top + 6, r.right, r.bottom};
        Frame(dc, line, kShadow);
        box.left += 8;
        box.bottom = box.top + 13;
      } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX) {
        // A 13-pixel square centred on the height: in a client area 20 high, cy is 10 and the
        // square covers rows 4 to 16. The inset of 3 leaves a 7-pixel mark, and the label starts 5
        // pixels to the right of the square.
        int cy = (r.top + r.bottom) / 2;
        RECT mark{r.left, cy - 6, r.left + 13, cy + 7};
        Fill(dc, mark, kWhite);
        Frame(dc, mark, kShadow);
        if (GetWindowLongA(w, kCheckedWord)) Fill(dc, RECT{mark.left + 3, mark.top + 3, mark.right - 3, mark.bottom - 3}, 0);
        box.left += 18;
      } else {
        Frame(dc, r, kind == BS_DEFPUSHBUTTON ? RGB(0, 0, 0) : kShadow);
        int width = UiTextWidth(text.c_str(), static_cast<int>(text.size()));
        box.left = std::max<LONG>(0, (r.right - width) / 2);
      }
      UiTextDraw(dc, box, text.c_str(), static_cast<int>(text.size()), FALSE, !IsWindowEnabled(w));
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (kind == BS_GROUPBOX) return 0;
      // Capture brings the release here even if the pointer has left the button. It also records
      // that the press began here: WM_LBUTTONUP does nothing unless this window still holds it.
      SetCapture(w);
      return 0;
    case WM_LBUTTONUP: {
      if (GetCapture() != w) return 0;
      // Let go before the parent is told, so that its WM_COMMAND handler runs with the capture
      // free.
      ReleaseCapture();
      RECT r{};
      GetClientRect(w, &r);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // A release outside cancels the click: no toggle and no notice. While captured, the pointer
      // can be left of or above the client area, which is why the coordinates are read as signed
      // values.
      if (p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom) return 0;
      // The toggle comes before Notify, so a parent that asks for the check state in its handler
      // reads the new one. A plain BS_CHECKBOX is left as it is; its owner changes it with
      // BM_SETCHECK.
      if (kind == BS_AUTOCHECKBOX) {
        SetWindowLongA(w, kCheckedWord, GetWindowLongA(w, kCheckedWord) ? BST_UNCHECKED : BST_CHECKED);
        InvalidateRect(w, nullptr, FALSE);
      }
      Notify(w, BN_CLICKED);
      return 0;
    }
    case BM_GETCHECK:
      return GetWindowLongA(w, kCheckedWord);
    case BM_SETCHECK:
      SetWindowLongA(w, kCheckedWord, static_cast<LONG>(wParam));
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcA(w, msg, wParam, lParam);
  }
}

LRESULT CALLBACK EditProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT r{};
      GetClientRect(w, &r);
      Fill(dc, r, IsWindowEnabled(w) ? kWhite : kFace);
      Frame(dc, r, kShadow);
      std::string text = TextOf(w);
      // One asterisk for each byte, so a double-byte character shows as two. Only this copy is
      // masked; the window keeps the real text.
      if (GetWindowLongA(w, GWL_STYLE) & ES_PASSWORD) text.assign(text.size(), '*');
      RECT box{r.left + 3, r.top, r.right - 3, r.bottom};
      UiTextDraw(dc, box, text.c_str(), static_cast<int>(text.size()), FALSE, FALSE);
      if (GetFocus() == w) {
        // The caret always stands after the last character, as typing and Backspace work at the
        // end of the text. For long text it stops 2 pixels short of the right edge.
        int x = std::min<LONG>(box.left + UiTextWidth(text.c_str(), static_cast<int>(text.size())), r.right - 2);
        Fill(dc, RECT{x, r.top + 3, x + 1, r.bottom - 3}, 0);
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(w);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // WM_PAINT draws the caret only with the focus, so gaining and losing it both need a
      // repaint.
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    case WM_CHAR: {
      std::string text = TextOf(w);
      unsigned ch = static_cast<unsigned>(wParam) & 0xFF;
      if (ch == '\b') {
        if (text.empty()) return 0;
        // A double-byte character goes as a whole: walk from the start,
        // since a trail byte can look like a lead byte.
        std::size_t at = 0, last = 0;
        // After each step last is the start of the character just passed. For the bytes 41 82 A0
        // it goes 0, 1 while at goes 1, 3, so the resize keeps one byte. A lead byte at the very
        // end counts as a single byte.
        while (at < text.size()) {
          last = at;
          at += (static_cast<unsigned char>(text[at]) >= 0x81 && at + 1 < text.size()) ? 2 : 1;
        }
        text.resize(last);
      } else if (ch >= 0x20 && ch != 0x7F) {
        // Bytes of 0x80 and above are accepted too, so a double-byte character can arrive as two
        // messages.
        text.push_back(static_cast<char>(ch));
      } else {
        return 0;
      }
      SetWindowTextA(w, text.c_str());
      InvalidateRect(w, nullptr, FALSE);
      return 0;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(w, msg, wParam, lParam);
      InvalidateRect(w, nullptr, FALSE);
      return r;
    }
    case EM_SETSEL:
    case EM_LIMITTEXT:
      return 0;
    default:
      return DefWindowProcA(w, msg, wParam, lParam);
  }
}

}  // namespace

void UserRegisterControlClasses() {
  struct Kind {
    const char* name;
    WNDPROC proc;
    UINT style;
  } kinds[] = {{"STATIC", StaticProc, 0}, {"BUTTON", ButtonProc, CS_DBLCLKS}, {"EDIT", EditProc, CS_DBLCLKS}};
  for (const Kind& k : kinds) {
    // Registering a class that exists fails harmlessly.
    WNDCLASSA wc{};
    wc.style = k.style;
    wc.lpfnWndProc = k.proc;
    // Room for the LONG that ButtonProc keeps at kCheckedWord; a button could not store its check
    // state without it.
    wc.cbWndExtra = 4;
    wc.hCursor = UserStockCursor(k.proc == EditProc ? IDC_IBEAM : IDC_ARROW);
    wc.lpszClassName = k.name;
    RegisterClassA(&wc);
  }
}

// Searches direct children only, not their children. If several share an id, the first in the
// child list is found.
HWND GetDlgItem(HWND dialog, int id) {
  HWND d = Live(dialog);
  if (!d) return nullptr;
  for (HWND c : d->children) {
    if (GetDlgCtrlID(c) == id) return c;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND control) { return Live(control) ? GetWindowLongA(control, GWL_ID) : 0; }

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string for a missing control, so the caller does not read what the buffer
    // held before.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(c, buffer, size));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same answer as BST_UNCHECKED.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}
