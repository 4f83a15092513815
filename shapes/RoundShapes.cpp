/*
 * Draws, hit-tests and edits rounded rectangles, pies, arcs and ellipses. A drawing or ghost
 * builds its outline from the unturned box into a BoxOUTLINE, turns the points about a centre, and
 * then fills or strokes them. Dragging a handle changes the object, while the resize ghosts work
 * out the dragged shape on local copies and leave the object alone. Boxes may be mirrored, with
 * right below left or bottom above top, so the code either orders them first or carries the sign
 * along. Sums are made in 64 bits and cut back by Wrap, because damaged or extreme coordinates
 * could overflow 32.
 */
#include "shapes/RoundShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "render/DeviceContext.h"
#include "shapes/FillRecords.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeOutlines.h"

namespace {

using i64 = std::int64_t;

// Keeps the low 32 bits, so a result out of range wraps round instead of being a signed overflow,
// which is undefined: 2147483647 + 1 becomes -2147483648.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

constexpr DWORD kGhostColour = 0x808080;
constexpr double kPi = std::numbers::pi;

// Zero counts as positive. A box without height therefore still gives a direction, and a product
// with it does not vanish.
int Sign(i64 v) { return v < 0 ? -1 : 1; }

// The halving cuts towards zero: edges at -5 and 2 give -1.
POINT BoxCentre(const RECT& box) {
  return {Wrap((i64{box.left} + box.right) / 2), Wrap((i64{box.top} + box.bottom) / 2)};
}

// Tests for equality only, since a mirrored box has a negative width or height and still has an
// area to fill.
bool EmptyBox(const RECT& box) { return box.left == box.right || box.top == box.bottom; }

// Changes the points in place, so the outline must already be complete when this is called.
void Turn(BoxOUTLINE& o, const POINT& about, double angle, double lean) {
  RotatePoints(about.x, about.y, angle, lean, o.points, o.Count());
}

// Strokes a ghost outline: turned about `about`, then optionally turned
// again about extraCentre, then offset.
void StrokeBoxGhost(DeviceCONTEXT* device, BoxOUTLINE& o, const POINT& about, double angle,
                    double lean, double extraAngle, const POINT* extraCentre, std::int32_t dx,
                    std::int32_t dy, std::int32_t width, int op, DWORD colour, bool closed) {
  if (!device) return;
  Turn(o, about, angle, lean);
  // The lean belongs to the shape and was applied with its own angle; this second turn is a pure
  // rotation.
  if (extraCentre) RotatePoints(extraCentre->x, extraCentre->y, extraAngle, 0.0, o.points, o.Count());
  // The offset comes last because dx and dy are measured along the page. Applied before the turns,
  // the shift itself would be rotated.
  OffsetPoints(dx, dy, o.points, o.Count());
  StrokeOutline(device, o.points, o.kinds, o.Count(), width, 0, op, colour, closed ? 1 : 0);
}

// An upright rectangle comes back unchanged; otherwise the answer is the upright box around its
// four turned corners, which is usually larger than the shape needs.
RECT TurnedBounds(const RECT& r, double angle, double lean) {
  if (angle == 0.0 && lean == 0.0) return r;
  POINT c[4];
  GetRectCorners(r.left, r.top, r.right, r.bottom, angle, lean, nullptr, c, nullptr);
  return PointsBoundingRect(c, 4);
}

}  // namespace

bool RectTouchesRoundRect(const RECT& rect, const RECT& box, std::int32_t cornerW,
                          std::int32_t cornerH) {
  const RECT q = OrderedRect(rect);
  const RECT b = OrderedRect(box);
  // Sharing an edge is not touching: a rect that ends at 80 misses a box that starts there. A rect
  // without width or height never touches.
  if (std::max(q.left, b.left) >= std::min(q.right, b.right) ||
      std::max(q.top, b.top) >= std::min(q.bottom, b.bottom))
    return false;
  // The corner sizes are diameters. They are held to the side of the box and then halved into the
  // radii a and c.
  const double a = std::clamp<double>(cornerW, 0.0, static_cast<double>(i64{b.right} - b.left)) / 2;
  const double c = std::clamp<double>(cornerH, 0.0, static_cast<double>(i64{b.bottom} - b.top)) / 2;
  // Without a corner the shape is a plain rectangle, and the overlap found above is enough. This
  // also keeps the divisions below from dividing by zero.
  if (a <= 0.0 || c <= 0.0) return true;
  // Outside the straight middle of the box, the distance to it measured in
  // corner radii decides; each axis is nearest on its own.
  const double dx = std::max({0.0, b.left + a - q.right, q.left - (b.right - a)}) / a;
  const double dy = std::max({0.0, b.top + c - q.bottom, q.top - (b.bottom - c)}) / c;
  // In a box 0..160 with corners of 80 the radii are 40. A rect 0..8 on both axes gives (40 - 8) /
  // 40 = 0.8 twice, sum 1.28, and misses the rounded corner. A rect 0..16 gives 0.6 twice, sum
  // 0.72, and touches.
  return dx * dx + dy * dy < 1.0;
}

// ---- ShapeRoundRECT --------------------------------------------------------

const PropertyRow ShapeRoundRECT::PropertyTable[] = {
    {"_Round", 20528, PT_INT, &PropertyField<ShapeRoundRECT, &ShapeRoundRECT::_Round>, 0},
    QZ_END_ROWS};

ShapeRoundRECT::ShapeRoundRECT() = default;
ShapeRoundRECT::ShapeRoundRECT(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {}
ShapeRoundRECT::~ShapeRoundRECT() = default;

// Inherited names are looked up first, so a base property would win over one of the same name
// here.
const PropertyRow* ShapeRoundRECT::LookupProperty(const char* name) {
  if (const PropertyRow* row = ShapeRECT::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

bool ShapeRoundRECT::AppendOutline(OutlineWRITER& out, const RECT& box, std::int32_t round) {
  return AppendRoundRectOutline(out, box, round);
}

// Brings the corner from whole pixels to 1/8 pixel, as 10 becomes 80. Each call multiplies again,
// so it may run only once on an object read in old units.
void ShapeRoundRECT::ScaleOldUnits() {
  ShapeRECT::ScaleOldUnits();
  _Round = Wrap(i64{_Round} * 8);
}

void ShapeRoundRECT::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const RECT box = GetRect();
  BoxOUTLINE o;
  AppendOutline(o.writer, box, _Round);
  // Fill and stroke share the same points, so the turn has to come before both.
  Turn(o, BoxCentre(box), Angle, LeanAng);
  // A box with no width or height has nothing to fill, but its outline is still stroked and shows
  // as a line.
  if (!EmptyBox(box))
    FillOutline(device, DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass),
                Fill.get(), nullptr, o.points, o.kinds, o.Count(), kFillWinding, nullptr);
  StrokeOutline(device, o.points, o.kinds, o.Count(), GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

bool ShapeRoundRECT::TouchesRect(const RECT& rect) {
  return RectTouchesRoundRect(rect, NormalizedBox(), _Round, _Round);
}

RECT ShapeRoundRECT::GetBoundRect() {
  RECT r = OrderedRect(GetPixelRect());
  // Divides by 8 for pixels and by 2 for the radius: a _Round of 160 is a corner of 10 pixels. The
  // box is widened to at least that much.
  const std::int32_t corner = _Round / 16;
  r.right = std::max(r.right, Wrap(i64{r.left} + corner));
  r.bottom = std::max(r.bottom, Wrap(i64{r.top} + corner));
  const std::int32_t half = GetPenWidth() / 2;
  // Room for half the pen and a spare pixel, with one more at the right and bottom. A pixel box
  // 10..50 with a pen of 4 becomes 7..54. The margin is added before turning, so it turns with the
  // shape.
  r = {Wrap(i64{r.left} - half - 1), Wrap(i64{r.top} - half - 1), Wrap(i64{r.right} + half + 2),
       Wrap(i64{r.bottom} + half + 2)};
  return TurnedBounds(r, Angle, LeanAng);
}

// Editor side: handle 9 sets the corner size.

int ShapeRoundRECT::GetHandleCount(int) { return 9; }

// Handle numbers start at 1: first 9 with count 1 puts the corner handle into out[0]. Entries for
// numbers outside 1..9 are left untouched.
void ShapeRoundRECT::GetHandles(int first, int count, POINT* out, int mode) {
  if (!out) return;
  POINT all[9];
  GetBoxHandles(GetRect(), Angle, LeanAng, all);
  const POINT c = GetCenter();
  // The corner handle sits a quarter of the width in from the left and one radius from the top, on
  // the inner side also when the box is mirrored. A box 160 wide at 0,0 with _Round 40 has it at
  // (40, 20).
  all[8] = {Wrap(i64{_Left} + (i64{_Right} - _Left) / 4),
            Wrap(i64{_Top} + Sign(i64{_Bottom} - _Top) * (_Round / 2))};
  RotatePoints(c.x, c.y, Angle, LeanAng, &all[8], 1);
  (void)mode;
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    if (number >= 1 && number <= 9) out[i] = all[number - 1];
  }
}

void ShapeRoundRECT::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle == 9) {
    const RECT n = NormalizedBox();
    // Two units short of the longer side is the most a drag can set. In a tiny box this may be
    // negative, and the result below is then 0.
    const i64 larger = std::max(i64{n.right} - n.left, i64{n.bottom} - n.top) - 2;
    // The handle lies at half of _Round, so the diameter must grow by twice the movement to stay
    // under the mouse: 40 with dy 5 gives 50, and the handle goes from 20 to 25.
    i64 round = i64{_Round} + 2 * i64{dy} * Sign(i64{_Bottom} - _Top);
    round = std::min(round, larger);
    _Round = round < 1 ? 0 : Wrap(round);
    // The corner is part of the picture, so bitmaps made with the old one are no longer valid.
    DropCachedBitmaps();
    return;
  }
  // Must be taken before the base class moves the edges.
  const i64 oldHeight = i64{_Bottom} - _Top;
  ShapeRECT::DragHandle(handle, dx, dy, mode);
  const i64 newHeight = i64{_Bottom} - _Top;
  // The corner follows the height: growing from 80 to 160 turns a _Round of 40 into 80. Pulling an
  // edge across the opposite one makes the new height negative, and llabs keeps the corner
  // positive. From a height of 0 there is no ratio, so _Round stays.
  if (oldHeight != 0)
    _Round = Wrap(static_cast<i64>(std::llabs(i64{_Round} * newHeight / oldHeight)));
}

// Limits the movement of the corner handle only; the other handles pass through unchanged.
void ShapeRoundRECT::ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) {
  if (handle != 9) return;
  const RECT n = NormalizedBox();
  const i64 larger = std::max(i64{n.right} - n.left, i64{n.bottom} - n.top);
  const int sign = Sign(i64{_Bottom} - _Top);
  const i64 d = std::clamp<i64>(i64{_Round} + 2 * i64{dy} * sign, 0, std::max<i64>(larger, 0));
  // Turns the permitted diameter back into a movement, at half its change. With _Round 40, a
  // longer side of 160 and dy 100 the wanted 240 is held to 160, and the movement becomes 60. The
  // incoming dx is replaced as well.
  dx = dy = Wrap(sign * (d - _Round) / 2);
}

// Here dx and dy are the divisors of the ratios nx / dx and ny / dy, not distances.
void ShapeRoundRECT::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                                std::int32_t ny, std::int32_t dy) {
  ShapeRECT::ScaleAbout(ox, oy, nx, dx, ny, dy);
  // The corner diameter has no direction: a group flipped across itself
  // keeps its sign (a negative one would make the corners a whole ellipse).
  if (dx != 0) {
    const i64 round = i64{_Round} * nx / dx;
    // The corner follows the horizontal ratio alone. At -3 / 2 a _Round of 40 gives -60, and since
    // the signs of nx and dx differ it is turned into 60.
    _Round = Wrap((nx < 0) != (dx < 0) ? -round : round);
  }
}

void ShapeRoundRECT::SetGeometry(const GeometryRECORD& record) {
  // Must come first, because the limit for the corner is taken from the new box.
  ShapeRECT::SetGeometry(record);
  const RECT n = NormalizedBox();
  const i64 larger = std::max(i64{n.right} - n.left, i64{n.bottom} - n.top);
  const i64 round = i64{record.Round} * 8;
  // The record holds whole pixels, so 10 becomes 80. Zero or less means square corners, and the
  // longer side is the upper limit.
  _Round = round <= 0 ? 0 : Wrap(std::min(round, larger));
}

void ShapeRoundRECT::GetGeometry(GeometryRECORD& record) {
  ShapeRECT::GetGeometry(record);
  // Drops the part below a pixel: a _Round of 85 is recorded as 10 and would come back as 80.
  record.Round = _Round / 8;
}

void ShapeRoundRECT::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                                   int highlight, int op) {
  BoxOUTLINE o;
  const RECT box = GetRect();
  AppendOutline(o.writer, box, _Round);
  StrokeBoxGhost(device, o, BoxCentre(box), Angle, LeanAng, 0.0, nullptr, dx, dy,
                 GetMinPenWidth(), op, highlight ? kGhostColour : 0, true);
}

void ShapeRoundRECT::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                     std::int32_t dy, int) {
  BoxOUTLINE o;
  RECT box = GetRect();
  std::int32_t round = _Round;
  if (handle == 9) {
    // Handle 9 changes only the corner and keeps the box. Unlike DragHandle this sets no upper
    // limit, only the lower one of 0.
    round = Wrap(std::max<i64>(0, i64{_Round} + 2 * i64{dy} * Sign(i64{_Bottom} - _Top)));
  } else {
    box = DraggedBox(handle, dx, dy);
  }
  AppendOutline(o.writer, box, round);
  // The turn is about the object's present centre, not that of the dragged box.
  StrokeBoxGhost(device, o, GetCenter(), Angle, LeanAng, 0.0, nullptr, 0, 0, GetMinPenWidth(),
                 kRopXnor, kGhostColour, true);
}

void ShapeRoundRECT::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                     double extraAngle) {
  BoxOUTLINE o;
  const RECT box = GetRect();
  AppendOutline(o.writer, box, _Round);
  const POINT centre{cx, cy};
  // The shape is first turned by its own angle about its own centre, then by the extra angle about
  // the given point, which may lie anywhere.
  StrokeBoxGhost(device, o, BoxCentre(box), Angle, LeanAng, extraAngle, &centre, 0, 0,
                 GetMinPenWidth(), kRopXnor, kGhostColour, true);
}

// ---- ShapePIE --------------------------------------------------------------

const PropertyRow ShapePIE::PropertyTable[] = {
    {"StartAng", 20544, PT_FLOAT, &PropertyField<ShapePIE, &ShapePIE::StartAng>, 0},
    {"EndAng", 20545, PT_FLOAT, &PropertyField<ShapePIE, &ShapePIE::EndAng>, 0},
    QZ_END_ROWS};

// The angles run counter-clockwise from the right, so 45 to 135 degrees gives a quarter sector
// that opens upwards.
ShapePIE::ShapePIE() : StartAng(kPi / 4), EndAng(3 * kPi / 4) {}
ShapePIE::ShapePIE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom), StartAng(kPi / 4), EndAng(3 * kPi / 4) {}
ShapePIE::~ShapePIE() = default;

const PropertyRow* ShapePIE::LookupProperty(const char* name) {
  if (const PropertyRow* row = ShapeRECT::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

bool ShapePIE::AppendOutline(OutlineWRITER& out, const RECT& box, double start,
                             double end) const {
  return AppendPieOutline(out, box, start, end);
}

void ShapePIE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const RECT box = GetRect();
  BoxOUTLINE o;
  AppendOutline(o.writer, box, StartAng, EndAng);
  // The outline can come out empty; there is then nothing to turn, fill or stroke.
  if (o.Count() == 0) return;
  Turn(o, BoxCentre(box), Angle, LeanAng);
  if (!EmptyBox(box))
    FillOutline(device, DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass),
                Fill.get(), nullptr, o.points, o.kinds, o.Count(), kFillEvenOdd, nullptr);
  StrokeOutline(device, o.points, o.kinds, o.Count(), GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

bool ShapePIE::TouchesRect(const RECT& rect) {
  const RECT box = GetRect();
  const POINT bc = BoxCentre(box);
  const POINT rc = BoxCentre(rect);
  // The corner of rect that faces the box centre.
  const bool right = rc.x >= bc.x, below = rc.y >= bc.y;
  // With the box centre at (80,80) and a rect 100..120 on both axes this is the rect's left top
  // corner (100,100). It is the only point that is tested against the sector.
  const POINT corner{right ? rect.left : rect.right, below ? rect.top : rect.bottom};
  return PointInSectorRect(corner, box, StartAng, EndAng) != 0;
}

// Estimates the room the sector takes by quarters of the box: starting from the centre, it
// stretches r to the box corner on the side of each tested direction. The estimate may be larger
// than the sector itself.
bool ShapePIE::InsideRect(const RECT& rect) {
  const RECT box = NormalizedBox();
  const POINT c = BoxCentre(box);
  const double s = NormalizeRadians(StartAng);
  const double e = NormalizeRadians(EndAng);
  // The middle direction of the sector as it is drawn counter-clockwise from
  // start to end.
  const double mid = (s + e) / 2 + (s > e ? kPi : 0.0);
  RECT r{c.x, c.y, c.x, c.y};
  for (const double a : {s, e, mid}) {
    // With the default 45 and 135 degrees the start reaches the right top corner and the end the
    // left top one, so r becomes the upper half of the box.
    const std::int32_t x = std::cos(a) >= 0 ? box.right : box.left;
    const std::int32_t y = std::sin(a) >= 0 ? box.top : box.bottom;  // up is towards the top
    r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
  }
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT corners[4];
    // Turned about the centre of the whole box, not of r, because that is the point the drawing
    // turns about.
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, &c, corners, nullptr);
    r = PointsBoundingRect(corners, 4);
  }
  // Edges that coincide still count as inside.
  return r.left >= rect.left && r.top >= rect.top && r.right <= rect.right &&
         r.bottom <= rect.bottom;
}

POINT PieAngleHandle(const ShapePIE& pie, int which) {
  // An angle a damaged file leaves without a value (NaN, infinite) puts the
  // handle where angle 0 would.
  double a = which == 0 ? pie.StartAng : pie.EndAng;
  if (!std::isfinite(a)) a = 0.0;
  // The two handles sit at different distances from the centre, so they stay apart when both
  // angles are equal.
  const double k = which == 0 ? 0.97 : 0.93;
  const double cx = static_cast<double>((i64{pie._Left} + pie._Right) / 2);
  const double cy = static_cast<double>((i64{pie._Top} + pie._Bottom) / 2);
  // The angle is negated because y grows downwards while angles run counter-clockwise. In a box
  // 0..200 a start angle of 0 puts the handle at (197, 100). The point is not yet turned by Angle;
  // GetHandles does that.
  const double x = cx + k * (static_cast<double>(pie._Right) - pie._Left) / 2 * std::cos(-a);
  const double y = cy + k * (static_cast<double>(pie._Bottom) - pie._Top) / 2 * std::sin(-a);
  return {Wrap(static_cast<i64>(x)), Wrap(static_cast<i64>(y))};
}

int ShapePIE::GetHandleCount(int) { return 10; }

void ShapePIE::GetHandles(int first, int count, POINT* out, int) {
  if (!out) return;
  POINT all[10];
  GetBoxHandles(GetRect(), Angle, LeanAng, all);
  all[8] = PieAngleHandle(*this, 0);
  all[9] = PieAngleHandle(*this, 1);
  const POINT c = GetCenter();
  // Turns both angle handles in one call, all[8] and the one after it.
  RotatePoints(c.x, c.y, Angle, LeanAng, &all[8], 2);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    if (number >= 1 && number <= 10) out[i] = all[number - 1];
  }
}

// Works out the angles a drag would give without storing them, so that DragHandle and the resize
// ghost agree. Both results start as the present angles and keep them on each early return.
void ShapePIE::DraggedAngles(int handle, std::int32_t dx, std::int32_t dy, double& start,
                             double& end) const {
  start = StartAng;
  end = EndAng;
  if (handle != 9 && handle != 10) return;
  const i64 w = i64{_Right} - _Left, h = i64{_Bottom} - _Top;
  // The divisions below need a width and a height.
  if (w == 0 || h == 0) return;
  POINT p = PieAngleHandle(*this, handle - 9);
  const i64 x = i64{p.x} + dx, y = i64{p.y} + dy;
  const i64 cx = (i64{_Left} + _Right) / 2, cy = (i64{_Top} + _Bottom) / 2;
  // The centre itself has no direction to take an angle from.
  if (x == cx && y == cy) return;
  // Measures the point in hundredths of the width and height, which turns the ellipse into a
  // circle: 50 units from the centre of a box 200 wide give 25. The factor comes before the
  // integer division to keep precision. In a mirrored box the signs follow those in
  // PieAngleHandle. The subtraction from a full turn makes up for y growing downwards.
  const double u = static_cast<double>((x - cx) * 100 / w);
  const double v = static_cast<double>((y - cy) * 100 / h);
  (handle == 9 ? start : end) = 2 * kPi - VectorAngle(v, u);
}

void ShapePIE::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle == 9 || handle == 10) {
    // The members serve as the results directly. This works because DraggedAngles reads the old
    // angle for the handle position before it writes the new one.
    DraggedAngles(handle, dx, dy, StartAng, EndAng);
    DropCachedBitmaps();
    return;
  }
  ShapeRECT::DragHandle(handle, dx, dy, mode);
}

void ShapePIE::SetGeometry(const GeometryRECORD& record) {
  ShapeRECT::SetGeometry(record);
  // Angles are taken over as they are, without the change of units that a corner size needs.
  StartAng = record.StartAng;
  EndAng = record.EndAng;
}

void ShapePIE::GetGeometry(GeometryRECORD& record) {
  ShapeRECT::GetGeometry(record);
  record.StartAng = StartAng;
  record.EndAng = EndAng;
}

// Common end of the three pie ghosts. The angles come in as arguments so that a resize can show
// ones that are not stored yet, and IsClosedOutline decides whether the stroke joins the last
// point to the first.
void ShapePIE::StrokeGhost(DeviceCONTEXT* device, const RECT& box, double start, double end,
                           const POINT& about, double extraAngle, const POINT* extraCentre,
                           std::int32_t dx, std::int32_t dy, int op, DWORD colour) {
  BoxOUTLINE o;
  AppendOutline(o.writer, box, start, end);
  StrokeBoxGhost(device, o, about, Angle, LeanAng, extraAngle, extraCentre, dx, dy,
                 GetMinPenWidth(), op, colour, IsClosedOutline());
}

void ShapePIE::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                             int highlight, int op) {
  const RECT box = GetRect();
  StrokeGhost(device, box, StartAng, EndAng, BoxCentre(box), 0.0, nullptr, dx, dy, op,
              highlight ? kGhostColour : 0);
}

void ShapePIE::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                               std::int32_t dy, int) {
  // Copies, so that showing the ghost does not alter the object.
  double start = StartAng, end = EndAng;
  RECT box = GetRect();
  if (handle == 9 || handle == 10)
    DraggedAngles(handle, dx, dy, start, end);
  else
    box = DraggedBox(handle, dx, dy);
  // As with the rounded rectangle, the turn uses the present centre even when the box is the
  // dragged one.
  StrokeGhost(device, box, start, end, GetCenter(), 0.0, nullptr, 0, 0, kRopXnor, kGhostColour);
}

void ShapePIE::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                               double extraAngle) {
  const RECT box = GetRect();
  const POINT centre{cx, cy};
  StrokeGhost(device, box, StartAng, EndAng, BoxCentre(box), extraAngle, &centre, 0, 0, kRopXnor,
              kGhostColour);
}

// ---- ShapeARC --------------------------------------------------------------

ShapeARC::ShapeARC() = default;
ShapeARC::~ShapeARC() = default;

bool ShapeARC::AppendOutline(OutlineWRITER& out, const RECT& box, double start,
                             double end) const {
  return AppendArcOutline(out, box, start, end);
}

// An arc has no area: it is never filled, and the final 0 of the stroke leaves its two ends
// unconnected.
void ShapeARC::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const RECT box = GetRect();
  BoxOUTLINE o;
  AppendOutline(o.writer, box, StartAng, EndAng);
  if (o.Count() == 0) return;
  Turn(o, BoxCentre(box), Angle, LeanAng);
  StrokeOutline(device, o.points, o.kinds, o.Count(), GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 0);
}

bool ShapeARC::TouchesRect(const RECT& rect) {
  return RectTouchesArcRect(rect, GetRect(), StartAng, EndAng, 8) != 0;
}

// ---- ShapeELLIPSE ----------------------------------------------------------

ShapeELLIPSE::ShapeELLIPSE() = default;
ShapeELLIPSE::ShapeELLIPSE(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom)
    : ShapeRECT(left, top, right, bottom) {}
ShapeELLIPSE::~ShapeELLIPSE() = default;

void ShapeELLIPSE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const RECT box = GetRect();
  BoxOUTLINE o;
  AppendEllipseOutline(o.writer, box);
  Turn(o, BoxCentre(box), Angle, LeanAng);
  if (!EmptyBox(box))
    FillOutline(device, DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass),
                Fill.get(), nullptr, o.points, o.kinds, o.Count(), kFillWinding, nullptr);
  StrokeOutline(device, o.points, o.kinds, o.Count(), GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

bool ShapeELLIPSE::TouchesRect(const RECT& rect) {
  const RECT n = NormalizedBox();
  // Half the pen in whole pixels, brought to 1/8 pixel, so that a hit on the outer half of the
  // line counts: a pen of 5 gives 2 pixels, or 16 units.
  const std::int32_t grow = (GetPenWidth() / 2) * 8;
  const RECT box{Wrap(i64{n.left} - grow), Wrap(i64{n.top} - grow), Wrap(i64{n.right} + grow),
                 Wrap(i64{n.bottom} + grow)};
  return RectCornerInEllipseRect(rect, box) != 0;
}

RECT ShapeELLIPSE::GetBoundRect() {
  RECT r = ShapeRECT::GetBoundRect();
  // One more pixel than the plain rectangle at the right and bottom, added after any turning the
  // base class has done.
  r.right = Wrap(i64{r.right} + 1);
  r.bottom = Wrap(i64{r.bottom} + 1);
  return r;
}

// The caller's raster operation is ignored here; this ghost is drawn with kRopXnor whatever is
// asked for.
void ShapeELLIPSE::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                                 int highlight, int) {
  BoxOUTLINE o;
  const RECT box = GetRect();
  AppendEllipseOutline(o.writer, box);
  StrokeBoxGhost(device, o, BoxCentre(box), Angle, LeanAng, 0.0, nullptr, dx, dy, 1, kRopXnor,
                 highlight ? kGhostColour : 0, true);
}

void ShapeELLIPSE::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                   std::int32_t dy, int) {
  BoxOUTLINE o;
  AppendEllipseOutline(o.writer, DraggedBox(handle, dx, dy));
  // Points of the dragged box, turned about the centre the object has now.
  StrokeBoxGhost(device, o, GetCenter(), Angle, LeanAng, 0.0, nullptr, 0, 0, 1, kRopXnor,
                 kGhostColour, true);
}

void ShapeELLIPSE::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                   double extraAngle) {
  BoxOUTLINE o;
  const RECT box = GetRect();
  AppendEllipseOutline(o.writer, box);
  const POINT centre{cx, cy};
  StrokeBoxGhost(device, o, BoxCentre(box), Angle, LeanAng, extraAngle, &centre, 0, 0,
                 GetMinPenWidth(), kRopXnor, kGhostColour, true);
}

ScriptBASE* CreateRoundShape(int classCode) {
  // An unknown class code and a failed allocation both answer null, so the caller must test the
  // result before using it.
  try {
    switch (classCode) {
      case CLS_SHAPEROUNDRECT: return new ShapeRoundRECT;
      case CLS_SHAPEPIE: return new ShapePIE;
      case CLS_SHAPEELLIPSE: return new ShapeELLIPSE;
      case CLS_SHAPEARC: return new ShapeARC;
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
