// A program timed on a page appends nodes to a polyline, 10,000 to 40,000
// of them in one run, beside a control in the same run: a program that sets
// one node of a two-node polyline as many times. An append costs the same
// whatever the line's length when the time per node stays flat across the
// counts and near the control's.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/player/HeadlessTitle.h"
#include "shapes/LineShapes.h"
#include "tests/support/TitleObjects.h"

namespace {

// A page with a two-node polyline "Line" and a program timed at 0.1 s that
// runs `step` count times.
VelmoraDoc* EditingTitle(const char* step, std::int64_t count) {
  PageNODE* page = nullptr;
  VelmoraDoc* doc = NewBenchTitle("Nodes", &page);
  auto* line = new ShapePolyLINE;
  for (POINT q : {POINT{20, 300}, POINT{780, 320}}) {
    line->Path->Add(static_cast<DWORD>(q.x * 8));
    line->Path->Add(static_cast<DWORD>(q.y * 8));
    line->CurveFlag->Add(0);
  }
  qztest::AddObject(page, "Line", CLS_POLYLINE_OBJECT, line);
  const std::string program = "FOR i = 1 TO " + std::to_string(count) + "\n " + step + "\nNEXT\n";
  qztest::AddTimedProgram(page, 1, program.c_str());
  return doc;
}

// Ticks until the program has run; answers the line's node count.
int RunProgram(HeadlessTITLE& title) {
  for (int tick = 0; tick < 20; ++tick) title.Tick();
  for (PlayNODE* node = title.view->m_pShown->GetHeadNode(); node; node = PlayLIST::Next(node))
    if (auto* line = dynamic_cast<ShapePolyLINE*>(node->GetDrawObject())) return line->VertexCount();
  return 0;
}

void Edits(benchmark::State& state, const char* step, bool grows) {
  const std::int64_t count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto* title = new HeadlessTITLE(EditingTitle(step, count));
    state.ResumeTiming();
    const int nodes = RunProgram(*title);
    state.PauseTiming();
    delete title;
    state.ResumeTiming();
    if (nodes != (grows ? 2 + count : 2)) state.SkipWithError("the program did not run to its end");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_AppendNodes(benchmark::State& state) {
  Edits(state, "r = InsertPolyNode(\"Line\", PolyNodeCount(\"Line\") / 2 + 1, 20 + i Mod 760, 100 + i Mod 400, 0, 0)",
        true);
}
BENCHMARK(BM_AppendNodes)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_SetOneNodeControl(benchmark::State& state) {
  Edits(state, "r = SetPolyNode(\"Line\", 2, 20 + i Mod 760, 100 + i Mod 400, 0, 0)", false);
}
BENCHMARK(BM_SetOneNodeControl)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
