// A device whose pixel layer records what the primitives draw, for the tests
// of the scan converter and the fills.
#pragma once

#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"

class SpanRecorderDC : public DeviceCONTEXT {
 public:
  SpanRecorderDC(int w, int h) {
    width = w;
    height = h;
    hits.assign(static_cast<std::size_t>(w) * h, 0);
    HLine = &SpanRecorderDC::RecordHLine;
    DeviceINFO::FillRect = &SpanRecorderDC::RecordRect;
    PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) {
      RecordHLine(d, x, x, y, op, c);
    };
  }
  // Times each pixel was painted; spans outside the surface count in `outside`.
  std::vector<int> hits;
  int outside = 0;
  int spans = 0;

  int At(int x, int y) const { return hits[static_cast<std::size_t>(y) * width + x]; }
  int Painted() const {
    int n = 0;
    for (int v : hits) n += v != 0;
    return n;
  }
  void Clear() {
    std::fill(hits.begin(), hits.end(), 0);
    outside = spans = 0;
  }

  static void RecordHLine(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t) {
    auto* self = static_cast<SpanRecorderDC*>(static_cast<DeviceCONTEXT*>(d));
    ++self->spans;
    for (std::int32_t x = x1; x <= x2; ++x) {
      if (x < 0 || y < 0 || x >= self->width || y >= self->height) {
        ++self->outside;
        continue;
      }
      ++self->hits[static_cast<std::size_t>(y) * self->width + x];
    }
  }
  static void RecordRect(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         int op, std::uint32_t c) {
    for (std::int32_t y = y1; y <= y2; ++y) RecordHLine(d, x1, x2, y, op, c);
  }
};
