// GIF files as still pictures: the first image of the file drawn on the
// logical screen, which starts out in the background colour. Header "GIF87a"
// or "GIF89a", the screen descriptor with its global colour table,
// extensions (skipped), then the first image descriptor with its local
// table and LZW-coded, possibly interlaced rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "media/import/NativeReader.h"

namespace {

void ReadTable(ByteSPAN& f, std::uint32_t* palette, int entries) {
  const std::uint8_t* p = f.Take(3 * entries);
  for (int i = 0; i < entries; ++i)
    palette[i] = static_cast<std::uint32_t>(p[3 * i]) << 16 | static_cast<std::uint32_t>(p[3 * i + 1]) << 8 | p[3 * i + 2];
}

void SkipBlocks(ByteSPAN& f) {
  for (std::uint8_t n; (n = f.U8()) != 0;) f.Skip(n);
}

constexpr int kMaxCodes = 4096;

// The most pixels LZW codes in `bits` bits can stand for (counted up to
// `enough`). After a clear the first code is one pixel and every later code
// at most one longer than the longest before it (each new table entry is an
// older string and one more pixel), never longer than the table holds; the
// codes start minSize + 1 bits wide and widen as the table fills, as the
// decoder below reads them.
std::uint64_t MostLzwPixels(std::uint64_t bits, int minSize, std::uint64_t enough) {
  int size = minSize + 1, next = (1 << minSize) + 2;
  std::uint64_t pixels = 0, longest = 0;
  while (bits >= static_cast<std::uint64_t>(size) && pixels < enough) {
    bits -= static_cast<std::uint64_t>(size);
    if (longest == 0) {
      longest = 1;
    } else {
      longest = std::min<std::uint64_t>(longest + 1, kMaxCodes);
      if (next < kMaxCodes) {
        ++next;
        if (next == (1 << size) && size < 12) ++size;
      }
    }
    pixels += longest;
  }
  return pixels;
}

// Decodes LZW codes into out until it is full or the codes end; a damaged
// stream leaves the rest as it was. Answers the pixels written.
std::size_t Unpack(const std::vector<std::uint8_t>& data, int minSize, std::vector<std::uint8_t>& out) {
  std::vector<std::uint16_t> prefix(kMaxCodes);
  std::vector<std::uint8_t> suffix(kMaxCodes), stack(kMaxCodes + 1);
  const int clear = 1 << minSize, end = clear + 1;
  int size = minSize + 1, next = clear + 2, old = -1;
  std::uint8_t first = 0;
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<std::uint8_t>(i);
  std::size_t bitPos = 0, o = 0;
  const std::size_t totalBits = data.size() * 8;
  while (o < out.size() && bitPos + size <= totalBits) {
    int code = 0;
    for (int b = 0; b < size; ++b, ++bitPos) code |= ((data[bitPos >> 3] >> (bitPos & 7)) & 1) << b;
    if (code == clear) {
      size = minSize + 1;
      next = clear + 2;
      old = -1;
      continue;
    }
    if (code == end) break;
    if (old < 0) {
      if (code >= clear) break;
      out[o++] = first = static_cast<std::uint8_t>(code);
      old = code;
      continue;
    }
    int sp = 0, c = code;
    if (code >= next) {
      if (code > next) break;
      stack[sp++] = first;
      c = old;
    }
    while (c >= clear && sp < kMaxCodes) {
      stack[sp++] = suffix[c];
      c = prefix[c];
    }
    stack[sp++] = static_cast<std::uint8_t>(c);
    first = static_cast<std::uint8_t>(c);
    while (sp > 0 && o < out.size()) out[o++] = stack[--sp];
    if (next < kMaxCodes) {
      prefix[next] = static_cast<std::uint16_t>(old);
      suffix[next] = first;
      ++next;
      if (next == (1 << size) && size < 12) ++size;
    }
    old = code;
  }
  return o;
}

}  // namespace

int DecodeGif(ByteSPAN& f, RasterPICTURE& out, bool headerOnly) {
  if (f.Size() < 13) return kReadNotFormat;
  const std::uint8_t* sig = f.Take(6);
  if (std::memcmp(sig, "GIF87a", 6) != 0 && std::memcmp(sig, "GIF89a", 6) != 0) return kReadNotFormat;
  std::int64_t screenW = f.U16(), screenH = f.U16();
  const std::uint8_t packed = f.U8(), background = f.U8();
  f.Skip(1);
  std::uint32_t global[256];
  for (int i = 0; i < 256; ++i) global[i] = static_cast<std::uint32_t>(i) * 0x010101u;
  if (packed & 0x80) ReadTable(f, global, 2 << (packed & 7));
  for (;;) {
    const std::uint8_t block = f.U8();
    if (block == 0x21) {
      f.Skip(1);
      SkipBlocks(f);
    } else if (block == 0x2C) {
      break;
    } else {
      // The trailer, or anything else, before an image: nothing to show.
      return kReadDamaged;
    }
  }
  const std::int64_t left = f.U16(), top = f.U16(), w = f.U16(), h = f.U16();
  const std::uint8_t flags = f.U8();
  std::memcpy(out.palette, global, sizeof global);
  if (flags & 0x80) ReadTable(f, out.palette, 2 << (flags & 7));
  if (screenW == 0 || screenH == 0) screenW = left + w, screenH = top + h;
  int r = out.SetSize(screenW, screenH, kPixel256, false);
  if (r) return r;
  const int minSize = f.U8();
  if (minSize < 1 || minSize > 11) return kReadDamaged;
  // What is left of the file bounds the codes: an image those codes cannot
  // fill is damaged, and nothing is allocated for it.
  const std::uint64_t imagePixels = static_cast<std::uint64_t>(w * h);
  if (imagePixels > kMaxPicturePixels) return kReadTooLarge;
  if (MostLzwPixels(static_cast<std::uint64_t>(f.Left()) * 8, minSize, imagePixels) < imagePixels)
    return kReadDamaged;
  if (headerOnly) return 0;
  std::vector<std::uint8_t> data;
  for (std::uint8_t n; (n = f.U8()) != 0;) {
    const std::uint8_t* p = f.Take(n);
    data.insert(data.end(), p, p + n);
  }
  r = out.SetSize(screenW, screenH, kPixel256, true);
  if (r) return r;
  std::fill(out.pixels.begin(), out.pixels.end(), background);
  if (w == 0 || h == 0) return 0;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h), background);
  // Codes that end before the image is full leave a damaged picture.
  if (Unpack(data, minSize, pixels) < pixels.size()) return kReadDamaged;
  // The order in which interlaced rows arrive.
  std::vector<std::int64_t> rows;
  rows.reserve(static_cast<std::size_t>(h));
  if (flags & 0x40) {
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::int64_t y = kStart[pass]; y < h; y += kStep[pass]) rows.push_back(y);
  } else {
    for (std::int64_t y = 0; y < h; ++y) rows.push_back(y);
  }
  for (std::int64_t i = 0; i < h; ++i) {
    const std::int64_t y = top + rows[static_cast<std::size_t>(i)];
    if (y >= screenH) continue;
    const std::int64_t n = std::min(w, screenW - left);
    if (n > 0) std::memcpy(out.Row(static_cast<std::int32_t>(y)) + left, pixels.data() + i * w, static_cast<std::size_t>(n));
  }
  return 0;
}
