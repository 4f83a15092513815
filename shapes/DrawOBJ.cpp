/*
 * Supplies the common state and the do-nothing defaults of drawn objects, and a rectangle that can
 * be turned and leaned. Coordinates are kept in 1/8 pixel, and the rectangle stores its unturned
 * edges plus Angle and LeanAng; painting, ghosts and the geometry calls derive the turned corners
 * from these when needed. Editing runs the other way: a change is made on the edges, or on the
 * corners, which are then fitted back to edges and angles. Changes of look or shape end in
 * DropCachedBitmaps, which also renews the serial, whereas a plain Offset leaves the bitmaps
 * alone.
 */
#include "shapes/DrawOBJ.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/lexica/Resources.h"
#include "render/DeviceContext.h"
#include "render/WinDC.h"
#include "shapes/FillRecords.h"
#include "shapes/Geometry.h"
#include "shapes/OutlinePaint.h"
#include "title/TitleArchive.h"

namespace {

using i64 = std::int64_t;

// Coordinates come from title files: sums wrap as the 32-bit values they
// are stored as instead of overflowing.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

constexpr int kHandleCursorId = 107;
// Half the side of the square around a handle that picks it (3 pixels).
constexpr std::int32_t kHandleReach = 24;
constexpr DWORD kGhostColour = 0x808080;

// A BitmapSerial no object has had.
std::uint64_t NewBitmapSerial() {
  // Only the uniqueness of the number matters, not its order against other memory, so relaxed
  // ordering is enough. The first serial handed out is 1.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}


RECT Normalized(const RECT& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

}  // namespace

const DrawSTYLE DefaultDrawSTYLE = {0, 1, 0, 0x00FFFF00, 0, 0};

// Indexed by line type; the widths are not the types themselves, as type 5 is 6 wide. Bring the
// type into range with ClampPenLineType before indexing.
const int PenWidthTABLE[kPenLineTypeCount] = {0, 1, 2, 3, 4, 6};

int ClampPenLineType(int lineType) { return std::clamp(lineType, 0, kPenLineTypeCount - 1); }

// In a mask pass each colour becomes 0, so that the shape alone is painted, whatever its colours
// are.
DWORD DrawColour(int colour, int maskPass) {
  return maskPass ? 0 : PaletteRelative(static_cast<std::uint32_t>(colour));
}

namespace {

constexpr int kShadeStep = 40;
constexpr DWORD kPaletteRelativeTag = 0x02000000;

// Moves each of the three channels by step and stops at 0 or 255, so none carries into its
// neighbour. The top byte of the input is replaced by the palette tag: 0x00F01080 with a step of
// 40 gives 0x02FF38A8.
DWORD Shade(DWORD colour, int step) {
  DWORD out = kPaletteRelativeTag;
  for (int shift = 0; shift < 24; shift += 8) {
    const int channel = static_cast<int>((colour >> shift) & 0xFF) + step;
    out |= static_cast<DWORD>(std::clamp(channel, 0, 255)) << shift;
  }
  return out;
}

}  // namespace

DWORD LightenColor(DWORD colour) { return Shade(colour, kShadeStep); }
DWORD DarkenColor(DWORD colour) { return Shade(colour, -kShadeStep); }

// Fills in the four corners row by row, then the middles of the top, right, bottom and left edges,
// and turns all eight about the centre of the box. DraggedBox relies on this order: handle n is
// out[n - 1].
void GetBoxHandles(const RECT& box, double angle, double lean, POINT out[8]) {
  const std::int32_t cx = Wrap((i64{box.left} + box.right) / 2);
  const std::int32_t cy = Wrap((i64{box.top} + box.bottom) / 2);
  out[0] = {box.left, box.top};
  out[1] = {box.right, box.top};
  out[2] = {box.left, box.bottom};
  out[3] = {box.right, box.bottom};
  out[4] = {cx, box.top};
  out[5] = {box.right, cy};
  out[6] = {cx, box.bottom};
  out[7] = {box.left, cy};
  RotatePoints(cx, cy, angle, lean, out, 8);
}

// ---- DrawOBJ ---------------------------------------------------------------

const PropertyRow DrawOBJ::PropertyTable[] = {
    {"PenColor", 20481, PT_INT, &PropertyField<DrawOBJ, &DrawOBJ::PenColor>, 0},
    {"PenLineType", 0, PT_INT, &PropertyField<DrawOBJ, &DrawOBJ::PenLineType>, 0},
    {"BrushColor1", 20483, PT_INT, &PropertyField<DrawOBJ, &DrawOBJ::BrushColor1>, 0},
    {"BrushColor2", 20484, PT_INT, &PropertyField<DrawOBJ, &DrawOBJ::BrushColor2>, 0},
    {"BrushPattern", 0, PT_INT, &PropertyField<DrawOBJ, &DrawOBJ::BrushPattern>, 0},
    {"Fill", 0, CLS_FILLSTRUCT, &OwnedField<DrawOBJ, &DrawOBJ::Fill>, 0},
    {"Angle", 0, PT_FLOAT, &PropertyField<DrawOBJ, &DrawOBJ::Angle>, kFirstAngleVersion},
    {"LeanAng", 0, PT_FLOAT, &PropertyField<DrawOBJ, &DrawOBJ::LeanAng>, kFirstAngleVersion},
    QZ_END_ROWS};

DrawOBJ::DrawOBJ()
    : PenColor(DefaultDrawSTYLE.PenColor),
      PenLineType(DefaultDrawSTYLE.PenLineType),
      BrushColor1(DefaultDrawSTYLE.BrushColor1),
      BrushColor2(DefaultDrawSTYLE.BrushColor2),
      BrushPattern(DefaultDrawSTYLE.BrushPattern),
      BitmapSerial(NewBitmapSerial()) {}

// The bitmaps belong to the object, so they go with it.
DrawOBJ::~DrawOBJ() { DropCachedBitmaps(); }

const PropertyRow* DrawOBJ::LookupProperty(const char* name) {
  return FindPropertyRow(PropertyTable, name);
}

// The units are scaled after the base call because the scaling works on the values that call has
// loaded. ScaleOldUnits is virtual, so each class converts its own coordinates; saving never
// scales.
void DrawOBJ::Serialize(TitleARCHIVE& ar) {
  ScriptBASE::Serialize(ar);
  if (ar.IsLoading() && ar.m_nVersion <= kLastPixelUnitsVersion) ScaleOldUnits();
}

// Call this after a change that makes the cached mask and image out of date. The handles are
// cleared so that a second call deletes nothing twice, and the serial is renewed even if there was
// no bitmap, so a copy of the old serial no longer matches.
void DrawOBJ::DropCachedBitmaps() {
  if (MaskBitmap) DeleteObject(MaskBitmap);
  if (ImageBitmap) DeleteObject(ImageBitmap);
  MaskBitmap = nullptr;
  ImageBitmap = nullptr;
  BitmapOrigin = POINT{0, 0};
  BitmapsCut = false;
  BitmapSerial = NewBitmapSerial();
}

POINT DrawOBJ::GetCenter() { return {0, 0}; }
// The base has no coordinates of its own to convert.
void DrawOBJ::ScaleOldUnits() {}
int DrawOBJ::GetPenColor() { return PenColor; }
int DrawOBJ::GetPenLineType() { return PenLineType; }
int DrawOBJ::GetBrushColor1() { return BrushColor1; }
int DrawOBJ::GetBrushColor2() { return BrushColor2; }
int DrawOBJ::GetBrushPattern() { return BrushPattern; }
int DrawOBJ::GetWidestLineType() { return PenLineType; }
int DrawOBJ::GetEnd() { return 0; }

int DrawOBJ::GetPenWidth() {
  const int type = ClampPenLineType(PenLineType);
  const int width = PenWidthTABLE[type];
  // Type 0 keeps its width of 0; the other types are raised to the minimum. With a minimum of 2,
  // type 1 gives 2 and type 3 still gives 3.
  if (type > 0 && width < GetMinPenWidth()) return GetMinPenWidth();
  return width;
}

// The object keeps ownership. The pointer is good only until the fill is replaced or the object is
// deleted.
FillSTRUCT* DrawOBJ::GetFill() { return Fill.get(); }
void* DrawOBJ::GetTextFrameInfo() { return nullptr; }

void DrawOBJ::SetPenColor(int colour) {
  PenColor = colour;
  DropCachedBitmaps();
}

void DrawOBJ::SetPenLineType(int lineType) {
  // The value is stored as given, even out of range; GetPenWidth and GetBoundRect clamp it when
  // they use it.
  PenLineType = lineType;
  DropCachedBitmaps();
}

void DrawOBJ::SetEnd(int) {}

void DrawOBJ::SetBrushColor1(int colour) {
  BrushColor1 = colour;
  DropCachedBitmaps();
}

void DrawOBJ::SetBrushColor2(int colour) {
  BrushColor2 = colour;
  DropCachedBitmaps();
}

// The base ignores the pattern and so keeps its bitmaps.
void DrawOBJ::SetBrushPattern(int) {}

// The base keeps no fill it is given; the caller still owns it.
void DrawOBJ::SetFill(FillSTRUCT*) {}

int DrawOBJ::GetHandleCount(int) { return 0; }
void DrawOBJ::GetHandles(int, int, POINT*, int) {}
HCURSOR DrawOBJ::GetHandleCursor(int) { return nullptr; }

// Returns the 1-based number of the handle at the point, or 0. The point is in 1/8 pixel, like the
// handles.
int DrawOBJ::HandleAt(std::int32_t x, std::int32_t y, int mode) {
  const int count = GetHandleCount(mode);
  if (count <= 0) return 0;
  std::vector<POINT> handles(static_cast<std::size_t>(count));
  GetHandles(1, count, handles.data(), mode);
  // Counting down lets the higher number win where handles overlap; on a small rectangle the edge
  // handles 5 to 8 come before the corners. The square is half open: 24 units left of the handle
  // still hits, 24 units right of it misses.
  for (int i = count; i >= 1; --i) {
    const POINT& h = handles[static_cast<std::size_t>(i - 1)];
    if (i64{x} >= i64{h.x} - kHandleReach && i64{x} < i64{h.x} + kHandleReach &&
        i64{y} >= i64{h.y} - kHandleReach && i64{y} < i64{h.y} + kHandleReach)
      return i;
  }
  return 0;
}

void DrawOBJ::ScaleAbout(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) {}
void DrawOBJ::DragHandle(int, std::int32_t, std::int32_t, int) {}
void DrawOBJ::ConstrainHandle(int, std::int32_t&, std::int32_t&) {}
void DrawOBJ::Offset(std::int32_t, std::int32_t) {}
void DrawOBJ::UpdateLayout() {}
void DrawOBJ::SetGeometry(const GeometryRECORD&) {}
void DrawOBJ::GetGeometry(GeometryRECORD&) {}

// Carries the centre round (cx, cy) and moves the object by the difference, without changing its
// own direction. GetCenter and Offset are virtual, so a derived class that supplies both can use
// this as it is.
void DrawOBJ::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) {
  const POINT c = GetCenter();
  POINT p = c;
  if (inverse)
    UnrotatePoints(cx, cy, angle, lean, &p, 1);
  else
    RotatePoints(cx, cy, angle, lean, &p, 1);
  Offset(Wrap(i64{p.x} - c.x), Wrap(i64{p.y} - c.y));
}

void DrawOBJ::ReloadImages(VelmoraDoc*) {}
void DrawOBJ::Draw(DeviceCONTEXT*, int, int) {}
void DrawOBJ::DrawMoveGhost(DeviceCONTEXT*, std::int32_t, std::int32_t, int, int) {}
void DrawOBJ::DrawResizeGhost(DeviceCONTEXT*, int, std::int32_t, std::int32_t, int) {}
void DrawOBJ::DrawRotateGhost(DeviceCONTEXT*, std::int32_t, std::int32_t, double) {}

void DrawOBJ::DrawHandles(DeviceCONTEXT* device, int solidHandle, int mode) {
  // FillRect is a function pointer of the device and may be unset, in which case no handles are
  // drawn.
  if (!device || !device->DeviceINFO::FillRect) return;
  const int count = GetHandleCount(mode);
  if (count <= 0) return;
  struct HANDLE_POINT {
    POINT p;
    int number;
  };
  std::vector<POINT> raw(static_cast<std::size_t>(count));
  GetHandles(1, count, raw.data(), mode);
  std::vector<HANDLE_POINT> handles;
  handles.reserve(raw.size());
  // The points become pixels here. The number is stored with each one because sorting loses the
  // original order, and solidHandle is compared with that number.
  for (int i = 0; i < count; ++i)
    handles.push_back({DividePoint(raw[static_cast<std::size_t>(i)], 8), i + 1});
  // Sorting puts handles on the same pixel next to each other, which the comparison with previous
  // needs to find them all. In other modes the handles stay in number order, and only neighbours
  // are compared.
  if (mode == 0)
    std::stable_sort(handles.begin(), handles.end(), [](const HANDLE_POINT& a, const HANDLE_POINT& b) {
      return a.p.x != b.p.x ? a.p.x < b.p.x : a.p.y < b.p.y;
    });
  const i64 m = GetMinPenWidth();
  bool first = true;
  POINT previous{0, 0};
  for (const HANDLE_POINT& h : handles) {
    // A second XNOR fill on the same spot would undo the first and make the handle vanish, so a
    // repeated point is skipped.
    if (!first && h.p.x == previous.x && h.p.y == previous.y) continue;
    first = false;
    previous = h.p;
    const i64 x = i64{h.p.x} + device->originX;
    const i64 y = i64{h.p.y} + device->originY;
    // Only for a device with this flag is the handle used as an HDC. The brush origin follows the
    // handle's position within an 8-pixel pattern cell.
    if (device->flags & kDevFlagWindows)
      SetBrushOrgEx(static_cast<HDC>(device->handle), h.p.x % 8, h.p.y % 8, nullptr);
    // XNOR with 0 inverts what is below, so handles show on any background and drawing them again
    // removes them.
    device->DeviceINFO::FillRect(device, Wrap(x - 2 * m), Wrap(y - 2 * m), Wrap(x + 2 * m),
                                 Wrap(y + 2 * m), kRopXnor, 0);
    // Inverting the inner square once more restores it, which leaves a hollow frame. The selected
    // handle skips this and stays solid, and so does every handle in mode 0.
    if (mode != 0 && h.number != solidHandle)
      device->DeviceINFO::FillRect(device, Wrap(x - m), Wrap(y - m), Wrap(x + m), Wrap(y + m),
                                   kRopXnor, 0);
  }
}

int DrawOBJ::HitTest(std::int32_t, std::int32_t, int) { return 0; }
bool DrawOBJ::TouchesRect(const RECT&) { return false; }
bool DrawOBJ::InsideRect(const RECT&) { return false; }
RECT DrawOBJ::GetRect() { return {0, 0, 0, 0}; }
RECT DrawOBJ::GetPixelRect() { return DivideRect(GetRect(), 8); }
// The left and right edges coincide, as do the top and bottom, so the default is an empty
// rectangle.
RECT DrawOBJ::GetBoundRect() { return {-100, -100, -100, -100}; }

// Rotate is virtual, so a class that only moves when rotated stays where it is here, as its centre
// is the pivot.
void DrawOBJ::RotateAboutCenter(double angle, double lean) {
  const POINT c = GetCenter();
  Rotate(c.x, c.y, angle, lean, 0);
}

// ---- ShapeRECT -------------------------------------------------------------

const PropertyRow ShapeRECT::PropertyTable[] = {
    {"_Left", 20512, PT_INT, &PropertyField<ShapeRECT, &ShapeRECT::_Left>, 0},
    {"_Top", 20513, PT_INT, &PropertyField<ShapeRECT, &ShapeRECT::_Top>, 0},
    {"_Right", 20514, PT_INT, &PropertyField<ShapeRECT, &ShapeRECT::_Right>, 0},
    {"_Bottom", 20515, PT_INT, &PropertyField<ShapeRECT, &ShapeRECT::_Bottom>, 0},
    QZ_END_ROWS};

ShapeRECT::ShapeRECT() { Fill.reset(new FillSTRUCT); }

// Takes whole pixels and stores 1/8 pixels: a left of 10 is kept as 80.
ShapeRECT::ShapeRECT(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : _Left(Wrap(i64{left} * 8)),
      _Top(Wrap(i64{top} * 8)),
      _Right(Wrap(i64{right} * 8)),
      _Bottom(Wrap(i64{bottom} * 8)) {
  Fill.reset(new FillSTRUCT);
}

ShapeRECT::~ShapeRECT() = default;

const PropertyRow* ShapeRECT::LookupProperty(const char* name) {
  // The common rows are searched first, so they win if a name stands in both tables.
  if (const PropertyRow* row = DrawOBJ::LookupProperty(name)) return row;
  return FindPropertyRow(PropertyTable, name);
}

// Running out of memory gives null instead of an exception. The caller owns the new object.
ScriptBASE* ShapeRECT::Create() {
  try {
    return new ShapeRECT;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The stored edges may be crossed, for example after a handle was dragged past the opposite side,
// so tests that compare edges start from this box.
RECT ShapeRECT::NormalizedBox() const { return Normalized(RECT{_Left, _Top, _Right, _Bottom}); }

// The corners run round the outline: top left, top right, bottom right, bottom left. That is not
// the order of the handles. kinds may be null.
void ShapeRECT::TurnedCorners(POINT corners[4], PointKIND kinds[4]) const {
  GetRectCorners(_Left, _Top, _Right, _Bottom, Angle, LeanAng, nullptr, corners, kinds);
}

// Finds edges, angle and lean for four moved corners. The angle is read from the top edge first;
// then c is turned back by it in place, which makes that edge level so the edges and the lean can
// be read. Callers must not use c as the turned corners afterwards.
void ShapeRECT::FitTurnedCorners(POINT c[4], bool normalize) {
  const double top = -VectorAngle(static_cast<double>(c[1].y) - c[0].y,
                                  static_cast<double>(c[1].x) - c[0].x);
  Angle = normalize ? NormalizeRadians(top) : top;
  const std::int32_t mx = Wrap((i64{c[0].x} + c[2].x) / 2);
  const std::int32_t my = Wrap((i64{c[0].y} + c[2].y) / 2);
  RotatePoints(mx, my, -Angle, 0.0, c, 4);
  // Lean moves the top and bottom ends of a side in opposite directions, so the mean of the two is
  // the side without lean: ends at 20 and 0 give 10.
  _Left = Wrap((i64{c[0].x} + c[3].x) / 2);
  _Top = c[0].y;
  _Right = Wrap((i64{c[1].x} + c[2].x) / 2);
  _Bottom = c[2].y;
  LeanAng = NormalizeRadians(
      VectorAngle(static_cast<double>(c[1].x) - c[2].x, static_cast<double>(c[1].y) - c[2].y));
}

// Moves the edges that belong to the handle, numbered as in GetBoxHandles, and leaves the object
// unchanged, so a ghost and the real drag share it. The offsets apply along the unturned box, and
// an unknown handle moves nothing.
RECT ShapeRECT::DraggedBox(int handle, std::int32_t dx, std::int32_t dy) const {
  i64 l = _Left, t = _Top, r = _Right, b = _Bottom;
  switch (handle) {
    case 1: l += dx; t += dy; break;
    case 2: r += dx; t += dy; break;
    case 3: l += dx; b += dy; break;
    case 4: r += dx; b += dy; break;
    case 5: t += dy; break;
    case 6: r += dx; break;
    case 7: b += dy; break;
    case 8: l += dx; break;
    default: break;
  }
  RECT box{Wrap(l), Wrap(t), Wrap(r), Wrap(b)};
  // A box never collapses to zero size: the right or bottom edge is pushed out by one pixel. With
  // edges 80 and 160, dragging the left one by 80 gives 160 and 168. Crossed edges are left
  // crossed.
  if (box.left == box.right) box.right = Wrap(i64{box.right} + 8);
  if (box.top == box.bottom) box.bottom = Wrap(i64{box.bottom} + 8);
  return box;
}

POINT ShapeRECT::GetCenter() {
  // The sums are taken in 64 bits, since two large coordinates can exceed 32 bits before the
  // halving.
  return {Wrap((i64{_Left} + _Right) / 2), Wrap((i64{_Top} + _Bottom) / 2)};
}

void ShapeRECT::ScaleOldUnits() {
  _Left = Wrap(i64{_Left} * 8);
  _Top = Wrap(i64{_Top} * 8);
  _Right = Wrap(i64{_Right} * 8);
  _Bottom = Wrap(i64{_Bottom} * 8);
}

// The object takes ownership of the new fill and deletes the old one, so a pointer that GetFill
// returned earlier must not be used after this.
void ShapeRECT::SetFill(FillSTRUCT* fill) {
  DropCachedBitmaps();
  Fill.reset(fill);
}

int ShapeRECT::GetHandleCount(int) { return 8; }

void ShapeRECT::GetHandles(int first, int count, POINT* out, int) {
  if (!out) return;
  POINT all[8];
  GetBoxHandles(RECT{_Left, _Top, _Right, _Bottom}, Angle, LeanAng, all);
  for (int i = 0; i < count; ++i) {
    const int number = first + i;
    // Numbers outside 1 to 8 leave their entry of out untouched: first = 7 with count = 3 writes
    // two points and skips the third.
    if (number >= 1 && number <= 8) out[i] = all[number - 1];
  }
}

HCURSOR ShapeRECT::GetHandleCursor(int) {
  return LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kHandleCursorId));
}

void ShapeRECT::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                           std::int32_t ny, std::int32_t dy) {
  // An upright box stays upright under scaling, so two opposite corners are enough and no rounding
  // from turning creeps in.
  if (Angle == 0.0 && LeanAng == 0.0) {
    POINT p[2] = {{_Left, _Top}, {_Right, _Bottom}};
    MapPoints(ox, oy, nx, dx, ny, dy, p, 2);
    _Left = p[0].x;
    _Top = p[0].y;
    _Right = p[1].x;
    _Bottom = p[1].y;
  } else {
    POINT c[4];
    // Unequal scaling of width and height changes the angles of a turned box, so all four corners
    // are mapped and angle and lean are found anew.
    TurnedCorners(c, nullptr);
    MapPoints(ox, oy, nx, dx, ny, dy, c, 4);
    FitTurnedCorners(c, false);
  }
  DropCachedBitmaps();
}

void ShapeRECT::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int) {
  // The old centre has to be taken before the edges change, because the drag is made in the box as
  // it was turned about that point.
  const POINT oldCentre = GetCenter();
  const RECT box = DraggedBox(handle, dx, dy);
  _Left = box.left;
  _Top = box.top;
  _Right = box.right;
  _Bottom = box.bottom;
  // Resizing shifts the centre, and turning about the new one would make the side that was not
  // dragged jump. The box is therefore moved to where the old turn puts its centre. With a box of
  // 0 to 80 both ways, a quarter turn and handle 6 dragged by 40, the centre (60, 40) must end up
  // 20 above or below (40, 40).
  if (Angle != 0.0 || LeanAng != 0.0) {
    const POINT c = GetCenter();
    POINT turned = c;
    RotatePoints(oldCentre.x, oldCentre.y, Angle, LeanAng, &turned, 1);
    ShapeRECT::Offset(Wrap(i64{turned.x} - c.x), Wrap(i64{turned.y} - c.y));
  }
  DropCachedBitmaps();
}

// Leaves the cached bitmaps alone. DragHandle, SetGeometry and Rotate, which call it while
// changing the shape, drop them themselves.
void ShapeRECT::Offset(std::int32_t dx, std::int32_t dy) {
  _Left = Wrap(i64{_Left} + dx);
  _Right = Wrap(i64{_Right} + dx);
  _Top = Wrap(i64{_Top} + dy);
  _Bottom = Wrap(i64{_Bottom} + dy);
}

// X and Y of the record are the pixel position of the turned top left corner, not of the unturned
// box. The box is therefore built at 0, 0 and turned, and the distance from its first corner to
// the wanted place is added.
void ShapeRECT::SetGeometry(const GeometryRECORD& record) {
  Angle = record.Angle;
  LeanAng = record.LeanAng;
  _Left = 0;
  _Top = 0;
  _Right = Wrap(i64{record.Width} * 8);
  _Bottom = Wrap(i64{record.Height} * 8);
  POINT c[4];
  TurnedCorners(c, nullptr);
  ShapeRECT::Offset(Wrap(i64{record.X} * 8 - c[0].x), Wrap(i64{record.Y} * 8 - c[0].y));
  DropCachedBitmaps();
}

void ShapeRECT::GetGeometry(GeometryRECORD& record) {
  POINT c[4];
  TurnedCorners(c, nullptr);
  // Fractions of a pixel are cut off towards zero: 85 is reported as 10, which SetGeometry would
  // store as 80. Width and Height are negative for crossed edges.
  record.X = c[0].x / 8;
  record.Y = c[0].y / 8;
  record.Width = Wrap((i64{_Right} - _Left) / 8);
  record.Height = Wrap((i64{_Bottom} - _Top) / 8);
  record.Angle = Angle;
  record.LeanAng = LeanAng;
}

void ShapeRECT::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) {
  const double sign = inverse ? -1.0 : 1.0;
  // A plain turn moves the centre and adds to the angle, so width and height stay exact however
  // often it is repeated. A lean changes the shape itself, so the corners have to be transformed
  // and fitted.
  if (lean == 0.0) {
    const POINT c = GetCenter();
    POINT p = c;
    if (inverse)
      UnrotatePoints(cx, cy, angle, lean, &p, 1);
    else
      RotatePoints(cx, cy, angle, lean, &p, 1);
    ShapeRECT::Offset(Wrap(i64{p.x} - c.x), Wrap(i64{p.y} - c.y));
    Angle = NormalizeRadians(Angle + sign * angle);
    LeanAng = NormalizeRadians(LeanAng + sign * lean);
  } else {
    POINT c[4];
    TurnedCorners(c, nullptr);
    if (inverse)
      UnrotatePoints(cx, cy, angle, lean, c, 4);
    else
      RotatePoints(cx, cy, angle, lean, c, 4);
    FitTurnedCorners(c, true);
  }
  DropCachedBitmaps();
}

void ShapeRECT::Draw(DeviceCONTEXT* device, int maskPass, int) {
  if (!device) return;
  POINT corners[4];
  PointKIND kinds[4];
  TurnedCorners(corners, kinds);
  // A box without width or height has nothing to fill, but its outline is still stroked as a line.
  // The fill comes first so that it does not cover the inner part of the pen.
  if (_Right != _Left && _Bottom != _Top)
    FillOutline(device, DrawColour(BrushColor1, maskPass), DrawColour(BrushColor2, maskPass),
                Fill.get(), nullptr, corners, kinds, 4, kFillEvenOdd, nullptr);
  StrokeOutline(device, corners, kinds, 4, GetPenWidth(), 0, kRopCopy,
                DrawColour(PenColor, maskPass), 1);
}

void ShapeRECT::DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy,
                              int highlight, int op) {
  if (!device) return;
  POINT c[4];
  PointKIND k[4];
  TurnedCorners(c, k);
  // Only the local copy of the corners moves; the object stays where it is until Offset is called.
  OffsetPoints(dx, dy, c, 4);
  StrokeOutline(device, c, k, 4, GetMinPenWidth(), 0, op, highlight ? kGhostColour : 0, 1);
}

void ShapeRECT::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx,
                                std::int32_t dy, int) {
  if (!device) return;
  const POINT oldCentre = GetCenter();
  const RECT box = DraggedBox(handle, dx, dy);
  POINT c[4];
  PointKIND k[4];
  // Turning about the old centre shows the result DragHandle will have, where the same effect is
  // reached by moving the box.
  GetRectCorners(box.left, box.top, box.right, box.bottom, Angle, LeanAng, &oldCentre, c, k);
  StrokeOutline(device, c, k, 4, GetMinPenWidth(), 0, kRopXnor, kGhostColour, 1);
}

void ShapeRECT::DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                                double extraAngle) {
  if (!device) return;
  POINT c[4];
  PointKIND k[4];
  TurnedCorners(c, k);
  // The corners already contain the object's own angle and lean, so only the extra angle is
  // applied.
  RotatePoints(cx, cy, extraAngle, 0.0, c, 4);
  StrokeOutline(device, c, k, 4, GetMinPenWidth(), 0, kRopXnor, kGhostColour, 1);
}

// Only the handles are tested; a point inside the rectangle but away from them gives 0.
int ShapeRECT::HitTest(std::int32_t x, std::int32_t y, int mode) { return HandleAt(x, y, mode); }

// Compares the unturned box and needs a real overlap: a box from 80 to 160 does not touch a
// rectangle from 0 to 80. A box without width or height touches nothing.
bool ShapeRECT::TouchesRect(const RECT& rect) {
  const RECT a = Normalized(rect);
  const RECT b = NormalizedBox();
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Uses the extent of the turned corners, and shared edges count as inside. Unlike in TouchesRect,
// rect is not put in order here, so its left and top must be the smaller values. An empty box is
// never inside.
bool ShapeRECT::InsideRect(const RECT& rect) {
  RECT box = NormalizedBox();
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT c[4];
    TurnedCorners(c, nullptr);
    box = PointsExtent(c, 4);
  }
  if (box.left >= box.right || box.top >= box.bottom) return false;
  return box.left >= rect.left && box.top >= rect.top && box.right <= rect.right &&
         box.bottom <= rect.bottom;
}

// The edges are returned as stored, so left may be greater than right.
RECT ShapeRECT::GetRect() { return {_Left, _Top, _Right, _Bottom}; }

// The pixel box inflated by PenLineType / 2 + 1 pixels (the line type, not
// the pen width), or the box of its turned corners. The box is taken in
// 1/8 pixel and rounded outward, and a turned box gets one more pixel, so
// that the rectangle holds every pixel the object paints: the mask and image
// made at this size never cut its edges.
RECT ShapeRECT::GetBoundRect() {
  // The edges must be in order before growing, or crossed ones would shrink instead.
  const RECT n = NormalizedBox();
  // Line type 5 gives 5 / 2 + 1 = 3 pixels, or 24 units; types 0 and 1 give 1 pixel.
  const i64 grow = i64{ClampPenLineType(PenLineType) / 2 + 1} * 8;
  i64 l = n.left - grow, t = n.top - grow, r = n.right + grow, b = n.bottom + grow;
  if (Angle != 0.0 || LeanAng != 0.0) {
    POINT c[4];
    GetRectCorners(Wrap(l), Wrap(t), Wrap(r), Wrap(b), Angle, LeanAng, nullptr, c, nullptr);
    const RECT turned = PointsExtent(c, 4);
    l = i64{turned.left} - 8;
    t = i64{turned.top} - 8;
    r = i64{turned.right} + 8;
    b = i64{turned.bottom} + 8;
  }
  // Integer division cuts towards zero, so negative values need their own branch to round down: -9
  // gives -2. In ceil8 the same value gives -1, and 9 gives 2.
  auto floor8 = [](i64 v) { return Wrap(v >= 0 ? v / 8 : -((-v + 7) / 8)); };
  auto ceil8 = [](i64 v) { return Wrap(v >= 0 ? (v + 7) / 8 : -(-v / 8)); };
  return {floor8(l), floor8(t), ceil8(r), ceil8(b)};
}

int ShapeRECT::ReservedOp() { return 0; }

// ---- UprightRECT -----------------------------------------------------------

void UprightRECT::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) {
  // Bypasses the turning in ShapeRECT: the centre is carried round the pivot, while Angle and
  // LeanAng keep their values.
  DrawOBJ::Rotate(cx, cy, angle, lean, inverse);
}

// No ghost is drawn, since the object does not turn with the pointer.
void UprightRECT::DrawRotateGhost(DeviceCONTEXT*, std::int32_t, std::int32_t, double) {}
