// Text output of 16-bit (UTF-16) characters: each character is turned into
// the process code page (characters the code page lacks become '?') and
// drawn as ExtTextOutA draws it.
#pragma once

#include "platform/gdi/GdiTypes.h"

// advances: one entry a 16-bit unit (both units of a surrogate pair add up).
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* advances);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
