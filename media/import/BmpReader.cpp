// Windows bitmap files: the 14-byte file header ("BM", size, reserved, data
// offset), an info header of 12 (OS/2 core), 40 or more bytes, a palette,
// then rows padded to 4 bytes, bottom row first unless the height is
// negative. 1, 4 and 8 bits through the palette (the 8- and 4-bit ones also
// run-length coded), 16 and 32 bits with default or given channel masks,
// 24 bits blue, green, red.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"

namespace {

enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

struct ChannelMASK {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  void Set(std::uint32_t m) {
    mask = m;
    shift = bits = 0;
    if (!m) return;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
  }
  std::uint8_t Of(std::uint32_t v) const {
    if (!bits) return 0;
    const std::uint32_t x = (v & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(x >> (bits - 8));
    // Widen by repeating the high bits.
    std::uint32_t out = 0;
    for (int have = 0; have < 8; have += bits) out = out << bits | x;
    const int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<std::uint8_t>(out >> (total - 8));
  }
};

// The sizes the versions of the info header have: 40 bytes, 52 and 56 with
// channel masks, 64 (OS/2), 108 and 124 with colour spaces. A header of
// any other size says nothing of where its palette and rows lie.
bool KnownInfoHeader(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}

int Dpi(std::int32_t perMetre) {
  if (perMetre <= 0 || perMetre > 10000000) return 0;
  return static_cast<int>((static_cast<std::int64_t>(perMetre) * 254 + 5000) / 10000);
}

// Run-length rows, bottom row first: a count and an index; 0 0 ends a row,
// 0 1 the picture, 0 2 dx dy moves on; 0 n and n indices (padded to a
// word). Each row is handed over when the codes leave it; pixels no code
// reaches keep index 0.
void DecodeRle(ByteSPAN& f, RasterPICTURE& out, bool four) {
  const std::int64_t width = out.width, height = out.height;
  RowREDUCER rows(out);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width), 0);
  const std::uint8_t blank = 0;
  std::int64_t x = 0, y = 0;  // y counts from the bottom row
  bool touched = false;
  // Hands over the current row and the n - 1 rows above it.
  auto leave = [&](std::int64_t n) {
    for (; n > 0 && y < height; --n, ++y) {
      const auto at = static_cast<std::int32_t>(height - 1 - y);
      if (touched) {
        rows.Add(at, line.data(), out.palette);
        std::fill(line.begin(), line.end(), 0);
        touched = false;
      } else {
        rows.AddSame(at, &blank, out.palette);
      }
    }
  };
  auto put = [&](std::uint8_t v) {
    if (x < width) line[static_cast<std::size_t>(x)] = v, touched = true;
    ++x;
  };
  while (y < height) {
    const std::uint8_t n = f.U8(), v = f.U8();
    if (n) {
      for (int i = 0; i < n; ++i) put(four ? static_cast<std::uint8_t>(i & 1 ? v & 15 : v >> 4) : v);
      continue;
    }
    if (v == 0) {
      leave(1);
      x = 0;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      x += f.U8();
      leave(f.U8());
    } else {
      const int bytes = four ? (v + 1) / 2 : v;
      const std::uint8_t* p = f.Take(bytes + (bytes & 1));
      for (int i = 0; i < v; ++i) put(four ? static_cast<std::uint8_t>(i & 1 ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
    }
  }
  leave(height - y);
  rows.Finish();
}

// Pixels first .. first + count - 1 of a stored row as indices or blue,
// green, red.
void UnpackBmpRow(const PlainROWS& p, const std::uint8_t* s, std::int64_t first, std::int64_t count, std::uint8_t* d) {
  const std::int64_t end = first + count;
  switch (p.bits) {
    case 1:
      for (std::int64_t x = first; x < end; ++x) *d++ = (s[x >> 3] >> (7 - (x & 7))) & 1;
      return;
    case 4:
      for (std::int64_t x = first; x < end; ++x) *d++ = x & 1 ? s[x >> 1] & 15 : s[x >> 1] >> 4;
      return;
    case 8: std::memcpy(d, s + first, static_cast<std::size_t>(count)); return;
    case 24: std::memcpy(d, s + first * 3, static_cast<std::size_t>(count) * 3); return;
    default: break;
  }
  ChannelMASK red, green, blue;
  red.Set(p.words[0]), green.Set(p.words[1]), blue.Set(p.words[2]);
  if (p.bits == 16) {
    for (std::int64_t x = first; x < end; ++x, d += 3) {
      const std::uint32_t v = s[2 * x] | s[2 * x + 1] << 8;
      d[0] = blue.Of(v), d[1] = green.Of(v), d[2] = red.Of(v);
    }
    return;
  }
  const bool plain32 = red.mask == 0xFF0000 && green.mask == 0xFF00 && blue.mask == 0xFF;
  for (std::int64_t x = first; x < end; ++x, d += 3) {
    const std::uint8_t* q = s + 4 * x;
    if (plain32) {
      d[0] = q[0], d[1] = q[1], d[2] = q[2];
      continue;
    }
    const std::uint32_t v = q[0] | q[1] << 8 | q[2] << 16 | static_cast<std::uint32_t>(q[3]) << 24;
    d[0] = blue.Of(v), d[1] = green.Of(v), d[2] = red.Of(v);
  }
}

}  // namespace

int DecodeBmp(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  if (f.Size() < 26 || f.U8() != 'B' || f.U8() != 'M') return kReadNotFormat;
  f.Skip(8);
  const std::uint32_t dataOffset = f.U32();
  const std::uint32_t headerSize = f.U32();
  std::int64_t width, height;
  int bpp, planes;
  std::uint32_t compression = kRgb, colours = 0;
  int entryBytes = 4;
  std::int32_t xppm = 0, yppm = 0;
  ChannelMASK red, green, blue;
  if (headerSize == 12) {
    width = f.U16();
    height = f.U16();
    planes = f.U16();
    bpp = f.U16();
    entryBytes = 3;
  } else if (KnownInfoHeader(headerSize)) {
    width = f.I32();
    height = f.I32();
    planes = f.U16();
    bpp = f.U16();
    compression = f.U32();
    f.Skip(4);
    xppm = f.I32();
    yppm = f.I32();
    colours = f.U32();
    f.Skip(4);
    if (compression == kBitFields) {
      // Masks follow a 40-byte header, and are part of longer ones.
      red.Set(f.U32());
      green.Set(f.U32());
      blue.Set(f.U32());
      if (headerSize > 40) f.Seek(14 + headerSize);
    } else {
      f.Seek(14 + headerSize);
    }
  } else {
    return kReadUnsupported;
  }
  if (planes != 1) return kReadDamaged;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  const bool rle = compression == kRle8 || compression == kRle4;
  if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4) ||
      (compression == kBitFields && bpp != 16 && bpp != 32) || compression > kBitFields || (rle && topDown))
    return kReadUnsupported;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return kReadUnsupported;
  const bool indexed = bpp <= 8;
  // A picture over the pixel bound is kept reduced, its rows averaged as
  // they are decoded.
  const std::int32_t type = indexed ? (bpp == 4 ? kPixel16 : kPixel256) : kPixelBgr;
  int r = out.SetSizeForRows(width, height, type, false);
  if (r) return r;
  out.xResolution = Dpi(xppm);
  out.yResolution = Dpi(yppm);
  if (indexed) {
    std::uint32_t count = colours ? colours : 1u << bpp;
    count = std::min<std::uint32_t>(count, 256);
    if (dataOffset > f.Pos()) count = std::min<std::uint32_t>(count, static_cast<std::uint32_t>((dataOffset - f.Pos()) / entryBytes));
    std::memset(out.palette, 0, sizeof out.palette);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = f.Take(entryBytes);
      out.palette[i] = static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[1]) << 8 | e[0];
    }
  }
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  // Every row of an uncoded picture must be in the file (the last row may
  // lack its padding).
  const std::uint64_t need = stride * static_cast<std::uint64_t>(height - 1) + (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
  if (dataOffset > f.FileSize() || (!rle && dataOffset + need > f.FileSize())) return kReadDamaged;
  // Run-length codes can claim any size (a move or the end leaves the rest
  // unset): a picture over the pixel bound is kept reduced only when its
  // codes could cover every row, a code of two bytes for each 255 pixels, so
  // that a small file never costs the rows of a huge picture. (A file too
  // short for that is refused as the others whose data cannot back their
  // claim, which is no answer from its first part alone.)
  if (rle && ReductionFor(width, height) > 0 &&
      (f.FileSize() - dataOffset) / 2 < static_cast<std::uint64_t>(height) * ((static_cast<std::uint64_t>(width) + 254) / 255))
    return kReadDamaged;
  if (!rle) {
    // Uncoded rows lie in the file as they are.
    if (compression != kBitFields) {
      if (bpp == 16) red.Set(0x7C00), green.Set(0x03E0), blue.Set(0x001F);
      if (bpp == 32) red.Set(0xFF0000), green.Set(0xFF00), blue.Set(0xFF);
    }
    PlainROWS& plain = out.plain;
    plain.plain = true;
    plain.offset = dataOffset;
    plain.stride = stride;
    plain.bottomUp = !topDown;
    plain.bits = bpp;
    plain.type = type;
    plain.words[0] = red.mask, plain.words[1] = green.mask, plain.words[2] = blue.mask;
    plain.unpack = UnpackBmpRow;
  }
  if (headerOnly) return 0;
  r = out.SetSize(width, height, out.type, true, out.shift);
  if (r) return r;
  f.Seek(dataOffset);
  if (rle) {
    DecodeRle(f, out, compression == kRle4);
    return 0;
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * (indexed ? 1 : 3));
  RowREDUCER rows(out);
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bpp + 7) / 8;
  for (std::int64_t row = 0; row < height; ++row) {
    UnpackBmpRow(out.plain, f.Peek(out.plain.RowOffset(row), rowBytes), 0, width, line.data());
    rows.Add(static_cast<std::int32_t>(topDown ? row : height - 1 - row), line.data(), indexed ? out.palette : nullptr);
  }
  rows.Finish();
  return 0;
}
