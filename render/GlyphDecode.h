// Glyph record decoding: packed records (codings 0-2) into byte-pair records,
// outline records (byte pairs, packed 11-bit, cubic) and composite stroke
// records into points and point kinds in 24.8 device units.
//
// Every writer is bounded: DecodeGlyphData by the size of its output buffer,
// the outline builders by the point capacity they are given (the shared
// buffers hold kGlyphPointCapacity points) and every reader by the length of
// its record. A record that runs short or overflows the buffer yields the
// points made up to that place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

struct GlyphSPEC;

constexpr int kGlyphPointCapacity = 1528;

// Axis vectors of a glyph: device pixels per design unit in 16.16.
struct GlyphAXES {
  std::int32_t xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
};

// Snapping grid of one axis: a coordinate is snapped as (v + add) & mask.
struct AxisGRID {
  std::int32_t mask = ~0xFF;
  std::int32_t add = 128;
};
AxisGRID GetAxisGrid(std::int32_t scale);

// Expands a packed record into a byte-pair record; answers the bytes written
// (never more than capacity).
std::size_t DecodeGlyphData(BYTE* out, std::size_t capacity, const BYTE* record, std::size_t length);

// Fills offsets[0 .. em - 1] from the stem marks of one axis.
void BuildStemOffsets(BYTE gridMaskByte, int em, std::int8_t* offsets, const BYTE* marks,
                      std::int32_t scale);

// Outline records: coding 3 packed 11-bit, 4 cubic, anything else byte pairs.
// Answers the point count and writes the box (min x, min y, max x, max y).
int BuildGlyphOutline(POINT* points, BYTE* kinds, int capacity, const BYTE* record,
                      std::size_t length, RECT* bbox, int em, const GlyphAXES& axes,
                      const GlyphSPEC* spec, int stretchX, int stretchY, bool hint, int coding);

// Component table of an ideograph font file: u32 offsets from its start.
// Number of components of an ideograph font's component table: the smallest
// of its first 256 offsets that is at least 1024, divided by 4, or 1000000
// when none is; never more than the table's words.
DWORD CountComponents(const BYTE* table, std::size_t length);

struct StrokeTABLE {
  const BYTE* data = nullptr;
  std::size_t length = 0;
  int count = -1;  // the font file's component count; -1: counted from the table
  int ComponentCount() const;
};

// Composite records (coding 7) assembled from the shared strokes.
int BuildStrokeGlyph(POINT* points, BYTE* kinds, int capacity, const BYTE* record,
                     std::size_t length, RECT* bbox, const GlyphAXES& axes,
                     const StrokeTABLE& strokes);
