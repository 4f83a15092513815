// Page mapping beyond MM_TEXT and world transforms. In MM_ANISOTROPIC the
// window extent maps onto the viewport extent; in the advanced graphics mode
// a world transform turns logical points into page points first. Both apply
// to the points of every drawing call (GdiToDevice); lengths that calls take
// as sizes (blit extents, pen widths, corner sizes) stay device pixels.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Regions.h"

#define GM_COMPATIBLE 1
#define GM_ADVANCED 2
#define MWT_IDENTITY 1
#define MWT_LEFTMULTIPLY 2
#define MWT_RIGHTMULTIPLY 3

int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// Only in the advanced mode; FALSE otherwise.
BOOL SetWorldTransform(HDC dc, const XFORM* xf);
BOOL ModifyWorldTransform(HDC dc, const XFORM* xf, DWORD mode);
BOOL GetWorldTransform(HDC dc, XFORM* xf);

// Extents are kept in every mode but map only in MM_ANISOTROPIC; zero
// extents are refused.
BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL GetWindowExtEx(HDC dc, LPSIZE size);
BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
BOOL GetViewportExtEx(HDC dc, LPSIZE size);
BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
BOOL ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE old);
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);

// State that the DC keeps for font mapping, text spacing, halftoning and
// the meta region; the software GDI draws the same either way.
DWORD SetMapperFlags(HDC dc, DWORD flags);
int SetTextCharacterExtra(HDC dc, int extra);
int GetTextCharacterExtra(HDC dc);
BOOL SetTextJustification(HDC dc, int extra, int count);
struct COLORADJUSTMENT {
  WORD caSize, caFlags, caIlluminantIndex, caRedGamma, caGreenGamma, caBlueGamma, caReferenceBlack,
      caReferenceWhite;
  std::int16_t caContrast, caBrightness, caColorfulness, caRedGreenTint;
};
BOOL SetColorAdjustment(HDC dc, const COLORADJUSTMENT* adjustment);
BOOL GetColorAdjustment(HDC dc, COLORADJUSTMENT* adjustment);
int SetMetaRgn(HDC dc);

// ---- Shared by the GDI's own code: the slow path of GdiToDevice and its
// inverse, for DCs whose state maps (GdiDcMaps).
POINT GdiMapToDevice(const HDC__* dc, int x, int y);
POINT GdiMapToLogical(const HDC__* dc, int x, int y);
