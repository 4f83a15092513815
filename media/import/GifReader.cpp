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

// LZW codes decoded a run of pixels at a time; a damaged stream, or one
// that ends, gives no more pixels.
class LzwDECODER {
 public:
  LzwDECODER(const std::vector<std::uint8_t>& data, int minSize)
      : m_data(data), m_minSize(minSize), m_clear(1 << minSize), m_size(minSize + 1), m_next(m_clear + 2),
        m_prefix(kMaxCodes), m_suffix(kMaxCodes), m_stack(kMaxCodes + 1) {
    for (int i = 0; i < m_clear; ++i) m_suffix[i] = static_cast<std::uint8_t>(i);
  }

  // Up to n pixels into out: answers how many.
  std::size_t Read(std::uint8_t* out, std::size_t n) {
    std::size_t o = 0;
    const std::size_t totalBits = m_data.size() * 8;
    for (;;) {
      while (m_sp > 0 && o < n) out[o++] = m_stack[--m_sp];
      if (o == n || m_ended || m_bitPos + m_size > totalBits) return o;
      int code = 0;
      for (int b = 0; b < m_size; ++b, ++m_bitPos) code |= ((m_data[m_bitPos >> 3] >> (m_bitPos & 7)) & 1) << b;
      if (code == m_clear) {
        m_size = m_minSize + 1;
        m_next = m_clear + 2;
        m_old = -1;
        continue;
      }
      if (code == m_clear + 1) {
        m_ended = true;
        continue;
      }
      if (m_old < 0) {
        if (code >= m_clear) {
          m_ended = true;
          continue;
        }
        m_stack[m_sp++] = m_first = static_cast<std::uint8_t>(code);
        m_old = code;
        continue;
      }
      int c = code;
      if (code >= m_next) {
        if (code > m_next) {
          m_ended = true;
          continue;
        }
        m_stack[m_sp++] = m_first;
        c = m_old;
      }
      while (c >= m_clear && m_sp < kMaxCodes) {
        m_stack[m_sp++] = m_suffix[c];
        c = m_prefix[c];
      }
      m_stack[m_sp++] = static_cast<std::uint8_t>(c);
      m_first = static_cast<std::uint8_t>(c);
      if (m_next < kMaxCodes) {
        m_prefix[m_next] = static_cast<std::uint16_t>(m_old);
        m_suffix[m_next] = m_first;
        ++m_next;
        if (m_next == (1 << m_size) && m_size < 12) ++m_size;
      }
      m_old = code;
    }
  }

 private:
  const std::vector<std::uint8_t>& m_data;
  const int m_minSize, m_clear;
  int m_size, m_next, m_old = -1;
  std::uint8_t m_first = 0;
  bool m_ended = false;
  std::size_t m_bitPos = 0;
  std::vector<std::uint16_t> m_prefix;
  std::vector<std::uint8_t> m_suffix, m_stack;
  int m_sp = 0;  // pixels of the last code still to hand out, last first
};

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
  // A screen over the pixel bound is kept reduced (the codes must back the
  // image's every pixel, below).
  int r = out.SetSizeForRows(screenW, screenH, kPixel256, false);
  if (r) return r;
  // Only an image that covers such a screen is kept reduced: its codes then
  // back every pixel kept, where a small image on a huge screen would cost
  // the screen's rows in background alone.
  if (ReductionFor(screenW, screenH) > 0 && (left > 0 || top > 0 || left + w < screenW || top + h < screenH))
    return kReadDamaged;
  const int minSize = f.U8();
  if (minSize < 1 || minSize > 11) return kReadDamaged;
  // What is left of the file bounds the codes: an image those codes cannot
  // fill is damaged, and nothing is allocated for it. (An image beyond the
  // screen is cut to it; no more of it is decoded than a reduced screen of
  // the largest size stands for.)
  const std::uint64_t imagePixels = static_cast<std::uint64_t>(w * h);
  if (imagePixels > kMaxPicturePixels << 6) return kReadTooLarge;
  if (MostLzwPixels(static_cast<std::uint64_t>(f.Left()) * 8, minSize, imagePixels) < imagePixels)
    return kReadDamaged;
  if (headerOnly) return 0;
  std::vector<std::uint8_t> data;
  for (std::uint8_t n; (n = f.U8()) != 0;) {
    const std::uint8_t* p = f.Take(n);
    data.insert(data.end(), p, p + n);
  }
  r = out.SetSize(screenW, screenH, out.type, true, out.shift);
  if (r) return r;
  // Screen rows are made one at a time, the background where the image
  // does not reach, and kept as the picture keeps them; a row the image
  // misses is all background, at the cost of the row as kept.
  RowREDUCER rows(out);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(screenW), background);
  for (std::int64_t y = 0; y < screenH; ++y)
    if (y < top || y >= top + h || w == 0) rows.AddSame(static_cast<std::int32_t>(y), &background, out.palette);
  if (w > 0 && h > 0) {
    LzwDECODER codes(data, minSize);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(w));
    // Interlaced rows arrive every eighth from 0, every eighth from 4, every
    // fourth from 2, then the odd ones.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const bool interlaced = flags & 0x40;
    const std::int64_t n = std::min(w, screenW - left);
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
      for (std::int64_t i = interlaced ? kStart[pass] : 0; i < h; i += interlaced ? kStep[pass] : 1) {
        // Codes that end before the image is full leave a damaged picture.
        if (codes.Read(image.data(), image.size()) < image.size()) return kReadDamaged;
        const std::int64_t y = top + i;
        if (y >= screenH) continue;
        if (n > 0) std::memcpy(line.data() + left, image.data(), static_cast<std::size_t>(n));
        rows.Add(static_cast<std::int32_t>(y), line.data(), out.palette);
      }
  }
  rows.Finish();
  return 0;
}
