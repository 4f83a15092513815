// A white top-down 32-bit DIB section in a memory DC, read straight from its
// bits, for tests that compare whole drawings pixel by pixel.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/DibDC.h"

namespace qztest {

class GdiCanvas : public DibDC {
 public:
  GdiCanvas(int width, int height) : DibDC(width, height, 32), w(width), h(height) {
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The pixel at device (x, y) as 0x00RRGGBB.
  std::uint32_t At(int x, int y) const { return static_cast<const std::uint32_t*>(bits)[y * w + x] & 0xFFFFFF; }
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
};

}  // namespace qztest
