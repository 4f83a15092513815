// Composition of a whole page per frame: an 800 x 600 page whose backdrop is a
// full-page gradient, with 30 objects over it (solid rectangles and ellipses,
// linear and radial gradients, pattern fills), composed in the view's screen
// image and copied to the window on the headless backend (and the same page
// over a solid backdrop, as ordinary pages have, and over a picture from a
// BMP file, as pages with a background picture have). BM_FrameMemcpy
// copies the same frame's bytes once, the floor any composition stands on.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/player/HeadlessTitle.h"
#include "player/PagePaint.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "shapes/RoundShapes.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

void AddObject(PageNODE* page, WORD classCode, ShapeRECT* shape) {
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = "Shape";
  node->m_nClassCode = classCode;
  node->SetObject(shape);
  node->SetObjectScript(new ObjectSCRIPT);
}

// A folder of this run holding an 800 x 600 BMP file of 24-bit pixels, a
// smooth picture with a grid over it.
std::string BackdropPictureFolder() {
  static const std::string folder = [] {
    const std::string f = std::filesystem::temp_directory_path() / ("qz-page-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(f);
    std::ofstream out(f + "/backdrop.bmp", std::ios::binary);
    auto le = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(v >> (8 * i)));
    };
    const std::uint32_t stride = kWidth * 3, size = stride * kHeight;
    out << "BM";
    le(54 + size, 4), le(0, 4), le(54, 4);
    le(40, 4), le(kWidth, 4), le(kHeight, 4), le(1, 2), le(24, 2), le(0, 4), le(size, 4);
    le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    std::vector<char> row(stride);
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool grid = x % 50 == 0 || y % 50 == 0;
        row[3 * x] = static_cast<char>(grid ? 0 : x * 255 / kWidth);
        row[3 * x + 1] = static_cast<char>(grid ? 0 : y * 255 / kHeight);
        row[3 * x + 2] = static_cast<char>(grid ? 0 : 128);
      }
      out.write(row.data(), stride);
    }
    return f;
  }();
  return folder;
}

// backdropFill: the fill of the backdrop rectangle, or -1 for the picture.
VelmoraDoc* MixedPageTitle(int backdropFill = FILL_LINEAR) {
  PageNODE* page = nullptr;
  VelmoraDoc* doc = NewBenchTitle("Mixed", &page);
  if (backdropFill < 0) {
    doc->m_pTitleScript->MainDir = BackdropPictureFolder().c_str();
    auto* picture = new ShapeIMAGE(0, 0, kWidth, kHeight);
    picture->FileName = "backdrop.bmp";
    picture->DispAttr = 0;
    AddObject(page, static_cast<WORD>(CLS_SHAPEIMAGE), picture);
  } else {
    auto* backdrop = new ShapeRECT(0, 0, kWidth - 1, kHeight - 1);
    backdrop->BrushColor1 = 0x203040;
    backdrop->BrushColor2 = 0xC0D0E0;
    backdrop->PenLineType = 0;
    if (backdrop->Fill) backdrop->Fill->Type = backdropFill;
    AddObject(page, static_cast<WORD>(CLS_SHAPERECT), backdrop);
  }
  for (int i = 0; i < 30; ++i) {
    const int x = 30 + (i % 6) * 125, y = 30 + (i / 6) * 110;
    const bool round = (i % 2) != 0;
    ShapeRECT* shape = round ? new ShapeELLIPSE(x, y, x + 100, y + 90) : new ShapeRECT(x, y, x + 100, y + 90);
    shape->BrushColor1 = 0x2080C0 + i * 0x010203;
    shape->BrushColor2 = 0xF0E020 - i * 0x020103;
    shape->PenLineType = i % 3;
    if (shape->Fill) {
      static const int kFills[5] = {FILL_SOLID, FILL_LINEAR, FILL_RADIAL, FILL_PATTERN, FILL_SQUARE};
      shape->Fill->Type = kFills[i % 5];
      shape->Fill->PatternNo = i % 45;
      shape->Fill->Angle = i * 120000;
    }
    AddObject(page, round ? static_cast<WORD>(CLS_SHAPEELLIPSE) : static_cast<WORD>(CLS_SHAPERECT), shape);
  }
  return doc;
}

void ComposePage(benchmark::State& state, int backdropFill = FILL_LINEAR) {
  HeadlessTITLE title(MixedPageTitle(backdropFill));
  if (title.CountShown([](PlayNODE* n) { return n->GetDrawObject() != nullptr; }) != 31)
    state.SkipWithError("the page's objects are not shown");
  const RECT whole{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    HDC dc = ::GetDC(title.hwnd);
    title.view->PaintRect(dc, whole);
    ::ReleaseDC(title.hwnd, dc);
  }
}

void BM_PageComposition(benchmark::State& state) { ComposePage(state); }
BENCHMARK(BM_PageComposition)->Unit(benchmark::kMicrosecond);

// The same page over a backdrop of one solid colour, as ordinary pages have.
void BM_PageCompositionSolidBackdrop(benchmark::State& state) { ComposePage(state, FILL_SOLID); }
BENCHMARK(BM_PageCompositionSolidBackdrop)->Unit(benchmark::kMicrosecond);

// The same page over a picture at its natural size, from a BMP file.
void BM_PageCompositionPictureBackdrop(benchmark::State& state) { ComposePage(state, -1); }
BENCHMARK(BM_PageCompositionPictureBackdrop)->Unit(benchmark::kMicrosecond);

// The same page with every node composed whole under the nodes drawn after
// it.
void BM_PageCompositionWhole(benchmark::State& state) {
  SetPaintOcclusion(0);
  ComposePage(state);
  SetPaintOcclusion(1);
}
BENCHMARK(BM_PageCompositionWhole)->Unit(benchmark::kMicrosecond);

// The same page repainted in six bands, top to bottom, as damage from
// moving objects is: each band cuts the backdrop and the objects it crosses
// somewhere else.
void BM_PageCompositionBands(benchmark::State& state) {
  HeadlessTITLE title(MixedPageTitle());
  constexpr int kBands = 6;
  for (auto _ : state) {
    HDC dc = ::GetDC(title.hwnd);
    for (int i = 0; i < kBands; ++i)
      title.view->PaintRect(dc, RECT{0, i * kHeight / kBands, kWidth, (i + 1) * kHeight / kBands});
    ::ReleaseDC(title.hwnd, dc);
  }
}
BENCHMARK(BM_PageCompositionBands)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<std::uint32_t> from(static_cast<std::size_t>(kWidth) * kHeight, 0x336699), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
