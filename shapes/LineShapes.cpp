/*
 * Draws, tests and edits straight segments, vertex paths and filled polygons whose coordinates are
 * stored at eight times the scale of geometry records. The stored points are unturned: drawing
 * turns a copy about the object's centre, and edits that bake the turn into the points set Angle
 * and LeanAng back to zero. The polygon reuses the path's storage, outline and editing, and adds a
 * fill and a winding rule. The path also keeps its bounding box with a count per edge, so a change
 * to one vertex can avoid a full walk; code that writes coordinates must report it through
 * PathChanged or update and restamp that box.
 */
#include "shapes/Geometry.h"
#include "shapes/LineShapes.h"

#include <algorithm>
#include <new>

#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "render/DeviceContext.h"
#include "shapes/FillRecords.h"
#include "shapes/OutlinePaint.h"
#include "title/TitleArchive.h"

namespace {

using i64 = std::int64_t;

// Coordinates come from title files: sums wrap as the 32-bit values they
// are stored as instead of overflowing.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

constexpr int kHandleCursorId = 107;
constexpr DWORD kGhostColour = 0x808080;
constexpr PointKIND kSegmentKinds[2] = {kPointStart, kPointLine};

// The sum is taken in 64 bits, so two large coordinates can't overflow before the halving. The
// division truncates toward zero: 3 and -6 give -1, not -2.
POINT Mid(POINT a, POINT b) { return {Wrap((i64{a.x} + b.x) / 2), Wrap((i64{a.y} + b.y) / 2)}; }

// Left and top belong to the rect, right and bottom do not, so a point on the right edge counts as
// outside.
bool InRect(POINT p, const RECT& r) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The box starts inside out, so the first point sets its sides. With n of 0 it comes back
// inverted. The start must be positive and at least as large as the coordinates expected, or a
// side can stay at the start value.
RECT BoundsOfPoints(const POINT* p, int n, std::int32_t start) {
  return WidenBox(RECT{start, start, -start, -start}, p, n);
}

RECT UnionOf(const RECT& a, const RECT& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A negative amount would shrink the box; each side is computed in 64 bits and wrapped.
RECT Grown(const RECT& r, std::int32_t by) {
  return {Wrap(i64{r.left} - by), Wrap(i64{r.top} - by), Wrap(i64{r.right} + by),
          Wrap(i64{r.bottom} + by)};
}

// Fills an arrowhead with the pen colour through a throw-away solid fill.
void FillArrowHead(DeviceCONTEXT* device, const POINT points[kArrowPoints], DWORD colour) {
  // Both brush colours are the same and the header lives on the stack, so it has to serve just for
  // the duration of this call.
  GraphFillHEADER solid;
  solid.Type = FILL_SOLID;
  FillOutline(device, colour, colour, &solid, nullptr, points, kArrowHeadKinds, kArrowPoints,
              kFillEvenOdd, nullptr);
}

// An end value that is none of the named ones answers false here and in DrawsAtStart, so it draws
// no arrowhead.
bool DrawsAtEnd(int end) { return end == kEndAtEnd || end == kEndBoth; }
bool DrawsAtStart(int end) { return end == kEndAtStart || end == kEndBoth; }

}  // namespace

// ---- ShapeLINE -------------------------------------------------------------

const PropertyRow ShapeLINE::PropertyTable[] = {
    {"_X1", 20560, PT_INT, &PropertyField<ShapeLINE, &ShapeLINE::_X1>, 0},
    {"_Y1", 20561, PT_INT, &PropertyField<ShapeLINE, &ShapeLINE::_Y1>, 0},
    {"_X2", 20562, PT_INT, &PropertyField<ShapeLINE, &ShapeLINE::_X2>, 0},
    {"_Y2", 20563, PT_INT, &PropertyField<ShapeLINE, &ShapeLINE::_Y2>, 0},
    {"End", 0, PT_INT, &PropertyField<ShapeLINE, &ShapeLINE::End>, 0},
    QZ_END_ROWS};

// The arrow setting is copied from the shared default style at construction; a later change of
// that default leaves this line as it is.
ShapeLINE::ShapeLINE() : End(DefaultDrawSTYLE.End) {}

// Takes the end points in record units and stores them times eight, so 10 is kept as 80.
ShapeLINE::ShapeLINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
    : _X1(Wrap(i64{x1} * 8)),
      _Y1(Wrap(i64{y1} * 8)),
      _X2(Wrap(i64{x2} * 8)),
      _Y2(Wrap(i64{y2} * 8)),
      End(DefaultDrawSTYLE.End) {}

ShapeLINE::~ShapeLINE() = default;

// The base class is asked first, so a name known there wins over the same name in this table.
const PropertyRow* ShapeLINE::LookupProperty(const char* name) {
  if (const PropertyRow* row = DrawOBJ::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

POINT ShapeLINE::GetCenter() { return Mid({_X1, _Y1}, {_X2, _Y2}); }

// Multiplies in place and keeps no mark that it has run: a second call would scale the line by
// eight again.
void ShapeLINE::ScaleOldUnits() {
  _X1 = Wrap(i64{_X1} * 8);
  _Y1 = Wrap(i64{_Y1} * 8);
  _X2 = Wrap(i64{_X2} * 8);
  _Y2 = Wrap(i64{_Y2} * 8);
}

int ShapeLINE::GetEnd() { return End; }
void ShapeLINE::SetEnd(int end) { End = end; }

// Gives the two ends as they show on screen. Only Angle is applied, about the midpoint, and the
// stored ends stay unturned.
void ShapeLINE::TurnedPoints(POINT out[2]) {
  out[0] = {_X1, _Y1};
  out[1] = {_X2, _Y2};
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, 0.0, out, 2);
}

// The segment comes from TurnedPoints, while the arrowheads are built from the stored ends and
// then turned about the same centre. Using another centre or the turned ends there would part the
// heads from the line.
void ShapeLINE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const POINT c = GetCenter();
  POINT seg[2];
  TurnedPoints(seg);
  const DWORD pen = DrawColour(PenColor, maskPass);
  const int width = GetPenWidth();
  StrokeOutline(device, seg, kSegmentKinds, 2, width, 0, kRopCopy, pen, 0);
  if (End == kEndNone) return;
  POINT head[kArrowPoints];
  if (DrawsAtEnd(End)) {
    // The direction is the tip minus the other end, so the head points away from the line. The
    // final 8 matches the scale of the stored coordinates; the path's bounds pass 1 for points
    // already divided by 8.
    ArrowHeadPoints(_X2, _Y2, Wrap(i64{_X2} - _X1), Wrap(i64{_Y2} - _Y1), width, head, 8);
    RotatePoints(c.x, c.y, Angle, 0.0, head, kArrowPoints);
    FillArrowHead(device, head, pen);
  }
  // This is a separate test rather than an else, because kEndBoth has to draw both heads.
  if (DrawsAtStart(End)) {
    ArrowHeadPoints(_X1, _Y1, Wrap(i64{_X1} - _X2), Wrap(i64{_Y1} - _Y2), width, head, 8);
    RotatePoints(c.x, c.y, Angle, 0.0, head, kArrowPoints);
    FillArrowHead(device, head, pen);
  }
}

bool ShapeLINE::TouchesRect(const RECT& rect) {
  return SegmentTouchesRect(_X1, _Y1, _X2, _Y2, ClampPenLineType(PenLineType) * 8, rect);
}

bool ShapeLINE::InsideRect(const RECT& rect) {
  return InRect({_X1, _Y1}, rect) && InRect({_X2, _Y2}, rect);
}

// A horizontal or vertical line would give an empty rect, so a zero side is widened by one: ends
// (80,80) and (160,80) give 80, 80, 160, 81.
RECT ShapeLINE::GetRect() {
  RECT r = OrderedRect(RECT{_X1, _Y1, _X2, _Y2});
  if (r.right == r.left) r.right = Wrap(i64{r.right} + 1);
  if (r.bottom == r.top) r.bottom = Wrap(i64{r.bottom} + 1);
  return r;
}

// Works from the points of both arrowheads whether or not End shows them, so switching arrows on
// does not change the box. The points are turned at stored scale and divided by 8 afterwards,
// which keeps the rounding to the last step.
RECT ShapeLINE::GetBoundRect() {
  const POINT c = GetCenter();
  const int width = GetPenWidth();
  POINT heads[2 * kArrowPoints];
  ArrowHeadPoints(_X2, _Y2, Wrap(i64{_X2} - _X1), Wrap(i64{_Y2} - _Y1), width, heads, 8);
  ArrowHeadPoints(_X1, _Y1, Wrap(i64{_X1} - _X2), Wrap(i64{_Y1} - _Y2), width,
                  heads + kArrowPoints, 8);
  RotatePoints(c.x, c.y, Angle, 0.0, heads, 2 * kArrowPoints);
  for (POINT& p : heads) p = DividePoint(p, 8);
  // The margin is half the clamped pen value plus two: a value of 5 grows the box by 4 on each
  // side.
  return Grown(BoundsOfPoints(heads, 2 * kArrowPoints, INT32_MAX),
               ClampPenLineType(PenLineType) / 2 + 2);
}

void ShapeLINE::Offset(std::int32_t dx, std::int32_t dy) {
  _X1 = Wrap(i64{_X1} + dx);
  _X2 = Wrap(i64{_X2} + dx);
  _Y1 = Wrap(i64{_Y1} + dy);
  _Y2 = Wrap(i64{_Y2} + dy);
}

// A turn about an outside point is split in two: the centre is carried round (cx, cy) and the line
// shifted by the same amount, then the angle is added to the line's own. With the centre at
// (100,0), half a turn about the origin shifts the line by -200 and adds pi to Angle.
void ShapeLINE::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) {
  const double sign = inverse ? -1.0 : 1.0;
  const POINT c = GetCenter();
  POINT p = c;
  RotatePoints(cx, cy, sign * angle, lean, &p, 1);
  Offset(Wrap(i64{p.x} - c.x), Wrap(i64{p.y} - c.y));
  Angle = NormalizeRadians(Angle + sign * angle);
  LeanAng = NormalizeRadians(LeanAng + sign * lean);
  DropCachedBitmaps();
}

// Editor side: the two end points are the handles.

int ShapeLINE::GetHandleCount(int) { return 2; }

// Handle numbers start at 1. Entries of out whose number falls outside 1 to 2 are left untouched:
// first 0 and count 3 fill out[1] and out[2] but not out[0].
void ShapeLINE::GetHandles(int first, int count, POINT* out, int) {
  if (!out) return;
  POINT all[2];
  TurnedPoints(all);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    if (number >= 1 && number <= 2) out[i] = all[number - 1];
  }
}

HCURSOR ShapeLINE::GetHandleCursor(int) {
  return LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kHandleCursorId));
}

int ShapeLINE::HitTest(std::int32_t x, std::int32_t y, int mode) { return HandleAt(x, y, mode); }

// Works on the ends as shown, so the dragged end follows the pointer and the other stays put.
// Moving a stored end directly would shift the midpoint the line turns about and swing the other
// end too.
void ShapeLINE::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int) {
  if (handle != 1 && handle != 2) return;
  POINT t[2];
  TurnedPoints(t);
  t[handle - 1].x = Wrap(i64{t[handle - 1].x} + dx);
  t[handle - 1].y = Wrap(i64{t[handle - 1].y} + dy);
  // Turning about the midpoint keeps the midpoint: the new points are the
  // moved ones turned back about their own middle.
  const POINT m = Mid(t[0], t[1]);
  // Angle is kept, so the stored ends must be those that TurnedPoints turns back into the ones in
  // t.
  UnrotatePoints(m.x, m.y, Angle, 0.0, t, 2);
  _X1 = t[0].x;
  _Y1 = t[0].y;
  _X2 = t[1].x;
  _Y2 = t[1].y;
  DropCachedBitmaps();
}

// Scales the line as it shows. The result already holds the turn, so the angles are cleared;
// leaving them would turn the line a second time when drawn.
void ShapeLINE::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                           std::int32_t ny, std::int32_t dy) {
  POINT t[2];
  TurnedPoints(t);
  MapPoints(ox, oy, nx, dx, ny, dy, t, 2);
  _X1 = t[0].x;
  _Y1 = t[0].y;
  _X2 = t[1].x;
  _Y2 = t[1].y;
  Angle = 0.0;
  LeanAng = 0.0;
  DropCachedBitmaps();
}

// The record gives the ends as they show, so the angles are reset instead of being read from the
// record.
void ShapeLINE::SetGeometry(const GeometryRECORD& record) {
  _X1 = Wrap(i64{record.X} * 8);
  _Y1 = Wrap(i64{record.Y} * 8);
  _X2 = Wrap(i64{record.X2} * 8);
  _Y2 = Wrap(i64{record.Y2} * 8);
  Angle = 0.0;
  LeanAng = 0.0;
  DropCachedBitmaps();
}

// Counterpart of SetGeometry: writes the turned ends and zero angles, so setting the record back
// keeps the line's look. The division drops remainders, so a stored 83 becomes 10 and would return
// as 80.
void ShapeLINE::GetGeometry(GeometryRECORD& record) {
  POINT t[2];
  TurnedPoints(t);
  record.X = t[0].x / 8;
  record.Y = t[0].y / 8;
  record.X2 = t[1].x / 8;
  record.Y2 = t[1].y / 8;
  record.Angle = 0.0;
  record.LeanAng = 0.0;
}

// The stored line is not moved; the offset goes into a copy. The caller picks the raster
// operation, unlike in the resize and rotate ghosts.
void ShapeLINE::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                              int highlight, int op) {
  if (!device) return;
  POINT t[2];
  TurnedPoints(t);
  OffsetPoints(dx, dy, t, 2);
  StrokeOutline(device, t, kSegmentKinds, 2, 1, 0, op, highlight ? kGhostColour : 0, 0);
}

// Moves the dragged end of the turned copy, the same picture DragHandle then stores. With the XNOR
// operation, drawing the same ghost again restores the pixels, so the caller can erase it by
// repeating the call.
void ShapeLINE::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                std::int32_t dy, int) {
  if (!device || (handle != 1 && handle != 2)) return;
  POINT t[2];
  TurnedPoints(t);
  t[handle - 1].x = Wrap(i64{t[handle - 1].x} + dx);
  t[handle - 1].y = Wrap(i64{t[handle - 1].y} + dy);
  StrokeOutline(device, t, kSegmentKinds, 2, 1, 0, kRopXnor, kGhostColour, 0);
}

void ShapeLINE::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                double extraAngle) {
  if (!device) return;
  POINT t[2];
  TurnedPoints(t);
  // The line's own turn is already in the points; the extra turn comes second, about the given
  // point rather than the midpoint.
  RotatePoints(cx, cy, extraAngle, 0.0, t, 2);
  StrokeOutline(device, t, kSegmentKinds, 2, 1, 0, kRopXnor, kGhostColour, 0);
}

// ---- ShapePolyLINE ---------------------------------------------------------

const PropertyRow ShapePolyLINE::PropertyTable[] = {
    {"Path", 0, PT_INTARRAY, &OwnedField<ShapePolyLINE, &ShapePolyLINE::Path>, 0},
    {"End", 0, PT_INT, &PropertyField<ShapePolyLINE, &ShapePolyLINE::End>, 0},
    {"CurveFlag", 0, PT_INTARRAY, &OwnedField<ShapePolyLINE, &ShapePolyLINE::CurveFlag>,
     kFirstCurveFlagVersion},
    QZ_END_ROWS};

// Both arrays exist from the start, empty, yet the methods below still accept a null Path, which
// they treat as having no vertices.
ShapePolyLINE::ShapePolyLINE() {
  Path.reset(new CDWordArray);
  CurveFlag.reset(new CDWordArray);
}

ShapePolyLINE::~ShapePolyLINE() = default;

const PropertyRow* ShapePolyLINE::LookupProperty(const char* name) {
  if (const PropertyRow* row = DrawOBJ::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

// Loading fills the arrays behind the kept box, so the change is reported before anything asks for
// bounds. Saving needs no more than the base class does.
void ShapePolyLINE::Serialize(TitleARCHIVE& ar) {
  DrawOBJ::Serialize(ar);
  if (!ar.IsLoading()) return;
  PathChanged();
  const int values = Path ? Path->GetSize() : 0;
  const int flags = CurveFlag ? CurveFlag->GetSize() : 0;
  // A path holds two values per vertex and one mark per vertex. Six values with three marks pass;
  // seven values can never match, so an odd path always has its marks cleared.
  if (values == 2 * flags) return;
  // Titles from before the curve marks, or damaged ones: one cleared mark
  // per vertex.
  if (!CurveFlag) CurveFlag.reset(new CDWordArray);
  // Emptying first drops the old marks; resizing alone would keep those that fit and apply them to
  // the wrong vertices.
  CurveFlag->RemoveAll();
  CurveFlag->SetSize(values / 2);
}

// Integer division ignores a lone value after the last pair: seven values are three vertices.
int ShapePolyLINE::VertexCount() const { return Path ? Path->GetSize() / 2 : 0; }

// A null array or an index out of range gives (0, 0) instead of failing, so callers can't tell
// that from a real vertex at the origin. The casts bring back the sign of values stored as DWORD.
POINT GetArrayPoint(const CDWordArray* array, int i) {
  if (!array || i < 0 || i >= array->GetSize() / 2) return {0, 0};
  return {static_cast<LONG>((*array)[2 * i]), static_cast<LONG>((*array)[2 * i + 1])};
}

// An index out of range is ignored; the array is not extended.
void SetArrayPoint(CDWordArray* array, int i, std::int32_t x, std::int32_t y) {
  if (!array || i < 0 || i >= array->GetSize() / 2) return;
  (*array)[2 * i] = static_cast<DWORD>(x);
  (*array)[2 * i + 1] = static_cast<DWORD>(y);
}

POINT ShapePolyLINE::GetArrayPoint(int i) const { return ::GetArrayPoint(Path.get(), i); }

// Reports a change on each call, even when the index turns out to be out of range. SetVertex is
// the way to move a single vertex while trying to hold on to the kept box.
void ShapePolyLINE::SetArrayPoint(int i, std::int32_t x, std::int32_t y) {
  PathChanged();
  ::SetArrayPoint(Path.get(), i, x, y);
}

PolyVERTICES ShapePolyLINE::Vertices() const { return ReadPolyVertices(Path.get(), CurveFlag.get()); }

namespace {

// The box the bounds of a path's points start from, widened by each point.
constexpr std::int32_t kPointBoundsStart = 32767;

}  // namespace

// Computes the box without storing it, since the method is const. An empty path gives the inverted
// start box, which callers must expect.
RECT ShapePolyLINE::WalkedRect() const {
  RECT r{kPointBoundsStart, kPointBoundsStart, -kPointBoundsStart, -kPointBoundsStart};
  const int n = VertexCount();
  if (n == 0) return r;
  const CDWordArray& path = *Path.get();
  for (int i = 0; i < n; ++i) {
    const POINT p{static_cast<LONG>(path[2 * i]), static_cast<LONG>(path[2 * i + 1])};
    r = WidenBox(r, &p, 1);
  }
  return r;
}

// The box counts as current while the array object, its buffer and its size are those stamped. A
// value overwritten in place changes none of these, so this test can't notice it; the writer has
// to report it.
bool ShapePolyLINE::BoundsKept() const {
  return m_kept.valid && Path && m_kept.path == Path.get() && m_kept.values == Path.get()->GetData() &&
         m_kept.size == Path->GetSize();
}

// Call this after the box and counts match the path, and after the last insert or removal, since
// those change the size and may move the buffer.
void ShapePolyLINE::StampKept() {
  m_kept.valid = static_cast<bool>(Path);
  m_kept.path = Path.get();
  m_kept.values = Path ? Path.get()->GetData() : nullptr;
  m_kept.size = Path ? Path->GetSize() : 0;
}

// Returns how many vertices were walked, 0 when the box was still current. The editing methods add
// this to the count of work they return.
int ShapePolyLINE::KeepBounds() {
  if (BoundsKept()) return 0;
  m_kept.rect = RECT{kPointBoundsStart, kPointBoundsStart, -kPointBoundsStart, -kPointBoundsStart};
  for (int& n : m_kept.onEdge) n = 0;
  const int n = VertexCount();
  for (int i = 0; i < n; ++i) KeepVertex(GetArrayPoint(i));
  StampKept();
  return n;
}

// Widens the box and counts the vertices lying on each side. A side that moves outward starts
// again from zero before the point itself is counted: with left at 80 and two vertices on it, x =
// 40 makes left 40 with a count of 1.
void ShapePolyLINE::KeepVertex(POINT p) {
  RECT& r = m_kept.rect;
  int* on = m_kept.onEdge;
  if (p.x < r.left) r.left = p.x, on[0] = 0;
  if (p.y < r.top) r.top = p.y, on[1] = 0;
  if (p.x > r.right) r.right = p.x, on[2] = 0;
  if (p.y > r.bottom) r.bottom = p.y, on[3] = 0;
  on[0] += p.x == r.left;
  on[1] += p.y == r.top;
  on[2] += p.x == r.right;
  on[3] += p.y == r.bottom;
}

// Takes a vertex out of the counts; it must have been counted before. The box itself never shrinks
// here: false means some side lost its last vertex and the path must be walked again. With two
// vertices on the left side, losing one answers true and losing the second answers false.
bool ShapePolyLINE::LoseVertex(POINT p) {
  const RECT& r = m_kept.rect;
  int* on = m_kept.onEdge;
  bool kept = true;
  // The decrement stands before the && so that it runs even when an earlier side has already
  // failed.
  if (p.x == r.left) kept = --on[0] > 0 && kept;
  if (p.y == r.top) kept = --on[1] > 0 && kept;
  if (p.x == r.right) kept = --on[2] > 0 && kept;
  if (p.y == r.bottom) kept = --on[3] > 0 && kept;
  return kept;
}

// Brings the marks to one per vertex, cutting surplus ones and adding cleared ones. The size comes
// from the path as it is now, so the order of this call against a change of the path matters.
CDWordArray& ShapePolyLINE::FlagsInStep() {
  if (!CurveFlag) CurveFlag.reset(new CDWordArray);
  const int n = VertexCount();
  if (CurveFlag->GetSize() != n) CurveFlag->SetSize(n);
  return *CurveFlag.get();
}

// Inserts before vertex i, filling any gap with uncurved vertices at the origin. With kept bounds,
// inserting at 5 into three vertices adds two fillers and returns 3: the two fillers and the new
// vertex itself.
int ShapePolyLINE::InsertVertex(int i, POINT p, bool curved) {
  if (!Path) Path.reset(new CDWordArray);
  // The box is brought up to date before the path changes, so that the new vertices can simply be
  // added to it.
  int walked = KeepBounds();
  CDWordArray& path = *Path.get();
  CDWordArray& flags = FlagsInStep();
  // A lone value after the last pair is no vertex: it goes first.
  path.SetSize(path.GetSize() & ~1);
  while (VertexCount() < i) {
    path.Add(0);
    path.Add(0);
    flags.Add(0);
    KeepVertex(POINT{0, 0});
    ++walked;
  }
  // Y goes in first and X second at the same index, which pushes Y behind X and leaves the pair in
  // order.
  path.InsertAt(2 * i, static_cast<DWORD>(p.y));
  path.InsertAt(2 * i, static_cast<DWORD>(p.x));
  flags.InsertAt(i, curved ? 1 : 0);
  KeepVertex(p);
  StampKept();
  return walked + (VertexCount() - i);
}

int ShapePolyLINE::RemoveVertex(int i) {
  if (i < 0 || i >= VertexCount()) return 0;
  int walked = KeepBounds();
  const POINT gone = GetArrayPoint(i);
  // The mark goes before the coordinates. After the path had shrunk, FlagsInStep would already
  // have cut the last mark, and RemoveAt would then take a second one.
  FlagsInStep().RemoveAt(i);
  Path->RemoveAt(2 * i, 2);
  walked += VertexCount() - i;
  if (LoseVertex(gone)) {
    StampKept();
    return walked;
  }
  PathChanged();
  return walked + KeepBounds();
}

// Moving an inner vertex of a 100-vertex path with kept bounds returns 1. If the vertex was the
// last one on a side of the box, the whole path is walked and the result is 101, even when the
// move goes outward.
int ShapePolyLINE::SetVertex(int i, POINT p, bool curved) {
  if (i < 0 || i >= VertexCount()) return 0;
  const int walked = KeepBounds();
  const POINT old = GetArrayPoint(i);
  Path->SetAt(2 * i, static_cast<DWORD>(p.x));
  Path->SetAt(2 * i + 1, static_cast<DWORD>(p.y));
  FlagsInStep().SetAt(i, curved ? 1 : 0);
  if (LoseVertex(old)) {
    KeepVertex(p);
    StampKept();
    return walked + 1;
  }
  // The array, buffer and size are unchanged here, so the old stamp would still match and
  // KeepBounds would return at once without this report.
  PathChanged();
  return walked + 1 + KeepBounds();
}

// This is the box of the stored vertices, before any turn. When nothing current is kept it is
// walked afresh and not stored.
RECT ShapePolyLINE::GetRect() { return BoundsKept() ? m_kept.rect : WalkedRect(); }

// An empty path works too: its inverted box has opposite sides that cancel, so the centre is (0,
// 0).
POINT ShapePolyLINE::GetCenter() {
  if (!Path) return {0, 0};
  const RECT r = GetRect();
  return Mid({r.left, r.top}, {r.right, r.bottom});
}

void ShapePolyLINE::ScaleOldUnits() {
  if (!Path) return;
  PathChanged();
  CDWordArray& path = *Path.get();
  for (int i = 0; i < path.GetSize(); ++i)
    path[i] = static_cast<DWORD>(Wrap(i64{static_cast<std::int32_t>(path[i])} * 8));
}

int ShapePolyLINE::GetEnd() { return End; }
void ShapePolyLINE::SetEnd(int end) { End = end; }

// Builds the outline from the stored vertices and turns it about the centre of the vertex box, not
// of the outline. Fewer than two vertices leave both vectors empty.
void ShapePolyLINE::TurnedOutline(std::vector<POINT>& points, std::vector<PointKIND>& kinds,
                                  const PolyVERTICES& v) {
  points.clear();
  kinds.clear();
  if (v.Count() < 2) return;
  // Every vertex writes at most three points, so the buffers are sized
  // from the path itself and a long path is never cut short.
  points.resize(static_cast<std::size_t>(PolylineOutlineRoom(v.Count())));
  kinds.resize(points.size());
  const int n = BuildPolylineOutline(v, points.data(), kinds.data(), IsClosedShape());
  // The buffers were sized for the worst case; they are cut to the points written because callers
  // take size() as the count.
  points.resize(static_cast<std::size_t>(n));
  kinds.resize(static_cast<std::size_t>(n));
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, points.data(), n);
}

void ShapePolyLINE::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const PolyVERTICES v = Vertices();
  const int n = v.Count();
  if (n < 2) return;
  std::vector<POINT> points;
  std::vector<PointKIND> kinds;
  TurnedOutline(points, kinds, v);
  const DWORD pen = DrawColour(PenColor, maskPass);
  const int width = GetPenWidth();
  StrokeOutline(device, points.data(), kinds.data(), static_cast<std::int32_t>(points.size()),
                width, 0, kRopCopy, pen, 0);
  const POINT c = GetCenter();
  POINT head[kArrowPoints];
  // The direction comes from the stored path: a last vertex repeated gives
  // no direction and the arrowhead collapses onto the end point.
  if (DrawsAtEnd(End)) {
    // The early return for fewer than two vertices makes n - 2 valid. The direction runs straight
    // between the two vertices, whatever their curve marks say.
    const POINT a = v.points[n - 2], b = v.points[n - 1];
    ArrowHeadPoints(b.x, b.y, Wrap(i64{b.x} - a.x), Wrap(i64{b.y} - a.y), width, head, 8);
    RotatePoints(c.x, c.y, Angle, LeanAng, head, kArrowPoints);
    FillArrowHead(device, head, pen);
  }
  if (DrawsAtStart(End)) {
    const POINT a = v.points[1], b = v.points[0];
    ArrowHeadPoints(b.x, b.y, Wrap(i64{b.x} - a.x), Wrap(i64{b.y} - a.y), width, head, 8);
    RotatePoints(c.x, c.y, Angle, LeanAng, head, kArrowPoints);
    FillArrowHead(device, head, pen);
  }
}

RECT ShapePolyLINE::GetBoundRect() {
  // The points' bounds and the two end segments: no walk of the path when
  // its bounds are kept.
  const int n = VertexCount();
  // GetRect would give an inverted box for an empty path, so that case is answered apart.
  if (n == 0) return {0, 0, 0, 0};
  RECT r = Grown(GetPixelRect(), 1);
  // A single vertex has no end segment, so the arrowheads are left out. Otherwise both are
  // included regardless of End.
  if (n >= 2) {
    POINT heads[2 * kArrowPoints];
    const POINT a = DividePoint(GetArrayPoint(n - 2), 8), b = DividePoint(GetArrayPoint(n - 1), 8);
    ArrowHeadPoints(b.x, b.y, Wrap(i64{b.x} - a.x), Wrap(i64{b.y} - a.y), 6, heads, 1);
    const POINT s1 = DividePoint(GetArrayPoint(1), 8), s0 = DividePoint(GetArrayPoint(0), 8);
    ArrowHeadPoints(s0.x, s0.y, Wrap(i64{s0.x} - s1.x), Wrap(i64{s0.y} - s1.y), 6,
                    heads + kArrowPoints, 1);
    r = UnionOf(r, BoundsOfPoints(heads, 2 * kArrowPoints, INT32_MAX));
  }
  r = Grown(r, GetPenWidth() / 2 + 10);
  // Up to here the box is upright and belongs to the unturned path. The turn comes last, so the
  // arrowheads and pen margin are inside the rect whose corners are turned.
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT corners[4];
    GetRectCorners(r.left, r.top, r.right, r.bottom, Angle, LeanAng, nullptr, corners, nullptr);
    r = BoundsOfPoints(corners, 4, INT32_MAX);
  }
  return r;
}

// The clamped pen value is multiplied by 8 to match the scale of the path's coordinates.
bool ShapePolyLINE::SegmentsTouch(const std::vector<POINT>& flat, const RECT& rect) {
  return PathTouchesRect(flat, ClampPenLineType(PenLineType) * 8, rect);
}

bool PathTouchesRect(const std::vector<POINT>& flat, std::int32_t width, const RECT& rect) {
  // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty path.
  // Fewer than two points touch nothing.
  for (std::size_t i = 0; i + 1 < flat.size(); ++i)
    if (SegmentTouchesRect(flat[i].x, flat[i].y, flat[i + 1].x, flat[i + 1].y, width, rect))
      return true;
  return false;
}

bool ShapePolyLINE::TouchesRect(const RECT& rect) {
  return SegmentsTouch(FlattenCurvedPath(Vertices(), false), rect);
}

// Tests the turned vertices, not the curves between them. A path without vertices answers true.
bool ShapePolyLINE::InsideRect(const RECT& rect) {
  PolyVERTICES v = Vertices();
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, v.points.data(), v.Count());
  for (const POINT& p : v.points)
    if (!InRect(p, rect)) return false;
  return true;
}

// The box moves with its vertices, so Angle keeps turning the path about the same spot relative to
// it. A lone value after the last pair is not moved.
void ShapePolyLINE::Offset(std::int32_t dx, std::int32_t dy) {
  for (int i = 0; i < VertexCount(); ++i) {
    const POINT p = GetArrayPoint(i);
    SetArrayPoint(i, Wrap(i64{p.x} + dx), Wrap(i64{p.y} + dy));
  }
}

// As for the line, the centre is carried round the given point and the path shifted after it, then
// the turn is added to the path's own angles. The centre must be read before Offset changes it.
void ShapePolyLINE::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean,
                           int inverse) {
  const double sign = inverse ? -1.0 : 1.0;
  const POINT c = GetCenter();
  POINT p = c;
  RotatePoints(cx, cy, sign * angle, sign * lean, &p, 1);
  Offset(Wrap(i64{p.x} - c.x), Wrap(i64{p.y} - c.y));
  Angle = NormalizeRadians(Angle + sign * angle);
  LeanAng = NormalizeRadians(LeanAng + sign * lean);
  DropCachedBitmaps();
}

// Editor side: vertex handles in a non-zero mode, box handles otherwise.

int ShapePolyLINE::GetHandleCount(int mode) {
  if (!Path) return 0;
  return mode ? VertexCount() : 8;
}

void ShapePolyLINE::GetHandles(int first, int count, POINT* out, int mode) {
  if (!out || !Path) return;
  std::vector<POINT> all;
  // Vertex handles are turned here; for the box handles the angles are handed to GetBoxHandles
  // instead.
  if (mode) {
    all = Vertices().points;
    const POINT c = GetCenter();
    RotatePoints(c.x, c.y, Angle, LeanAng, all.data(), static_cast<int>(all.size()));
  } else {
    all.resize(8);
    GetBoxHandles(GetRect(), Angle, LeanAng, all.data());
  }
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    if (number >= 1 && number <= static_cast<int>(all.size())) out[i] = all[number - 1];
  }
}

HCURSOR ShapePolyLINE::GetHandleCursor(int) {
  return LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kHandleCursorId));
}

int ShapePolyLINE::HitTest(std::int32_t x, std::int32_t y, int mode) {
  return HandleAt(x, y, mode);
}

namespace {

// The vertices after dragging a handle: a vertex handle moves that vertex
// on screen, with the object's turn baked into every vertex; a box handle
// scales the vertices about the opposite side of the box.
std::vector<POINT> DraggedVertices(ShapePolyLINE& shape, int handle, std::int32_t dx,
                                   std::int32_t dy, int mode, bool& baked) {
  std::vector<POINT> v = shape.Vertices().points;
  const int n = static_cast<int>(v.size());
  baked = false;
  if (mode) {
    if (handle < 1 || handle > n) return v;
    // The turn is baked in first, so the offset applies to the vertex as shown. The caller must
    // then clear the angles or draw with zero ones.
    const POINT c = shape.GetCenter();
    RotatePoints(c.x, c.y, shape.Angle, shape.LeanAng, v.data(), n);
    v[handle - 1].x = Wrap(i64{v[handle - 1].x} + dx);
    v[handle - 1].y = Wrap(i64{v[handle - 1].y} + dy);
    baked = true;
    return v;
  }
  const RECT r = shape.GetRect();
  i64 l = r.left, t = r.top, rr = r.right, b = r.bottom;
  // Handles 1 to 4 are the corners left-top, right-top, left-bottom and right-bottom; 5 to 8 are
  // the top, right, bottom and left sides.
  switch (handle) {
    case 1: l += dx; t += dy; break;
    case 2: rr += dx; t += dy; break;
    case 3: l += dx; b += dy; break;
    case 4: rr += dx; b += dy; break;
    case 5: t += dy; break;
    case 6: rr += dx; break;
    case 7: b += dy; break;
    case 8: l += dx; break;
    default: return v;
  }
  const bool movesLeft = handle == 1 || handle == 3 || handle == 8;
  const bool movesTop = handle == 1 || handle == 2 || handle == 5;
  // The side opposite the moved one stays fixed. For a box from 80 to 240, handle 6 dragged by 80
  // scales about x = 80 from a width of 160 to 240. Dragging past the fixed side makes the new
  // width negative. A side that isn't dragged keeps equal old and new sizes.
  const std::int32_t ox = movesLeft ? r.right : r.left;
  const std::int32_t oy = movesTop ? r.bottom : r.top;
  const std::int32_t nx = Wrap(rr - l);
  const std::int32_t ny = Wrap(b - t);
  MapPoints(ox, oy, nx, Wrap(i64{r.right} - r.left), ny, Wrap(i64{r.bottom} - r.top), v.data(), n);
  return v;
}

}  // namespace

// The new vertices are computed in full before the first is written, because each write may shift
// the box and centre they are derived from. A handle number out of range writes the same vertices
// back.
void ShapePolyLINE::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  bool baked = false;
  const std::vector<POINT> v = DraggedVertices(*this, handle, dx, dy, mode, baked);
  for (int i = 0; i < static_cast<int>(v.size()); ++i) SetArrayPoint(i, v[i].x, v[i].y);
  // A vertex drag returns turned vertices, so the angles are cleared; a box drag scales the
  // unturned ones and leaves the angles in force.
  if (baked) {
    Angle = 0.0;
    LeanAng = 0.0;
  }
  DropCachedBitmaps();
}

void ShapePolyLINE::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                               std::int32_t ny, std::int32_t dy) {
  // A turned path is scaled as it shows: the turn is baked into the vertices.
  PolyVERTICES v = Vertices();
  const POINT c = GetCenter();
  RotatePoints(c.x, c.y, Angle, LeanAng, v.points.data(), v.Count());
  MapPoints(ox, oy, nx, dx, ny, dy, v.points.data(), v.Count());
  for (int i = 0; i < v.Count(); ++i) SetArrayPoint(i, v.points[i].x, v.points[i].y);
  Angle = 0.0;
  LeanAng = 0.0;
  DropCachedBitmaps();
}

// A Vertex of 1 or more moves that one vertex, and a number past the end changes nothing.
// Otherwise the record describes the box and the angles of the whole path.
void ShapePolyLINE::SetGeometry(const GeometryRECORD& record) {
  if (record.Vertex >= 1) {
    SetArrayPoint(record.Vertex - 1, Wrap(i64{record.X} * 8), Wrap(i64{record.Y} * 8));
  } else if (VertexCount() > 0) {
    const RECT r = GetRect();
    PolyVERTICES v = Vertices();
    MapPoints(r.left, r.top, Wrap(i64{record.Width} * 8), Wrap(i64{r.right} - r.left),
              Wrap(i64{record.Height} * 8), Wrap(i64{r.bottom} - r.top), v.points.data(),
              v.Count());
    // Scaling kept the old top left corner in place, so the shift is the target minus that corner:
    // with left at 80, an X of 20 becomes 160 and the path moves by 80.
    OffsetPoints(Wrap(i64{record.X} * 8 - r.left), Wrap(i64{record.Y} * 8 - r.top),
                 v.points.data(), v.Count());
    for (int i = 0; i < v.Count(); ++i) SetArrayPoint(i, v.points[i].x, v.points[i].y);
    Angle = record.Angle;
    LeanAng = record.LeanAng;
  }
  DropCachedBitmaps();
}

// Vertex is set to 0, so a record filled here and set again takes the whole-box branch. The box is
// that of the unturned path, with the angles given beside it.
void ShapePolyLINE::GetGeometry(GeometryRECORD& record) {
  const RECT r = GetRect();
  record.Vertex = 0;
  record.X = r.left / 8;
  record.Y = r.top / 8;
  record.Width = Wrap((i64{r.right} - r.left) / 8);
  record.Height = Wrap((i64{r.bottom} - r.top) / 8);
  record.Angle = Angle;
  record.LeanAng = LeanAng;
}

// The vertices come from the caller, so a dragged copy can be shown without touching the path. A
// null about means the object's own centre. The offset is applied after the turn, so it moves
// along the screen axes.
void ShapePolyLINE::StrokeGhost(DeviceCONTEXT* device, const PolyVERTICES& v, double angle,
                                double lean, const POINT* about, std::int32_t dx, std::int32_t dy,
                                int op, DWORD colour) {
  if (!device || v.Count() < 2) return;
  std::vector<POINT> points(static_cast<std::size_t>(PolylineOutlineRoom(v.Count())));
  std::vector<PointKIND> kinds(points.size());
  // Two vertices make just one segment, so even a closed shape is stroked open until it has a
  // third.
  const bool closed = IsClosedShape() && v.Count() > 2;
  const int n = BuildPolylineOutline(v, points.data(), kinds.data(), closed);
  const POINT c = about ? *about : GetCenter();
  RotatePoints(c.x, c.y, angle, lean, points.data(), n);
  OffsetPoints(dx, dy, points.data(), n);
  StrokeOutline(device, points.data(), kinds.data(), n, GetMinPenWidth(), 0, op, colour,
                closed ? 1 : 0);
}

void ShapePolyLINE::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                                  int highlight, int op) {
  StrokeGhost(device, Vertices(), Angle, LeanAng, nullptr, dx, dy, op,
              highlight ? kGhostColour : 0);
}

void ShapePolyLINE::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                    std::int32_t dy, int mode) {
  bool baked = false;
  PolyVERTICES v = Vertices();
  v.points = DraggedVertices(*this, handle, dx, dy, mode, baked);
  // Vertices from a vertex drag already hold the turn; passing the angles as well would apply it
  // twice.
  if (baked)
    StrokeGhost(device, v, 0.0, 0.0, nullptr, 0, 0, kRopXnor, kGhostColour);
  else
    StrokeGhost(device, v, Angle, LeanAng, nullptr, 0, 0, kRopXnor, kGhostColour);
}

void ShapePolyLINE::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                    double extraAngle) {
  if (!device) return;
  PolyVERTICES v = Vertices();
  const POINT c = GetCenter();
  // The path's own turn comes first about its own centre, the extra one second about the given
  // point. StrokeGhost then gets zero angles, as both turns are in the vertices.
  RotatePoints(c.x, c.y, Angle, LeanAng, v.points.data(), v.Count());
  RotatePoints(cx, cy, extraAngle, 0.0, v.points.data(), v.Count());
  const POINT about{cx, cy};
  StrokeGhost(device, v, 0.0, 0.0, &about, 0, 0, kRopXnor, kGhostColour);
}

// ---- ShapePOLYGON ----------------------------------------------------------

const PropertyRow ShapePOLYGON::PropertyTable[] = {
    {"IsWinding", 0, PT_INT, &PropertyField<ShapePOLYGON, &ShapePOLYGON::IsWinding>,
     kFirstAngleVersion},
    QZ_END_ROWS};

ShapePOLYGON::ShapePOLYGON() { Fill.reset(new FillSTRUCT); }

ShapePOLYGON::~ShapePOLYGON() = default;

const PropertyRow* ShapePOLYGON::LookupProperty(const char* name) {
  if (const PropertyRow* row = ShapePolyLINE::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

// Takes ownership of the fill and releases the one held before, so the caller must not delete it
// afterwards.
void ShapePOLYGON::SetFill(FillSTRUCT* fill) {
  DropCachedBitmaps();
  Fill.reset(fill);
}

// The area is filled before the outline is stroked, so the pen lies over the edge of the fill.
// Both use the same turned outline, and End plays no part here.
void ShapePOLYGON::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  const PolyVERTICES v = Vertices();
  if (v.Count() < 2) return;
  std::vector<POINT> points;
  std::vector<PointKIND> kinds;
  TurnedOutline(points, kinds, v);
  const auto n = static_cast<std::int32_t>(points.size());
  FillOutline(device, DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass),
              Fill.get(), nullptr, points.data(), kinds.data(), n,
              IsWinding ? kFillWinding : kFillEvenOdd, nullptr);
  StrokeOutline(device, points.data(), kinds.data(), n, GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

bool ShapePOLYGON::TouchesRect(const RECT& rect) {
  const PolyVERTICES v = Vertices();
  // The pen on the open path is tried first; it also covers figures with too few points to enclose
  // an area.
  if (SegmentsTouch(FlattenCurvedPath(v, false), rect)) return true;
  std::vector<POINT> flat = FlattenCurvedPath(v, true);
  const int n = static_cast<int>(flat.size());
  const RECT r = OrderedRect(rect);
  // From here on the filled area decides, and neither a figure of fewer than three points nor a
  // rect without area can meet it.
  if (n < 3 || r.left == r.right || r.top == r.bottom) return false;
  // Then the filled area alone, without the pen. A rect that crosses an edge
  // of the closed figure has a part inside it (an edge always has filled
  // area on at least one side); one that crosses none lies wholly inside or
  // wholly outside, which its centre tells. The closed figure is walked
  // whole: its rounded first and last vertices differ from the open path's.
  flat.push_back(flat[0]);
  if (PathTouchesRect(flat, 0, rect)) return true;
  // PolygonWinding joins the last point to the first by itself, and n was taken before the closing
  // point was added.
  flat.pop_back();
  const std::int32_t x = Wrap((i64{r.left} + r.right) / 2);
  const std::int32_t y = Wrap((i64{r.top} + r.bottom) / 2);
  if (IsWinding) return PolygonWinding(flat.data(), n, x, y) != 0;
  return PointInPolygon(flat.data(), n, x, y) != 0;
}

void ShapePOLYGON::SetGeometry(const GeometryRECORD& record) {
  ShapePolyLINE::SetGeometry(record);
  // A record for a single vertex leaves the fill rule as it was.
  if (record.Vertex < 1) IsWinding = record.IsWinding;
}

void ShapePOLYGON::GetGeometry(GeometryRECORD& record) {
  ShapePolyLINE::GetGeometry(record);
  record.IsWinding = IsWinding;
}

// Counts the edges that cross the height y at or to the right of x, plus one when y grows along
// the edge and minus one when it falls. For the square (0,0), (10,0), (10,10), (0,10) and the
// point (5,5), the edge at x = 10 adds 1 and the one at x = 0 lies left, so the result is 1; the
// reverse order gives -1.
int PolygonWinding(const POINT* points, int count, std::int32_t x, std::int32_t y) {
  int winding = 0;
  for (int i = 0; i < count; ++i) {
    const POINT a = points[i];
    const POINT b = points[i + 1 < count ? i + 1 : 0];
    // Level edges don't change the winding, and skipping them also keeps the division below from
    // dividing by zero.
    if (a.y == b.y) continue;
    const i64 lo = std::min(a.y, b.y), hi = std::max(a.y, b.y);
    // The lower end counts and the upper does not, so a vertex shared by two rising edges is
    // counted once rather than twice.
    if (y < lo || y >= hi) continue;
    // Two 33-bit differences: their product is taken wide.
    const __int128 cross = a.x + static_cast<__int128>(i64{b.x} - a.x) * (i64{y} - a.y) / (i64{b.y} - a.y);
    if (cross >= x) winding += b.y > a.y ? 1 : -1;
  }
  return winding;
}

// The caller owns the new object. An unknown class code and a lack of memory both give null; the
// catch also covers allocations made inside the constructors, such as the path's arrays.
ScriptBASE* CreateLineShape(int classCode) {
  try {
    switch (classCode) {
      case CLS_SHAPELINE: return new ShapeLINE;
      case CLS_SHAPEPOLYLINE: return new ShapePolyLINE;
      case CLS_SHAPEPOLYGON: return new ShapePOLYGON;
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
