// The frame shared by the adjustable shape parts (DrawPART_N, class code
// 420 + N): box-defined drawing objects whose outline is not stored but built,
// each time it is needed, from the box and up to four integer adjust
// parameters.
//
// PartSHAPE carries what the members have in common: the parameters, the
// drawing recipe (build, turn, fill, stroke), both ghosts, the polygon hit
// test, the pen-inflated bound rectangle, the adjust handles and the
// rescaling of the parameters with the box. A member supplies its outline
// (BuildPartOutline) and whatever it does differently.
//
// Outlines are built into a PartOUTLINE on the caller's stack rather than the
// process-wide work block, so that a fill painter taking scratch memory
// cannot overwrite the outline between the fill and the stroke. Every append
// is checked against the 1024-point capacity: an outline that would not fit
// is dropped whole, and the part then draws and hits nothing.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "shapes/DrawOBJ.h"
#include "shapes/OutlineBuffer.h"
#include "shapes/OutlinePaint.h"

constexpr int kFirstPartCode = 420;
constexpr int kLastPartCode = 579;
// The range the title object factory hands to the parts.
constexpr int kPartFactoryLastCode = 620;

constexpr int kPartParamCount = 4;

// How an adjust-handle move is limited: not at all, as DragHandle limits it,
// or as ConstrainHandle (and the resize ghost) limit it.
enum : int { kClampNone = 0, kClampDrag = 1, kClampConstrain = 2 };

// An outline of one part with the counts its builder reports beside it (the
// mouth of the face, the two figures of the curved arrows, the bubbles of the
// cloud, the wedge position of the rounded callout).
struct PartOUTLINE {
  POINT points[kOutlineCapacity];
  PointKIND kinds[kOutlineCapacity];
  OutlineWRITER out{points, kinds, kOutlineCapacity};
  int part[8] = {};
  int index = -1;

  PartOUTLINE() = default;
  PartOUTLINE(const PartOUTLINE&) = delete;
  PartOUTLINE& operator=(const PartOUTLINE&) = delete;
  int Count() const { return out.UsableCount(); }
};

// ---- integer helpers of the builders ----
// Values come from title files: arithmetic is done wide and wrapped back to
// 32 bits, and a zero divisor gives 0 (or the caller's fallback).
namespace parts {
using i64 = std::int64_t;
std::int32_t Wrap(i64 v);
// a / b truncating toward zero; `zero` when b is 0.
std::int32_t Div(i64 a, i64 b, std::int32_t zero = 0);
// a * b / c with the product formed first; `zero` when c is 0.
std::int32_t MulDiv(i64 a, i64 b, i64 c, std::int32_t zero = 0);
int Sign(i64 v);
// A double as an integer, truncated toward zero; NaN gives 0 and values
// beyond the 32-bit range are clamped.
std::int32_t Trunc(double v);
// Degrees as BuildArcPath takes them (1/10000 degree, truncated).
std::int32_t Deg(double degrees);
// v kept between p and q: max(p, min(q, v)) when the extent along the
// parameter's axis is positive, min(p, max(q, v)) otherwise; p wins when the
// bounds cross.
std::int32_t Between(i64 v, i64 p, i64 q, i64 extent);
// Rescaling of a parameter with its box side: p * newSize / oldSize, or
// `fallback` when the old size is 0.
std::int32_t Rescale(std::int32_t p, i64 newSize, i64 oldSize, std::int32_t fallback);
// Scaling for groups: p * n / d, unchanged when d is 0.
std::int32_t Scale(std::int32_t p, std::int32_t n, std::int32_t d);
// Scaling for groups of a parameter measured along one side of the box,
// whose side went from oldSide to newSide: p * n / d, with the sign turned
// round when the side did not flip as the factor's sign says. A turned box
// is re-fitted from its mapped corners, and a mirror then shows as a flip of
// the other side, or, both ways, as a half turn with no flip: the parameter
// has to flip with the side it is measured along for the figure to be the
// mirror image.
std::int32_t ScaleWithSide(std::int32_t p, std::int32_t n, std::int32_t d, i64 oldSide, i64 newSide);
RECT Ordered(const RECT& r);
// A box with its sizes and both centres: the half-size centre (hx, hy) and
// the sum centre (sx, sy), which differ by one unit for an odd negative sum.
struct PartBOX {
  i64 l, t, r, b, w, h, hx, hy, sx, sy;
  explicit PartBOX(const RECT& box)
      : l(box.left), t(box.top), r(box.right), b(box.bottom), w(r - l), h(b - t), hx(l + w / 2),
        hy(t + h / 2), sx((l + r) / 2), sy((t + b) / 2) {}
};
struct XY {
  i64 x, y;
};
// Appends one figure of straight lines through the points.
void PutFigure(OutlineWRITER& o, std::initializer_list<XY> points);
// Any of rect's corners (l, t), (r, t), (l, b), (r, b) inside the polygon.
bool RectCornerInPolygon(const RECT& rect, const POINT* points, int count);
// Any corner inside the box taken as a four-point polygon.
bool RectCornerInQuad(const RECT& rect, const RECT& box);
// Appends the arc of the box from start to end (1/10000 degree); reversed
// writes its points backwards (the first kind stays); join makes its first
// point continue the figure (kind 2). Answers the arc's point count, or -1
// when it does not fit.
int AppendArc(OutlineWRITER& o, i64 l, i64 t, i64 r, i64 b, std::int32_t start, std::int32_t end,
              bool reversed, bool join);
// The full ellipse of the box (0 points for an empty box).
int AppendEllipse(OutlineWRITER& o, i64 l, i64 t, i64 r, i64 b);
// A bound rectangle (pixels) widened to hold the mitred joins that a stroke
// of pen pixels puts beyond half its width at the sharp corners of a turned
// outline (a join sharper than the device's miter limit is bevelled and
// stays within half the pen).
RECT WidenForJoins(RECT bound, const POINT* points, const PointKIND* kinds, int count, int pen,
                   bool closed);
}  // namespace parts

class PartSHAPE : public ShapeRECT {
 public:
  PartSHAPE();
  // A box in pixels (stored times 8), with the member's defaults.
  PartSHAPE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~PartSHAPE() override;

  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;

  // Writes the unturned outline of box with the parameters p into o and
  // answers its point count (0 when nothing is to be drawn or it did not fit).
  virtual int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const = 0;

  // The object's own outline, unturned or turned as drawn.
  int BuildOwnOutline(PartOUTLINE& o) const;
  int BuildTurnedOutline(PartOUTLINE& o) const;

  // The four adjust parameters in the order of the property table.
  std::int32_t Param[kPartParamCount] = {};

 protected:
  // ---- what a member may change ----
  // Paints a built and turned outline: by default one even-odd fill (unless
  // SkipsEmptyFill and the box is empty) and one stroke.
  virtual void PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count);
  virtual bool SkipsEmptyFill() const { return false; }
  virtual int FillRule() const { return 0; }
  virtual bool StrokesClosed() const { return true; }
  virtual bool GhostsClosed() const { return StrokesClosed(); }
  virtual int GhostPenWidth() { return GetMinPenWidth(); }

  // Adjust handles 9 and up: how many, where (unturned), and how a drag of
  // handle by (dx, dy) changes the parameters p, limited as clamp says.
  virtual int AdjustHandleCount() const { return 0; }
  virtual POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const;
  virtual void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box,
                            std::int32_t* p, int clamp) const;
  // Whether DragHandle clamps (the curved arrows only limit the proposed
  // move) and whether ConstrainHandle does anything.
  virtual bool DragClamps() const { return true; }
  virtual bool HasConstrain() const { return true; }

  // Rescaling of p after the box changed from oldBox to newBox. The default
  // scales each parameter by its axis (ParamAxes: 'w', 'h' or ' ' per
  // parameter) and takes RescaleDefault when the old side was 0.
  virtual void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const;
  virtual const char* ParamAxes() const { return ""; }
  virtual std::int32_t RescaleDefault(int i, std::int32_t w, std::int32_t h) const;
  // Scaling for groups: by default each parameter by nx/dx or ny/dy.
  virtual void ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t nx,
                           std::int32_t dx, std::int32_t ny, std::int32_t dy, std::int32_t* p) const;

  // The common bound recipe: the normalised pixel box inflated by growLT on
  // the left and top and growRB on the right and bottom (pen width / 2 added
  // to both), turned about its own centre when an angle is set.
  RECT InflatedBound(RECT pixelBox, int growLT, int growRB);
  // A bound rectangle widened for the sharp joins of the part's stroke, so
  // that the mask rendered at the rectangle holds every pixel drawn.
  RECT WithJoins(RECT bound);
  // Stroke and fill with the object's colours.
  void FillPoints(DeviceCONTEXT* device, int maskPass, const POINT* points, const PointKIND* kinds,
                  int count, int rule, DWORD c1, DWORD c2);
  void StrokePoints(DeviceCONTEXT* device, int maskPass, const POINT* points,
                    const PointKIND* kinds, int count, int closed);
  void TurnAbout(const RECT& box, POINT* points, int count) const;
};

// Property rows of the parameters.
template <int N>
void* PartParam(ScriptBASE* object) {
  return &static_cast<PartSHAPE*>(object)->Param[N];
}
#define QZ_PART_ROW(name, n) \
  { name, 0, PT_INT, &PartParam<n>, 0 }

// The class code of a member, and its number.
constexpr int PartCode(int n) { return kFirstPartCode + n; }

// Makes DrawPART_N for code 420 + N (the 55 members); with a point (pixels)
// the box is empty at that point times 8. Null for any other code.
ScriptBASE* CreateDrawPart(int classCode, const POINT* point);
// The factory form for the title class registry.
ScriptBASE* CreateDrawPartObject(int classCode);
// Registers codes 420 to 620 with the title object factory.
void RegisterPartClasses();
// Whether a class code names one of the 55 members.
bool IsPartCode(int classCode);
// The 55 member numbers in order.
extern const int kPartNumbers[55];

// The static lookup of a member with its own rows: the base's rows first.
#define QZ_PART_LOOKUP(Class, Base)                                      \
  const PropertyRow* Class::LookupProperty(const char* name) {           \
    if (const PropertyRow* row = Base::LookupProperty(name)) return row; \
    return FindPropertyRow(PropertyTable, name);                         \
  }

// The declarations every member with its own table carries.
#define QZ_PART_TABLE                        \
  static const PropertyRow PropertyTable[]; \
  static const PropertyRow* LookupProperty(const char* name)
