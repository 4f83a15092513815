// The block arrows DrawPART_50 to DrawPART_61: straight arrows pointing up,
// down, left or right or both ways along one axis, the four-way arrow, the
// quarter-turn arrow, the pentagon arrow and the chevron, and two right
// arrows with a notched or a striped tail. Parameters in table order are
// _RoundW (W), _RoundH (H) and, for the four-way arrow, _RoundW1 (W1).
#pragma once

#include "shapes/parts/PartFrame.h"

// The members with W and H whose handle 9 sits at (hx - W, hy - H).
class BlockARROW : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "wh"; }
  std::int32_t RescaleDefault(int i, std::int32_t w, std::int32_t h) const override;
  // The ranges of W and H for a box w by h, and the signs of the defaults.
  virtual void Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const = 0;
  virtual int DefaultSignW() const { return 1; }
  virtual int DefaultSignH() const { return 1; }
};

#define QZ_BLOCK_ARROW(N)                                                                     \
  class DrawPART_##N : public PropertyCLASS<DrawPART_##N, BlockARROW> {                      \
   public:                                                                                    \
    using PropertyCLASS::PropertyCLASS;                                                       \
    QZ_PART_TABLE;                                                                            \
    int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override; \
                                                                                              \
   protected:                                                                                 \
    void Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const override;       \
    int DefaultSignW() const override;                                                        \
    int DefaultSignH() const override;                                                        \
  }

QZ_BLOCK_ARROW(50);
QZ_BLOCK_ARROW(51);
QZ_BLOCK_ARROW(52);
QZ_BLOCK_ARROW(53);
QZ_BLOCK_ARROW(54);
QZ_BLOCK_ARROW(55);

#undef QZ_BLOCK_ARROW

// Right arrow with a notched tail.
class DrawPART_60 : public DrawPART_55 {
 public:
  using DrawPART_55::DrawPART_55;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
};

// Right arrow with two stripes behind a shortened shaft.
class DrawPART_61 : public DrawPART_55 {
 public:
  using DrawPART_55::DrawPART_55;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  void Ranges(std::int32_t w, std::int32_t h, std::int32_t range[4]) const override;
};

class DrawPART_56 : public PropertyCLASS<DrawPART_56, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  int AdjustHandleCount() const override { return 2; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  const char* ParamAxes() const override { return "whw"; }
};

class DrawPART_57 : public PropertyCLASS<DrawPART_57, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
  // The outer and inner ellipse boxes of the band.
  static void Boxes(const RECT& box, std::int32_t H, RECT& outer, RECT& inner);

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  const char* ParamAxes() const override { return "wh"; }
};

// Pentagon arrow; the chevron is built on it.
class DrawPART_58 : public PropertyCLASS<DrawPART_58, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "w"; }
  std::int32_t RescaleDefault(int, std::int32_t w, std::int32_t) const override { return -(w / 6); }
};

class DrawPART_59 : public DrawPART_58 {
 public:
  using DrawPART_58::DrawPART_58;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
};
