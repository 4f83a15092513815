/*
 * Builds PixelView descriptions over bitmaps, surfaces and caller-held DIB bits, and converts a
 * view's native values to and from 0x00RRGGBB. The ViewOf functions copy no pixels: they fill in a
 * top-row pointer and a signed stride, so the same row arithmetic walks top-down and bottom-up
 * stores. Input they cannot describe gives a default view, whose null bits make Valid() false.
 * ToRgb and FromRgb then depend on the view's depth, colour table and masks.
 */
#include "platform/gdi/PixelView.h"

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Surface.h"

namespace {

int MaskShift(DWORD m) {
  int s = 0;
  // Without the test for zero, an empty mask would loop forever.
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}

int MaskBits(DWORD m) {
  m >>= MaskShift(m);
  int n = 0;
  // Counts just the lowest unbroken run of ones; bits above a gap are ignored.
  while (m & 1) {
    m >>= 1;
    ++n;
  }
  return n;
}

std::uint32_t Expand(std::uint32_t v, DWORD mask) {
  int bits = MaskBits(mask);
  if (bits == 0) return 0;
  std::uint32_t c = (v & mask) >> MaskShift(mask);
  if (bits >= 8) return c >> (bits - 8);
  // Replicate the high bits into the low ones so full intensity stays 255.
  std::uint32_t out = c << (8 - bits);
  // For a five-bit field, 0x10 becomes 0x80, then 0x80 | 0x04 = 0x84; a one-bit field needs seven
  // rounds to reach 0xFF.
  for (int filled = bits; filled < 8; filled += bits) out |= out >> bits;
  return out & 0xFF;
}

std::uint32_t Pack(std::uint32_t c, DWORD mask) {
  int bits = MaskBits(mask);
  if (bits == 0) return 0;
  // Narrowing truncates rather than rounds: 0x84 in five bits gives 0x10, which Expand turns back
  // into 0x84.
  std::uint32_t v = bits >= 8 ? c << (bits - 8) : c >> (8 - bits);
  return (v << MaskShift(mask)) & mask;
}

const DWORD k555[3] = {0x7C00, 0x03E0, 0x001F};

}  // namespace

std::uint32_t PixelView::ToRgb(std::uint32_t v) const {
  if (bpp <= 8) {
    // An index past the table reads as black.
    if (static_cast<int>(v) >= colourCount || !colours) return 0;
    const RGBQUAD& q = colours[v];
    return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
  }
  if (bpp == 16) {
    const DWORD* m = masks[0] ? masks : k555;
    return (Expand(v, m[0]) << 16) | (Expand(v, m[1]) << 8) | Expand(v, m[2]);
  }
  return v & 0x00FFFFFF;
}

std::uint32_t PixelView::FromRgb(std::uint32_t rgb) const {
  if (bpp <= 8) {
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    std::uint32_t best = 0;
    long bestD = -1;
    for (int i = 0; i < colourCount; ++i) {
      const RGBQUAD& q = colours[i];
      long dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
      long d = dr * dr + dg * dg + db * db;
      // The strict comparison lets the lowest index win a tie; an empty table leaves 0.
      if (bestD < 0 || d < bestD) {
        bestD = d;
        best = static_cast<std::uint32_t>(i);
        if (d == 0) break;
      }
    }
    return best;
  }
  if (bpp == 16) {
    const DWORD* m = masks[0] ? masks : k555;
    return Pack((rgb >> 16) & 0xFF, m[0]) | Pack((rgb >> 8) & 0xFF, m[1]) | Pack(rgb & 0xFF, m[2]);
  }
  return rgb & 0x00FFFFFF;
}

std::size_t DibStride(int width, int bpp) {
  // Rounds up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 12 bytes.
  return ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
}

PixelView ViewOfBitmap(GdiBitmap& bm) {
  PixelView v;
  if (bm.store.empty()) return v;
  v.width = bm.width;
  v.height = bm.height;
  v.bpp = bm.bpp;
  v.bits = bm.Row(0);
  v.stride = bm.topDown ? bm.stride : -static_cast<std::ptrdiff_t>(bm.stride);
  // Borrowed from the bitmap, so the view must not outlive that table or a reallocation of it.
  v.colours = bm.colours.data();
  v.colourCount = static_cast<int>(bm.colours.size());
  for (int i = 0; i < 3; ++i) v.masks[i] = bm.masks[i];
  v.monoDdb = bm.bpp == 1 && !bm.isDib;
  return v;
}

PixelView ViewOfSurface(GdiSurface& surface) {
  PixelView v;
  if (surface.pixels.empty()) return v;
  v.width = surface.width;
  v.height = surface.height;
  v.bpp = 32;
  v.bits = reinterpret_cast<std::uint8_t*>(surface.Row(0));
  v.stride = surface.shown ? surface.shownStride : static_cast<std::ptrdiff_t>(surface.width) * 4;
  return v;
}

PixelView ViewOfDibBits(const BITMAPINFOHEADER& h, const void* bits) {
  PixelView v;
  int bpp = h.biBitCount;
  // INT32_MIN is refused because negating it below would overflow.
  if (!bits || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return v;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return v;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return v;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(DibStride(h.biWidth, bpp));
  auto* base = static_cast<std::uint8_t*>(const_cast<void*>(bits));
  v.width = h.biWidth;
  v.height = height;
  v.bpp = bpp;
  if (h.biHeight < 0) {
    v.bits = base;
    v.stride = stride;
  } else {
    // Bottom-up rows: with height 3 and stride 12 the top row starts at byte 24, and each step
    // down goes back 12.
    v.bits = base + stride * (height - 1);
    v.stride = -stride;
  }
  return v;
}
