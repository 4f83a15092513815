// Pixel access over any of the stores the GDI draws into or reads from: a
// window surface, a bitmap, or a caller's DIB bits. Values are "native": the
// bit or palette index for 1, 4 and 8 bits a pixel, the packed word for 16
// bits, and 0x00RRGGBB for 24 and 32 bits. Raster operations work on native
// values, as the display hardware would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/gdi/GdiTypes.h"

struct GdiBitmap;
struct GdiSurface;

struct PixelView {
  std::uint8_t* bits = nullptr;  // first byte of the top row
  std::ptrdiff_t stride = 0;     // bytes from one row to the next one down
  int width = 0;
  int height = 0;
  int bpp = 32;
  const RGBQUAD* colours = nullptr;
  int colourCount = 0;
  DWORD masks[3] = {0, 0, 0};  // 16 bpp: red, green, blue (zero means 5-5-5)
  // A monochrome device-dependent bitmap: as a source into colour, its 0 bits
  // take the text colour and its 1 bits the background colour.
  bool monoDdb = false;

  bool Valid() const { return bits && width > 0 && height > 0; }
  std::uint8_t* Row(int y) const { return bits + stride * y; }
  std::uint32_t ValueMask() const {
    return bpp >= 24 ? 0x00FFFFFFu : ((1u << bpp) - 1u);
  }

  std::uint32_t Get(int x, int y) const {
    const std::uint8_t* row = Row(y);
    switch (bpp) {
      case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
      case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
      case 8: return row[x];
      case 16: return row[2 * x] | (row[2 * x + 1] << 8);
      case 24: {
        const std::uint8_t* p = row + 3 * x;
        return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      }
      default: {
        const std::uint8_t* p = row + 4 * x;
        return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
      }
    }
  }

  void Set(int x, int y, std::uint32_t v) const {
    std::uint8_t* row = Row(y);
    switch (bpp) {
      case 1: {
        std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        if (v & 1) row[x >> 3] |= bit;
        else row[x >> 3] &= static_cast<std::uint8_t>(~bit);
        break;
      }
      case 4: {
        std::uint8_t& b = row[x >> 1];
        if (x & 1) b = static_cast<std::uint8_t>((b & 0xF0) | (v & 0x0F));
        else b = static_cast<std::uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
        break;
      }
      case 8: row[x] = static_cast<std::uint8_t>(v); break;
      case 16:
        row[2 * x] = static_cast<std::uint8_t>(v);
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
        break;
      case 24: {
        std::uint8_t* p = row + 3 * x;
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        break;
      }
      default: {
        std::uint8_t* p = row + 4 * x;
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = 0;
        break;
      }
    }
  }

  // Native value to 0x00RRGGBB.
  std::uint32_t ToRgb(std::uint32_t v) const;
  // 0x00RRGGBB to the native value (nearest colour-table entry when indexed).
  std::uint32_t FromRgb(std::uint32_t rgb) const;
};

PixelView ViewOfBitmap(GdiBitmap& bm);
PixelView ViewOfSurface(GdiSurface& surface);
// A view over caller-owned packed DIB bits described by a BITMAPINFO header
// (colour table and bit-field masks not resolved: the caller fills them). Answers an invalid
// view for formats the GDI cannot read.
PixelView ViewOfDibBits(const BITMAPINFOHEADER& h, const void* bits);
// Bytes a DWORD-aligned DIB row takes.
std::size_t DibStride(int width, int bpp);

// 0x00BBGGRR (COLORREF, flags removed) <-> 0x00RRGGBB.
inline std::uint32_t SwapRB(std::uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Caches colour conversions of one operation (nearest-entry searches are the
// slow part with indexed targets).
class RgbToNative {
 public:
  explicit RgbToNative(const PixelView& v) : view_(v) {}
  std::uint32_t operator()(std::uint32_t rgb) {
    if (view_.bpp >= 24) return rgb;
    auto it = cache_.find(rgb);
    if (it != cache_.end()) return it->second;
    std::uint32_t n = view_.FromRgb(rgb);
    cache_.emplace(rgb, n);
    return n;
  }

 private:
  const PixelView& view_;
  std::unordered_map<std::uint32_t, std::uint32_t> cache_;
};
