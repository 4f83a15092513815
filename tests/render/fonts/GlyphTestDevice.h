// A device for glyph tests: one colour per pixel, a pixel layer that draws
// one-bit bands, the character operations bound to the glyph rasterizer, and
// a record of the bands and glyph calls.
#pragma once

#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"
#include "render/GlyphRaster.h"

// Character calls enter through the overrides, which hand the glyph functions this device as their
// target, and one-bit bands are painted through DrawMonoBitmap. The two counters tell a test
// whether a glyph arrived as an outline or as a ready bitmap.
class GlyphDC : public DeviceCONTEXT {
 public:
  static constexpr std::uint32_t kPaper = 0xFFFFFF;

  struct BAND {
    std::int32_t x, y, width, rows;
    std::uint32_t colour;
  };

  GlyphDC(int w, int h) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * h, kPaper);
    // The lambda captures nothing, so it recovers the object from d; the downcast holds only
    // because the hook is installed on a GlyphDC by its own constructor.
    DrawMonoBitmap = [](DeviceINFO* d, std::int32_t x, std::int32_t y, const MonoBITMAP* bm, int,
                        std::uint32_t colour) {
      auto* self = static_cast<GlyphDC*>(static_cast<DeviceCONTEXT*>(d));
      // Recorded before any pixel is clipped, with the position and size as given, so a band
      // partly or wholly off the device still appears in the list.
      self->bands.push_back({x, y, bm->width, bm->height, colour});
      const std::int32_t stride = bm->Stride();
      // The leftmost pixel is the highest bit of a byte: column 10 is byte 1, mask 0x80 >> 2 =
      // 0x20. Clear bits leave the pixel below untouched.
      for (std::int32_t r = 0; r < bm->height; ++r)
        for (std::int32_t c = 0; c < bm->width; ++c)
          if (bm->bits[r * stride + (c >> 3)] & (0x80 >> (c & 7))) self->Put(x + c, y + r, colour);
    };
  }

  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override { GlyphDrawChar(this, x, y, code); }
  void DrawGlyphEffects(const MonoBITMAP* band, std::uint32_t effectWord, const POINT* points,
                        const std::uint8_t* kinds, std::int32_t count, std::int32_t w, std::int32_t h,
                        std::int32_t firstRow, std::int32_t x, std::int32_t y,
                        std::uint32_t fillFlags) override {
    ++rasterized;
    GlyphDrawEffects(this, band, effectWord, points, kinds, count, w, h, firstRow, x, y, fillFlags);
  }
  void DrawGlyphBitmap(const MonoBITMAP* band, std::uint32_t effectWord, const std::uint8_t* bits,
                       std::int32_t w, std::int32_t h, std::int32_t firstRow, std::int32_t x,
                       std::int32_t y, std::int32_t sourceSize, std::int32_t tw, std::int32_t th,
                       std::int32_t turn) override {
    ++fromBitmap;
    GlyphDrawBitmap(this, band, effectWord, bits, w, h, firstRow, x, y, sourceSize, tw, th, turn);
  }

  void Put(std::int32_t x, std::int32_t y, std::uint32_t c) {
    // Glyphs may hang over any edge; without this test a negative x would land in the row above or
    // before the buffer.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<std::size_t>(y) * width + x] = c;
  }
  // Unlike Put this does not check its arguments, so x and y must lie on the device.
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void Clear() {
    std::fill(pixels.begin(), pixels.end(), kPaper);
    bands.clear();
    rasterized = fromBitmap = 0;
  }
  // Bounding box of the pixels of colour c (right and bottom inclusive); all
  // -1 when none.
  RECT InkBox(std::uint32_t c) const {
    RECT r{-1, -1, -1, -1};
    // Rows run downwards, so the first match fixes the top and the latest one the bottom, while
    // left and right need comparing. Pixels at (5,2) and (3,4) give left 3, top 2, right 5, bottom
    // 4.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) == c) {
          if (r.left < 0 || x < r.left) r.left = x;
          if (r.top < 0) r.top = y;
          r.right = std::max<LONG>(r.right, x);
          r.bottom = y;
        }
    return r;
  }

  std::vector<std::uint32_t> pixels;
  std::vector<BAND> bands;
  int rasterized = 0;
  int fromBitmap = 0;
};
