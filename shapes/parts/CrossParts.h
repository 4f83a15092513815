// The straight-edged and corner-cut parts governed by one inset _Round from
// the box's corners: cross (DrawPART_10), plaque with concave corners (11),
// box with depth (12) and octagon (14). DrawPART_10 owns the table, the
// handle, the rescaling and the drawing; 11 and 14 supply their own figure
// and hit test.
#pragma once

#include "shapes/parts/PartFrame.h"

class DrawPART_10 : public PropertyCLASS<DrawPART_10, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  void ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t nx, std::int32_t dx,
                   std::int32_t ny, std::int32_t dy, std::int32_t* p) const override;
  // How far the inset may reach: half the sides (10, 11, 14) or the whole
  // sides (12).
  virtual int Reach() const { return 2; }
};

class DrawPART_11 : public DrawPART_10 {
 public:
  using DrawPART_10::DrawPART_10;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_12 : public DrawPART_10 {
 public:
  using DrawPART_10::DrawPART_10;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  int Reach() const override { return 1; }
};

class DrawPART_14 : public DrawPART_10 {
 public:
  using DrawPART_10::DrawPART_10;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};
