// The clip-path stack of a device: pushed paths intersect, each push narrows
// the clip region's box, and rows of visible spans are built lazily in bands
// for the clipped pixel layer.
#pragma once

#include <cstdint>

#include "render/DeviceContext.h"

// Row-mask words of a clip region.
const std::uint8_t* ClipRectOnly(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, DeviceCONTEXT*);
const std::uint8_t* MaskRow(std::int32_t, std::int32_t, std::int32_t first, std::int32_t last,
                            std::int32_t row, std::int32_t kind, DeviceCONTEXT* dc);

// Builds the mask band from firstRow on (at most up to lastRow); answers the
// end of the rows built.
std::int32_t BuildMaskRows(DeviceCONTEXT* dc, std::int32_t firstRow, std::int32_t lastRow);
// Spans of one row of the mask band (pairs of inclusive columns ended by
// kSpanEnd, at most wordsPerRow words), rebuilding the band when needed.
const std::int32_t* MaskBandRow(DeviceCONTEXT* dc, std::int32_t row, std::int32_t bottom);

// Intersects two span rows into out; answers the words written (the end mark included when there is room).
std::int32_t IntersectSpanRows(std::int32_t* out, const std::int32_t* a, std::int32_t capA,
                               const std::int32_t* b, std::int32_t capB, std::int32_t capOut);

void FreeClipNode(ClipNODE* node, int flags);

// The device box of the path pushed last (process-wide), for callers of the push.
RECT LastClipPathBox();

// True when a path of four points is an axis-aligned rectangle.
bool IsAxisRect(const POINT* p, const std::uint8_t* kinds, std::int32_t count);
