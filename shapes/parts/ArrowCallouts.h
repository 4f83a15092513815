// The arrow callouts: a text box with block arrows growing out of it, one
// closed outline each. DrawPART_62 to DrawPART_65 have one arrow (right,
// left, up, down) with the box at the opposite side; DrawPART_68, 69 and 70
// have the box in the middle with arrows left and right, up and down, or all
// four. Parameters in table order: _RoundW (W), _RoundH (H), _RoundW1 (W1),
// _RoundH1 (H1); their meaning follows the arrows' direction.
#pragma once

#include "shapes/parts/PartFrame.h"

class ArrowCALLOUT : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;

 protected:
  int AdjustHandleCount() const override { return 3; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "whwh"; }

  // Handles 10 and 11: where they sit, which parameter they move, along
  // which axis ('x' or 'y') and with which sign.
  struct HANDLE {
    int param;
    char axis;
    int sign;
  };
  virtual HANDLE Handle(int handle) const = 0;
  virtual POINT HandlePoint(int handle, const RECT& box, const std::int32_t* p) const = 0;
  // The bounds (p first, q second) parameter i keeps with the others as p.
  virtual void Limits(int i, const RECT& box, const std::int32_t* p, std::int64_t& lo,
                      std::int64_t& hi) const = 0;
};

#define QZ_ARROW_CALLOUT(N)                                                                     \
  class DrawPART_##N : public PropertyCLASS<DrawPART_##N, ArrowCALLOUT> {                      \
   public:                                                                                      \
    using PropertyCLASS::PropertyCLASS;                                                         \
    QZ_PART_TABLE;                                                                              \
    int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override; \
                                                                                                \
   protected:                                                                                   \
    HANDLE Handle(int handle) const override;                                                   \
    POINT HandlePoint(int handle, const RECT& box, const std::int32_t* p) const override;      \
    void Limits(int i, const RECT& box, const std::int32_t* p, std::int64_t& lo,               \
                std::int64_t& hi) const override;                                               \
    std::int32_t RescaleDefault(int i, std::int32_t w, std::int32_t h) const override;         \
  }

QZ_ARROW_CALLOUT(62);
QZ_ARROW_CALLOUT(63);
QZ_ARROW_CALLOUT(64);
QZ_ARROW_CALLOUT(65);
QZ_ARROW_CALLOUT(68);
QZ_ARROW_CALLOUT(69);
QZ_ARROW_CALLOUT(70);

#undef QZ_ARROW_CALLOUT
