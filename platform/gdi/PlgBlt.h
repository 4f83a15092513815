// A block transfer onto a parallelogram: the source rectangle's top left
// lands on points[0], its top right on points[1] and its bottom left on
// points[2]. Where a monochrome mask is given, only pixels whose mask bit is
// set are copied.
#pragma once

#include "platform/gdi/GdiTypes.h"

BOOL PlgBlt(HDC dst, const POINT* points, HDC src, int xSrc, int ySrc, int width, int height, HBITMAP mask,
            int xMask, int yMask);
