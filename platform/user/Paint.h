// Window device contexts and the update region: GetDC/ReleaseDC,
// BeginPaint/EndPaint, invalidation and synchronous update. Each window owns
// a surface the size of its client area; its DCs draw there, and the
// top-level window is presented with its visible children on top.
#pragma once

#include "platform/win32/Types.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

HDC GetDC(HWND hwnd);          // null: a DC on the screen (drawing there shows nowhere)
HDC GetWindowDC(HWND hwnd);    // the client area's DC (frames are drawn by the system)
int ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
HWND WindowFromDC(HDC dc);

// Backs a window's client area with a 32-bit bitmap that holds it: once a
// paint copies the whole client area from the bitmap to the same place, the
// window shows the bitmap's top-left part, and later copies of that kind move
// nothing. Anything else drawn into the window, and a resize, give the window
// its own pixels again until the next whole copy. The caller paints the
// window after changing the bitmap in any other way, or unties it first (null
// unties). FALSE for a bitmap that cannot back the window.
BOOL UserShowBitmapInWindow(HWND hwnd, HBITMAP bitmap);

struct GdiSurface;
// The surface behind a window's client area (tests, the class library).
GdiSurface* UserWindowSurface(HWND hwnd);
// The picture of a top-level window as presented: its surface with its
// visible children composited in z-order. Null for a child window.
const GdiSurface* UserComposeWindow(HWND hwnd);
