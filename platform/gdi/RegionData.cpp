/*
 * Holds a set of pixels as horizontal bands, sorted top to bottom, each with a sorted flat list of
 * span edges (left, right, left, right) that applies to all its rows. Shapes become bands either
 * directly from a rectangle or row by row through Builder, sampling at pixel centres. Combine
 * merges two regions by cutting both at the band edges of either. Append joins touching bands with
 * equal spans and drops empty ones, and the queries rely on that order and on every stored band
 * having a span.
 */
#include "platform/gdi/RegionData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/gdi/GdiTypes.h"

namespace {

// Every operation answers false when both inputs are false, which lets Combine skip rows that
// neither region covers.
bool Pick(RegionData::Op op, bool a, bool b) {
  switch (op) {
    case RegionData::Op::And: return a && b;
    case RegionData::Op::Or: return a || b;
    case RegionData::Op::Xor: return a != b;
    case RegionData::Op::Diff: return a && !b;
  }
  return false;
}

// Combines two span lists of one row band.
std::vector<int> CombineSpans(const std::vector<int>& a, const std::vector<int>& b,
                              RegionData::Op op) {
  std::vector<int> cuts;
  cuts.reserve(a.size() + b.size());
  cuts.insert(cuts.end(), a.begin(), a.end());
  cuts.insert(cuts.end(), b.begin(), b.end());
  std::sort(cuts.begin(), cuts.end());
  // Between two neighbouring cuts neither list changes, so testing the left end decides the whole
  // piece. For {0, 10} Diff {4, 6} the cuts 0, 4, 6, 10 give the spans {0, 4, 6, 10}.
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<int> out;
  std::size_t ia = 0, ib = 0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    int x = cuts[i];
    while (ia < a.size() && a[ia + 1] <= x) ia += 2;
    while (ib < b.size() && b[ib + 1] <= x) ib += 2;
    bool inA = ia < a.size() && a[ia] <= x;
    bool inB = ib < b.size() && b[ib] <= x;
    if (!Pick(op, inA, inB)) continue;
    // A piece that starts where the last one ended extends it, so spans in the result never touch
    // and equal pixel sets have equal lists, as the comparison in Append needs.
    if (!out.empty() && out.back() == x) {
      out.back() = cuts[i + 1];
    } else {
      out.push_back(x);
      out.push_back(cuts[i + 1]);
    }
  }
  return out;
}

// Finds the spans covering row y, or null in a gap. The index i only moves forward and is kept by
// the caller between calls, so rows must be asked for in ascending order.
const std::vector<int>* SpansAt(const std::vector<RegionBand>& bands, std::size_t& i, int y) {
  while (i < bands.size() && bands[i].bottom <= y) ++i;
  if (i < bands.size() && bands[i].top <= y) return &bands[i].xs;
  return nullptr;
}

// Rows a shape builder walks are kept within this range; anything beyond is
// far outside every surface.
constexpr int kRowLimit = 1 << 17;

// The first pixel column whose centre is at or right of x.
int PixelAtOrRight(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

}  // namespace

// Bands must arrive top to bottom without overlap; only the last one is compared. Without the
// merge, one rectangle could be stored as several bands and Kind would call it complex.
void RegionData::Append(int top, int bottom, std::vector<int> xs) {
  if (top >= bottom || xs.empty()) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back(RegionBand{top, bottom, std::move(xs)});
}

RegionData RegionData::FromRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  RegionData r;
  r.Append(top, bottom, left < right ? std::vector<int>{left, right} : std::vector<int>{});
  return r;
}

RegionData RegionData::Combine(const RegionData& a, const RegionData& b, Op op) {
  std::vector<int> ys;
  for (const auto* src : {&a.bands_, &b.bands_}) {
    for (const auto& band : *src) {
      ys.push_back(band.top);
      ys.push_back(band.bottom);
    }
  }
  std::sort(ys.begin(), ys.end());
  // Each strip between neighbouring values lies wholly inside or outside any band, so one span
  // lookup per region serves all its rows.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  RegionData out;
  std::size_t ia = 0, ib = 0;
  static const std::vector<int> kNone;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const std::vector<int>* sa = SpansAt(a.bands_, ia, ys[i]);
    const std::vector<int>* sb = SpansAt(b.bands_, ib, ys[i]);
    if (!sa && !sb) continue;
    out.Append(ys[i], ys[i + 1], CombineSpans(sa ? *sa : kNone, sb ? *sb : kNone, op));
  }
  return out;
}

// Merges neighbours in rounds, five pieces becoming three, two, then one, so that a growing result
// is not walked again for each piece. Writing at kept is harmless because it never passes i, the
// next piece to be read.
RegionData RegionData::Union(std::vector<RegionData> pieces) {
  if (pieces.empty()) return RegionData();
  while (pieces.size() > 1) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
      pieces[kept++] = i + 1 < pieces.size() ? Combine(pieces[i], pieces[i + 1], Op::Or) : std::move(pieces[i]);
    }
    pieces.resize(kept);
  }
  return std::move(pieces.front());
}

int RegionData::Kind() const {
  if (bands_.empty()) return NULLREGION;
  if (bands_.size() == 1 && bands_[0].xs.size() == 2) return SIMPLEREGION;
  return COMPLEXREGION;
}

// Top and bottom come from the first and last band because bands are sorted; left and right need a
// look at each band.
RECT RegionData::Box() const {
  if (bands_.empty()) return RECT{0, 0, 0, 0};
  int l = INT_MAX, r = INT_MIN;
  for (const auto& band : bands_) {
    l = std::min(l, band.xs.front());
    r = std::max(r, band.xs.back());
  }
  return RECT{l, bands_.front().top, r, bands_.back().bottom};
}

bool RegionData::Contains(int x, int y) const {
  for (const auto& band : bands_) {
    // Bands are sorted, so a row above this band lies in a gap and no later band can hold it.
    if (y < band.top) return false;
    if (y >= band.bottom) continue;
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      if (x >= band.xs[i] && x < band.xs[i + 1]) return true;
    }
    return false;
  }
  return false;
}

bool RegionData::Intersects(const RECT& r) const {
  for (const auto& band : bands_) {
    if (band.bottom <= r.top || band.top >= r.bottom) continue;
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      if (band.xs[i] < r.right && band.xs[i + 1] > r.left) return true;
    }
  }
  return false;
}

// Clamping keeps the order of edges but can make them equal: a span ending at the limit and moved
// further right gets both ends at 2^28. The bands are therefore filtered and appended anew, which
// also joins those that have become equal neighbours.
void RegionData::Offset(int dx, int dy) {
  // Coordinates saturate at +-2^28, far outside any surface.
  auto move = [](int v, int d) {
    long long r = static_cast<long long>(v) + d;
    return static_cast<int>(std::clamp<long long>(r, -(1LL << 28), 1LL << 28));
  };
  for (auto& band : bands_) {
    band.top = move(band.top, dy);
    band.bottom = move(band.bottom, dy);
    for (int& x : band.xs) x = move(x, dx);
  }
  // Saturation can squeeze bands or spans to nothing.
  std::vector<RegionBand> kept;
  for (auto& band : bands_) {
    std::vector<int> xs;
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      if (band.xs[i] < band.xs[i + 1]) {
        xs.push_back(band.xs[i]);
        xs.push_back(band.xs[i + 1]);
      }
    }
    if (band.top < band.bottom && !xs.empty()) kept.push_back(RegionBand{band.top, band.bottom, xs});
  }
  bands_.clear();
  for (auto& band : kept) Append(band.top, band.bottom, std::move(band.xs));
}

// Maps each rectangle by its corners. With straight set, two opposite corners are enough, and
// FromRect reorders them if the map mirrors; otherwise the four corners are filled as a polygon.
// Mapped pieces may overlap or change order, so they go through Union rather than Append.
RegionData RegionData::Mapped(const std::function<POINT(int x, int y)>& map, bool straight) const {
  std::vector<RegionData> pieces;
  for (const RECT& rc : Rects()) {
    const POINT quad[4] = {map(rc.left, rc.top), map(rc.right, rc.top), map(rc.right, rc.bottom),
                           map(rc.left, rc.bottom)};
    if (straight) {
      pieces.push_back(FromRect(quad[0].x, quad[0].y, quad[2].x, quad[2].y));
    } else {
      const int counts[1] = {4};
      pieces.push_back(FromPolygons(quad, counts, 1, WINDING));
    }
  }
  return Union(std::move(pieces));
}

std::vector<RECT> RegionData::Rects() const {
  std::vector<RECT> out;
  for (const auto& band : bands_) {
    for (std::size_t i = 0; i < band.xs.size(); i += 2) {
      out.push_back(RECT{band.xs[i], band.top, band.xs[i + 1], band.bottom});
    }
  }
  return out;
}

// Rows must come in ascending y. A row equal to the one above only lengthens the last band,
// without copying xs; an empty row leaves a gap.
void RegionData::Builder::AddRow(int y, const std::vector<int>& xs) {
  if (xs.empty()) return;
  if (!bands_.empty() && bands_.back().bottom == y && bands_.back().xs == xs) {
    bands_.back().bottom = y + 1;
    return;
  }
  bands_.push_back(RegionBand{y, y + 1, xs});
}

// Moves the bands out, leaving the builder empty.
RegionData RegionData::Builder::Finish() {
  RegionData r;
  for (auto& band : bands_) r.Append(band.top, band.bottom, std::move(band.xs));
  bands_.clear();
  return r;
}

RegionData RegionData::FromPolygons(const POINT* points, const int* counts, int polygons,
                                    int fillMode, int rowTop, int rowBottom) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  int minY = INT_MAX, maxY = INT_MIN;
  const POINT* p = points;
  for (int k = 0; k < polygons; ++k) {
    int n = counts[k];
    for (int i = 0; i < n; ++i) {
      const POINT& a = p[i];
      const POINT& b = p[(i + 1) % n];
      minY = std::min<int>(minY, a.y);
      maxY = std::max<int>(maxY, a.y);
      // A horizontal edge lies on an integer y and cannot cross a row centre, and it would divide
      // by zero in the interpolation below.
      if (a.y == b.y) continue;
      // Edges are stored running downwards, with dir remembering the original direction for the
      // winding count.
      if (a.y < b.y) {
        edges.push_back(Edge{double(a.x), double(a.y), double(b.x), double(b.y), 1});
      } else {
        edges.push_back(Edge{double(b.x), double(b.y), double(a.x), double(a.y), -1});
      }
    }
    p += n;
  }
  Builder builder;
  if (edges.empty()) return builder.Finish();
  std::vector<std::pair<double, int>> hits;
  std::vector<int> xs;
  // maxY is exclusive: the last row with its centre above it is maxY - 1.
  const int fromY = std::max({minY, -kRowLimit, rowTop}), toY = std::min({maxY, kRowLimit, rowBottom});
  for (int y = fromY; y < toY; ++y) {
    double yc = y + 0.5;
    hits.clear();
    for (const Edge& e : edges) {
      if (yc < e.y0 || yc >= e.y1) continue;
      // For the triangle (0,0), (4,0), (0,4), row 0 is sampled at y = 0.5 and meets edges at x = 0
      // and 3.5, which gives the span {0, 3}.
      double x = e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
      hits.emplace_back(x, e.dir);
    }
    std::sort(hits.begin(), hits.end());
    xs.clear();
    int winding = 0;
    for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
      winding += hits[i].second;
      // Two nested squares drawn the same way round give windings 1, 2, 1 across a middle row, so
      // WINDING fills all three stretches; the other mode fills only the first and third, leaving
      // a hole.
      bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!inside) continue;
      int x0 = PixelAtOrRight(hits[i].first);
      int x1 = PixelAtOrRight(hits[i + 1].first);
      if (x0 >= x1) continue;
      // Neighbouring filled stretches meet at the same column, so they are joined here to keep the
      // spans apart and sorted.
      if (!xs.empty() && xs.back() >= x0) {
        xs.back() = std::max(xs.back(), x1);
      } else {
        xs.push_back(x0);
        xs.push_back(x1);
      }
    }
    builder.AddRow(y, xs);
  }
  return builder.Finish();
}

RegionData RegionData::FromRoundRect(int left, int top, int right, int bottom, int cornerW,
                                     int cornerH, int rowTop, int rowBottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  long long w64 = static_cast<long long>(right) - left, h64 = static_cast<long long>(bottom) - top;
  if (w64 > INT_MAX || h64 > INT_MAX) return FromRect(left, top, right, bottom);
  int w = static_cast<int>(w64), h = static_cast<int>(h64);
  // Corner sizes count without their sign and stop at the side length, so opposite arcs can meet
  // but not overlap.
  cornerW = std::clamp(std::abs(cornerW), 0, w);
  cornerH = std::clamp(std::abs(cornerH), 0, h);
  Builder builder;
  if (w <= 0 || h <= 0) return builder.Finish();
  // Corners this small are drawn square. The outer max keeps bottom from falling above top, since
  // FromRect would swap the two and return rows outside the range: rows 20 to 30 of a shape ending
  // at 10 must give nothing.
  if (cornerW < 2 || cornerH < 2)
    return FromRect(left, std::max(top, rowTop), right, std::max(std::min(bottom, rowBottom), std::max(top, rowTop)));
  double rx = cornerW / 2.0, ry = cornerH / 2.0;
  double cyTop = top + ry, cyBottom = bottom - ry;
  std::vector<int> xs(2);
  const int fromY = std::max({top, -kRowLimit, rowTop}), toY = std::min({bottom, kRowLimit, rowBottom});
  for (int y = fromY; y < toY; ++y) {
    double yc = y + 0.5;
    double dy = 0;
    // Distance of the row centre past the centre line of the nearer arcs; it stays 0 on the
    // straight part of the sides.
    if (yc < cyTop) dy = cyTop - yc;
    else if (yc > cyBottom) dy = yc - cyBottom;
    double inset = 0;
    if (dy > 0) {
      double t = dy / ry;
      if (t >= 1) continue;
      // Ellipse equation solved for x. In a 10 by 10 circle at the origin, row 0 has dy = 4.5 and
      // t = 0.9, so inset is about 2.82 and the span is {3, 7}.
      inset = rx - rx * std::sqrt(1 - t * t);
    }
    xs[0] = PixelAtOrRight(left + inset);
    xs[1] = PixelAtOrRight(right - inset);
    if (xs[0] < xs[1]) builder.AddRow(y, xs);
  }
  return builder.Finish();
}

// An ellipse is a round rectangle whose corners take up the full width and height. The sizes are
// measured in 64 bits, as the sides may be swapped or far apart, and capped to fit an int.
RegionData RegionData::FromEllipse(int left, int top, int right, int bottom, int rowTop, int rowBottom) {
  long long w = std::llabs(static_cast<long long>(right) - left);
  long long h = std::llabs(static_cast<long long>(bottom) - top);
  return FromRoundRect(left, top, right, bottom, static_cast<int>(std::min<long long>(w, INT_MAX)),
                       static_cast<int>(std::min<long long>(h, INT_MAX)), rowTop, rowBottom);
}
