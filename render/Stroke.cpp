// Path stroking: DeviceCONTEXT::StrokePolyline. Thin outlines are walked
// pixel by pixel; each segment leaves its start pixel to the segment before
// it, so joints are written once. Wide outlines are one filled quad per
// segment and sub-line, with join pieces where segments meet.
#include "render/Stroke.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Mapping.h"
#include "render/PolygonFill.h"
#include "render/ScanConverter.h"
#include "render/ThinLines.h"
#include "render/WideLines.h"

namespace {

using i64 = std::int64_t;

inline std::int32_t RoundHalfUp(double v) {
  double f = std::floor(v + 0.5);
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (!(f < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(f);
}

inline std::uint8_t Kind(const std::uint8_t* kinds, std::int32_t i) {
  if (kinds == nullptr) return i == 0 ? kPtStart : kPtLine;
  return kinds[i] & 0x0E;
}

inline bool Same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Snaps the pair (a, b) of one coordinate: their midpoint onto a pixel centre
// when their rounded pixel distance is even, half-way between centres when odd.
i64 SnapShift(i64 a, i64 b) {
  i64 mid2 = a + b;  // twice the midpoint
  i64 dist = std::llabs(((b + 128) >> 8) - ((a + 128) >> 8));
  // Target of twice the midpoint: 512k (even) or 512k + 256 (odd).
  i64 phase = (dist & 1) ? 256 : 0;
  i64 t = mid2 - phase;
  i64 k = (t + 256) >> 9;
  i64 target = k * 512 + phase;
  i64 shift = (target - mid2) / 2;
  return std::clamp<i64>(shift, -128, 128);
}

// Moves corner c by shift in one coordinate without passing the opposite corner o.
std::int32_t MoveNotPast(std::int32_t c, std::int32_t o, i64 shift) {
  i64 v = c + shift;
  if ((c <= o && v > o) || (c >= o && v < o)) return o;
  return static_cast<std::int32_t>(v);
}

// The pixels a thin outline writes next to its joints. Pieces meet at a
// vertex whose pixel only the piece arriving there draws, but at a sharp
// corner the pixel cells that a curve and its neighbour pass through beside
// the vertex can be the same, as can the pixels of two lines folding back on
// each other. While a thin outline is drawn the guard stands in front of the
// pixel layer: each piece leaves out what the piece before it wrote near
// their vertex, and the closing line what the figure's first piece wrote near
// the figure's start, so exclusive-or outlines keep every pixel once.
class JointGUARD {
 public:
  explicit JointGUARD(DeviceCONTEXT* dc) : dc_(dc) {
    if (current_ != nullptr) return;  // an outline drawn inside another keeps the outer guard
    current_ = this;
    hline_ = dc->HLine;
    put_ = dc->PutPixel;
    fill_ = dc->DeviceINFO::FillRect;
    dc->HLine = GuardHLine;
    dc->PutPixel = [](DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t c) {
      JointGUARD* g = current_;
      if (g->Near(x, x, y)) {
        GuardHLine(d, x, x, y, op, c);
        return;
      }
      // A pixel layer whose pixels go through its own run routine comes back
      // to the guard: known to be far from the joints, it passes at once.
      g->passing_ = true;
      g->put_(d, x, y, op, c);
      g->passing_ = false;
    };
    dc->DeviceINFO::FillRect = GuardFillRect;
  }
  ~JointGUARD() {
    if (current_ != this) return;
    dc_->HLine = hline_;
    dc_->PutPixel = put_;
    dc_->DeviceINFO::FillRect = fill_;
    current_ = nullptr;
  }
  JointGUARD(const JointGUARD&) = delete;
  JointGUARD& operator=(const JointGUARD&) = delete;

  // A new figure: nothing is remembered.
  void Figure() {
    block_ = blockStart_ = record_ = recordStart_ = WINDOW{};
    Bound();
  }
  // The next piece runs from the pixel start to the pixel end.
  void Piece(std::int32_t sx, std::int32_t sy, std::int32_t ex, std::int32_t ey, bool first, bool closing) {
    block_ = record_.At(sx, sy) ? record_ : WINDOW{};
    block_.recording = false;
    blockStart_ = closing ? recordStart_ : WINDOW{};
    blockStart_.recording = false;
    record_ = WINDOW{true, true, ex, ey, 0};
    if (first) recordStart_ = WINDOW{true, true, sx, sy, 0};
    else recordStart_.recording = false;
    Bound();
  }
  // Arrowheads and the figure's first pixel go straight to the pixel layer.
  void Pause(bool paused) { paused_ = paused; }

 private:
  static constexpr int kR = 3;  // the window reaches kR pixels either way of its vertex
  struct WINDOW {
    bool on = false, recording = false;
    std::int32_t cx = 0, cy = 0;
    std::uint64_t bits = 0;
    bool At(std::int32_t x, std::int32_t y) const { return on && cx == x && cy == y; }
    bool Holds(std::int32_t x, std::int32_t y) const {
      return on && std::llabs(static_cast<i64>(x) - cx) <= kR && std::llabs(static_cast<i64>(y) - cy) <= kR;
    }
    std::uint64_t Bit(std::int32_t x, std::int32_t y) const {
      return 1ull << ((y - cy + kR) * (2 * kR + 1) + (x - cx + kR));
    }
  };

  // The boxes of the windows in use, so that runs far from the joints pass at once.
  void Bound() {
    boxes_ = 0;
    for (const WINDOW* w : {&block_, &blockStart_, &record_, &recordStart_})
      if (w->on)
        box_[boxes_++] = RECT{static_cast<LONG>(static_cast<i64>(w->cx) - kR), static_cast<LONG>(static_cast<i64>(w->cy) - kR),
                              static_cast<LONG>(static_cast<i64>(w->cx) + kR), static_cast<LONG>(static_cast<i64>(w->cy) + kR)};
  }
  bool Near(std::int32_t x1, std::int32_t x2, std::int32_t y) const {
    for (int i = 0; i < boxes_; ++i)
      if (y >= box_[i].top && y <= box_[i].bottom && x2 >= box_[i].left && x1 <= box_[i].right) return true;
    return false;
  }

  // Columns of row y that any window reaches ([lo, hi], empty when lo > hi).
  void Reach(std::int32_t y, i64* lo, i64* hi) const {
    *lo = INT64_MAX;
    *hi = INT64_MIN;
    for (const WINDOW* w : {&block_, &blockStart_, &record_, &recordStart_}) {
      if (!w->on || std::llabs(static_cast<i64>(y) - w->cy) > kR) continue;
      *lo = std::min<i64>(*lo, static_cast<i64>(w->cx) - kR);
      *hi = std::max<i64>(*hi, static_cast<i64>(w->cx) + kR);
    }
  }

  static void GuardHLine(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t c) {
    JointGUARD* g = current_;
    if (g->passing_ || g->paused_ || !g->Near(x1, x2, y)) {
      g->hline_(d, x1, x2, y, op, c);
      return;
    }
    i64 lo, hi;
    g->Reach(y, &lo, &hi);
    if (g->paused_ || x1 > x2 || hi < x1 || lo > x2) {
      g->hline_(d, x1, x2, y, op, c);
      return;
    }
    lo = std::max<i64>(lo, x1);
    hi = std::min<i64>(hi, x2);
    if (lo > x1) g->hline_(d, x1, static_cast<std::int32_t>(lo - 1), y, op, c);
    i64 run = -1;
    for (i64 x = lo; x <= hi; ++x) {
      auto px = static_cast<std::int32_t>(x);
      bool blocked = false;
      for (const WINDOW* w : {&g->block_, &g->blockStart_})
        if (w->Holds(px, y) && (w->bits & w->Bit(px, y))) blocked = true;
      for (WINDOW* w : {&g->record_, &g->recordStart_})
        if (!blocked && w->recording && w->Holds(px, y)) w->bits |= w->Bit(px, y);
      if (!blocked && run < 0) run = x;
      if (blocked && run >= 0) {
        g->hline_(d, static_cast<std::int32_t>(run), px - 1, y, op, c);
        run = -1;
      }
    }
    if (run >= 0) g->hline_(d, static_cast<std::int32_t>(run), static_cast<std::int32_t>(hi), y, op, c);
    if (hi < x2) g->hline_(d, static_cast<std::int32_t>(hi + 1), x2, y, op, c);
  }

  static void GuardFillRect(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                            std::uint32_t c) {
    JointGUARD* g = current_;
    if (g->paused_) {
      g->fill_(d, x1, y1, x2, y2, op, c);
      return;
    }
    // Rows no window reaches go on as one rectangle each side of those it does.
    i64 top = INT64_MAX, bottom = INT64_MIN;
    for (const WINDOW* w : {&g->block_, &g->blockStart_, &g->record_, &g->recordStart_}) {
      if (!w->on) continue;
      top = std::min<i64>(top, static_cast<i64>(w->cy) - kR);
      bottom = std::max<i64>(bottom, static_cast<i64>(w->cy) + kR);
    }
    top = std::max<i64>(top, y1);
    bottom = std::min<i64>(bottom, y2);
    if (top > bottom) {
      g->fill_(d, x1, y1, x2, y2, op, c);
      return;
    }
    if (top > y1) g->fill_(d, x1, y1, x2, static_cast<std::int32_t>(top - 1), op, c);
    for (i64 y = top; y <= bottom; ++y) GuardHLine(d, x1, x2, static_cast<std::int32_t>(y), op, c);
    if (bottom < y2) g->fill_(d, x1, static_cast<std::int32_t>(bottom + 1), x2, y2, op, c);
  }

  static JointGUARD* current_;
  DeviceCONTEXT* dc_;
  HLineFn hline_ = nullptr;
  PutPixelFn put_ = nullptr;
  FillRectFn fill_ = nullptr;
  WINDOW block_, blockStart_, record_, recordStart_;
  RECT box_[4] = {};
  int boxes_ = 0;
  bool paused_ = false;
  bool passing_ = false;
};

JointGUARD* JointGUARD::current_ = nullptr;

inline std::int32_t PixelOf(std::int32_t v) { return static_cast<std::int32_t>((static_cast<i64>(v) + 128) >> 8); }

// Thin outline of one transformed path in 24.8 device coordinates.
void StrokeThin(DeviceCONTEXT* dc, const POINT* p, const std::uint8_t* kinds, std::int32_t n, int op,
                std::uint32_t colour, int closed, const POINT* logical, std::int32_t width, std::uint32_t style) {
  bool arrows = !closed && (style & 0xFF00) != 0 && logical != nullptr;
  JointGUARD guard(dc);
  std::int32_t figure = 0;
  bool firstPiece = true;
  auto piece = [&](std::int32_t from, std::int32_t to, bool closing) {
    const std::int32_t ex = PixelOf(p[to].x), ey = PixelOf(p[to].y);
    // A piece coming back to the figure's start meets the first piece there,
    // whether or not it is the closing line.
    closing = closing || (!firstPiece && ex == PixelOf(p[figure].x) && ey == PixelOf(p[figure].y));
    guard.Piece(PixelOf(p[from].x), PixelOf(p[from].y), ex, ey, firstPiece, closing);
    firstPiece = false;
  };
  auto endFigure = [&](std::int32_t last) {
    if (closed && last > figure) {
      piece(last, figure, true);
      dc->DrawLine(p[last].x, p[last].y, p[figure].x, p[figure].y, op, colour, 1);
    }
    if (arrows) {
      guard.Pause(true);
      dc->PutPixel(dc, PixelOf(p[figure].x), PixelOf(p[figure].y), op, colour);
      DrawPolylineArrows(dc, logical, figure, last - figure + 1, op, colour, width, style);
      guard.Pause(false);
    }
    guard.Figure();
    firstPiece = true;
  };
  std::int32_t i = 1;
  while (i < n) {
    std::uint8_t k = Kind(kinds, i);
    if (k == kPtStart) {
      endFigure(i - 1);
      figure = i;
      ++i;
      continue;
    }
    if (k == kPtCubic) {
      std::int32_t j = i;
      while (j + 2 < n && Kind(kinds, j) == kPtCubic && Kind(kinds, j + 1) == kPtCubic &&
             Kind(kinds, j + 2) == kPtCubic)
        j += 3;
      if (j > i) {
        piece(i - 1, j - 1, false);
        DrawThinBeziers(dc, p + i - 1, j - i + 1, op, colour);
        i = j;
        continue;
      }
    } else if (k == kPtQuad || k == kPtQuadFirst) {
      std::int32_t j = i + 1;
      while (j < n && Kind(kinds, j) == kPtQuad) ++j;
      if (j - i >= 2) {
        piece(i - 1, j - 1, false);
        DrawThinSpline(dc, p + i - 1, j - i + 1, op, colour);
        i = j;
        continue;
      }
    }
    piece(i - 1, i, false);
    dc->DrawLine(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, op, colour, 1);
    ++i;
  }
  endFigure(n - 1);
}

// One straight segment a -> b of the wide outline, every sub-line.
void WideSegmentOfPath(DeviceCONTEXT* dc, const POINT* p, std::int32_t prev, std::int32_t a, std::int32_t b,
                       std::int32_t next, const std::int32_t* offsets, int subs, std::uint32_t style, int op,
                       std::uint32_t colour) {
  const POINT none{INT_MAX, 0};
  const POINT& pp = prev >= 0 ? p[prev] : none;
  const POINT& np = next >= 0 ? p[next] : none;
  auto axis = [](const POINT& u, const POINT& v) -> std::uint32_t {
    if (u.x == INT_MAX || v.x == INT_MAX) return 0;
    return u.x == v.x ? 1u : (u.y == v.y ? 2u : 0u);
  };
  const bool mirrored = MappingMirrors(dc);
  std::uint32_t flags = axis(p[a], p[b]);
  std::uint32_t before = axis(pp, p[a]), after = axis(p[b], np);
  if (before == 1) flags |= 0x4;
  if (before == 2) flags |= 0x8;
  if (after == 1) flags |= 0x10;
  if (after == 2) flags |= 0x20;
  for (int s = 0; s < subs; ++s) {
    JoinPOINT st[2], en[2];
    JoinPoints(pp, p[a], p[b], st, offsets + 2 * s, 1, 0, style, dc, op, colour);
    JoinPoints(p[a], p[b], np, en, offsets + 2 * s, 0, 0, style, dc, op, colour);
    POINT q[4] = {{RoundHalfUp(st[0].x), RoundHalfUp(st[0].y)},
                  {RoundHalfUp(st[1].x), RoundHalfUp(st[1].y)},
                  {RoundHalfUp(en[1].x), RoundHalfUp(en[1].y)},
                  {RoundHalfUp(en[0].x), RoundHalfUp(en[0].y)}};
    if (!ConvexInGuard(dc, q, 4)) {
      // Beyond the guard box the quad is filled as cut there.
      POINT cut[8];
      const std::int32_t m = MapConvexWithGuard(dc, q, 4, cut);
      FillConvexEitherWay(dc, cut, m, op, colour);
      continue;
    }
    dc->LPtoDPFixed(q, 4);
    if (mirrored) {
      // A mapping that flips one axis turns the quad round; its sides change
      // places so that the bowtie check does not take it for a reversed quad.
      std::swap(q[0], q[1]);
      std::swap(q[2], q[3]);
    }
    SnapQuad(q, flags);
    int count = FixBowtie(q);
    if (count >= 3) {
      // The convex walker takes the figure running down its left side first.
      i64 area = 0;
      for (int i = 0; i < count; ++i) {
        const POINT& u = q[i];
        const POINT& v = q[(i + 1) % count];
        area += static_cast<i64>(u.x) * v.y - static_cast<i64>(v.x) * u.y;
      }
      if (area > 0) std::reverse(q, q + count);
      if (area != 0) {
        FillConvex(dc, q, count, op, colour);
      } else {
        // No width left after the pixel's reduction: the footprint is the
        // line between the corners.
        dc->PutPixel(dc, (q[0].x + 128) >> 8, (q[0].y + 128) >> 8, op, colour);
        dc->DrawLine(q[0].x, q[0].y, q[2].x, q[2].y, op, colour, 1);
      }
    }
  }
}

// One side of a cubic piece at offset o (see WideCubicSides).
void WideCubicSide(JoinPOINT* out, const POINT* piece, double o, bool withEnds) {
  std::int32_t xs[10], ys[10];
  SplitCubicThirds(xs, piece[0].x, piece[1].x, piece[2].x, piece[3].x);
  SplitCubicThirds(ys, piece[0].y, piece[1].y, piece[2].y, piece[3].y);
  const double p0x = piece[0].x, p0y = piece[0].y, c1x = piece[1].x, c1y = piece[1].y;
  const double c2x = piece[2].x, c2y = piece[2].y, ex = piece[3].x, ey = piece[3].y;
  double fx, fy;
  if (Same(piece[0], piece[1])) DirectionOf(&fx, &fy, c2x - p0x, c2y - p0y);
  else DirectionOf(&fx, &fy, c1x - p0x, c1y - p0y);
  if (withEnds) out[0] = JoinPOINT{p0x + o * fy, p0y - o * fx};
  double prevX = fx, prevY = fy;
  for (int i = 1; i <= 8; ++i) {
    double tx, ty;
    switch (i) {
      case 1: tx = c1x + c2x - 2 * p0x; ty = c1y + c2y - 2 * p0y; break;
      case 2:
      case 3: tx = 3 * c2x + ex - 4 * p0x; ty = 3 * c2y + ey - 4 * p0y; break;
      case 4: tx = 2 * (ex - p0x) + 3 * (c2x - c1x); ty = 2 * (ey - p0y) + 3 * (c2y - c1y); break;
      case 5:
      case 6: tx = 4 * ex - 3 * c1x - p0x; ty = 4 * ey - 3 * c1y - p0y; break;
      case 7: tx = 2 * ex - c2x - c1x; ty = 2 * ey - c2y - c1y; break;
      default:
        if (Same(piece[2], piece[3])) tx = ex - c1x, ty = ey - c1y;
        else tx = ex - c2x, ty = ey - c2y;
        break;
    }
    double runX = prevX, runY = prevY, nx, ny;
    double factor = AverageNormal(&runX, &runY, &nx, &ny, tx, ty);
    out[i] = JoinPOINT{xs[i] + o * runY / factor, ys[i] - o * runX / factor};
    if (nx != 0 || ny != 0) prevX = nx, prevY = ny;
  }
  if (withEnds) out[9] = JoinPOINT{ex + o * prevY, ey - o * prevX};
}

// Offset points along the sides of a cubic piece, ten a side (the start, then
// the control and end points of its thirds), one side for each of the count
// offsets, side k at out + 10 k. Without the ends flag a side's first and last
// points are left for the caller (the joins give them).
void WideCubicSides(JoinPOINT* out, const POINT* piece, const std::int32_t* offsets, int count, int withEnds) {
  for (int k = 0; k < count; ++k) WideCubicSide(out + 10 * k, piece, offsets[k], withEnds != 0);
}

// One cubic piece of the wide outline: per sub-line both offset sides, their
// ends replaced by the joins, filled as one outline.
void WideCubicOfPath(DeviceCONTEXT* dc, const POINT* p, std::int32_t prev, std::int32_t a, std::int32_t next,
                     const std::int32_t* offsets, int subs, std::uint32_t style, int op, std::uint32_t colour) {
  const POINT* piece = p + a;
  if (Same(piece[0], piece[1]) && Same(piece[1], piece[2]) && Same(piece[2], piece[3])) return;
  const POINT none{INT_MAX, 0};
  const POINT& pp = prev >= 0 ? p[prev] : none;
  const POINT& np = next >= 0 ? p[next] : none;
  const POINT& afterStart = !Same(piece[1], piece[0]) ? piece[1] : (!Same(piece[2], piece[0]) ? piece[2] : piece[3]);
  const POINT& beforeEnd = !Same(piece[2], piece[3]) ? piece[2] : (!Same(piece[1], piece[3]) ? piece[1] : piece[0]);
  static const std::uint8_t kKinds[20] = {kPtStart, kPtCubic, kPtCubic, kPtCubic, kPtCubic, kPtCubic, kPtCubic,
                                          kPtCubic, kPtCubic, kPtCubic, kPtLine,  kPtCubic, kPtCubic, kPtCubic,
                                          kPtCubic, kPtCubic, kPtCubic, kPtCubic, kPtCubic, kPtCubic};
  for (int s = 0; s < subs; ++s) {
    JoinPOINT sides[20], st[2], en[2];
    WideCubicSides(sides, piece, offsets + 2 * s, 2, 0);
    JoinPOINT* sideA = sides;
    JoinPOINT* sideB = sides + 10;
    JoinPoints(pp, piece[0], afterStart, st, offsets + 2 * s, 1, 1, style, dc, op, colour);
    JoinPoints(beforeEnd, piece[3], np, en, offsets + 2 * s, 0, 1, style, dc, op, colour);
    sideA[0] = st[0];
    sideB[0] = st[1];
    sideA[9] = en[0];
    sideB[9] = en[1];
    POINT outline[20];
    for (int i = 0; i < 10; ++i) {
      outline[i] = POINT{RoundHalfUp(sideA[i].x), RoundHalfUp(sideA[i].y)};
      outline[10 + i] = POINT{RoundHalfUp(sideB[9 - i].x), RoundHalfUp(sideB[9 - i].y)};
    }
    dc->FillPolygon(outline, kKinds, 20, op, colour, 1);
  }
}

// One piece (S, C, E) of a quadratic run: per sub-line both offset sides as
// quadratic splines of four points, joined into one outline of eight.
// startJoin / endJoin: the join neighbours at the run's ends (x = INT_MAX:
// the end is cut square).
void WideQuadOfPath(DeviceCONTEXT* dc, const POINT& S, const POINT& C, const POINT& E, const POINT& before,
                    const POINT& after, const std::int32_t* offsets, int subs, std::uint32_t style, int op,
                    std::uint32_t colour) {
  if (Same(C, S) && Same(C, E)) return;
  const POINT& ctrl = Same(C, S) ? E : C;  // stands for C in the start direction
  double d0x, d0y, dmx, dmy, d1x, d1y;
  DirectionOf(&d0x, &d0y, static_cast<double>(ctrl.x) - S.x, static_cast<double>(ctrl.y) - S.y);
  DirectionOf(&dmx, &dmy, static_cast<double>(E.x) - S.x, static_cast<double>(E.y) - S.y);
  const POINT& from = Same(C, E) ? S : C;
  DirectionOf(&d1x, &d1y, static_cast<double>(E.x) - from.x, static_cast<double>(E.y) - from.y);
  double n1x = d0x, n1y = d0y, n2x = dmx, n2y = dmy, unusedX, unusedY;
  double f1 = AverageNormal(&n1x, &n1y, &unusedX, &unusedY, dmx, dmy);
  double f2 = AverageNormal(&n2x, &n2y, &unusedX, &unusedY, d1x, d1y);
  double m1x = (static_cast<double>(S.x) + C.x) / 2, m1y = (static_cast<double>(S.y) + C.y) / 2;
  double m2x = (static_cast<double>(C.x) + E.x) / 2, m2y = (static_cast<double>(C.y) + E.y) / 2;
  static const std::uint8_t kKinds[8] = {kPtStart, kPtQuad, kPtQuad, kPtQuad, kPtLine, kPtQuad, kPtQuad, kPtQuad};
  for (int s = 0; s < subs; ++s) {
    JoinPOINT side[2][4];
    JoinPOINT st[2], en[2];
    if (before.x != INT_MAX) JoinPoints(before, S, ctrl, st, offsets + 2 * s, 1, 1, style, dc, op, colour);
    if (after.x != INT_MAX) JoinPoints(from, E, after, en, offsets + 2 * s, 0, 1, style, dc, op, colour);
    for (int h = 0; h < 2; ++h) {
      double o = offsets[2 * s + h];
      side[h][0] = before.x != INT_MAX ? st[h] : JoinPOINT{S.x + o * d0y, S.y - o * d0x};
      side[h][1] = JoinPOINT{m1x + o * n1y / f1, m1y - o * n1x / f1};
      side[h][2] = JoinPOINT{m2x + o * n2y / f2, m2y - o * n2x / f2};
      side[h][3] = after.x != INT_MAX ? en[h] : JoinPOINT{E.x + o * d1y, E.y - o * d1x};
    }
    POINT outline[8];
    for (int i = 0; i < 4; ++i) {
      outline[i] = POINT{RoundHalfUp(side[0][i].x), RoundHalfUp(side[0][i].y)};
      outline[4 + i] = POINT{RoundHalfUp(side[1][3 - i].x), RoundHalfUp(side[1][3 - i].y)};
    }
    dc->FillPolygon(outline, kKinds, 8, op, colour, 1);
  }
}

void StrokeWide(DeviceCONTEXT* dc, const POINT* p, const std::uint8_t* kinds, std::int32_t n, std::int32_t width,
                std::uint32_t style, int op, std::uint32_t colour, int closed) {
  std::int32_t offsets[6];
  int subs = CompoundOffsets(offsets, width, style & 0x0F, MappingScale(dc));
  auto isCubic = [&](std::int32_t i, std::int32_t fe) {
    return i + 2 < fe && Kind(kinds, i) == kPtCubic && Kind(kinds, i + 1) == kPtCubic && Kind(kinds, i + 2) == kPtCubic;
  };
  std::int32_t fs = 0;
  while (fs < n) {
    std::int32_t fe = fs + 1;
    while (fe < n && Kind(kinds, fe) != kPtStart) ++fe;
    // Figure [fs, fe).
    std::int32_t last = fe - 1;
    std::int32_t prev = closed ? LastDistinctPoint(p, kinds, fs, last) : -1;
    if (prev == fs) prev = -1;
    // The neighbour after point b: the next point that differs, for a closed
    // figure from its start on; -1 when there is none.
    auto nextAfter = [&](std::int32_t b) {
      std::int32_t nx = NextDistinctPoint(p, kinds, b, fe, closed ? fs : -1);
      return nx != b ? nx : static_cast<std::int32_t>(-1);
    };
    std::int32_t a = fs;
    while (a + 1 < fe) {
      std::int32_t i = a + 1;
      if (isCubic(i, fe)) {
        std::int32_t e = i + 2;
        WideCubicOfPath(dc, p, prev, a, nextAfter(e), offsets, subs, style, op, colour);
        if (!Same(p[e - 1], p[e])) prev = e - 1;
        else if (!Same(p[i], p[e])) prev = i;
        else if (!Same(p[a], p[e])) prev = a;
        a = e;
        continue;
      }
      std::uint8_t ki = Kind(kinds, i);
      if ((ki == kPtQuad || ki == kPtQuadFirst) && i + 1 < fe && Kind(kinds, i + 1) == kPtQuad) {
        std::int32_t j = i + 1;
        while (j < fe && Kind(kinds, j) == kPtQuad) ++j;
        // Controls i .. j - 2, the run's end j - 1; pieces meet at implied midpoints.
        const POINT none{INT_MAX, 0};
        std::int32_t after = nextAfter(j - 1);
        POINT start = p[a];
        for (std::int32_t c = i; c < j - 1; ++c) {
          bool lastPiece = c + 1 == j - 1;
          POINT end = lastPiece ? p[j - 1]
                                : POINT{static_cast<std::int32_t>((static_cast<i64>(p[c].x) + p[c + 1].x) / 2),
                                        static_cast<std::int32_t>((static_cast<i64>(p[c].y) + p[c + 1].y) / 2)};
          const POINT& before = c == i && prev >= 0 ? p[prev] : none;
          const POINT& next = lastPiece && after >= 0 ? p[after] : none;
          WideQuadOfPath(dc, start, p[c], end, before, next, offsets, subs, style, op, colour);
          start = end;
        }
        if (!Same(p[j - 2], p[j - 1])) prev = j - 2;
        else if (!Same(p[a], p[j - 1])) prev = a;
        a = j - 1;
        continue;
      }
      if (Same(p[a], p[i])) {
        a = i;
        continue;
      }
      WideSegmentOfPath(dc, p, prev, a, i, nextAfter(i), offsets, subs, style, op, colour);
      prev = a;
      a = i;
    }
    if (closed && !Same(p[a], p[fs])) {
      std::int32_t next = NextDistinctPoint(p, kinds, fs, fe, -1);
      WideSegmentOfPath(dc, p, prev, a, fs, next != fs ? next : -1, offsets, subs, style, op, colour);
    }
    if (!closed) DrawPolylineArrows(dc, p, fs, fe - fs, op, colour, width, style);
    fs = fe;
  }
}

}  // namespace

double AverageNormal(double* runX, double* runY, double* nextX, double* nextY, double dx, double dy) {
  DirectionOf(nextX, nextY, dx, dy);
  if (*runX == 0 && *runY == 0) {
    *runX = *nextX;
    *runY = *nextY;
    return 1;
  }
  if (*nextX == 0 && *nextY == 0) return 1;
  double sx = *runX + *nextX, sy = *runY + *nextY, factor = (sx * sx + sy * sy) / 2;
  if (factor < 0.08) {
    // The curve turns back on itself: a fixed reach along the new direction
    // instead of an offset that grows without bound.
    *runX = 5 * *nextY;
    *runY = -5 * *nextX;
    return 1;
  }
  *runX = sx;
  *runY = sy;
  return factor;
}

int LineIntersection(POINT* points, int index) {
  double x1 = points[0].x, y1 = points[0].y, x2 = points[1].x, y2 = points[1].y;
  double x3 = points[2].x, y3 = points[2].y, x4 = points[3].x, y4 = points[3].y;
  double det = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
  if (std::fabs(det) <= 1e-8) return 0;
  double t = ((x3 - x1) * (y4 - y3) - (y3 - y1) * (x4 - x3)) / det;
  points[index] = POINT{RoundHalfUp(x1 + t * (x2 - x1)), RoundHalfUp(y1 + t * (y2 - y1))};
  return 1;
}

void SnapQuad(POINT* q, std::uint32_t flags) {
  auto snapX = [&](int i, int j, int oi, int oj) {
    i64 s = SnapShift(q[i].x, q[j].x);
    q[i].x = MoveNotPast(q[i].x, q[oi].x, s);
    q[j].x = MoveNotPast(q[j].x, q[oj].x, s);
  };
  auto snapY = [&](int i, int j, int oi, int oj) {
    i64 s = SnapShift(q[i].y, q[j].y);
    q[i].y = MoveNotPast(q[i].y, q[oi].y, s);
    q[j].y = MoveNotPast(q[j].y, q[oj].y, s);
  };
  if (flags & 0x1) {
    i64 s = SnapShift(q[0].x, q[2].x);
    for (int i = 0; i < 4; ++i) q[i].x = static_cast<std::int32_t>(q[i].x + s);
    if (flags & 0x8) snapY(0, 1, 3, 2);
    if (flags & 0x20) snapY(3, 2, 0, 1);
  }
  if (flags & 0x2) {
    i64 s = SnapShift(q[0].y, q[2].y);
    for (int i = 0; i < 4; ++i) q[i].y = static_cast<std::int32_t>(q[i].y + s);
    if (flags & 0x4) snapX(0, 1, 3, 2);
    if (flags & 0x10) snapX(3, 2, 0, 1);
  }
}

int FixBowtie(POINT* q) {
  auto turn = [&](int prev, int at, int next) {
    return (static_cast<i64>(q[at].x) - q[prev].x) * (static_cast<i64>(q[next].y) - q[at].y) -
           (static_cast<i64>(q[at].y) - q[prev].y) * (static_cast<i64>(q[next].x) - q[at].x);
  };
  i64 t0 = turn(3, 0, 1), t1 = turn(0, 1, 2);
  if (t0 > 0 && t1 > 0) return 0;
  if (t0 <= 0 && t1 <= 0) return 4;
  // The start and end edges cross: keep the triangle that runs the right way.
  POINT pts[5] = {q[0], q[1], q[2], q[3], {0, 0}};
  if (!LineIntersection(pts, 4)) return 4;
  const POINT x = pts[4];
  if (t1 <= 0) {
    q[0] = x;  // triangle x, P1, P2
    return 3;
  }
  q[0] = x;
  q[1] = q[3];
  q[2] = pts[0];  // triangle x, P3, P0
  return 3;
}

void JoinPoints(const POINT& prev, const POINT& v, const POINT& next, JoinPOINT* out, const std::int32_t* offsets,
                int atStart, int curve, std::uint32_t style, DeviceCONTEXT* dc, int op, std::uint32_t colour) {
  double n1x = 0, n1y = 0, n2x = 0, n2y = 0;
  bool in = prev.x != INT_MAX, outgoing = next.x != INT_MAX;
  if (in) DirectionOf(&n1x, &n1y, static_cast<double>(v.x) - prev.x, static_cast<double>(v.y) - prev.y);
  if (outgoing) DirectionOf(&n2x, &n2y, static_cast<double>(next.x) - v.x, static_cast<double>(next.y) - v.y);
  double sx = n1x + n2x, sy = n1y + n2y;
  double o1 = offsets[0], o2 = offsets[1];
  if (!in || !outgoing) {
    out[0] = JoinPOINT{std::floor(v.x + o1 * sy + 0.5), std::floor(v.y - o1 * sx + 0.5)};
    out[1] = JoinPOINT{std::floor(v.x + o2 * sy + 0.5), std::floor(v.y - o2 * sx + 0.5)};
    return;
  }
  int join = static_cast<int>((style >> 16) & 0xF);
  bool miter = join == 0 || join == 2;
  double k = (sx * sx + sy * sy) / 2;
  if (miter && k < 0.08) {
    join = 1;
    miter = false;
  }
  if (miter && !curve) {
    out[0] = JoinPOINT{v.x + o1 * sy / k, v.y - o1 * sx / k};
    out[1] = JoinPOINT{v.x + o2 * sy / k, v.y - o2 * sx / k};
    return;
  }
  double h = (o1 + o2) / 2;
  double vx = v.x, vy = v.y;
  if (k > 0.01 && o1 + o2 != 0) {
    vx += h * sy / k;
    vy -= h * sx / k;
  }
  double nx = atStart ? n2x : n1x, ny = atStart ? n2y : n1y;
  out[0] = JoinPOINT{vx + (o1 - h) * ny, vy - (o1 - h) * nx};
  out[1] = JoinPOINT{vx + (o2 - h) * ny, vy - (o2 - h) * nx};
  if (atStart) return;
  if (miter) {
    POINT w[4] = {{RoundHalfUp(out[0].x), RoundHalfUp(out[0].y)},
                  {RoundHalfUp(v.x + o1 * sy / k), RoundHalfUp(v.y - o1 * sx / k)},
                  {RoundHalfUp(v.x + o2 * sy / k), RoundHalfUp(v.y - o2 * sx / k)},
                  {RoundHalfUp(out[1].x), RoundHalfUp(out[1].y)}};
    dc->FillPolygon(w, nullptr, 4, op, colour, 0);
  } else if (join == 3) {
    double r = (o1 - o2) / 2;
    dc->FillEllipse(RoundHalfUp(vx - r), RoundHalfUp(vy - r), RoundHalfUp(vx + r), RoundHalfUp(vy + r), op, colour);
  } else {
    POINT b[4] = {{RoundHalfUp(vx + (o1 - h) * n1y), RoundHalfUp(vy - (o1 - h) * n1x)},
                  {RoundHalfUp(vx + (o2 - h) * n1y), RoundHalfUp(vy - (o2 - h) * n1x)},
                  {RoundHalfUp(vx + (o2 - h) * n2y), RoundHalfUp(vy - (o2 - h) * n2x)},
                  {RoundHalfUp(vx + (o1 - h) * n2y), RoundHalfUp(vy - (o1 - h) * n2x)}};
    dc->FillPolygon(b, nullptr, 4, op, colour, 0);
  }
}

std::int32_t NextDistinctPoint(const POINT* points, const std::uint8_t* kinds, std::int32_t index, std::int32_t count,
                               std::int32_t figureStart) {
  for (std::int32_t i = index + 1; i < count && Kind(kinds, i) != kPtStart; ++i)
    if (!Same(points[i], points[index])) return i;
  if (figureStart >= 0)
    for (std::int32_t i = figureStart; i < index; ++i)
      if (!Same(points[i], points[index])) return i;
  return index;
}

std::int32_t LastDistinctPoint(const POINT* points, const std::uint8_t* kinds, std::int32_t start, std::int32_t end) {
  std::int32_t last = start;
  while (last < end && Kind(kinds, last + 1) != kPtStart) ++last;
  for (std::int32_t i = last; i > start; --i)
    if (!Same(points[i], points[start])) return i;
  return start;
}

void DeviceCONTEXT::StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                                   std::int32_t width, std::uint32_t style, int op, std::uint32_t colour,
                                   int closed) {
  if (points == nullptr || count <= 0) return;
  bool forcedThin = width == -1;
  if (forcedThin) width = 1;
  if (width < 1) return;
  int outer = BeginDraw(this);
  std::vector<POINT> copy(points, points + count);
  std::vector<std::uint8_t> kindCopy;
  if (kinds != nullptr) kindCopy.assign(kinds, kinds + count);
  POINT* p = copy.data();
  std::uint8_t* k = kinds != nullptr ? kindCopy.data() : nullptr;
  std::int32_t n = count;
  if (outer && mappingActive) {
    if (transformState != 0) TransformPoints(p, world, n);
    if (pointFilter != nullptr) {
      if (k == nullptr) {
        kindCopy.assign(static_cast<std::size_t>(count), kPtLine);
        kindCopy[0] = kPtStart;
        k = kindCopy.data();
      }
      n = ApplyPointFilters(pointFilter, &p, &k, n, closed, 1);
    }
  }
  std::int32_t onePixel = MappingScale(this);
  bool thin = forcedThin || (onePixel >= width && (style & 0xFF) == 0);
  if (thin) {
    std::vector<POINT> logical;
    if (!closed && (style & 0xFF00) != 0) logical.assign(p, p + n);
    // A path reaching beyond the guard box is stroked as cut there.
    DevicePATH cut;
    if (MapPathWithGuard(this, p, k, n, closed, cut)) {
      StrokeThin(this, cut.points.data(), cut.kinds.data(), static_cast<std::int32_t>(cut.points.size()), op, colour,
                 closed, logical.empty() ? nullptr : logical.data(), width, style);
    } else {
      StrokeThin(this, p, k, n, op, colour, closed, logical.empty() ? nullptr : logical.data(), width, style);
    }
  } else {
    StrokeWide(this, p, k, n, width, style, op, colour, closed);
  }
  EndDraw(this);
  if (p != copy.data()) std::free(p);
}
