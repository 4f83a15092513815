// Block transfers, rectangle fills and single pixels. Rectangles are logical
// coordinates with right and bottom exclusive. Monochrome device-dependent
// bitmaps blitted into colour take 0 bits from the text colour and 1 bits from
// the background colour; colour blitted into monochrome gives 1 where the
// pixel equals the background colour.
#pragma once

#include "platform/gdi/GdiTypes.h"

// Destination extents go through the DC's mapping like its points; source
// extents through the source DC's. Under a world transform that turns or
// shears, copies (SRCCOPY, or a mask that keeps the destination where it is
// 0) land on the parallelogram of the destination's corners (PlgBlt); other
// operations cover the box between the mapped corners.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
// Extents are ordered like rectangle edges: a negative width covers the |w|
// pixels left of x (x itself is outside), the same for the source, and the
// picture is mirrored when the signs of the source and destination extents
// differ.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
// rop4: low three bytes the operation where the mask bit is 1, high byte
// the index of the operation where it is 0 (MAKEROP4).
BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask,
             int mx, int my, DWORD rop4);

// brush may be a system colour index + 1 (COLOR_WINDOW + 1, ...).
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);
// Rectangles (logical, right and bottom exclusive) each painted as FillRect
// paints one, through the given raster operation in place of PATCOPY, with
// the DC and brush looked up once for them all: DSTINVERT gives InvertRect's
// pixels (an operation that reads no pattern takes a null brush). FALSE, with
// nothing painted, for an operation that reads a source or a brush that is
// not one.
BOOL GdiFillRects(HDC dc, const RECT* rects, int count, HBRUSH brush, DWORD rop);

COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
// Paints the connected area around (x, y) with the DC's brush: the pixels
// not of the colour up to a border of it (FLOODFILLBORDER), or the pixels of
// the colour (FLOODFILLSURFACE). FALSE when the start pixel is not one of them.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF colour, UINT type);
BOOL FloodFill(HDC dc, int x, int y, COLORREF colour);
BOOL PaintRgn(HDC dc, HRGN rgn);
BOOL InvertRgn(HDC dc, HRGN rgn);
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
