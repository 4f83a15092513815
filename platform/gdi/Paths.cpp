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
  std::vector<std::vector<POINT>> figures;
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

void Discard(HDC__* dc) {
  if (dc->path) *dc->path = GdiPath{};
}

// The figures with at least two points, closed ones ending where they start.
std::vector<std::vector<POINT>> Outlines(const GdiPath& p, bool closeAll) {
  std::vector<std::vector<POINT>> out;
  for (std::size_t i = 0; i < p.figures.size(); ++i) {
    std::vector<POINT> f = p.figures[i];
    if (f.size() < 2) continue;
    if ((closeAll || p.figureClosed[i]) && (f.front().x != f.back().x || f.front().y != f.back().y))
      f.push_back(f.front());
    out.push_back(std::move(f));
  }
  return out;
}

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
  HGDIOBJ pen = SelectObject(hdc, GetStockObject(NULL_PEN));
  const int mode = dc->state.polyFillMode;
  if (p.winding) dc->state.polyFillMode = WINDING;
  PolyPolygon(hdc, points.data(), counts.data(), static_cast<int>(counts.size()));
  dc->state.polyFillMode = mode;
  SelectObject(hdc, pen);
}

void StrokeFigures(HDC hdc, const GdiPath& p) {
  for (const auto& f : Outlines(p, false)) Polyline(hdc, f.data(), static_cast<int>(f.size()));
}

}  // namespace

GdiPath* GdiRecordingPath(HDC__* dc) {
  GdiPath* p = dc ? dc->path.get() : nullptr;
  return p && p->recording ? p : nullptr;
}

void GdiPathFigure(GdiPath* path, const POINT* points, std::size_t count, bool closed) {
  if (!path || !points || count == 0 || PointCount(*path) + count > kMaxPathPoints) return;
  path->figures.emplace_back(points, points + count);
  path->figureClosed.push_back(closed);
}

void GdiPathLines(GdiPath* path, POINT from, const POINT* points, std::size_t count) {
  if (!path || !points || count == 0 || PointCount(*path) + count + 1 > kMaxPathPoints) return;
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
  Discard(dc);
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  GdiPath* p = GdiRecordingPath(GdiAsDC(hdc));
  if (!p || p->figures.empty() || p->figureClosed.back()) return FALSE;
  p->figureClosed.back() = true;
  return TRUE;
}

BOOL FillPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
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

BOOL WidenPath(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return FALSE;
  const GdiPen* pen = dc->state.pen;
  const double half = std::max(pen ? pen->width : 1, 1) / 2.0;
  GdiPath wide;
  wide.closed = true;
  wide.winding = true;
  auto at = [](double v) { return static_cast<LONG>(std::lround(v)); };
  for (const auto& f : Outlines(*p, false)) {
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
      const double dx = double(f[i + 1].x) - f[i].x, dy = double(f[i + 1].y) - f[i].y;
      const double len = std::sqrt(dx * dx + dy * dy);
      if (len == 0) continue;
      const double nx = -dy / len * half, ny = dx / len * half;
      const POINT quad[4] = {{at(f[i].x + nx), at(f[i].y + ny)},
                             {at(f[i + 1].x + nx), at(f[i + 1].y + ny)},
                             {at(f[i + 1].x - nx), at(f[i + 1].y - ny)},
                             {at(f[i].x - nx), at(f[i].y - ny)}};
      GdiPathFigure(&wide, quad, 4, true);
    }
  }
  *p = std::move(wide);
  return TRUE;
}

HRGN PathToRegion(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return nullptr;
  std::vector<POINT> points;
  std::vector<INT> counts;
  Flatten(Outlines(*p, true), &points, &counts);
  const bool winding = p->winding;
  Discard(dc);
  for (POINT& pt : points) pt = GdiToDevice(dc, pt.x, pt.y);
  if (counts.empty()) return CreateRectRgn(0, 0, 0, 0);
  return CreatePolyPolygonRgn(points.data(), counts.data(), static_cast<int>(counts.size()),
                              winding ? WINDING : dc->state.polyFillMode);
}

BOOL SelectClipPath(HDC hdc, int mode) {
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return FALSE;
  const int result = ExtSelectClipRgn(hdc, rgn, mode);
  DeleteObject(rgn);
  return result != ERROR;
}

int GetPath(HDC hdc, LPPOINT points, LPBYTE types, int count) {
  HDC__* dc = GdiAsDC(hdc);
  GdiPath* p = ClosedPath(dc);
  if (!p) return -1;
  const std::size_t total = PointCount(*p);
  if (count == 0) return static_cast<int>(total);
  if (!points || !types || count < 0 || static_cast<std::size_t>(count) < total) return -1;
  std::size_t k = 0;
  for (std::size_t i = 0; i < p->figures.size(); ++i) {
    const auto& f = p->figures[i];
    for (std::size_t j = 0; j < f.size(); ++j, ++k) {
      points[k] = f[j];
      types[k] = j == 0 ? PT_MOVETO : PT_LINETO;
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
      if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
          (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
        return FALSE;
      i += 2;
    } else if (kind != PT_MOVETO && kind != PT_LINETO) {
      return FALSE;
    }
  }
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
    if (types[last] & PT_CLOSEFIGURE) {
      if (GdiPath* p = GdiRecordingPath(dc)) {
        CloseFigure(hdc);
        (void)p;
      } else {
        LineTo(hdc, figureStart.x, figureStart.y);
      }
      dc->state.pos = figureStart;
    }
    i = last;
  }
  return TRUE;
}

BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  const RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  const std::vector<POINT> pts =
      GdiArcPoints(box, POINT{xs, ys}, POINT{xe, ye}, dc->state.arcDirection == AD_CLOCKWISE);
  if (pts.empty()) return TRUE;
  LineTo(hdc, pts[0].x, pts[0].y);
  return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
}

BOOL AngleArc(HDC hdc, int x, int y, DWORD radius, float startAngle, float sweepAngle) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || radius > 0x7FFFFFFF || !std::isfinite(startAngle) || !std::isfinite(sweepAngle)) return FALSE;
  const double kDegree = 3.14159265358979323846 / 180.0;
  const double r = radius, a0 = startAngle * kDegree;
  const double sweep = std::clamp(static_cast<double>(sweepAngle), -360.0, 360.0) * kDegree;
  const int steps = static_cast<int>(std::clamp(r * std::fabs(sweep), 4.0, 4096.0));
  std::vector<POINT> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + sweep * i / steps;
    pts.push_back(POINT{static_cast<LONG>(std::lround(x + r * std::cos(a))),
                        static_cast<LONG>(std::lround(y - r * std::sin(a)))});
  }
  LineTo(hdc, pts[0].x, pts[0].y);
  return PolylineTo(hdc, pts.data() + 1, static_cast<DWORD>(pts.size() - 1));
}

int SetArcDirection(HDC hdc, int direction) {
  HDC__* dc = GdiAsDC(hdc);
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
