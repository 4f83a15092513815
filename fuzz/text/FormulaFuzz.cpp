// Fuzzes the formula engine: the input (pairs of bytes as UTF-16 units, or
// single bytes when the first byte is even) becomes the source of a formula
// field that is measured, measured again as the line filler would, and drawn
// into a device that draws nothing.
#include <cstdint>
#include <vector>

#include "render/DeviceContext.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"

namespace {

struct NullDEVICE : DeviceCONTEXT {
  void DrawChar(std::int32_t, std::int32_t, std::uint32_t) override {}
  void StrokePolyline(const POINT*, const std::uint8_t*, std::int32_t, std::int32_t, std::uint32_t, int,
                      std::uint32_t, int) override {}
  void DrawWideLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, const std::int32_t*,
                    std::uint32_t, int, std::uint32_t) override {}
  void FillPolygon(const POINT*, const std::uint8_t*, std::int32_t, int, std::uint32_t, int) override {}
};

int Advance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->height : spec->width / 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  SetGlyphMetrics(&Advance, nullptr);
  std::vector<WCHAR> source;
  const bool wide = (data[0] & 1) != 0;
  for (std::size_t i = 1; i < size;) {
    WCHAR u;
    if (wide && i + 1 < size) {
      u = static_cast<WCHAR>(data[i] | data[i + 1] << 8);
      i += 2;
    } else {
      u = data[i++];
    }
    // The field's content holds no unit that would end or open an element.
    if (u >= 32) source.push_back(u);
  }
  TechObjINFO info;
  info.SetText(source.data(), static_cast<int>(source.size()));
  std::vector<WCHAR> field(source.size() + 11);
  MakeFormulaField(field.data(), info);
  TypesetSTATUS status;
  status.Width = 16 + data[0] % 64;
  status.Size = 16 + data[0] % 48;
  status.Orientation = data[0] & 2 ? 1 : 0;
  int a = 0, d = 0;
  MeasureFormulaField(status, field.data(), field.data() + field.size(), &a, &d);
  InlineMEASURE m;
  MeasureInlineElement(field.data(), field.data() + field.size(), status, 1, &m);
  NullDEVICE device;
  TypesetCONTEXT ctx;
  ctx.Device = &device;
  DrawFormulaField(&ctx, status, 0, 0, 100, field.data(), field.data() + field.size());
  SetGlyphMetrics(nullptr, nullptr);
  return 0;
}
