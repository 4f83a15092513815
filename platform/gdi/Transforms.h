// Page mapping beyond MM_TEXT and world transforms. In MM_ANISOTROPIC the
// window extent maps onto the viewport extent; in the advanced graphics mode
// a world transform turns logical points into page points first. Both apply
// to the points of every drawing call (GdiToDevice) and to the lengths that
// calls take as sizes: blit extents, widths of pens other than cosmetic
// ones, corner sizes, font heights and widths, character spacing; regions
// handed to the painting calls go through them too, and text turns with the
// world transform.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/RegionData.h"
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

// Font mapping flags and the colour adjustment of halftoned stretching are
// kept for callers that read them back; on this true-colour GDI they change
// nothing drawn. Character extra (logical units added after every
// character) and the justification (extra logical units shared out among
// the next count break characters, the first ones taking the remainder)
// apply to text drawn and measured without an advance array.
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
// The meta region becomes its intersection with the clip region (or the clip
// region when there was none) and the clip region is cleared; what is drawn
// stays inside both. SaveDC and RestoreDC keep it with the rest of the state.
int SetMetaRgn(HDC dc);

// ---- Shared by the GDI's own code: the slow path of GdiToDevice and its
// inverse, for DCs whose state maps (GdiDcMaps).
POINT GdiMapToDevice(const HDC__* dc, int x, int y);
POINT GdiMapToLogical(const HDC__* dc, int x, int y);
// The linear part of the DC's mapping (identity in MM_TEXT): a logical
// vector (x, y) becomes (x m[0] + y m[2], x m[1] + y m[3]) in device pixels.
struct GdiLinear {
  double m[4] = {1, 0, 0, 1};
  double X(double x, double y) const { return x * m[0] + y * m[2]; }
  double Y(double x, double y) const { return x * m[1] + y * m[3]; }
  // Device length of a logical vector.
  double Length(double x, double y) const;
  // The factor by which areas grow, as a length: sqrt |det|.
  double Scale() const;
};
GdiLinear GdiDcLinear(const HDC__* dc);
// The turn of the world transform in the advanced mode, radians
// counter-clockwise on the screen (0 otherwise).
double GdiDcTurn(const HDC__* dc);
// The device width of the DC's pen: cosmetic pens are one pixel, others
// their width through the mapping, at least one pixel.
int GdiPenDeviceWidth(const HDC__* dc);
// A logical region (the regions handed to FillRgn, FrameRgn, InvertRgn and
// PaintRgn) in device coordinates.
RegionData GdiRegionToDevice(const HDC__* dc, const RegionData& logical);
