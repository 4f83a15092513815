// A vector picture made at its natural size by the picture cache, as a page
// that shows it does: described through its filter, drawn on white and on
// black (for its mask). A DXF drawing of 180 by 120 mm and an HP-GL/2 plot
// of 7 by 5 inches, each with a frame, a grid of lines, circles and text;
// drawings far larger than a screen; small DXF files asking through their
// blocks for far more than they may draw.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "player/PictureCache.h"
#include "tests/media/import/PictureFixtures.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path() / ("qz-vector-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    return f;
  }();
  return folder;
}

std::string DxfDrawing() {
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  s += "0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n180\n20\n0\n10\n180\n20\n120\n10\n0\n20\n120\n";
  for (int i = 1; i < 18; ++i)
    s += "0\nLINE\n8\n0\n62\n" + std::to_string(1 + i % 7) + "\n10\n" + std::to_string(i * 10) + "\n20\n0\n11\n" +
         std::to_string(i * 10) + "\n21\n120\n";
  for (int i = 0; i < 10; ++i)
    s += "0\nCIRCLE\n8\n0\n10\n" + std::to_string(20 + i * 15) + "\n20\n60\n40\n" + std::to_string(5 + i) + "\n";
  s += "0\nTEXT\n8\n0\n10\n10\n20\n100\n40\n8\n1\nNatural size drawing\n0\nENDSEC\n0\nEOF\n";
  return s;
}

std::string HpglPlot() {
  std::string s = "IN;SP1;PU0,0;PD7112,0,7112,5080,0,5080,0,0;";
  for (int i = 1; i < 14; ++i) s += "SP" + std::to_string(1 + i % 6) + ";PU" + std::to_string(i * 508) + ",0;PD" + std::to_string(i * 508) + ",5080;";
  for (int i = 0; i < 10; ++i) s += "PU" + std::to_string(600 + i * 600) + ",2540;CI" + std::to_string(200 + i * 20) + ";";
  s += "SP1;SI0.3,0.45;PU400,4500;LBPlot at natural size\x03;";
  return s;
}

void NaturalSize(benchmark::State& state, const char* name, const std::string& bytes) {
  SetBackend(std::make_unique<HeadlessBackend>());
  const std::string path = Folder() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  for (auto _ : state) {
    ImageBuffNODE* node = LoadImageBuff(path.c_str(), -1, -1, -1);
    if (!node) {
      state.SkipWithError("the picture was not made");
      break;
    }
    state.counters["width"] = node->m_nWidth;
    state.counters["height"] = node->m_nHeight;
    delete node;
  }
  ResetBackend();
}

// A frame with a diagonal, wide by high in inches (DXF) or plotter units.
std::string DxfFrame(int wide, int high) {
  const std::string w = std::to_string(wide), h = std::to_string(high);
  return "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
         "0\nLWPOLYLINE\n8\n0\n70\n1\n10\n0\n20\n0\n10\n" + w + "\n20\n0\n10\n" + w + "\n20\n" + h +
         "\n10\n0\n20\n" + h + "\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n" + w + "\n21\n" + h +
         "\n0\nENDSEC\n0\nEOF\n";
}
std::string PlotFrame(int wide, int high) {
  const std::string w = std::to_string(wide), h = std::to_string(high);
  return "IN;SP1;PU0,0;PD" + w + ",0," + w + "," + h + ",0," + h + ",0,0;PD" + w + "," + h + ";PU;";
}

void BM_DxfNaturalSize(benchmark::State& state) { NaturalSize(state, "drawing.dxf", DxfDrawing()); }
void BM_HpglNaturalSize(benchmark::State& state) { NaturalSize(state, "plot.plt", HpglPlot()); }
// Drawings far larger than a screen at natural size: 100 by 50 inches, and
// a plot of 100000 by 50000 units (2.5 m).
void BM_LargeDxfNaturalSize(benchmark::State& state) { NaturalSize(state, "large.dxf", DxfFrame(100, 50)); }
void BM_LargePlotNaturalSize(benchmark::State& state) {
  NaturalSize(state, "large.plt", PlotFrame(100000, 50000));
}
// 1.7 KB of blocks nested twelve deep (4^12 lines asked for), and finely
// hatched squares nested six deep.
void BM_DxfNestedBlocks(benchmark::State& state) {
  NaturalSize(state, "nested.dxf", qztest::NestedDxfBlocks(12, "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"));
}
void BM_DxfNestedHatches(benchmark::State& state) {
  NaturalSize(state, "hatched.dxf",
              qztest::NestedDxfBlocks(6, "0\nHATCH\n8\n0\n70\n0\n91\n1\n92\n2\n72\n0\n73\n1\n93\n4\n10\n0\n20\n0\n"
                           "10\n1\n20\n0\n10\n1\n20\n1\n10\n0\n20\n1\n78\n1\n53\n45\n43\n0\n44\n0\n45\n0\n"
                           "46\n0.00001\n79\n0\n"));
}

BENCHMARK(BM_DxfNaturalSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HpglNaturalSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeDxfNaturalSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePlotNaturalSize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfNestedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DxfNestedHatches)->Unit(benchmark::kMillisecond);

}  // namespace
