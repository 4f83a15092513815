// The pixel store behind every window: 32 bits a pixel, rows top-down with no
// padding, each pixel held as 0x00RRGGBB (B, G, R, X in memory order). The
// backends present it; the software GDI draws into it through a surface DC.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

struct GdiSurface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row-major, top row first

  // Throws std::bad_alloc when the pixels cannot be had; the surface then
  // stays as it was.
  void Resize(int w, int h) {
    const int nw = w < 0 ? 0 : w, nh = h < 0 ? 0 : h;
    pixels.assign(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh), 0);
    width = nw;
    height = nh;
  }
  std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// A device context that draws onto a surface, as a window DC does. The DC does
// not own the surface; the surface must outlive it. Defined by the GDI layer.
HDC GdiCreateSurfaceDC(GdiSurface* surface);
// Frees a DC made by GdiCreateSurfaceDC (ReleaseDC and EndPaint call this).
void GdiDeleteSurfaceDC(HDC dc);
// Limits drawing through a surface DC to a rectangle of the surface (the paint
// rectangle of BeginPaint); nullptr removes the limit.
void GdiSetSurfaceDCLimit(HDC dc, const RECT* limit);
