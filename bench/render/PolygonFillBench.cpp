// Polygon fills of several sizes through the device's general fill, next to
// cairo's image backend without antialiasing on the same shapes
// (BM_CairoFill with the same arguments).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/render/BufferDevice.h"
#include "render/DeviceContext.h"
#include "render/ScanConverter.h"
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

// Cairo's image backend without antialiasing fills the points (pixels times
// `unit`; pixel centres lie half a unit in) with the rule the run asks for.
void CairoFillRun(benchmark::State& state, const std::vector<POINT>& pts, double unit, bool winding) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  for (auto _ : state) {
    cairo_move_to(cr, pts[0].x / unit + 0.5, pts[0].y / unit + 0.5);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x / unit + 0.5, pts[i].y / unit + 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
}

void BM_CairoFill(benchmark::State& state) {
  Shape s = Star(static_cast<double>(state.range(0)), state.range(1) != 0);
  CairoFillRun(state, s.pts, 1.0, state.range(2) != 0);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int r : {8, 64, 256, 512})
    for (int crossing : {0, 1}) b->Args({r, crossing, crossing});
}

BENCHMARK(BM_QzFill)->Apply(Sizes);
BENCHMARK(BM_CairoFill)->Apply(Sizes);

// Many crossings on every row, in 1/8 pixel as the drawing objects' outlines
// are: a comb of 1,000 teeth half a pixel wide (4,002 points; every row
// between the teeth's ends is crossed 2,000 times) and a polygon of 4,000
// random points (a fixed seed); and rows crossed more often than a scratch
// block holds: a comb of 10,000 teeth of one pixel, the most of them beyond
// the device's right side (every row crossed 20,000 times), and a polygon
// of 30,000 points of random heights, half a pixel apart (some 10,000
// crossings a row).
enum { kComb = 0, kRandom = 1, kComb10k = 2, kRandom30k = 3 };

std::vector<POINT> ManyCrossings(int which) {
  std::vector<POINT> pts;
  if (which == kComb10k) {
    for (LONG t = 0; t < 10000; ++t) {
      pts.push_back({(20 + 2 * t) * 8, 20 * 8});
      pts.push_back({(21 + 2 * t) * 8, 1060 * 8});
    }
    pts.push_back({20021 * 8, 1070 * 8});
    pts.push_back({12 * 8, 1070 * 8});
    return pts;
  }
  if (which == kRandom30k) {
    std::mt19937 rng(51);
    std::uniform_int_distribution<LONG> height(20 * 8, 1060 * 8);
    for (LONG i = 0; i < 29998; ++i) pts.push_back({20 * 8 + i * 4, height(rng)});
    pts.push_back({pts.back().x, 1070 * 8});
    pts.push_back({10 * 8, 1070 * 8});
    return pts;
  }
  if (which == kComb) {
    const LONG x0 = 50 * 8, top = 50 * 8, bottom = 1000 * 8, base = 1050 * 8;
    pts.push_back({x0 - 8, base});
    for (LONG t = 0; t < 1000; ++t) {
      const LONG x = x0 + t * 8;
      pts.push_back({x, top});
      pts.push_back({x + 4, top});
      pts.push_back({x + 4, bottom});
      pts.push_back({x + 8, bottom});
    }
    pts.push_back({x0 + 1000 * 8, base});
    return pts;
  }
  std::mt19937 rng(1);
  std::uniform_int_distribution<LONG> coord(20 * 8, 1080 * 8);
  for (int i = 0; i < 4000; ++i) pts.push_back({coord(rng), coord(rng)});
  return pts;
}

// The device maps 1/8 pixel to a pixel.
void EighthPixels(DeviceCONTEXT& dc) {
  dc.mappingActive = 1;
  dc.windowExtX = dc.windowExtY = 8;
  dc.viewportExtX = dc.viewportExtY = 1;
}

void BM_QzManyCrossings(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  const std::vector<POINT> pts = ManyCrossings(static_cast<int>(state.range(0)));
  const int winding = static_cast<int>(state.range(1));
  FillDC dc;
  EighthPixels(dc);
  for (auto _ : state) {
    dc.FillPolygon(pts.data(), nullptr, static_cast<std::int32_t>(pts.size()), kRopCopy, 0x336699, winding);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}

void BM_CairoManyCrossings(benchmark::State& state) {
  CairoFillRun(state, ManyCrossings(static_cast<int>(state.range(0))), 8.0, state.range(1) != 0);
}

void Crossings(benchmark::internal::Benchmark* b) {
  for (int which : {kComb, kRandom, kComb10k, kRandom30k})
    for (int winding : {0, 1}) b->Args({which, winding});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_QzManyCrossings)->Apply(Crossings);
BENCHMARK(BM_CairoManyCrossings)->Apply(Crossings);

// A page's comb of n teeth two pixels apart, thirty on the device and the
// rest beyond its right side, filled twice as an object's two bitmaps are
// (the mask, then the image): the cost should grow with the teeth as a line,
// with no step past some count of edges.
std::vector<POINT> WideComb(int teeth) {
  std::vector<POINT> pts;
  for (LONG t = 0; t < teeth; ++t) {
    pts.push_back({(20 + 2 * t) * 8, 20 * 8});
    pts.push_back({(21 + 2 * t) * 8, 1060 * 8});
  }
  pts.push_back({(22 + 2 * teeth) * 8, 1070 * 8});
  pts.push_back({12 * 8, 1070 * 8});
  return pts;
}

void BM_QzWideComb(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  const std::vector<POINT> pts = WideComb(static_cast<int>(state.range(0)));
  FillDC dc;
  EighthPixels(dc);
  for (auto _ : state)
    for (int pass = 0; pass < 2; ++pass) {
      dc.FillPolygon(pts.data(), nullptr, static_cast<std::int32_t>(pts.size()), kRopCopy, 0x336699, 0);
      benchmark::DoNotOptimize(dc.pixels.data());
    }
}
BENCHMARK(BM_QzWideComb)->ArgName("teeth")->Arg(10000)->Arg(40000)->Arg(48000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A rectangle of the device's size whose top side is a saw of n teeth an
// eighth of a pixel high, all on one row: that row holds every tooth's
// corners, the others two entries.
void BM_QzSawRow(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  const int teeth = static_cast<int>(state.range(0));
  std::vector<POINT> pts;
  for (LONG t = 0; t < teeth; ++t) {
    const LONG x = 20 * 8 + static_cast<LONG>(static_cast<long long>(t) * 1060 * 8 / teeth);
    pts.push_back({x, 20 * 8});
    pts.push_back({x, 20 * 8 + 1});
  }
  pts.push_back({1080 * 8, 1080 * 8});
  pts.push_back({20 * 8, 1080 * 8});
  FillDC dc;
  EighthPixels(dc);
  for (auto _ : state) {
    dc.FillPolygon(pts.data(), nullptr, static_cast<std::int32_t>(pts.size()), kRopCopy, 0x336699, 0);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}
BENCHMARK(BM_QzSawRow)->ArgName("teeth")->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// A polygon of 2,000 curved vertices (one closed quadratic spline): at the
// scale of the page, swinging between two radii; and swinging four million
// pixels to either side of the device while it steps down the device's rows,
// so that every curve runs through the device's rows for millions of pixels.
void BM_QzCurvedPolygon(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  const bool far = state.range(0) != 0;
  std::vector<POINT> pts;
  std::vector<std::uint8_t> kinds;
  for (int i = 0; i < 2000; ++i) {
    if (far) {
      pts.push_back(POINT{(i & 1) ? -4000000 * 8 : 4000000 * 8, static_cast<LONG>((20 + i / 2) * 8)});
    } else {
      const double a = i * 2 * M_PI / 2000, r = (i & 1) ? 80.0 : 500.0;
      pts.push_back(POINT{static_cast<LONG>(std::lround((kSide / 2 + r * std::cos(a)) * 8)),
                          static_cast<LONG>(std::lround((kSide / 2 + r * std::sin(a)) * 8))});
    }
    kinds.push_back(i == 0 ? kPtStart : kPtQuad);
  }
  FillDC dc;
  EighthPixels(dc);
  for (auto _ : state) {
    dc.FillPolygon(pts.data(), kinds.data(), static_cast<std::int32_t>(pts.size()), kRopCopy, 0x336699, 0);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}
BENCHMARK(BM_QzCurvedPolygon)->ArgName("far")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The band of a page's 100 x 90 pixel ellipse (eight quadratics, in 24.8
// device units, as a clip path's mask band converts it): traced afresh each
// time (moved by a 256th of a pixel, never the same outline twice within the
// bands kept), and the same outline every time, as a repaint converts it.
void BM_QzEllipseBand(benchmark::State& state) {
  static const std::int32_t kOutline[24][3] = {
      {25792, 11744, kPtStart}, {25792, 7008, kPtQuad},  {22048, 3616, kPtQuad},   {22048, 3616, kPtLine},
      {18304, 256, kPtQuad},    {13024, 256, kPtQuad},   {13024, 256, kPtLine},    {7744, 256, kPtQuad},
      {4000, 3616, kPtQuad},    {4000, 3616, kPtLine},   {256, 7008, kPtQuad},     {256, 11744, kPtQuad},
      {256, 11744, kPtLine},    {256, 16480, kPtQuad},   {4000, 19872, kPtQuad},   {4000, 19872, kPtLine},
      {7744, 23232, kPtQuad},   {13024, 23232, kPtQuad}, {13024, 23232, kPtLine},  {18304, 23232, kPtQuad},
      {22048, 19872, kPtQuad},  {22048, 19872, kPtLine}, {25792, 16480, kPtQuad},  {25792, 11744, kPtQuad}};
  const bool repeat = state.range(0) != 0;
  std::vector<std::uint32_t> band(0x8000 / 4);
  POINT pts[24];
  std::uint8_t kinds[24];
  for (int i = 0; i < 24; ++i) kinds[i] = static_cast<std::uint8_t>(kOutline[i][2]);
  std::int32_t shift = 0;
  for (auto _ : state) {
    if (!repeat) shift = (shift + 1) % 97;
    for (int i = 0; i < 24; ++i) pts[i] = POINT{kOutline[i][0] + shift, kOutline[i][1] + shift};
    SetSpanBuffer(band.data(), static_cast<std::uint32_t>(band.size() * 4));
    benchmark::DoNotOptimize(ScanPolygon(1, 91, pts, kinds, 24, 1));
    benchmark::DoNotOptimize(ResolveSpans());
  }
  SetSpanBuffer(nullptr, 0);
}
BENCHMARK(BM_QzEllipseBand)->ArgName("repeat")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
