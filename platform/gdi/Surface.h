// The pixel store behind every window: 32 bits a pixel, rows top-down with no
// padding, each pixel held as 0x00RRGGBB (B, G, R, X in memory order). The
// backends present it; the software GDI draws into it through a surface DC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/Types.h"

struct GdiSurface {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height, row-major, top row first

  // A window surface can be tied to a 32-bit bitmap (GdiShowBitmapOnSurface)
  // whose top-left part it then shows in place of its own pixels: `shown` is
  // the bitmap's top row, `shownStride` the bytes from a row to the next one
  // down (negative in a bottom-up store). While tied it may also keep its own
  // pixels (shown null) until a copy of the whole surface from the bitmap.
  std::uint8_t* shown = nullptr;
  std::ptrdiff_t shownStride = 0;
  GdiSurface** tieSlot = nullptr;  // the bitmap's note of the surface it shows on

  GdiSurface() = default;
  // A copy holds what the other shows, in pixels of its own, tied to nothing.
  GdiSurface(const GdiSurface& o) : width(o.width), height(o.height), pixels(o.pixels) { CopyShown(o); }
  GdiSurface& operator=(const GdiSurface& o) {
    if (this == &o) return *this;
    Untie();
    width = o.width;
    height = o.height;
    pixels = o.pixels;
    CopyShown(o);
    return *this;
  }
  GdiSurface(GdiSurface&& o) noexcept { TakeFrom(o); }
  GdiSurface& operator=(GdiSurface&& o) noexcept {
    if (this != &o) {
      Untie();
      TakeFrom(o);
    }
    return *this;
  }
  ~GdiSurface() { Untie(); }

  // Throws std::bad_alloc when the pixels cannot be had; the surface then
  // stays as it was.
  void Resize(int w, int h) {
    const int nw = w < 0 ? 0 : w, nh = h < 0 ? 0 : h;
    pixels.assign(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh), 0);
    shown = nullptr;
    width = nw;
    height = nh;
  }
  std::uint32_t* Row(int y) {
    if (shown) return reinterpret_cast<std::uint32_t*>(shown + shownStride * y);
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }
  const std::uint32_t* Row(int y) const {
    if (shown) return reinterpret_cast<const std::uint32_t*>(shown + shownStride * y);
    return pixels.data() + static_cast<std::size_t>(y) * width;
  }

  // What the surface shows becomes its own pixels; it stays tied.
  void KeepShownPixels() {
    if (!shown) return;
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, shown + shownStride * y,
                  sizeof(std::uint32_t) * static_cast<std::size_t>(width));
    shown = nullptr;
  }
  // Keeps what the surface shows and lets go of its bitmap.
  void Untie() {
    KeepShownPixels();
    if (tieSlot) *tieSlot = nullptr;
    tieSlot = nullptr;
  }

 private:
  void CopyShown(const GdiSurface& o) {
    if (!o.shown) return;
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, o.Row(y),
                  sizeof(std::uint32_t) * static_cast<std::size_t>(width));
  }
  void TakeFrom(GdiSurface& o) {
    o.Untie();
    width = o.width;
    height = o.height;
    pixels = std::move(o.pixels);
    o.width = o.height = 0;
    o.pixels.clear();
  }
};

// A device context that draws onto a surface, as a window DC does. The DC does
// not own the surface; the surface must outlive it. Defined by the GDI layer.
HDC GdiCreateSurfaceDC(GdiSurface* surface);
// Frees a DC made by GdiCreateSurfaceDC (ReleaseDC and EndPaint call this).
void GdiDeleteSurfaceDC(HDC dc);
// Ties a window surface to a 32-bit bitmap that holds at least the whole
// surface (null unties it), so that a copy from the bitmap to the same place of
// the surface costs nothing: the surface then shows the bitmap's pixels from
// its top-left corner. It keeps its own pixels until a copy of the whole
// surface from the bitmap, and takes what it shows back into them whenever
// anything else draws into or reads it, or it is resized. A bitmap shows on
// one surface at a time; deleting it unties. FALSE for a bitmap it cannot show.
BOOL GdiShowBitmapOnSurface(GdiSurface* surface, HBITMAP bitmap);
// Limits drawing through a surface DC to a rectangle of the surface (the paint
// rectangle of BeginPaint); nullptr removes the limit.
void GdiSetSurfaceDCLimit(HDC dc, const RECT* limit);
