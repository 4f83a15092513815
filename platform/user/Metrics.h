// Screen metrics and the clock. The screen is the backend's: headless a
// virtual 800 x 600 screen at 32 bits with no task bar (the work area is the
// whole screen); under SDL the desktop of the first display. Frame, caption
// and menu sizes are fixed values of a classic desktop.
#pragma once

#include "platform/win32/Types.h"

int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID out, UINT winIni);

// Milliseconds on the backend clock (virtual when headless).
DWORD GetTickCount();
DWORD timeGetTime();
// Lets ms milliseconds pass on the backend clock (headless: at once).
void Sleep(DWORD ms);
