// Mapped and scaled images through the device, next to cairo's image backend
// with nearest-pixel sampling drawing the same thing: 1:1, enlarged twice,
// halved, turned a quarter and turned 30 degrees, and a picture tiled over the
// surface. Each of our runs has a cairo run of the same name with "Cairo"
// added, the ratio of the two is the figure that counts. Both draw pictures
// held in memory; ours also through the band buffer, the way a reader hands
// its rows over, and through the player's own window device. Cairo takes
// pixels already widened to 32 bits; at 1:1 the fair peer is pixman's
// composite from the same three-byte or palette pixels ours converts
// ("Pixman" runs).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/render/BufferDevice.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/ImageDraw.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

namespace {

constexpr int kSide = 1024;

// A device over a plain 32-bit buffer that also draws images: it takes
// 32-bit records, and writes the others through the row converters, so that
// the writer stays a small part of what is measured.
struct ImageDC : BufferDC<kSide> {
  ImageDC() {
    AddRowFills();
    image32Records = true;
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int, std::uint32_t) {
      auto* self = static_cast<ImageDC*>(static_cast<DeviceCONTEXT*>(d));
      const std::int32_t c0 = std::max(0, -x), c1 = std::min(img->width, kSide - x);
      if (c0 >= c1) return;
      for (std::int32_t r = 0; r < img->height; ++r) {
        if (y + r < 0 || y + r >= kSide) continue;
        const std::uint8_t* s = img->rows + static_cast<std::size_t>(r) * img->bytesPerRow;
        std::uint32_t* row = self->pixels.data() + static_cast<std::size_t>(y + r) * kSide + x;
        if (img->kind == kImage8) Palette8RowToRgb32(row + c0, s + c0, img->palette, c1 - c0);
        else if (img->kind == kImage24) Rgb24RowToRgb32(row + c0, s + 3 * c0, c1 - c0);
        else std::memcpy(row + c0, s + 4 * c0, static_cast<std::size_t>(c1 - c0) * 4);
      }
    };
  }
};

enum Placement { kOneToOne, kTwice, kHalf, kQuarterTurn, kThirtyDegrees };

// The picture and placement of a run. range(0): image side; range(1):
// placement; range(2): 1 = palette image.
struct MAPPED {
  int side, bpp, extent;
  Placement placement;
  bool palette;
  double angle, scale;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint32_t> colours;
  FixedXFORM xf;
  explicit MAPPED(const benchmark::State& state)
      : side(static_cast<int>(state.range(0))),
        placement(static_cast<Placement>(state.range(1))),
        palette(state.range(2) != 0) {
    bpp = palette ? 1 : 3;
    pixels.resize(static_cast<std::size_t>(side) * side * bpp);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    colours.resize(256);
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010305u) & 0xFFFFFF;
    angle = placement == kQuarterTurn ? M_PI / 2 : placement == kThirtyDegrees ? M_PI / 6 : 0;
    scale = placement == kTwice ? 2 : placement == kHalf ? 0.5 : 1;
    extent = static_cast<int>(side * scale);
    xf.m[0] = static_cast<std::int32_t>(std::lround(std::cos(angle) * kFixOne24));
    xf.m[1] = static_cast<std::int32_t>(std::lround(std::sin(angle) * kFixOne24));
    xf.m[2] = static_cast<std::int32_t>(std::lround(-std::sin(angle) * kFixOne24));
    xf.m[3] = xf.m[0];
    xf.dstX = placement == kQuarterTurn ? 0 : 400;
    xf.dstY = placement == kQuarterTurn ? extent : 10;
  }
};

// Our image drawn in bands of 64 rows. The picture is in memory, as cairo's
// is: its rows are drawn where they are, or (throughBand) copied into the
// band buffer first, as a reader decodes into it.
void MappedImageRun(benchmark::State& state, bool throughBand) {
  InitScratchArena(kScratchArenaSize);
  ImageDC dc;
  MAPPED m(state);
  const int side = m.side, bpp = m.bpp, extent = m.extent;
  const bool palette = m.palette;
  const auto& pixels = m.pixels;
  const auto& colours = m.colours;
  const FixedXFORM& xf = m.xf;
  auto ours = [&] {
    RECT r{0, 0, extent, extent};
    RECT src{0, 0, side - 1, side - 1};
    ImageBandREQUEST band;
    if (!dc.BeginMappedImage(&r, &src, &xf, palette ? kJobPalette8 : kJobRgb24, colours.data(), &band)) return;
    const int cols = static_cast<int>(src.right - src.left + 1), stride = cols * bpp;
    const int rowsPerBand = std::min(64, static_cast<int>(band.size / stride));
    for (int y = static_cast<int>(src.top); y <= src.bottom; y += rowsPerBand) {
      int rows = std::min(rowsPerBand, static_cast<int>(src.bottom) - y + 1);
      const std::uint8_t* from = pixels.data() + (static_cast<std::size_t>(y) * side + src.left) * bpp;
      if (!throughBand) {
        MappedImageRowsFrom(&dc, from, rows, side * bpp);
        continue;
      }
      for (int k = 0; k < rows; ++k)
        std::memcpy(band.buffer + static_cast<std::size_t>(k) * stride, from + static_cast<std::size_t>(k) * side * bpp,
                    static_cast<std::size_t>(stride));
      dc.MappedImageRows(rows, stride);
    }
    dc.EndMappedImage();
  };
  for (auto _ : state) {
    ours();
    benchmark::DoNotOptimize(dc.pixels.data());
  }
}

void BM_MappedImage(benchmark::State& state) { MappedImageRun(state, false); }
void BM_MappedImageThroughBand(benchmark::State& state) { MappedImageRun(state, true); }

// The same pictures through the player's own device: a window device over a
// 32-bit surface, as a page is composed.
void BM_MappedImageWinDC(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  GdiSurface surface;
  surface.Resize(kSide, kSide);
  HDC hdc = GdiCreateSurfaceDC(&surface);
  {
    WinDC dc(hdc, 1);
    dc.width = dc.height = kSide;
    dc.mappingActive = 0;
    MAPPED m(state);
    const int side = m.side, bpp = m.bpp;
    for (auto _ : state) {
      RECT r{0, 0, m.extent, m.extent};
      RECT src{0, 0, side - 1, side - 1};
      ImageBandREQUEST band;
      if (!dc.BeginMappedImage(&r, &src, &m.xf, m.palette ? kJobPalette8 : kJobRgb24, m.colours.data(), &band)) break;
      for (int y = static_cast<int>(src.top); y <= src.bottom; y += 64) {
        const int rows = std::min(64, static_cast<int>(src.bottom) - y + 1);
        MappedImageRowsFrom(&dc, m.pixels.data() + (static_cast<std::size_t>(y) * side + src.left) * bpp, rows,
                            side * bpp);
      }
      dc.EndMappedImage();
      benchmark::DoNotOptimize(surface.pixels.data());
    }
  }
  GdiDeleteSurfaceDC(hdc);
  ResetWinDCShared();
}

void BM_MappedImageCairo(benchmark::State& state) {
  MAPPED m(state);
  const int side = m.side;
  const bool palette = m.palette;
  const auto& pixels = m.pixels;
  const auto& colours = m.colours;
  const double angle = m.angle, scale = m.scale;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(side) * side);
  for (std::size_t i = 0; i < argb.size(); ++i)
    argb[i] = palette ? colours[pixels[i]] : pixels[3 * i] | (pixels[3 * i + 1] << 8) | (pixels[3 * i + 2] << 16);
  cairo_surface_t* img = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(argb.data()),
                                                             CAIRO_FORMAT_RGB24, side, side, side * 4);
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(surf);
  cairo_translate(cr, m.xf.dstX, m.xf.dstY);
  cairo_rotate(cr, -angle);  // the turn is counter-clockwise on the screen
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, img, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  for (auto _ : state) {
    cairo_rectangle(cr, 0, 0, side, side);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  cairo_surface_destroy(img);
}

// pixman's copy at 1:1 from the very pixels ours takes: three bytes a pixel
// (blue first in memory) or palette indices, converted on every call.
void BM_MappedImagePixman(benchmark::State& state) {
  MAPPED m(state);
  const int side = m.side;
  pixman_indexed_t indexed{};
  for (int i = 0; i < 256; ++i) indexed.rgba[i] = m.colours[static_cast<std::size_t>(i)] | 0xFF000000u;
  // Rows of a three-byte image are word-aligned in pixman: the side keeps them so.
  pixman_image_t* img =
      pixman_image_create_bits(m.palette ? PIXMAN_c8 : PIXMAN_r8g8b8, side, side,
                               reinterpret_cast<std::uint32_t*>(m.pixels.data()), side * m.bpp);
  if (m.palette) pixman_image_set_indexed(img, &indexed);
  std::vector<std::uint32_t> target(static_cast<std::size_t>(kSide) * kSide);
  pixman_image_t* surf = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSide, kSide, target.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, img, nullptr, surf, 0, 0, 0, 0, m.xf.dstX, m.xf.dstY, side, side);
    benchmark::DoNotOptimize(target.data());
  }
  pixman_image_unref(surf);
  pixman_image_unref(img);
}

// A 64 x 48 picture tiled at twice its size over the whole surface.
constexpr int kTileW = 64, kTileH = 48;

std::vector<std::uint8_t> TilePicture() {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kTileW) * kTileH * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 13);
  return bgr;
}

void BM_ScaledImageTiles(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  ImageDC dc;
  const int w = kTileW, h = kTileH;
  const std::vector<std::uint8_t> bgr = TilePicture();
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
}

void BM_ScaledImageTilesCairo(benchmark::State& state) {
  const int w = kTileW, h = kTileH;
  const std::vector<std::uint8_t> bgr = TilePicture();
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
  for (auto _ : state) cairo_paint(cr);
  cairo_pattern_destroy(pat);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  cairo_surface_destroy(img);
}

void Placements(benchmark::internal::Benchmark* b) {
  b->Args({256, kOneToOne, 0})
      ->Args({256, kTwice, 0})
      ->Args({512, kHalf, 0})
      ->Args({256, kQuarterTurn, 0})
      ->Args({256, kThirtyDegrees, 0})
      ->Args({256, kTwice, 1})
      ->Args({256, kOneToOne, 1})
      ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_MappedImage)->Apply(Placements);
BENCHMARK(BM_MappedImageWinDC)->Apply(Placements);
BENCHMARK(BM_MappedImageThroughBand)->Args({256, kOneToOne, 0})->Args({512, kHalf, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MappedImageCairo)->Apply(Placements);
BENCHMARK(BM_MappedImagePixman)
    ->Args({256, kOneToOne, 0})
    ->Args({256, kOneToOne, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledImageTiles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledImageTilesCairo)->Unit(benchmark::kMicrosecond);

}  // namespace
