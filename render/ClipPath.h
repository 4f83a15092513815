// The clip-path stack of a device: pushed paths intersect, each push narrows
// the clip region's box, and rows of visible spans are built lazily in bands
// for the clipped pixel layer.
#pragma once

#include <cstdint>

#include "render/DeviceContext.h"

// The rectangle (logical units) cut to the device's clip box; as it is when
// that box is empty.
RECT WithinClipBox(const DeviceCONTEXT* dc, RECT r);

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

// Intersects the band's rows firstRow..endRow - 1 with rows of another path
// (otherStride words apart, the first at firstRow); a row whose result needs
// more words than the band's stride grows the stride, and the band ends where
// its buffer is full.
void IntersectMaskRows(MaskBAND* band, const std::int32_t* other, std::int32_t firstRow, std::int32_t endRow,
                       std::int32_t otherStride);
// Sets the bits from..to (bit 0 the most significant bit of out[0]).
void SetMaskBits(std::uint8_t* out, std::int32_t from, std::int32_t to);

// Intersects two span rows into out; answers the words written (the end mark included when there is room).
std::int32_t IntersectSpanRows(std::int32_t* out, const std::int32_t* a, std::int32_t capA,
                               const std::int32_t* b, std::int32_t capB, std::int32_t capOut);

void FreeClipNode(ClipNODE* node, int flags);

// The device box of the path pushed last (process-wide), for callers of the push.
RECT LastClipPathBox();
// The same before the clip box cut it: the path's own box.
RECT LastClipPathBounds();

// True when a path of four points is an axis-aligned rectangle.
bool IsAxisRect(const POINT* p, const std::uint8_t* kinds, std::int32_t count);
