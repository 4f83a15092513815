// Wrap bands.
#include "text/layout/WrapBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/Arcs.h"
#include "render/DeviceContext.h"
#include "render/GlyphScan.h"
#include "render/ScanConverter.h"

namespace {

BandRECORD g_storage[2][kMaxBands + 2];

// The widest coordinate of a band area: a quarter of the 32-bit range.
constexpr long long kBandCoordLimit = 1LL << 29;

void ClearRecord(BandRECORD* r, int top) {
  for (int i = 0; i < 15; ++i) r->v[i] = INT_MAX;
  r->v[15] = top;
}

int Bottom(const BandSET* s, int band) {
  if (band + 1 < s->End) return s->Band(band + 1)->Top();
  return std::min((band + 1) * kBandHeight, s->y1);
}

// The span buffer of the scan converter while bands are cut.
std::uint32_t g_bandSpans[0x8000 / 4];

// Copies one row of crossings (x start, x end pairs ended by kSpanEnd) into a
// band record as intervals narrowed by the margins; at most seven are kept.
void TakeRowIntervals(BandRECORD* r, const std::int32_t* row, std::int32_t stride, int lm, int rm) {
  int n = 0;
  for (std::int32_t i = 0; i + 1 < stride && row[i] != kSpanEnd && n < kMaxBandIntervals; i += 2) {
    const long long start = row[i], end = row[i + 1];
    if (end == kSpanEnd) break;
    if (start + lm + rm >= end) continue;
    r->v[2 * n] = static_cast<int>(start + lm);
    r->v[2 * n + 1] = static_cast<int>(end - rm);
    ++n;
  }
  r->v[2 * n] = INT_MAX;
}

}  // namespace

BandRECORD* BandStorage(int area) { return g_storage[area ? 1 : 0]; }

int IntervalCount(const int* list) {
  int n = 0;
  while (n < kMaxBandIntervals && list[2 * n] != INT_MAX) ++n;
  return n;
}

void BuildBands(BandSET* s, const POINT* points, const BYTE* kinds, int count, int lm, int rm, int winding) {
  // Curved pieces are cut into lines first, so that the bands follow the
  // real curves; the flattening works on 24.8 points.
  std::vector<POINT> flat;
  std::vector<BYTE> flatKinds;
  count = std::clamp(count, 0, kMaxOutlinePoints);
  bool curved = false;
  for (int i = 0; kinds && i < count; ++i) {
    const int k = kinds[i] & 0x0E;
    if (k == 4 || k == 8 || k == 10) curved = true;
  }
  if (curved) {
    std::vector<POINT> fine(points, points + count);
    for (POINT& p : fine) p = {p.x * 256, p.y * 256};
    FlattenOutlinePath(fine.data(), kinds, count, flat, flatKinds);
    for (POINT& p : flat) p = {(p.x + 128) >> 8, (p.y + 128) >> 8};
    points = flat.data();
    kinds = flatKinds.data();
    count = static_cast<int>(flat.size());
  }
  s->BandHeight = kBandHeight;
  s->First = BandOf(s->y0);
  s->End = BandOf(s->y1) + 1;
  if (s->End - s->First > kMaxBands) s->End = s->First + kMaxBands;
  s->Records = BandStorage(0);
  for (int b = s->First; b < s->End; ++b) ClearRecord(s->Band(b), b * kBandHeight);
  s->Band(s->First)->v[15] = s->y0;
  if (s->End - s->First >= 2) s->Band(s->End - 1)->v[15] = s->y1;
  // The scan converter in crossing mode gives the exact crossings of each
  // row; row b lies in the middle of band b, so every y becomes a band row
  // in 8.8 (y << 8) / 32 - 128 while x stays as it is.
  std::vector<POINT> rows(points, points + count);
  for (POINT& p : rows) p.y = static_cast<LONG>(std::clamp<long long>(8LL * p.y - 128, -0x3FFFFFFF, 0x3FFFFFFF));
  ScanSAVE saved;
  SaveScanState(&saved);
  SetSpanBuffer(g_bandSpans, sizeof g_bandSpans);
  SetSpanHandlers(0);
  for (int row = s->First; row < s->End && count > 0;) {
    const int next = ScanPolygon(row, s->End - 1, rows.data(), kinds, count, winding);
    if (next <= row || BandFirstRow() != row) break;
    const std::int32_t stride = ResolveSpans();
    const std::int32_t* spans = ScanBandRows();
    for (int b = row; b < next && b < s->End; ++b)
      TakeRowIntervals(s->Band(b), spans + static_cast<std::size_t>(b - row) * stride, stride, lm, rm);
    row = next;
  }
  SetSpanHandlers(1);
  SetSpanBuffer(nullptr, 0);
  RestoreScanState(&saved);
  NormaliseBands(s);
  if (s->End - s->First >= 2) {
    BandRECORD* a = s->Band(s->First);
    BandRECORD* b = s->Band(s->First + 1);
    if (IntervalCount(a->v) == 1 && IntervalCount(b->v) == 1 &&
        3LL * (static_cast<long long>(a->v[1]) - a->v[0]) < 2LL * (static_cast<long long>(b->v[1]) - b->v[0])) {
      // A clipped top edge: the first band is too narrow to hold a line.
      ++s->First;
      ++s->Records;
      s->y0 = s->Band(s->First)->Top();
    }
  }
}

void BuildRectBands(BandSET* s, const RECT& r, int ml, int mt, int mr, int mb, bool vertical) {
  // The outline is the rectangle as a path; its bounds less the margins give
  // the area.
  POINT pts[16];
  BYTE kinds[16];
  const int n = MakeRoundRectPath(pts, kinds, r.left, r.top, r.right, r.bottom, 0);
  GetPathBounds(pts, kinds, n);
  const PathBOUNDS bounds = ScanPathBounds();
  // Boxes and margins come from titles: the area is reckoned in 64 bits and
  // held within a range where the turn of vertical text (sums of three
  // coordinates) stays in 32 bits.
  auto hold = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -kBandCoordLimit, kBandCoordLimit)); };
  ml = hold(ml);
  mt = hold(mt);
  mr = hold(mr);
  mb = hold(mb);
  const int x0 = hold(static_cast<long long>(bounds.minX) + ml), y0 = hold(static_cast<long long>(bounds.minY) + mt);
  const int x1 = hold(static_cast<long long>(bounds.maxX) - mr), y1 = hold(static_cast<long long>(bounds.maxY) - mb);
  if (!vertical) {
    s->x0 = x0;
    s->y0 = y0;
    s->x1 = x1;
    s->y1 = y1;
    BuildBands(s, pts, kinds, n, ml, mr, 1);
    return;
  }
  s->x0 = x1;
  s->x1 = x1 + (y1 - y0);
  s->y0 = y0;
  s->y1 = y0 + (x1 - x0);
  for (int i = 0; i < n; ++i) {
    const POINT q{hold(static_cast<long long>(x1) - y0 + pts[i].y), hold(static_cast<long long>(x1) + y0 - pts[i].x)};
    pts[i] = q;
  }
  BuildBands(s, pts, kinds, n, mt, mb, 1);
}

void NormaliseBands(BandSET* s) {
  while (s->First < s->End && !s->Band(s->First)->HasInterval()) {
    ++s->First;
    ++s->Records;
  }
  while (s->End > s->First && !s->Band(s->End - 1)->HasInterval()) --s->End;
}

void EnterBand(BandSET* s, int i) {
  s->CurBand = i;
  s->RightEnd = INT_MIN;
  EndBandRow(s);
  while (s->CurBand < s->End) {
    int* v = s->Band(s->CurBand)->v;
    if (v[0] != INT_MAX && v[0] < v[1]) break;
    if (v[0] != INT_MAX) {
      std::copy(v + 2, v + 14, v);
      v[12] = v[13] = INT_MAX;
    } else {
      ++s->CurBand;
    }
  }
  if (s->CurBand >= s->End) {
    s->CurY = s->y1;
    s->GroupEnd = s->End;
    s->YLimit = s->y1;
    s->Flags |= 1;
    return;
  }
  s->CurY = s->Band(s->CurBand)->Top();
  int g = s->CurBand + 1;
  while (g < s->End && s->Band(g)->HasInterval()) {
    const int* a = s->Band(g - 1)->v;
    const int* b = s->Band(g)->v;
    if (a[2] != INT_MAX && a[2] < b[1]) break;
    if (b[2] != INT_MAX && b[2] < a[1]) break;
    ++g;
  }
  s->GroupEnd = g;
  s->YLimit = g * kBandHeight;
  if (s->y1 < s->YLimit + kBandHeight) s->YLimit = s->y1;
  s->Flags |= 1;
}

void SpanAcrossBands(const BandSET* s, LineSPAN* span, int firstBand, int yEnd) {
  span->x0 = 0;
  span->x1 = -1;
  if (firstBand < s->First) firstBand = s->First;
  int x0 = INT_MIN, x1 = INT_MAX;
  for (int b = firstBand; b < s->End; ++b) {
    const int* v = s->Band(b)->v;
    if (s->SideX != INT_MIN) {
      // Beside a line of the same row: the first interval that reaches past
      // the line's end, from that end on.
      int i = 0;
      while (i < kMaxBandIntervals && v[2 * i] != INT_MAX && v[2 * i + 1] <= s->SideX) ++i;
      if (i == kMaxBandIntervals || v[2 * i] == INT_MAX) return;
      x0 = std::max({x0, v[2 * i], s->SideX});
      x1 = std::min(x1, v[2 * i + 1]);
      if (Bottom(s, b) >= yEnd) {
        span->x0 = x0;
        span->x1 = x1;
        return;
      }
      continue;
    }
    if (v[0] == INT_MAX) return;
    x0 = std::max(x0, v[0]);
    x1 = std::min(x1, v[1]);
    if (Bottom(s, b) >= yEnd) {
      span->x0 = x0;
      span->x1 = x1;
      return;
    }
  }
}

void FindLineSpan(BandSET* s, LineSPAN* span, int y, int h, SpanAdjustPROC adjust, int step, int w) {
  bool remembered = false;
  LineSPAN keep;
  while (y < s->YLimit && y + h <= s->y1) {
    LineSPAN found;
    SpanAcrossBands(s, &found, BandOf(y), y + h);
    s->RightEnd = found.x1;
    const int d = found.x1 - found.x0;
    if (adjust) adjust(&found);
    const int width = found.x1 - found.x0;
    if (width >= w) {
      *span = found;
      span->Top = span->Top2 = y;
      span->Bottom = y + h;
      return;
    }
    if (!remembered && d >= 0) {
      remembered = true;
      keep = found;
      keep.Top = keep.Top2 = y;
      keep.Bottom = y + h;
      if (width < 0) keep.x1 = keep.x0;
    }
    if (step > 0) {
      y += step;
    } else {
      const int next = BandOf(y) + 1;
      if (next >= s->End) break;
      y = s->Band(next)->Top();
    }
  }
  if (remembered) {
    *span = keep;
    span->x1 = span->x0;
  } else {
    *span = LineSPAN{};
  }
}

void EndBandRow(BandSET* s) {
  s->SideX = INT_MIN;
  s->RowBottom = s->RowSpacing = INT_MIN;
}

int RowGoesOnBeside(const BandSET* s, int x, int top, int bottom, int rightIndent, int minWidth) {
  if (x == INT_MIN || bottom <= top) return 0;
  BandSET probe = *s;
  probe.SideX = x;
  LineSPAN span;
  SpanAcrossBands(&probe, &span, BandOf(top), bottom);
  return span.x1 - rightIndent - span.x0 >= std::max(1, minWidth) ? 1 : 0;
}

void ConsumeIntervals(BandSET* s, int index) {
  // Lines never go back up: a band that the lines have passed gives up all
  // its intervals, those beside the lines of its rows too.
  for (int b = std::max(s->CurBand, s->First); b <= index && b < s->End; ++b) {
    int* v = s->Band(b)->v;
    std::fill(v, v + 14, INT_MAX);
  }
  s->CurBand = index;
}

void ClipIntervalsFrom(int* list, int x) {
  int n = IntervalCount(list);
  int drop = 0;
  while (drop < n && list[2 * drop + 1] <= x) ++drop;
  if (drop) {
    std::copy(list + 2 * drop, list + 14, list);
    for (int i = 14 - 2 * drop; i < 14; ++i) list[i] = INT_MAX;
    n -= drop;
  }
  if (n && list[0] < x) list[0] = x;
}

void DropIntervalsBefore(int* list, int x) {
  int n = IntervalCount(list);
  int drop = 0;
  while (drop < n && list[2 * drop] < x) ++drop;
  if (drop) {
    std::copy(list + 2 * drop, list + 14, list);
    for (int i = 14 - 2 * drop; i < 14; ++i) list[i] = INT_MAX;
  }
}

int AdvanceBandsTo(BandSET* s, int bottom, int spacing) {
  bottom = std::max(bottom, s->CurY);
  spacing = std::max(spacing, s->CurY);
  s->Flags &= ~1;
  for (int guard = 0; guard <= s->End - s->First + 1; ++guard) {
    int e = BandOf(spacing);
    const int a = BandOf(s->CurY - 1) + 0;
    bool ok;
    if (e < s->GroupEnd) {
      // The bands wholly above the new position give up their interval.
      if (e > s->CurBand) ConsumeIntervals(s, e - 1);
      ok = true;
    } else {
      if (e >= s->End) e = s->End - 1;
      else if (e >= s->First) s->Band(e)->v[15] = spacing;
      const int ge = s->GroupEnd;
      if (ge >= s->End || !s->Band(ge)->HasInterval()) {
        const int cut = ge - 1 >= s->First ? s->Band(ge - 1)->v[1] : INT_MIN;
        ConsumeIntervals(s, ge - 1);
        for (int b = ge; b <= e && b < s->End; ++b) {
          if (b < a) DropIntervalsBefore(s->Band(b)->v, cut);
          else ClipIntervalsFrom(s->Band(b)->v, cut);
        }
        ok = true;
      } else if (a < ge && a >= s->First) {
        const int from = s->Band(ge)->v[1];
        for (int b = s->CurBand; b < ge; ++b) ClipIntervalsFrom(s->Band(b)->v, from);
        ok = false;
      } else {
        const int cut = s->Band(ge - 1)->v[1];
        ConsumeIntervals(s, ge - 1);
        for (int b = ge; b <= e && b < s->End; ++b) DropIntervalsBefore(s->Band(b)->v, cut);
        ok = true;
      }
    }
    if (ok) {
      s->CurBand = e;
      s->CurY = spacing;
      break;
    }
    EnterBand(s, s->GroupEnd);
    if (s->CurBand >= s->End) break;
  }
  if (s->CurY < s->YLimit) return 0;
  SkipBandGroup(s);
  return 1;
}

void SkipBandGroup(BandSET* s) {
  if (s->GroupEnd > s->CurBand) ConsumeIntervals(s, s->GroupEnd - 1);
  NormaliseBands(s);
  if (s->Empty()) {
    s->CurBand = s->End;
    s->CurY = s->y1;
    s->YLimit = s->y1;
    return;
  }
  EnterBand(s, s->First);
}

void RaiseBandsTop(BandSET* s, int y) {
  if (y <= s->y0) return;
  s->y0 = y;
  const int b = BandOf(y);
  while (s->First < b && s->First < s->End) {
    ++s->First;
    ++s->Records;
  }
  if (s->First < s->End) s->Band(s->First)->v[15] = y;
  NormaliseBands(s);
}

void LowerBandsBottom(BandSET* s, int y) {
  if (y >= s->y1) return;
  s->y1 = y;
  const int b = BandOf(y) + 1;
  if (s->End > b) s->End = b;
  NormaliseBands(s);
}

void CutBoxFromBands(BandSET* s, int x0, int y0, int x1, int y1) {
  const int from = std::max(BandOf(y0), s->First), to = std::min(BandOf(y1), s->End - 1);
  for (int b = from; b <= to; ++b) {
    int* v = s->Band(b)->v;
    const int n = IntervalCount(v);
    if (n == 0) continue;
    // Every interval loses what the box covers; one that the box splits
    // keeps both sides while there is room for them.
    int out[2 * kMaxBandIntervals];
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const int start = v[2 * i], end = v[2 * i + 1];
      if (end <= x0 || start >= x1) {
        if (m < kMaxBandIntervals) out[2 * m] = start, out[2 * m + 1] = end, ++m;
        continue;
      }
      if (start < x0 && m < kMaxBandIntervals) out[2 * m] = start, out[2 * m + 1] = x0, ++m;
      if (x1 < end && m < kMaxBandIntervals) out[2 * m] = x1, out[2 * m + 1] = end, ++m;
    }
    if (m == 0) {
      // The box covers the whole band: an empty interval at its end stays,
      // which entering the band steps over.
      out[0] = out[1] = v[2 * n - 1];
      m = 1;
    }
    std::copy(out, out + 2 * m, v);
    for (int i = 2 * m; i < 15; ++i) v[i] = INT_MAX;
  }
}

void RestrictBands(BandSET* out, const BandSET* in, int top, int bottom) {
  RestrictBandsToColumn(out, in, INT_MIN, INT_MAX, top, bottom);
}

void RestrictBandsToColumn(BandSET* out, const BandSET* in, int x0, int x1, int top, int bottom) {
  *out = *in;
  // A column's lines start at the column's left (tab stops and indents are
  // measured from there), not at the frame's.
  out->x0 = std::max(in->x0, x0);
  out->x1 = std::max(out->x0, std::min(in->x1, x1));
  out->y0 = std::max(in->y0, top);
  out->y1 = std::min(in->y1, bottom);
  out->First = std::max(in->First, BandOf(out->y0));
  out->End = std::min(in->End, BandOf(out->y1) + 1);
  out->Records = BandStorage(1) + 0;
  EndBandRow(out);
  if (out->End - out->First > kMaxBands) out->End = out->First + kMaxBands;
  for (int b = out->First; b < out->End; ++b) {
    BandRECORD* r = out->Band(b);
    *r = *in->Band(b);
    int n = 0;
    int tmp[16];
    std::copy(r->v, r->v + 16, tmp);
    for (int i = 0; i < kMaxBandIntervals && tmp[2 * i] != INT_MAX; ++i) {
      const int s = std::max(tmp[2 * i], x0), e = std::min(tmp[2 * i + 1], x1);
      if (s >= e) continue;
      r->v[2 * n] = s;
      r->v[2 * n + 1] = e;
      ++n;
    }
    r->v[2 * n] = INT_MAX;
  }
  if (out->End > out->First) {
    out->Band(out->First)->v[15] = out->y0;
    if (out->End - out->First >= 2 && out->Band(out->End - 1)->Top() > out->y1) out->Band(out->End - 1)->v[15] = out->y1;
  }
  NormaliseBands(out);
  out->CurBand = out->First;
  out->CurY = out->Empty() ? out->y1 : out->Band(out->First)->Top();
}

void IntersectBandLists(int* out, const int* a, const int* b) {
  int n = 0;
  for (int i = 0; i < kMaxBandIntervals && a[2 * i] != INT_MAX; ++i)
    for (int j = 0; j < kMaxBandIntervals && b[2 * j] != INT_MAX; ++j) {
      const int s = std::max(a[2 * i], b[2 * j]), e = std::min(a[2 * i + 1], b[2 * j + 1]);
      if (s < e && n < kMaxBandIntervals) {
        out[2 * n] = s;
        out[2 * n + 1] = e;
        ++n;
      }
    }
  for (int i = 2 * n; i < 15; ++i) out[i] = INT_MAX;
}

void KeepLineSpan(LineSPAN*) {}

void KeepOutlinePoints(POINT*, std::int32_t, void*) {}

int SameCoordinate(int value) { return value; }
