// Devices for the shape tests: one that records the strokes and clip-path
// fills the drawing objects hand it, and a window device over an in-memory
// surface for pixel probes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

// Records StrokePolyline calls and the figures the fill painter clips to;
// it takes no clip path, so nothing is painted.
class ShapeRecordingDC : public DeviceCONTEXT {
 public:
  struct CALL {
    std::vector<POINT> points;
    std::vector<std::uint8_t> kinds;
    std::int32_t width = 0;  // strokes: in logical units
    std::uint32_t colour = 0;
    int op = 0;
    int closed = 0;   // strokes
    int winding = 0;  // fills
    std::int32_t windowExt = 0;
  };

  void StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                      std::int32_t width, std::uint32_t, int op, std::uint32_t colour,
                      int closed) override {
    CALL c;
    c.points.assign(points, points + count);
    c.kinds.assign(kinds, kinds + count);
    c.width = width;
    c.colour = colour;
    c.op = op;
    c.closed = closed;
    c.windowExt = windowExtX;
    strokes.push_back(std::move(c));
  }
  int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                   std::int32_t winding, const FixedXFORM*) override {
    CALL c;
    c.points.assign(points, points + count);
    c.kinds.assign(kinds, kinds + count);
    c.winding = winding;
    c.windowExt = windowExtX;
    fills.push_back(std::move(c));
    return 0;
  }

  std::vector<CALL> strokes;
  std::vector<CALL> fills;
};

// A w by h surface filled with `back` and a window device over it.
struct ShapeSurfaceDC {
  ShapeSurfaceDC(int w, int h, std::uint32_t back) {
    ResetScratchArena();
    surface.Resize(w, h);
    std::fill(surface.pixels.begin(), surface.pixels.end(), back);
    hdc = GdiCreateSurfaceDC(&surface);
    dc = std::make_unique<WinDC>(hdc, 1);
    dc->width = w;
    dc->height = h;
    dc->SetClipRect(RECT{0, 0, w - 1, h - 1});
  }
  ~ShapeSurfaceDC() {
    dc.reset();
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
  }
  std::uint32_t Px(int x, int y) const {
    return surface.pixels[static_cast<std::size_t>(y) * surface.width + x] & 0xFFFFFF;
  }
  GdiSurface surface;
  HDC hdc = nullptr;
  std::unique_ptr<WinDC> dc;
};
