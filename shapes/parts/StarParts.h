// The star (DrawPART_100, PointCounts points with inner radii _RoundW and
// _RoundH), the two scrolls with rolled ends (DrawPART_101 adjusted along the
// width, DrawPART_102 along the height) and the waving banner that can lean
// (DrawPART_103).
#pragma once

#include "shapes/parts/PartFrame.h"

class DrawPART_100 : public PropertyCLASS<DrawPART_100, PartSHAPE> {
 public:
  DrawPART_100(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  DrawPART_100();
  QZ_PART_TABLE;
  void GetGeometry(GeometryRECORD& record) override;
  void SetGeometry(const GeometryRECORD& record) override;
  // 2 x PointCounts points; none for a count below 1 or beyond what the
  // outline holds (512).
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return " wh"; }
};

// A scroll; the roll size p is _RoundW (101) or _RoundH (102).
class ScrollSHAPE : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  bool TouchesRect(const RECT& rect) override;

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  void RescaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t* p) const override;
  void ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t nx, std::int32_t dx,
                   std::int32_t ny, std::int32_t dy, std::int32_t* p) const override;
  // Whether the roll runs along the height (DrawPART_102).
  virtual bool AlongHeight() const = 0;
  // The roll size within 0 to a quarter of the shorter side, signed like
  // the width (101) or the height (102).
  std::int32_t Limited(std::int64_t p, const RECT& box) const;
};

class DrawPART_101 : public PropertyCLASS<DrawPART_101, ScrollSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  bool AlongHeight() const override { return false; }
};

class DrawPART_102 : public PropertyCLASS<DrawPART_102, ScrollSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;

 protected:
  bool AlongHeight() const override { return true; }
};

// The banner: _RoundW leans it, _RoundH is the wave's height.
class DrawPART_103 : public PropertyCLASS<DrawPART_103, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
  RECT GetBoundRect() override;

 protected:
  int FillRule() const override { return 1; }
  bool StrokesClosed() const override { return false; }
  int AdjustHandleCount() const override { return 2; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "wh"; }
  std::int32_t RescaleDefault(int i, std::int32_t, std::int32_t h) const override {
    return i == 0 ? 0 : h / 10;
  }
};
