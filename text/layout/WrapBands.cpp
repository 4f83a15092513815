// Wrap bands.
#include "text/layout/WrapBands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"
#include "render/GlyphScan.h"
#include "shapes/DrawOBJ.h"

namespace {

BandRECORD g_storage[2][kMaxBands + 2];

void ClearRecord(BandRECORD* r, int top) {
  for (int i = 0; i < 15; ++i) r->v[i] = INT_MAX;
  r->v[15] = top;
}

int Bottom(const BandSET* s, int band) {
  if (band + 1 < s->End) return s->Band(band + 1)->Top();
  return std::min((band + 1) * kBandHeight, s->y1);
}

// Spans of an outline on the horizontal line y: sorted (start, end) pairs.
void OutlineSpans(std::vector<int>& out, const POINT* p, const BYTE* kinds, int count, int y, int winding) {
  struct CROSS {
    int x;
    int dir;
  };
  std::vector<CROSS> crossings;
  int figure = 0;
  auto edge = [&](const POINT& a, const POINT& b) {
    if (a.y == b.y) return;
    const bool down = a.y < b.y;
    const POINT& t = down ? a : b;
    const POINT& u = down ? b : a;
    if (y < t.y || y >= u.y) return;
    const long long x = t.x + static_cast<long long>(u.x - t.x) * (y - t.y) / (u.y - t.y);
    crossings.push_back({static_cast<int>(x), down ? 1 : -1});
  };
  for (int i = 1; i <= count; ++i) {
    const bool starts = i == count || (kinds && (kinds[i] & 0x0E) == 6);
    if (starts) {
      if (i - 1 > figure) edge(p[i - 1], p[figure]);
      figure = i;
      continue;
    }
    edge(p[i - 1], p[i]);
  }
  std::sort(crossings.begin(), crossings.end(), [](const CROSS& a, const CROSS& b) { return a.x < b.x; });
  int w = 0;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    const int before = w;
    w = winding ? w + crossings[i].dir : (w ^ 1);
    if (before == 0 && w != 0) out.push_back(crossings[i].x);
    else if (before != 0 && w == 0) out.push_back(crossings[i].x);
  }
  if (out.size() & 1) out.pop_back();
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
  count = std::min(count, kMaxOutlinePoints);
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
  std::vector<int> spans;
  for (int b = s->First; b < s->End; ++b) {
    BandRECORD* r = s->Band(b);
    ClearRecord(r, b * kBandHeight);
  }
  s->Band(s->First)->v[15] = s->y0;
  if (s->End - s->First >= 2) s->Band(s->End - 1)->v[15] = s->y1;
  for (int b = s->First; b < s->End; ++b) {
    BandRECORD* r = s->Band(b);
    const int top = r->Top();
    const int bottom = b + 1 < s->End ? s->Band(b + 1)->Top() : s->y1;
    if (bottom <= top) continue;
    spans.clear();
    OutlineSpans(spans, points, kinds, count, top + (bottom - top) / 2, winding);
    int n = 0;
    for (std::size_t i = 0; i + 1 < spans.size() && n < kMaxBandIntervals; i += 2) {
      const long long start = static_cast<long long>(spans[i]) + lm, end = static_cast<long long>(spans[i + 1]) - rm;
      if (static_cast<long long>(spans[i]) + lm + rm >= spans[i + 1]) continue;
      r->v[2 * n] = static_cast<int>(start);
      r->v[2 * n + 1] = static_cast<int>(end);
      ++n;
    }
    r->v[2 * n] = INT_MAX;
  }
  NormaliseBands(s);
  if (s->End - s->First >= 2) {
    BandRECORD* a = s->Band(s->First);
    BandRECORD* b = s->Band(s->First + 1);
    if (IntervalCount(a->v) == 1 && IntervalCount(b->v) == 1 &&
        3LL * (a->v[1] - a->v[0]) < 2LL * (b->v[1] - b->v[0])) {
      // A clipped top edge: the first band is too narrow to hold a line.
      ++s->First;
      ++s->Records;
      s->y0 = s->Band(s->First)->Top();
    }
  }
}

void BuildRectBands(BandSET* s, const RECT& r, int ml, int mt, int mr, int mb, bool vertical) {
  const int x0 = r.left + ml, y0 = r.top + mt, x1 = r.right - mr, y1 = r.bottom - mb;
  POINT pts[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  const BYTE kinds[4] = {6, 2, 2, 2};
  if (!vertical) {
    s->x0 = x0;
    s->y0 = y0;
    s->x1 = x1;
    s->y1 = y1;
    BuildBands(s, pts, kinds, 4, ml, mr, 1);
    return;
  }
  s->x0 = x1;
  s->x1 = x1 + (y1 - y0);
  s->y0 = y0;
  s->y1 = y0 + (x1 - x0);
  for (POINT& p : pts) {
    const POINT q{x1 - y0 + p.y, x1 + y0 - p.x};
    p = q;
  }
  BuildBands(s, pts, kinds, 4, mt, mb, 1);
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

RECT ObjectBoxBounds(DrawOBJ* object, const WorldXFORM* transform) {
  if (!object) return RECT{0, 0, 0, 0};
  RECT r = object->GetRect();
  if (!transform) return r;
  const double xs[2] = {static_cast<double>(r.left), static_cast<double>(r.right)};
  const double ys[2] = {static_cast<double>(r.top), static_cast<double>(r.bottom)};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    const double x = xs[i & 1], y = ys[i >> 1];
    const double tx = x * transform->m11 + y * transform->m21 + transform->dx;
    const double ty = x * transform->m12 + y * transform->m22 + transform->dy;
    if (i == 0 || tx < x0) x0 = tx;
    if (i == 0 || tx > x1) x1 = tx;
    if (i == 0 || ty < y0) y0 = ty;
    if (i == 0 || ty > y1) y1 = ty;
  }
  auto clamp = [](double v) {
    return static_cast<LONG>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
  };
  return RECT{clamp(std::floor(x0)), clamp(std::floor(y0)), clamp(std::ceil(x1)), clamp(std::ceil(y1))};
}

void KeepLineSpan(LineSPAN*) {}

void KeepOutlinePoints(POINT*, std::int32_t, void*) {}

int SameCoordinate(int value) { return value; }
