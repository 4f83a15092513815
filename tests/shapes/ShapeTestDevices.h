// Shared scaffolding for the shape tests: a device that records the strokes
// and clip-path fills the drawing objects hand it, a window device over an
// in-memory surface for pixel probes, the fixture that sets up the shape
// classes, and the archive round trip.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/OutlinePaint.h"
#include "shapes/ShapeClasses.h"
#include "title/TitleArchive.h"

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
  void PopClipPath() override {}

  std::vector<CALL> strokes;
  std::vector<CALL> fills;
};

// A w by h surface filled with `back` and a window device of type DC over
// it, its clip the whole surface.
template <class DC>
struct TestSurfaceDC {
  TestSurfaceDC(int w, int h, std::uint32_t back = 0xFFFFFF, int paletteSetup = 1) {
    ResetScratchArena();
    surface.Resize(w, h);
    std::fill(surface.pixels.begin(), surface.pixels.end(), back);
    hdc = GdiCreateSurfaceDC(&surface);
    dc = std::make_unique<DC>(hdc, paletteSetup);
    dc->width = w;
    dc->height = h;
    dc->SetClipRect(RECT{0, 0, w - 1, h - 1});
  }
  ~TestSurfaceDC() {
    dc.reset();
    GdiDeleteSurfaceDC(hdc);
    ResetWinDCShared();
  }
  TestSurfaceDC(const TestSurfaceDC&) = delete;
  TestSurfaceDC& operator=(const TestSurfaceDC&) = delete;
  std::uint32_t Px(int x, int y) const {
    return surface.pixels[static_cast<std::size_t>(y) * surface.width + x] & 0xFFFFFF;
  }
  GdiSurface surface;
  HDC hdc = nullptr;
  std::unique_ptr<DC> dc;
};

using ShapeSurfaceDC = TestSurfaceDC<WinDC>;

// Registers the shape classes afresh for each test and clears the
// process-wide outline and default-fill state after it.
class ShapeClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTitleClassRegistry();
    RegisterShapeClasses();
    ResetOutlinePaintState();
  }
  void TearDown() override {
    ResetOutlinePaintState();
    ResetTitleClassRegistry();
    ResetDefaultFill();
  }
};

// The bytes `object` stores at archive `version`.
inline std::vector<BYTE> Store(ScriptBASE& object, DWORD version) {
  MemoryTitleSTREAM stream;
  TitleARCHIVE ar(&stream, 1, version);
  object.Serialize(ar);
  return stream.Data();
}

// A new object of `classCode` read back from `bytes`.
inline std::unique_ptr<ScriptBASE> Load(const std::vector<BYTE>& bytes, int classCode, DWORD version) {
  MemoryTitleSTREAM stream(bytes);
  TitleARCHIVE ar(&stream, 0, version);
  return std::unique_ptr<ScriptBASE>(ar.ReadNewObject(classCode));
}

// Reads `bytes` stored at archive `version` back into `object`.
inline void LoadInto(ScriptBASE& object, const std::vector<BYTE>& bytes, DWORD version) {
  MemoryTitleSTREAM stream(bytes);
  TitleARCHIVE ar(&stream, 0, version);
  object.Serialize(ar);
}

// Sets the stored box of a rectangle-based shape.
inline void SetBox(ShapeRECT& shape, std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  shape._Left = l;
  shape._Top = t;
  shape._Right = r;
  shape._Bottom = b;
}
