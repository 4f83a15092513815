// The flowchart symbols, parts without adjust parameters: hourglass
// (DrawPART_150) with the cylinders on its side (154) and upright (155), and
// the diamond with its horizontal diagonal (151) with the ellipses crossed by
// their diameters (152) and diagonals (153). The 150 family strokes closed,
// the 151 family open.
#pragma once

#include "shapes/parts/PartFrame.h"

class DrawPART_150 : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  RECT GetBoundRect() override { return WithJoins(ShapeRECT::GetBoundRect()); }
};

class DrawPART_154 : public DrawPART_150 {
 public:
  using DrawPART_150::DrawPART_150;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_155 : public DrawPART_150 {
 public:
  using DrawPART_150::DrawPART_150;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_151 : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  RECT GetBoundRect() override { return WithJoins(ShapeRECT::GetBoundRect()); }

 protected:
  bool StrokesClosed() const override { return false; }
};

class DrawPART_152 : public DrawPART_151 {
 public:
  using DrawPART_151::DrawPART_151;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};

class DrawPART_153 : public DrawPART_151 {
 public:
  using DrawPART_151::DrawPART_151;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};
