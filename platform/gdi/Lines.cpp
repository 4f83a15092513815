#include "platform/gdi/Lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/gdi/Paths.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Rop3.h"
#include "platform/gdi/Transforms.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;  // (y, x)

RegionData RegionOf(Pixels& px) {
  std::sort(px.begin(), px.end());
  px.erase(std::unique(px.begin(), px.end()), px.end());
  RegionData::Builder b;
  std::vector<int> xs;
  for (std::size_t i = 0; i < px.size();) {
    int y = px[i].first;
    xs.clear();
    for (; i < px.size() && px[i].first == y; ++i) {
      int x = px[i].second;
      if (!xs.empty() && xs.back() == x) xs.back() = x + 1;
      else {
        xs.push_back(x);
        xs.push_back(x + 1);
      }
    }
    b.AddRow(y, xs);
  }
  return b.Finish();
}

// On/off run lengths of the cosmetic pen styles; an empty list is solid.
std::vector<int> StyleRuns(UINT style, const std::vector<DWORD>* user = nullptr) {
  switch (style & PS_STYLE_MASK) {
    case PS_USERSTYLE: {
      std::vector<int> runs;
      if (user)
        for (DWORD d : *user) runs.push_back(static_cast<int>(std::clamp<DWORD>(d, 1, 4096)));
      if (runs.size() % 2) runs.insert(runs.end(), runs.begin(), runs.end());
      return runs;
    }
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    default: return {};
  }
}

// The pixels of a pen stroke through device points, split into the pixels
// the pen draws (on) and the gaps of a styled pen (off).
class Stroke {
 public:
  // Pens up to this width are stamped pixel by pixel; wider ones are
  // outlined as polygons (WideStroke).
  static constexpr int kStampWidth = 8;
  // Pixels outside `keep` are walked but not kept.
  Stroke(int width, UINT style, const RECT& keep, const std::vector<DWORD>* user = nullptr)
      : width_(std::clamp(width, 1, kStampWidth)), runs_(StyleRuns(style, user)), keep_(keep) {}

  void Line(POINT a, POINT b) {
    // Device coordinates are bounded (+-2^28), but a line that long would
    // still be walked pixel by pixel: such lines are cut to a window that
    // holds every surface before they are walked.
    constexpr long long kWalk = 1 << 16;
    if (std::llabs(static_cast<long long>(b.x) - a.x) > kWalk ||
        std::llabs(static_cast<long long>(b.y) - a.y) > kWalk) {
      if (!Cut(a, b, kWalk)) return;
    }
    const long long dx = std::llabs(static_cast<long long>(b.x) - a.x);
    const long long dy = -std::llabs(static_cast<long long>(b.y) - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // One pixel a step along the major axis, so the steps are that axis's
    // length. Only the steps that can land on a kept pixel are walked; the
    // walk starts where the whole walk would be at that step, and the pen's
    // style counts the steps passed over, so what is kept is unchanged.
    const long long steps = std::max(dx, -dy);
    long long from = 0, to = 0;
    VisibleSteps(a, sx, sy, dx, -dy, &from, &to);
    if (from >= to) {
      step_ += steps;
      return;
    }
    // After k steps the minor axis has moved floor((major + 2k minor) / (2 major)).
    const bool xMajor = dx >= -dy;
    const long long major = xMajor ? dx : -dy, minor = xMajor ? -dy : dx;
    const long long moved = (major + 2 * from * minor) / (2 * major);
    const long long mx = xMajor ? from : moved, my = xMajor ? moved : from;
    long long err = dx + dy + mx * dy + my * dx;
    int x = static_cast<int>(a.x + sx * mx), y = static_cast<int>(a.y + sy * my);
    step_ += from;
    for (long long k = from; k < to; ++k) {
      Plot(x, y);
      const long long e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
    step_ += steps - to;
  }

  Pixels on, off;

 private:
  // Cuts the segment to the square -limit..limit (Liang-Barsky).
  static bool Cut(POINT& a, POINT& b, long long limit) {
    double t0 = 0, t1 = 1;
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    auto edge = [&](double p, double q) {
      if (p == 0) return q >= 0;
      double t = q / p;
      if (p < 0) {
        if (t > t1) return false;
        t0 = std::max(t0, t);
      } else {
        if (t < t0) return false;
        t1 = std::min(t1, t);
      }
      return true;
    };
    double lim = double(limit);
    if (!edge(-dx, a.x + lim) || !edge(dx, lim - a.x) || !edge(-dy, a.y + lim) ||
        !edge(dy, lim - a.y))
      return false;
    POINT na{static_cast<LONG>(a.x + t0 * dx), static_cast<LONG>(a.y + t0 * dy)};
    POINT nb{static_cast<LONG>(a.x + t1 * dx), static_cast<LONG>(a.y + t1 * dy)};
    a = na;
    b = nb;
    return true;
  }

  // The steps [*from, *to) of the walk from a (dx, ady: the lengths along
  // the axes, sx, sy: their directions) that may plot a kept pixel: exact
  // along the major axis, a step wider each way along the minor one.
  void VisibleSteps(POINT a, int sx, int sy, long long dx, long long ady, long long* from, long long* to) const {
    const long long steps = std::max(dx, ady);
    *from = 0;
    *to = steps;
    if (steps == 0) return;
    const bool xMajor = dx >= ady;
    const long long major = xMajor ? dx : ady, minor = xMajor ? ady : dx;
    // Kept coordinates, inclusive, along each axis, as offsets from a in
    // the direction of travel.
    auto offsets = [&](long long start, int dir, long long lo, long long hi, long long* first, long long* last) {
      if (dir > 0) {
        *first = lo - start;
        *last = hi - start;
      } else {
        *first = start - hi;
        *last = start - lo;
      }
    };
    long long x0, x1, y0, y1;
    offsets(a.x, sx, static_cast<long long>(keep_.left) - width_, static_cast<long long>(keep_.right) + width_ - 1, &x0, &x1);
    offsets(a.y, sy, static_cast<long long>(keep_.top) - width_, static_cast<long long>(keep_.bottom) + width_ - 1, &y0, &y1);
    const long long j0 = xMajor ? x0 : y0, j1 = xMajor ? x1 : y1;  // the major axis: one a step
    const long long n0 = xMajor ? y0 : x0, n1 = xMajor ? y1 : x1;  // the minor axis
    *from = std::max(*from, j0);
    *to = std::min(*to, j1 + 1);
    if (minor == 0) {
      if (n0 > 0 || n1 < 0) *to = *from;
      return;
    }
    // The minor axis has moved floor((major + 2k minor) / (2 major)) after
    // k steps; a step either way more than that bound covers its rounding.
    *from = std::max(*from, (2 * major * n0 - major) / (2 * minor) - 1);
    *to = std::min(*to, (2 * major * (n1 + 1) - major) / (2 * minor) + 2);
  }

  void Plot(int x, int y) {
    bool draw = true;
    if (!runs_.empty()) {
      int period = 0;
      for (int r : runs_) period += r;
      int pos = static_cast<int>(step_++ % period);
      for (std::size_t i = 0; i < runs_.size(); ++i) {
        if (pos < runs_[i]) {
          draw = i % 2 == 0;
          break;
        }
        pos -= runs_[i];
      }
    }
    if (x < keep_.left - width_ || x >= keep_.right + width_ || y < keep_.top - width_ ||
        y >= keep_.bottom + width_)
      return;
    Pixels& dst = draw ? on : off;
    int lo = -(width_ - 1) / 2;
    for (int j = lo; j < lo + width_; ++j) {
      for (int i = lo; i < lo + width_; ++i) dst.emplace_back(y + j, x + i);
    }
  }

  int width_;
  std::vector<int> runs_;
  RECT keep_;
  long long step_ = 0;
};

// A wide solid stroke along device points: a quadrilateral per segment and a
// disc at every point for the round caps and joins of most pens, the
// polygons of GdiStrokeOutline for pens with other caps or joins. Only the
// part over `clip` is built: pieces whose bounds miss it are skipped and the
// rest are built over its rows alone, so the cost follows the clipped output
// rather than the pen's width; inside the clip the pixels are those of the
// whole stroke. A closed line repeats its first point at the end.
RegionData WideStroke(HDC__* dc, const std::vector<POINT>& pts, bool closed, int width, const RECT& clip) {
  std::vector<RegionData> pieces;
  const double half = width / 2.0;
  // Whether the box [l, r) x [t, b), one pixel wider each way, misses the clip.
  auto misses = [&](long long l, long long t, long long r, long long b) {
    return r + 1 <= clip.left || l - 1 >= clip.right || b + 1 <= clip.top || t - 1 >= clip.bottom;
  };
  // A polygon of the stroke, built over the clip's rows when it reaches the clip.
  auto addPolygon = [&](const POINT* poly, std::size_t n) {
    long long l = poly[0].x, r = poly[0].x, t = poly[0].y, b = poly[0].y;
    for (std::size_t k = 0; k < n; ++k) {
      l = std::min<long long>(l, poly[k].x);
      r = std::max<long long>(r, poly[k].x);
      t = std::min<long long>(t, poly[k].y);
      b = std::max<long long>(b, poly[k].y);
    }
    if (misses(l, t, r, b)) return;
    const int counts[1] = {static_cast<int>(n)};
    pieces.push_back(RegionData::FromPolygons(poly, counts, 1, WINDING, clip.top, clip.bottom));
  };
  const GdiPen* pen = dc->state.pen;
  if (pen->endCap != PS_ENDCAP_ROUND || pen->join != PS_JOIN_ROUND) {
    for (const std::vector<POINT>& poly :
         GdiStrokeOutline(pts, closed, half, pen->endCap, pen->join, dc->state.miterLimit))
      addPolygon(poly.data(), poly.size());
    return RegionData::Union(std::move(pieces));
  }
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const POINT p = pts[i];
    const long long r = width / 2, l = static_cast<long long>(p.x) - r, t = static_cast<long long>(p.y) - r;
    if (!misses(l, t, l + width, t + width))
      pieces.push_back(RegionData::FromEllipse(static_cast<int>(l), static_cast<int>(t), static_cast<int>(l + width),
                                               static_cast<int>(t + width), clip.top, clip.bottom));
    if (i + 1 == pts.size()) break;
    double dx = double(pts[i + 1].x) - pts[i].x, dy = double(pts[i + 1].y) - pts[i].y;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) continue;
    double nx = -dy / len * half, ny = dx / len * half;
    auto at = [](double v) { return static_cast<LONG>(std::lround(v)); };
    const POINT quad[4] = {{at(pts[i].x + nx), at(pts[i].y + ny)},
                           {at(pts[i + 1].x + nx), at(pts[i + 1].y + ny)},
                           {at(pts[i + 1].x - nx), at(pts[i + 1].y - ny)},
                           {at(pts[i].x - nx), at(pts[i].y - ny)}};
    addPolygon(quad, 4);
  }
  return RegionData::Union(std::move(pieces));
}

void PaintArea(HDC__* dc, const RegionData& area, const BrushPattern& pattern, std::uint8_t rop) {
  RasterJob job;
  job.rop = rop;
  job.pattern = &pattern;
  for (const RECT& r : area.Rects()) GdiRaster(dc, r, job);
}

bool PenUsable(const GdiPen* pen) { return pen && (pen->style & PS_STYLE_MASK) != PS_NULL; }

// What the DC's pen paints: its brush when it has one, else its colour.
BrushPattern PenPattern(HDC__* dc, const PixelView& target) {
  BrushPattern pattern;
  if (const GdiPen* pen = dc->state.pen; pen->brush && GdiRealizeBrush(dc, pen->brush.get(), target, pattern))
    return pattern;
  return GdiSolidPattern(dc, dc->state.pen->colour, target);
}

void DrawStroke(HDC__* dc, Stroke& s) {
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return;
  std::uint8_t rop = Rop2ToRop3Index(dc->state.rop2);
  RegionData on = RegionOf(s.on);
  PaintArea(dc, on, PenPattern(dc, target), rop);
  if (dc->state.bkMode == OPAQUE && !s.off.empty()) {
    RegionData off = RegionData::Combine(RegionOf(s.off), on, RegionData::Op::Diff);
    PaintArea(dc, off, GdiSolidPattern(dc, dc->state.bkColour, target), rop);
  }
}

// A figure's outline: the pixels the pen draws and, for a styled pen, the
// gaps between its dashes (painted with the background when it is opaque).
struct Outline {
  RegionData on, off;
  RegionData All() const { return RegionData::Combine(on, off, RegionData::Op::Or); }
};

// Fills a shape's inside with the brush and its outline with the pen, the
// outline's gaps as a line's are.
void DrawShape(HDC__* dc, const RegionData& inside, const Outline& outline) {
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return;
  std::uint8_t rop = Rop2ToRop3Index(dc->state.rop2);
  BrushPattern brush;
  if (GdiRealizeBrush(dc, dc->state.brush, target, brush)) PaintArea(dc, inside, brush, rop);
  if (!PenUsable(dc->state.pen)) return;
  if (!outline.on.Empty()) PaintArea(dc, outline.on, PenPattern(dc, target), rop);
  if (dc->state.bkMode == OPAQUE && !outline.off.Empty())
    PaintArea(dc, outline.off, GdiSolidPattern(dc, dc->state.bkColour, target), rop);
}

// Strokes the pen along device points (an open path).
void StrokePath(HDC__* dc, const std::vector<POINT>& dev) {
  const GdiPen* pen = dc->state.pen;
  const int width = GdiPenDeviceWidth(dc);
  if (width > Stroke::kStampWidth) {
    PixelView target = GdiDcTarget(dc);
    if (!target.Valid()) return;
    PaintArea(dc, WideStroke(dc, dev, false, width, GdiDcClipBox(dc)), PenPattern(dc, target),
              Rop2ToRop3Index(dc->state.rop2));
    return;
  }
  Stroke s(width, pen->style, GdiDcClipBox(dc), &pen->userStyle);
  for (std::size_t i = 0; i + 1 < dev.size(); ++i) s.Line(dev[i], dev[i + 1]);
  DrawStroke(dc, s);
}

RECT DeviceBox(HDC__* dc, int l, int t, int r, int b) {
  POINT a = GdiToDevice(dc, l, t), c = GdiToDevice(dc, r, b);
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

int PenWidth(HDC__* dc) { return PenUsable(dc->state.pen) ? GdiPenDeviceWidth(dc) : 0; }

// Whether the DC's pen is stroked pixel by pixel with the gaps of its style,
// as its lines are.
bool PenStyled(HDC__* dc) {
  return PenUsable(dc->state.pen) && GdiPenDeviceWidth(dc) <= Stroke::kStampWidth &&
         !StyleRuns(dc->state.pen->style, &dc->state.pen->userStyle).empty();
}

// The outline of a closed or open device polyline with the DC's pen, dashed
// as the pen dashes a line.
Outline PenOutline(HDC__* dc, const POINT* pts, std::size_t count, bool closed, const RECT& clip) {
  const int width = GdiPenDeviceWidth(dc);
  if (width > Stroke::kStampWidth) {
    std::vector<POINT> line(pts, pts + count);
    if (closed) line.push_back(pts[0]);
    return Outline{WideStroke(dc, line, closed, width, clip), RegionData()};
  }
  const GdiPen* pen = dc->state.pen;
  Stroke s(width, pen->style, clip, &pen->userStyle);
  for (std::size_t i = 0; i + 1 < count; ++i) s.Line(pts[i], pts[i + 1]);
  if (closed && count > 1) s.Line(pts[count - 1], pts[0]);
  RegionData on = RegionOf(s.on);
  return Outline{on, RegionData::Combine(RegionOf(s.off), on, RegionData::Op::Diff)};
}

// The outline of a figure whose band of pen pixels is built as a region (a
// box, an ellipse, a rounded box): a styled pen is walked along `path`, the
// line through the middle of the band, and each pixel of the band takes the
// dash or gap the walk puts there; a band pixel the walk missed takes a dash
// beside it, else the gap. The band itself is what a solid pen paints.
Outline BandOutline(HDC__* dc, const RegionData& band, const std::vector<POINT>& path, const RECT& clip) {
  if (!PenStyled(dc) || path.size() < 2) return Outline{band, RegionData()};
  Outline walked = PenOutline(dc, path.data(), path.size(), true, clip);
  Outline out{RegionData::Combine(band, walked.on, RegionData::Op::And),
              RegionData::Combine(band, walked.off, RegionData::Op::And)};
  const RegionData missed = RegionData::Combine(band, out.All(), RegionData::Op::Diff);
  Pixels dashes;
  for (RECT r : missed.Rects()) {
    r.left = std::max(r.left, clip.left);
    r.right = std::min(r.right, clip.right);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        bool near = false;
        for (int j = -1; j <= 1 && !near; ++j)
          for (int i = -1; i <= 1 && !near; ++i) near = walked.on.Contains(x + i, y + j);
        if (near) dashes.emplace_back(y, x);
      }
  }
  const RegionData more = RegionOf(dashes);
  out.on = RegionData::Combine(out.on, more, RegionData::Op::Or);
  out.off = RegionData::Combine(band, out.on, RegionData::Op::Diff);
  return out;
}

// The middle line of a pen band `w` pixels wide inside the device box: the
// box of the pen's centres.
RECT PenCentres(const RECT& r, int w) {
  const int in = (w - 1) / 2, out = w - 1 - in;
  return RECT{r.left + in, r.top + in, r.right - 1 - out, r.bottom - 1 - out};
}

// The points around a box with rounded corners: four quarter arcs of the
// corner ellipse, clockwise on the screen from the top left.
std::vector<POINT> RoundRectPoints(const RECT& box, int cornerW, int cornerH) {
  const LONG l = std::min(box.left, box.right), t = std::min(box.top, box.bottom), r = std::max(box.left, box.right),
             b = std::max(box.top, box.bottom);
  const LONG cw = std::clamp<LONG>(std::abs(cornerW), 0, r - l), ch = std::clamp<LONG>(std::abs(cornerH), 0, b - t);
  std::vector<POINT> pts;
  const RECT corners[4] = {{l, t, l + cw, t + ch}, {r - cw, t, r, t + ch}, {r - cw, b - ch, r, b}, {l, b - ch, l + cw, b}};
  const POINT from[4] = {{l, t + ch / 2}, {r - cw / 2, t}, {r, b - ch / 2}, {l + cw / 2, b}};
  const POINT to[4] = {{l + cw / 2, t}, {r, t + ch / 2}, {r - cw / 2, b}, {l, b - ch / 2}};
  for (int k = 0; k < 4; ++k) {
    const std::vector<POINT> arc = GdiArcPoints(corners[k], from[k], to[k], true);
    pts.insert(pts.end(), arc.begin(), arc.end());
  }
  return pts;
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  POINT from = dc->state.pos;
  dc->state.pos = POINT{x, y};
  if (GdiPath* path = GdiRecordingPath(dc)) {
    GdiPathLines(path, from, &dc->state.pos, 1);
    return TRUE;
  }
  if (!PenUsable(dc->state.pen)) return TRUE;
  StrokePath(dc, {GdiToDevice(dc, from.x, from.y), GdiToDevice(dc, x, y)});
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    GdiPathFigure(path, points, static_cast<std::size_t>(count), false);
    return TRUE;
  }
  if (!PenUsable(dc->state.pen)) return TRUE;
  std::vector<POINT> dev(points, points + count);
  for (POINT& p : dev) p = GdiToDevice(dc, p.x, p.y);
  StrokePath(dc, dev);
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !points) return FALSE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    GdiPathLines(path, dc->state.pos, points, count);
    if (count > 0) dc->state.pos = points[count - 1];
    return TRUE;
  }
  std::vector<POINT> all{dc->state.pos};
  all.insert(all.end(), points, points + count);
  if (count > 0) dc->state.pos = points[count - 1];
  return count ? Polyline(hdc, all.data(), static_cast<int>(all.size())) : TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  const INT counts[1] = {count};
  return PolyPolygon(hdc, points, counts, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !points || !counts || polygons < 1) return FALSE;
  std::size_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return FALSE;
    total += static_cast<std::size_t>(counts[i]);
  }
  if (GdiPath* path = GdiRecordingPath(dc)) {
    for (int i = 0, first = 0; i < polygons; first += counts[i], ++i)
      GdiPathFigure(path, points + first, static_cast<std::size_t>(counts[i]), true);
    return TRUE;
  }
  std::vector<POINT> dev(points, points + total);
  for (POINT& p : dev) p = GdiToDevice(dc, p.x, p.y);
  // Only the rows the DC may touch are built.
  const RECT clip = GdiDcClipBox(dc);
  RegionData area =
      RegionData::FromPolygons(dev.data(), counts, polygons, dc->state.polyFillMode, clip.top, clip.bottom);
  if (!PenUsable(dc->state.pen)) {
    DrawShape(dc, area, Outline{});
    return TRUE;
  }
  Outline outline;
  std::size_t first = 0;
  for (int k = 0; k < polygons; ++k) {
    const int count = counts[k];
    const POINT* poly = dev.data() + first;
    first += static_cast<std::size_t>(count);
    const Outline one = PenOutline(dc, poly, static_cast<std::size_t>(count), true, clip);
    outline.on = RegionData::Combine(outline.on, one.on, RegionData::Op::Or);
    outline.off = RegionData::Combine(outline.off, one.off, RegionData::Op::Or);
  }
  // Where one polygon's dash crosses another's gap, the dash is drawn.
  outline.off = RegionData::Combine(outline.off, outline.on, RegionData::Op::Diff);
  DrawShape(dc, RegionData::Combine(area, outline.All(), RegionData::Op::Diff), outline);
  return TRUE;
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD lines) {
  if (!GdiAsDC(hdc) || !points || !counts) return FALSE;
  std::size_t first = 0;
  for (DWORD i = 0; i < lines; ++i) {
    Polyline(hdc, points + first, static_cast<int>(counts[i]));
    first += counts[i];
  }
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    GdiPathFigure(path, corners, 4, true);
    return TRUE;
  }
  RECT r = DeviceBox(dc, left, top, right, bottom);
  int w = PenWidth(dc);
  if (w == 0) {
    // Without a pen the fill stops one pixel short on the right and bottom.
    DrawShape(dc, RegionData::FromRect(r.left, r.top, r.right - 1, r.bottom - 1), Outline{});
    return TRUE;
  }
  RegionData all = RegionData::FromRect(r.left, r.top, r.right, r.bottom);
  RegionData inside = RegionData::FromRect(r.left + w, r.top + w, r.right - w, r.bottom - w);
  const RECT c = PenCentres(r, w);
  const std::vector<POINT> path{{c.left, c.top}, {c.right, c.top}, {c.right, c.bottom}, {c.left, c.bottom}};
  DrawShape(dc, inside,
            BandOutline(dc, RegionData::Combine(all, inside, RegionData::Op::Diff), path, GdiDcClipBox(dc)));
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    const RECT box{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    const POINT east{box.right, (box.top + box.bottom) / 2};
    std::vector<POINT> pts = GdiArcPoints(box, east, east, dc->state.arcDirection == AD_CLOCKWISE);
    GdiPathFigure(path, pts.data(), pts.size(), true);
    return TRUE;
  }
  RECT r = DeviceBox(dc, left, top, right, bottom);
  int w = PenWidth(dc);
  const RECT clip = GdiDcClipBox(dc);
  RegionData all = RegionData::FromEllipse(r.left, r.top, r.right, r.bottom, clip.top, clip.bottom);
  if (w == 0) {
    DrawShape(dc, all, Outline{});
    return TRUE;
  }
  RegionData inside =
      RegionData::FromEllipse(r.left + w, r.top + w, r.right - w, r.bottom - w, clip.top, clip.bottom);
  std::vector<POINT> path;
  if (PenStyled(dc)) {
    const RECT c = PenCentres(r, w);
    const POINT east{c.right, (c.top + c.bottom) / 2};
    path = GdiArcPoints(c, east, east, false);
  }
  DrawShape(dc, inside, BandOutline(dc, RegionData::Combine(all, inside, RegionData::Op::Diff), path, clip));
  return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int cornerW, int cornerH) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    const std::vector<POINT> pts = RoundRectPoints(RECT{left, top, right, bottom}, cornerW, cornerH);
    GdiPathFigure(path, pts.data(), pts.size(), true);
    return TRUE;
  }
  RECT r = DeviceBox(dc, left, top, right, bottom);
  int w = PenWidth(dc);
  if (GdiDcMaps(dc)) {
    // Corner sizes are logical lengths along the two axes.
    const GdiLinear linear = GdiDcLinear(dc);
    auto scaled = [](double v) { return static_cast<int>(std::lround(std::min(v, 1e9))); };
    cornerW = scaled(linear.Length(cornerW, 0));
    cornerH = scaled(linear.Length(0, cornerH));
  }
  const RECT clip = GdiDcClipBox(dc);
  RegionData all =
      RegionData::FromRoundRect(r.left, r.top, r.right, r.bottom, cornerW, cornerH, clip.top, clip.bottom);
  if (w == 0) {
    DrawShape(dc, all, Outline{});
    return TRUE;
  }
  RegionData inside = RegionData::FromRoundRect(r.left + w, r.top + w, r.right - w, r.bottom - w,
                                                cornerW - 2 * w, cornerH - 2 * w, clip.top, clip.bottom);
  std::vector<POINT> path;
  if (PenStyled(dc)) path = RoundRectPoints(PenCentres(r, w), cornerW - (w - 1), cornerH - (w - 1));
  DrawShape(dc, inside, BandOutline(dc, RegionData::Combine(all, inside, RegionData::Op::Diff), path, clip));
  return TRUE;
}

std::vector<POINT> GdiArcPoints(const RECT& box, POINT start, POINT end, bool clockwise) {
  // Clockwise from start to end is counter-clockwise from end to start, reversed.
  if (clockwise) std::swap(start, end);
  double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
  double a0 = std::atan2(-(start.y - cy), start.x - cx);
  double a1 = std::atan2(-(end.y - cy), end.x - cx);
  double sweep = a1 - a0;
  const double kTurn = 2 * 3.14159265358979323846;
  while (sweep <= 0) sweep += kTurn;
  int steps = static_cast<int>(std::clamp(std::max(rx, ry) * sweep, 8.0, 4096.0));
  std::vector<POINT> pts;
  for (int i = 0; i <= steps; ++i) {
    double a = a0 + sweep * i / steps;
    pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                        static_cast<LONG>(std::lround(cy - ry * std::sin(a)))});
  }
  if (clockwise) std::reverse(pts.begin(), pts.end());
  return pts;
}

namespace {

enum class ArcKind { Open, Chord, Pie };

BOOL DrawArc(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  const bool clockwise = dc->state.arcDirection == AD_CLOCKWISE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    const RECT lbox{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    std::vector<POINT> pts = GdiArcPoints(lbox, POINT{xs, ys}, POINT{xe, ye}, clockwise);
    if (kind == ArcKind::Pie) pts.push_back(POINT{(lbox.left + lbox.right) / 2, (lbox.top + lbox.bottom) / 2});
    GdiPathFigure(path, pts.data(), pts.size(), kind != ArcKind::Open);
    return TRUE;
  }
  RECT box = DeviceBox(dc, l, t, r, b);
  if (box.right - box.left < 2 || box.bottom - box.top < 2) return TRUE;
  // The curve runs along the pixel centres inside the box.
  RECT inner{box.left, box.top, box.right - 1, box.bottom - 1};
  std::vector<POINT> pts = GdiArcPoints(inner, GdiToDevice(dc, xs, ys), GdiToDevice(dc, xe, ye), clockwise);
  if (kind == ArcKind::Pie) {
    pts.push_back(POINT{(inner.left + inner.right) / 2, (inner.top + inner.bottom) / 2});
  }
  if (kind != ArcKind::Open) pts.push_back(pts.front());
  if (kind == ArcKind::Open) {
    if (PenUsable(dc->state.pen)) StrokePath(dc, pts);
    return TRUE;
  }
  int counts[1] = {static_cast<int>(pts.size())};
  const RECT clip = GdiDcClipBox(dc);
  RegionData area = RegionData::FromPolygons(pts.data(), counts, 1, WINDING, clip.top, clip.bottom);
  Outline outline;
  // The points end where they start: the outline is closed without the repeat.
  if (PenUsable(dc->state.pen)) outline = PenOutline(dc, pts.data(), pts.size() - 1, true, clip);
  DrawShape(dc, RegionData::Combine(area, outline.All(), RegionData::Op::Diff), outline);
  return TRUE;
}

}  // namespace

BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, ArcKind::Open, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return DrawArc(dc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

namespace {

// The points of cubic pieces (start, then three points per piece), each
// piece flattened into 16 chords.
std::vector<POINT> FlattenBeziers(POINT start, const POINT* points, DWORD count) {
  std::vector<POINT> out{start};
  constexpr int kSteps = 16;
  for (DWORD i = 0; i + 3 <= count; i += 3) {
    const POINT p0 = out.back(), p1 = points[i], p2 = points[i + 1], p3 = points[i + 2];
    for (int s = 1; s <= kSteps; ++s) {
      const double t = static_cast<double>(s) / kSteps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      out.push_back(POINT{static_cast<LONG>(std::lround(a * p0.x + b * p1.x + c * p2.x + d * p3.x)),
                          static_cast<LONG>(std::lround(a * p0.y + b * p1.y + c * p2.y + d * p3.y))});
    }
  }
  return out;
}

}  // namespace

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  if (!GdiAsDC(hdc) || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
  const std::vector<POINT> line = FlattenBeziers(points[0], points + 1, count - 1);
  return Polyline(hdc, line.data(), static_cast<int>(line.size()));
}

BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !points || count < 3 || count % 3 != 0) return FALSE;
  const std::vector<POINT> line = FlattenBeziers(dc->state.pos, points, count);
  if (GdiPath* path = GdiRecordingPath(dc)) {
    GdiPathLines(path, dc->state.pos, line.data() + 1, line.size() - 1);
    dc->state.pos = points[count - 1];
    return TRUE;
  }
  dc->state.pos = points[count - 1];
  return Polyline(hdc, line.data(), static_cast<int>(line.size()));
}
