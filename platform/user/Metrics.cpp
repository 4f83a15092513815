/*
 * Answers size queries from constants and the backend's current screen size, and hands the time
 * calls straight to the backend, so reading the clock and sleeping share one time line.
 */
#include "platform/user/Metrics.h"

#include "platform/backend/Backend.h"
#include "platform/user/MessageCodes.h"

int GetSystemMetrics(int index) {
  SIZE screen = GetBackend().ScreenSize();
  switch (index) {
    case SM_CXSCREEN: case SM_CXMAXIMIZED: case SM_CXFULLSCREEN: return screen.cx;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: return screen.cy;
    // On a screen 600 pixels high this gives 581; the 19 must match SM_CYCAPTION below.
    case SM_CYFULLSCREEN: return screen.cy - 19;  // the screen less one caption
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 16;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXEDGE: case SM_CYEDGE: return 2;  // the sunken 3-D edge
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_DBCSENABLED: return 1;
    case SM_SWAPBUTTON: case SM_DEBUG: case SM_CYKANJIWINDOW: return 0;
    // An unknown index gets the same 0 as a setting that is off.
    default: return 0;
  }
}

// Only the work area can be asked for; other actions, or a null out, return FALSE and write
// nothing.
BOOL SystemParametersInfoA(UINT action, UINT, PVOID out, UINT) {
  if (action == SPI_GETWORKAREA && out) {
    SIZE screen = GetBackend().ScreenSize();
    *static_cast<RECT*>(out) = RECT{0, 0, screen.cx, screen.cy};
    return TRUE;
  }
  return FALSE;
}

DWORD GetTickCount() { return GetBackend().Now(); }

// Same clock as GetTickCount, so values from the two may be subtracted.
DWORD timeGetTime() { return GetBackend().Now(); }

void Sleep(DWORD ms) { GetBackend().Pause(ms); }
