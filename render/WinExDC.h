// WinExDC: a window device whose lines, polylines, polygons, ellipses and wide
// segments always go through the shared software rasterizer (its lines,
// polylines, polygons and filled ellipses are the WinDC's), and whose clip
// push reports success even when the window device could not use the path
// (the matching pop then pops nothing).
// Otherwise it is a WinDC.
#pragma once

#include <cstdint>
#include <vector>

#include "render/WinDC.h"

class WinExDC : public WinDC {
 public:
  WinExDC(HDC dc, int paletteSetup) : WinDC(dc, paletteSetup) {}
  ~WinExDC() override;

  int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                   std::int32_t winding, const FixedXFORM* xf) override;
  void PopClipPath() override;
  void DrawEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   std::int32_t startAngle, std::int32_t endAngle, std::int32_t width,
                   const FixedXFORM* xf, std::uint32_t style, int op, std::uint32_t colour,
                   int transformPending) override;
  void DeviceWideSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         std::int32_t width, int op, std::uint32_t colour) override;

 private:
  // One entry per push answered 1: whether a clip path was really pushed, so
  // that the pop matching a refused push leaves the outer clip paths alone.
  std::vector<bool> pushed_;
};
