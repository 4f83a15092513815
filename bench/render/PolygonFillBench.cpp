// Polygon fills of several sizes through the device's general fill, next to
// cairo's image backend without antialiasing on the same shapes. Each of our
// runs reports "vs_cairo": our time per fill divided by cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"
#include "render/ScratchArena.h"

namespace {

constexpr int kSide = 1100;

// A device over a plain 32-bit buffer, copy op only.
class BufferDC : public DeviceCONTEXT {
 public:
  BufferDC() : pixels(static_cast<std::size_t>(kSide) * kSide, 0) {
    width = height = kSide;
    HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t c) {
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      if (y < 0 || y >= kSide) return;
      if (x1 < 0) x1 = 0;
      if (x2 >= kSide) x2 = kSide - 1;
      std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y) * kSide;
      if (x1 <= x2) std::fill(row + x1, row + x2 + 1, c);
    };
  }
  std::vector<std::uint32_t> pixels;
};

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

double CairoSecondsPerFill(const Shape& s, int winding) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  auto once = [&] {
    cairo_move_to(cr, s.pts[0].x + 0.5, s.pts[0].y + 0.5);
    for (size_t i = 1; i < s.pts.size(); ++i) cairo_line_to(cr, s.pts[i].x + 0.5, s.pts[i].y + 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
  for (int i = 0; i < 3; ++i) once();
  int reps = 0;
  auto t0 = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    once();
    ++reps;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < 0.2);
  cairo_surface_flush(surf);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return elapsed / reps;
}

void BM_QzFill(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  Shape s = Star(static_cast<double>(state.range(0)), state.range(1) != 0);
  int winding = static_cast<int>(state.range(2));
  BufferDC dc;
  for (auto _ : state) {
    dc.FillPolygon(s.pts.data(), nullptr, static_cast<std::int32_t>(s.pts.size()), kRopCopy, 0x336699, winding);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  double cairo = CairoSecondsPerFill(s, winding);
  auto t0 = std::chrono::steady_clock::now();
  int reps = 0;
  double elapsed = 0;
  do {
    dc.FillPolygon(s.pts.data(), nullptr, static_cast<std::int32_t>(s.pts.size()), kRopCopy, 0x336699, winding);
    ++reps;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < 0.2);
  state.counters["vs_cairo"] = (elapsed / reps) / cairo;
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
