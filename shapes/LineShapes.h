// The point-defined drawing objects: ShapeLINE, a straight segment with
// optional arrowheads; ShapePolyLINE, an open path whose vertices may be
// rounded into quadratic curves, with optional arrowheads; and ShapePOLYGON,
// its closed and filled form. Points are 1/8 pixel; the objects turn about
// their own centre by Angle (lines) or by Angle and LeanAng (polylines and
// polygons) when they draw.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/afx/Collections.h"
#include "shapes/DrawOBJ.h"
#include "shapes/ShapeOutlines.h"

enum : int {
  CLS_SHAPELINE = 303,
  CLS_SHAPEPOLYLINE = 304,
  CLS_SHAPEPOLYGON = 307,
};

// Archive version from which polylines store their curve marks.
constexpr DWORD kFirstCurveFlagVersion = 0x10005;

// End: where arrowheads are drawn.
enum : int {
  kEndNone = 0,
  kEndAtEnd = 1,    // at the end point (the last vertex)
  kEndAtStart = 2,  // at the start point (the first vertex)
  kEndBoth = 3,
};

class ShapeLINE : public PropertyCLASS<ShapeLINE, DrawOBJ> {
 public:
  ShapeLINE();
  // The two points in pixels.
  ShapeLINE(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  ~ShapeLINE() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  using DrawOBJ::GetCenter;
  POINT GetCenter() override;
  void ScaleOldUnits() override;
  int GetEnd() override;
  void SetEnd(int end) override;
  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int handle) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void Offset(std::int32_t dx, std::int32_t dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  int HitTest(std::int32_t x, std::int32_t y, int mode) override;
  bool TouchesRect(const RECT& rect) override;
  bool InsideRect(const RECT& rect) override;
  RECT GetRect() override;
  RECT GetBoundRect() override;

  // Both points turned by Angle about the midpoint.
  void TurnedPoints(POINT out[2]);

  std::int32_t _X1 = 0;
  std::int32_t _Y1 = 0;
  std::int32_t _X2 = 0;
  std::int32_t _Y2 = 0;
  int End;
};

class ShapePolyLINE : public PropertyCLASS<ShapePolyLINE, DrawOBJ> {
 public:
  ShapePolyLINE();
  ~ShapePolyLINE() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  using DrawOBJ::Serialize;
  void Serialize(TitleARCHIVE& ar) override;

  using DrawOBJ::GetCenter;
  POINT GetCenter() override;
  void ScaleOldUnits() override;
  int GetEnd() override;
  void SetEnd(int end) override;
  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  HCURSOR GetHandleCursor(int handle) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void Offset(std::int32_t dx, std::int32_t dy) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  void DrawRotateGhost(DeviceCONTEXT* device, std::int32_t cx, std::int32_t cy,
                       double extraAngle) override;
  int HitTest(std::int32_t x, std::int32_t y, int mode) override;
  bool TouchesRect(const RECT& rect) override;
  bool InsideRect(const RECT& rect) override;
  RECT GetRect() override;
  RECT GetBoundRect() override;

  // Vertex i of the path (values 2i and 2i + 1).
  POINT GetArrayPoint(int i) const;
  void SetArrayPoint(int i, std::int32_t x, std::int32_t y);
  int VertexCount() const;
  PolyVERTICES Vertices() const;

  // Vertex edits (i 0-based) that keep the curve marks in step, one per
  // vertex, and keep the bounds of the points (GetRect) as they go: the
  // first edit finds them, later ones widen them by the vertex added or
  // moved, and keep them when a vertex leaves from inside them, so a run
  // of edits walks the path once, not at every edit. A vertex inserted past
  // the last comes after vertices at (0, 0) filling the gap. Each answers
  // the vertices it went through or moved.
  int InsertVertex(int i, POINT p, bool curved);
  int RemoveVertex(int i);
  int SetVertex(int i, POINT p, bool curved);
  // Whether GetRect answers without a walk of the path.
  bool BoundsKept() const;
  // Code outside the class that changes the path's values in place after
  // a vertex edit says so here; the class's own changes do it themselves,
  // and a path replaced, grown or shrunk is seen without it.
  void PathChanged() { m_kept.valid = false; }

 protected:
  // Whether the outline joins its last vertex to its first.
  virtual bool IsClosedShape() const { return false; }
  // The outline, turned by the object's angles about its centre as Draw
  // draws it; empty for fewer than two vertices.
  void TurnedOutline(std::vector<POINT>& points, std::vector<PointKIND>& kinds,
                     const PolyVERTICES& v);
  // Strokes the outline of v turned by (angle, lean) about `about` (the
  // centre when null) and offset; closed for a polygon of more than two
  // vertices.
  void StrokeGhost(DeviceCONTEXT* device, const PolyVERTICES& v, double angle, double lean,
                   const POINT* about, std::int32_t dx, std::int32_t dy, int op, DWORD colour);
  bool SegmentsTouch(const std::vector<POINT>& flat, const RECT& rect);

 private:
  // The bounds of the points, walked for.
  RECT WalkedRect() const;
  // Makes the kept bounds hold (walking the path when they do not);
  // answers the vertices walked.
  int KeepBounds();
  // The kept bounds belong to the path as it is now.
  void StampKept();
  // The kept bounds widened by a vertex that joins the path, and narrowed
  // by one that leaves it: false when it was the last vertex on one of
  // their edges, so that they are to be walked for again.
  void KeepVertex(POINT p);
  bool LoseVertex(POINT p);
  CDWordArray& FlagsInStep();

  // The bounds of the points left by the last vertex edit, with the path
  // they were found for (its array, storage and size): any other change
  // the class makes drops them. The vertices on each edge are counted, so
  // that an edit takes away a vertex of an edge without a walk unless it
  // was the edge's last.
  struct KeptBOUNDS {
    bool valid = false;
    const CDWordArray* path = nullptr;
    const DWORD* values = nullptr;
    int size = 0;
    RECT rect{};
    int onEdge[4] = {};  // left, top, right, bottom
  } m_kept;

 public:
  OwnedPTR<CDWordArray> Path;       // x, y pairs, one pair per vertex
  OwnedPTR<CDWordArray> CurveFlag;  // one mark per vertex; non-zero rounds it
  int End = kEndNone;
};

class ShapePOLYGON : public PropertyCLASS<ShapePOLYGON, ShapePolyLINE> {
 public:
  ShapePOLYGON();
  ~ShapePOLYGON() override;

  static const PropertyRow PropertyTable[];
  static const PropertyRow* LookupProperty(const char* name);

  void SetFill(FillSTRUCT* fill) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void GetGeometry(GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  bool TouchesRect(const RECT& rect) override;

  int IsWinding = 0;  // non-zero: non-zero winding fill rule, else even-odd

 protected:
  bool IsClosedShape() const override { return true; }
};

// Vertex i of a path array (values 2i and 2i + 1); (0, 0) and nothing set
// for a vertex the array does not hold.
POINT GetArrayPoint(const CDWordArray* array, int i);
void SetArrayPoint(CDWordArray* array, int i, std::int32_t x, std::int32_t y);

// Whether any segment of the point list, drawn with the given width,
// touches rect (SegmentTouchesRect for each pair of neighbours).
bool PathTouchesRect(const std::vector<POINT>& flat, std::int32_t width, const RECT& rect);

// Winding number of the closed figure around (x, y) (edges by the same
// ownership rule as PointInPolygon: the lower end of an edge counts, the
// upper does not).
int PolygonWinding(const POINT* points, int count, std::int32_t x, std::int32_t y);

// Makes the line shapes for class codes 303, 304 and 307; null otherwise.
ScriptBASE* CreateLineShape(int classCode);
