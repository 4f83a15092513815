// A device whose pixel layer keeps one colour per pixel (copy and exclusive-or
// raster ops), for tests that tell an outline from its fill.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"

class ColourDC : public DeviceCONTEXT {
 public:
  ColourDC(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * h, 0);
    HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t c) {
      auto* self = static_cast<ColourDC*>(static_cast<DeviceCONTEXT*>(d));
      // Only the surface's columns are walked: a span may reach far past it.
      for (std::int32_t x = std::max(x1, -1); x <= std::min(x2, self->width); ++x) self->Put(x, y, op, c);
    };
    PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) {
      static_cast<ColourDC*>(static_cast<DeviceCONTEXT*>(d))->Put(x, y, op, c);
    };
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              int op, std::uint32_t c) {
      auto* self = static_cast<ColourDC*>(static_cast<DeviceCONTEXT*>(d));
      for (std::int32_t y = std::max(y1, -1); y <= std::min(y2, self->height); ++y)
        for (std::int32_t x = std::max(x1, -1); x <= std::min(x2, self->width); ++x) self->Put(x, y, op, c);
    };
  }
  void Put(std::int32_t x, std::int32_t y, int op, std::uint32_t c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
    p = op == kRopXor ? (p ^ c) : c;
  }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  int Count(std::uint32_t c) const {
    int n = 0;
    for (std::uint32_t v : pixels) n += v == c;
    return n;
  }
  // Rows (or columns) of column x (row y) holding colour c.
  std::vector<int> RowsAt(int x, std::uint32_t c) const {
    std::vector<int> r;
    for (int y = 0; y < height; ++y)
      if (At(x, y) == c) r.push_back(y);
    return r;
  }
  std::vector<int> ColsAt(int y, std::uint32_t c) const {
    std::vector<int> r;
    for (int x = 0; x < width; ++x)
      if (At(x, y) == c) r.push_back(x);
    return r;
  }
  std::vector<std::uint32_t> pixels;
};
