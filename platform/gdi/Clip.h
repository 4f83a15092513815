// Clip regions of a device context. The clip region is kept in device
// coordinates; rectangles given to IntersectClipRect and ExcludeClipRect are
// logical and GetClipBox answers logical coordinates.
#pragma once

#include "platform/gdi/GdiTypes.h"

int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int OffsetClipRgn(HDC dc, int dx, int dy);
int GetClipBox(HDC dc, LPRECT box);
// 1 and a copy in rgn when the DC has a clip region, 0 when it has none.
int GetClipRgn(HDC dc, HRGN rgn);
BOOL PtVisible(HDC dc, int x, int y);
BOOL RectVisible(HDC dc, const RECT* rect);
