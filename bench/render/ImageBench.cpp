// Mapped and scaled images through the device, next to cairo's image backend
// with nearest-pixel sampling drawing the same thing: 1:1, enlarged twice,
// halved, turned a quarter and turned 30 degrees, and a picture tiled over the
// surface. Each of our runs reports "vs_cairo": our time per image divided by
// cairo's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/render/BufferDevice.h"
#include "render/DeviceContext.h"
#include "render/ImageDraw.h"
#include "render/ScratchArena.h"

namespace {

constexpr int kSide = 1024;

// A device over a plain 32-bit buffer that also draws images.
struct ImageDC : BufferDC<kSide> {
  ImageDC() {
    AddRowFills();
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int, std::uint32_t) {
      auto* self = static_cast<ImageDC*>(static_cast<DeviceCONTEXT*>(d));
      std::int32_t c0 = std::max(0, -x), c1 = std::min(img->width, kSide - x);
      for (std::int32_t r = 0; r < img->height; ++r) {
        if (y + r < 0 || y + r >= kSide) continue;
        const std::uint8_t* s = img->rows + static_cast<std::size_t>(r) * img->bytesPerRow;
        std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y + r) * kSide + x;
        if (img->kind == kImage8) {
          for (std::int32_t c = c0; c < c1; ++c) row[c] = img->palette[s[c]];
        } else {
          // Four pixels from three words at a time, so that the writer
          // stays a small part of what is measured.
          std::int32_t c = c0;
          for (; c + 4 <= c1; c += 4) {
            std::uint32_t w[3];
            std::memcpy(w, s + 3 * c, 12);
            row[c] = w[0] & 0xFFFFFF;
            row[c + 1] = (w[0] >> 24) | ((w[1] & 0xFFFF) << 8);
            row[c + 2] = (w[1] >> 16) | ((w[2] & 0xFF) << 16);
            row[c + 3] = w[2] >> 8;
          }
          for (; c < c1; ++c) row[c] = s[3 * c] | (s[3 * c + 1] << 8) | (s[3 * c + 2] << 16);
        }
      }
    };
  }
};

enum Placement { kOneToOne, kTwice, kHalf, kQuarterTurn, kThirtyDegrees };

// range(0): image side; range(1): placement; range(2): 1 = palette image.
void BM_MappedImage(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  ImageDC dc;
  const int side = static_cast<int>(state.range(0));
  const auto placement = static_cast<Placement>(state.range(1));
  const bool palette = state.range(2) != 0;
  const int bpp = palette ? 1 : 3;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * bpp);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  std::vector<std::uint32_t> colours(256);
  for (std::uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010305u) & 0xFFFFFF;
  const double angle = placement == kQuarterTurn ? M_PI / 2 : placement == kThirtyDegrees ? M_PI / 6 : 0;
  const double scale = placement == kTwice ? 2 : placement == kHalf ? 0.5 : 1;
  const int extent = static_cast<int>(side * scale);
  FixedXFORM xf;
  xf.m[0] = static_cast<std::int32_t>(std::lround(std::cos(angle) * kFixOne24));
  xf.m[1] = static_cast<std::int32_t>(std::lround(std::sin(angle) * kFixOne24));
  xf.m[2] = static_cast<std::int32_t>(std::lround(-std::sin(angle) * kFixOne24));
  xf.m[3] = xf.m[0];
  xf.dstX = placement == kQuarterTurn ? 0 : 400;
  xf.dstY = placement == kQuarterTurn ? extent : 10;
  auto ours = [&] {
    RECT r{0, 0, extent, extent};
    RECT src{0, 0, side - 1, side - 1};
    ImageBandREQUEST band;
    if (!dc.BeginMappedImage(&r, &src, &xf, palette ? kJobPalette8 : kJobRgb24, colours.data(), &band)) return;
    const int cols = static_cast<int>(src.right - src.left + 1), stride = cols * bpp;
    const int rowsPerBand = std::min(64, static_cast<int>(band.size / stride));
    for (int y = static_cast<int>(src.top); y <= src.bottom; y += rowsPerBand) {
      int rows = std::min(rowsPerBand, static_cast<int>(src.bottom) - y + 1);
      for (int k = 0; k < rows; ++k)
        std::memcpy(band.buffer + static_cast<std::size_t>(k) * stride,
                    pixels.data() + (static_cast<std::size_t>(y + k) * side + src.left) * bpp, static_cast<std::size_t>(stride));
      dc.MappedImageRows(rows, stride);
    }
    dc.EndMappedImage();
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
  for (std::size_t i = 0; i < argb.size(); ++i)
    argb[i] = palette ? colours[pixels[i]] : pixels[3 * i] | (pixels[3 * i + 1] << 8) | (pixels[3 * i + 2] << 16);
  cairo_surface_t* img = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(argb.data()),
                                                             CAIRO_FORMAT_RGB24, side, side, side * 4);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_translate(cr, xf.dstX, xf.dstY);
  cairo_rotate(cr, -angle);  // the turn is counter-clockwise on the screen
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  double cairo = SecondsPer([&] {
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_fill(cr);
  });
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  cairo_surface_destroy(img);
  state.counters["vs_cairo"] = SecondsPer(ours) / cairo;
}

// A 64 x 48 picture tiled at twice its size over the whole surface.
void BM_ScaledImageTiles(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  ImageDC dc;
  const int w = 64, h = 48;
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 13);
  auto ours = [&] {
    TilePLACEMENT place;
    place.dest = RECT{0, 0, kSide - 1, kSide - 1};
    place.tileWidth = 2 * w;
    place.tileHeight = 2 * h;
    RECT image{0, 0, w - 1, h - 1};
    ImageBandREQUEST band;
    if (!dc.BeginScaledImage(&place, &image, kJobRgb24, nullptr, &band)) return;
    std::memcpy(band.buffer, bgr.data(), bgr.size());
    dc.ScaledImageRows(h, w * 3);
    dc.EndScaledImage();
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = bgr[3 * i] | (bgr[3 * i + 1] << 8) | (bgr[3 * i + 2] << 16);
  cairo_surface_t* img =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_RGB24, w, h, w * 4);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_pattern_t* pat = cairo_pattern_create_for_surface(img);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, 0.5, 0.5);
  cairo_pattern_set_matrix(pat, &m);
  cairo_set_source(cr, pat);
  double cairo = SecondsPer([&] { cairo_paint(cr); });
  cairo_pattern_destroy(pat);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  cairo_surface_destroy(img);
  state.counters["vs_cairo"] = SecondsPer(ours) / cairo;
}

BENCHMARK(BM_MappedImage)
    ->Args({256, kOneToOne, 0})
    ->Args({256, kTwice, 0})
    ->Args({512, kHalf, 0})
    ->Args({256, kQuarterTurn, 0})
    ->Args({256, kThirtyDegrees, 0})
    ->Args({256, kTwice, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledImageTiles)->Unit(benchmark::kMicrosecond);

}  // namespace
