// The callouts that point at something with a tip placed freely around them:
// a rectangle with a pointed wedge (DrawPART_156), the same with rounded
// corners (157), an ellipse with a wedge (158) and a cloud with three bubbles
// trailing towards the tip (159). The tip is the box centre plus (_DX, _DY);
// Begin is 1 until the callout is first drawn, and while it is set a resize
// puts the tip at its default place below and left of the box.
#pragma once

#include "shapes/parts/PartFrame.h"

// The cloud's outline in thousandths of the box: x values, then y values.
extern const int CloudOutlinePoints[2][66];

class CalloutSHAPE : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  void SetGeometry(const GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;

 protected:
  bool HasConstrain() const override { return false; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  const char* ParamAxes() const override { return "wh"; }
  // The default tip of a new callout in box.
  static void DefaultTip(const RECT& box, std::int32_t* p);
};

class DrawPART_156 : public PropertyCLASS<DrawPART_156, CalloutSHAPE> {
 public:
  DrawPART_156(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  DrawPART_156();
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  RECT GetBoundRect() override;

 protected:
  bool SkipsEmptyFill() const override { return true; }
};

class DrawPART_157 : public DrawPART_156 {
 public:
  using DrawPART_156::DrawPART_156;
  // o.index receives where the wedge's first base point lies, -1 for none.
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_158 : public DrawPART_156 {
 public:
  using DrawPART_156::DrawPART_156;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_159 : public PropertyCLASS<DrawPART_159, CalloutSHAPE> {
 public:
  DrawPART_159(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  DrawPART_159();
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  // The cloud (66 points) and, when the tip lies outside it, the three
  // bubbles; o.part[0..2] receive the bubbles' counts.
  static int BuildCloudOutline(PartOUTLINE& o, const RECT& box, std::int32_t dx, std::int32_t dy);
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;
  // The three bubble boxes for the tip.
  static void Bubbles(const RECT& box, std::int32_t dx, std::int32_t dy, RECT out[3]);

 protected:
  void PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) override;
  bool GhostsClosed() const override { return false; }
  int GhostPenWidth() override { return GetPenWidth(); }
};
