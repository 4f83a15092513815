#include "platform/gdi/Raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// One row of a 32-bit destination through row buffers, with the operations
// of painting and masked copies done as plain word loops. False when the row
// has source pixels outside the source (the caller then goes pixel by pixel).
bool RowFast(const PixelView& dst, const RECT& r, const RECT& full, int y, int sy,
             const RasterJob& job, SourceConverter* conv, const PixelView* src, bool straight) {
  const int n = r.right - r.left;
  thread_local std::vector<std::uint32_t> sbuf, pbuf;
  const std::uint32_t* s = nullptr;
  const std::uint32_t* p = nullptr;
  if (src) {
    sbuf.resize(static_cast<std::size_t>(n));
    const int* xm = job.xmap->data() + (r.left - full.left);
    const std::uint8_t* srow = src->Row(sy);
    if (conv->Raw() && src->bpp == 32 && straight) {
      CopyColourWords(sbuf.data(), reinterpret_cast<const std::uint32_t*>(srow) + xm[0], n);
    } else if (conv->Raw() && src->bpp == 24 && straight) {
      WidenColourBytes(sbuf.data(), srow + 3 * static_cast<std::size_t>(xm[0]), n);
    } else if (conv->Raw() && src->bpp == 32) {
      const auto* sw = reinterpret_cast<const std::uint32_t*>(srow);
      for (int i = 0; i < n; ++i) {
        if (xm[i] < 0) return false;
        sbuf[i] = sw[xm[i]] & 0x00FFFFFF;
      }
    } else if (conv->Mono() && straight) {
      // Consecutive bits: a whole source byte at a time once aligned.
      const std::uint32_t v[2] = {conv->MonoValue(0), conv->MonoValue(1)};
      int i = 0, bit = xm[0];
      for (; i < n && (bit & 7) != 0; ++i, ++bit) sbuf[i] = v[(srow[bit >> 3] >> (7 - (bit & 7))) & 1];
      for (; i + 8 <= n; i += 8, bit += 8) {
        const unsigned b = srow[bit >> 3];
        for (int k = 0; k < 8; ++k) sbuf[i + k] = v[(b >> (7 - k)) & 1];
      }
      for (; i < n; ++i, ++bit) sbuf[i] = v[(srow[bit >> 3] >> (7 - (bit & 7))) & 1];
    } else if (conv->Mono()) {
      std::uint32_t v0 = conv->MonoValue(0), v1 = conv->MonoValue(1);
      for (int i = 0; i < n; ++i) {
        if (xm[i] < 0) return false;
        sbuf[i] = (srow[xm[i] >> 3] >> (7 - (xm[i] & 7))) & 1 ? v1 : v0;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (xm[i] < 0) return false;
        sbuf[i] = (*conv)(src->Get(xm[i], sy));
      }
    }
    s = sbuf.data();
  }
  if (job.pattern) {
    pbuf.resize(static_cast<std::size_t>(n));
    const BrushPattern& pat = *job.pattern;
    if (pat.width == 1 && pat.height == 1) {
      std::fill(pbuf.begin(), pbuf.begin() + n, pat.values[0]);
    } else {
      // The pattern's row once, then its columns in turn from the first one.
      int py = (y - pat.originY) % pat.height;
      if (py < 0) py += pat.height;
      const std::uint32_t* row = pat.values.data() + static_cast<std::size_t>(py) * pat.width;
      int px = (r.left - pat.originX) % pat.width;
      if (px < 0) px += pat.width;
      for (int i = 0; i < n; ++i) {
        pbuf[i] = row[px];
        if (++px == pat.width) px = 0;
      }
    }
    p = pbuf.data();
  }
  auto* d = reinterpret_cast<std::uint32_t*>(dst.Row(y)) + r.left;
  constexpr std::uint32_t m = 0x00FFFFFF;
  switch (job.rop) {
    case 0xCC: for (int i = 0; i < n; ++i) d[i] = s[i]; break;
    case 0x66: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ s[i]) & m; break;
    case 0x88: for (int i = 0; i < n; ++i) d[i] = d[i] & s[i] & m; break;
    case 0xEE: for (int i = 0; i < n; ++i) d[i] = (d[i] | s[i]) & m; break;
    case 0xF0: for (int i = 0; i < n; ++i) d[i] = p[i] & m; break;
    case 0x5A: for (int i = 0; i < n; ++i) d[i] = (d[i] ^ p[i]) & m; break;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i] & m; break;
    default:
      for (int i = 0; i < n; ++i) {
        d[i] = Rop3Apply(job.rop, p ? p[i] : 0, s ? s[i] : 0, d[i]) & m;
      }
      break;
  }
  return true;
}

void RunRect(const PixelView& dst, const RECT& r, const RECT& full, const RasterJob& job,
             SourceConverter* conv, const PixelView* src) {
  const std::uint32_t valueMask = dst.ValueMask();
  const bool useS = src != nullptr;
  const bool useP = job.pattern != nullptr;
  const bool masked = job.mask != nullptr;
  const bool useD = masked ? (Rop3UsesDest(job.rop) || Rop3UsesDest(job.backRop))
                           : Rop3UsesDest(job.rop);

  // Fast paths for the two commonest operations on the 32-bit format.
  if (!masked && !job.area && dst.bpp == 32) {
    if (job.rop == 0xF0 && useP && job.pattern->width == 1 && job.pattern->height == 1) {
      std::uint32_t v = job.pattern->values[0] & valueMask;
      for (int y = r.top; y < r.bottom; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(dst.Row(y));
        std::fill(row + r.left, row + r.right, v);
      }
      return;
    }
  }

  // Every column of the rectangle maps to the source one to one.
  bool straight = useS && r.left < r.right && (*job.xmap)[r.left - full.left] >= 0;
  for (int x = r.left + 1; straight && x < r.right; ++x)
    straight = (*job.xmap)[x - full.left] == (*job.xmap)[x - 1 - full.left] + 1;
  for (int y = r.top; y < r.bottom; ++y) {
    int sy = 0;
    if (useS) {
      sy = (*job.ymap)[y - full.top];
      if (sy < 0) continue;
    }
    if (useS && straight && !masked && !job.area && job.rop == 0xCC && conv->Raw() && dst.bpp == 32 &&
        src->bpp == 24) {
      WidenColourBytes(reinterpret_cast<std::uint32_t*>(dst.Row(y)) + r.left,
                       src->Row(sy) + 3 * static_cast<std::size_t>((*job.xmap)[r.left - full.left]), r.right - r.left);
      continue;
    }
    if (useS && !masked && !job.area && job.rop == 0xCC && conv->Raw() && dst.bpp == 32 &&
        src->bpp == 32) {
      if (straight) {
        CopyColourWords(reinterpret_cast<std::uint32_t*>(dst.Row(y)) + r.left,
                        reinterpret_cast<const std::uint32_t*>(src->Row(sy)) + (*job.xmap)[r.left - full.left],
                        r.right - r.left);
        continue;
      }
      // Straight copy of a run whose columns map one to one.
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
                        reinterpret_cast<const std::uint32_t*>(src->Row(sy)) + sx, run);
        x += run;
      }
      continue;
    }
    if (!masked && !job.area && dst.bpp == 32 && RowFast(dst, r, full, y, sy, job, conv, src, straight)) {
      continue;
    }
    for (int x = r.left; x < r.right; ++x) {
      if (job.area && !job.area->Contains(x, y)) continue;
      std::uint32_t s = 0;
      if (useS) {
        int sx = (*job.xmap)[x - full.left];
        if (sx < 0) continue;
        s = (*conv)(src->Get(sx, sy));
      }
      std::uint8_t rop = job.rop;
      if (masked) {
        int mx = x + job.maskDX, my = y + job.maskDY;
        bool bit = mx >= 0 && my >= 0 && mx < job.mask->width && my < job.mask->height &&
                   job.mask->Get(mx, my);
        if (!bit) rop = job.backRop;
      }
      std::uint32_t p = useP ? job.pattern->At(x, y) : 0;
      std::uint32_t d = useD ? dst.Get(x, y) : 0;
      dst.Set(x, y, Rop3Apply(rop, p, s, d) & valueMask);
    }
  }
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
    out.width = out.height = 8;
    out.values.assign(64, 0);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        out.values[y * 8 + x] = (kHatches[brush->hatch][y] >> (7 - x)) & 1 ? fg : bg;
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

void GdiRaster(HDC__* dc, const RECT& rect, const RasterJob& job) {
  PixelView dst = GdiDcTarget(dc);
  if (!dst.Valid() || rect.left >= rect.right || rect.top >= rect.bottom) return;
  const bool masked = job.mask != nullptr;
  const bool useS = Rop3UsesSource(job.rop) || (masked && Rop3UsesSource(job.backRop));
  if (useS && !(job.source && job.xmap && job.ymap)) return;
  if ((Rop3UsesPattern(job.rop) || (masked && Rop3UsesPattern(job.backRop))) && !job.pattern)
    return;

  PixelView src;
  std::vector<std::uint8_t> copy;
  if (useS) {
    src = *job.source;
    if (!src.Valid()) return;
    if (Overlaps(src, dst)) {
      // Source and destination share pixels: read from a snapshot.
      std::size_t rowBytes = static_cast<std::size_t>(std::abs(src.stride));
      copy.resize(rowBytes * src.height);
      for (int y = 0; y < src.height; ++y) std::memcpy(&copy[rowBytes * y], src.Row(y), rowBytes);
      src.bits = copy.data();
      src.stride = static_cast<std::ptrdiff_t>(rowBytes);
    }
  }
  std::optional<SourceConverter> conv;
  if (useS) conv.emplace(dc, src, dst, job.sourceDc);

  RECT bounds = job.area ? job.area->Box() : rect;
  for (const RegionBand& band : GdiDcClip(dc).Bands()) {
    int top = std::max({band.top, rect.top, static_cast<int>(bounds.top)});
    int bottom = std::min({band.bottom, rect.bottom, static_cast<int>(bounds.bottom)});
    if (top >= bottom) continue;
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      int left = std::max(band.xs[i], static_cast<int>(rect.left));
      int right = std::min(band.xs[i + 1], static_cast<int>(rect.right));
      if (left >= right) continue;
      RunRect(dst, RECT{left, top, right, bottom}, rect, job, useS ? &*conv : nullptr,
              useS ? &src : nullptr);
    }
  }
}
