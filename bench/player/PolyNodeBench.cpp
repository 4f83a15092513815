// A program timed on a page appends nodes to a polyline, or deletes the last
// node of a long zigzag line whose every node lies on an edge of its bounds,
// 10,000 to 40,000 of them in one run, beside a control in the same run: a
// program that sets one node of a two-node polyline as many times. An append
// or a delete costs the same whatever the line's length when the time per
// node stays flat across the counts and near the control's.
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

// A page with a zigzag polyline "Line" of count + 2 nodes, each on the top or
// the bottom edge of its bounds, and a program timed at 0.1 s that deletes
// its last node count times.
VelmoraDoc* DeletingTitle(std::int64_t count) {
  PageNODE* page = nullptr;
  VelmoraDoc* doc = NewBenchTitle("Nodes", &page);
  auto* line = new ShapePolyLINE;
  for (std::int64_t i = 0; i < count + 2; ++i) {
    line->Path->Add(static_cast<DWORD>((100 + i % 200) * 8));
    line->Path->Add(static_cast<DWORD>((100 + i % 2 * 96) * 8));
    line->CurveFlag->Add(0);
  }
  qztest::AddObject(page, "Line", CLS_POLYLINE_OBJECT, line);
  const std::string program = "FOR i = 1 TO " + std::to_string(count) + "\n r = DeletePolyNode(\"Line\", " +
                              std::to_string(count + 2) + " + 1 - i, 0)\nNEXT\n";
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

// Runs the editing title of `step` (null: the deleting title) for the count;
// its line must end with `nodes` nodes.
void Runs(benchmark::State& state, const char* step, std::int64_t nodes) {
  const std::int64_t count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto* title = new HeadlessTITLE(step ? EditingTitle(step, count) : DeletingTitle(count));
    state.ResumeTiming();
    const int left = RunProgram(*title);
    state.PauseTiming();
    delete title;
    state.ResumeTiming();
    if (left != nodes) state.SkipWithError("the program did not run to its end");
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void Edits(benchmark::State& state, const char* step, bool grows) { Runs(state, step, grows ? 2 + state.range(0) : 2); }

void BM_AppendNodes(benchmark::State& state) {
  Edits(state, "r = InsertPolyNode(\"Line\", PolyNodeCount(\"Line\") / 2 + 1, 20 + i Mod 760, 100 + i Mod 400, 0, 0)",
        true);
}
BENCHMARK(BM_AppendNodes)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_DeleteLastNodes(benchmark::State& state) { Runs(state, nullptr, 2); }
BENCHMARK(BM_DeleteLastNodes)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_SetOneNodeControl(benchmark::State& state) {
  Edits(state, "r = SetPolyNode(\"Line\", 2, 20 + i Mod 760, 100 + i Mod 400, 0, 0)", false);
}
BENCHMARK(BM_SetOneNodeControl)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
