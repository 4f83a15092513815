// The smiling face (DrawPART_16: head, two open eyes, a mouth arc whose curve
// _RoundH sets) and the ellipse segment (DrawPART_17: the top of the box's
// ellipse cut off by a chord _RoundH below the top).
#pragma once

#include "shapes/parts/PartFrame.h"

class DrawPART_16 : public PropertyCLASS<DrawPART_16, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  // Head and eyes, then the mouth; o.part[0] receives the mouth's count.
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  void PaintOutline(DeviceCONTEXT* device, int maskPass, PartOUTLINE& o, int count) override;
  bool GhostsClosed() const override { return false; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "h"; }
  std::int32_t RescaleDefault(int, std::int32_t, std::int32_t h) const override { return h / 20; }
};

class DrawPART_17 : public PropertyCLASS<DrawPART_17, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;
  // The chord's angle A (radians) for the segment height; false when the
  // height lies outside the box (no arcsine exists).
  static bool ChordAngle(std::int32_t height, std::int32_t segment, double& angle);

 protected:
  bool SkipsEmptyFill() const override { return true; }
  bool HasConstrain() const override { return false; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  const char* ParamAxes() const override { return "h"; }
};
