// Scaffolding shared by the render benchmarks: a device over a plain square
// 32-bit buffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "render/DeviceContext.h"

static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "spans are filled as wide characters");

// A Side by Side device that paints spans straight into `pixels` (copy op
// only); AddRowFills() also gives it pixels and rectangles made of spans.
template <int Side>
class BufferDC : public DeviceCONTEXT {
 public:
  BufferDC() : pixels(static_cast<std::size_t>(Side) * Side, 0) {
    width = height = Side;
    HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t c) {
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      if (y < 0 || y >= Side) return;
      x1 = std::max(x1, 0);
      x2 = std::min(x2, Side - 1);
      std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y) * Side;
      // Long spans through the C library's wide fill, as fast as the peers'
      // own fills, so that the ratios measure the fillers rather than a store
      // loop; short ones (thin lines) cost less written out.
      if (x2 - x1 >= 32)
        std::wmemset(reinterpret_cast<wchar_t*>(row + x1), static_cast<wchar_t>(c), static_cast<std::size_t>(x2 - x1 + 1));
      else
        for (std::int32_t x = x1; x <= x2; ++x) row[x] = c;
    };
  }
  void AddRowFills() {
    PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) { d->HLine(d, x, x, y, op, c); };
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                              std::uint32_t c) {
      for (std::int32_t y = std::max(y1, 0); y <= std::min(y2, Side - 1); ++y) d->HLine(d, x1, x2, y, op, c);
    };
  }
  std::vector<std::uint32_t> pixels;
};
