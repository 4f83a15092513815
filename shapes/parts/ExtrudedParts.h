// The extruded parts built on the pie shape: DrawPART_13, a pie slice given
// depth with shaded side faces and rim, and DrawPART_15, the elliptical arc
// of the box between the two angles extruded downwards into a curved wall.
// Both keep the pie's angles, angle handles and hit and inside tests, and
// add the depth _RoundH (1/8 pixel, downwards on screen) with handle 11.
#pragma once

#include "shapes/RoundShapes.h"
#include "shapes/parts/PartFrame.h"

// The figure of the extruded pie: up to five parts in order (start face, end
// face, two rim parts, top face), each part's point count, and the two
// angles (radians) of each rim part.
struct PieFACES {
  int count[5] = {};
  double rim[2][2] = {};
  bool ok = true;  // false when a cut face has no intersection point
};

class DrawPART_13 : public PropertyCLASS<DrawPART_13, ShapePIE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  DrawPART_13();
  QZ_PART_TABLE;

  int GetHandleCount(int mode) override;
  void GetHandles(int first, int count, POINT* out, int mode) override;
  void ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx,
                  std::int32_t ny, std::int32_t dy) override;
  void DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  void DrawMoveGhost(DeviceCONTEXT* device, std::int32_t dx, std::int32_t dy, int highlight,
                     int op) override;
  void DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy,
                       int mode) override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;

  // The unturned figure of box with the angles and depth d.
  static int BuildPie(PartOUTLINE& o, PieFACES& faces, const RECT& box, double start, double end,
                      std::int32_t d);
  // Builds the figure the object draws (or, changed, its resize ghost).
  virtual int BuildFigure(PartOUTLINE& o, const RECT& box, double start, double end,
                          std::int32_t d) const;

  // The depth after a box change: |d| at most 10000, signed like the height
  // (0 for a zero height).
  static std::int32_t KeptDepth(std::int32_t d, const RECT& box);
  // The depth after a drag of handle 11.
  static std::int32_t DraggedDepth(std::int32_t d, std::int32_t dy, const RECT& box);

  std::int32_t _RoundH = 100;

 protected:
  // Turns the figure, fills each of its faces (o.part) with the brush
  // (shade 0), lighter (1) or darker (2) colours, or as the top (3), and
  // strokes it all closed.
  void PaintFaces(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count, int faces,
                  const int* shade);
  void StrokeFigure(DeviceCONTEXT* device, const RECT& box, double start, double end,
                    std::int32_t d, const POINT& about, std::int32_t dx, std::int32_t dy, int op,
                    DWORD colour);
};

// The curved wall: six face slots, inner faces (1 to 3) shaded dark, outer
// faces (4 to 6) in the brush colours.
class DrawPART_15 : public DrawPART_13 {
 public:
  using DrawPART_13::DrawPART_13;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  bool TouchesRect(const RECT& rect) override;
  int BuildFigure(PartOUTLINE& o, const RECT& box, double start, double end,
                  std::int32_t d) const override;
  // The six slots into o; o.part[0..5] receive their counts.
  static int BuildWall(PartOUTLINE& o, const RECT& box, double start, double end, std::int32_t d);
};
