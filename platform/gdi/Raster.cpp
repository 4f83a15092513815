#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>

#include "platform/gdi/PixelRows.h"
#include "platform/gdi/Rop3.h"

namespace {

// Hatch rows, most significant bit leftmost; 1 marks the hatch line.
const std::uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// Converts source values to destination values.
class SourceConverter {
 public:
  SourceConverter(HDC__* dc, const PixelView& src, const PixelView& dst, HDC__* srcDc = nullptr)
      : src_(src), dst_(dst), toDst_(dst) {
    if (src.bpp == 1 && dst.bpp == 1) {
      mode_ = Mode::Raw;
    } else if (src.bpp == 1) {
      // Monochrome into colour: device-dependent bitmaps take 0 bits from the
      // text colour and 1 bits from the background colour; DIBs bring their
      // own two colours.
      mode_ = Mode::Mono;
      if (src.monoDdb || src.colourCount < 2) {
        mono_[0] = toDst_(GdiResolveColour(dc, dc->state.textColour));
        mono_[1] = toDst_(GdiResolveColour(dc, dc->state.bkColour));
      } else {
        mono_[0] = toDst_(src.ToRgb(0));
        mono_[1] = toDst_(src.ToRgb(1));
      }
    } else if (dst.bpp == 1) {
      // Colour into monochrome: the source DC's background colour becomes 1,
      // all else 0.
      mode_ = Mode::ToMono;
      HDC__* from = srcDc ? srcDc : dc;
      bkRgb_ = GdiResolveColour(from, from->state.bkColour);
    } else if ((src.bpp >= 24 && dst.bpp >= 24) || SameIndexed()) {
      mode_ = Mode::Raw;
    } else {
      mode_ = Mode::ViaRgb;
    }
  }

  bool Raw() const { return mode_ == Mode::Raw; }
  bool Mono() const { return mode_ == Mode::Mono; }
  std::uint32_t MonoValue(int bit) const { return mono_[bit & 1]; }

  std::uint32_t operator()(std::uint32_t v) {
    switch (mode_) {
      case Mode::Raw: return v;
      case Mode::Mono: return mono_[v & 1];
      case Mode::ToMono: return src_.ToRgb(v) == bkRgb_ ? 1u : 0u;
      case Mode::ViaRgb: return toDst_(src_.ToRgb(v));
    }
    return v;
  }

 private:
  enum class Mode { Raw, Mono, ToMono, ViaRgb };
  bool SameIndexed() const {
    if (src_.bpp != dst_.bpp) return false;
    if (src_.bpp == 16) return std::memcmp(src_.masks, dst_.masks, sizeof(src_.masks)) == 0;
    return src_.bpp <= 8 && src_.colourCount == dst_.colourCount &&
           (src_.colourCount == 0 ||
            std::memcmp(src_.colours, dst_.colours, sizeof(RGBQUAD) * src_.colourCount) == 0);
  }

  const PixelView& src_;
  const PixelView& dst_;
  RgbToNative toDst_;
  Mode mode_ = Mode::Raw;
  std::uint32_t mono_[2] = {0, 0};
  std::uint32_t bkRgb_ = 0;
};

bool Overlaps(const PixelView& a, const PixelView& b) {
  auto range = [](const PixelView& v) {
    const std::uint8_t* first = v.Row(0);
    const std::uint8_t* last = v.Row(v.height - 1);
    std::size_t rowBytes = (static_cast<std::size_t>(v.width) * v.bpp + 7) / 8;
    if (first > last) std::swap(first, last);
    return std::pair<const std::uint8_t*, const std::uint8_t*>(first, last + rowBytes);
  };
  auto ra = range(a), rb = range(b);
  return ra.first < rb.second && rb.first < ra.second;
}

// Copies n 32-bit pixels without their unused byte. Source and destination
// never share pixels here (overlapping blits read from a snapshot).
void CopyColourWords(std::uint32_t* __restrict d, const std::uint32_t* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i] & 0x00FFFFFF;
}

// Widens n 24-bit pixels (blue, green, red bytes) to 32-bit words.
void WidenColourBytes(std::uint32_t* d, const std::uint8_t* s, int n) { GdiWidenRgb24Row(d, s, n, kRowShufflesAvx512); }

// Expands consecutive one-bit source pixels from bit `bit` of a row into
// their two values, four at a time from a table of nibbles once aligned.
void ExpandMonoBits(std::uint32_t* __restrict d, const std::uint8_t* __restrict row, int bit, int n,
                    std::uint32_t v0, std::uint32_t v1) {
  const std::uint32_t v[2] = {v0, v1};
  int i = 0;
  for (; i < n && (bit & 7) != 0; ++i, ++bit) d[i] = v[(row[bit >> 3] >> (7 - (bit & 7))) & 1];
  if (i + 8 <= n) {
    std::uint32_t quads[16][4];
    for (int q = 0; q < 16; ++q)
      for (int k = 0; k < 4; ++k) quads[q][k] = v[(q >> (3 - k)) & 1];
    for (; i + 8 <= n; i += 8, bit += 8) {
      const unsigned b = row[bit >> 3];
      std::memcpy(d + i, quads[b >> 4], 16);
      std::memcpy(d + i + 4, quads[b & 15], 16);
    }
  }
  for (; i < n; ++i, ++bit) d[i] = v[(row[bit >> 3] >> (7 - (bit & 7))) & 1];
}

// The word loops are built twice, for processors with 256-bit vectors and
// for the rest, and the loader picks one.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QZ_WORD_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define QZ_WORD_LOOPS
#endif

// Image xor, mask and, image xor over n pixels: the target where the mask
// bit is 1, the image where it is 0.
QZ_WORD_LOOPS void MaskedCopyWords(std::uint32_t* __restrict d, const std::uint32_t* __restrict s,
                                   const std::uint32_t* __restrict m, int n) {
  for (int i = 0; i < n; ++i) d[i] = (((d[i] ^ s[i]) & m[i]) ^ s[i]) & 0x00FFFFFF;
}

// The next `count` mask bits (a multiple of eight below sixty-four) from
// bit `bit` of a row that starts at `row`, the first pixel's highest; the
// bits below them are those of the pixels after them or clear. Only bytes
// of the row up to the last that holds them are read.
inline std::uint64_t MaskBitsAt(const std::uint8_t* row, int bit, int count) {
  const int at = bit >> 3, shift = bit & 7;
  std::uint64_t word = 0;
  // Eight bytes ending with the last one, when the row has them.
  const int last = at + (count >> 3) - (shift == 0);
  if (last >= 7) {
    std::memcpy(&word, row + last - 7, sizeof word);
    return __builtin_bswap64(word) << (8 * (7 - (last - at)) + shift);
  }
  for (int k = at; k <= last; ++k) word |= static_cast<std::uint64_t>(row[k]) << (56 - 8 * (k - at));
  return word << shift;
}

// The masked copy with a one-bit mask, each mask bit standing for one of
// two values (v0 for 0, v1 for 1): eight pixels to eight bits of the mask,
// the bits spread over the lanes of a vector, whether or not they start a
// byte. The values are made ready once for any number of rows.
//
// The mask is read sixty-four bits at a time. Where its bits are all alike
// for eight pixels or more the run takes one value of the mask: a value
// without colour bits copies the image (the target is not read), one with
// all of them keeps the target, which is only written when a pixel has bits
// above its colour to clear. A row's last pixels (fewer than eight) go with
// the seven before them: a pixel passed twice ends as it was after the first
// time, since the second pass takes the target's bits where the first left
// them and the image's elsewhere.
class MaskedBitCOPY {
 public:
  [[gnu::always_inline]] MaskedBitCOPY(std::uint32_t v0, std::uint32_t v1)
      : v_{v0, v1},
        zero_(Words8{} + v0),
        flip_(Words8{} + (v0 ^ v1)),
        copies_{(v0 & kColour) == 0, (v1 & kColour) == 0},
        keeps_{(v0 & kColour) == kColour, (v1 & kColour) == kColour} {}

  // Whether 0 bits copy the image and 1 bits keep the target: the usual
  // black and white mask, whose rows have a loop of their own that looks
  // up neither.
  bool CopiesWhereClear() const { return copies_[0] && keeps_[1]; }

  // n pixels of a row from d and s, the mask's from bit `bit` of a row that
  // starts at `row`; `kClearCopies` when CopiesWhereClear().
  template <bool kClearCopies>
  [[gnu::always_inline]] void Row(std::uint32_t* __restrict d, const std::uint32_t* __restrict s,
                                  const std::uint8_t* __restrict row, int bit, int n) const {
    if (n < 8) {
      for (int i = 0; i < n; ++i, ++bit) {
        const std::uint32_t m = v_[(row[bit >> 3] >> (7 - (bit & 7))) & 1];
        d[i] = (((d[i] ^ s[i]) & m) ^ s[i]) & kColour;
      }
      return;
    }
    // The last eight pixels go first: taken after the group before them,
    // they would read pixels that group has only just stored.
    if (n % 8 != 0) Eight(d + n - 8, s + n - 8, static_cast<unsigned>(MaskBitsAt(row, bit + n - 8, 8) >> 56));
    // Sixty-four bits at a time from the byte that holds the first, all
    // shifted alike: by `shift` bits, the last ones from a ninth byte.
    const std::uint8_t* bytes = row + (bit >> 3);
    const int shift = bit & 7;
    int i = 0;
    for (; i + 64 <= n; i += 64, bytes += 8) {
      std::uint64_t bits;
      std::memcpy(&bits, bytes, sizeof bits);
      bits = __builtin_bswap64(bits);
      if (shift != 0) bits = bits << shift | bytes[8] >> (8 - shift);
      if (bits == 0 || bits == ~std::uint64_t{0}) Alike<kClearCopies>(d + i, s + i, 64, bits & 1);
      else Mixed<kClearCopies>(d + i, s + i, bits, 64);
    }
    if (const int count = (n - i) & ~7; count > 0)
      Mixed<kClearCopies>(d + i, s + i, MaskBitsAt(row, bit + i, count), count);
  }

 private:
  typedef std::uint32_t Words8 __attribute__((vector_size(32)));
  typedef std::uint64_t Longs4 __attribute__((vector_size(32)));
  static constexpr std::uint32_t kColour = 0x00FFFFFF;

  // Eight pixels in and out of a vector (whose type is not passed by value:
  // the word loops are built for processors without such registers too).
  static void Load(Words8& v, const std::uint32_t* p) { std::memcpy(&v, p, sizeof v); }
  static void Store(std::uint32_t* p, const Words8& v) { std::memcpy(p, &v, sizeof v); }

  // Eight pixels under the eight bits of `byte`, the first pixel's highest.
  [[gnu::always_inline]] void Eight(std::uint32_t* d, const std::uint32_t* s, unsigned byte) const {
    const Words8 lanes = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
    const Words8 m = zero_ ^ (flip_ & reinterpret_cast<Words8>(((Words8{} + byte) & lanes) != 0));
    Words8 dv, sv;
    Load(dv, d);
    Load(sv, s);
    dv = (((dv ^ sv) & m) ^ sv) & kColour;
    Store(d, dv);
  }

  // `count` pixels (a multiple of eight) whose mask bits are all `bit`.
  template <bool kClearCopies>
  [[gnu::always_inline]] void Alike(std::uint32_t* d, const std::uint32_t* s, int count, int bit) const {
    Words8 v;
    if (kClearCopies ? bit == 0 : copies_[bit]) {
      for (int k = 0; k < count; k += 8) {
        Load(v, s + k);
        v &= kColour;
        Store(d + k, v);
      }
    } else if (kClearCopies || keeps_[bit]) {
      Words8 all{};
      for (int k = 0; k < count; k += 8) {
        Load(v, d + k);
        all |= v;
      }
      const Longs4 above = reinterpret_cast<Longs4>(all & ~kColour);
      if ((above[0] | above[1] | above[2] | above[3]) == 0) return;
      for (int k = 0; k < count; k += 8) {
        Load(v, d + k);
        v &= kColour;
        Store(d + k, v);
      }
    } else {
      for (int k = 0; k < count; k += 8) Eight(d + k, s + k, bit ? 0xFF : 0);
    }
  }

  // `count` pixels (a multiple of eight) under the mask bits at the top of
  // `bits`: runs of whole bytes alike at once, the other bytes by eight.
  template <bool kClearCopies>
  [[gnu::always_inline]] void Mixed(std::uint32_t* d, const std::uint32_t* s, std::uint64_t bits,
                                    int count) const {
    for (int i = 0; i < count;) {
      const unsigned byte = static_cast<unsigned>(bits >> 56);
      if (byte != 0 && byte != 0xFF) {
        Eight(d + i, s + i, byte);
        bits <<= 8;
        i += 8;
        continue;
      }
      // The bits below those read are clear or those of later pixels, so
      // a run is cut at the end of `count`.
      const std::uint64_t like = byte ? ~bits : bits;
      const int run = std::min(like == 0 ? 64 : __builtin_clzll(like) & ~7, count - i);
      Alike<kClearCopies>(d + i, s + i, run, byte & 1);
      bits = run < 64 ? bits << run : 0;
      i += run;
    }
  }

  std::uint32_t v_[2];
  Words8 zero_, flip_;
  bool copies_[2], keeps_[2];
};

QZ_WORD_LOOPS void MaskedCopyBits(std::uint32_t* __restrict d, const std::uint32_t* __restrict s,
                                  const std::uint8_t* __restrict row, int bit, int n, std::uint32_t v0,
                                  std::uint32_t v1) {
  MaskedBitCOPY(v0, v1).Row<false>(d, s, row, bit, n);
}

// Rows of a rectangle through the masked copy with a one-bit mask, each
// from its own row of the image and of the mask at the same columns.
struct MaskedBitROWS {
  std::uint8_t* target;  // the rectangle's first pixel in its top row
  std::ptrdiff_t targetStride;
  const std::uint8_t* image;  // the image's first column in its row 0
  std::ptrdiff_t imageStride;
  const std::uint8_t* mask;  // the mask's row 0, and the bit of its first column
  std::ptrdiff_t maskStride;
  int maskBit;
  const int* imageRows;  // image and mask rows of the rectangle's rows
  const int* maskRows;
  int n;
  std::uint32_t v0, v1;
};

QZ_WORD_LOOPS void MaskedCopyBitRows(const MaskedBitROWS& rows, int first, int end) {
  // A copy the stores into pixels cannot change.
  const MaskedBitROWS r = rows;
  const MaskedBitCOPY copy(r.v0, r.v1);
  auto run = [&](auto clearCopies) __attribute__((always_inline)) {
    for (int k = first; k < end; ++k)
      copy.Row<decltype(clearCopies)::value>(
          reinterpret_cast<std::uint32_t*>(r.target + r.targetStride * k),
          reinterpret_cast<const std::uint32_t*>(r.image + r.imageStride * r.imageRows[k]),
          r.mask + r.maskStride * r.maskRows[k], r.maskBit, r.n);
  };
  if (copy.CopiesWhereClear()) run(std::true_type{});
  else run(std::false_type{});
}

// Rows of n 32-bit pixels copied without their unused byte, each from its
// own source row (`rows`, -1 for none: the row is left as it is).
QZ_WORD_LOOPS void CopyColourRows(std::uint8_t* d, std::ptrdiff_t dStride, const std::uint8_t* s,
                                  std::ptrdiff_t sStride, const int* rows, int count, int n) {
  for (int k = 0; k < count; ++k) {
    if (rows[k] < 0) continue;
    auto* __restrict to = reinterpret_cast<std::uint32_t*>(d + dStride * k);
    const auto* __restrict from = reinterpret_cast<const std::uint32_t*>(s + sStride * rows[k]);
    for (int i = 0; i < n; ++i) to[i] = from[i] & 0x00FFFFFF;
  }
}

}  // namespace

QZ_WORD_LOOPS void GdiCountUp(int* out, int first, int n) {
  for (int i = 0; i < n; ++i) out[i] = first + i;
}

namespace {

// A row of n 32-bit pixels set to one value: the span painters hand over
// many rows one at a time, which this loop takes without the set-up of the
// one below.
QZ_WORD_LOOPS void FillColourRow(std::uint32_t* __restrict d, int n, std::uint32_t value) {
  for (int i = 0; i < n; ++i) d[i] = value;
}

// Rows of n 32-bit pixels set to one value.
QZ_WORD_LOOPS void FillColourRows(std::uint8_t* d, std::ptrdiff_t stride, int count, int n, std::uint32_t value) {
  for (int k = 0; k < count; ++k) {
    auto* __restrict to = reinterpret_cast<std::uint32_t*>(d + stride * k);
    for (int i = 0; i < n; ++i) to[i] = value;
  }
}

// d = rop(p, s, d) over n 32-bit pixels, as word loops the compiler turns
// into vector code: one loop for each common operation, and for the others
// the operation's truth table summed term by term (each term is a product of
// P or not P, S or not S, D or not D). p or s may be null when the operation
// does not read it; `scratch` holds n words. Source, pattern and scratch
// never share pixels with the destination.
QZ_WORD_LOOPS void RowRop(std::uint8_t rop, std::uint32_t* __restrict d, const std::uint32_t* __restrict s,
            const std::uint32_t* __restrict p, int n, std::uint32_t* __restrict scratch) {
  constexpr std::uint32_t m = 0x00FFFFFF;
  switch (rop) {
    case 0x00: for (int i = 0; i < n; ++i) d[i] = 0; return;
    case 0xFF: for (int i = 0; i < n; ++i) d[i] = m; return;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i] & m; return;
    case 0xCC: for (int i = 0; i < n; ++i) d[i] = s[i] & m; return;
    case 0x33: for (int i = 0; i < n; ++i) d[i] = ~s[i] & m; return;
    case 0x66: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ s[i]) & m; return;
    case 0x99: for (int i = 0; i < n; ++i) d[i] = ~(d[i] ^ s[i]) & m; return;
    case 0x88: for (int i = 0; i < n; ++i) d[i] = d[i] & s[i] & m; return;
    case 0xEE: for (int i = 0; i < n; ++i) d[i] = (d[i] | s[i]) & m; return;
    case 0x44: for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & m; return;
    case 0x22: for (int i = 0; i < n; ++i) d[i] = ~s[i] & d[i] & m; return;
    case 0xBB: for (int i = 0; i < n; ++i) d[i] = (~s[i] | d[i]) & m; return;
    case 0xF0: for (int i = 0; i < n; ++i) d[i] = p[i] & m; return;
    case 0x0F: for (int i = 0; i < n; ++i) d[i] = ~p[i] & m; return;
    case 0x5A: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ p[i]) & m; return;
    case 0xA0: for (int i = 0; i < n; ++i) d[i] = d[i] & p[i] & m; return;
    case 0xFA: for (int i = 0; i < n; ++i) d[i] = (d[i] | p[i]) & m; return;
    case 0xC0: for (int i = 0; i < n; ++i) d[i] = p[i] & s[i] & m; return;
    case 0xA6: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ (s[i] & ~p[i])) & m; return;
    case 0xA8: for (int i = 0; i < n; ++i) d[i] = d[i] & (s[i] | p[i]) & m; return;
    case 0xAC: for (int i = 0; i < n; ++i) d[i] = (s[i] ^ (p[i] & (d[i] ^ s[i]))) & m; return;
    case 0xB8: for (int i = 0; i < n; ++i) d[i] = (p[i] ^ (s[i] & (d[i] ^ p[i]))) & m; return;
    default: break;
  }
  for (int i = 0; i < n; ++i) scratch[i] = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(rop & (1 << k))) continue;
    // Term k is the product of P (or not P), S (or not S), D (or not D)
    // after bits 2, 1 and 0 of k. An operand the operation does not depend
    // on is read as zero: its terms come in pairs that differ only in it,
    // and the pair sums to the same product either way.
    const std::uint32_t pn = (k & 4) ? 0u : ~0u, sn = (k & 2) ? 0u : ~0u, dn = (k & 1) ? 0u : ~0u;
    if (p && s) {
      for (int i = 0; i < n; ++i) scratch[i] |= (p[i] ^ pn) & (s[i] ^ sn) & (d[i] ^ dn);
    } else if (s) {
      for (int i = 0; i < n; ++i) scratch[i] |= pn & (s[i] ^ sn) & (d[i] ^ dn);
    } else if (p) {
      for (int i = 0; i < n; ++i) scratch[i] |= (p[i] ^ pn) & sn & (d[i] ^ dn);
    } else {
      for (int i = 0; i < n; ++i) scratch[i] |= pn & sn & (d[i] ^ dn);
    }
  }
  for (int i = 0; i < n; ++i) d[i] = scratch[i] & m;
}

// The source pixels under columns r.left .. r.right - 1 of a destination
// row, as destination values: read in place when they are straight 32-bit
// pixels (every operation masks its result, so their unused byte never
// shows), else gathered or converted into buf. Null when a column has no
// source pixel (the caller then goes pixel by pixel).
const std::uint32_t* SourceRow(const RECT& r, const RECT& full, int sy, const RasterJob& job,
                               SourceConverter* conv, const PixelView* src, bool straight,
                               std::uint32_t* buf) {
  const int n = r.right - r.left;
  const int* xm = job.xmap->data() + (r.left - full.left);
  const std::uint8_t* srow = src->Row(sy);
  if (conv->Raw() && src->bpp == 32 && straight) return reinterpret_cast<const std::uint32_t*>(srow) + xm[0];
  if (conv->Raw() && src->bpp == 24 && straight) {
    WidenColourBytes(buf, srow + 3 * static_cast<std::size_t>(xm[0]), n);
  } else if (conv->Raw() && src->bpp == 32) {
    const auto* sw = reinterpret_cast<const std::uint32_t*>(srow);
    for (int i = 0; i < n; ++i) {
      if (xm[i] < 0) return nullptr;
      buf[i] = sw[xm[i]] & 0x00FFFFFF;
    }
  } else if (conv->Mono() && straight) {
    ExpandMonoBits(buf, srow, xm[0], n, conv->MonoValue(0), conv->MonoValue(1));
  } else if (conv->Mono()) {
    std::uint32_t v0 = conv->MonoValue(0), v1 = conv->MonoValue(1);
    for (int i = 0; i < n; ++i) {
      if (xm[i] < 0) return nullptr;
      buf[i] = (srow[xm[i] >> 3] >> (7 - (xm[i] & 7))) & 1 ? v1 : v0;
    }
  } else {
    for (int i = 0; i < n; ++i) {
      if (xm[i] < 0) return nullptr;
      buf[i] = (*conv)(src->Get(xm[i], sy));
    }
  }
  return buf;
}

// The pattern's values under n columns from x of row y: its row once, then
// its columns in turn from the first one.
const std::uint32_t* PatternRow(const BrushPattern& pat, int x, int y, int n, std::uint32_t* buf) {
  if (pat.width == 1 && pat.height == 1) {
    std::fill(buf, buf + n, pat.values[0]);
    return buf;
  }
  int py = (y - pat.originY) % pat.height;
  if (py < 0) py += pat.height;
  const std::uint32_t* row = pat.values.data() + static_cast<std::size_t>(py) * pat.width;
  int px = (x - pat.originX) % pat.width;
  if (px < 0) px += pat.width;
  for (int i = 0; i < n; ++i) {
    buf[i] = row[px];
    if (++px == pat.width) px = 0;
  }
  return buf;
}

// Row buffers of the word loops, at least n words each.
struct RowBUFFERS {
  std::uint32_t* source;
  std::uint32_t* second;
  std::uint32_t* pattern;
  std::uint32_t* scratch;
};
RowBUFFERS RowBuffers(int n) {
  thread_local std::vector<std::uint32_t> store;
  const std::size_t each = static_cast<std::size_t>(n);
  if (store.size() < 4 * each) store.resize(4 * each);
  return RowBUFFERS{store.data(), store.data() + each, store.data() + 2 * each, store.data() + 3 * each};
}

// One pass of a job over one rectangle of the clip.
struct RectPASS {
  const RasterJob* job = nullptr;
  SourceConverter* conv = nullptr;  // with src, when the job reads a source
  const PixelView* src = nullptr;
  bool straight = false;  // every column maps to the next source column
  bool wordRows = false;  // rows may go through the word loops
};

// Whether n columns map to n source columns one after another.
bool StraightColumns(const int* xm, int n) {
  if (n <= 0 || xm[0] < 0) return false;
  int off = 0;
  for (int i = 1; i < n; ++i) off |= xm[i] ^ (xm[0] + i);
  return off == 0;
}

// Whether each of n rows has a source row.
bool EveryRow(const int* ym, int n) {
  int any = 0;
  for (int i = 0; i < n; ++i) any |= ym[i];
  return any >= 0;
}

// `straight`: the job's columns are straight over the whole rectangle, and
// so over any part of it; else the part's own columns are looked at.
RectPASS MakeRectPass(const PixelView& dst, const RECT& r, const RECT& full, const RasterJob& job,
                      SourceConverter* conv, const PixelView* src, bool straight) {
  RectPASS pass{&job, conv, src, false, false};
  pass.straight = src && (straight || StraightColumns(job.xmap->data() + (r.left - full.left), r.right - r.left));
  pass.wordRows = !job.mask && !job.area && dst.bpp == 32 && !(job.pattern && job.pattern->holes);
  return pass;
}

// The source row of a pass for destination row y: false when the row takes
// nothing from the source.
bool SourceRowOf(const RECT& full, int y, const RectPASS& pass, int& sy) {
  sy = 0;
  if (!pass.src) return true;
  sy = (*pass.job->ymap)[y - full.top];
  return sy >= 0;
}

// One row of a pass: 32-bit rows through the word loops where they can,
// every other pixel through the ternary operation one by one. `b` holds the
// rectangle's width.
void RunRow(const PixelView& dst, const RECT& r, const RECT& full, int y, const RectPASS& pass, const RowBUFFERS& b) {
  const RasterJob& job = *pass.job;
  int sy = 0;
  if (!SourceRowOf(full, y, pass, sy)) return;
  const int n = r.right - r.left;
  if (pass.wordRows) {
    auto* d = reinterpret_cast<std::uint32_t*>(dst.Row(y)) + r.left;
    if (!pass.src && job.rop == 0xF0 && job.pattern && job.pattern->width == 1 && job.pattern->height == 1) {
      std::fill(d, d + n, job.pattern->values[0] & 0x00FFFFFF);
      return;
    }
    if (job.rop == 0xCC && pass.straight && pass.conv->Raw() && pass.src->bpp == 24) {
      WidenColourBytes(d, pass.src->Row(sy) + 3 * static_cast<std::size_t>((*job.xmap)[r.left - full.left]), n);
      return;
    }
    const std::uint32_t* s = pass.src ? SourceRow(r, full, sy, job, pass.conv, pass.src, pass.straight, b.source) : nullptr;
    if (s || !pass.src) {
      const std::uint32_t* p = job.pattern ? PatternRow(*job.pattern, r.left, y, n, b.pattern) : nullptr;
      RowRop(job.rop, d, s, p, n, b.scratch);
      return;
    }
    // Run copies of columns that map one to one; pixel by pixel where the
    // operation is not a copy.
    if (job.rop == 0xCC && pass.conv->Raw() && pass.src->bpp == 32) {
      int x = r.left;
      while (x < r.right) {
        int sx = (*job.xmap)[x - full.left];
        if (sx < 0) {
          ++x;
          continue;
        }
        int run = 1;
        while (x + run < r.right && (*job.xmap)[x + run - full.left] == sx + run) ++run;
        CopyColourWords(reinterpret_cast<std::uint32_t*>(dst.Row(y)) + x,
                        reinterpret_cast<const std::uint32_t*>(pass.src->Row(sy)) + sx, run);
        x += run;
      }
      return;
    }
  }
  const std::uint32_t valueMask = dst.ValueMask();
  const bool masked = job.mask != nullptr;
  const bool useD = masked ? (Rop3UsesDest(job.rop) || Rop3UsesDest(job.backRop)) : Rop3UsesDest(job.rop);
  for (int x = r.left; x < r.right; ++x) {
    if (job.area && !job.area->Contains(x, y)) continue;
    if (job.pattern && job.pattern->Hole(x, y)) continue;
    std::uint32_t s = 0;
    if (pass.src) {
      int sx = (*job.xmap)[x - full.left];
      if (sx < 0) continue;
      s = (*pass.conv)(pass.src->Get(sx, sy));
    }
    std::uint8_t rop = job.rop;
    if (masked) {
      int mx = x + job.maskDX, my = y + job.maskDY;
      bool bit = mx >= 0 && my >= 0 && mx < job.mask->width && my < job.mask->height && job.mask->Get(mx, my);
      if (!bit) rop = job.backRop;
    }
    std::uint32_t p = job.pattern ? job.pattern->At(x, y) : 0;
    std::uint32_t d = useD ? dst.Get(x, y) : 0;
    dst.Set(x, y, Rop3Apply(rop, p, s, d) & valueMask);
  }
}

// The masked copy of three passes (image xor, mask and, image xor) in one
// loop over a row: where the mask is all ones the target comes back, where
// it is zero the image replaces it, bit by bit. False when the row cannot
// take it (the passes then run one after another).
bool RunMaskedCopyRow(const PixelView& dst, const RECT& r, const RECT& full, int y, const RectPASS& image,
                      const RectPASS& mask, const RowBUFFERS& b) {
  if (image.job->rop != 0x66 || mask.job->rop != 0x88) return false;
  int sy = 0, my = 0;
  if (!SourceRowOf(full, y, image, sy) || !SourceRowOf(full, y, mask, my)) return false;
  const int n = r.right - r.left;
  const std::uint32_t* s = SourceRow(r, full, sy, *image.job, image.conv, image.src, image.straight, b.source);
  if (!s) return false;
  auto* d = reinterpret_cast<std::uint32_t*>(dst.Row(y)) + r.left;
  if (mask.conv->Mono() && mask.straight) {
    MaskedCopyBits(d, s, mask.src->Row(my), (*mask.job->xmap)[r.left - full.left], n, mask.conv->MonoValue(0),
                   mask.conv->MonoValue(1));
    return true;
  }
  const std::uint32_t* m = SourceRow(r, full, my, *mask.job, mask.conv, mask.src, mask.straight, b.second);
  if (!m) return false;
  MaskedCopyWords(d, s, m, n);
  return true;
}

// A straight copy from 32 bits into 32 bits: rows of plain copies.
bool CopiesStraight(const RectPASS& pass) {
  return pass.wordRows && pass.src && pass.job->rop == 0xCC && pass.straight && pass.conv->Raw() &&
         pass.src->bpp == 32;
}

// The masked copy of a straight 32-bit image through a straight one-bit
// mask: its rows need no buffers nor conversion.
bool MaskedCopyByBits(const RectPASS& image, const RectPASS& mask) {
  return image.job->rop == 0x66 && mask.job->rop == 0x88 && image.straight && image.conv->Raw() &&
         image.src->bpp == 32 && mask.straight && mask.conv->Mono();
}

MaskedBitROWS MaskedBitRowsOf(const PixelView& dst, const RECT& r, const RECT& full, const RectPASS& image,
                              const RectPASS& mask) {
  MaskedBitROWS rows;
  rows.target = dst.Row(r.top) + 4 * static_cast<std::ptrdiff_t>(r.left);
  rows.targetStride = dst.stride;
  rows.image = image.src->bits + 4 * static_cast<std::ptrdiff_t>((*image.job->xmap)[r.left - full.left]);
  rows.imageStride = image.src->stride;
  rows.mask = mask.src->bits;
  rows.maskStride = mask.src->stride;
  rows.maskBit = (*mask.job->xmap)[r.left - full.left];
  rows.imageRows = image.job->ymap->data() + (r.top - full.top);
  rows.maskRows = mask.job->ymap->data() + (r.top - full.top);
  rows.n = r.right - r.left;
  rows.v0 = mask.conv->MonoValue(0);
  rows.v1 = mask.conv->MonoValue(1);
  return rows;
}

// A job made ready to run: its source read from a snapshot when it shares
// pixels with the destination, and its converter.
struct ReadyJOB {
  bool run = false;
  bool useS = false;
  PixelView src;
  std::vector<std::uint8_t> copy;
  std::optional<SourceConverter> conv;
};

bool NeedsSnapshot(const RasterJob& job, const PixelView& dst) {
  const bool useS = Rop3UsesSource(job.rop) || (job.mask && Rop3UsesSource(job.backRop));
  return useS && job.source && job.source->Valid() && Overlaps(*job.source, dst);
}

void MakeReady(HDC__* dc, const PixelView& dst, const RasterJob& job, ReadyJOB& out) {
  const bool masked = job.mask != nullptr;
  out.useS = Rop3UsesSource(job.rop) || (masked && Rop3UsesSource(job.backRop));
  if (out.useS && !(job.source && job.xmap && job.ymap)) return;
  if ((Rop3UsesPattern(job.rop) || (masked && Rop3UsesPattern(job.backRop))) && !job.pattern) return;
  if (out.useS) {
    out.src = *job.source;
    if (!out.src.Valid()) return;
    if (Overlaps(out.src, dst)) {
      // Source and destination share pixels: read from a snapshot.
      std::size_t rowBytes = static_cast<std::size_t>(std::abs(out.src.stride));
      out.copy.resize(rowBytes * out.src.height);
      for (int y = 0; y < out.src.height; ++y) std::memcpy(&out.copy[rowBytes * y], out.src.Row(y), rowBytes);
      out.src.bits = out.copy.data();
      out.src.stride = static_cast<std::ptrdiff_t>(rowBytes);
    }
    out.conv.emplace(dc, out.src, dst, job.sourceDc);
  }
  out.run = true;
}

}  // namespace

BrushPattern GdiSolidPattern(HDC__* dc, COLORREF colour, const PixelView& target) {
  BrushPattern p;
  p.values[0] = target.FromRgb(GdiResolveColour(dc, colour));
  return p;
}

bool GdiRealizeBrush(HDC__* dc, const GdiBrush* brush, const PixelView& target, BrushPattern& out) {
  if (!brush || brush->style == BS_NULL) return false;
  out = BrushPattern{};
  out.originX = dc->state.brushOrg.x;
  out.originY = dc->state.brushOrg.y;
  RgbToNative toDst(target);
  if (brush->style == BS_SOLID) {
    out.values[0] = toDst(GdiResolveColour(dc, brush->colour));
    return true;
  }
  if (brush->style == BS_HATCHED) {
    std::uint32_t fg = toDst(GdiResolveColour(dc, brush->colour));
    std::uint32_t bg = toDst(GdiResolveColour(dc, dc->state.bkColour));
    // Over a transparent background the gaps between the lines show what
    // lies under them.
    const bool clear = dc->state.bkMode == TRANSPARENT;
    out.width = out.height = 8;
    out.values.assign(64, 0);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool line = (kHatches[brush->hatch][y] >> (7 - x)) & 1;
        out.values[y * 8 + x] = line ? fg : bg;
        if (!line && clear) out.holes |= std::uint64_t{1} << (y * 8 + x);
      }
    }
    return true;
  }
  if (!brush->pattern) return false;
  GdiBitmap& bm = *brush->pattern;
  PixelView src = ViewOfBitmap(bm);
  if (!src.Valid()) return false;
  std::vector<RGBQUAD> resolved;
  if (brush->usage == DIB_PAL_COLORS && !brush->paletteIndices.empty()) {
    // Colour-table entries are indices into the DC's logical palette.
    for (WORD i : brush->paletteIndices) {
      std::uint32_t rgb = GdiResolveColour(dc, PALETTEINDEX(i));
      resolved.push_back(RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                                 static_cast<BYTE>(rgb >> 16), 0});
    }
    src.colours = resolved.data();
    src.colourCount = static_cast<int>(resolved.size());
  }
  SourceConverter conv(dc, src, target);
  out.width = src.width;
  out.height = src.height;
  out.values.resize(static_cast<std::size_t>(src.width) * src.height);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      out.values[static_cast<std::size_t>(y) * src.width + x] = conv(src.Get(x, y));
    }
  }
  return true;
}

namespace {

constexpr int kMaxPasses = 3;

// Runs made-ready jobs over the rectangle, row by row, each row through all
// of them in order.
void RunPasses(HDC__* dc, const PixelView& dst, const RECT& rect, const RasterJob* const* jobs, ReadyJOB* ready,
               int count) {
  RECT bounds = rect;
  for (int k = 0; k < count; ++k) {
    MakeReady(dc, dst, *jobs[k], ready[k]);
    if (!jobs[k]->area) continue;
    const RECT box = jobs[k]->area->Box();
    bounds = RECT{std::max(bounds.left, box.left), std::max(bounds.top, box.top),
                  std::min(bounds.right, box.right), std::min(bounds.bottom, box.bottom)};
  }
  // Image xor, mask and, the same image xor: the masked copy.
  const bool maskedCopy = count == 3 && jobs[0] == jobs[2] && ready[0].run && ready[1].run;
  // Columns that run straight over the whole rectangle do so over every
  // part of it the clip leaves.
  bool straight[kMaxPasses] = {};
  for (int k = 0; k < count; ++k) {
    if (!ready[k].run || !ready[k].useS) continue;
    straight[k] = k > 0 && jobs[k] == jobs[0]
                      ? straight[0]
                      : jobs[k]->straightColumns || StraightColumns(jobs[k]->xmap->data(), rect.right - rect.left);
  }
  // What holds over the whole rectangle holds over every part of it: a
  // straight copy copies the rows of each part, and a masked copy whose
  // image and mask have every row runs each part's rows together.
  bool copyRows = false, everyRow = false;
  if (count == 1 && ready[0].run && ready[0].useS && straight[0])
    copyRows = CopiesStraight(MakeRectPass(dst, rect, rect, *jobs[0], &*ready[0].conv, &ready[0].src, true));
  if (maskedCopy && ready[0].useS && ready[1].useS)
    everyRow = (jobs[0]->everyRow || EveryRow(jobs[0]->ymap->data(), rect.bottom - rect.top)) &&
               (jobs[1]->everyRow || EveryRow(jobs[1]->ymap->data(), rect.bottom - rect.top));
  const int fromY = std::max(rect.top, bounds.top), toY = std::min(rect.bottom, bounds.bottom);
  const std::vector<RegionBand>& bands = GdiDcClip(dc).Bands();
  auto firstBand =
      std::partition_point(bands.begin(), bands.end(), [&](const RegionBand& b) { return b.bottom <= fromY; });
  for (auto it = firstBand; it != bands.end() && it->top < toY; ++it) {
    const RegionBand& band = *it;
    const int top = std::max(band.top, fromY);
    const int bottom = std::min(band.bottom, toY);
    if (top >= bottom) continue;
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      int left = std::max({band.xs[i], static_cast<int>(rect.left), static_cast<int>(bounds.left)});
      int right = std::min({band.xs[i + 1], static_cast<int>(rect.right), static_cast<int>(bounds.right)});
      if (left >= right) continue;
      const RECT r{left, top, right, bottom};
      auto copyStraight = [&] {
        const PixelView& src = ready[0].src;
        CopyColourRows(dst.Row(top) + 4 * static_cast<std::ptrdiff_t>(left), dst.stride,
                       src.bits + 4 * static_cast<std::ptrdiff_t>((*jobs[0]->xmap)[left - rect.left]), src.stride,
                       jobs[0]->ymap->data() + (top - rect.top), bottom - top, right - left);
      };
      if (copyRows) {
        copyStraight();
        continue;
      }
      RectPASS passes[kMaxPasses];
      for (int k = 0; k < count; ++k) {
        if (!ready[k].run) continue;
        passes[k] = MakeRectPass(dst, r, rect, *jobs[k], ready[k].useS ? &*ready[k].conv : nullptr,
                                 ready[k].useS ? &ready[k].src : nullptr, straight[k]);
      }
      const RowBUFFERS b = RowBuffers(right - left);
      auto runPasses = [&](int y) {
        for (int k = 0; k < count; ++k)
          if (ready[k].run) RunRow(dst, r, rect, y, passes[k], b);
      };
      if (count == 1 && CopiesStraight(passes[0])) {
        copyStraight();
        continue;
      }
      const bool fused = maskedCopy && passes[0].wordRows && passes[1].wordRows && passes[0].src && passes[1].src;
      if (fused && MaskedCopyByBits(passes[0], passes[1])) {
        // Rows whose image and mask rows are both there run together; a row
        // without one of them takes the passes that reach it.
        const MaskedBitROWS rows = MaskedBitRowsOf(dst, r, rect, passes[0], passes[1]);
        if (everyRow || (EveryRow(rows.imageRows, bottom - top) && EveryRow(rows.maskRows, bottom - top))) {
          MaskedCopyBitRows(rows, 0, bottom - top);
          continue;
        }
        for (int y = top; y < bottom;) {
          int end = y;
          while (end < bottom && rows.imageRows[end - top] >= 0 && rows.maskRows[end - top] >= 0) ++end;
          MaskedCopyBitRows(rows, y - top, end - top);
          if (end < bottom) runPasses(end);
          y = end + 1;
        }
        continue;
      }
      for (int y = top; y < bottom; ++y) {
        if (fused && RunMaskedCopyRow(dst, r, rect, y, passes[0], passes[1], b)) continue;
        runPasses(y);
      }
    }
  }
}

}  // namespace

void GdiRasterPasses(HDC__* dc, const RECT& rect, const RasterJob* const* jobs, int count) {
  PixelView dst = GdiDcTarget(dc);
  if (!dst.Valid() || rect.left >= rect.right || rect.top >= rect.bottom || count <= 0) return;
  // A pass that reads the destination's own pixels reads them as they were
  // before it, which row by row interleaving would not keep; passes limited
  // to pixel sets of their own run one after another.
  bool interleave = count <= kMaxPasses;
  for (int k = 0; interleave && k < count; ++k)
    interleave = count == 1 || (!jobs[k]->area && !NeedsSnapshot(*jobs[k], dst));
  if (!interleave) {
    for (int k = 0; k < count; ++k) GdiRaster(dc, rect, *jobs[k]);
    return;
  }
  ReadyJOB ready[kMaxPasses];
  RunPasses(dc, dst, rect, jobs, ready, count);
}

namespace {

// Whether every cell of the pattern holds one value.
bool OneValue(const BrushPattern& pattern) {
  const std::uint32_t* v = pattern.values.data();
  const std::size_t n = pattern.values.size();
  return std::all_of(v, v + n, [&](std::uint32_t c) { return c == v[0]; });
}

// The device rectangle of `rect` moved by (dx, dy), cut to `box`. Cut to a
// box inside the coordinate limits, the sums need no clamping: clamped or
// not they give the same edges inside the box, and nothing when the
// rectangle misses it.
bool MovedInto(const RECT& rect, long long dx, long long dy, const RECT& box, RECT& out) {
  const long long left = std::max<long long>(rect.left + dx, box.left);
  const long long top = std::max<long long>(rect.top + dy, box.top);
  const long long right = std::min<long long>(rect.right + dx, box.right);
  const long long bottom = std::min<long long>(rect.bottom + dy, box.bottom);
  if (left >= right || top >= bottom) return false;
  out = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)};
  return true;
}

}  // namespace

void GdiPaintRects(HDC__* dc, const RECT* rects, int count, long long dx, long long dy, const BrushPattern* pattern,
                   std::uint8_t rop) {
  const PixelView dst = GdiDcTarget(dc);
  if (!dst.Valid()) return;
  const RegionData& clip = GdiDcClip(dc);
  const RECT& box = GdiDcClipBox(dc);
  if (clip.Empty()) return;
  if (rop != 0xF0 || dst.bpp != 32 || !pattern || pattern->holes || !OneValue(*pattern)) {
    RasterJob job;
    job.rop = rop;
    job.pattern = pattern;
    RECT r;
    for (int k = 0; k < count; ++k)
      if (MovedInto(rects[k], dx, dy, box, r)) GdiRaster(dc, r, job);
    return;
  }
  // A copy of one value into 32-bit pixels: the rows are filled straight
  // through the clip, with the pixels RowRop leaves.
  const std::uint32_t value = pattern->values[0] & 0x00FFFFFF;
  auto fill = [&](int left, int top, int right, int bottom) {
    std::uint8_t* d = dst.Row(top) + 4 * static_cast<std::ptrdiff_t>(left);
    if (bottom - top == 1) FillColourRow(reinterpret_cast<std::uint32_t*>(d), right - left, value);
    else FillColourRows(d, dst.stride, bottom - top, right - left, value);
  };
  const std::vector<RegionBand>& bands = clip.Bands();
  const bool oneRect = bands.size() == 1 && bands[0].xs.size() == 2;
  RECT r;
  for (int k = 0; k < count; ++k) {
    if (!MovedInto(rects[k], dx, dy, box, r)) continue;
    if (oneRect) {
      fill(r.left, r.top, r.right, r.bottom);
      continue;
    }
    // Bands run down the page without overlapping: the first that reaches
    // below the rectangle's top is found by halving.
    auto first = std::partition_point(bands.begin(), bands.end(),
                                      [&](const RegionBand& b) { return b.bottom <= r.top; });
    for (auto it = first; it != bands.end() && it->top < r.bottom; ++it) {
      const RegionBand& band = *it;
      const int top = std::max(band.top, static_cast<int>(r.top));
      const int bottom = std::min(band.bottom, static_cast<int>(r.bottom));
      for (std::size_t i = 0; i + 1 < band.xs.size(); i += 2) {
        const int left = std::max(band.xs[i], static_cast<int>(r.left));
        const int right = std::min(band.xs[i + 1], static_cast<int>(r.right));
        if (left < right) fill(left, top, right, bottom);
      }
    }
  }
}

void GdiRaster(HDC__* dc, const RECT& rect, const RasterJob& job) {
  PixelView dst = GdiDcTarget(dc);
  if (!dst.Valid() || rect.left >= rect.right || rect.top >= rect.bottom) return;
  const RasterJob* one = &job;
  ReadyJOB ready;
  RunPasses(dc, dst, rect, &one, &ready, 1);
}
