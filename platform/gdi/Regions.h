// Regions: pixel sets made from rectangles, polygons (ALTERNATE or WINDING),
// ellipses and rounded rectangles, combined with AND, OR, XOR, DIFF and COPY.
// Rectangles are half-open: right and bottom are outside.
#pragma once

#include "platform/gdi/GdiTypes.h"

#define RDH_RECTANGLES 1

struct RGNDATAHEADER {
  DWORD dwSize;  // 32
  DWORD iType;   // RDH_RECTANGLES
  DWORD nCount;  // rectangles that follow the header
  DWORD nRgnSize;
  RECT rcBound;
};

struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];  // nCount RECTs
};

struct XFORM {
  float eM11, eM12, eM21, eM22, eDx, eDy;
};

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerW, int cornerH);
// Answers NULLREGION, SIMPLEREGION or COMPLEXREGION for the result, ERROR on
// a bad handle or mode.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
BOOL EqualRgn(HRGN a, HRGN b);
// The region as rectangles: answers the bytes needed (header and
// rectangles), or 0 when size is too small for them.
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data);
// A region from rectangles, optionally through a transform (x' = x * eM11 +
// y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy).
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data);
