// The open parts: left and right brackets with rounded corners (DrawPART_6,
// DrawPART_7) and left and right curly braces (DrawPART_8, DrawPART_9). They
// are stroked, never filled, and carry arrowheads at their ends as End says
// (0 none, 1 at the last point, 2 at the first, 3 both).
#pragma once

#include "shapes/parts/PartFrame.h"

// Paints the arrowheads of an open figure after its stroke: at the last
// point (end 1 or 3) and at the first (end 2 or 3), pointing away from the
// figure, filled solid with the pen colour (0 in the mask pass).
void DrawArrowHeads(DeviceCONTEXT* device, int maskPass, int end, int count, const POINT* points,
                    int penWidth, int colour);

// What the four members share: the End parameter, the open stroke with
// arrowheads and the bounds that hold both arrowheads.
class BracketSHAPE : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  int GetEnd() override;
  void SetEnd(int end) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  RECT GetBoundRect() override;

 protected:
  bool StrokesClosed() const override { return false; }
  virtual int EndIndex() const = 0;
  // Extra pixels beyond the pen on the left and right of the bounds.
  virtual int SideMargin() const = 0;
};

class DrawPART_6 : public PropertyCLASS<DrawPART_6, BracketSHAPE> {
 public:
  DrawPART_6(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  QZ_PART_TABLE;
  DrawPART_6();
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  int EndIndex() const override { return 1; }
  int SideMargin() const override { return 10; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "h"; }
  std::int32_t RescaleDefault(int, std::int32_t, std::int32_t h) const override { return h / 16; }
  // The right bracket: its corners on the right edge.
  virtual bool Right() const { return false; }
};

class DrawPART_7 : public DrawPART_6 {
 public:
  using DrawPART_6::DrawPART_6;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  bool Right() const override { return true; }
};

class DrawPART_8 : public PropertyCLASS<DrawPART_8, BracketSHAPE> {
 public:
  DrawPART_8(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  QZ_PART_TABLE;
  DrawPART_8();
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  int EndIndex() const override { return 2; }
  int SideMargin() const override { return 75; }
  int AdjustHandleCount() const override { return 2; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "hh"; }
  std::int32_t RescaleDefault(int i, std::int32_t, std::int32_t h) const override {
    return i == 0 ? h / 12 : 0;
  }
  virtual bool Right() const { return false; }
};

class DrawPART_9 : public DrawPART_8 {
 public:
  using DrawPART_8::DrawPART_8;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  bool Right() const override { return true; }
};
