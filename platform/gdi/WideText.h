// Text output of 16-bit (UTF-16) characters: each character is turned into
// the process code page (characters the code page lacks become '?') and
// drawn as ExtTextOutA draws it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/gdi/GdiTypes.h"

// 16-bit text in the process code page.
std::string WideToCodePage(LPCWSTR text, std::size_t length);

// advances: one entry a 16-bit unit (both units of a surrogate pair add up).
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                 const INT* advances);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int length);
// The extent of 16-bit text in the DC's font, as ExtTextOutW draws it.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, LPSIZE size);

// POLYTEXTA with 16-bit text (pdx: one entry a 16-bit unit).
struct POLYTEXTW {
  int x;
  int y;
  UINT n;
  LPCWSTR lpstr;
  UINT uiFlags;
  RECT rcl;
  const INT* pdx;
};
BOOL PolyTextOutW(HDC dc, const POLYTEXTW* texts, int count);
