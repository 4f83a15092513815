// A white top-down 32-bit DIB section in a memory DC, read straight from its
// bits, for tests that compare whole drawings pixel by pixel.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"

namespace qztest {

class GdiCanvas {
 public:
  GdiCanvas(int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<const std::uint32_t*>(p);
    old = SelectObject(dc, bm);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~GdiCanvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  GdiCanvas(const GdiCanvas&) = delete;
  GdiCanvas& operator=(const GdiCanvas&) = delete;
  // The pixel at device (x, y) as 0x00RRGGBB.
  std::uint32_t At(int x, int y) const { return bits[y * w + x] & 0xFFFFFF; }
  // The box of the pixels that are not white (empty when none).
  RECT Ink() const {
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) != 0xFFFFFF) {
          r.left = x < r.left ? x : r.left;
          r.top = y < r.top ? y : r.top;
          r.right = x + 1 > r.right ? x + 1 : r.right;
          r.bottom = y + 1 > r.bottom ? y + 1 : r.bottom;
        }
    return r;
  }

  const int w, h;
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  const std::uint32_t* bits = nullptr;
};

}  // namespace qztest
