// GEM image files: a header of big-endian words (version, header length in
// words, planes, pattern length, pixel width and height in micrometres,
// line width in pixels, lines), optionally followed by an "XIMG" colour
// table (model word, then red, green, blue in 0..1000 for each colour),
// then the scan lines, each plane's bytes after the other. The line data
// are items: 0x80 n and n literal bytes; 0x00 n and n copies of the
// pattern; 0x00 0x00 0xFF n repeats the next line n times; any other byte
// is a run of (byte & 0x7F) bytes, all ones when its top bit is set. A set
// bit is ink: with one plane black on white.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"

namespace {

// The VDI's first sixteen colours.
constexpr std::uint32_t kVdiColours[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                           0xFFFF00, 0xFF00FF, 0xC0C0C0, 0x808080, 0x800000, 0x008000,
                                           0x000080, 0x008080, 0x808000, 0x800080};

std::uint8_t Scale1000(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 1000) * 255 / 1000); }

}  // namespace

int DecodeGemImg(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  if (f.Size() < 16) return kReadNotFormat;
  const int version = f.U16BE(), headerWords = f.U16BE(), planes = f.U16BE(), patternLength = f.U16BE();
  const int microW = f.U16BE(), microH = f.U16BE();
  const std::int64_t width = f.U16BE(), height = f.U16BE();
  if (version > 3 || headerWords < 8 || headerWords > 2048) return kReadNotFormat;
  if (planes < 1 || planes > 8) return kReadUnsupported;
  if (patternLength < 1 || patternLength > 8) return kReadDamaged;
  // A picture over the pixel bound is kept reduced, its rows averaged as
  // they are decoded.
  int r = out.SetSizeForRows(width, height, planes == 1 ? kPixel256 : planes <= 4 ? kPixel16 : kPixel256, false);
  if (r) return r;
  out.xResolution = microW > 0 ? 25400 / microW : 0;
  out.yResolution = microH > 0 ? 25400 / microH : 0;
  const int colours = 1 << planes;
  std::memset(out.palette, 0, sizeof out.palette);
  for (int i = 0; i < colours; ++i)
    out.palette[i] = planes == 1 ? (i ? 0 : 0xFFFFFF) : i < 16 && planes <= 4 ? kVdiColours[i]
                                                       : static_cast<std::uint32_t>(255 - i * 255 / (colours - 1)) * 0x010101u;
  const std::uint8_t* extension = headerWords >= 11 ? f.Peek(16, 6) : nullptr;
  if (extension && std::memcmp(extension, "XIMG", 4) == 0 && extension[4] == 0 && extension[5] == 0 &&
      headerWords >= 11 + 3 * colours) {
    f.Seek(22);
    for (int i = 0; i < colours; ++i) {
      const int red = f.U16BE(), green = f.U16BE(), blue = f.U16BE();
      out.palette[i] = static_cast<std::uint32_t>(Scale1000(red)) << 16 | static_cast<std::uint32_t>(Scale1000(green)) << 8 |
                       Scale1000(blue);
    }
  }
  f.Seek(static_cast<std::uint64_t>(headerWords) * 2);
  // A line takes at least one data byte for every most a byte can stand for
  // (a pattern run of 255 copies in 2 + pattern bytes, or a solid run of 127
  // in one), and one line can be repeated at most 255 times: a file too
  // short for the lines it claims is damaged, and nothing is allocated.
  {
    const std::uint64_t lineBytes = static_cast<std::uint64_t>((width + 7) / 8) * planes;
    const std::uint64_t perByte = std::max<std::uint64_t>(127, 255u * patternLength / (2u + patternLength));
    const std::uint64_t groups = (static_cast<std::uint64_t>(height) + 254) / 255;
    if (f.Left() < groups * ((lineBytes + perByte - 1) / perByte)) return kReadDamaged;
  }
  if (headerOnly) return 0;
  r = out.SetSize(width, height, out.type, true, out.shift);
  if (r) return r;
  RowREDUCER rows(out);
  const std::size_t planeBytes = static_cast<std::size_t>((width + 7) / 8);
  std::vector<std::uint8_t> line(planeBytes * planes), indices(static_cast<std::size_t>(width));
  std::size_t filled = 0;
  std::int64_t y = 0, repeat = 1;
  auto emit = [&] {
    for (std::int64_t x = 0; x < width; ++x) {
      int v = 0;
      for (int p = 0; p < planes; ++p) v |= ((line[p * planeBytes + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
      indices[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(v);
    }
    for (std::int64_t k = 0; k < repeat && y < height; ++k, ++y)
      rows.Add(static_cast<std::int32_t>(y), indices.data(), out.palette);
    repeat = 1;
    filled = 0;
  };
  auto put = [&](std::uint8_t b) {
    line[filled++] = b;
    if (filled == line.size()) emit();
  };
  while (y < height) {
    const std::uint8_t code = f.U8();
    if (code == 0x80) {
      const int n = f.U8();
      const std::uint8_t* p = f.Take(n);
      for (int i = 0; i < n && y < height; ++i) put(p[i]);
    } else if (code == 0) {
      const int n = f.U8();
      if (n == 0) {
        if (f.U8() != 0xFF) return kReadDamaged;
        repeat = f.U8();
        continue;
      }
      const std::uint8_t* pattern = f.Take(patternLength);
      for (int i = 0; i < n && y < height; ++i)
        for (int k = 0; k < patternLength && y < height; ++k) put(pattern[k]);
    } else {
      const std::uint8_t v = code & 0x80 ? 0xFF : 0x00;
      for (int i = 0; i < (code & 0x7F) && y < height; ++i) put(v);
    }
  }
  rows.Finish();
  return 0;
}
