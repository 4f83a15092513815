// The glyph scan converter: renders a glyph outline (24.8 device points with
// point kinds) into a band of a one-bit bitmap, layer by layer, sampling pixel
// centres and keeping thin strokes from dropping out.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

// One layer of a glyph drawing; a list of layers ends with flags -1.
struct GlyphLAYER {
  std::int32_t flags = -1;
  std::int32_t offsetX = 0;  // 24.8
  std::int32_t offsetY = 0;
  std::int32_t penWidth = 0;  // pixels
  std::int32_t penHeight = 0;
};

constexpr std::int32_t kLayerSweep = 0x01;
constexpr std::int32_t kLayerPen = 0x02;
constexpr std::int32_t kLayerFill = 0x04;
constexpr std::int32_t kLayerPenClears = 0x10;
constexpr std::int32_t kLayerFillClears = 0x20;

constexpr int kFillNonZero = 0x08;
constexpr int kFillThinProtect = 0x01;

// Renders rows firstRow .. endRow - 1 of every layer into bits (rows of
// rowBytes bytes, most significant bit leftmost, cleared by the caller).
int RasterizeOutline(BYTE* bits, int rowBytes, int firstRow, int endRow, const POINT* points,
                     const BYTE* kinds, int count, int fillFlags, const GlyphLAYER* layers);
// The same for bytes firstByte .. firstByte + rowBytes - 1 of rows fullRowBytes
// wide: bits holds only those columns, each pixel of them as the whole
// bitmap has it, save where a thin stroke's run reaches beyond them (its
// share of set pixels is counted over the stored columns alone).
int RasterizeOutlineColumns(BYTE* bits, int rowBytes, int firstRow, int endRow, int firstByte, int fullRowBytes,
                            const POINT* points, const BYTE* kinds, int count, int fillFlags,
                            const GlyphLAYER* layers);

// An outline (point kinds as above) with its quadratic and cubic pieces cut
// into lines: each figure becomes a run of line points that starts with kind
// 6. Flatness is a quarter of a unit of 24.8 points; callers with whole-unit
// points scale them by 256 first.
void FlattenOutlinePath(const POINT* points, const BYTE* kinds, int count, std::vector<POINT>& outPoints,
                        std::vector<BYTE>& outKinds);
