// Strokes (widths 1, 3 and 12, and dashed) through the device, next to
// cairo's image backend without antialiasing drawing the same thing
// (BM_StrokeCairo with the same arguments).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/render/BufferDevice.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"

namespace {

// The two benchmarks stroke one shared point list under the same width and dash arguments, so
// every result of one has its counterpart in the other. Points, surface, colour and dash set-up
// stay outside the timed loops, which hold only the path and stroke calls. Neither surface is
// cleared between iterations, so later passes paint over the first.
constexpr int kSide = 1024;

struct SquareDC : BufferDC<kSide> {
  SquareDC() { AddRowFills(); }
};

// A zigzag polyline across the surface.
std::vector<POINT> Zigzag() {
  std::vector<POINT> p;
  // x runs from 20 to 956 and y swaps between 100 and 900, so all points lie inside the 1024-pixel
  // surface.
  for (int i = 0; i < 40; ++i) p.push_back(POINT{20 + i * 24, (i & 1) ? 900 : 100});
  return p;
}

// range(0): width; range(1): 1 = dashed (drawn segment by segment).
void BM_Stroke(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  SquareDC dc;
  std::vector<POINT> p = Zigzag();
  int width = static_cast<int>(state.range(0));
  bool dashed = state.range(1) != 0;
  const std::int32_t dashes[] = {1, 4096, 2048};
  auto ours = [&] {
    if (dashed) {
      for (std::size_t i = 1; i < p.size(); ++i)
        dc.DrawWideLine(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, width, dashes, 0, kRopCopy, 0x336699);
    } else {
      // A solid width of 1 is passed as -1; 3 and 12 go through unchanged.
      dc.StrokePolyline(p.data(), nullptr, static_cast<std::int32_t>(p.size()), width == 1 ? -1 : width, 0, kRopCopy,
                        0x336699, 0);
    }
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}

void BM_StrokeCairo(benchmark::State& state) {
  std::vector<POINT> p = Zigzag();
  int width = static_cast<int>(state.range(0));
  bool dashed = state.range(1) != 0;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (dashed) {
    // At width 3 this gives 12 on and 7 off.
    double d[2] = {4.0 * width, 2.0 * width + 1};
    cairo_set_dash(cr, d, 2, 0);
  }
  // 0x33, 0x66 and 0x99 over 255, the colour the device benchmark passes.
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  for (auto _ : state) {
    // cairo_stroke clears the path, so each pass builds it again; the added half moves the points
    // from pixel corners to pixel centres.
    cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
    for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

void Strokes(benchmark::internal::Benchmark* b) {
  b->Args({1, 0})->Args({3, 0})->Args({12, 0})->Args({3, 1})->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Stroke)->Apply(Strokes);
BENCHMARK(BM_StrokeCairo)->Apply(Strokes);

}  // namespace
