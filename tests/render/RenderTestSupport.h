// A device whose pixel layer records what the primitives draw, for the tests
// of the scan converter and the fills.
#pragma once

#include <algorithm>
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
    if (x1 > x2) return;
    // Spans may come from millions of pixels away: only the part on the
    // surface is walked.
    const std::int64_t all = static_cast<std::int64_t>(x2) - x1 + 1;
    if (y < 0 || y >= self->height) {
      self->outside += static_cast<int>(std::min<std::int64_t>(all, INT32_MAX - self->outside));
      return;
    }
    const std::int32_t a = std::max(x1, 0), b = std::min(x2, self->width - 1);
    const std::int64_t inside = a <= b ? static_cast<std::int64_t>(b) - a + 1 : 0;
    self->outside += static_cast<int>(std::min<std::int64_t>(all - inside, INT32_MAX - self->outside));
    for (std::int32_t x = a; x <= b; ++x) ++self->hits[static_cast<std::size_t>(y) * self->width + x];
  }
  static void RecordRect(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         int op, std::uint32_t c) {
    for (std::int32_t y = y1; y <= y2; ++y) RecordHLine(d, x1, x2, y, op, c);
  }
};
