// TGA files: an 18-byte header (id length, colour-map type, image type,
// map first entry, map length, map entry bits, origin, width, height, pixel
// bits, descriptor), the id, the colour map, then the pixels: colour-mapped
// (1), true colour (2) or grey (3), run-length coded as types 9 to 11 with
// packets that may run on from one row into the next. Descriptor bit 5 puts
// the first row at the top, bit 4 the first pixel at the right.
#include <algorithm>
#include <cstring>

#include "media/import/NativeReader.h"

namespace {

// A stored pixel of 15/16, 24 or 32 bits as 0x00RRGGBB.
std::uint32_t Colour(const std::uint8_t* p, int bits) {
  if (bits == 15 || bits == 16) {
    const int v = p[0] | p[1] << 8;
    const auto five = [](int c) { return static_cast<std::uint32_t>((c << 3) | (c >> 2)); };
    return five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
  }
  return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// One stored pixel as blue, green, red (a colour picture) or as its index
// (mapped pixels index the palette from the map's first entry; grey pixels
// of 16 bits carry alpha in their second byte).
void TgaPixel(const std::uint8_t* p, int bits, bool colour, std::uint8_t* d) {
  if (colour) {
    const std::uint32_t c = Colour(p, bits);
    d[0] = static_cast<std::uint8_t>(c), d[1] = static_cast<std::uint8_t>(c >> 8), d[2] = static_cast<std::uint8_t>(c >> 16);
  } else {
    d[0] = p[0];
  }
}

void UnpackTgaRow(const PlainROWS& r, const std::uint8_t* s, std::int64_t first, std::int64_t count, std::uint8_t* d) {
  const int bytes = (r.bits + 7) / 8;
  const bool colour = r.words[0] != 0;
  for (std::int64_t x = first; x < first + count; ++x, d += colour ? 3 : 1) TgaPixel(s + x * bytes, r.bits, colour, d);
}

}  // namespace

int DecodeTga(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  if (f.Size() < 18) return kReadNotFormat;
  const std::uint8_t* h = f.Take(18);
  const int idLength = h[0], mapType = h[1], imageType = h[2];
  const int mapFirst = h[3] | h[4] << 8, mapLength = h[5] | h[6] << 8, mapBits = h[7];
  const std::int64_t width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
  const int bits = h[16], descriptor = h[17];
  const int base = imageType & 7;
  const bool rle = (imageType & 8) != 0;
  if (mapType > 1 || (base != 1 && base != 2 && base != 3) || (imageType & ~0xB)) return kReadNotFormat;
  if (base == 1 && (mapType != 1 || bits != 8)) return kReadUnsupported;
  if (base == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return kReadUnsupported;
  if (base == 3 && bits != 8 && bits != 16) return kReadUnsupported;
  if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kReadUnsupported;
  // A picture over the pixel bound is kept reduced, its rows averaged as
  // they are decoded.
  const bool colour = base == 2;
  int r = out.SetSizeForRows(width, height, colour ? kPixelBgr : kPixel256, false);
  if (r) return r;
  f.Skip(idLength);
  std::memset(out.palette, 0, sizeof out.palette);
  if (mapType == 1) {
    const int entry = (mapBits + 7) / 8;
    for (int i = 0; i < mapLength; ++i) {
      const std::uint32_t c = Colour(f.Take(entry), mapBits);
      if (i + mapFirst < 256) out.palette[i + mapFirst] = c;
    }
  }
  if (base == 3)
    for (int i = 0; i < 256; ++i) out.palette[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  const int bytes = (bits + 7) / 8;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
  if (!rle && f.FileSize() - f.Pos() < count * bytes) return kReadDamaged;
  // A packet of one byte and one pixel stands for at most 128 pixels: a
  // file too short for the pixels it claims is damaged, and nothing is
  // allocated for it.
  if (rle && f.FileSize() - f.Pos() < (count + 127) / 128 * (1 + static_cast<std::uint64_t>(bytes))) return kReadDamaged;
  const bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
  if (!rle && !rightFirst) {
    // Uncoded rows lie in the file as they are.
    PlainROWS& plain = out.plain;
    plain.plain = true;
    plain.offset = f.Pos();
    plain.stride = static_cast<std::uint64_t>(width) * bytes;
    plain.bottomUp = !topFirst;
    plain.bits = bits;
    plain.type = colour ? kPixelBgr : kPixel256;
    plain.words[0] = colour ? 1 : 0;
    plain.unpack = UnpackTgaRow;
  }
  if (headerOnly) return 0;
  r = out.SetSize(width, height, out.type, true, out.shift);
  if (r) return r;
  const int outBytes = colour ? 3 : 1;
  RowREDUCER rows(out);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * outBytes);
  std::uint64_t n = 0;
  auto store = [&](const std::uint8_t* p) {
    const std::int64_t sx = static_cast<std::int64_t>(n % width);
    TgaPixel(p, bits, colour, line.data() + (rightFirst ? width - 1 - sx : sx) * outBytes);
    if (++n % width == 0) {
      const std::int64_t sy = static_cast<std::int64_t>(n / width) - 1;
      rows.Add(static_cast<std::int32_t>(topFirst ? sy : height - 1 - sy), line.data(), colour ? nullptr : out.palette);
    }
  };
  while (n < count) {
    if (!rle) {
      store(f.Take(bytes));
      continue;
    }
    const std::uint8_t packet = f.U8();
    const int k = (packet & 0x7F) + 1;
    if (packet & 0x80) {
      const std::uint8_t* p = f.Take(bytes);
      for (int i = 0; i < k && n < count; ++i) store(p);
    } else {
      for (int i = 0; i < k && n < count; ++i) store(f.Take(bytes));
    }
  }
  rows.Finish();
  return 0;
}
