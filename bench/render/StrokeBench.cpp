// Strokes (widths 1, 3 and 12, and dashed) and mapped images (1:1 and twice
// the size) through the device, next to cairo's image backend without
// antialiasing drawing the same thing. Each of our runs reports "vs_cairo":
// our time per drawing divided by cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "render/DeviceContext.h"
#include "render/ImageDraw.h"
#include "render/ScratchArena.h"

namespace {

constexpr int kSide = 1024;

class BufferDC : public DeviceCONTEXT {
 public:
  BufferDC() : pixels(static_cast<std::size_t>(kSide) * kSide, 0) {
    width = height = kSide;
    HLine = [](DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int, std::uint32_t c) {
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      if (y < 0 || y >= kSide) return;
      x1 = std::max(x1, 0);
      x2 = std::min(x2, kSide - 1);
      std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y) * kSide;
      if (x1 <= x2) std::fill(row + x1, row + x2 + 1, c);
    };
    PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) { d->HLine(d, x, x, y, op, c); };
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                              std::uint32_t c) {
      for (std::int32_t y = std::max(y1, 0); y <= std::min(y2, kSide - 1); ++y) d->HLine(d, x1, x2, y, op, c);
    };
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int, std::uint32_t) {
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      for (std::int32_t r = 0; r < img->height; ++r) {
        if (y + r < 0 || y + r >= kSide) continue;
        const std::uint8_t* s = img->rows + static_cast<std::size_t>(r) * img->bytesPerRow;
        std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y + r) * kSide;
        for (std::int32_t c = 0; c < img->width; ++c)
          if (x + c >= 0 && x + c < kSide) row[x + c] = s[3 * c] | (s[3 * c + 1] << 8) | (s[3 * c + 2] << 16);
      }
    };
  }
  std::vector<std::uint32_t> pixels;
};

double SecondsPer(const std::function<void()>& once) {
  for (int i = 0; i < 2; ++i) once();
  int reps = 0;
  auto t0 = std::chrono::steady_clock::now();
  double elapsed = 0;
  do {
    once();
    ++reps;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  } while (elapsed < 0.2);
  return elapsed / reps;
}

// A zigzag polyline across the surface.
std::vector<POINT> Zigzag() {
  std::vector<POINT> p;
  for (int i = 0; i < 40; ++i) p.push_back(POINT{20 + i * 24, (i & 1) ? 900 : 100});
  return p;
}

// range(0): width; range(1): 1 = dashed (drawn segment by segment).
void BM_Stroke(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  BufferDC dc;
  std::vector<POINT> p = Zigzag();
  int width = static_cast<int>(state.range(0));
  bool dashed = state.range(1) != 0;
  const std::int32_t dashes[] = {1, 4096, 2048};
  auto ours = [&] {
    if (dashed) {
      for (std::size_t i = 1; i < p.size(); ++i)
        dc.DrawWideLine(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, width, dashes, 0, kRopCopy, 0x336699);
    } else {
      dc.StrokePolyline(p.data(), nullptr, static_cast<std::int32_t>(p.size()), width == 1 ? -1 : width, 0, kRopCopy,
                        0x336699, 0);
    }
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  if (dashed) {
    double d[2] = {4.0 * width, 2.0 * width + 1};
    cairo_set_dash(cr, d, 2, 0);
  }
  cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
  double cairo = SecondsPer([&] {
    cairo_move_to(cr, p[0].x + 0.5, p[0].y + 0.5);
    for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
    cairo_stroke(cr);
  });
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.counters["vs_cairo"] = SecondsPer(ours) / cairo;
}

// range(0): image side; range(1): destination scale.
void BM_MappedImage(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  BufferDC dc;
  int side = static_cast<int>(state.range(0)), scale = static_cast<int>(state.range(1));
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(side) * side * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 7);
  auto ours = [&] {
    RECT r{0, 0, side * scale, side * scale};
    RECT src{0, 0, side - 1, side - 1};
    ImageBandREQUEST band;
    if (!dc.BeginMappedImage(&r, &src, nullptr, kJobRgb24, nullptr, &band)) return;
    int stride = side * 3;
    int rowsPerBand = static_cast<int>(band.size / stride);
    for (int y = 0; y < side; y += rowsPerBand) {
      int rows = std::min(rowsPerBand, side - y);
      std::memcpy(band.buffer, bgr.data() + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(rows) * stride);
      dc.MappedImageRows(rows, stride);
    }
    dc.EndMappedImage();
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = bgr[3 * i] | (bgr[3 * i + 1] << 8) | (bgr[3 * i + 2] << 16);
  cairo_surface_t* img = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(argb.data()),
                                                             CAIRO_FORMAT_RGB24, side, side, side * 4);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  double cairo = SecondsPer([&] { cairo_paint(cr); });
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  cairo_surface_destroy(img);
  state.counters["vs_cairo"] = SecondsPer(ours) / cairo;
}

BENCHMARK(BM_Stroke)->Args({1, 0})->Args({3, 0})->Args({12, 0})->Args({3, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MappedImage)->Args({256, 1})->Args({256, 2})->Unit(benchmark::kMicrosecond);

}  // namespace
