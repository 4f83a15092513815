/*
 * Records figures for a DC between BeginPath and EndPath, then fills, strokes, widens or reads
 * them, or turns them into a region. The path hangs on the DC and is usable only once EndPath has
 * closed it. Filling, stroking and conversion to a region use it up, while widening replaces it in
 * place and GetPath leaves it alone. The rest draws point lists and arcs through the ordinary line
 * calls and keeps the arc direction and miter limit in the DC state.
 */
#include "platform/gdi/Paths.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Lines.h"
#include "platform/gdi/Clip.h"
#include "platform/gdi/Regions.h"

struct GdiPath {
  bool recording = false;  // inside BeginPath ... EndPath
  bool closed = false;     // EndPath done: the path can be used
  bool winding = false;    // widened: the inside is every covered point
  // Points are in logical coordinates; PathToRegion maps them to the device.
  std::vector<std::vector<POINT>> figures;
  // One flag for each figure at the same index, so both vectors must grow together.
  std::vector<bool> figureClosed;
};

namespace {

// The most points a path keeps; further figures are dropped.
constexpr std::size_t kMaxPathPoints = 1u << 22;

std::size_t PointCount(const GdiPath& p) {
  std::size_t n = 0;
  for (const auto& f : p.figures) n += f.size();
  return n;
}

GdiPath* PathOf(HDC__* dc, bool create) {
  if (!dc->path && create) dc->path = std::make_shared<GdiPath>();
  return dc->path.get();
}

// The closed path of a DC, null when there is none.
GdiPath* ClosedPath(HDC__* dc) {
  GdiPath* p = dc ? PathOf(dc, false) : nullptr;
  return p && p->closed && !p->recording ? p : nullptr;
}

// Empties the path object but does not free it. A pointer to it stays valid and then sees no
// figures, so callers copy what they need first.
void Discard(HDC__* dc) {
  if (dc->path) *dc->path = GdiPath{};
}

// The figures with at least two points, closed ones ending where they start.
std::vector<std::vector<POINT>> Outlines(const GdiPath& p, bool closeAll) {
  std::vector<std::vector<POINT>> out;
  for (std::size_t i = 0; i < p.figures.size(); ++i) {
    std::vector<POINT> f = p.figures[i];
    if (f.size() < 2) continue;
    // Closed (0,0), (10,0), (10,10) gains a fourth point (0,0). A figure that already ends at its
    // start gets no second copy.
    if ((closeAll || p.figureClosed[i]) && (f.front().x != f.back().x || f.front().y != f.back().y))
      f.push_back(f.front());
    out.push_back(std::move(f));
  }
  return out;
}

// Appends the figures end to end with one count each, the layout PolyPolygon and
// CreatePolyPolygonRgn take.
void Flatten(const std::vector<std::vector<POINT>>& figures, std::vector<POINT>* points, std::vector<INT>* counts) {
  for (const auto& f : figures) {
    points->insert(points->end(), f.begin(), f.end());
    counts->push_back(static_cast<INT>(f.size()));
  }
}

// Fills the path's inside with the brush, no outline.
void FillFigures(HDC hdc, HDC__* dc, const GdiPath& p) {
  std::vector<POINT> points;
  std::vector<INT> counts;
  Flatten(Outlines(p, true), &points, &counts);
  if (counts.empty()) return;
  // PolyPolygon also outlines, so the null pen stands in for the DC's own pen, which is put back
  // below.
  HGDIOBJ pen = SelectObject(hdc, GetStockObject(NULL_PEN));
  const int mode = dc->state.polyFillMode;
  // A widened path is made of overlapping pieces. Alternate filling would leave holes where two of
  // them cover the same point.
  if (p.winding) dc->state.polyFillMode = WINDING;
  PolyPolygon(hdc, points.data(), counts.data(), static_cast<int>(counts.size()));
  dc->state.polyFillMode = mode;
  SelectObject(hdc, pen);
}

// Open figures stay open. Closed ones come with their start repeated, so the closing edge is drawn
// too.
void StrokeFigures(HDC hdc, const GdiPath& p) {
  for (const auto& f : Outlines(p, false)) Polyline(hdc, f.data(), static_cast<int>(f.size()));
}

}  // namespace

// Null outside BeginPath and EndPath, which is how PolyDraw tells recording from drawing.
GdiPath* GdiRecordingPath(HDC__* dc) {
  GdiPath* p = dc ? dc->path.get() : nullptr;
  return p && p->recording ? p : nullptr;
}

void GdiPathFigure(GdiPath* path, const POINT* points, std::size_t count, bool closed) {
  // A figure that would pass the limit is dropped whole, never cut short.
  if (!path || !points || count == 0 || PointCount(*path) + count > kMaxPathPoints) return;
  path->figures.emplace_back(points, points + count);
  path->figureClosed.push_back(closed);
}

void GdiPathLines(GdiPath* path, POINT from, const POINT* points, std::size_t count) {
  // The extra one allows for the start point that a new figure needs.
  if (!path || !points || count == 0 || PointCount(*path) + count + 1 > kMaxPathPoints) return;
  // Lines go on with the last figure only if it is open and ends exactly at from. Adding (10,0)
  // from (0,0) and then (10,10) from (10,0) gives one figure of three points.
  const bool extend = !path->figures.empty() && !path->figureClosed.back() && !path->figures.back().empty() &&
                      path->figures.back().back().x == from.x && path->figures.back().back().y == from.y;
  if (!extend) {
    path->figures.push_back({from});
    path->figureClosed.push_back(false);
  }
  path->figures.back().insert(path->figures.back().end(), points, points + count);
}

BOOL BeginPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  // An earlier path, closed or still recording, is thrown away.
  GdiPath* p = PathOf(dc, true);
  *p = GdiPath{};
  p->recording = true;
  return TRUE;
}

BOOL EndPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = GdiRecordingPath(dc);
  if (!p) return FALSE;
  p->recording = false;
  p->closed = true;
  return TRUE;
}

BOOL AbortPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  // Succeeds even when the DC has no path.
  Discard(dc);
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  GdiPath* p = GdiRecordingPath(GdiAsDC(hdc));
  if (!p || p->figures.empty() || p->figureClosed.back()) return FALSE;
  // Only the flag is set and no point is added. The next lines start a new figure, since
  // GdiPathLines does not extend a closed one.
  p->figureClosed.back() = true;
  return TRUE;
}

BOOL FillPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
  // The copy must come before Discard, which empties the object p points to.
  const GdiPath path = *p;
  Discard(dc);
  FillFigures(hdc, dc, path);
  return TRUE;
}

BOOL StrokePath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
  const GdiPath path = *p;
  Discard(dc);
  StrokeFigures(hdc, path);
  return TRUE;
}

BOOL StrokeAndFillPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
  GdiPath path = *p;
  Discard(dc);
  // Filled first, so that the outline lies on top of the fill.
  FillFigures(hdc, dc, path);
  // The outline runs around every figure, open ones closed as when filled.
  std::fill(path.figureClosed.begin(), path.figureClosed.end(), true);
  StrokeFigures(hdc, path);
  return TRUE;
}

BOOL FlattenPath(HDC hdc) {
  // Curves are flattened as they are added.
  return ClosedPath(GdiAsDC(hdc)) ? TRUE : FALSE;
}

// Covers a thick line with simple polygons: one rectangle for each segment, plus pieces for caps
// and joins. They overlap freely and are meant to be filled together with the winding rule. A
// closed line gets joins all round and no caps.
std::vector<std::vector<POINT>> GdiStrokeOutline(const std::vector<POINT>& line, bool closed, double half,
                                                 UINT cap, UINT join, double miterLimit) {
  struct V {
    double x, y;
  };
  std::vector<std::vector<POINT>> out;
  // Clamped to 2 to the power 28 either way, so the rounded value fits a 32-bit LONG.
  auto at = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -268435456.0, 268435456.0))); };
  // Every polygon is put in the same turning direction, so that winding
  // counts add up instead of cancelling where pieces overlap.
  auto add = [&](const std::vector<V>& poly) {
    if (poly.size() < 3) return;
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const V& a = poly[i];
      const V& b = poly[(i + 1) % poly.size()];
      // Sums twice the signed area; its sign tells the turning direction.
      area += a.x * b.y - b.x * a.y;
    }
    std::vector<POINT> pts;
    for (const V& v : poly) pts.push_back(POINT{at(v.x), at(v.y)});
    if (area < 0) std::reverse(pts.begin(), pts.end());
    out.push_back(std::move(pts));
  };
  auto disc = [&](V c) {
    // About one side for each unit of width, from 12 to 64: half 10 gives 20 sides, half 1 gives
    // 12.
    const int steps = static_cast<int>(std::clamp(2 * half, 12.0, 64.0));
    std::vector<V> poly;
    for (int i = 0; i < steps; ++i) {
      const double a = 2 * 3.14159265358979323846 * i / steps;
      poly.push_back(V{c.x + half * std::cos(a), c.y + half * std::sin(a)});
    }
    add(poly);
  };
  // The points without repeats (a closed line without its closing copy).
  std::vector<V> p;
  // Neighbouring points must differ, because dir divides by the distance between them. For a
  // closed line this includes the last and first points, hence the pop below.
  for (const POINT& q : line)
    if (p.empty() || p.back().x != q.x || p.back().y != q.y) p.push_back(V{double(q.x), double(q.y)});
  if (closed && p.size() > 1 && p.front().x == p.back().x && p.front().y == p.back().y) p.pop_back();
  if (p.empty() || half <= 0) return out;
  if (p.size() == 1) {
    // A lone point: only round and square caps show.
    if (!closed && cap == PS_ENDCAP_ROUND) disc(p[0]);
    if (!closed && cap == PS_ENDCAP_SQUARE)
      add({{p[0].x - half, p[0].y - half}, {p[0].x + half, p[0].y - half}, {p[0].x + half, p[0].y + half}, {p[0].x - half, p[0].y + half}});
    return out;
  }
  // Four points make four segments when closed and three when open. The modulo below takes the
  // last closed segment back to point 0.
  const std::size_t n = p.size(), segments = closed ? n : n - 1;
  auto dir = [&](std::size_t i) {  // unit direction of segment i
    const V& a = p[i];
    const V& b = p[(i + 1) % n];
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    return V{(b.x - a.x) / len, (b.y - a.y) / len};
  };
  for (std::size_t i = 0; i < segments; ++i) {
    const V& a = p[i];
    const V& b = p[(i + 1) % n];
    // The direction turned by a quarter and scaled to half the width. From (0,0) to (10,0) with
    // half 2, nrm is (0,2) and the rectangle spans y from -2 to 2.
    const V d = dir(i), nrm{-d.y * half, d.x * half};
    V a0 = a, b0 = b;
    if (!closed && cap == PS_ENDCAP_SQUARE) {
      // Square caps: the first and last segments run on by half the width.
      if (i == 0) a0 = V{a.x - d.x * half, a.y - d.y * half};
      if (i + 1 == segments) b0 = V{b.x + d.x * half, b.y + d.y * half};
    }
    add({{a0.x + nrm.x, a0.y + nrm.y}, {b0.x + nrm.x, b0.y + nrm.y}, {b0.x - nrm.x, b0.y - nrm.y}, {a0.x - nrm.x, a0.y - nrm.y}});
  }
  if (!closed && cap == PS_ENDCAP_ROUND) {
    disc(p.front());
    disc(p.back());
  }
  // Joins at every point where two segments meet.
  for (std::size_t k = closed ? 0 : 1; k < (closed ? n : n - 1); ++k) {
    const V v = p[k];
    // The segments arriving at and leaving point k. For k 0 of a closed line the arriving one is
    // the last segment.
    const V d1 = dir((k + n - 1) % n), d2 = dir(k);
    const V n1{-d1.y * half, d1.x * half}, n2{-d2.y * half, d2.x * half};
    const double turn = d1.x * d2.y - d1.y * d2.x;
    // The cross product is also near zero when the line doubles back. The dot product tells the
    // two apart, and only the straight case is skipped.
    if (std::fabs(turn) < 1e-12 && d1.x * d2.x + d1.y * d2.y > 0) continue;  // straight on
    if (join == PS_JOIN_ROUND) {
      disc(v);
      continue;
    }
    // The outer side is the one the line turns away from.
    const double side = (n1.x * d2.x + n1.y * d2.y) > 0 ? -1 : 1;
    const V o1{v.x + side * n1.x, v.y + side * n1.y}, o2{v.x + side * n2.x, v.y + side * n2.y};
    const V m{(n1.x + n2.x) / 2, (n1.y + n2.y) / 2};
    const double mm = m.x * m.x + m.y * m.y;
    // The miter's length over the pen's width is 1 / cos(half the angle between the normals).
    if (join == PS_JOIN_MITER && mm > 0 && half / std::sqrt(mm) <= miterLimit) {
      // Stretches m to the miter tip. In the right-angle example m is (-0.5,0.5), mm is 0.5 and k2
      // is 2, so the tip is v + (1,-1), at a ratio of about 1.41.
      const double k2 = half * half / mm;
      add({v, o1, V{v.x + side * m.x * k2, v.y + side * m.y * k2}, o2});
    } else {
      add({v, o1, o2});
    }
  }
  return out;
}

BOOL WidenPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
  const GdiPen* pen = dc->state.pen;
  // Widths below 1 count as 1, so half is at least 0.5 and the outline is never empty for lack of
  // width.
  const double half = std::max(pen ? pen->width : 1, 1) / 2.0;
  const UINT cap = pen ? pen->endCap : PS_ENDCAP_ROUND, join = pen ? pen->join : PS_JOIN_ROUND;
  // Built apart from the old path, whose figures are still being read, and then moved over it. It
  // is marked closed, so it can be filled or made a region at once.
  GdiPath wide;
  wide.closed = true;
  wide.winding = true;
  for (std::size_t i = 0; i < p->figures.size(); ++i) {
    if (p->figures[i].empty()) continue;
    for (const auto& poly : GdiStrokeOutline(p->figures[i], p->figureClosed[i], half, cap, join, dc->state.miterLimit))
      GdiPathFigure(&wide, poly.data(), poly.size(), true);
  }
  *p = std::move(wide);
  return TRUE;
}

HRGN PathToRegion(HDC hdc) {
  return GdiUnlessOutOfMemory<HRGN>(nullptr, [&]() -> HRGN {
    HDC__* dc = GdiAsDC(hdc);
    GdiPath* p = ClosedPath(dc);
    if (!p) return nullptr;
    std::vector<POINT> points;
    std::vector<INT> counts;
    Flatten(Outlines(*p, true), &points, &counts);
    // Read before Discard, which resets the flag to false.
    const bool winding = p->winding;
    Discard(dc);
    for (POINT& pt : points) pt = GdiToDevice(dc, pt.x, pt.y);
    // A path without usable figures gives an empty region; null is kept for failure.
    if (counts.empty()) return CreateRectRgn(0, 0, 0, 0);
    return CreatePolyPolygonRgn(points.data(), counts.data(), static_cast<int>(counts.size()),
                                winding ? WINDING : dc->state.polyFillMode);
  });
}

BOOL SelectClipPath(HDC hdc, int mode) {
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return FALSE;
  const int result = ExtSelectClipRgn(hdc, rgn, mode);
  // The region is only a carrier between the two calls, so it is deleted whether or not the
  // selection worked.
  DeleteObject(rgn);
  return result != ERROR;
}

int GetPath(HDC hdc, LPPOINT points, LPBYTE types, int count) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return -1;
  const std::size_t total = PointCount(*p);
  // A count of zero asks for the number of points, and the buffers may then be null.
  if (count == 0) return static_cast<int>(total);
  // A buffer that is too small fails before anything is written.
  if (!points || !types || count < 0 || static_cast<std::size_t>(count) < total) return -1;
  std::size_t k = 0;
  for (std::size_t i = 0; i < p->figures.size(); ++i) {
    const auto& f = p->figures[i];
    for (std::size_t j = 0; j < f.size(); ++j, ++k) {
      points[k] = f[j];
      types[k] = j == 0 ? PT_MOVETO : PT_LINETO;
      // The flag goes on the last point only. A closed triangle reads as move, line, then line
      // with the close flag.
      if (j + 1 == f.size() && p->figureClosed[i]) types[k] |= PT_CLOSEFIGURE;
    }
  }
  return static_cast<int>(total);
}

BOOL PolyDraw(HDC hdc, const POINT* points, const BYTE* types, int count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !points || !types || count < 0) return FALSE;
  // Checked first: a bad list draws nothing.
  for (int i = 0; i < count; ++i) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    if (kind == PT_BEZIERTO) {
      // A curve needs three entries in a row, two control points and the end point. The index
      // skips the other two here, and through last in the drawing loop.
      if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return FALSE;
      i += 2;
    } else if (kind != PT_MOVETO && kind != PT_LINETO) {
      return FALSE;
    }
  }
  // If the list does not begin with a move, its first figure starts at the current position.
  POINT figureStart = dc->state.pos;
  for (int i = 0; i < count; ++i) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    int last = i;
    if (kind == PT_MOVETO) {
      MoveToEx(hdc, points[i].x, points[i].y, nullptr);
      figureStart = points[i];
    } else if (kind == PT_LINETO) {
      LineTo(hdc, points[i].x, points[i].y);
    } else {
      PolyBezierTo(hdc, points + i, 3);
      last = i + 2;
    }
    // For a curve the flag that counts is on its end point, not on the control points.
    if (types[last] & PT_CLOSEFIGURE) {
      if (GdiPath* p = GdiRecordingPath(dc)) {
        CloseFigure(hdc);
        (void)p;
      } else {
        LineTo(hdc, figureStart.x, figureStart.y);
      }
      // Drawing goes on from the start of the closed figure. While recording, CloseFigure does not
      // move the position, so it is set here.
      dc->state.pos = figureStart;
    }
    i = last;
  }
  return TRUE;
}

BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  // Swapped edges are put in order, so the box may be given from any corner.
  const RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  const std::vector<POINT> pts =
      GdiArcPoints(box, POINT{xs, ys}, POINT{xe, ye}, dc->state.arcDirection == AD_CLOCKWISE);
  if (pts.empty()) return TRUE;
  // Joins the current position to the start of the arc. The arc's first point is then left out of
  // PolylineTo, having been reached already.
  LineTo(hdc, pts[0].x, pts[0].y);
  return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
}

BOOL AngleArc(HDC hdc, int x, int y, DWORD radius, float startAngle, float sweepAngle) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || radius > 0x7FFFFFFF || !std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return FALSE;
  const double kDegree = 3.14159265358979323846 / 180.0;
  const double r = radius, a0 = startAngle * kDegree;
  // More than a full turn adds nothing to the shape. A negative sweep runs the other way.
  const double sweep = std::clamp(static_cast<double>(sweepAngle), -360.0, 360.0) * kDegree;
  // About one chord for each unit of arc length: radius 100 and 90 degrees give 157 steps.
  const int steps = static_cast<int>(std::clamp(r * std::fabs(sweep), 4.0, 4096.0));
  std::vector<POINT> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + sweep * i / steps;
    // Sine is subtracted because y grows downwards, so positive angles run counter-clockwise.
    // Centre (100,100), radius 50, start 0 and sweep 90 go from (150,100) to (100,50).
    pts.push_back(POINT{static_cast<LONG>(std::lround(x + r * std::cos(a))),
                        static_cast<LONG>(std::lround(y - r * std::sin(a)))});
  }
  LineTo(hdc, pts[0].x, pts[0].y);
  return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
}

int SetArcDirection(HDC hdc, int direction) {
  HDC__* dc = GdiAsDC(hdc);
  // Zero reports failure and the old direction stays.
  if (!dc || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  const int old = dc->state.arcDirection;
  dc->state.arcDirection = direction;
  return old;
}

int GetArcDirection(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  return dc ? dc->state.arcDirection : 0;
}

BOOL SetMiterLimit(HDC hdc, float limit, float* old) {
  HDC__* dc = GdiAsDC(hdc);
  // Written as a negated test so that NaN is refused along with limits below 1. Neither old nor
  // the DC is touched on failure.
  if (!dc || !(limit >= 1)) return FALSE;
  if (old) *old = dc->state.miterLimit;
  dc->state.miterLimit = limit;
  return TRUE;
}

BOOL GetMiterLimit(HDC hdc, float* limit) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !limit) return FALSE;
  *limit = dc->state.miterLimit;
  return TRUE;
}
