// Pattern fills: the built-in one-bit patterns and their painters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

struct DeviceCONTEXT;
struct MonoBITMAP;
class FillSTRUCT;

constexpr int kFillPatternCount = 45;

// One built-in pattern. A drawing is a byte string: byte 0 the bytes of a
// row, byte 1 the rows, then the rows top to bottom, leftmost pixel in the
// most significant bit; a set bit is foreground (colour 1). The finer
// drawings redraw the design for devices of two and three times the
// resolution; either may be null.
struct FillPatternENTRY {
  const std::uint8_t* base;
  const std::uint8_t* twice;
  const std::uint8_t* thrice;
};

extern const FillPatternENTRY FillPatternTABLE[kFillPatternCount];

// A pattern made ready for one device. bits holds rows of bytesPerRow bytes;
// width and height are the size the cell covers on the device, which differs
// from the stored bits (bytesPerRow * 8 by rows) when the bits must still be
// stretched. bits points into the table or into the fill painter's scratch
// table, so a cell lives only until the next fill is painted.
struct PatternCELL {
  std::int32_t bytesPerRow = 0;
  std::int32_t rows = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  const std::uint8_t* bits = nullptr;
};

// Scale factor of a pattern for a device resolution in dots per inch.
int PatternScaleFactor(int dpi);

// Fills cell for pattern patternNo on device. Answers false (cell untouched)
// for a pattern number outside the table or a cell that does not fit the
// scratch table.
bool ScalePattern(const DeviceCONTEXT* device, int patternNo, PatternCELL* cell);

// Copies the cell's bits stretched to its device size into out, rows of
// outStride bytes (at least (width + 7) / 8). Answers false when out cannot
// hold them.
bool StretchPatternCell(const PatternCELL& cell, std::uint8_t* out, std::int32_t outStride,
                        std::size_t outBytes);

// The painters of a pattern fill (raster devices and the hook devices).
void PaintPatternFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                      const RECT* box, const RECT* visible);
void HookPatternFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                     const RECT* box, const RECT* visible);

// Foreground and background raster operations and the colour inversion of a
// pattern painted in two passes on devices without Windows brushes, by
// WriteMode 0..7.
struct PatternPASSES {
  int foregroundOp;
  int backgroundOp;
  int invertColours;
};
PatternPASSES PatternPassesFor(int writeMode);

// Size of the static pattern record buffer of devices without Windows
// brushes; larger records come from the heap.
constexpr std::size_t kPatternRecordStatic = 533;

// The current-pattern record of a device without Windows brushes: a
// MonoBITMAP header whose bits follow it (rows of (width + 7) / 8 bytes, the
// cell stretched to its device size). Built in `fixed` when it fits there,
// else in a block from malloc handed out through *heap; null on failure.
MonoBITMAP* BuildPatternRecord(DeviceCONTEXT* device, const PatternCELL& cell,
                               std::uint8_t* fixed, std::size_t fixedBytes, std::uint8_t** heap);
