// Text output and measuring with the font selected into a DC. Text is bytes
// in the process code page; a two-byte character is one glyph.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Text alignment (SetTextAlign): one horizontal and one vertical choice.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_MASK (TA_BASELINE | TA_CENTER | TA_UPDATECP)
// The paragraph runs right to left, as under ETO_RTLREADING.
#define TA_RTLREADING 0x0100

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
// The characters are glyph indices of the font: shown as they are, never
// reordered or joined.
#define ETO_GLYPH_INDEX 0x0010
// The paragraph runs right to left (right-to-left runs are shown in visual
// order whatever it is; this decides how runs of either kind are arranged).
#define ETO_RTLREADING 0x0080

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
// advances: one entry a byte; a two-byte character moves by the sum of its
// two entries. rect (logical) is filled with the background colour under
// ETO_OPAQUE and limits the text under ETO_CLIPPED.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* advances);
// One string of a PolyTextOutA call: where it starts, its bytes, the
// ExtTextOutA options with their rectangle, and its advances (or none).
struct POLYTEXTA {
  int x;
  int y;
  UINT n;
  LPCSTR lpstr;
  UINT uiFlags;
  RECT rcl;
  const INT* pdx;
};
// Draws each string as ExtTextOutA would; FALSE at the first that fails
// (the strings before it are drawn).
BOOL PolyTextOutA(HDC dc, const POLYTEXTA* texts, int count);

// Width of the text along its baseline and the font's cell height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size);
