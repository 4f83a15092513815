// The interface record through which the vector import host drives an
// import filter, the run-time tables handed to every filter (so that a
// filter needs no run-time library of its own) and the drawing services that
// forward to the current rendering device. Filters are registered with the
// module loader by kind and file name ("DXF.LDR", ...); the host takes the
// record registered in place of the module it would load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

// Filter kinds (picture kinds of vector files) and their module files.
enum : int {
  kEpsFilterKind = 0x10000,
  kDxfFilterKind = 0x10001,
  kHpglFilterKind = 0x10002,
  kPlotFilterKind = 0x10003,
  kLastFilterKind = 0x10003,
};

// Open's answer for a file that is to be drawn as a raster picture (through
// raster reader 0) instead of by the filter.
constexpr int kFilterDrawAsRaster = -44;

// Open's mode: a device will draw, or only the picture's information is wanted.
constexpr int kFilterModeDraw = 1;
constexpr int kFilterModeInfo = 0x10001;

// The C library's string functions, in table order.
struct RtlStringTABLE {
  char* (*strcat)(char*, const char*);
  int (*strcmp)(const char*, const char*);
  char* (*strcpy)(char*, const char*);
  std::size_t (*strcspn)(const char*, const char*);
  std::size_t (*strlen)(const char*);
  char* (*strncat)(char*, const char*, std::size_t);
  int (*strncmp)(const char*, const char*, std::size_t);
  char* (*strncpy)(char*, const char*, std::size_t);
  std::size_t (*strspn)(const char*, const char*);
  char* (*strtok)(char*, const char*);
  int (*MbStrICmp)(const char*, const char*);
  int (*MbStrNICmp)(const char*, const char*, int);
  const char* (*MbStrChr)(const char*, int);
  const char* (*MbStrRChr)(const char*, int);
  const char* (*strpbrk)(const char*, const char*);
  const char* (*strstr)(const char*, const char*);
  long (*atol)(const char*);
  double (*strtod)(const char*, char**);
  int (*FindStringInList)(const char* text, const char* const* list);
  char* (*strdup)(const char*);
  char* (*itoa)(int value, char* buffer, int radix);
};

// The C library's file functions on handles (small numbers) and streams.
// getftime and setftime read and set a handle's DOS time stamp (16-bit time
// word, then 16-bit date word).
struct RtlFileTABLE {
  int (*open)(const char* path, int flags);
  long (*lseek)(int handle, long offset, int origin);
  int (*read)(int handle, void* buffer, unsigned count);
  int (*write)(int handle, const void* buffer, unsigned count);
  int (*close)(int handle);
  long (*filelength)(int handle);
  std::FILE* (*fopen)(const char* path, const char* mode);
  int (*fseek)(std::FILE* stream, long offset, int origin);
  std::size_t (*fread)(void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
  std::size_t (*fwrite)(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream);
  int (*fscanf)(std::FILE* stream, const char* format, ...);
  int (*fprintf)(std::FILE* stream, const char* format, ...);
  int (*fclose)(std::FILE* stream);
  int (*sscanf)(const char* text, const char* format, ...);
  int (*sprintf)(char* buffer, const char* format, ...);
  int (*fgetc)(std::FILE* stream);
  char* (*fgets)(char* buffer, int size, std::FILE* stream);
  int (*getftime)(int handle, std::uint16_t stamp[2]);
  int (*setftime)(int handle, const std::uint16_t stamp[2]);
};

struct RtlMemoryTABLE {
  void* (*malloc)(std::size_t);
  void* (*memset)(void*, int, std::size_t);
  void* (*memcpy)(void*, const void*, std::size_t);
  int (*memcmp)(const void*, const void*, std::size_t);
  int (*memicmp)(const void*, const void*, std::size_t);
  void* (*memmove)(void*, const void*, std::size_t);
  void (*free)(void*);
  void* (*realloc)(void*, std::size_t);
};

struct RtlMathTABLE {
  double (*sqrt)(double);
  double (*sin)(double);
  double (*cos)(double);
  double (*tan)(double);
  double (*atan2)(double, double);
};

// The drawing services, in table order. Widths marked scaled are turned from
// the filter's units into device units (width x resolution setting / units
// per inch, at least 1 for a nonzero width), colours marked mapped go
// through the separation colour map.
struct FilterSERVICES {
  void (*PreviewName)(char* buffer, const char* name);                        // 0
  int (*CompareTimes)(int handleA, int handleB);                              // 1
  int (*GetTransform)(WorldXFORM* out);                                       // 2
  void (*ModifyTransform)(const WorldXFORM* xf, int mode);                    // 3
  void (*SetTransform)(const WorldXFORM* xf);                                 // 4
  int (*PushClip)(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t closed,
                  const FixedXFORM* xf);                                      // 5
  void (*PopClip)();                                                          // 6
  int (*PushFilter)(PointFilterFn filter, void* value);                       // 7
  void (*PopFilter)();                                                        // 8
  void (*SetPen)(std::int32_t width, std::uint32_t colour);                   // 9
  void (*MoveTo)(std::int32_t x, std::int32_t y);                             // 10
  void (*LineTo)(std::int32_t x, std::int32_t y);                             // 11
  void (*CurveTo)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3,
                  std::int32_t y3);                                           // 12
  void (*StrokePoints)(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t width,
                       std::uint32_t style, int op, std::uint32_t colour, int closed);  // 13
  void (*FillPoints)(const POINT* points, const std::uint8_t* kinds, std::int32_t count, int op,
                     std::uint32_t colour, int nonzero);                      // 14
  void (*WideLine)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t width,
                   const std::int32_t* dashes, std::uint32_t style, int op, std::uint32_t colour);  // 15
  void (*Rect)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t unused,
               std::int32_t penWidth, std::uint32_t penStyle, int penOp, std::uint32_t penColour, int fill,
               int fillOp, std::uint32_t fillColour);                          // 16
  void (*SteppedPath)(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t dx,
                      std::int32_t dy, int op, std::uint32_t nearColour, std::uint32_t farColour, int closed,
                      const FixedXFORM* xf);                                  // 17
  void (*Arc)(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const FixedXFORM* xf,
              std::int32_t startAngle, std::int32_t endAngle, std::int32_t penWidth, const std::int32_t* dashes,
              std::uint32_t style, int penOp, std::uint32_t penColour, int fill, int fillOp,
              std::uint32_t fillColour);                                      // 18
  void (*TextStart)(std::int32_t size, std::int32_t height, std::uint32_t colour);  // 19
  void (*TextFonts)(FontID font, FontID western);                             // 20
  void (*Character)(std::int32_t x, std::int32_t y, std::uint32_t code);      // 21
  void (*Nothing)();                                                          // 22
  int (*BeginRaster)(RECT destination, RECT* source, std::int32_t pixelType, std::uint8_t* palette,
                     void* out);                                              // 23
  void (*RasterRows)(const RECT* band, std::int32_t rows, std::int32_t stride);  // 24
  void (*EndRaster)();                                                        // 25
  std::int32_t (*TransformedOp)(std::intptr_t a, std::intptr_t b);            // 26
  std::int32_t (*ReservedTwo)(std::intptr_t a, std::intptr_t b);              // 27
  std::int32_t (*ReservedOne)(std::intptr_t a);                               // 28
  std::uintptr_t end = 0xFFFFFFFF;
};

struct ImportFILTER;
using FilterOpenFn = int (*)(ImportFILTER* self, int reserved, int mode);
using FilterDrawFn = int (*)(ImportFILTER* self);
using FilterCloseFn = void (*)(ImportFILTER* self);

struct ImportFILTER {
  // Filled by the host before Open.
  const char* FileName = nullptr;  // the path actually opened
  std::FILE* Stream = nullptr;
  int Handle = -1;                 // the stream's file handle
  std::int32_t Zero = 0;
  // Filled by the filter at Open: the picture's box in its own units (y2 may
  // lie above y1 when the filter's y axis points up), its units per inch,
  // and two values GetPictureFileInfo reports.
  std::int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::int32_t UnitsPerInch = 0;
  std::int32_t Extra1 = 0, Extra2 = 0;
  std::int32_t Unused[5] = {};
  // Filled by the host when the filter is loaded.
  std::uint8_t* Palette = nullptr;
  const RtlStringTABLE* Strings = nullptr;
  const RtlFileTABLE* Files = nullptr;
  const RtlMemoryTABLE* Memory = nullptr;
  const RtlMathTABLE* Math = nullptr;
  const FilterSERVICES* Services = nullptr;
  // The filter's entries.
  FilterOpenFn Open = nullptr;
  FilterDrawFn Draw = nullptr;
  FilterCloseFn Close = nullptr;
  // The filter's own working state.
  void* State = nullptr;
};

// The run-time tables the host hands to filters.
const RtlStringTABLE* FilterStringTable();
const RtlFileTABLE* FilterFileTable();
const RtlMemoryTABLE* FilterMemoryTable();
const RtlMathTABLE* FilterMathTable();

// The index of the first string of a null-terminated list equal to text
// under MbStrICmp, or -1.
int FindStringInList(const char* text, const char* const* list);

// Registers the native filters with the module loader under the filter file
// names; calling it again registers them anew.
void RegisterNativeFilters();
