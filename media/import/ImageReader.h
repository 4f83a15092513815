// The interface record through which the raster import host drives a
// picture reader, and the host's run-time functions handed to every reader.
// Readers are registered with the module loader by kind and file name
// ("TIFF.IDR", ...); the host takes the record registered in place of the
// module it would load. The built-in preview reader has the same record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"

// A file of the host's services: an open kernel file, kNoFile when none.
using ReaderFILE = std::intptr_t;
constexpr ReaderFILE kNoFile = -1;

// Pixel types of a reader's picture (word 3).
enum : std::int32_t {
  kPixelMono = 0,     // one bit a pixel
  kPixel16 = 1,       // up to 16 palette colours
  kPixel256 = 2,      // up to 256 palette colours
  kPixelBgr = 3,      // blue, green, red
  kPixelCmyk = 4,     // four channels
};

// The host's functions, each with the C library's meaning, and the palette
// buffer the readers fill (256 entries of blue, green, red, 0).
struct ReaderSERVICES {
  std::uint8_t* palette = nullptr;
  ReaderFILE (*open)(const char* path, int flags) = nullptr;
  long (*lseek)(ReaderFILE file, long offset, int origin) = nullptr;
  long (*read)(ReaderFILE file, void* buffer, unsigned long count) = nullptr;
  long (*write)(ReaderFILE file, const void* buffer, unsigned long count) = nullptr;
  int (*close)(ReaderFILE file) = nullptr;
  long (*filelength)(ReaderFILE file) = nullptr;
  void* (*malloc)(std::size_t size) = nullptr;
  void* (*memset)(void* p, int byte, std::size_t count) = nullptr;
  void* (*memcpy)(void* to, const void* from, std::size_t count) = nullptr;
  void (*free)(void* p) = nullptr;
};

struct ImageREADER;
using ReaderOpenFn = int (*)(ImageREADER* self, ReaderFILE file, long offset, int unused, int mode);
using ReaderOutlineFn = int (*)(ImageREADER* self, POINT* points, std::uint8_t* kinds, std::int32_t xFactor,
                                std::int32_t yFactor);
// Begins the rows of the source rectangle (picture pixels, inclusive) in
// the output kind; flag set limits a band to 8 x (buffer / width) rows.
using ReaderStartFn = int (*)(ImageREADER* self, const RECT* source, int outputKind, int reduction, int flag,
                              ReaderFILE file);
// The next rows into the band buffer: their count (0 at the end) and
// where they lie (left, top, right, bottom, inclusive).
using ReaderBandFn = int (*)(ImageREADER* self, ReaderFILE file, RECT* band);
using ReaderCloseFn = void (*)(ImageREADER* self);

struct ImageREADER {
  // Filled by the reader.
  std::int32_t Flags = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t PixelType = 0;
  std::int32_t RowBytes = 0;      // of the rows delivered into the band buffer
  std::int32_t XResolution = 0;
  std::int32_t YResolution = 0;
  std::int32_t Result = 0;        // of the last decode
  std::int32_t OutlineCount = 0;  // a preview's outline; its magnitude is the count
  std::int32_t Reserved9 = 0;
  std::int32_t Reserved10 = 0;
  std::int32_t Reserved11 = 0;
  ReaderOpenFn Open = nullptr;
  ReaderOutlineFn ReadOutline = nullptr;
  ReaderStartFn Start = nullptr;
  ReaderBandFn ReadBand = nullptr;
  ReaderCloseFn Close = nullptr;
  // Filled by the host.
  std::int32_t OpenMark = 0;      // cleared before every Open
  std::uint8_t* BandBuffer = nullptr;
  std::uint32_t BandSize = 0;
  ReaderSERVICES Services;
  // Only in the built-in reader's record, where they are the process-wide
  // import settings: the colour map of the separation plate and the
  // resolution setting.
  DWORD (*ColorMap)(DWORD colour) = nullptr;
  std::int32_t Resolution = 0;
  // The reader's own working state.
  void* State = nullptr;
};

// Output kinds asked of Start.
enum : int {
  kOutputAsStored = 0,   // four-channel pictures handed on as they are
  kOutputColour = 2,     // four-channel pictures as blue, green, red
  kOutputGrey = 3,       // grey levels
  // kOutputGrey + plate (1 cyan .. 4 black): the ink of one plate as grey
};
