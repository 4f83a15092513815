// Keyboard and pointer state, mouse capture, the pointer position and the
// pointer shape.
#pragma once

#include "platform/win32/Types.h"

// Key state as of the last input message taken from the queue: bit 15 set
// while the key is down, bit 0 toggled by each press.
SHORT GetKeyState(int vk);
// Key state now.
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state256);

HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

BOOL GetCursorPos(LPPOINT point);  // screen coordinates
BOOL SetCursorPos(int x, int y);
UINT GetDoubleClickTime();

// For a program busy without its message loop: shows the windows it painted
// (as the message loop does), takes the waiting input into the key and
// pointer state (its messages wait in the queue, undispatched) and lets up
// to ms milliseconds pass (headless: the virtual clock moves on).
void KeepInputFresh(UINT ms);
// Whether the user has pressed a mouse button or a key in the top-level
// window (or a window inside it) and the press waits in the queue
// undispatched: a program busy without its message loop keeps the user
// waiting. Releases and pointer moves do not count, nor does a press of a key
// or button whose state the program has asked for since (it answers it: a
// loop while a key is held).
BOOL PressWaiting(HWND top);
// Whether input (a key or pointer message) for the top-level window (or a
// window inside it) waits in the queue undispatched; *time is then the
// message time of the oldest. Unlike a message poll it lets no time pass.
BOOL InputWaitingSince(HWND top, DWORD* time);

// ---- Pointer shapes.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)

// The system's own pointer for an IDC_ id; null for another id.
// LoadCursorA with a null instance answers this.
HCURSOR UserStockCursor(LPCSTR id);
// A pointer made from an image: width x height pixels of 0xAARRGGBB, rows
// top first, with its hot spot. The resource loader makes cursors of the
// resource libraries through this. Freed with DestroyCursor.
HCURSOR UserCreateCursor(int width, int height, int hotX, int hotY, const std::uint32_t* argb);
BOOL DestroyCursor(HCURSOR cursor);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
