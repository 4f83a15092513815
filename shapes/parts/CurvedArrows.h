// The arrows that change direction: the curved block arrow DrawPART_66 (a
// band from the top right round the left side back to a head at the lower
// right), DrawPART_67 (the same laid on its side), the bent arrow
// DrawPART_71 (a bar along the bottom turning up into a shaft with a head)
// and DrawPART_72 (a second head at the bar's left end).
#pragma once

#include "shapes/parts/PartFrame.h"

// The curved arrows: _ArrowH (A, the head across the band), _ArrowW (B, the
// head's length) and _Ascend (S, each barb beyond the band). Their outline
// has two figures, the back of the band and the front with the head, each
// filled on its own; o.part[0] and o.part[1] receive the two counts.
class DrawPART_66 : public PropertyCLASS<DrawPART_66, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
  void ConstrainHandle(int handle, std::int32_t& dx, std::int32_t& dy) override;
  RECT GetBoundRect() override;

 protected:
  void PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) override;
  bool DragClamps() const override { return false; }
  int AdjustHandleCount() const override { return 3; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  const char* ParamAxes() const override { return "hwh"; }
  // Whether the arrow lies on its side (DrawPART_67): the two axes swap.
  virtual bool OnSide() const { return false; }
};

class DrawPART_67 : public DrawPART_66 {
 public:
  using DrawPART_66::DrawPART_66;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  const char* ParamAxes() const override { return "whw"; }
  bool OnSide() const override { return true; }
};

// The bent arrows: _RoundW (W, each barb beyond the shaft), _RoundH (H, the
// head's length) and _RoundW1 (W1, the head's width).
class DrawPART_71 : public PropertyCLASS<DrawPART_71, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  int AdjustHandleCount() const override { return 2; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "whw"; }
  std::int32_t RescaleDefault(int i, std::int32_t w, std::int32_t h) const override;
};

class DrawPART_72 : public DrawPART_71 {
 public:
  using DrawPART_71::DrawPART_71;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
};
