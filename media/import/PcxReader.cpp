// PCX files: a 128-byte header (0x0A, version, encoding, bits per pixel,
// window xmin, ymin, xmax, ymax, resolutions, 16-colour palette, planes,
// bytes per plane line), then the scan lines, each plane after the other,
// run-length coded (a byte with its two top bits set repeats the next byte
// by its low six bits). 256-colour files end with 0x0C and 768 palette
// bytes. Runs are decoded as one stream, so a run that crosses the end of a
// line continues on the next.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"

namespace {

std::uint32_t Rgb(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

}  // namespace

int DecodePcx(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  if (f.Size() < 128) return kReadNotFormat;
  const std::uint8_t* h = f.Take(128);
  if (h[0] != 0x0A || h[2] > 1) return kReadNotFormat;
  const int bpp = h[3], planes = h[65];
  const auto word = [&](int at) { return static_cast<std::int64_t>(h[at] | h[at + 1] << 8); };
  const std::int64_t width = word(8) - word(4) + 1, height = word(10) - word(6) + 1;
  const std::int64_t lineBytes = word(66);
  const bool rle = h[2] == 1;
  int type;
  if (bpp == 8 && (planes == 3 || planes == 4)) type = kPixelBgr;
  else if (bpp == 8 && planes == 1) type = kPixel256;
  else if ((bpp == 1 && planes >= 1 && planes <= 4) || ((bpp == 2 || bpp == 4) && planes == 1))
    type = bpp * planes <= 1 ? kPixel256 : kPixel16;
  else return kReadUnsupported;
  if (lineBytes * 8 < width * bpp) return kReadDamaged;
  // A picture over the pixel bound is kept reduced, its rows averaged as
  // they are decoded.
  int r = out.SetSizeForRows(width, height, type, false);
  if (r) return r;
  out.xResolution = static_cast<int>(word(12));
  out.yResolution = static_cast<int>(word(14));
  std::memset(out.palette, 0, sizeof out.palette);
  if (type == kPixel256 && bpp == 8) {
    // The palette closes the file; without it the rows are grey levels.
    const bool tail = f.Size() >= 128 + 769 && *f.Peek(f.Size() - 769, 1) == 0x0C;
    for (int i = 0; i < 256; ++i)
      out.palette[i] = tail ? Rgb(f.Peek(f.Size() - 768 + 3 * i, 3)) : static_cast<std::uint32_t>(i) * 0x010101u;
  } else if (type != kPixelBgr) {
    for (int i = 0; i < 16; ++i) out.palette[i] = Rgb(h + 16 + 3 * i);
    if (bpp * planes == 1 && out.palette[0] == out.palette[1]) out.palette[0] = 0, out.palette[1] = 0xFFFFFF;
  }
  const std::uint64_t scan = static_cast<std::uint64_t>(lineBytes) * planes;
  if (!rle && 128 + scan * static_cast<std::uint64_t>(height) > f.Size()) return kReadDamaged;
  // Two bytes of a run stand for at most 63: a file too short for the lines
  // it claims is damaged, and nothing is allocated for it.
  if (rle && (f.Size() - 128) * 63 < scan * static_cast<std::uint64_t>(height) * 2) return kReadDamaged;
  if (headerOnly) return 0;
  r = out.SetSize(width, height, out.type, true, out.shift);
  if (r) return r;
  RowREDUCER rows(out);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(scan));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * (type == kPixelBgr ? 3 : 1));
  std::uint8_t runValue = 0;
  int runLeft = 0;
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::uint8_t& b : line) {
      if (!rle) {
        b = f.U8();
        continue;
      }
      if (runLeft == 0) {
        const std::uint8_t c = f.U8();
        if ((c & 0xC0) == 0xC0) {
          runLeft = c & 0x3F;
          runValue = f.U8();
        } else {
          runLeft = 1;
          runValue = c;
        }
        if (runLeft == 0) {
          // An empty run yields nothing; take the next code for this byte.
          b = 0;
          continue;
        }
      }
      b = runValue;
      --runLeft;
    }
    std::uint8_t* d = pixels.data();
    const std::uint8_t* p = line.data();
    if (type == kPixelBgr) {
      for (std::int64_t x = 0; x < width; ++x) {
        d[3 * x + 2] = p[x];
        d[3 * x + 1] = p[lineBytes + x];
        d[3 * x] = p[2 * lineBytes + x];
      }
    } else if (bpp == 8) {
      std::memcpy(d, p, static_cast<std::size_t>(width));
    } else if (planes == 1) {
      const int per = 8 / bpp, mask = (1 << bpp) - 1;
      for (std::int64_t x = 0; x < width; ++x)
        d[x] = static_cast<std::uint8_t>(p[x / per] >> ((per - 1 - x % per) * bpp) & mask);
    } else {
      for (std::int64_t x = 0; x < width; ++x) {
        int v = 0;
        for (int k = 0; k < planes; ++k) v |= ((p[k * lineBytes + (x >> 3)] >> (7 - (x & 7))) & 1) << k;
        d[x] = static_cast<std::uint8_t>(v);
      }
    }
    rows.Add(static_cast<std::int32_t>(y), d, type == kPixelBgr ? nullptr : out.palette);
  }
  rows.Finish();
  return 0;
}
