// Raster pictures drawn band by band: the mapped image (a rectangle under the
// device's transforms, so flipped, turned a quarter, rotated or sheared), the
// scaled image (repeated over a destination in tiles, in the device's quarter
// turn) and pictures tiled through a caller's drawing callback. One image job
// at a time per process.
#pragma once

#include <cstdint>

#include "platform/gdi/PixelRows.h"
#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Pixel formats of an image job.
constexpr std::int32_t kJobMono = 0;     // one bit per pixel, most significant bit leftmost
constexpr std::int32_t kJobGrey8 = 1;    // eight-bit grey levels
constexpr std::int32_t kJobPalette8 = 2; // eight bits through a 256-colour palette
constexpr std::int32_t kJobRgb24 = 3;    // blue, green, red
constexpr std::int32_t kJobRgb32 = 4;    // blue, green, red, unused

// The begin operations' output: where the caller puts the source rows.
struct ImageBandREQUEST {
  std::uint8_t* buffer = nullptr;
  std::uint32_t size = 0;
  std::uint32_t one = 1;
  std::int32_t mode = 0;  // 0 axis-aligned, 1 general, 2 turned
};

// Where TilePicture repeats a picture (its `area` argument points at `dest`):
// the destination rectangle (logical, inclusive), the first tile's origin,
// the tile size (logical lengths) and the shift of each successive row of
// tiles (x) or, when not 0, of each successive column (y). Origins and shifts
// are fractions of the tile size in 1/16384.
struct TilePLACEMENT {
  RECT dest;
  std::int32_t originX = 0, originY = 0;
  std::int32_t tileWidth = 0, tileHeight = 0;
  std::int32_t shiftX = 0, shiftY = 0;
};

// The next band of a mapped or scaled image from rows the caller keeps
// itself (`rows` the band's first row, `stride` bytes apart) instead of the
// band buffer: the same drawing as MappedImageRows and ScaledImageRows, and
// the rows are only read.
void MappedImageRowsFrom(DeviceCONTEXT* dc, const std::uint8_t* rows, std::int32_t rowsHeld, std::int32_t stride);
void ScaledImageRowsFrom(DeviceCONTEXT* dc, const std::uint8_t* rows, std::int32_t rowsHeld, std::int32_t stride);

// Placement code of the job in progress: 0..3 axis-aligned (bit 0 mirrors x,
// bit 1 mirrors y), 4..7 turned a quarter, -1 general; -2 when no job runs.
std::int32_t ImageJobPlacement();

// grey = (77 R + 151 G + 28 B + 127) >> 8 of blue-green-red pixels.
void RgbRowsToGrey(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t srcSkip,
                   std::int32_t dstSkip, std::int32_t rows);

// Test entry: ends a job left open.
void ResetImageJob();

// Band preparation and row converters of the image job. Rows are in one of
// the job's pixel formats; one-bit rows keep their leftmost pixel in the most
// significant bit of the first byte.

// Bytes of one row of `width` pixels.
std::int32_t ImageRowBytes(std::int32_t type, std::int32_t width);

// Reverses the pixels of one row in place (by bit for one-bit rows).
void ReverseRowPixels(std::uint8_t* row, std::int32_t type, std::int32_t width);

// Reverses the order of `rows` rows of `stride` bytes in place.
void ReverseRowOrder(std::uint8_t* band, std::int32_t stride, std::int32_t rows);

// Writes the transpose of a band of `rows` rows of `width` pixels: `dst`
// receives `width` rows of `rows` pixels, `dstStride` bytes apart (for all
// but one-bit bands the stride may be negative: the rows go upward from
// `dst`).
void TransposeBand(std::uint8_t* dst, std::int32_t dstStride, const std::uint8_t* src, std::int32_t srcStride,
                   std::int32_t type, std::int32_t width, std::int32_t rows);

// The transpose of a band (as TransposeBand) with each pixel widened to 32
// bits (blue, green, red, 0): three- and four-byte pixels as they are,
// eight-bit ones through `colours`. One-bit bands are not widened.
void TransposeBandTo32(std::uint8_t* dst, std::int32_t dstStride, const std::uint8_t* src, std::int32_t srcStride,
                       std::int32_t type, std::int32_t width, std::int32_t rows, const std::uint32_t* colours);

// Scales one row from `srcWidth` to `dstWidth` pixels: each destination pixel
// takes the source pixel under its centre, so enlarging repeats pixels and
// reducing drops them.
void ScaleImageRow(std::uint8_t* dst, const std::uint8_t* src, std::int32_t type, std::int32_t srcWidth,
                   std::int32_t dstWidth);

// Row converters to 32-bit pixels (blue, green, red, then 0): three-byte
// pixels widened, and eight-bit pixels looked up in a table of colour words.
void Rgb24RowToRgb32(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count);
void Palette8RowToRgb32(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* colours,
                        std::int32_t count);
// Test entries: the widest byte shuffles the row converters and transposes
// may use (at most what the processor has), and what it has.
constexpr int kShufflesNone = kRowShufflesNone;
constexpr int kShufflesSsse3 = kRowShufflesSsse3;
constexpr int kShufflesAvx2 = kRowShufflesAvx2;
constexpr int kShufflesAvx512 = kRowShufflesAvx512;
void LimitRowConverters(int widest);
int ProcessorRowConverters();
// The widening without the processor's byte shuffles (on), or with all it has.
void UsePlainRowConverters(bool on);
