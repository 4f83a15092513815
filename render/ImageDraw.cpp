// The mapped and scaled images. The begin operations work out where the image
// lands and how its bands must be prepared; each band of source rows is then
// brought into the destination's orientation (pixels reversed, rows reversed,
// transposed), each needed source row is converted once to the destination
// width and repeated for every destination row it covers, and the converted
// rows go to the pixel layer many rows at a time. Rotated and sheared images
// are walked row by row inside their parallelogram instead.
#include "render/ImageDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "render/Mapping.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using i64 = std::int64_t;

constexpr std::uint32_t kImageScratch = 0x100000;

// Band preparation bits.
constexpr int kPrepMirrorX = 1;    // reverse the pixels of every row
constexpr int kPrepMirrorY = 2;    // reverse the order of the rows
constexpr int kPrepTranspose = 4;  // rows become columns

struct ImageJOB {
  bool active = false;
  bool scaled = false;
  std::int32_t code = -2;
  std::int32_t type = 0;
  std::int32_t width = 0, height = 0;       // of the whole image
  std::int32_t nextRow = 0, lastRow = 0;    // image rows the next band starts with / the last one
  std::int32_t firstCol = 0, lastCol = -1;  // image columns the bands hold
  std::int32_t prep = 0;
  // Axis-aligned and turned: the destination of the whole image, in device
  // pixels, in the orientation of the prepared bands.
  std::int32_t dstX = 0, dstY = 0, dstW = 1, dstH = 1;
  RECT area{0, 0, -1, -1};  // destination within the clip box
  // General placement: the pixel centre (X, Y) shows the image point
  // (ua X + ub Y + uc, va X + vb Y + vc); the parallelogram's first corner
  // and edges for the band bounds.
  double ua = 0, ub = 0, uc = 0, va = 0, vb = 0, vc = 0;
  double cx = 0, cy = 0, e1x = 0, e1y = 0, e2x = 0, e2y = 0;
  // General placement: the step tables and the rows' spans, in one block.
  std::uint8_t* xSteps = nullptr;     // the image's x edge, a byte a step
  POINT* yPath = nullptr;             // the image's y edge, four-connected
  std::int32_t xStepCount = 0, yPathCount = 0;
  std::int32_t* spanLo = nullptr;     // per row of the area: the parallelogram's columns
  std::int32_t* spanHi = nullptr;
  std::int32_t firstBandRow = 0;      // image rows of the first and last band
  void* tables = nullptr;
  // Scaled images: the tile grid in device pixels.
  std::int32_t originX = 0, originY = 0, tileW = 1, tileH = 1, shiftX = 0, shiftY = 0;
  // Turned bands: their transposed columns gather in the front of the
  // second half (the window, its rows `turnedStride` bytes apart, its first
  // column the prepared image's column `window`) and go out together, so
  // that the rows drawn are long. Columns turnedLo .. turnedHi - 1 wait.
  i64 window = 0, turnedLo = 0, turnedHi = 0;
  std::int32_t turnedType = 0, turnedStride = 0;
  i64 turnedU0 = 0;
  std::uint8_t* windowAt = nullptr;  // the window, and the converted rows' room beside it
  std::uint8_t* turnedOut = nullptr;
  std::uint32_t turnedOutBytes = 0;
  i64 windowStrip = 0;               // columns the window holds
  DeviceCONTEXT* dc = nullptr;  // the device the job draws on
  bool out32 = false;  // converted rows go out as 32-bit records (the device takes them)
  const std::uint32_t* recordPalette = nullptr;  // the colours the converted rows carry
  GradFillINFO scratch;
  std::uint8_t* half[2] = {nullptr, nullptr};
  std::uint32_t halfBytes = 0;
};

ImageJOB g_job;
// The job's palette, and a source row's three-byte pixels widened for
// scaling: apart from the job record, so that ending a job stays cheap.
std::uint32_t g_jobColours[256];
std::vector<std::uint32_t> g_wideRow;

struct GreyTABLE {
  std::uint32_t c[256];
  GreyTABLE() {
    for (std::uint32_t i = 0; i < 256; ++i) c[i] = i * 0x010101u;
  }
};
const GreyTABLE kGrey;

inline i64 FloorDiv(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline i64 CeilDiv(i64 a, i64 b) { return -FloorDiv(-a, b); }
inline i64 Mod(i64 a, i64 b) { return a - FloorDiv(a, b) * b; }

// Destination pixel i of a run of d pixels showing s source pixels takes the
// source pixel under its centre.
inline i64 SourceIndex(i64 i, i64 s, i64 d) { return ((2 * i + 1) * s) / (2 * d); }
// The first destination pixel whose source pixel is s or later.
inline i64 FirstDest(i64 s, i64 srcSize, i64 d) {
  return std::max<i64>(0, CeilDiv(2 * d * s - srcSize, 2 * srcSize));
}

std::int32_t RowBytes(std::int32_t type, std::int32_t width) {
  switch (type) {
    case kJobMono: return (width + 7) / 8;
    case kJobGrey8:
    case kJobPalette8: return width;
    case kJobRgb24: return width * 3;
    default: return width * 4;
  }
}

std::int32_t PixelBytes(std::int32_t type) {
  switch (type) {
    case kJobRgb24: return 3;
    case kJobRgb32: return 4;
    default: return 1;
  }
}

// The image records drawn: one bit, eight bits with a colour table, or 24 bits
// (four-byte pixels lose their unused byte in the conversion). A device that
// takes 32-bit records gets every converted row but one-bit ones as 32 bits,
// colours looked up.
std::int32_t RecordKind(std::int32_t type) {
  if (g_job.out32 && type != kJobMono) return kImage32;
  switch (type) {
    case kJobMono: return kImageMono;
    case kJobGrey8:
    case kJobPalette8: return kImage8;
    default: return kImage24;
  }
}

std::int32_t RecordRowBytes(std::int32_t type, std::int32_t width) {
  if (g_job.out32 && type != kJobMono) return width * 4;
  return type == kJobRgb32 ? width * 3 : RowBytes(type, width);
}

// Bytes of a converted row's pixels (one-bit rows aside).
std::int32_t OutBytes(std::int32_t type) {
  if (g_job.out32 && type != kJobMono) return 4;
  return type == kJobRgb32 ? 3 : PixelBytes(type);
}

// The kind of a band's own rows when they go out unconverted; -1 when they
// must be converted first.
std::int32_t BandKind(std::int32_t type) {
  if (type == kJobMono) return -1;
  if (type == kJobRgb32) return g_job.out32 ? kImage32 : -1;
  return RecordKind(type) == kImage32 ? (type == kJobRgb24 ? kImage24 : kImage8) : RecordKind(type);
}

inline bool MonoBit(const std::uint8_t* row, i64 x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline void SetMonoBit(std::uint8_t* row, std::int32_t x, bool on) {
  std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x & 7));
  if (on) row[x >> 3] |= m;
  else row[x >> 3] &= static_cast<std::uint8_t>(~m);
}

// Four bits of a one-bit row from any bit position.
inline std::uint32_t MonoNibble(const std::uint8_t* row, i64 x) {
  std::uint32_t k = static_cast<std::uint32_t>(x & 7);
  std::uint32_t v = static_cast<std::uint32_t>(row[x >> 3]) << 8;
  if (k > 4) v |= row[(x >> 3) + 1];
  return (v >> (12 - k)) & 0xF;
}

// Appends bits to a one-bit row, most significant first.
struct BitWRITER {
  std::uint8_t* p;
  std::uint64_t acc = 0;
  int n = 0;
  explicit BitWRITER(std::uint8_t* out) : p(out) {}
  void Put(std::uint64_t bits, int count) {  // count <= 32
    acc = (acc << count) | bits;
    n += count;
    while (n >= 8) {
      n -= 8;
      *p++ = static_cast<std::uint8_t>(acc >> n);
    }
    acc &= (1ull << n) - 1;
  }
  void Flush() {
    if (n > 0) *p = static_cast<std::uint8_t>(acc << (8 - n));
  }
};

inline std::uint64_t Ones(int n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Expansion of each four-bit group of a one-bit row by a whole ratio: entry
// n holds the 4 * ratio destination bits of the source nibble n, leftmost in
// the high bits. Rebuilt only when the ratio changes.
struct MonoMaskTABLE {
  std::int32_t ratio = 0;
  std::uint64_t masks[16] = {};
  void Build(std::int32_t r) {
    if (ratio == r) return;
    ratio = r;
    std::uint64_t run = Ones(r);
    for (int n = 0; n < 16; ++n) {
      std::uint64_t m = 0;
      for (int b = 0; b < 4; ++b)
        if (n & (8 >> b)) m |= run << ((3 - b) * r);
      masks[n] = m;
    }
  }
};

MonoMaskTABLE g_monoMasks;

// Source pixels 0, 2, 4 ... of three-byte pixels widened, or (WidenTwice)
// each source pixel twice, the first once only when secondHalf is set, when
// the processor's byte permutes can do it; false when they cannot.
bool WidenEveryOther(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count);
bool WidenTwice(std::uint32_t* dst, const std::uint8_t* src, bool secondHalf, std::int32_t count);

// Copies N-byte pixels as OUT-byte pixels (the leading bytes); one-byte
// pixels widen to four through the record's colour table.
template <int N, int OUT>
inline void CopyPixel(std::uint8_t* d, const std::uint8_t* s) {
  if constexpr (OUT == 4 && N == 1) {
    std::memcpy(d, &g_job.recordPalette[*s], 4);
  } else {
    for (int k = 0; k < OUT; ++k) d[k] = s[k];
  }
}

// Each source pixel `ratio` times; the first one `phase` times fewer.
template <int N, int OUT>
void RepeatPixels(std::uint8_t* dst, const std::uint8_t* src, i64 phase, std::int32_t count, i64 ratio) {
  i64 left = count;
  if constexpr (OUT == 4) {
    if (ratio == 2) {
      // Twice: each word stored as a pair.
      if (phase != 0 && left > 0) {
        CopyPixel<N, OUT>(dst, src);
        dst += OUT, src += N, --left;
      }
      for (; left >= 2; left -= 2, dst += 2 * OUT, src += N) {
        std::uint32_t v;
        CopyPixel<N, OUT>(reinterpret_cast<std::uint8_t*>(&v), src);
        const std::uint64_t pair = v | static_cast<std::uint64_t>(v) << 32;
        std::memcpy(dst, &pair, 8);
      }
      if (left > 0) CopyPixel<N, OUT>(dst, src);
      return;
    }
  }
  i64 k = std::min(ratio - phase, left);
  for (;;) {
    std::uint8_t pixel[OUT];
    CopyPixel<N, OUT>(pixel, src);
    for (i64 i = 0; i < k; ++i, dst += OUT) std::memcpy(dst, pixel, OUT);
    left -= k;
    if (left <= 0) return;
    src += N;
    k = std::min(ratio, left);
  }
}

// Every step-th source pixel.
template <int N, int OUT>
void TakeEvery(std::uint8_t* dst, const std::uint8_t* src, std::int32_t count, i64 step) {
  for (std::int32_t i = 0; i < count; ++i, dst += OUT, src += step * N) CopyPixel<N, OUT>(dst, src);
}

// The row converter. Destination pixels x0 .. x0 + count - 1 of a row of dstW
// pixels showing srcW source pixels; src holds source pixels from srcBase on.
// Enlarging repeats pixels and reducing drops them, by a quotient and
// remainder walk; one-bit rows enlarged by a whole ratio go a nibble at a time
// through the mask table. Pixels come out as `out` bytes: as they are, four
// as three, or widened to four (see CopyPixel).
void ConvertRow(std::uint8_t* dst, const std::uint8_t* src, std::int32_t type, std::int32_t out, i64 srcBase,
                i64 x0, std::int32_t count, i64 srcW, i64 dstW) {
  if (count <= 0) return;
  if (type == kJobMono) {
    BitWRITER w(dst);
    if (dstW % srcW == 0 && dstW / srcW <= 16) {
      const int r = static_cast<int>(dstW / srcW);
      g_monoMasks.Build(r);
      i64 s = x0 / r - srcBase;
      i64 left = count;
      int phase = static_cast<int>(x0 % r);
      if (phase != 0) {
        int n = static_cast<int>(std::min<i64>(r - phase, left));
        w.Put(MonoBit(src, s) ? Ones(n) : 0, n);
        left -= n;
        ++s;
      }
      while (left >= 4 * r) {
        std::uint64_t m = g_monoMasks.masks[MonoNibble(src, s)];
        w.Put(m >> (2 * r), 2 * r);
        w.Put(m & Ones(2 * r), 2 * r);
        s += 4;
        left -= 4 * r;
      }
      while (left > 0) {
        int n = static_cast<int>(std::min<i64>(r, left));
        w.Put(MonoBit(src, s) ? Ones(n) : 0, n);
        left -= n;
        ++s;
      }
    } else {
      const i64 den = 2 * dstW, num = (2 * x0 + 1) * srcW;
      i64 idx = num / den - srcBase, rem = num % den;
      const i64 q = (2 * srcW) / den, r = (2 * srcW) % den;
      for (std::int32_t i = 0; i < count; ++i) {
        w.Put(MonoBit(src, idx) ? 1 : 0, 1);
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
    }
    w.Flush();
    return;
  }
  const std::int32_t n = PixelBytes(type);
  if (srcW == dstW && out == n) {
    std::memcpy(dst, src + static_cast<std::size_t>((x0 - srcBase) * n), static_cast<std::size_t>(count) * n);
    return;
  }
  if (srcW == dstW && out == 4) {
    const std::uint8_t* from = src + static_cast<std::size_t>((x0 - srcBase) * n);
    auto* words = reinterpret_cast<std::uint32_t*>(dst);
    if (n == 3) Rgb24RowToRgb32(words, from, count);
    else Palette8RowToRgb32(words, from, g_job.recordPalette, count);
    return;
  }
  if (n == 3 && out == 4 && srcW % dstW == 0) {
    // A whole reduction of three-byte pixels: every q-th one read as a word
    // (the source pixels after each picked one keep the read inside the
    // row), the last one by its bytes.
    const i64 q = srcW / dstW;
    const std::uint8_t* p = src + (SourceIndex(x0, srcW, dstW) - srcBase) * 3;
    auto* words = reinterpret_cast<std::uint32_t*>(dst);
    if (q == 2 && WidenEveryOther(words, p, count)) return;
    for (std::int32_t i = 0; i + 1 < count; ++i, p += 3 * q) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      words[i] = v & 0xFFFFFF;
    }
    words[count - 1] = p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16;
    return;
  }
  if (n == 3 && out == 4 && dstW == 2 * srcW &&
      WidenTwice(reinterpret_cast<std::uint32_t*>(dst), src + (x0 / 2 - srcBase) * 3, (x0 & 1) != 0, count))
    return;
  if (n == 3 && out == 4) {
    // Scaled three-byte pixels: the source pixels the row shows are widened
    // a row at a time first, then picked as four-byte pixels.
    const i64 first = SourceIndex(x0, srcW, dstW), last = SourceIndex(x0 + count - 1, srcW, dstW);
    std::vector<std::uint32_t>& wide = g_wideRow;
    if (wide.size() < static_cast<std::size_t>(last - first + 1)) wide.resize(static_cast<std::size_t>(last - first + 1));
    Rgb24RowToRgb32(wide.data(), src + (first - srcBase) * 3, static_cast<std::int32_t>(last - first + 1));
    ConvertRow(dst, reinterpret_cast<const std::uint8_t*>(wide.data()), kJobRgb32, 4, first, x0, count, srcW, dstW);
    return;
  }
  if (dstW % srcW == 0) {
    // A whole enlargement: each source pixel repeated.
    const i64 ratio = dstW / srcW;
    switch (n * 8 + out) {
      case 9: RepeatPixels<1, 1>(dst, src + (x0 / ratio - srcBase), x0 % ratio, count, ratio); return;
      case 12: RepeatPixels<1, 4>(dst, src + (x0 / ratio - srcBase), x0 % ratio, count, ratio); return;
      case 27: RepeatPixels<3, 3>(dst, src + (x0 / ratio - srcBase) * 3, x0 % ratio, count, ratio); return;
      case 35: RepeatPixels<4, 3>(dst, src + (x0 / ratio - srcBase) * 4, x0 % ratio, count, ratio); return;
      default: RepeatPixels<4, 4>(dst, src + (x0 / ratio - srcBase) * 4, x0 % ratio, count, ratio); return;
    }
  }
  const i64 den = 2 * dstW, num = (2 * x0 + 1) * srcW;
  i64 idx = num / den - srcBase, rem = num % den;
  const i64 q = (2 * srcW) / den, r = (2 * srcW) % den;
  if (r == 0) {
    // A whole reduction: every q-th source pixel.
    switch (n * 8 + out) {
      case 9: TakeEvery<1, 1>(dst, src + idx, count, q); return;
      case 12: TakeEvery<1, 4>(dst, src + idx, count, q); return;
      case 27: TakeEvery<3, 3>(dst, src + idx * 3, count, q); return;
      case 35: TakeEvery<4, 3>(dst, src + idx * 4, count, q); return;
      default: TakeEvery<4, 4>(dst, src + idx * 4, count, q); return;
    }
  }
  switch (n * 8 + out) {
    case 9:  // one byte
      for (std::int32_t i = 0; i < count; ++i) {
        dst[i] = src[idx];
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
      break;
    case 27:  // three bytes
      for (std::int32_t i = 0; i < count; ++i, dst += 3) {
        const std::uint8_t* p = src + idx * 3;
        dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
      break;
    case 12:  // one byte in, four out
      for (std::int32_t i = 0; i < count; ++i, dst += 4) {
        CopyPixel<1, 4>(dst, src + idx);
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
      break;
    case 35:  // four bytes in, three out
      for (std::int32_t i = 0; i < count; ++i, dst += 3) {
        const std::uint8_t* p = src + idx * 4;
        dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
      break;
    default:  // four bytes
      for (std::int32_t i = 0; i < count; ++i, dst += 4) {
        std::memcpy(dst, src + idx * 4, 4);
        idx += q;
        rem += r;
        if (rem >= den) rem -= den, ++idx;
      }
      break;
  }
}

// One source pixel as blue, green, red bytes (the general placement).
void FetchPixel(const std::uint8_t* row, i64 x, std::uint8_t* out) {
  switch (g_job.type) {
    case kJobMono: {
      std::uint8_t v = MonoBit(row, x) ? 0xFF : 0;
      out[0] = out[1] = out[2] = v;
      return;
    }
    case kJobGrey8:
      out[0] = out[1] = out[2] = row[x];
      return;
    case kJobPalette8: {
      std::uint32_t c = g_jobColours[row[x]];
      out[0] = static_cast<std::uint8_t>(c);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c >> 16);
      return;
    }
    case kJobRgb24:
      std::memcpy(out, row + x * 3, 3);
      return;
    default:
      std::memcpy(out, row + x * 4, 3);
      return;
  }
}

void EndJob() {
  if (g_job.active && g_job.scratch.block != nullptr) ReleaseScratch(g_job.scratch.block);
  std::free(g_job.tables);
  g_job = ImageJOB{};
}

std::uint32_t ClearColour(const DeviceCONTEXT* dc) {
  return (dc->bitsPerPixel == 1 && (dc->flags & 0x0009) == 0x0009) ? 0xFFFFFFFFu : 0xFFFFFFu;
}

// Takes the scratch block, builds the device's colour table of a palette image
// at its end and halves the rest: source rows, then converted rows.
bool TakeJobScratch(DeviceCONTEXT* dc, void* bandRequest, std::int32_t mode) {
  ImageJOB& j = g_job;
  j.scratch.bytesWanted = kImageScratch;
  auto* block = static_cast<std::uint8_t*>(j.scratch.TakeScratch());
  if (block == nullptr) return false;
  j.active = true;
  std::uint32_t bytes = j.scratch.bytesWanted;
  j.recordPalette = j.type == kJobGrey8 ? kGrey.c : g_jobColours;
  if (j.type == kJobPalette8 && dc->MapColors != nullptr) {
    std::int32_t need = dc->MapColors(dc, 256, g_jobColours, nullptr);
    if (need > 0 && static_cast<std::uint32_t>(need) <= bytes / 4) {
      std::uint32_t at = (bytes - static_cast<std::uint32_t>(need)) & ~3u;
      dc->MapColors(dc, 256, g_jobColours, block + at);
      // A table of colour words serves the drawn rows directly; the other
      // devices' tables are dither patterns their pixel layer builds itself
      // from the colours.
      if (need == 256 * 4) j.recordPalette = reinterpret_cast<const std::uint32_t*>(block + at);
      bytes = at;
    }
  }
  j.halfBytes = (bytes / 2) & ~7u;
  j.half[0] = block;
  j.half[1] = block + j.halfBytes;
  auto* band = static_cast<ImageBandREQUEST*>(bandRequest);
  if (band != nullptr) {
    band->buffer = block;
    band->size = j.halfBytes;
    band->one = 1;
    band->mode = mode;
  }
  return true;
}

// Draws what shows of a prepared band. The band's rows are rows vr0 .. of the
// prepared image (vw x vh pixels, in the destination's orientation) and hold
// its columns vc0 ..; the whole prepared image covers dw x dh device pixels
// from (x0, y0); only pixels inside clip are drawn.
void DrawStrip(DeviceCONTEXT* dc, const std::uint8_t* band, std::int32_t stride, i64 vc0, std::int32_t cols,
               i64 vr0, std::int32_t rows, i64 vw, i64 vh, i64 x0, i64 y0, i64 dw, i64 dh, const RECT& clip,
               std::uint8_t* out, std::uint32_t outBytes) {
  const ImageJOB& j = g_job;
  i64 xa = std::max<i64>(x0 + FirstDest(vc0, vw, dw), clip.left);
  i64 xb = std::min<i64>(x0 + FirstDest(vc0 + cols, vw, dw) - 1, clip.right);
  i64 ya = std::max<i64>(y0 + FirstDest(vr0, vh, dh), clip.top);
  i64 yb = std::min<i64>(y0 + FirstDest(vr0 + rows, vh, dh) - 1, clip.bottom);
  if (xa > xb || ya > yb) return;
  const auto n = static_cast<std::int32_t>(xb - xa + 1);
  const std::int32_t outStride = RecordRowBytes(j.type, n);
  const i64 fit = outStride > 0 ? outBytes / outStride : 0;
  if (fit < 1) return;
  ImageRECORD rec;
  rec.width = n;
  rec.kind = RecordKind(j.type);
  rec.bytesPerRow = outStride;
  rec.palette = j.recordPalette;
  rec.rows = out;
  const std::int32_t pixelOut = OutBytes(j.type);
  if (vw == dw && vh == dh && BandKind(j.type) >= 0) {
    // One to one: the band's rows are the destination rows already.
    rec.rows = band + (ya - y0 - vr0) * stride + (xa - x0 - vc0) * PixelBytes(j.type);
    rec.kind = BandKind(j.type);
    rec.bytesPerRow = stride;
    rec.height = static_cast<std::int32_t>(yb - ya + 1);
    dc->DrawImage(dc, static_cast<std::int32_t>(xa), static_cast<std::int32_t>(ya), &rec, kRopCopy, 0);
    return;
  }
  i64 held = 0, top = ya, converted = -1;
  for (i64 y = ya; y <= yb; ++y) {
    i64 vr = SourceIndex(y - y0, vh, dh) - vr0;
    std::uint8_t* o = out + held * outStride;
    if (vr == converted && held > 0) {
      std::memcpy(o, o - outStride, static_cast<std::size_t>(outStride));
    } else {
      ConvertRow(o, band + vr * stride, j.type, pixelOut, vc0, xa - x0, n, vw, dw);
      converted = vr;
    }
    if (++held == fit || y == yb) {
      rec.height = static_cast<std::int32_t>(held);
      dc->DrawImage(dc, static_cast<std::int32_t>(xa), static_cast<std::int32_t>(top), &rec, kRopCopy, 0);
      top = y + 1;
      held = 0;
    }
  }
}

// One row of tiles of a scaled image whose band holds whole rows: each
// destination row is one converted tile width repeated across the
// destination, drawn many rows at a time.
void DrawTileRow(DeviceCONTEXT* dc, const std::uint8_t* band, std::int32_t stride, i64 vr0, std::int32_t rows,
                 i64 vw, i64 vh, i64 rowX, i64 top, std::uint8_t* out, std::uint32_t outBytes) {
  const ImageJOB& j = g_job;
  i64 ya = std::max<i64>(top + FirstDest(vr0, vh, j.tileH), j.area.top);
  i64 yb = std::min<i64>({top + FirstDest(vr0 + rows, vh, j.tileH) - 1, top + j.tileH - 1, j.area.bottom});
  if (ya > yb) return;
  const std::int32_t xa = j.area.left, n = j.area.right - j.area.left + 1;
  const std::int32_t pixel = RecordRowBytes(j.type, 1);
  const i64 periodBytes = static_cast<i64>(j.tileW) * pixel, outStride = static_cast<i64>(n) * pixel;
  const i64 fit = (outBytes - periodBytes) / outStride;
  if (fit < 1) return;
  std::uint8_t* period = out;
  std::uint8_t* rowsOut = out + periodBytes;
  ImageRECORD rec;
  rec.width = n;
  rec.kind = RecordKind(j.type);
  rec.bytesPerRow = static_cast<std::int32_t>(outStride);
  rec.palette = j.recordPalette;
  rec.rows = rowsOut;
  const i64 phase = Mod(xa - rowX, j.tileW) * pixel;
  i64 held = 0, first = ya, converted = -1;
  for (i64 y = ya; y <= yb; ++y) {
    i64 vr = SourceIndex(y - top, vh, j.tileH) - vr0;
    std::uint8_t* o = rowsOut + held * outStride;
    if (vr == converted && held > 0) {
      std::memcpy(o, o - outStride, static_cast<std::size_t>(outStride));
    } else {
      ConvertRow(period, band + vr * stride, j.type, OutBytes(j.type), 0, 0, j.tileW, vw, j.tileW);
      i64 at = 0, from = phase;
      while (at < outStride) {
        i64 k = std::min(periodBytes - from, outStride - at);
        std::memcpy(o + at, period + from, static_cast<std::size_t>(k));
        at += k;
        from = 0;
      }
      converted = vr;
    }
    if (++held == fit || y == yb) {
      rec.height = static_cast<std::int32_t>(held);
      dc->DrawImage(dc, xa, static_cast<std::int32_t>(first), &rec, kRopCopy, 0);
      first = y + 1;
      held = 0;
    }
  }
}

// The destinations of a prepared band: the image's own, or every tile of a
// scaled image that meets the destination.
void DrawPrepared(DeviceCONTEXT* dc, const std::uint8_t* band, std::int32_t stride, i64 vc0, std::int32_t cols,
                  i64 vr0, std::int32_t rows, std::uint8_t* out, std::uint32_t outBytes) {
  const ImageJOB& j = g_job;
  const bool turned = (j.prep & kPrepTranspose) != 0;
  const i64 vw = turned ? j.height : j.width, vh = turned ? j.width : j.height;
  if (!j.scaled) {
    DrawStrip(dc, band, stride, vc0, cols, vr0, rows, vw, vh, j.dstX, j.dstY, j.dstW, j.dstH, j.area, out,
              outBytes);
    return;
  }
  auto tile = [&](i64 left, i64 top) {
    RECT clip{static_cast<LONG>(std::max<i64>(left, j.area.left)), static_cast<LONG>(std::max<i64>(top, j.area.top)),
              static_cast<LONG>(std::min<i64>(left + j.tileW - 1, j.area.right)),
              static_cast<LONG>(std::min<i64>(top + j.tileH - 1, j.area.bottom))};
    if (clip.left > clip.right || clip.top > clip.bottom) return;
    DrawStrip(dc, band, stride, vc0, cols, vr0, rows, vw, vh, left, top, j.tileW, j.tileH, clip, out, outBytes);
  };
  if (j.shiftY == 0) {
    // Whole rows repeat one converted tile width across the destination;
    // a tile too wide for the scratch beside a destination row is drawn
    // tile by tile instead, each converting only what shows of it.
    const i64 period = static_cast<i64>(j.tileW) * RecordRowBytes(j.type, 1);
    const i64 shown = RecordRowBytes(j.type, j.area.right - j.area.left + 1);
    const bool wholeRows = vc0 == 0 && cols == vw && j.type != kJobMono && period + shown <= outBytes;
    for (i64 ty = FloorDiv(j.area.top - j.originY, j.tileH);; ++ty) {
      i64 top = j.originY + ty * j.tileH;
      if (top > j.area.bottom) break;
      i64 rowX = j.originX + Mod(ty * j.shiftX, j.tileW);
      if (wholeRows) {
        DrawTileRow(dc, band, stride, vr0, rows, vw, vh, rowX, top, out, outBytes);
        continue;
      }
      for (i64 tx = FloorDiv(j.area.left - rowX, j.tileW);; ++tx) {
        i64 left = rowX + tx * j.tileW;
        if (left > j.area.right) break;
        tile(left, top);
      }
    }
  } else {
    for (i64 tx = FloorDiv(j.area.left - j.originX, j.tileW);; ++tx) {
      i64 left = j.originX + tx * j.tileW;
      if (left > j.area.right) break;
      i64 colY = j.originY + Mod(tx * j.shiftY, j.tileH);
      for (i64 ty = FloorDiv(j.area.top - colY, j.tileH);; ++ty) {
        i64 top = colY + ty * j.tileH;
        if (top > j.area.bottom) break;
        tile(left, top);
      }
    }
  }
}

// The general placement's step tables. The x edge (first corner to second):
// one byte per step along its major axis, 1 (x major) or 2 (y major) for a
// step along the major axis alone, 3 for a diagonal step. The y edge (first
// corner to fourth): the offsets of a four-connected path from (0, 0) to its
// end, |dx| + |dy| + 1 points; where the minor coordinate steps, both points
// of that major position, the one before the minor step first.
void BuildStepTables(ImageJOB& j, POINT a, POINT b) {
  const i64 adx = std::llabs(a.x), ady = std::llabs(a.y);
  const bool xMajor = adx >= ady;
  const i64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  i64 d = 2 * minor - major;
  for (i64 i = 0; i < major; ++i) {
    if (d < 0) {
      j.xSteps[i] = xMajor ? 1 : 2;
      d += 2 * minor;
    } else {
      j.xSteps[i] = 3;
      d += 2 * minor - 2 * major;
    }
  }
  j.xStepCount = static_cast<std::int32_t>(major);
  const i64 bdx = std::llabs(b.x), bdy = std::llabs(b.y);
  const bool yxMajor = bdx >= bdy;
  const i64 bMajor = yxMajor ? bdx : bdy, bMinor = yxMajor ? bdy : bdx;
  const std::int32_t sx = b.x < 0 ? -1 : 1, sy = b.y < 0 ? -1 : 1;
  POINT p{0, 0};
  std::int32_t n = 0;
  j.yPath[n++] = p;
  d = 2 * bMinor - bMajor;
  for (i64 i = 0; i < bMajor; ++i) {
    if (yxMajor) p.x += sx;
    else p.y += sy;
    if (d < 0) {
      d += 2 * bMinor;
    } else {
      j.yPath[n++] = p;
      if (yxMajor) p.y += sy;
      else p.x += sx;
      d += 2 * bMinor - 2 * bMajor;
    }
    j.yPath[n++] = p;
  }
  j.yPathCount = n;
}

// The edge walkers: each edge of the parallelogram, stepped along its table,
// widens the span of every row of the area it passes.
void WalkEdges(ImageJOB& j, POINT p0, POINT a, POINT b) {
  const std::int32_t rows = j.area.bottom - j.area.top + 1;
  for (std::int32_t r = 0; r < rows; ++r) {
    j.spanLo[r] = INT32_MAX;
    j.spanHi[r] = INT32_MIN;
  }
  auto mark = [&](i64 x, i64 y) {
    if (y < j.area.top || y > j.area.bottom) return;
    auto r = static_cast<std::size_t>(y - j.area.top);
    auto cx = static_cast<std::int32_t>(std::clamp<i64>(x, INT32_MIN + 1, INT32_MAX - 1));
    j.spanLo[r] = std::min(j.spanLo[r], cx);
    j.spanHi[r] = std::max(j.spanHi[r], cx);
  };
  const bool xMajor = std::llabs(a.x) >= std::llabs(a.y);
  const i64 sx = a.x < 0 ? -1 : 1, sy = a.y < 0 ? -1 : 1;
  auto walkX = [&](i64 x, i64 y) {
    mark(x, y);
    for (std::int32_t i = 0; i < j.xStepCount; ++i) {
      std::uint8_t st = j.xSteps[i];
      if (st == 3 || (st == 1 && xMajor)) x += sx;
      if (st == 3 || (st == 2 && !xMajor)) y += sy;
      mark(x, y);
    }
  };
  auto walkY = [&](i64 x, i64 y) {
    for (std::int32_t i = 0; i < j.yPathCount; ++i) mark(x + j.yPath[i].x, y + j.yPath[i].y);
  };
  walkX(p0.x, p0.y);
  walkX(static_cast<i64>(p0.x) + b.x, static_cast<i64>(p0.y) + b.y);
  walkY(p0.x, p0.y);
  walkY(static_cast<i64>(p0.x) + a.x, static_cast<i64>(p0.y) + a.y);
}

// The span of device row y that shows image rows [vFirst, vEnd): the walkers'
// span cut to where the row's image points lie in those rows.
bool BandSpan(std::int32_t y, double vFirst, double vEnd, std::int32_t* xa, std::int32_t* xb) {
  const ImageJOB& j = g_job;
  if (y < j.area.top || y > j.area.bottom) return false;
  auto r = static_cast<std::size_t>(y - j.area.top);
  double lo = std::max(j.spanLo[r], j.area.left), hi = std::min(j.spanHi[r], j.area.right);
  if (lo > hi) return false;
  // from <= va x + b < to
  const double a = j.va, b = j.vb * y + j.vc;
  if (std::fabs(a) < 1e-12) {
    if (b < vFirst || b >= vEnd) return false;
  } else {
    double x1 = (vFirst - b) / a, x2 = (vEnd - b) / a;
    if (a > 0) {
      if (vFirst > -1e300) lo = std::max(lo, std::ceil(x1));
      if (vEnd < 1e300) hi = std::min(hi, std::ceil(x2) - 1);
    } else {
      if (vEnd < 1e300) lo = std::max(lo, std::floor(x2) + 1);
      if (vFirst > -1e300) hi = std::min(hi, std::floor(x1));
    }
  }
  if (lo > hi) return false;
  *xa = static_cast<std::int32_t>(lo);
  *xb = static_cast<std::int32_t>(hi);
  return true;
}

inline bool IsKey(const std::uint8_t* p) { return (p[0] & p[1] & p[2]) == 0xFF; }

// General placement: each device row's pixels whose image row lies in the
// band, stepped through the image in 8.24 fixed point along the row.
void DrawGeneralBand(DeviceCONTEXT* dc, const std::uint8_t* src, std::int32_t stride, std::int32_t r0,
                     std::int32_t rows) {
  const ImageJOB& j = g_job;
  // Device rows the band's part of the parallelogram can reach.
  double ys[4];
  for (int k = 0; k < 4; ++k) {
    double u = (k & 1) ? 1.0 : 0.0, v = ((k & 2) ? r0 + rows : r0) / static_cast<double>(j.height);
    ys[k] = j.cy + u * j.e1y + v * j.e2y;
  }
  // The walkers' pixels may lie a little beyond the exact parallelogram: the
  // first and last bands take what lies before and after them.
  const double vFirst = r0 == j.firstBandRow ? -1e301 : r0;
  const double vEnd = r0 + rows > j.lastRow ? 1e301 : r0 + rows;
  i64 top = j.area.top, bottom = j.area.bottom;
  if (r0 != j.firstBandRow && r0 + rows <= j.lastRow) {
    top = std::max<i64>(top, static_cast<i64>(std::floor(*std::min_element(ys, ys + 4))) - 1);
    bottom = std::min<i64>(bottom, static_cast<i64>(std::ceil(*std::max_element(ys, ys + 4))) + 1);
  }
  const i64 maxRun = j.halfBytes / 3;
  ImageRECORD rec;
  rec.height = 1;
  rec.kind = kImage24;
  rec.rows = j.half[1];
  ImageTransparentOn = 1;
  ImageTransparentOp = 1;
  ImageKeyByte = 0xFF;
  constexpr double kOne = 16777216.0;
  for (i64 y = top; y <= bottom; ++y) {
    std::int32_t xa, xb;
    if (!BandSpan(static_cast<std::int32_t>(y), vFirst, vEnd, &xa, &xb)) continue;
    xb = static_cast<std::int32_t>(std::min<i64>(xb, xa + maxRun - 1));
    i64 u = std::llround((j.ua * xa + j.ub * y + j.uc) * kOne), du = std::llround(j.ua * kOne);
    i64 v = std::llround((j.va * xa + j.vb * y + j.vc) * kOne), dv = std::llround(j.va * kOne);
    std::uint8_t* o = j.half[1];
    for (std::int32_t x = xa; x <= xb; ++x, o += 3, u += du, v += dv) {
      i64 su = std::clamp<i64>(u >> 24, j.firstCol, j.lastCol) - j.firstCol;
      i64 sv = std::clamp<i64>(v >> 24, r0, r0 + rows - 1) - r0;
      FetchPixel(src + sv * stride, su, o);
    }
    // Key pixels (white) are left out, so the cleared parallelogram shows
    // there; the runs between them go out with the transparent op.
    const std::uint8_t* row = j.half[1];
    std::int32_t x = xa;
    while (x <= xb) {
      while (x <= xb && IsKey(row + static_cast<std::size_t>(x - xa) * 3)) ++x;
      std::int32_t run = x;
      while (x <= xb && !IsKey(row + static_cast<std::size_t>(x - xa) * 3)) ++x;
      if (x == run) break;
      rec.width = x - run;
      rec.bytesPerRow = rec.width * 3;
      rec.rows = row + static_cast<std::size_t>(run - xa) * 3;
      dc->DrawImage(dc, run, static_cast<std::int32_t>(y), &rec, 1, 0);
    }
  }
  ImageTransparentOn = 0;
  ImageTransparentOp = 0;
  ImageKeyByte = 0;
}

// The window of turned columns lives apart from the scratch block when it
// can: the block's halves hold only a few dozen columns of a wide picture,
// and short rows are slow to draw. Kept from job to job.
constexpr std::size_t kTurnedWindowBytes = 0x40000;
std::uint8_t* g_turnedWindow = nullptr;
std::size_t g_turnedWindowBytes = 0;

std::uint8_t* TurnedWindow(std::size_t bytes) {
  if (bytes > g_turnedWindowBytes) {
    void* grown = std::realloc(g_turnedWindow, bytes);
    if (grown == nullptr) return nullptr;
    g_turnedWindow = static_cast<std::uint8_t*>(grown);
    g_turnedWindowBytes = bytes;
  }
  return g_turnedWindow;
}

// Draws the turned columns that wait in the window.
void FlushTurned(DeviceCONTEXT* dc) {
  ImageJOB& j = g_job;
  if (!j.active || j.turnedLo >= j.turnedHi) return;
  const i64 lo = j.turnedLo, hi = j.turnedHi;
  j.turnedLo = j.turnedHi = 0;
  const std::int32_t bandType = j.type;
  j.type = j.turnedType;
  DrawPrepared(dc, j.windowAt + (lo - j.window) * PixelBytes(j.turnedType), j.turnedStride, lo,
               static_cast<std::int32_t>(hi - lo), j.turnedU0, j.lastCol - j.firstCol + 1, j.turnedOut,
               j.turnedOutBytes);
  j.type = bandType;
}

// Ends the job, drawing what waits of it first when it draws on dc.
void EndJobOn(DeviceCONTEXT* dc) {
  if (g_job.dc == dc) FlushTurned(dc);
  EndJob();
}

// Whether a band must be changed in place before it is drawn: reversed pixels
// (a turned band that is also mirrored in x is mirrored by the transpose
// itself, its rows written from the last up, except one-bit bands) or
// reversed rows.
bool PreparedInPlace(const ImageJOB& j) {
  const bool foldMirror = (j.prep & kPrepTranspose) && (j.prep & kPrepMirrorX) && j.type != kJobMono;
  return j.code != -1 && (((j.prep & kPrepMirrorX) && !foldMirror) || (j.prep & kPrepMirrorY));
}

// Draws one band of source rows: the caller's rows in the first half of the
// scratch block, or (own) rows that stay where the caller keeps them, which
// are only read.
void DrawBand(DeviceCONTEXT* dc, std::int32_t rowsHeld, std::int32_t stride, const std::uint8_t* own = nullptr) {
  ImageJOB& j = g_job;
  if (!j.active || rowsHeld <= 0 || stride <= 0 || j.nextRow > j.lastRow) return;
  const std::int32_t cols = j.lastCol - j.firstCol + 1;
  if (stride < RowBytes(j.type, cols)) return;
  if (own != nullptr && PreparedInPlace(j)) {
    // Rows to be reversed in place go through the band buffer.
    const std::int32_t fit = static_cast<std::int32_t>(std::min<i64>(j.halfBytes / stride, INT32_MAX));
    if (fit < 1) return;
    for (i64 k = 0; k < rowsHeld && j.nextRow <= j.lastRow; k += fit) {
      // Never more rows than the job still takes: those are all that are read.
      const auto n = static_cast<std::int32_t>(std::min<i64>({fit, rowsHeld - k, j.lastRow - j.nextRow + 1}));
      std::memcpy(j.half[0], own + static_cast<std::size_t>(k) * stride,
                  static_cast<std::size_t>(n - 1) * stride + static_cast<std::size_t>(RowBytes(j.type, cols)));
      DrawBand(dc, n, stride);
    }
    return;
  }
  // Never read past the band buffer the caller was given.
  rowsHeld = static_cast<std::int32_t>(
      std::min<i64>({rowsHeld, own != nullptr ? INT32_MAX : j.halfBytes / stride, j.lastRow - j.nextRow + 1}));
  if (rowsHeld <= 0) return;
  const std::int32_t r0 = j.nextRow;
  j.nextRow += rowsHeld;
  const std::uint8_t* src = own != nullptr ? own : j.half[0];
  if (j.code == -1) {
    DrawGeneralBand(dc, src, stride, r0, rowsHeld);
    return;
  }
  const bool foldMirror = (j.prep & kPrepTranspose) && (j.prep & kPrepMirrorX) && j.type != kJobMono;
  // The in-place preparations (never of the caller's own rows, see above).
  if ((j.prep & kPrepMirrorX) && !foldMirror)
    for (std::int32_t k = 0; k < rowsHeld; ++k)
      ReverseRowPixels(j.half[0] + static_cast<std::size_t>(k) * stride, j.type, cols);
  if (j.prep & kPrepMirrorY) ReverseRowOrder(j.half[0], stride, rowsHeld);
  // Where the band lies in the mirrored image.
  const i64 u0 = (j.prep & kPrepMirrorX) ? j.width - 1 - j.lastCol : j.firstCol;
  const i64 v0 = (j.prep & kPrepMirrorY) ? j.height - r0 - rowsHeld : r0;
  if (!(j.prep & kPrepTranspose)) {
    DrawPrepared(dc, src, stride, u0, cols, v0, rowsHeld, j.half[1], j.halfBytes);
    return;
  }
  // Turned: the band goes over in strips of source rows, each transposed into
  // the front of the second half, the converted rows behind it.
  // For a device that takes 32-bit records the transpose widens the pixels
  // too, and the strips go on as four-byte pixels.
  const std::int32_t bandType = j.type;
  const bool widen = j.out32 && (bandType == kJobRgb24 || bandType == kJobPalette8 || bandType == kJobGrey8);
  const std::int32_t tType = widen ? kJobRgb32 : bandType;
  const std::uint32_t tBytes = j.halfBytes / 2;
  i64 strip = tType == kJobMono ? (tBytes / cols) * 8 : tBytes / (static_cast<i64>(cols) * PixelBytes(tType));
  if (strip < 1) return;
  if (tType != kJobMono) {
    // Each strip's columns join the window when they continue the columns
    // waiting there (bands come in order, so the columns grow rightwards, or
    // leftwards when the rows are reversed) and fit; otherwise the window
    // is drawn and starts again with them.
    const i64 pixel = PixelBytes(tType);
    if (j.windowAt == nullptr) {
      // Room for every column of the picture, up to the window's size;
      // without it the front of the second half serves.
      const i64 want = std::min<i64>(static_cast<i64>(kTurnedWindowBytes), cols * pixel * j.height);
      std::uint8_t* apart = want > static_cast<i64>(tBytes) ? TurnedWindow(static_cast<std::size_t>(want)) : nullptr;
      j.windowAt = apart != nullptr ? apart : j.half[1];
      j.windowStrip = apart != nullptr ? want / (cols * pixel) : strip;
      j.turnedOut = apart != nullptr ? j.half[1] : j.half[1] + tBytes;
      j.turnedOutBytes = apart != nullptr ? j.halfBytes : j.halfBytes - tBytes;
    }
    strip = j.windowStrip;
    const bool leftwards = (j.prep & kPrepMirrorY) != 0;
    for (std::int32_t s = 0; s < rowsHeld; s += static_cast<std::int32_t>(strip)) {
      auto k = static_cast<std::int32_t>(std::min<i64>(strip, rowsHeld - s));
      const i64 c = v0 + s;
      const bool joins = leftwards ? c + k == j.turnedLo && c >= j.window
                                   : c == j.turnedHi && c + k <= j.window + strip;
      if (j.turnedLo < j.turnedHi && !joins) FlushTurned(dc);
      if (j.turnedLo >= j.turnedHi) {
        j.window = leftwards ? std::max<i64>(c + k - strip, 0) : c;
        j.turnedLo = j.turnedHi = c;
        j.turnedType = tType;
        j.turnedStride = static_cast<std::int32_t>(strip * pixel);
        j.turnedU0 = u0;
      }
      std::uint8_t* at = j.windowAt + (c - j.window) * pixel;
      std::uint8_t* to = foldMirror ? at + static_cast<std::size_t>(cols - 1) * j.turnedStride : at;
      const std::int32_t toStride = foldMirror ? -j.turnedStride : j.turnedStride;
      if (widen)
        TransposeBandTo32(to, toStride, src + static_cast<std::size_t>(s) * stride, stride, bandType, cols, k,
                          j.recordPalette);
      else
        TransposeBand(to, toStride, src + static_cast<std::size_t>(s) * stride, stride, bandType, cols, k);
      j.turnedLo = std::min(j.turnedLo, c);
      j.turnedHi = std::max(j.turnedHi, c + k);
    }
    if (j.nextRow > j.lastRow) FlushTurned(dc);
    return;
  }
  for (std::int32_t s = 0; s < rowsHeld; s += static_cast<std::int32_t>(strip)) {
    auto k = static_cast<std::int32_t>(std::min<i64>(strip, rowsHeld - s));
    std::int32_t tStride = RowBytes(tType, k);
    std::uint8_t* to = foldMirror ? j.half[1] + static_cast<std::size_t>(cols - 1) * tStride : j.half[1];
    const std::int32_t toStride = foldMirror ? -tStride : tStride;
    if (widen)
      TransposeBandTo32(to, toStride, src + static_cast<std::size_t>(s) * stride, stride, bandType, cols, k,
                        j.recordPalette);
    else
      TransposeBand(to, toStride, src + static_cast<std::size_t>(s) * stride, stride, bandType, cols, k);
    j.type = tType;
    DrawPrepared(dc, j.half[1], tStride, v0 + s, k, u0, cols, j.half[1] + tBytes, j.halfBytes - tBytes);
    j.type = bandType;
  }
}

}  // namespace

std::int32_t ImageJobPlacement() { return g_job.active ? g_job.code : -2; }

void ResetImageJob() {
  EndJob();
  std::free(g_turnedWindow);
  g_turnedWindow = nullptr;
  g_turnedWindowBytes = 0;
}

void RgbRowsToGrey(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t srcSkip,
                   std::int32_t dstSkip, std::int32_t rows) {
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = src + static_cast<std::size_t>(x) * 3;
      dst[x] = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0] + 127) >> 8);
    }
    src += srcSkip;
    dst += dstSkip;
  }
}

int DeviceCONTEXT::BeginMappedImage(const RECT* rect, RECT* srcRect, const FixedXFORM* xf, std::int32_t pixelType,
                                    const std::uint32_t* palette, void* bandRequest) {
  EndJobOn(this);
  if (rect == nullptr || srcRect == nullptr || pixelType < kJobMono || pixelType > kJobRgb32) return 0;
  if (pixelType == kJobPalette8 && palette == nullptr) return 0;
  i64 wide = static_cast<i64>(srcRect->right) - srcRect->left + 1, high = static_cast<i64>(srcRect->bottom) - srcRect->top + 1;
  if (wide <= 0 || high <= 0 || wide > INT32_MAX / 8 || high > INT32_MAX / 8 || srcRect->left < 0 || srcRect->top < 0)
    return 0;
  const auto w = static_cast<std::int32_t>(wide), h = static_cast<std::int32_t>(high);
  // The rectangle's corners: first, second (along the image's x), fourth (along
  // its y); the third follows from them, so the shape is a parallelogram.
  POINT c[3] = {{rect->left, rect->top}, {rect->right, rect->top}, {rect->left, rect->bottom}};
  ApplyFixedXform(c, 3, xf);
  int outer = BeginDraw(this);
  if (outer && transformState != 0 && mappingActive) TransformPoints(c, world, 3);
  // Mapped wide: 24.8 device units in 32 bits end 8,388,608 pixels out, and
  // a corner clamped there on its own would turn and stretch the picture.
  WidePOINT m[3];
  MapPointsWide(this, c, m, 3);
  EndDraw(this);
  // Pixel centres lie on whole 24.8 values; an edge starts half a pixel before.
  double x0 = static_cast<double>(m[0].x) / 256.0 - 0.5, y0 = static_cast<double>(m[0].y) / 256.0 - 0.5;
  double e1x = static_cast<double>(m[1].x - m[0].x) / 256.0, e1y = static_cast<double>(m[1].y - m[0].y) / 256.0;
  double e2x = static_cast<double>(m[2].x - m[0].x) / 256.0, e2y = static_cast<double>(m[2].y - m[0].y) / 256.0;
  double det = e1x * e2y - e2x * e1y;
  if (std::fabs(det) < 1e-9) return 0;
  RECT vis;
  GetClipBox(&vis, 0);

  ImageJOB& j = g_job;
  j.type = pixelType;
  j.out32 = image32Records;
  j.dc = this;
  j.width = w;
  j.height = h;
  if (pixelType == kJobPalette8) std::memcpy(g_jobColours, palette, sizeof g_jobColours);
  if (e1y == 0 && e2x == 0) j.code = (e1x < 0 ? 1 : 0) | (e2y < 0 ? 2 : 0);
  else if (e1x == 0 && e2y == 0) j.code = 4 | (e1y < 0 ? 1 : 0) | (e2x < 0 ? 2 : 0);
  else j.code = -1;

  if (j.code >= 0) {
    const bool turned = j.code >= 4;
    j.prep = (j.code & 3) | (turned ? kPrepTranspose : 0);
    double ex = turned ? e2x : e1x, ey = turned ? e1y : e2y;
    // Pixels whose centres lie inside the rectangle.
    double left = std::min(x0, x0 + ex), top = std::min(y0, y0 + ey);
    double xa = std::ceil(left), xe = std::ceil(left + std::fabs(ex));
    double ya = std::ceil(top), ye = std::ceil(top + std::fabs(ey));
    if (!(xe - xa >= 1 && ye - ya >= 1 && xa > -1e9 && xe < 1e9 && ya > -1e9 && ye < 1e9)) {
      g_job = ImageJOB{};
      return 0;
    }
    j.dstX = static_cast<std::int32_t>(xa);
    j.dstY = static_cast<std::int32_t>(ya);
    j.dstW = static_cast<std::int32_t>(xe - xa);
    j.dstH = static_cast<std::int32_t>(ye - ya);
    j.area = RECT{std::max(j.dstX, vis.left), std::max(j.dstY, vis.top),
                  std::min(j.dstX + j.dstW - 1, vis.right), std::min(j.dstY + j.dstH - 1, vis.bottom)};
    if (j.area.left > j.area.right || j.area.top > j.area.bottom) {
      g_job = ImageJOB{};
      return 0;
    }
    // The source pixels of the visible destination, in the prepared image's
    // columns and rows, then back to the image's own.
    const i64 vw = turned ? h : w, vh = turned ? w : h;
    i64 c0 = SourceIndex(j.area.left - j.dstX, vw, j.dstW), c1 = SourceIndex(j.area.right - j.dstX, vw, j.dstW);
    i64 r0 = SourceIndex(j.area.top - j.dstY, vh, j.dstH), r1 = SourceIndex(j.area.bottom - j.dstY, vh, j.dstH);
    i64 u0 = turned ? r0 : c0, u1 = turned ? r1 : c1, v0 = turned ? c0 : r0, v1 = turned ? c1 : r1;
    if (j.prep & kPrepMirrorX) std::tie(u0, u1) = std::pair<i64, i64>(w - 1 - u1, w - 1 - u0);
    if (j.prep & kPrepMirrorY) std::tie(v0, v1) = std::pair<i64, i64>(h - 1 - v1, h - 1 - v0);
    j.firstCol = static_cast<std::int32_t>(u0);
    j.lastCol = static_cast<std::int32_t>(u1);
    j.nextRow = static_cast<std::int32_t>(v0);
    j.lastRow = static_cast<std::int32_t>(v1);
  } else {
    double xs[4] = {x0, x0 + e1x, x0 + e2x, x0 + e1x + e2x}, ys[4] = {y0, y0 + e1y, y0 + e2y, y0 + e1y + e2y};
    double bl = std::max<double>(std::floor(*std::min_element(xs, xs + 4)), vis.left);
    double bt = std::max<double>(std::floor(*std::min_element(ys, ys + 4)), vis.top);
    double br = std::min<double>(std::ceil(*std::max_element(xs, xs + 4)), vis.right);
    double bb = std::min<double>(std::ceil(*std::max_element(ys, ys + 4)), vis.bottom);
    if (bl > br || bt > bb) {
      g_job = ImageJOB{};
      return 0;
    }
    j.area = RECT{static_cast<LONG>(bl), static_cast<LONG>(bt), static_cast<LONG>(br), static_cast<LONG>(bb)};
    j.cx = x0;
    j.cy = y0;
    j.e1x = e1x;
    j.e1y = e1y;
    j.e2x = e2x;
    j.e2y = e2y;
    // Image point of the pixel centre (X, Y): the inverse of the edges.
    double i0 = e2y / det, i1 = -e2x / det, i2 = -e1y / det, i3 = e1x / det;
    j.ua = i0 * w;
    j.ub = i1 * w;
    j.uc = -(i0 * x0 + i1 * y0) * w;
    j.va = i2 * h;
    j.vb = i3 * h;
    j.vc = -(i2 * x0 + i3 * y0) * h;
    if (pixelType == kJobPalette8) {
      // The brightest entry becomes the key: its pixels leave the cleared
      // background showing.
      int best = 0, bestSum = -1;
      for (int i = 0; i < 256; ++i) {
        int sum = static_cast<int>(((g_jobColours[i] >> 16) & 0xFF) + ((g_jobColours[i] >> 8) & 0xFF) + (g_jobColours[i] & 0xFF));
        if (sum > bestSum) bestSum = sum, best = i;
      }
      g_jobColours[best] = 0xFFFFFFFFu;
    }
    // The image pixels that can show: every side of the source rectangle is
    // moved in while the part beyond it stays outside the visible box, found
    // from the box corners' image points (the map is affine).
    double umin = w, umax = -1, vmin = h, vmax = -1;
    for (double y : {bt, bb})
      for (double x : {bl, br}) {
        double u = j.ua * x + j.ub * y + j.uc, v = j.va * x + j.vb * y + j.vc;
        umin = std::min(umin, u), umax = std::max(umax, u);
        vmin = std::min(vmin, v), vmax = std::max(vmax, v);
      }
    j.firstCol = static_cast<std::int32_t>(std::clamp(std::floor(umin) - 1, 0.0, w - 1.0));
    j.lastCol = static_cast<std::int32_t>(std::clamp(std::floor(umax) + 1, 0.0, w - 1.0));
    j.nextRow = static_cast<std::int32_t>(std::clamp(std::floor(vmin) - 1, 0.0, h - 1.0));
    j.lastRow = static_cast<std::int32_t>(std::clamp(std::floor(vmax) + 1, 0.0, h - 1.0));
  }
  // One-bit rows stay whole bytes.
  if (pixelType == kJobMono) j.firstCol &= ~7;
  const std::int32_t left = srcRect->left, top = srcRect->top;
  srcRect->left = left + j.firstCol;
  srcRect->right = left + j.lastCol;
  srcRect->top = top + j.nextRow;
  srcRect->bottom = top + j.lastRow;

  if (!TakeJobScratch(this, bandRequest, j.code == -1 ? 1 : (j.code >= 4 ? 2 : 0))) {
    g_job = ImageJOB{};
    return 0;
  }
  if (j.code == -1) {
    // The step tables and the rows' spans in one block; without it the job
    // ends at once.
    // The walkers run half a pixel inside the parallelogram's corners, so
    // that their outline is the outermost pixels the image covers.
    auto corner = [&](double s, double t) {
      double x = x0 + e1x * s + e2x * t, y = y0 + e1y * s + e2y * t;
      return POINT{static_cast<LONG>(std::clamp(std::floor(x + 0.5), -1e9, 1e9)),
                   static_cast<LONG>(std::clamp(std::floor(y + 0.5), -1e9, 1e9))};
    };
    const double s0 = std::min(0.5, 0.5 / std::hypot(e1x, e1y)), t0 = std::min(0.5, 0.5 / std::hypot(e2x, e2y));
    const POINT p0 = corner(s0, t0), p1 = corner(1 - s0, t0), p3 = corner(s0, 1 - t0);
    const POINT a{p1.x - p0.x, p1.y - p0.y}, b{p3.x - p0.x, p3.y - p0.y};
    const i64 xCount = std::max(std::llabs(a.x), std::llabs(a.y));
    const i64 yCount = std::llabs(b.x) + std::llabs(b.y) + 1;
    const i64 rows = static_cast<i64>(j.area.bottom) - j.area.top + 1;
    const i64 bytes = yCount * static_cast<i64>(sizeof(POINT)) + 2 * rows * 4 + xCount + 8;
    j.tables = bytes < (i64{1} << 31) ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    if (j.tables == nullptr) {
      EndJob();
      return 0;
    }
    j.yPath = static_cast<POINT*>(j.tables);
    j.spanLo = reinterpret_cast<std::int32_t*>(j.yPath + yCount);
    j.spanHi = j.spanLo + rows;
    j.xSteps = reinterpret_cast<std::uint8_t*>(j.spanHi + rows);
    BuildStepTables(j, a, b);
    WalkEdges(j, p0, a, b);
    j.firstBandRow = j.nextRow;
    // Cleared row by row over the pixels the image will cover, so that its
    // key-coloured pixels show white.
    const std::uint32_t white = ClearColour(this);
    for (std::int32_t y = j.area.top; y <= j.area.bottom; ++y) {
      std::int32_t xa, xb;
      if (BandSpan(y, -1e301, 1e301, &xa, &xb)) HLine(this, xa, xb, y, kRopCopy, white);
    }
  }
  return 1;
}

void DeviceCONTEXT::MappedImageRows(std::int32_t rowsHeld, std::int32_t stride) { DrawBand(this, rowsHeld, stride); }

void MappedImageRowsFrom(DeviceCONTEXT* dc, const std::uint8_t* rows, std::int32_t rowsHeld, std::int32_t stride) {
  if (dc != nullptr && rows != nullptr) DrawBand(dc, rowsHeld, stride, rows);
}

void ScaledImageRowsFrom(DeviceCONTEXT* dc, const std::uint8_t* rows, std::int32_t rowsHeld, std::int32_t stride) {
  MappedImageRowsFrom(dc, rows, rowsHeld, stride);
}

int DeviceCONTEXT::BeginScaledImage(const void* placement, RECT* image, std::int32_t pixelType,
                                    const std::uint32_t* palette, void* bandRequest) {
  EndJobOn(this);
  if (placement == nullptr || image == nullptr || pixelType < kJobMono || pixelType > kJobRgb32) return 0;
  if (pixelType == kJobPalette8 && palette == nullptr) return 0;
  const auto* place = static_cast<const TilePLACEMENT*>(placement);
  i64 wide = static_cast<i64>(image->right) + 1, high = static_cast<i64>(image->bottom) + 1;
  if (wide <= 0 || high <= 0 || wide > INT32_MAX / 8 || high > INT32_MAX / 8) return 0;
  POINT d[2] = {{place->dest.left, place->dest.top}, {place->dest.right, place->dest.bottom}};
  LPtoDP(d, 2);
  RECT vis;
  GetClipBox(&vis, 0);
  std::int32_t left = std::min(d[0].x, d[1].x), right = std::max(d[0].x, d[1].x);
  std::int32_t top = std::min(d[0].y, d[1].y), bottom = std::max(d[0].y, d[1].y);
  RECT box{std::max(left, vis.left), std::max(top, vis.top), std::min(right, vis.right), std::min(bottom, vis.bottom)};
  if (box.left > box.right || box.top > box.bottom) return 0;
  ImageJOB& j = g_job;
  j.scaled = true;
  j.code = 0;
  j.type = pixelType;
  j.out32 = image32Records;
  j.dc = this;
  j.width = static_cast<std::int32_t>(wide);
  j.height = static_cast<std::int32_t>(high);
  j.area = box;
  if (pixelType == kJobPalette8) std::memcpy(g_jobColours, palette, sizeof g_jobColours);
  // The device's quarter turns: 1 reverses the rows and transposes, 2
  // reverses both ways, 3 reverses the pixels and transposes.
  static const int kPrepOfTurn[4] = {0, kPrepMirrorY | kPrepTranspose, kPrepMirrorX | kPrepMirrorY,
                                     kPrepMirrorX | kPrepTranspose};
  const int turn = imageOrientation & 3;
  j.prep = kPrepOfTurn[turn];
  const bool odd = (turn & 1) != 0;
  j.tileW = std::max(ScaleLengthX(this, odd ? place->tileHeight : place->tileWidth), 1);
  j.tileH = std::max(ScaleLengthY(this, odd ? place->tileWidth : place->tileHeight), 1);
  auto fraction = [](std::int32_t size, std::int32_t f) {
    i64 v = (static_cast<i64>(size) * f) >> 14;
    return v < 0 || v >= size ? 0 : static_cast<std::int32_t>(v);
  };
  std::int32_t ox = fraction(j.tileW, odd ? place->originY : place->originX);
  std::int32_t oy = fraction(j.tileH, odd ? place->originX : place->originY);
  j.shiftX = fraction(j.tileW, odd ? place->shiftY : place->shiftX);
  j.shiftY = fraction(j.tileH, odd ? place->shiftX : place->shiftY);
  // Turned tiles are laid from the far edge, so their shifts run backwards.
  if (turn == 1 || turn == 2) {
    j.originX = right - ox - j.tileW + 1;
    j.shiftX = j.tileW - j.shiftX;
  } else {
    j.originX = left + ox;
  }
  if (turn == 2 || turn == 3) {
    j.originY = bottom - oy - j.tileH + 1;
    if (j.shiftY != 0) j.shiftY = j.tileH - j.shiftY;
  } else {
    j.originY = top + oy;
  }
  j.nextRow = 0;
  j.lastRow = j.height - 1;
  j.firstCol = 0;
  j.lastCol = j.width - 1;
  if (!TakeJobScratch(this, bandRequest, 0)) {
    g_job = ImageJOB{};
    return 0;
  }
  return 1;
}

void DeviceCONTEXT::ScaledImageRows(std::int32_t rowsHeld, std::int32_t stride) { DrawBand(this, rowsHeld, stride); }

void DeviceCONTEXT::EndMappedImage() { EndJobOn(this); }

void DeviceCONTEXT::TilePicture(const RECT* area, const RECT* srcRect, TileCallbackFn callback, void* user) {
  if (area == nullptr || srcRect == nullptr || callback == nullptr) return;
  const auto* place = reinterpret_cast<const TilePLACEMENT*>(area);
  RECT bound;
  if (bitsPerPixel != 0) {
    POINT d[2] = {{area->left, area->top}, {area->right, area->bottom}};
    LPtoDP(d, 2);
    RECT vis;
    GetClipBox(&vis, 0);
    std::int32_t l = std::min(d[0].x, d[1].x), r = std::max(d[0].x, d[1].x);
    std::int32_t t = std::min(d[0].y, d[1].y), b = std::max(d[0].y, d[1].y);
    if (r < vis.left || l > vis.right || b < vis.top || t > vis.bottom) return;
    std::uint32_t white = (bitsPerPixel == 1 && (flags & 0x0009) == 0x0009) ? 0xFFFFFFFFu : 0xFFFFFFu;
    DeviceINFO::FillRect(this, vis.left, vis.top, vis.right, vis.bottom, kRopCopy, white);
    GetClipBox(&bound, 3);
  } else {
    std::uint32_t white = 0xFFFFFFu;
    FillRect(area->left, area->top, area->right, area->bottom, kRopCopy, white, 0);
    bound = *area;
  }
  std::int32_t tw = std::max(place->tileWidth, 1), th = std::max(place->tileHeight, 1);
  // A source of no width or height counts as one unit.
  double sw = std::max<std::int64_t>(static_cast<std::int64_t>(srcRect->right) - srcRect->left, 1);
  double sh = std::max<std::int64_t>(static_cast<std::int64_t>(srcRect->bottom) - srcRect->top, 1);
  auto fraction = [](std::int32_t size, std::int32_t f) {
    std::int64_t v = (static_cast<std::int64_t>(size) * f) >> 14;
    return v < 0 || v >= size ? 0 : static_cast<std::int32_t>(v);
  };
  std::int32_t ox = fraction(tw, place->originX), oy = fraction(th, place->originY);
  std::int32_t shx = fraction(tw, place->shiftX), shy = fraction(th, place->shiftY);
  WorldXFORM saved;
  GetWorldTransform(&saved);
  PointFilterNODE* filters = pointFilter;
  pointFilter = nullptr;
  // The picture's rectangle onto one cell, its axes exchanged or mirrored by
  // the device's quarter turns: turn 1 runs the picture's x down the cell and
  // its y leftwards, turn 2 mirrors both, turn 3 runs x up and y rightwards.
  const int turn = imageOrientation & 3;
  WorldXFORM tile;
  tile.m11 = static_cast<float>(turn == 0 ? tw / sw : turn == 2 ? -tw / sw : 0);
  tile.m22 = static_cast<float>(turn == 0 ? th / sh : turn == 2 ? -th / sh : 0);
  tile.m21 = static_cast<float>(turn == 1 ? -tw / sh : turn == 3 ? tw / sh : 0);
  tile.m12 = static_cast<float>(turn == 1 ? th / sw : turn == 3 ? -th / sw : 0);
  const double sl = srcRect->left, st = srcRect->top;
  auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  std::int64_t x0 = static_cast<std::int64_t>(area->left) + ox, y0 = static_cast<std::int64_t>(area->top) + oy;
  // A shift moves whole rows sideways or whole columns up and down by less
  // than a tile: one more cell each way on both axes covers the area either way.
  std::int64_t rowFirst = floorDiv(bound.top - y0, th) - 1, rowLast = floorDiv(bound.bottom - y0, th) + 1;
  std::int64_t colFirst = floorDiv(bound.left - x0, tw) - 1, colLast = floorDiv(bound.right - x0, tw) + 1;
  for (std::int64_t row = rowFirst; row <= rowLast; ++row) {
    std::int64_t rowShift = shy == 0 ? (row * shx) % tw : 0;
    for (std::int64_t col = colFirst; col <= colLast; ++col) {
      std::int64_t colShift = shy != 0 ? (col * shy) % th : 0;
      std::int64_t left = x0 + col * tw + rowShift, top = y0 + row * th + colShift;
      // A cell of a tile near 2^31 units reaches beyond 32 bits: it is cut
      // there, where no figure reaches.
      auto edge = [](std::int64_t v) { return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
      RECT cell{edge(left), edge(top), edge(left + tw - 1), edge(top + th - 1)};
      if (cell.right < bound.left || cell.left > bound.right || cell.bottom < bound.top || cell.top > bound.bottom)
        continue;
      switch (turn) {
        case 1:
          tile.dx = static_cast<float>(left + tw + st * tw / sh);
          tile.dy = static_cast<float>(top - sl * th / sw);
          break;
        case 2:
          tile.dx = static_cast<float>(left + tw + sl * tw / sw);
          tile.dy = static_cast<float>(top + th + st * th / sh);
          break;
        case 3:
          tile.dx = static_cast<float>(left - st * tw / sh);
          tile.dy = static_cast<float>(top + th + sl * th / sw);
          break;
        default:
          tile.dx = static_cast<float>(left - sl * tw / sw);
          tile.dy = static_cast<float>(top - st * th / sh);
          break;
      }
      SetWorldTransform(tile);
      callback(this, &cell, user);
    }
  }
  SetWorldTransform(saved);
  pointFilter = filters;
}

std::int32_t ImageRowBytes(std::int32_t type, std::int32_t width) { return RowBytes(type, width); }

void ReverseRowPixels(std::uint8_t* row, std::int32_t type, std::int32_t width) {
  if (row == nullptr || width <= 1) return;
  if (type == kJobMono) {
    for (std::int32_t a = 0, b = width - 1; a < b; ++a, --b) {
      bool va = MonoBit(row, a), vb = MonoBit(row, b);
      SetMonoBit(row, a, vb);
      SetMonoBit(row, b, va);
    }
    return;
  }
  std::int32_t n = PixelBytes(type);
  if (n == 1) {
    std::reverse(row, row + width);
    return;
  }
  if (n == 3) {
    for (std::uint8_t *pa = row, *pb = row + static_cast<std::size_t>(width - 1) * 3; pa < pb; pa += 3, pb -= 3) {
      std::swap(pa[0], pb[0]);
      std::swap(pa[1], pb[1]);
      std::swap(pa[2], pb[2]);
    }
    return;
  }
  for (std::uint8_t *pa = row, *pb = row + static_cast<std::size_t>(width - 1) * 4; pa < pb; pa += 4, pb -= 4) {
    std::uint32_t ta, tb;
    std::memcpy(&ta, pa, 4);
    std::memcpy(&tb, pb, 4);
    std::memcpy(pa, &tb, 4);
    std::memcpy(pb, &ta, 4);
  }
}

void ReverseRowOrder(std::uint8_t* band, std::int32_t stride, std::int32_t rows) {
  if (band == nullptr || stride <= 0 || rows <= 1) return;
  for (std::int32_t a = 0, b = rows - 1; a < b; ++a, --b)
    std::swap_ranges(band + static_cast<std::size_t>(a) * stride, band + static_cast<std::size_t>(a + 1) * stride,
                     band + static_cast<std::size_t>(b) * stride);
}

namespace {

int g_shuffles = GdiProcessorRowShuffles();

bool WidenEveryOther(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count) {
  return GdiWidenRgb24EveryOther(dst, src, count, g_shuffles);
}

bool WidenTwice(std::uint32_t* dst, const std::uint8_t* src, bool secondHalf, std::int32_t count) {
  return GdiWidenRgb24Twice(dst, src, secondHalf, count, g_shuffles);
}

}  // namespace

namespace {

// Square tiles keep both the reads and the writes within a few cache lines.
// A negative destination stride writes the rows upward.
template <int N>
void TransposeTiles(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                    std::int32_t width, std::int32_t rows) {
  constexpr std::int32_t kTile = 32;
  for (std::int32_t ty = 0; ty < rows; ty += kTile)
    for (std::int32_t tx = 0; tx < width; tx += kTile) {
      const std::int32_t ey = std::min(rows, ty + kTile), ex = std::min(width, tx + kTile);
      for (std::int32_t x = tx; x < ex; ++x) {
        std::uint8_t* d = dst + x * dstStride + static_cast<std::ptrdiff_t>(ty) * N;
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(x) * N + ty * srcStride;
        for (std::int32_t y = ty; y < ey; ++y, d += N, s += srcStride)
          for (int k = 0; k < N; ++k) d[k] = s[k];
      }
    }
}

// The same walk widening each pixel to a 32-bit word: three-byte pixels
// with the unused byte 0, one-byte pixels through the colour table.
template <int N>
void TransposeTilesTo32(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                        std::int32_t width, std::int32_t rows, const std::uint32_t* colours) {
  constexpr std::int32_t kTile = 32;
  for (std::int32_t ty = 0; ty < rows; ty += kTile)
    for (std::int32_t tx = 0; tx < width; tx += kTile) {
      const std::int32_t ey = std::min(rows, ty + kTile), ex = std::min(width, tx + kTile);
      for (std::int32_t x = tx; x < ex; ++x) {
        auto* d = reinterpret_cast<std::uint32_t*>(dst + x * dstStride) + ty;
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(x) * N + ty * srcStride;
        if constexpr (N == 1) {
          for (std::int32_t y = ty; y < ey; ++y, ++d, s += srcStride) *d = colours[*s];
        } else if (x + 1 < width) {
          // A word read from a pixel that is not its row's last one stays in the row.
          for (std::int32_t y = ty; y < ey; ++y, ++d, s += srcStride) {
            std::uint32_t v;
            std::memcpy(&v, s, 4);
            *d = v & 0xFFFFFF;
          }
        } else {
          for (std::int32_t y = ty; y < ey; ++y, ++d, s += srcStride)
            *d = s[0] | static_cast<std::uint32_t>(s[1]) << 8 | static_cast<std::uint32_t>(s[2]) << 16;
        }
      }
    }
}

#if defined(__x86_64__)
// Three-byte pixels in blocks of four by four: each source row's four pixels
// widened by a byte shuffle (the sixteen-byte load stays inside the row while
// two more pixels follow), the block turned with word interleaves.
__attribute__((target("ssse3"))) void TransposeRgb24Blocks(std::uint8_t* dst, std::ptrdiff_t dstStride,
                                                            const std::uint8_t* src, std::ptrdiff_t srcStride,
                                                            std::int32_t width, std::int32_t rows) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWidenRgb24Order));
  constexpr std::int32_t kTile = 32;
  for (std::int32_t ty = 0; ty < rows; ty += kTile)
    for (std::int32_t tx = 0; tx < width; tx += kTile) {
      const std::int32_t ey = std::min(rows, ty + kTile), ex = std::min(width, tx + kTile);
      for (std::int32_t y = ty; y < ey; y += 4)
        for (std::int32_t x = tx; x < ex; x += 4) {
          const std::uint8_t* s = src + y * srcStride + static_cast<std::ptrdiff_t>(x) * 3;
          const __m128i r0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), order);
          const __m128i r1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + srcStride)), order);
          const __m128i r2 =
              _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * srcStride)), order);
          const __m128i r3 =
              _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * srcStride)), order);
          const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
          const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
          std::uint8_t* d = dst + x * dstStride + static_cast<std::ptrdiff_t>(y) * 4;
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi64(t0, t2));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + dstStride), _mm_unpackhi_epi64(t0, t2));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * dstStride), _mm_unpacklo_epi64(t1, t3));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * dstStride), _mm_unpackhi_epi64(t1, t3));
        }
    }
}
#endif

// Three-byte pixels: whole blocks of four by four through the shuffles where
// the processor has them, the last columns and rows one pixel at a time.
void TransposeRgb24To32(std::uint8_t* dst, std::ptrdiff_t dstStride, const std::uint8_t* src, std::ptrdiff_t srcStride,
                        std::int32_t width, std::int32_t rows) {
  std::int32_t w4 = 0, r4 = 0;
#if defined(__x86_64__)
  if (g_shuffles >= kShufflesSsse3 && width >= 6) {
    w4 = (width - 2) / 4 * 4;
    r4 = rows / 4 * 4;
    if (r4 > 0) TransposeRgb24Blocks(dst, dstStride, src, srcStride, w4, r4);
    else w4 = 0;
  }
#endif
  if (w4 < width)
    TransposeTilesTo32<3>(dst + w4 * dstStride, dstStride, src + static_cast<std::ptrdiff_t>(w4) * 3, srcStride,
                          width - w4, rows, nullptr);
  if (r4 < rows && w4 > 0)
    TransposeTilesTo32<3>(dst + static_cast<std::ptrdiff_t>(r4) * 4, dstStride, src + r4 * srcStride, srcStride, w4,
                          rows - r4, nullptr);
}

}  // namespace

void TransposeBandTo32(std::uint8_t* dst, std::int32_t dstStride, const std::uint8_t* src, std::int32_t srcStride,
                       std::int32_t type, std::int32_t width, std::int32_t rows, const std::uint32_t* colours) {
  if (dst == nullptr || src == nullptr || width <= 0 || rows <= 0) return;
  switch (type) {
    case kJobRgb24: TransposeRgb24To32(dst, dstStride, src, srcStride, width, rows); break;
    case kJobGrey8:
    case kJobPalette8:
      if (colours != nullptr) TransposeTilesTo32<1>(dst, dstStride, src, srcStride, width, rows, colours);
      break;
    case kJobRgb32: TransposeTiles<4>(dst, dstStride, src, srcStride, width, rows); break;
    default: break;
  }
}

void TransposeBand(std::uint8_t* dst, std::int32_t dstStride, const std::uint8_t* src, std::int32_t srcStride,
                   std::int32_t type, std::int32_t width, std::int32_t rows) {
  if (dst == nullptr || src == nullptr || width <= 0 || rows <= 0) return;
  if (type == kJobMono) {
    // Eight-by-eight blocks: the block's eight source bytes become one byte
    // of each of eight destination rows.
    for (std::int32_t by = 0; by < rows; by += 8) {
      for (std::int32_t bx = 0; bx < width; bx += 8) {
        std::uint8_t in[8] = {};
        for (std::int32_t k = 0; k < 8 && by + k < rows; ++k)
          in[k] = src[static_cast<std::size_t>(by + k) * srcStride + (bx >> 3)];
        for (std::int32_t c = 0; c < 8 && bx + c < width; ++c) {
          std::uint8_t out = 0;
          for (std::int32_t k = 0; k < 8 && by + k < rows; ++k)
            if (in[k] & (0x80 >> c)) out |= static_cast<std::uint8_t>(0x80 >> k);
          std::uint8_t* d = dst + static_cast<std::size_t>(bx + c) * dstStride + (by >> 3);
          // Bits past the band's last row keep what the row held.
          std::int32_t valid = std::min(8, rows - by);
          std::uint8_t keep = static_cast<std::uint8_t>(valid >= 8 ? 0 : (0xFF >> valid));
          *d = static_cast<std::uint8_t>((*d & keep) | out);
        }
      }
    }
    return;
  }
  switch (PixelBytes(type)) {
    case 1: TransposeTiles<1>(dst, dstStride, src, srcStride, width, rows); break;
    case 3: TransposeTiles<3>(dst, dstStride, src, srcStride, width, rows); break;
    default: TransposeTiles<4>(dst, dstStride, src, srcStride, width, rows); break;
  }
}

void ScaleImageRow(std::uint8_t* dst, const std::uint8_t* src, std::int32_t type, std::int32_t srcWidth,
                   std::int32_t dstWidth) {
  if (dst == nullptr || src == nullptr || srcWidth <= 0 || dstWidth <= 0) return;
  ConvertRow(dst, src, type, PixelBytes(type), 0, 0, dstWidth, srcWidth, dstWidth);
}


void Rgb24RowToRgb32(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count) {
  GdiWidenRgb24Row(dst, src, count, g_shuffles);
}

void Palette8RowToRgb32(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* colours,
                        std::int32_t count) {
  if (GdiLookPalette8Row(dst, src, colours, count, g_shuffles)) return;
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    dst[i] = colours[src[i]];
    dst[i + 1] = colours[src[i + 1]];
    dst[i + 2] = colours[src[i + 2]];
    dst[i + 3] = colours[src[i + 3]];
  }
  for (; i < count; ++i) dst[i] = colours[src[i]];
}

void UsePlainRowConverters(bool on) { LimitRowConverters(on ? kShufflesNone : kShufflesAvx512); }

void LimitRowConverters(int widest) {
  g_shuffles = std::clamp(std::min(widest, GdiProcessorRowShuffles()), 0, kShufflesAvx512);
}

int ProcessorRowConverters() { return GdiProcessorRowShuffles(); }
