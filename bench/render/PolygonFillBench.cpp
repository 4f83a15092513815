// Polygon fills of several sizes through the device's general fill, next to
// cairo's image backend without antialiasing on the same shapes
// (BM_CairoFill with the same arguments).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/render/BufferDevice.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"

namespace {

constexpr int kSide = 1100;

using FillDC = BufferDC<kSide>;

struct Shape {
  std::vector<POINT> pts;   // pixels
};

// A 9-point star (self-crossing edges when `crossing`) of a given radius.
Shape Star(double r, bool crossing) {
  Shape s;
  const int n = 9;
  for (int i = 0; i < n; ++i) {
    double a = (crossing ? i * 4 : i) * 2 * M_PI / n;
    double rr = crossing ? r : ((i & 1) ? r * 0.45 : r);
    s.pts.push_back(POINT{static_cast<LONG>(kSide / 2 + rr * std::cos(a)), static_cast<LONG>(kSide / 2 + rr * std::sin(a))});
  }
  return s;
}

void BM_QzFill(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  Shape s = Star(static_cast<double>(state.range(0)), state.range(1) != 0);
  int winding = static_cast<int>(state.range(2));
  FillDC dc;
  for (auto _ : state) {
    dc.FillPolygon(s.pts.data(), nullptr, static_cast<std::int32_t>(s.pts.size()), kRopCopy, 0x336699, winding);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}

void BM_CairoFill(benchmark::State& state) {
  Shape s = Star(static_cast<double>(state.range(0)), state.range(1) != 0);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, state.range(2) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  for (auto _ : state) {
    cairo_move_to(cr, s.pts[0].x + 0.5, s.pts[0].y + 0.5);
    for (size_t i = 1; i < s.pts.size(); ++i) cairo_line_to(cr, s.pts[i].x + 0.5, s.pts[i].y + 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int r : {8, 64, 256, 512})
    for (int crossing : {0, 1}) b->Args({r, crossing, crossing});
}

BENCHMARK(BM_QzFill)->Apply(Sizes);
BENCHMARK(BM_CairoFill)->Apply(Sizes);

}  // namespace
