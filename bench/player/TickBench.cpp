// One tick of the player, repaint included, on a page of 100 objects that
// move along their hold paths and flash, in an 800 x 600 window on the
// headless backend.
#include <benchmark/benchmark.h>

#include "bench/player/HeadlessTitle.h"
#include "shapes/DrawOBJ.h"

namespace {

VelmoraDoc* MovingFlashingTitle() {
  PageNODE* page = nullptr;
  VelmoraDoc* doc = NewBenchTitle("Busy", &page);
  for (int i = 0; i < 100; ++i) {
    const int x = 20 + (i % 10) * 76, y = 20 + (i / 10) * 56;
    auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
    node->m_strName = "Box";
    node->m_nClassCode = static_cast<WORD>(CLS_SHAPERECT);
    auto* rect = new ShapeRECT(x, y, x + 30, y + 30);
    rect->BrushColor1 = 0x2080C0 + i * 0x010203;
    rect->PenLineType = 1;
    if (rect->Fill) rect->Fill->Type = FILL_SOLID;
    node->SetObject(rect);
    node->SetObjectScript(new ObjectSCRIPT);
    auto* hold = new HoldSCRIPT;
    hold->Mode = 1;  // flash
    hold->FlashMode = i % 2;
    hold->MovePath.reset(new SimpleMOVE);
    hold->MovePath->InsertPathPoint(0, x + 15, y + 15);
    hold->MovePath->InsertPathPoint(1, x + 55, y + 40);
    hold->MovePath->Speed = 60;
    hold->MovePath->Times = 0;
    hold->MovePath->Mode = 3;
    node->GetObjectScript()->HoldScript.reset(hold);
  }
  return doc;
}

void BM_TickOfAHundredMovingFlashingObjects(benchmark::State& state) {
  HeadlessTITLE title(MovingFlashingTitle());
  if (title.CountShown([](PlayNODE* n) { return n->m_pMove != nullptr; }) != 100)
    state.SkipWithError("the objects do not move");
  for (auto _ : state) title.Tick();
}
BENCHMARK(BM_TickOfAHundredMovingFlashingObjects)->Unit(benchmark::kMillisecond);

}  // namespace
