/*
 * Builds, paints and hit tests two shapes with depth: a solid pie slice and a curved wall. The
 * builders write the faces one after another into one point array and record a count for each
 * slot, zero for an absent face; PaintFaces walks those counts beside a table of shades, so slot
 * order is both painting order and colour choice. DrawPART_13 also supplies ghosts, handles and
 * depth handling, and DrawPART_15 replaces the figure behind them through BuildFigure. The depth
 * carries the sign of the box's height, so it is adjusted again after the box has changed.
 */
#include "shapes/parts/ExtrudedParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/DeviceContext.h"
#include "shapes/OutlinePaint.h"

using namespace parts;

namespace {

constexpr double kPi = std::numbers::pi;
// Largest depth, in either direction, that dragging or a change of box leaves.
constexpr std::int32_t kMaxDepth = 10000;
constexpr DWORD kGhostColour = 0x808080;

// The half sizes a and h keep their sign, so a flipped box mirrors the points without extra cases.
// The centre is computed from l, t, r and b and must stay declared after them, since members are
// initialised in declaration order.
struct PIEBOX {
  i64 l, t, r, b, cx, cy;
  double a, h, d;
  PIEBOX(const RECT& box, std::int32_t depth)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), cx((l + r) / 2), cy((t + b) / 2),
        a(static_cast<double>((r - l) / 2)), h(static_cast<double>((b - t) / 2)),
        d(static_cast<double>(depth)) {}
  // The top rim at angle A, counted counterclockwise with y growing downward; Lowered gives the
  // same point moved down by the depth.
  POINT P(double A) const {
    return {Trunc(static_cast<double>(cx) + std::cos(A) * a),
            Trunc(static_cast<double>(cy) - std::sin(A) * h)};
  }
  POINT Lowered(double A) const {
    return {Trunc(static_cast<double>(cx) + std::cos(A) * a),
            Trunc(static_cast<double>(cy) - std::sin(A) * h + d)};
  }
};

// An angle reduced by whole turns toward zero (a negative one stays
// negative).
double Reduced(double angle) {
  // The trigonometry below would spread an infinity or NaN into the points, so such an angle
  // counts as zero. Otherwise 450 degrees becomes 90 and -450 becomes -90.
  if (!std::isfinite(angle)) return 0.0;
  return angle - std::trunc(angle / (2 * kPi)) * (2 * kPi);
}

void PutFace(OutlineWRITER& o, const POINT* points, int n) {
  for (int i = 0; i < n; ++i) o.Append(points[i].x, points[i].y, i == 0 ? kPointStart : kPointLine);
}

RECT Lowered(const RECT& box, std::int32_t d) {
  return {box.left, Wrap(i64{box.top} + d), box.right, Wrap(i64{box.bottom} + d)};
}

// A band of the rim from A to B: the top arc, then the lowered arc back.
int AppendRim(OutlineWRITER& o, const RECT& box, std::int32_t d, std::int32_t A, std::int32_t B) {
  const int first = o.Count();
  AppendArc(o, box.left, box.top, box.right, box.bottom, A, B, false, false);
  const RECT low = Lowered(box, d);
  // The lowered arc runs back from B to A, so the two arcs enclose the band. It joins the top arc
  // if that produced points and otherwise opens the figure itself.
  AppendArc(o, low.left, low.top, low.right, low.bottom, A, B, true, o.Count() > first);
  return o.Count() - first;
}

// Rounds toward minus infinity where plain division rounds toward zero: -5 gives -3, not -2, and 5
// gives 2.
i64 FloorHalf(i64 v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

// ---- DrawPART_13 -----------------------------------------------------------

const PropertyRow DrawPART_13::PropertyTable[] = {
    {"_RoundH", 0, PT_INT, &PropertyField<DrawPART_13, &DrawPART_13::_RoundH>, 0}, QZ_END_ROWS};
QZ_PART_LOOKUP(DrawPART_13, ShapePIE)

DrawPART_13::DrawPART_13() = default;

// Writes up to five figures from back to front: start face, end face, two rim parts and the top.
// Returns the number of points, or 0 with faces.ok false when a face that needs trimming has no
// crossing point.
int DrawPART_13::BuildPie(PartOUTLINE& o, PieFACES& faces, const RECT& box, double start,
                          double end, std::int32_t depth) {
  const PIEBOX q(box, depth);
  const double S = Reduced(start), E = Reduced(end);
  const i64 W = q.r - q.l, H = q.b - q.t;
  // Slope of the radius on screen, with the box's proportions included: 45 degrees in a box 400 by
  // 200 gives 0.5. Zero width would divide by zero, hence the exception.
  const double kS = W == 0 ? 0.0 : std::tan(S) * static_cast<double>(H) / static_cast<double>(W);
  const double kE = W == 0 ? 0.0 : std::tan(E) * static_cast<double>(H) / static_cast<double>(W);
  const bool deep = std::fabs(q.d) > std::fabs(q.h);
  const bool aPos = q.a >= 0, aNeg = q.a <= 0;
  const POINT C{Wrap(q.cx), Wrap(q.cy)};
  const POINT C2{Wrap(q.cx), Trunc(static_cast<double>(q.cy) + q.d)};
  const POINT Sp = q.Lowered(S), Sq = q.P(S), Ep = q.Lowered(E), Eq = q.P(E);
  faces = PieFACES{};
  // Meets the lowered radius of slope k1 with the top radius of slope k2. Equating their heights
  // gives x = cx + d / (k1 - k2). For slopes 0.5 and 0.25 and a depth of 50 that is 200 right of
  // the centre and 50 above it, on both lines.
  auto intersection = [&](double k1, double k2, POINT& out) {
    const double den = k1 - k2;
    // Parallel radii (or a box of zero width) meet nowhere: the part has no
    // figure then. Slopes of one angle taken a turn apart differ only by
    // rounding.
    const double scale = std::max({1.0, std::fabs(k1), std::fabs(k2)});
    if (!std::isfinite(den) || std::fabs(den) <= 1e-9 * scale) return false;
    const double x = static_cast<double>(q.cx) + q.d / den;
    const double y = static_cast<double>(q.cy) - k2 * q.d / den;
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    out = {Trunc(x), Trunc(y)};
    return true;
  };

  // 1. Start face.
  if (S < kPi / 2 || S > 3 * kPi / 2) {
    POINT face[5] = {Sp, Sq, C, C2};
    int n = 4;
    // The slice then goes nearly all the way round and its end radius also lies on the right, so
    // the top hides part of this face. Start at 60 and end at 30 degrees is such a case.
    const bool cut = (S < kPi / 2 && E < kPi / 2 && E < S) || (S < kPi / 2 && E > 3 * kPi / 2) ||
                     (S > 3 * kPi / 2 && E > 3 * kPi / 2 && E < S);
    if (cut) {
      POINT I;
      if (!intersection(kS, kE, I)) {
        faces.ok = false;
        return 0;
      }
      // Two candidate corners: `five` is on the lowered start edge straight in line with the end
      // radius's rim point, `three` is on the end radius in line with the start's rim points.
      const POINT five = {Eq.x, Trunc(static_cast<double>(Sp.y) - kS * (static_cast<double>(Eq.x) - Sp.x))};
      const POINT three = {Sp.x, Trunc(static_cast<double>(q.cy) - kE * (static_cast<double>(Sp.x) - q.cx))};
      bool useFive, useThree;
      if (!deep) {
        useFive = S > 3 * kPi / 2 && ((I.x >= Ep.x && aPos) || (I.x <= Ep.x && aNeg));
        useThree = !useFive && S < kPi / 2 && ((I.x >= Sp.x && aPos) || (I.x <= Sp.x && aNeg));
      } else {
        useFive = (Ep.x <= Sp.x && I.x >= Ep.x && aPos) || (Ep.x > Sp.x && I.x <= Ep.x && aNeg);
        useThree = !useFive && S < kPi / 2 &&
                   ((Ep.x > Sp.x && q.a >= 0) || (Ep.x <= Sp.x && q.a < 0));
      }
      // If the crossing lies beyond the end radius, the face is bounded by the rim point Eq and
      // the corner below it. If it lies beyond the start's rim, a triangle is left. Otherwise the
      // crossing replaces the lowered centre.
      if (useFive) {
        face[3] = Eq;
        face[4] = five;
        n = 5;
      } else if (useThree) {
        face[0] = three;
        n = 3;
      } else {
        face[3] = I;
      }
    }
    PutFace(o.out, face, n);
    faces.count[0] = n;
  }

  // 2. End face.
  if (E > kPi / 2 && E < 3 * kPi / 2) {
    POINT face[5] = {Ep, Eq, C, C2};
    int n = 4;
    // The mirrored case on the left: the top hides part of the end face when the start radius lies
    // there too, at a larger angle. The roles of S and E are exchanged in what follows.
    if (S > kPi / 2 && S < 3 * kPi / 2 && S > E) {
      POINT I2;
      if (!intersection(kE, kS, I2)) {
        faces.ok = false;
        return 0;
      }
      const POINT five = {Sq.x, Trunc(static_cast<double>(Ep.y) - kE * (static_cast<double>(Sq.x) - Ep.x))};
      const POINT three = {Ep.x, Trunc(static_cast<double>(q.cy) - kS * (static_cast<double>(Ep.x) - q.cx))};
      bool useFive = false, useThree = false;
      if (!deep) {
        const bool beyond = E >= kPi ? ((I2.x <= Sp.x && aPos) || (I2.x >= Sp.x && aNeg))
                                     : ((I2.x <= Ep.x && aPos) || (I2.x >= Ep.x && aNeg));
        // Sets one of the two flags: the five-cornered face from half a turn on, the triangle
        // before it.
        if (beyond) (E >= kPi ? useFive : useThree) = true;
      } else {
        useFive = (Ep.x <= Sp.x && I2.x <= Sp.x && aPos) || (Ep.x > Sp.x && I2.x > Sp.x && q.a < 0);
        useThree = !useFive && E < kPi && ((Ep.x >= Sp.x && aPos) || (Ep.x < Sp.x && q.a < 0));
      }
      if (useFive) {
        face[3] = Sq;
        face[4] = five;
        n = 5;
      } else if (useThree) {
        face[0] = three;
        n = 3;
      } else {
        face[3] = I2;
      }
    }
    PutFace(o.out, face, n);
    faces.count[1] = n;
  }

  // 3. First rim part.
  double r1a = 0, r1b = 0;
  bool rim1 = false;
  // The rim shows from 180 to 360 degrees. From 200 to 20 the first part covers 200 to 360; from
  // 100 to 30 the slice contains the whole front, so the second branch takes 180 to 360.
  if (S > kPi && S <= 2 * kPi) {
    rim1 = true;
    r1a = S;
    r1b = (E >= S && E < 2 * kPi) ? E : 2 * kPi;
  } else if (E >= 0 && E < kPi && E < S) {
    rim1 = true;
    r1a = kPi;
    r1b = 2 * kPi;
  }
  if (rim1) {
    faces.count[2] = AppendRim(o.out, box, depth, AngleFromRadians(r1a), AngleFromRadians(r1b));
    faces.rim[0][0] = r1a;
    faces.rim[0][1] = r1b;
  }
  // 4. Second rim part.
  if (E > kPi && E <= 2 * kPi && (S <= kPi || E < S)) {
    faces.count[3] = AppendRim(o.out, box, depth, AngleFromRadians(kPi), AngleFromRadians(E));
    faces.rim[1][0] = kPi;
    faces.rim[1][1] = E;
  }
  // 5. Top face.
  const int top = o.Count();
  AppendArc(o.out, q.l, q.t, q.r, q.b, AngleFromRadians(S), AngleFromRadians(E), false, false);
  // The centre point closes the arc into a slice. If the arc gave no points, it has to start the
  // figure.
  o.out.Append(Wrap(FloorHalf(q.l + q.r)), Wrap(FloorHalf(q.t + q.b)),
               o.Count() > top ? kPointLine : kPointStart);
  faces.count[4] = o.Count() - top;
  // Painting finds the faces through o.part, so the counts are copied there in the order the
  // figures were written.
  for (int i = 0; i < 5; ++i) o.part[i] = faces.count[i];
  return o.Count();
}

int DrawPART_13::BuildFigure(PartOUTLINE& o, const RECT& box, double start, double end,
                             std::int32_t d) const {
  PieFACES faces;
  return BuildPie(o, faces, box, start, end, d);
}

// Rotates the points in place, so a caller must not expect the unrotated outline afterwards.
void DrawPART_13::PaintFaces(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count,
                             int faces, const int* shade) {
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, o.points, count);
  // Shade 0 is the brush, 1 lighter, 2 darker; a face of shade 3 is the top,
  // filled only for a box of some width and height.
  const DWORD brush[2] = {DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass)};
  const DWORD light[2] = {
      DrawColour(static_cast<int>(LightenColor(static_cast<DWORD>(BrushColor1))), maskPass),
      DrawColour(static_cast<int>(LightenColor(static_cast<DWORD>(BrushColor2))), maskPass)};
  const DWORD dark[2] = {
      DrawColour(static_cast<int>(DarkenColor(static_cast<DWORD>(BrushColor1))), maskPass),
      DrawColour(static_cast<int>(DarkenColor(static_cast<DWORD>(BrushColor2))), maskPass)};
  const DWORD* colours[4] = {brush, light, dark, brush};
  int at = 0;
  for (int i = 0; i < faces; ++i) {
    const int k = o.part[i];
    const bool skip = shade[i] == 3 && (_Left == _Right || _Top == _Bottom);
    if (k > 0 && !skip)
      FillOutline(device, colours[shade[i]][0], colours[shade[i]][1], Fill.get(), nullptr,
                  o.points + at, o.kinds + at, k, kFillEvenOdd, nullptr);
    // Advances past a skipped face too; otherwise the following faces would be filled from the
    // wrong points.
    at += k;
  }
  StrokeOutline(device, o.points, o.kinds, count, GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

void DrawPART_13::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildFigure(o, GetRect(), StartAng, EndAng, _RoundH);
  if (n <= 0) return;
  // Side faces dark, rim parts light, then the top.
  static constexpr int kShades[5] = {2, 2, 1, 1, 3};
  PaintFaces(device, maskPass, o, n, 5, kShades);
}

// Draws a thin outline of the given box, angles and depth. The shift is applied after the
// rotation, so dx and dy are measured along the screen and not along the tilted shape.
void DrawPART_13::StrokeFigure(DeviceCONTEXT* device, const RECT& box, double start, double end,
                               std::int32_t d, const POINT& about, std::int32_t dx,
                               std::int32_t dy, int op, DWORD colour) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildFigure(o, box, start, end, d);
  if (n <= 0) return;
  RotatePoints(about.x, about.y, Angle, LeanAng, o.points, n);
  OffsetPoints(dx, dy, o.points, n);
  StrokeOutline(device, o.points, o.kinds, n, GetMinPenWidth(), 0, op, colour, 1);
}

void DrawPART_13::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                                int highlight, int op) {
  StrokeFigure(device, GetRect(), StartAng, EndAng, _RoundH, GetCenter(), dx, dy, op,
               highlight ? kGhostColour : 0);
}

void DrawPART_13::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                  std::int32_t dy, int) {
  // Works on copies of box, angles and depth, so a drag changes no member until it is carried out.
  // The rotation centre passed below is still that of the undragged box.
  RECT box = GetRect();
  double start = StartAng, end = EndAng;
  std::int32_t d = _RoundH;
  if (handle >= 1 && handle <= 8) {
    box = DraggedBox(handle, dx, dy);
    d = KeptDepth(d, box);
  } else if (handle == 9 || handle == 10) {
    DraggedAngles(handle, dx, dy, start, end);
  } else if (handle == 11) {
    d = DraggedDepth(d, dy, box);
  }
  StrokeFigure(device, box, start, end, d, GetCenter(), 0, 0, kRopXnor, kGhostColour);
}

bool DrawPART_13::TouchesRect(const RECT& rect) {
  PartOUTLINE o;
  PieFACES faces;
  const RECT box = GetRect();
  const int n = BuildPie(o, faces, box, StartAng, EndAng, _RoundH);
  if (!faces.ok || n <= 0) return false;
  // The solid is tested as a union: the top slice, the same slice at the lower level, the two cut
  // faces, and the rim between them.
  if (RectCornerInSectorRect(rect, box, StartAng, EndAng) ||
      RectCornerInSectorRect(rect, Lowered(box, _RoundH), StartAng, EndAng))
    return true;
  if (RectCornerInPolygon(rect, o.points, faces.count[0])) return true;
  if (RectCornerInPolygon(rect, o.points + faces.count[0], faces.count[1])) return true;
  const PIEBOX q(box, _RoundH);
  for (int i = 0; i < 2; ++i) {
    if (faces.count[2 + i] == 0) continue;
    const double A = faces.rim[i][0], B = faces.rim[i][1];
    // Equal ends give a quadrilateral without area.
    if (A == B) continue;
    // Takes the rim part as flat between its two ends; the bulge beyond this chord is left to the
    // slices tested above.
    const POINT quad[4] = {q.Lowered(A), q.P(A), q.P(B), q.Lowered(B)};
    if (RectCornerInPolygon(rect, quad, 4)) return true;
  }
  return false;
}

RECT DrawPART_13::GetBoundRect() {
  RECT px = GetPixelRect();
  // The centre is taken before the bottom is extended by the depth, because the shape turns about
  // the middle of its box and not of the enlarged rectangle.
  const i64 cx = (i64{px.left} + px.right) / 2, cy = (i64{px.top} + px.bottom) / 2;
  px.bottom = Wrap(i64{px.bottom} + _RoundH / 8);
  px = Ordered(px);
  const i64 g = GetPenWidth() / 2 + 2;
  RECT r{Wrap(px.left - g), Wrap(px.top - g), Wrap(px.right + g), Wrap(px.bottom + g)};
  if (Angle != 0.0 || LeanAng != 0.0) {
    const POINT centre{Wrap(cx), Wrap(cy)};
    POINT c[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &centre, c, nullptr);
    r = PointsBoundingRect(c, 4);
  }
  PartOUTLINE o;
  const int n = BuildFigure(o, GetRect(), StartAng, EndAng, _RoundH);
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, o.points, n);
  return WidenForJoins(r, o.points, o.kinds, n, GetPenWidth(), true);
}

int DrawPART_13::GetHandleCount(int) { return 11; }

void DrawPART_13::GetHandles(int first, int count, POINT* out, int mode) {
  if (!out) return;
  POINT all[11];
  ShapePIE::GetHandles(1, 10, all, mode);
  const POINT c = GetCenter();
  // The eleventh handle hangs below the middle of the bottom side by the depth. It alone is
  // rotated here; the first ten are used as ShapePIE returns them.
  all[10] = {c.x, Wrap(i64{_Bottom} + _RoundH)};
  RotatePoints(c.x, c.y, Angle, LeanAng, &all[10], 1);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    // Numbers outside 1 to 11 leave their entry in `out` unchanged.
    if (number >= 1 && number <= 11) out[i] = all[number - 1];
  }
}

// Keeps the size of the depth, up to the limit, and takes the direction from the box: -300 becomes
// 300 once the height is positive. Widening before negating avoids overflow for the smallest
// 32-bit value.
std::int32_t DrawPART_13::KeptDepth(std::int32_t d, const RECT& box) {
  const i64 h = i64{box.bottom} - box.top;
  const i64 m = std::min<i64>(d < 0 ? -i64{d} : d, kMaxDepth);
  return Wrap(m * Sign(h));
}

// Dragging cannot carry the depth through zero to the other side: with a positive height 20 moved
// by -50 stops at 0, and 9990 moved by 50 stops at 10000.
std::int32_t DrawPART_13::DraggedDepth(std::int32_t d, std::int32_t dy, const RECT& box) {
  const i64 v = i64{d} + dy;
  if (i64{box.bottom} - box.top > 0) return Wrap(std::clamp<i64>(v, 0, kMaxDepth));
  return Wrap(std::clamp<i64>(v, -kMaxDepth, 0));
}

void DrawPART_13::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle == 11) {
    _RoundH = DraggedDepth(_RoundH, dy, GetRect());
    DropCachedBitmaps();
    return;
  }
  ShapePIE::DragHandle(handle, dx, dy, mode);
  // Must follow the base call, since a box handle may have turned the box over and the depth has
  // to take its new direction.
  _RoundH = KeptDepth(_RoundH, GetRect());
}

void DrawPART_13::SetGeometry(const GeometryRECORD& record) {
  ShapePIE::SetGeometry(record);
  _RoundH = KeptDepth(_RoundH, GetRect());
  DropCachedBitmaps();
}

void DrawPART_13::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                             std::int32_t ny, std::int32_t dy) {
  // Read before the base class changes the box; the old and new heights are both needed below.
  const RECT old = GetRect();
  ShapePIE::ScaleAbout(ox, oy, nx, dx, ny, dy);
  const RECT box = GetRect();
  // The depth follows the box's height, as the box handles keep it.
  _RoundH = ScaleWithSide(_RoundH, ny, dy, i64{old.bottom} - old.top, i64{box.bottom} - box.top);
}

// ---- DrawPART_15, the curved wall ------------------------------------------

namespace {

constexpr i64 kTurn = 3600000;
constexpr i64 kHalf = 1800000;

// The second remainder brings negative angles into range: -900000 becomes 2700000, and the result
// stays below a full turn.
i64 ReducedTenThousandths(std::int32_t a) { return ((i64{a} % kTurn) + kTurn) % kTurn; }

// Writes the faces of the wall. Each face is one figure: its first arc
// starts it, every later arc continues it.
struct WALL {
  // T adds an arc of the top rim, RevB one of the lowered rim walked backward. Begin must come
  // before a face's first arc, since an arc continues the figure if points were added after
  // faceStart.
  OutlineWRITER& o;
  RECT top, low;
  int faceStart = 0;
  void Begin() { faceStart = o.Count(); }
  void T(i64 a, i64 b) {
    AppendArc(o, top.left, top.top, top.right, top.bottom, Wrap(a), Wrap(b), false, o.Count() > faceStart);
  }
  void RevB(i64 a, i64 b) {
    AppendArc(o, low.left, low.top, low.right, low.bottom, Wrap(a), Wrap(b), true, o.Count() > faceStart);
  }
  int End() const { return o.Count() - faceStart; }
};

// Mirrors an angle about the horizontal axis, giving the rim point with the same x on the other
// side. Top angle a and lowered angle M(a) are therefore vertically in line.
i64 M(i64 x) { return kTurn - x; }

}  // namespace

int DrawPART_15::BuildWall(PartOUTLINE& o, const RECT& box, double start, double end,
                           std::int32_t depth) {
  // Cleared first, because equal angles return early and the counts must then read zero.
  for (int& c : o.part) c = 0;
  i64 s = ReducedTenThousandths(AngleFromRadians(std::isfinite(start) ? start : 0.0));
  i64 e = ReducedTenThousandths(AngleFromRadians(std::isfinite(end) ? end : 0.0));
  // From here s < e < s + kTurn, so an arc that passes angle zero has an end above kTurn: 300 to
  // 40 degrees is held as 300 to 400.
  if (e < s) e += kTurn;
  if (e == s) return 0;
  const i64 d = depth, height = i64{box.bottom} - box.top;
  const i64 ad = d < 0 ? -d : d, ah = height < 0 ? -height : height;
  bool open = false;
  i64 w = 0, D = 0;
  if (ad < ah) {
    // With less depth than height, the front of the top rim crosses the back of the lowered rim,
    // and the far wall shows through between the crossings. Depth 100 and height 200 give
    // acos(0.5) = 60 degrees, so w is 210 and D is 330. With equal or greater depth they do not
    // cross inside, and a zero height never reaches the division.
    const i64 q = 2000 * ad / ah;
    const i64 phi = Trunc(std::acos(static_cast<double>(q) / 2000.0) * 1800000.0 / kPi);
    w = 2700000 - phi;
    D = 2700000 + phi;
    open = true;
  }
  const i64 G = kHalf;
  WALL f{o.out, box, Lowered(box, depth)};

  // Slot 1.
  f.Begin();
  // Inner wall seen from a start in the upper half. The branches rely on the earlier ones having
  // failed. For 60 to 300 degrees with w = 210 and D = 330, the third applies: the top arc goes
  // from 60 to 210 and the lowered one back from 150 to 60. Top 210 and lowered 150 are the same
  // crossing point, so the outline closes there.
  if (open && s < D - G) {
    if (e < G) {
      f.T(s, e), f.RevB(s, e);
    } else if (e < w) {
      f.T(s, e), f.RevB(s, M(e));
    } else if (w - G < s || e < D) {
      f.T(s, w), f.RevB(s, M(w));
    } else if (s < kTurn - e) {
      f.T(s, w), f.RevB(M(D), M(w)), f.T(D, e), f.RevB(s, M(e));
    } else {
      f.T(s, w), f.RevB(M(D), M(w)), f.T(D, M(s));
    }
  } else if (s < G) {
    if (e < G) {
      f.T(s, e), f.RevB(s, e);
    } else if (e - G < G - s) {
      f.T(s, e), f.RevB(s, M(e));
    } else {
      // The end lies past the mirror of the start, so the top rim alone bounds the face: from 60
      // degrees it runs to 300, straight below, and the closing line is vertical.
      f.T(s, M(s));
    }
  }
  o.part[0] = f.End();

  // Slot 2.
  f.Begin();
  // Inner wall at the right, for an arc that passes angle zero and ends in the upper half. For 300
  // to 400 degrees with w = 210 and D = 330 the top arc starts at the crossing, 330, and the
  // lowered one returns from 400 to 30, the same point.
  if (e > kTurn && e < 5400000) {
    if (open) {
      if (e > w + G) {
        if (D < s) {
          f.T(s, e), f.RevB(M(s), e);
        } else if (e < D + G || w < s) {
          f.T(D, e), f.RevB(M(D), e);
        } else if (5400000 - e >= s - G) {
          f.T(M(e), w), f.RevB(M(D), M(w)), f.T(D, e);
        } else {
          f.T(s, w), f.RevB(M(D), M(w)), f.T(D, e), f.RevB(M(s), e);
        }
      } else if (e == w + G) {
      } else if (kTurn - s >= e - kTurn) {
        // M(e) is negative here: 380 degrees gives -20, the mirror image of 20.
        f.T(M(e), e);
      } else {
        f.T(s, e), f.RevB(M(s), e);
      }
    } else if (kTurn - s < e - kTurn) {
      f.T(s, e), f.RevB(M(s), e);
    } else {
      f.T(M(e), e);
    }
  }
  o.part[1] = f.End();

  // Slot 3.
  f.Begin();
  // Inner wall for an arc that starts in the lower half, takes in the entire upper half and ends
  // in the lower half again.
  if (s > G && e > 5400000) {
    if (!open) {
      f.T(s, e), f.RevB(M(s), M(e));
    } else if (s < w) {
      f.T(D, e), f.RevB(M(s), M(e)), f.T(s, w), f.RevB(M(D), M(w));
    } else if (e > D + kTurn) {
      f.T(s, w), f.RevB(M(D), M(w)), f.T(D, e), f.RevB(M(s), M(e));
    } else {
      // Limits the face to the opening: it begins no earlier than the right crossing and ends no
      // later than the left one. For 300 to 560 degrees with the crossings at 330 and 210, it runs
      // from 330 to 560.
      const i64 a = s >= D ? s : D;
      const i64 b = e < w + kTurn ? e : w;
      f.T(a, G), f.T(G, b), f.RevB(M(a), M(b));
    }
  }
  o.part[2] = f.End();

  // Slots 4 to 6, the outer faces.
  auto outer = [&](int slot, bool present, i64 a, i64 b) {
    f.Begin();
    if (present) f.T(a, b), f.RevB(a, b);
    o.part[slot] = f.End();
  };
  // The slots are the start of the arc, its end, and a front crossed from side to side. An arc
  // from 300 to 560 degrees fills the first two, with 300 to 360 and 180 to 200; one from 60 to
  // 400 fills just the last, with 180 to 360.
  outer(3, s > G, s, e < kTurn ? e : kTurn);
  outer(4, (G < e && e < kTurn && s < G) || e > 5400000, G, e);
  outer(5, s < G && e > kTurn, G, kTurn);
  return o.Count();
}

int DrawPART_15::BuildFigure(PartOUTLINE& o, const RECT& box, double start, double end,
                             std::int32_t d) const {
  return BuildWall(o, box, start, end, d);
}

void DrawPART_15::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  PartOUTLINE o;
  const int n = BuildWall(o, GetRect(), StartAng, EndAng, _RoundH);
  if (n <= 0) return;
  // The inner faces seen through the opening dark, the outer ones plain.
  static constexpr int kShades[6] = {2, 2, 2, 0, 0, 0};
  PaintFaces(device, maskPass, o, n, 6, kShades);
}

bool DrawPART_15::TouchesRect(const RECT& rect) {
  const i64 W = std::abs(i64{_Right} - _Left), H = std::abs(i64{_Bottom} - _Top);
  if (W == 0 || H == 0) return false;
  i64 s = ReducedTenThousandths(AngleFromRadians(std::isfinite(StartAng) ? StartAng : 0.0));
  i64 e = ReducedTenThousandths(AngleFromRadians(std::isfinite(EndAng) ? EndAng : 0.0));
  if (e < s) e += kTurn;
  if (e == s) return false;
  const i64 qx = (i64{rect.left} + rect.right) / 2, qy = (i64{rect.top} + rect.bottom) / 2;
  // The centre of `rect` is tested; half its width is the tolerance above the rim and below the
  // wall.
  const i64 k = std::abs((i64{rect.right} - rect.left) / 2);
  const i64 cx = (i64{_Left} + _Right) / 2, cy = (i64{_Top} + _Bottom) / 2;
  // Multiplying by the signs of the sides turns a flipped box upright, so the rest can work with
  // positive width, height and depth.
  const double t = static_cast<double>((qx - cx) * Sign(i64{_Right} - _Left));
  const double y = static_cast<double>((qy - cy) * Sign(i64{_Bottom} - _Top));
  const double a = 1.0 - 4.0 * t * t / (static_cast<double>(W) * W);
  if (a < 0) return false;
  // Height of the rim at this x: with W = 400, H = 200 and t = 120, a is 0.64 and the rim passes
  // 80 above and 80 below the centre.
  const i64 c = Trunc(std::sqrt(a) * static_cast<double>(H) / 2);
  const i64 depth = std::abs(i64{_RoundH});
  for (const i64 rim : {c, -c}) {
    i64 angle = AngleFromRadians(VectorAngle(-1000.0 * static_cast<double>(rim) / static_cast<double>(H),
                                             1000.0 * t / static_cast<double>(W)));
    angle = ReducedTenThousandths(Wrap(angle));
    // Brings the angle into the range that starts at s. For a wall from 300 to 400 degrees the
    // lower rim point above, at about 307, is inside; the upper one, at 53, becomes 413 and is
    // rejected.
    if (angle < s) angle += kTurn;
    const double dy = y - static_cast<double>(rim);
    if (angle <= e && dy > -static_cast<double>(k) && dy < static_cast<double>(depth + k)) return true;
  }
  return false;
}
