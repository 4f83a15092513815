// The round and arc parts, figures of ellipses and elliptical arcs inscribed
// in the box: ring (DrawPART_0), sun (1), crescent moon (2), block arc (3),
// prohibition sign (4) and heart (5).
#pragma once

#include "shapes/parts/PartFrame.h"

// Ring: the box's ellipse with an elliptical hole of half axes _RoundW,
// _RoundH about the centre.
class DrawPART_0 : public PropertyCLASS<DrawPART_0, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

 protected:
  bool SkipsEmptyFill() const override { return true; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "wh"; }
};

// Sun: a central ellipse with PointCounts triangular rays whose bases lie on
// the inner radius _RoundW.
class DrawPART_1 : public PropertyCLASS<DrawPART_1, PartSHAPE> {
 public:
  DrawPART_1(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  DrawPART_1();
  QZ_PART_TABLE;
  void GetGeometry(GeometryRECORD& record) override;
  void SetGeometry(const GeometryRECORD& record) override;
  void Draw(DeviceCONTEXT* device, int maskPass, int extra) override;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

  // _RoundW kept within W / (3N) to W (N - 1) / 2 / N (mirrored for a box
  // of negative width); unchanged for N below 1.
  static std::int32_t ClampInnerRadius(std::int32_t value, std::int32_t n, std::int32_t width);

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return " w"; }
};

// Crescent moon: the left half of the box's ellipse doubled to the right,
// bitten by an inner arc through the right corners; _RoundW is the bite.
class DrawPART_2 : public PropertyCLASS<DrawPART_2, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

  // The inner ellipse's box and the half angle of its arc (degrees); false
  // when the bite admits no such ellipse.
  static bool InnerArc(const RECT& box, std::int32_t d, RECT& inner, double& halfAngle);

 protected:
  bool SkipsEmptyFill() const override { return true; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "w"; }
  std::int32_t RescaleDefault(int, std::int32_t w, std::int32_t) const override { return w / 2; }
  void ScaleParams(const RECT& oldBox, const RECT& newBox, std::int32_t nx, std::int32_t dx,
                   std::int32_t ny, std::int32_t dy, std::int32_t* p) const override;
};

// Block arc: the band between the box's ellipse and a concentric one through
// (cx + _RoundW, cy + _RoundH).
class DrawPART_3 : public PropertyCLASS<DrawPART_3, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;

  struct ARC {
    RECT inner;
    double start, end;  // degrees
  };
  static ARC Band(const RECT& box, std::int32_t d, std::int32_t e);
  // The ellipse point at the slope of (d, e): |a cos| signed like the width,
  // |h sin| signed like the height.
  static POINT EllipseOffsetAtSlope(const RECT& box, std::int32_t d, std::int32_t e);

 protected:
  bool SkipsEmptyFill() const override { return true; }
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "wh"; }
  std::int32_t RescaleDefault(int i, std::int32_t w, std::int32_t) const override {
    return i == 0 ? w / 4 : 0;
  }
};

// Prohibition sign: the box's ellipse with two holes that leave a bar from
// the upper left to the lower right; _RoundW is the inner radius.
class DrawPART_4 : public PropertyCLASS<DrawPART_4, PartSHAPE> {
 public:
  using PropertyCLASS::PropertyCLASS;
  QZ_PART_TABLE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
  // Half angle of the holes in degrees.
  static double HalfAngle(std::int32_t f, std::int32_t width);

 protected:
  int AdjustHandleCount() const override { return 1; }
  POINT AdjustHandle(int handle, const RECT& box, const std::int32_t* p) const override;
  void AdjustParams(int handle, std::int32_t dx, std::int32_t dy, const RECT& box, std::int32_t* p,
                    int clamp) const override;
  const char* ParamAxes() const override { return "w"; }
  std::int32_t RescaleDefault(int, std::int32_t w, std::int32_t) const override { return w / 3; }
};

// Heart: two lobes and a point at the bottom centre; no parameters.
class DrawPART_5 : public PartSHAPE {
 public:
  using PartSHAPE::PartSHAPE;
  int BuildPartOutline(PartOUTLINE& o, const RECT& box, const std::int32_t* p) const override;
  bool TouchesRect(const RECT& rect) override;
};
