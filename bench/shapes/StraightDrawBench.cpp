// Solid rectangles and ellipses drawn straight onto a page through the window
// device, as a page repaint draws its plain objects: a 32-bit DIB section of
// 800 x 600 in a memory DC, the objects 101 x 91 pixels with no pen, a one-
// and a two-pixel pen. BM_StraightObjects draws the six of the page bench
// each frame; BM_StraightObject one of them (0..5) over and over;
// BM_StraightObjectsMoving the six in a new place each frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/OutlinePaint.h"
#include "shapes/RoundShapes.h"
#include "tests/platform/gdi/DibDC.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The page bench's objects with a solid fill: every fifth of its thirty.
std::vector<std::unique_ptr<ShapeRECT>> SolidObjects() {
  std::vector<std::unique_ptr<ShapeRECT>> objects;
  for (int i = 0; i < 30; i += 5) {
    const int x = 30 + (i % 6) * 125, y = 30 + (i / 6) * 110;
    const bool round = (i % 2) != 0;
    std::unique_ptr<ShapeRECT> shape(round ? new ShapeELLIPSE(x, y, x + 100, y + 90)
                                           : new ShapeRECT(x, y, x + 100, y + 90));
    shape->BrushColor1 = 0x2080C0 + i * 0x010203;
    shape->PenLineType = i % 3;
    if (shape->Fill) shape->Fill->Type = FILL_SOLID;
    objects.push_back(std::move(shape));
  }
  return objects;
}

void DrawFrame(qztest::DibDC& page, const std::vector<ShapeRECT*>& objects) {
  WinDC device(page.dc, 1);
  device.SetClipRect(RECT{0, 0, kWidth, kHeight});
  SetMinPenWidth(1);
  for (ShapeRECT* object : objects) object->Draw(&device, 0, 1);
}

void BM_StraightObjects(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  qztest::DibDC page(kWidth, kHeight, 32);
  auto objects = SolidObjects();
  std::vector<ShapeRECT*> all;
  for (auto& o : objects) all.push_back(o.get());
  for (auto _ : state) DrawFrame(page, all);
}
BENCHMARK(BM_StraightObjects)->Unit(benchmark::kMicrosecond);

// range(0): 0, 2, 4 rectangles with pens 0, 1, 2; 1, 3, 5 ellipses with pens 2, 0, 1.
void BM_StraightObject(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  qztest::DibDC page(kWidth, kHeight, 32);
  auto objects = SolidObjects();
  std::vector<ShapeRECT*> one{objects[static_cast<std::size_t>(state.range(0))].get()};
  for (auto _ : state) DrawFrame(page, one);
}
BENCHMARK(BM_StraightObject)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The six moving a pixel each frame, through a hundred places, so that no
// frame repeats one of the last few: range(0) 1 keeps the output of each
// stroke and fill (never taken again), 0 keeps none.
void BM_StraightObjectsMoving(benchmark::State& state) {
  InitScratchArena(kScratchArenaSize);
  SetWinKeptOutput(state.range(0) != 0);
  qztest::DibDC page(kWidth, kHeight, 32);
  auto objects = SolidObjects();
  std::vector<ShapeRECT*> all;
  for (auto& o : objects) all.push_back(o.get());
  int step = 0;
  for (auto _ : state) {
    const int d = ++step % 100 == 0 ? -99 * 8 : 8;
    for (ShapeRECT* o : all) o->Offset(d, 0);
    DrawFrame(page, all);
  }
  SetWinKeptOutput(true);
}
BENCHMARK(BM_StraightObjectsMoving)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
