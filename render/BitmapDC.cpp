/*
 * Creates bitmaps in the screen's pixel depth and copies pixels between bitmaps of equal depth by
 * writing straight into their memory. CreateScreenDIB supplies the bitmap and header; SelectBitmap
 * must then hand both to a BitmapDC, since Blit draws nothing until record and bits are set. Blit
 * walks destination pixels, maps each one back to a source pixel, and passes the pair through
 * mask, raster op and blend. Rotation and shear take a second path that ends in the same two
 * lambdas.
 */
#include "render/BitmapDC.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/user/Paint.h"
#include "render/FixedPoint.h"

namespace {

// Null selects PlatformHalftone; a registered function must fill 256 entries.
void (*g_halftone)(RGBQUAD*) = nullptr;

// PALETTEENTRY starts with red and RGBQUAD with blue, so the channels are copied by name. Entries
// the platform table lacks become black.
void PlatformHalftone(RGBQUAD* out) {
  std::vector<PALETTEENTRY> e = GdiHalftoneEntries();
  for (int i = 0; i < 256; ++i) {
    PALETTEENTRY p = i < static_cast<int>(e.size()) ? e[i] : PALETTEENTRY{0, 0, 0, 0};
    out[i] = RGBQUAD{p.peBlue, p.peGreen, p.peRed, 0};
  }
}

// Pixels are assembled low byte first, so channel 0 is the lowest bits in each depth. A bpp other
// than 16 or 24 is handled as 32; Blit rejects other depths beforehand.
struct PixelFMT {
  int bpp;
  std::uint32_t Get(const std::uint8_t* row, std::int32_t x) const {
    if (bpp == 16) return static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    if (bpp == 24) return static_cast<std::uint32_t>(row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16));
    std::uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return v;
  }
  void Put(std::uint8_t* row, std::int32_t x, std::uint32_t v) const {
    if (bpp == 16) {
      row[x * 2] = static_cast<std::uint8_t>(v);
      row[x * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    } else if (bpp == 24) {
      row[x * 3] = static_cast<std::uint8_t>(v);
      row[x * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
      row[x * 3 + 2] = static_cast<std::uint8_t>(v >> 16);
    } else {
      std::memcpy(row + x * 4, &v, 4);
    }
  }
  // Channels: three 5-bit ones for 16 bits, three bytes otherwise.
  int Channel(std::uint32_t v, int c) const { return bpp == 16 ? (v >> (5 * c)) & 31 : (v >> (8 * c)) & 255; }
  // The bits above the three channels come from keepHigh, so a blend leaves the destination's top
  // bit or top byte as it was.
  std::uint32_t Join(const int* ch, std::uint32_t keepHigh) const {
    if (bpp == 16) return static_cast<std::uint32_t>(ch[0] | (ch[1] << 5) | (ch[2] << 10)) | (keepHigh & 0x8000);
    return static_cast<std::uint32_t>(ch[0] | (ch[1] << 8) | (ch[2] << 16)) | (keepHigh & 0xFF000000u);
  }
};

// Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
std::size_t Stride(const BITMAPINFOHEADER* h) { return ((static_cast<std::size_t>(h->biWidth) * h->biBitCount + 31) / 32) * 4; }
std::int32_t Height(const BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -h->biHeight : h->biHeight; }
// Row y counted from the top.
std::uint8_t* RowOf(const BITMAPINFOHEADER* h, const void* bits, std::int32_t y) {
  // A positive biHeight means the bottom row is stored first: with height 10, row 0 is the tenth
  // row in memory.
  std::int32_t mem = h->biHeight > 0 ? Height(h) - 1 - y : y;
  return static_cast<std::uint8_t*>(const_cast<void*>(bits)) + Stride(h) * static_cast<std::size_t>(mem);
}

}  // namespace

void SetHalftoneTableSource(void (*copy)(RGBQUAD*)) { g_halftone = copy; }
HalftoneTableSOURCE HalftoneTableSource() { return g_halftone; }

// Returns null on failure and leaves both outputs untouched. The caller owns the bitmap, and the
// bits live only as long as it does. A screen DC fetched here is released here.
HBITMAP CreateScreenDIB(HDC dc, std::int32_t width, std::int32_t height, void** bitsOut, void* infoOut) {
  HDC use = dc ? dc : GetDC(nullptr);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[256];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = width;
  info.h.biHeight = height;
  info.h.biPlanes = 1;
  info.h.biBitCount = static_cast<WORD>(GetDeviceCaps(use, BITSPIXEL));
  info.h.biCompression = BI_RGB;
  bool eight = info.h.biBitCount == 8;
  if (eight) (g_halftone ? g_halftone : PlatformHalftone)(info.colours);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(use, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dc) ReleaseDC(nullptr, use);
  if (bmp == nullptr) return nullptr;
  if (bitsOut) *bitsOut = bits;
  // 1064 is the 40-byte header plus 256 four-byte colours; 44 is the header plus one colour. The
  // caller's buffer must have that room.
  if (infoOut) std::memcpy(infoOut, &info, eight ? 1064 : 44);
  return bmp;
}

BitmapDC::BitmapDC(HDC dc) : WinDC(dc, 1) {}

// Puts the first bitmap back before WinDC's destructor runs, because GDI will not delete a bitmap
// that is still selected into a DC.
BitmapDC::~BitmapDC() {
  if (previousBitmap) SelectObject(Dc(), previousBitmap);
}

// Only the first replaced bitmap is remembered, so repeated calls still let the destructor restore
// the original. The header and bits are kept as pointers and must outlive later Blit calls.
void BitmapDC::SelectBitmap(const BITMAPINFOHEADER* rec, HBITMAP bitmap, void* b) {
  HGDIOBJ old = SelectObject(Dc(), bitmap);
  if (previousBitmap == nullptr) previousBitmap = static_cast<HBITMAP>(old);
  record = rec;
  bits = b;
}

int BitmapDC::Blit(const RECT& dst, const RECT& src, const BITMAPINFOHEADER* sh, const void* sbits, int op,
                   const BlitMASK* mask, int blend, std::int32_t rotation, std::int32_t shear) {
  if (record == nullptr || bits == nullptr || sh == nullptr || sbits == nullptr) return 0;
  int bpp = record->biBitCount;
  if (sh->biBitCount != bpp || (bpp != 16 && bpp != 24 && bpp != 32)) return 0;
  PixelFMT f{bpp};
  // Right and bottom are exclusive; a negative width or height mirrors.
  const std::int32_t dx0 = dst.left, dy0 = dst.top, dx1 = dst.right, dy1 = dst.bottom;
  const std::int32_t sx0 = src.left, sy0 = src.top, sx1 = src.right, sy1 = src.bottom;
  const std::int32_t dw = dx1 - dx0, dh = dy1 - dy0, sw = sx1 - sx0, shh = sy1 - sy0;
  if (dw == 0 || dh == 0 || sw == 0 || shh == 0) return 0;
  const std::int32_t W = record->biWidth, H = Height(record), SW = sh->biWidth, SH = Height(sh);

  // The source pixel of destination pixel (x, y) of the upright rectangle.
  auto sourceOf = [&](std::int32_t x, std::int32_t y, std::int32_t& sxx, std::int32_t& syy) {
    const std::int32_t tx = dw > 0 ? x - dx0 : dx0 - x, ty = dh > 0 ? y - dy0 : dy0 - y;
    if (tx < 0 || ty < 0 || tx >= (dw > 0 ? dw : -dw) || ty >= (dh > 0 ? dh : -dh)) return false;
    // Scaling picks one source pixel without filtering. A mirrored source excludes its first edge,
    // unlike a mirrored destination: from 10 to 0, offset 0 reads pixel 9.
    sxx = sw > 0 ? sx0 + FixMulDiv(tx, sw, dw > 0 ? dw : -dw) : sx0 - 1 - FixMulDiv(tx, -sw, dw > 0 ? dw : -dw);
    syy = shh > 0 ? sy0 + FixMulDiv(ty, shh, dh > 0 ? dh : -dh) : sy0 - 1 - FixMulDiv(ty, -shh, dh > 0 ? dh : -dh);
    return sxx >= 0 && sxx < SW && syy >= 0 && syy < SH;
  };
  // One pixel through the mask, the raster op and the blend.
  auto put = [&](std::int32_t x, std::int32_t y, std::int32_t sxx, std::int32_t syy) {
    std::uint32_t s = f.Get(RowOf(sh, sbits, syy), sxx);
    // The mask is addressed by source position, so it stretches and mirrors with the image. Pixels
    // beyond its size are dropped, and sourceOf has already ruled out negative positions.
    if (mask && mask->kind == 1 && mask->bits) {
      if (sxx >= mask->width || syy >= mask->height) return false;
      std::size_t mstride = ((static_cast<std::size_t>(mask->width) + 31) / 32) * 4;
      // The leftmost pixel is the highest bit: x 10 is in byte 1, shifted down by 5.
      if (!((mask->bits[mstride * syy + (sxx >> 3)] >> (7 - (sxx & 7))) & 1)) return false;
    } else if (mask && mask->kind == 4) {
      int dist = 0;
      for (int c = 0; c < 3; ++c) {
        int a = f.Channel(s, c), b = f.Channel(mask->key, c);
        dist += a > b ? a - b : b - a;
      }
      // Brings 5-bit differences to the scale of 8-bit ones, so one tolerance suits both: a
      // difference of 2 counts as 16.
      if (bpp == 16) dist *= 8;
      if (dist <= mask->tolerance) return false;
    }
    std::uint8_t* drow = RowOf(record, bits, y);
    std::uint32_t d = f.Get(drow, x);
    std::uint32_t r = s;
    if (bpp != 32 || blend > 0) {
      switch (op) {
        case 1: r = s & d; break;
        case 2: r = s ^ d; break;
        case 3: r = s | d; break;
        case 4: r = ~s; break;
        default: r = s; break;
      }
    }
    if (blend > 0 && blend < 256) {
      int ch[3];
      // blend is the destination's weight out of 256: with blend 64, 200 over 100 gives (200 * 192
      // + 100 * 64) >> 8 = 175.
      for (int c = 0; c < 3; ++c) ch[c] = (f.Channel(r, c) * (256 - blend) + f.Channel(d, c) * blend) >> 8;
      r = f.Join(ch, d);
    }
    f.Put(drow, x, r);
    return true;
  };

  int drawn = 0;
  // A mirrored rectangle covers the pixels from its first edge back to just
  // after its second.
  const std::int32_t left = dw > 0 ? dx0 : dx1 + 1, right = dw > 0 ? dx1 : dx0 + 1;
  const std::int32_t top = dh > 0 ? dy0 : dy1 + 1, bottom = dh > 0 ? dy1 : dy0 + 1;
  if (rotation == 0 && shear == 0) {
    // Only the loop is clipped to the bitmap; sourceOf still measures from the unclipped edge, so
    // clipping does not shift the image.
    for (std::int32_t y = std::max(top, 0); y < std::min(bottom, H); ++y)
      for (std::int32_t x = std::max(left, 0); x < std::min(right, W); ++x) {
        std::int32_t sxx, syy;
        if (sourceOf(x, y, sxx, syy) && put(x, y, sxx, syy)) ++drawn;
      }
    return drawn > 0 ? 1 : 0;
  }
  // Turned or sheared: the rectangle leans by the shear angle and turns by the
  // rotation angle (1/10000 degree, counter-clockwise on screen) about its
  // centre. Each destination pixel inside the turned shape takes the source
  // pixel of the place it came from.
  constexpr double kToRadians = 3.14159265358979323846 / 180.0 / 10000.0;
  const double a = rotation * kToRadians, c = std::cos(a), sn = std::sin(a);
  const double t = std::tan(shear * kToRadians);
  if (!std::isfinite(t)) return 0;
  const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
  auto forward = [&](double x, double y, double& X, double& Y) {
    // The lean moves a row sideways by its distance from the centre: at 450000, a row 10 below it
    // moves 10 to the right.
    const double u = (x - cx) + (y - cy) * t, v = y - cy;
    X = cx + u * c + v * sn;
    Y = cy - u * sn + v * c;
  };
  // The turned corners give a bounding box, which is then cut to the bitmap so that put stays
  // inside its memory.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const auto& [x, y] : {std::pair<double, double>{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
    double X, Y;
    forward(x, y, X, Y);
    minX = std::min(minX, X);
    maxX = std::max(maxX, X);
    minY = std::min(minY, Y);
    maxY = std::max(maxY, Y);
  }
  const std::int32_t x0 = static_cast<std::int32_t>(std::max(std::floor(minX), 0.0));
  const std::int32_t x1 = static_cast<std::int32_t>(std::min(std::ceil(maxX), static_cast<double>(W)));
  const std::int32_t y0 = static_cast<std::int32_t>(std::max(std::floor(minY), 0.0));
  const std::int32_t y1 = static_cast<std::int32_t>(std::min(std::ceil(maxY), static_cast<double>(H)));
  for (std::int32_t y = y0; y < y1; ++y)
    for (std::int32_t x = x0; x < x1; ++x) {
      // Back from the pixel's centre: undo the turn, then the lean.
      const double p = x + 0.5 - cx, q = y + 0.5 - cy;
      const double v = p * sn + q * c, u = p * c - q * sn - v * t;
      const double ux = std::floor(cx + u), vy = std::floor(cy + v);
      // The box also holds pixels outside the turned shape, which are skipped here. Testing the
      // doubles first keeps the casts below within integer range.
      if (ux < left || ux >= right || vy < top || vy >= bottom) continue;
      std::int32_t sxx, syy;
      if (sourceOf(static_cast<std::int32_t>(ux), static_cast<std::int32_t>(vy), sxx, syy) && put(x, y, sxx, syy))
        ++drawn;
    }
  return drawn > 0 ? 1 : 0;
}
