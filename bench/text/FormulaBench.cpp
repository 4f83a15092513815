// Formulas measured and drawn per second: a field of fractions, scripts,
// roots and a matrix, with fixed advances and a device that draws nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "render/DeviceContext.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"

namespace {

// Both benchmarks install Advance as the glyph metrics, build the formula field once and time only
// the measuring or the drawing of it. Advance reads no font: for a spec 32 wide and 32 high, a
// code below 0x3000 advances 16 and one from there up 32. Each benchmark sets the metrics back to
// null when its loop ends.
int Advance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->height : spec->width / 2; }

// Empty overrides take the characters and lines, so these calls cost the drawing benchmark no
// pixel work.
struct NullDEVICE : DeviceCONTEXT {
  void DrawChar(std::int32_t, std::int32_t, std::uint32_t) override {}
  void StrokePolyline(const POINT*, const std::uint8_t*, std::int32_t, std::int32_t, std::uint32_t, int,
                      std::uint32_t, int) override {}
  void DrawWideLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::int32_t*,
                    std::uint32_t, int, std::uint32_t) override {}
};

std::vector<WCHAR> Field() {
  const std::u16string source =
      u"\\sum_{i=1}^{n} \\frac{a_i^2+b_i^2}{\\sqrt{x_i^2+1}} = \\left( \\matrix{a & b \\cr c & d} \\right)"
      u"\\int_0^1 f(x)\\,dx";
  TechObjINFO info;
  info.SetText(reinterpret_cast<const WCHAR*>(source.data()), static_cast<int>(source.size()));
  // MakeFormulaField receives no buffer length, so the vector must have its full size beforehand;
  // callers then treat the whole of it as the field.
  std::vector<WCHAR> f(source.size() + 11);
  MakeFormulaField(f.data(), info);
  return f;
}

void MeasureFormulas(benchmark::State& state) {
  SetGlyphMetrics(&Advance, nullptr);
  const std::vector<WCHAR> field = Field();
  TypesetSTATUS status;
  status.Width = status.Size = 32;
  for (auto _ : state) {
    int a = 0, d = 0;
    benchmark::DoNotOptimize(MeasureFormulaField(status, field.data(), field.data() + field.size(), &a, &d));
  }
  // One formula per iteration, so the rate reads as formulas per second.
  state.SetItemsProcessed(state.iterations());
  SetGlyphMetrics(nullptr, nullptr);
}
BENCHMARK(MeasureFormulas);

void DrawFormulas(benchmark::State& state) {
  SetGlyphMetrics(&Advance, nullptr);
  const std::vector<WCHAR> field = Field();
  TypesetSTATUS status;
  status.Width = status.Size = 32;
  NullDEVICE device;
  TypesetCONTEXT ctx;
  // The context is given only a pointer; the device is declared before it and so outlives it.
  ctx.Device = &device;
  for (auto _ : state)
    benchmark::DoNotOptimize(DrawFormulaField(&ctx, status, 0, 0, 40, field.data(), field.data() + field.size()));
  state.SetItemsProcessed(state.iterations());
  SetGlyphMetrics(nullptr, nullptr);
}
BENCHMARK(DrawFormulas);

}  // namespace
