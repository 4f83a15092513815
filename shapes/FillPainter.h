// Painting the inside of a drawing object's outline with its fill: the
// dispatch by fill type, the solid painter, the two painter tables and the
// scratch table the pattern and gradient painters share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Types.h"
#include "render/FixedPoint.h"

struct DeviceCONTEXT;
class FillSTRUCT;

// Paints fill inside the figure given by points/kinds/count/closed (the
// arguments of the device's clip-path push, mapped through xf), or inside
// rect (logical units) when there is no figure. colour1 and colour2 are the
// drawing object's two brush colours as device colour words.
void PaintFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
               const RECT* rect, const POINT* points, const std::uint8_t* kinds,
               std::int32_t count, int closed, const FixedXFORM* xf);

// A painter gets the figure's bounding box and the part of it to paint, both
// in device pixels with inclusive corners.
using FillPainterFn = void (*)(DeviceCONTEXT* device, DWORD colour1, DWORD colour2,
                               FillSTRUCT* fill, const RECT* box, const RECT* visible);

// Painters by fill type 0..8 (null: nothing is painted). The raster table
// serves devices that paint pixels themselves (flag 0x0001), the hook table
// devices that take fills as whole requests.
extern const FillPainterFn RasterFillPainters[9];
extern const FillPainterFn HookFillPainters[9];

void PaintSolidFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                    const RECT* box, const RECT* visible);

// The process-wide scratch table of the fill painters: pattern cells made
// for a device, the gradients' device colour table and their hook stop
// lists. Its contents live until the next fill is painted.
constexpr std::size_t kFillScratchBytes = 1024;
std::uint8_t* FillScratchTable();

// Makes a solid or pattern fill the device's current pattern (the pattern
// that colours with bit 28 paint through) for the object's lifetime.
class TarvinBrushFILL {
 public:
  TarvinBrushFILL(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, const FillSTRUCT* fill);
  ~TarvinBrushFILL();
  TarvinBrushFILL(const TarvinBrushFILL&) = delete;
  TarvinBrushFILL& operator=(const TarvinBrushFILL&) = delete;

  bool IsActive() const { return active_; }
  // The colour word to paint with while active.
  DWORD Colour() const { return colour_; }
  int WriteMode() const { return writeMode_; }

 private:
  DeviceCONTEXT* device_ = nullptr;
  void* previous_ = nullptr;
  std::uint8_t* buffer_ = nullptr;  // heap record, or null when the static one is in use
  bool active_ = false;
  bool replaced_ = false;
  DWORD colour_ = 0;
  int writeMode_ = 3;
};
