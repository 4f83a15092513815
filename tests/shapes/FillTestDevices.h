// Devices for the fill painter tests: a window device over an in-memory
// surface, the same with its clip-path pushes counted, and a device without
// pixel painting that records the fill requests it is handed.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Surface.h"
#include "render/DeviceContext.h"
#include "render/Region.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/FillRecords.h"
#include "shapes/GradientFills.h"
#include "tests/shapes/ShapeTestDevices.h"

// Counts first and then forwards to WinDC, so clipping still takes effect and pixel results remain
// meaningful. Comparing pushes with pops shows whether a painter released the clip paths it set.
class CountingWinDC : public WinDC {
 public:
  using WinDC::WinDC;
  int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t winding,
                   const FixedXFORM* xf) override {
    ++pushes;
    return WinDC::PushClipPath(points, kinds, count, winding, xf);
  }
  void PopClipPath() override {
    ++pops;
    WinDC::PopClipPath();
  }
  int pushes = 0;
  int pops = 0;
};

// A surface of w by h filled with `back`, a counting window device over it.
using SurfaceDC = TestSurfaceDC<CountingWinDC>;

// Records what reaches it: pixel rectangle fills (with the pattern current
// at the time), pattern and gradient requests, clip-path pushes.
class RecordingDC : public DeviceCONTEXT {
 public:
  struct FILLED {
    RECT r;
    int op;
    std::uint32_t colour;
    bool patternSet;
    // Stays empty when no pattern was set; patternSet tells that apart from a pattern without
    // bytes.
    std::vector<std::uint8_t> patternBits;
  };
  struct PATTERN {
    RECT r;
    std::int32_t w, h;
    std::vector<std::uint8_t> bits;
    std::int32_t kind;
    std::uint32_t c1, c2;
  };
  struct GRADIENT {
    RECT r;
    GradientHOOK hook;
    // Holds count + 1 entries, since the hook's count is one less than the number of stops: a
    // count of 1 gives two.
    std::vector<GradientHookSTOP> stops;
  };

  RecordingDC(int w, int h, std::uint16_t deviceFlags) {
    ResetScratchArena();
    width = w;
    height = h;
    flags = deviceFlags;
    // The right and bottom edges are inclusive, so a 100 by 50 device gets the rectangle 0, 0, 99,
    // 49.
    clipRegion = NewRectRegion(RECT{0, 0, w - 1, h - 1});
    // The lambda captures nothing and finds its recorder through the device argument. The
    // downcasts hold because the hook is installed on a RecordingDC only.
    DeviceINFO::FillRect = [](DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                              int op, std::uint32_t c) {
      auto* self = static_cast<RecordingDC*>(static_cast<DeviceCONTEXT*>(d));
      FILLED f{RECT{x1, y1, x2, y2}, op, c, self->fillPattern != nullptr, {}};
      // Copies the bits, Stride() bytes per row, so the record does not depend on the bitmap after
      // the call.
      if (auto* m = static_cast<const MonoBITMAP*>(self->fillPattern))
        f.patternBits.assign(m->bits, m->bits + static_cast<std::size_t>(m->Stride()) * m->height);
      self->filled.push_back(f);
    };
  }
  // Clip paths still pushed are popped before the region is deleted. The loop ends only because
  // the base PopClipPath lowers clipCount.
  ~RecordingDC() override {
    while (clipCount > 0) PopClipPath();
    DeleteRegion(clipRegion);
    clipRegion = nullptr;
  }
  int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t winding,
                   const FixedXFORM* xf) override {
    ++pushes;
    return DeviceCONTEXT::PushClipPath(points, kinds, count, winding, xf);
  }
  void PopClipPath() override {
    ++pops;
    DeviceCONTEXT::PopClipPath();
  }
  // Rows are packed to whole bytes, so a cell 9 wide and 4 high copies 2 * 4 = 8 bytes. The POINT
  // argument is not recorded.
  void DevicePatternFill(const RECT* rect, std::int32_t cellW, std::int32_t cellH, const POINT*,
                         const std::uint8_t* bits, std::int32_t kind, std::uint32_t colour1,
                         std::uint32_t colour2) override {
    PATTERN p{*rect, cellW, cellH, {}, kind, colour1, colour2};
    p.bits.assign(bits, bits + static_cast<std::size_t>((cellW + 7) / 8) * cellH);
    patterns.push_back(p);
  }
  // The request must point to a GradientHOOK; the cast cannot check it.
  void DeviceGradientFill(const RECT* rect, const void* request) override {
    const auto* hook = static_cast<const GradientHOOK*>(request);
    GRADIENT g{*rect, *hook, {}};
    g.stops.assign(hook->stops, hook->stops + hook->count + 1);
    gradients.push_back(g);
  }
  int pushes = 0;
  int pops = 0;
  std::vector<FILLED> filled;
  std::vector<PATTERN> patterns;
  std::vector<GRADIENT> gradients;
};

// Fill records for the tests.
inline std::unique_ptr<FillSTRUCT> MakeFill(int type, int writeMode = 3, int patternNo = 0) {
  auto fill = std::make_unique<FillSTRUCT>();
  fill->Type = type;
  fill->WriteMode = writeMode;
  fill->PatternNo = patternNo;
  return fill;
}

// Creates the array on first use and appends in call order, so callers add stops in the order the
// painter should see them.
inline void AddStop(FillSTRUCT* fill, int pos, int color) {
  if (!fill->CustomColor) fill->CustomColor.reset(new ScriptARRAY(CLS_CUSTOMCOLORSTRUCT));
  auto* stop = new CustomColorStruct;
  stop->Pos = pos;
  stop->Color = color;
  fill->CustomColor->Add(stop);
}
