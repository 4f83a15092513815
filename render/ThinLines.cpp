#include "render/ThinLines.h"

#include <algorithm>
#include <cstdlib>

#include "render/Mapping.h"
#include "render/ScanConverter.h"

namespace {

using i64 = std::int64_t;

inline std::int32_t Pix(i64 v) { return static_cast<std::int32_t>((v + 128) >> 8); }

// Walks a thin curve cell by cell and draws each row's run with one HLine
// when the pen leaves the row. Runs keep clear of the start pixel, which the
// caller has already drawn.
class ThinTRACER {
 public:
  ThinTRACER(DeviceCONTEXT* dc, int op, std::uint32_t colour, const POINT& start)
      : dc_(dc), op_(op), colour_(colour), penX_(start.x), penY_(start.y) {
    RECT vis;
    dc->GetClipBox(&vis, 0);
    top_ = vis.top;
    bottom_ = vis.bottom;
    startCol_ = Pix(start.x);
    startRow_ = Pix(start.y);
    row_ = startRow_;
    col_ = lo_ = hi_ = startCol_;
    history_[kHistory] = RUN{true, startRow_, startCol_, startCol_};
  }

  void QuadTo(const POINT& c, const POINT& e) { Quad(penX_, penY_, c.x, c.y, e.x, e.y, 0); }
  void CubicTo(const POINT& c1, const POINT& c2, const POINT& e) {
    Cubic(penX_, penY_, c1.x, c1.y, c2.x, c2.y, e.x, e.y, 0);
  }
  void Finish() { Emit(); }

 private:
  static constexpr int kMaxDepth = 16;

  void Quad(i64 x0, i64 y0, i64 cx, i64 cy, i64 x1, i64 y1, int depth) {
    // Distance of the control point from the chord's midpoint bounds the bulge.
    i64 dx = cx - ((x0 + x1) >> 1), dy = cy - ((y0 + y1) >> 1);
    if (depth >= kMaxDepth || (std::llabs(dx) <= 32 && std::llabs(dy) <= 32) ||
        AllOutside(y0, cy, y1, y1)) {
      LineTo(x1, y1);
      return;
    }
    i64 ax = (x0 + cx) >> 1, ay = (y0 + cy) >> 1;
    i64 bx = (cx + x1) >> 1, by = (cy + y1) >> 1;
    i64 mx = (ax + bx) >> 1, my = (ay + by) >> 1;
    Quad(x0, y0, ax, ay, mx, my, depth + 1);
    Quad(mx, my, bx, by, x1, y1, depth + 1);
  }

  void Cubic(i64 x0, i64 y0, i64 c1x, i64 c1y, i64 c2x, i64 c2y, i64 x1, i64 y1, int depth) {
    i64 d1x = 3 * c1x - 2 * x0 - x1, d1y = 3 * c1y - 2 * y0 - y1;
    i64 d2x = 3 * c2x - x0 - 2 * x1, d2y = 3 * c2y - y0 - 2 * y1;
    bool flat = std::llabs(d1x) <= 96 && std::llabs(d1y) <= 96 && std::llabs(d2x) <= 96 &&
                std::llabs(d2y) <= 96;
    if (depth >= kMaxDepth || flat || AllOutside(y0, c1y, c2y, y1)) {
      LineTo(x1, y1);
      return;
    }
    i64 ax = (x0 + c1x) >> 1, ay = (y0 + c1y) >> 1;
    i64 bx = (c1x + c2x) >> 1, by = (c1y + c2y) >> 1;
    i64 cx = (c2x + x1) >> 1, cy = (c2y + y1) >> 1;
    i64 abx = (ax + bx) >> 1, aby = (ay + by) >> 1;
    i64 bcx = (bx + cx) >> 1, bcy = (by + cy) >> 1;
    i64 mx = (abx + bcx) >> 1, my = (aby + bcy) >> 1;
    Cubic(x0, y0, ax, ay, abx, aby, mx, my, depth + 1);
    Cubic(mx, my, bcx, bcy, cx, cy, x1, y1, depth + 1);
  }

  // A piece wholly above or below the visible rows only moves the pen.
  bool AllOutside(i64 a, i64 b, i64 c, i64 d) const {
    i64 topLimit = (static_cast<i64>(top_) - 1) * 256, bottomLimit = (static_cast<i64>(bottom_) + 1) * 256;
    return (a < topLimit && b < topLimit && c < topLimit && d < topLimit) ||
           (a > bottomLimit && b > bottomLimit && c > bottomLimit && d > bottomLimit);
  }

  // Each flat piece is walked as a line between its end pixels, one pixel a
  // step of the major axis, so the outline is as thin as a straight thin line.
  void LineTo(i64 x, i64 y) {
    std::int32_t ec = Pix(x), er = Pix(y);
    penX_ = x;
    penY_ = y;
    i64 dx = static_cast<i64>(ec) - col_, dy = static_cast<i64>(er) - row_;
    if (dx == 0 && dy == 0) return;
    bool yMajor = std::llabs(dx) < std::llabs(dy);
    i64 dMajor = std::llabs(yMajor ? dy : dx), dMinor = std::llabs(yMajor ? dx : dy);
    std::int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    i64 err = 2 * dMinor - dMajor;
    std::int32_t cx = col_, cy = row_;
    for (i64 i = 0; i < dMajor; ++i) {
      if (yMajor) cy += sy;
      else cx += sx;
      if (err < 0) {
        err += 2 * dMinor;
      } else {
        if (yMajor) cx += sx;
        else cy += sy;
        err += 2 * dMinor - 2 * dMajor;
      }
      Visit(cx, cy);
    }
  }

  void Visit(std::int32_t col, std::int32_t row) {
    col_ = col;
    if (row == row_) {
      if (col < lo_) lo_ = col;
      if (col > hi_) hi_ = col;
      return;
    }
    Emit();
    row_ = row;
    lo_ = hi_ = col;
  }

  void Emit() {
    if (row_ < top_ || row_ > bottom_) return;
    Draw(lo_, hi_, 0);
    Remember(lo_, hi_);
  }

  // Draws the columns of [lo, hi] not yet written on this row by the last few
  // runs (a curve that turns within a pixel row comes back to it), nor the
  // start pixel.
  void Draw(std::int32_t lo, std::int32_t hi, int from) {
    for (int i = from; i <= kHistory; ++i) {
      const RUN& r = history_[i];
      if (!r.valid || r.row != row_ || r.hi < lo || r.lo > hi) continue;
      if (lo < r.lo) Draw(lo, r.lo - 1, i + 1);
      if (hi > r.hi) Draw(r.hi + 1, hi, i + 1);
      return;
    }
    dc_->HLine(dc_, lo, hi, row_, op_, colour_);
  }

  void Remember(std::int32_t lo, std::int32_t hi) {
    for (int i = kHistory - 1; i > 0; --i) history_[i] = history_[i - 1];
    history_[0] = RUN{true, row_, lo, hi};
  }

  struct RUN {
    bool valid = false;
    std::int32_t row = 0, lo = 0, hi = 0;
  };
  static constexpr int kHistory = 4;
  RUN history_[kHistory + 1];  // the last slot holds the start pixel
  std::int32_t col_ = 0;

  DeviceCONTEXT* dc_;
  int op_;
  std::uint32_t colour_;
  i64 penX_, penY_;
  std::int32_t top_ = 0, bottom_ = -1;
  std::int32_t startCol_ = 0, startRow_ = 0;
  std::int32_t row_ = 0, lo_ = 0, hi_ = 0;
};

}  // namespace

void DeviceCONTEXT::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                             std::uint32_t colour, int devicePoints) {
  if (devicePoints == 0 && pointFilter != nullptr) {
    POINT path[2] = {{x1, y1}, {x2, y2}};
    const std::uint8_t kinds[2] = {kPtStart, kPtLine};
    StrokePolyline(path, kinds, 2, -1, 0, op, colour, 0);
    return;
  }
  int outer = BeginDraw(this);
  POINT p[2] = {{x1, y1}, {x2, y2}};
  if (outer && transformState != 0 && mappingActive) {
    TransformPoints(p, world, 2);
    LPtoDPFixed(p, 2);
  } else if (devicePoints == 0) {
    LPtoDPFixed(p, 2);
  }
  std::int32_t c1 = Pix(p[0].x), r1 = Pix(p[0].y), c2 = Pix(p[1].x), r2 = Pix(p[1].y);
  RECT vis;
  GetClipBox(&vis, 0);
  if ((r1 < vis.top && r2 < vis.top) || (r1 > vis.bottom && r2 > vis.bottom) ||
      (c1 < vis.left && c2 < vis.left) || (c1 > vis.right && c2 > vis.right)) {
    EndDraw(this);
    return;
  }
  if (devicePoints == 0) PutPixel(this, c1, r1, op, colour);
  if (c1 == c2 && r1 == r2) {
    // Nothing beyond the start pixel.
  } else if (c1 == c2) {
    if (r2 > r1) DeviceINFO::FillRect(this, c1, r1 + 1, c1, r2, op, colour);
    else DeviceINFO::FillRect(this, c1, r2, c1, r1 - 1, op, colour);
  } else if (r1 == r2) {
    if (c2 > c1) HLine(this, c1 + 1, c2, r1, op, colour);
    else HLine(this, c2, c1 - 1, r1, op, colour);
  } else {
    i64 dx = static_cast<i64>(c2) - c1, dy = static_cast<i64>(r2) - r1;
    bool yMajor = std::llabs(dx) < std::llabs(dy);
    i64 dMajor = std::llabs(yMajor ? dy : dx), dMinor = std::llabs(yMajor ? dx : dy);
    std::int32_t sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    i64 err = 2 * dMinor - dMajor;
    std::int32_t x = c1, y = r1;
    // Pixels beyond the visible box are dropped by the pixel layer; the walk
    // stops once it has left the box for good.
    for (i64 i = 0; i < dMajor; ++i) {
      if (yMajor) y += sy;
      else x += sx;
      if (err < 0) {
        err += 2 * dMinor;
      } else {
        if (yMajor) x += sx;
        else y += sy;
        err += 2 * dMinor - 2 * dMajor;
      }
      bool leaving = (yMajor ? (sy > 0 ? y > vis.bottom : y < vis.top) : (sx > 0 ? x > vis.right : x < vis.left));
      if (leaving) break;
      PutPixel(this, x, y, op, colour);
    }
  }
  EndDraw(this);
}

void DrawThinSpline(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                    std::uint32_t colour) {
  if (device == nullptr || points == nullptr || count < 3) return;
  ThinTRACER t(device, op, colour, points[0]);
  for (std::int32_t i = 1; i < count - 2; ++i) {
    POINT mid{static_cast<std::int32_t>((static_cast<i64>(points[i].x) + points[i + 1].x) / 2),
              static_cast<std::int32_t>((static_cast<i64>(points[i].y) + points[i + 1].y) / 2)};
    t.QuadTo(points[i], mid);
  }
  t.QuadTo(points[count - 2], points[count - 1]);
  t.Finish();
}

void DrawThinBeziers(DeviceCONTEXT* device, const POINT* points, std::int32_t count, int op,
                     std::uint32_t colour) {
  if (device == nullptr || points == nullptr || count < 4) return;
  ThinTRACER t(device, op, colour, points[0]);
  for (std::int32_t i = 1; i + 2 < count; i += 3) t.CubicTo(points[i], points[i + 1], points[i + 2]);
  t.Finish();
}

void DrawThinEllipse(std::int32_t cx, std::int32_t cy, std::int32_t rx, std::int32_t ry,
                     DeviceCONTEXT* device, int op, std::uint32_t colour) {
  if (device == nullptr || rx < 0 || ry < 0) return;
  const i64 a2 = static_cast<i64>(rx) * rx, b2 = static_cast<i64>(ry) * ry;
  i64 x = 0, y = ry;
  auto plot = [&](i64 px, i64 py) {
    auto put = [&](i64 u, i64 v) {
      device->PutPixel(device, static_cast<std::int32_t>(cx + u), static_cast<std::int32_t>(cy + v), op, colour);
    };
    put(px, py);
    if (px != 0) put(-px, py);
    if (py != 0) {
      put(px, -py);
      if (px != 0) put(-px, -py);
    }
  };
  i64 d = b2 - a2 * ry + a2 / 4;
  while (2 * b2 * x < 2 * a2 * y) {
    plot(x, y);
    bool stepY = d > 0;
    ++x;
    d += 2 * b2 * x + b2;
    if (stepY) {
      --y;
      d -= 2 * a2 * y;
    }
  }
  d += (3 * (a2 - b2) / 2 - (2 * b2 * x + 2 * a2 * y)) / 2;
  while (y >= 0) {
    plot(x, y);
    --y;
    if (d < 0) {
      ++x;
      d += 2 * b2 * x;
    }
    d += a2 - 2 * a2 * y;
  }
}
