// GREGION: a device clip region, its bounding box and a list of rectangles.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

struct DeviceCONTEXT;

// The row-mask word of a region: none, ClipRectOnly or MaskRow. The pixel
// layer only compares it with ClipRectOnly.
using RowMaskFn = const std::uint8_t* (*)(std::int32_t, std::int32_t, std::int32_t first,
                                          std::int32_t last, std::int32_t row, std::int32_t kind,
                                          DeviceCONTEXT* device);

struct GREGION {
  RECT box;              // inclusive
  std::int32_t count;    // rectangles
  std::int32_t size;     // bytes of the block as the region format counts them: 28 + 16 * count
  RowMaskFn rowMask;
  RECT rects[1];         // count rectangles, inclusive
};

// Set operations of CombineRegion.
constexpr int kRegionAnd = 1;
constexpr int kRegionOr = 2;
constexpr int kRegionDiff = 4;
constexpr int kRegionCopy = 5;

// A region of one rectangle (inclusive corners); null when memory runs out.
GREGION* NewRectRegion(const RECT& r);
void DeleteRegion(GREGION* region);

void InitRegionFromRect(GREGION* region, const RECT& r);
// One rectangle (0, 0, width - 1, height - 1).
void InitRegionFromSize(GREGION* region, std::int32_t width, std::int32_t height);
void OffsetRegion(GREGION* region, std::int32_t dx, std::int32_t dy);
// A new block with the same rectangles, or null.
GREGION* CopyRegion(const GREGION* region);
// Keeps of every rectangle its first dx columns (dx > 0) or last -dx columns
// (dx < 0), likewise dy rows (0 keeps all), then recomputes the box.
void LimitRegionRects(GREGION* region, std::int32_t dx, std::int32_t dy);
void RecomputeRegionBox(GREGION* region);
// *region = *region op other (kRegionAnd, kRegionOr, kRegionDiff, kRegionCopy).
// An empty result deletes the region and leaves null. A null region or other
// counts as empty. Answers 1 when done, 0 for an unknown mode or when memory
// runs out (a union then keeps the hull of both boxes as one rectangle).
int CombineRegion(GREGION** region, const GREGION* other, int mode);
// True when the pixel lies in one of the rectangles.
bool RegionContains(const GREGION* region, std::int32_t x, std::int32_t y);
