// The raster fill painters over a 1000 by 1000 box on a device that keeps
// one 32-bit word a pixel: the four gradients and a tiled pattern.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "shapes/FillPainter.h"
#include "shapes/FillRecords.h"
#include "shapes/GradientFills.h"
#include "shapes/PatternFills.h"

namespace {

// The painters run against a device backed by plain memory, so the time covers their work and two
// simple pixel loops. BM_Fill picks a painter from RasterFillPainters by fill type, and BufferDC
// installs the image and rectangle callbacks that write the pixels. Neither callback clips, so
// whatever is passed to them must lie within the 1000 by 1000 surface.
constexpr int kSide = 1000;

class BufferDC : public DeviceCONTEXT {
 public:
  BufferDC() : pixels(static_cast<std::size_t>(kSide) * kSide, 0) {
    width = height = kSide;
    flags = kDevFlagWindows;
    DrawImage = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* image, int, std::uint32_t) {
      // The callback captures nothing and gets its object back from the pointer it is handed, by
      // two downcasts.
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      for (std::int32_t r = 0; r < image->height; ++r) {
        const std::uint8_t* src = image->rows + static_cast<std::size_t>(r) * image->bytesPerRow;
        std::uint32_t* dst = self->pixels.data() + static_cast<std::size_t>(y + r) * kSide + x;
        for (std::int32_t i = 0; i < image->width; ++i) dst[i] = image->palette[src[i]];
      }
    };
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              int, std::uint32_t c) {
      auto* self = static_cast<BufferDC*>(static_cast<DeviceCONTEXT*>(d));
      const auto* pattern = static_cast<const MonoBITMAP*>(self->fillPattern);
      // Both far edges are included, so 0 to 999 covers 1000 pixels.
      for (std::int32_t y = y1; y <= y2; ++y)
        for (std::int32_t x = x1; x <= x2; ++x) {
          std::uint32_t& p = self->pixels[static_cast<std::size_t>(y) * kSide + x];
          if (!pattern) {
            p = c;
            continue;
          }
          // The tile is anchored at the surface's origin, not at the rectangle, so neighbouring
          // rectangles continue one pattern.
          const int px = x % pattern->width, py = y % pattern->height;
          // The high bit is the leftmost pixel: px = 10 reads byte 1 shifted right by 5. A clear
          // bit leaves the pixel as it was.
          if ((pattern->bits[py * pattern->Stride() + px / 8] >> (7 - px % 8)) & 1) p = c;
        }
    };
  }
  std::vector<std::uint32_t> pixels;
};

void BM_Fill(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  BufferDC dc;
  FillSTRUCT fill;
  fill.Type = static_cast<int>(state.range(0));
  fill.PatternNo = 17;
  fill.Angle = 300000;
  const RECT box{0, 0, kSide - 1, kSide - 1};
  for (auto _ : state) {
    RasterFillPainters[fill.Type](&dc, 0x000000, 0xFFFFFF, &fill, &box, &box);
    benchmark::DoNotOptimize(dc.pixels.data());
  }
  // Counts a million pixels per iteration, so the rate reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_Fill)->ArgName("type")->Arg(FILL_PATTERN)->Arg(FILL_LINEAR)->Arg(FILL_RADIAL)->Arg(FILL_CONICAL)->Arg(FILL_SQUARE);

}  // namespace
