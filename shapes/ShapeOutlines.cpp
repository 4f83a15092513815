/*
 * Turns vertices and boxes into outline points, and supplies the geometry that hit tests need. A
 * path array is first read into PolyVERTICES, which then goes to BuildPolylineOutline for drawing
 * or to FlattenCurvedPath for sampled points; both take the ends of a rounded vertex's curve from
 * CurveEnds, so they work from the same pieces. Box shapes are passed on to an OutlineWRITER. New
 * points are computed in 64 bits or in double and brought back through the clamps, so extreme
 * coordinates stop at the 32-bit limits.
 */
#include "shapes/ShapeOutlines.h"

#include <algorithm>
#include <cmath>

#include "platform/afx/Collections.h"

namespace {

using i64 = std::int64_t;

// The arrowhead in a frame whose x axis runs along the line at its end: the
// tip lies ahead of the end point and the figure closes at the end point.
constexpr POINT kArrowTemplate[kArrowPoints] = {{0, 0}, {-5, 4}, {6, 0}, {-5, -4}, {0, 0}};
constexpr double kArrowScaleTable[7] = {1.0, 1.0, 1.3, 1.6, 1.9, 2.2, 2.6};

std::int32_t Clamp32(i64 v) {
  return static_cast<std::int32_t>(std::clamp<i64>(v, INT32_MIN, INT32_MAX));
}

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined; NaN is caught first because std::clamp would hand it through.
std::int32_t TruncClamp(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The halving truncates towards zero: the middle of 0 and -3 is -1.
POINT Midpoint(POINT a, POINT b) {
  return POINT{Clamp32((static_cast<i64>(a.x) + b.x) / 2), Clamp32((static_cast<i64>(a.y) + b.y) / 2)};
}

bool SamePoint(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// The ends of the curve through curved vertex j of the first n vertices: the
// neighbour itself where it is a corner or an open path's end, else the
// midpoint towards it.
void CurveEnds(const PolyVERTICES& v, int n, int j, bool open, POINT& start, POINT& end) {
  // The neighbours wrap round for closed paths; callers never ask for the end vertices of an open
  // one. With (0,0), (10,0), (10,10) all rounded and j = 1, an open path gives (0,0) and (10,10),
  // a closed one (5,0) and (10,5).
  const POINT& vj = v.points[j];
  const int p = j == 0 ? n - 1 : j - 1;
  const int q = j == n - 1 ? 0 : j + 1;
  start = ((open && j == 1) || !v.curved[p]) ? v.points[p] : Midpoint(v.points[p], vj);
  end = ((open && j == n - 2) || !v.curved[q]) ? v.points[q] : Midpoint(vj, v.points[q]);
}

}  // namespace

const PointKIND kArrowHeadKinds[kArrowPoints] = {kPointStart, kPointLine, kPointLine, kPointLine,
                                                 kPointLine};

double ArrowScale(int penWidth) { return kArrowScaleTable[std::clamp(penWidth, 0, 6)]; }

void ArrowHeadPoints(std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy, int penWidth,
                     POINT out[kArrowPoints], double scale) {
  if (dx == 0 && dy == 0) {
    for (int i = 0; i < kArrowPoints; ++i) out[i] = POINT{x, y};
    return;
  }
  const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  const double c = dx / len;
  const double s = dy / len;
  const double k = ArrowScale(penWidth) * scale;
  for (int i = 0; i < kArrowPoints; ++i) {
    const double m = kArrowTemplate[i].x * k;
    const double o = kArrowTemplate[i].y * k;
    // The template is turned by the direction's cosine and sine. For end point (100,100),
    // direction (10,0), width 0 and scale 1, the tip lands on (106,100).
    out[i].x = TruncClamp(m * c - o * s + x + 0.5);
    out[i].y = TruncClamp(m * s + o * c + y + 0.5);
  }
}

bool SegmentTouchesRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t width, const RECT& rect) {
  const i64 half = width / 2;
  const RECT n = OrderedRect(rect);
  const i64 rl = n.left - half, rt = n.top - half, rr = n.right + half, rb = n.bottom + half;
  // Without the extra unit a vertical or horizontal segment would have an empty box, and the test
  // below would reject it every time.
  const i64 bl = static_cast<i64>(std::min(x1, x2)) - 1, br = static_cast<i64>(std::max(x1, x2)) + 1;
  const i64 bt = static_cast<i64>(std::min(y1, y2)) - 1, bb = static_cast<i64>(std::max(y1, y2)) + 1;
  if (std::max(bl, rl) >= std::min(br, rr) || std::max(bt, rt) >= std::min(bb, rb)) return false;

  // The box test has settled the overlap along the segment. These two returns also keep a zero ddx
  // or ddy out of the divisions below.
  if (x1 == x2) return rl < x1 && x1 < rr;
  if (y1 == y2) return rt < y1 && y1 < rb;

  // Sides and steps of 33 bits each: their products need 66.
  using i128 = __int128;
  const i64 ddx = static_cast<i64>(x2) - x1;
  const i64 ddy = static_cast<i64>(y2) - y1;
  // Finds where the endless line meets each side. For (0,0)-(10,10) and the rectangle 7,0,12,3 the
  // boxes overlap, but the line meets the sides at y = 7 and 12 and x = 0 and 3, all outside, so
  // the answer is false.
  for (const i64 side : {rl, rr}) {
    const i128 y = y1 + static_cast<i128>(side - x1) * ddy / ddx;
    if (y >= rt && y <= rb) return true;
  }
  for (const i64 side : {rt, rb}) {
    const i128 x = x1 + static_cast<i128>(side - y1) * ddx / ddy;
    if (x >= rl && x <= rr) return true;
  }
  return false;
}

PolyVERTICES ReadPolyVertices(const CDWordArray* path, const CDWordArray* flags) {
  PolyVERTICES v;
  if (!path) return v;
  const int n = path->GetSize() / 2;
  v.points.resize(static_cast<std::size_t>(n));
  v.curved.resize(static_cast<std::size_t>(n));
  const int flagCount = flags ? flags->GetSize() : 0;
  for (int i = 0; i < n; ++i) {
    v.points[i] = POINT{static_cast<LONG>((*path)[2 * i]), static_cast<LONG>((*path)[2 * i + 1])};
    v.curved[i] = (i < flagCount && (*flags)[i] != 0) ? 1 : 0;
  }
  return v;
}

int BuildPolylineOutline(const PolyVERTICES& v, POINT* points, PointKIND* kinds, bool closed) {
  int n = v.Count();
  if (n > 2 && SamePoint(v.points[n - 1], v.points[n - 2])) --n;
  int count = 0;
  auto put = [&](POINT p, PointKIND kind) {
    points[count] = p;
    kinds[count] = kind;
    ++count;
  };
  const bool open = !closed;
  for (int j = 0; j < n; ++j) {
    const POINT& vj = v.points[j];
    if (!v.curved[j] || (open && (j == 0 || j == n - 1))) {
      put(vj, kPointLine);
      continue;
    }
    // A rounded vertex takes three entries, hence the factor in PolylineOutlineRoom. Between two
    // rounded neighbours the shared midpoint is written twice, ending one curve and starting the
    // next.
    POINT start, end;
    CurveEnds(v, n, j, open, start, end);
    put(start, kPointLine);
    put(vj, kPointCurve);
    put(end, kPointCurve);
  }
  if (count > 0) kinds[0] = kPointStart;
  return count;
}

POINT QuadraticPointAt(POINT start, POINT control, POINT end, double t) {
  // The weights add up to 1. For (0,0), (10,0), (10,10) at t = 0.5 the sums are 7.9 and 2.9,
  // giving (7,2).
  const double a = (1 - t) * (1 - t), b = 2 * t * (1 - t), c = t * t;
  return POINT{TruncClamp(a * start.x + b * control.x + c * end.x + 0.4),
               TruncClamp(a * start.y + b * control.y + c * end.y + 0.4)};
}

std::vector<POINT> FlattenCurvedPath(const PolyVERTICES& v, bool closed) {
  const int n = v.Count();
  std::vector<POINT> out;
  if (n <= 2) {
    out = v.points;
    if (n == 2 && closed) out.push_back(v.points[0]);
    return out;
  }
  const bool open = !closed;
  out.reserve(static_cast<std::size_t>(n) * 8);
  for (int j = 0; j < n; ++j) {
    const POINT& vj = v.points[j];
    if (!v.curved[j] || (open && (j == 0 || j == n - 1))) {
      out.push_back(vj);
      continue;
    }
    POINT start, end;
    CurveEnds(v, n, j, open, start, end);
    // The samples that the neighbours do not already give: in an open path the
    // first sample of the second vertex is the first vertex itself, and the
    // curve of the second-to-last vertex ends on the last vertex.
    int first = 0, last = 7;
    if (open) {
      if (j == 1) first = 1;
      if (j == n - 2) last = 6;
    }
    // The sample at t = 1 is left to the next vertex, whose first point it is. An open path of
    // three vertices with a rounded middle gives 1 + 6 + 1 = 8 points.
    for (int k = first; k <= last; ++k) out.push_back(QuadraticPointAt(start, vj, end, k / 8.0));
  }
  return out;
}

RECT OrderedRect(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

bool AppendRoundRectOutline(OutlineWRITER& out, const RECT& box, std::int32_t round) {
  return out.AppendRoundRect(box.left, box.top, box.right, box.bottom, round / 2);
}

bool AppendArcOutline(OutlineWRITER& out, const RECT& box, double start, double end) {
  return out.AppendArc(box.left, box.top, box.right, box.bottom, AngleFromRadians(start),
                       AngleFromRadians(end));
}

bool AppendPieOutline(OutlineWRITER& out, const RECT& box, double start, double end) {
  const std::int32_t s = AngleFromRadians(start) % kFullTurn;
  std::int32_t e = AngleFromRadians(end) % kFullTurn;
  // Angles a whole number of turns apart (0 to 2 pi) are the whole ellipse,
  // with no radius; only equal angles are an empty sector.
  const bool whole = WholeTurnsApart(start, end);
  // After the reduction to one turn, 0 to 2 pi would look like equal angles, so the full turn is
  // added back.
  if (whole) e = s + kFullTurn;
  // A call without buffers just counts the points, so that room for the arc and the centre is
  // reserved before anything is appended.
  const int arc = BuildArcPath(nullptr, nullptr, box.left, box.top, box.right, box.bottom, s, e);
  if (arc == 0) return true;
  if (!out.Reserve(arc + 1)) return false;
  out.AppendArc(box.left, box.top, box.right, box.bottom, s, e);
  if (whole) return true;
  const i64 cx = (static_cast<i64>(box.left) + box.right) >> 1;
  const i64 cy = (static_cast<i64>(box.top) + box.bottom) >> 1;
  return out.Append(Clamp32(cx), Clamp32(cy), kPointLine);
}

bool AppendEllipseOutline(OutlineWRITER& out, const RECT& box) {
  return out.AppendRoundRect(box.left, box.top, Clamp32(static_cast<i64>(box.right) - 1),
                             Clamp32(static_cast<i64>(box.bottom) - 1), -1);
}
