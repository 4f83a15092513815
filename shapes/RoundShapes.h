// The box-defined shapes with curved outlines: ShapeRoundRECT (a rectangle
// with quarter-ellipse corners), ShapePIE (an elliptical sector), ShapeARC (a
// pie's open arc, never filled) and ShapeELLIPSE (the ellipse inscribed in
// the box). Each builds its outline from the box, turns it by Angle and
// LeanAng about the box centre, fills it (except the arc) and strokes it.
#pragma once

#include <cstdint>

#include "shapes/DrawOBJ.h"
#include "shapes/OutlineBuffer.h"

enum : int {
  CLS_SHAPEROUNDRECT = 305,
  CLS_SHAPEPIE = 306,
  CLS_SHAPEELLIPSE = 308,
  CLS_SHAPEARC = 309,
};

// Room for any one of these outlines (an arc is at most 27 points, a pie one
// more).
constexpr int kRoundShapeOutlineRoom = 32;

// An outline of one box shape, kept in the caller's frame rather than the
// shared work block, so that the fill painter's use of scratch memory cannot
// overwrite it between the fill and the stroke.
struct BoxOUTLINE {
  POINT points[kRoundShapeOutlineRoom];
  PointKIND kinds[kRoundShapeOutlineRoom];
  OutlineWRITER writer{points, kinds, kRoundShapeOutlineRoom};
  int Count() const { return writer.UsableCount(); }
};

class ShapeRoundRECT : public PropertyCLASS<ShapeRoundRECT, ShapeRECT> {
 public:
  ShapeRoundRECT();
  // A box in pixels.
  ShapeRoundRECT(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeRoundRECT() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  void ScaleOldUnits() override;
  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;

  // The unturned outline of box with the corner diameter round.
  static bool AppendOutline(OutlineWRITER& out, const RECT& box, std::int32_t round);

  std::int32_t _Round = 0;  // corner diameter, 1/8 pixel
};

class ShapePIE : public PropertyCLASS<ShapePIE, ShapeRECT> {
 public:
  ShapePIE();
  // A box in pixels.
  ShapePIE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapePIE() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  bool TouchesRect(const RECT& rect) override;
  bool InsideRect(const RECT& rect) override;

  // The unturned outline of box between the two angles (radians).
  virtual bool AppendOutline(OutlineWRITER& out, const RECT& box, double start,
                             double end) const;
  virtual bool IsClosedOutline() const { return true; }

  double StartAng;  // radians, counter-clockwise on screen from the right
  double EndAng;

 protected:
  // The angles after dragging handle 9 (start) or 10 (end) by (dx, dy).
  void DraggedAngles(int handle, std::int32_t dx, std::int32_t dy, double& start,
                     double& end) const;
  void StrokeGhost(DeviceCONTEXT* device, const RECT& box, double start, double end,
                   const POINT& about, double extraAngle, const POINT* extraCentre,
                   std::int32_t dx, std::int32_t dy, int op, DWORD colour);
};

// A pie that draws only its open arc; it has the pie's values and table.
class ShapeARC : public ShapePIE {
 public:
  ShapeARC();
  // A box in pixels, with the pie's angles.
  using ShapePIE::ShapePIE;
  ~ShapeARC() override;

  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  bool TouchesRect(const RECT& rect) override;
  bool AppendOutline(OutlineWRITER& out, const RECT& box, double start,
                     double end) const override;
  bool IsClosedOutline() const override { return false; }
};

// The ellipse inscribed in the box; the rectangle's values and table.
class ShapeELLIPSE : public ShapeRECT {
 public:
  ShapeELLIPSE();
  // A box in pixels.
  ShapeELLIPSE(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  ~ShapeELLIPSE() override;

  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;
};

// The handle of a pie's start (which 0) or end (which 1) angle on its
// unturned ellipse, at 97 % and 93 % of the radii so that the two never
// coincide.
POINT PieAngleHandle(const ShapePIE& pie, int which);

// Whether rect shares area with the rectangle box whose corners are
// quarter ellipses of the given width and height (right and bottom
// exclusive on both).
bool RectTouchesRoundRect(const RECT& rect, const RECT& box, std::int32_t cornerW,
                          std::int32_t cornerH);

// Makes the shapes for class codes 305, 306, 308 and 309; null otherwise.
ScriptBASE* CreateRoundShape(int classCode);
