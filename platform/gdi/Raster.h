// The one pixel loop behind every GDI drawing call: for each pixel of a
// device rectangle inside the DC's clip, combine pattern, source and
// destination through a ternary raster operation. Blits, fills, pens and
// region painting all describe their work as a RasterJob.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/PixelView.h"

// The values of a pattern tile, held in place up to 8 x 8 (solid and hatched
// brushes and the usual pattern bitmaps), so that a fill makes no
// allocation.
class PatternCELLS {
 public:
  void resize(std::size_t n) {
    size_ = n;
    if (n > kInPlace) big_.resize(n);
    else big_.clear();
  }
  void assign(std::size_t n, std::uint32_t v) {
    resize(n);
    std::fill(data(), data() + n, v);
  }
  std::uint32_t* data() { return size_ > kInPlace ? big_.data() : small_; }
  const std::uint32_t* data() const { return size_ > kInPlace ? big_.data() : small_; }
  std::uint32_t& operator[](std::size_t i) { return data()[i]; }
  const std::uint32_t& operator[](std::size_t i) const { return data()[i]; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kInPlace = 64;
  std::uint32_t small_[kInPlace] = {};
  std::vector<std::uint32_t> big_;
  std::size_t size_ = 1;
};

// A brush made ready for one destination: native values of one pattern tile,
// anchored at the brush origin (device coordinates).
struct BrushPattern {
  int width = 1;
  int height = 1;
  int originX = 0;
  int originY = 0;
  PatternCELLS values;
  // Cells the pattern leaves alone, bit y * 8 + x of an 8 by 8 tile: the
  // gaps of a hatch drawn over a transparent background.
  std::uint64_t holes = 0;

  std::uint32_t At(int x, int y) const {
    int px = (x - originX) % width;
    int py = (y - originY) % height;
    if (px < 0) px += width;
    if (py < 0) py += height;
    return values[static_cast<std::size_t>(py) * width + px];
  }
  bool Hole(int x, int y) const {
    if (!holes) return false;
    const int px = ((x - originX) % 8 + 8) % 8, py = ((y - originY) % 8 + 8) % 8;
    return (holes >> (py * 8 + px)) & 1;
  }
};

// False for the null brush (nothing to paint).
bool GdiRealizeBrush(HDC__* dc, const GdiBrush* brush, const PixelView& target, BrushPattern& out);
// A one-colour pattern of a COLORREF for the DC's target.
BrushPattern GdiSolidPattern(HDC__* dc, COLORREF colour, const PixelView& target);

struct RasterJob {
  std::uint8_t rop = 0xF0;      // operation index where the mask is 1 (or no mask)
  std::uint8_t backRop = 0xF0;  // where the mask is 0
  const BrushPattern* pattern = nullptr;
  // Source pixels: device rectangle pixel (x, y) reads source
  // (xmap[x - rect.left], ymap[y - rect.top]); -1 skips the pixel.
  const PixelView* source = nullptr;
  const std::vector<int>* xmap = nullptr;
  const std::vector<int>* ymap = nullptr;
  // What the maps are known to be, when their maker knows it: xmap[i] is
  // xmap[0] + i for every column, and no row of ymap is -1. (Else the raster
  // loop looks at the maps.)
  bool straightColumns = false;
  bool everyRow = false;
  // The DC the source pixels belong to, when there is one: its background
  // colour decides which colour pixels become 1 in a blit into monochrome.
  HDC__* sourceDc = nullptr;
  // MaskBlt: monochrome mask read at (x + maskDX, y + maskDY).
  const PixelView* mask = nullptr;
  int maskDX = 0;
  int maskDY = 0;
  // An extra pixel set to stay inside (device coordinates), e.g. a region
  // being filled.
  const RegionData* area = nullptr;
};

// Runs the job over a device rectangle (right and bottom exclusive).
void GdiRaster(HDC__* dc, const RECT& rect, const RasterJob& job);
// Runs up to three jobs over the same rectangle, each pixel through them in
// order: the pixels are those of the jobs run one after another, but a row
// takes all its passes while it is in the cache. Image xor, mask and, image
// xor (the first job given again as the third) run as one loop.
void GdiRasterPasses(HDC__* dc, const RECT& rect, const RasterJob* const* jobs, int count);
// Rectangles painted with a pattern (null for an operation that reads none)
// through an operation that reads no source, each as GdiRaster paints it:
// device rectangles once (dx, dy) is added to them, clamped as device
// coordinates are. One value copied into a 32-bit target fills the rows
// through the clip straight.
void GdiPaintRects(HDC__* dc, const RECT* rects, int count, long long dx, long long dy, const BrushPattern* pattern,
                   std::uint8_t rop);

// first, first + 1, ... into n ints: the column and row maps of blits that
// copy pixels one to one.
void GdiCountUp(int* out, int first, int n);

// A blit from a pixel view (source coordinates in the view's pixels) with the
// extents and mirroring of StretchBlt. The destination extent is logical
// (through the DC's mapping) unless deviceExtent.
BOOL GdiBlitFromView(HDC__* dc, int x, int y, int w, int h, const PixelView& src, int sx, int sy,
                     int sw, int sh, DWORD rop, bool deviceExtent = false);
