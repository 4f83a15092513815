// The platform version record that start-up fills, and the platform tests.
#pragma once

#include "platform/win32/Types.h"

// Reads the platform version into the process-wide record.
void ReadPlatformVersion();
DWORD GetPlatformId();
int IsWin32s();
int IsWindows95();
int IsWindowsNT();
// The screen less the window frame and caption: the play window's default
// size.
void GetDefaultPlayWindowSize(int& cx, int& cy);
