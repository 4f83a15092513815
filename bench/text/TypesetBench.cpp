// Lines laid out per second: a frame of mixed Latin and Chinese paragraphs
// laid out again and again with fixed advances (the glyph engine is measured
// by the font benchmarks).
#include <benchmark/benchmark.h>

#include <string>

#include "render/TextState.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"

namespace {

// A single frame is filled once with paragraphs and then laid out afresh in every iteration. The
// line store, the text defaults and the glyph metrics are shared state, set up before the frame
// exists and taken down in reverse order after it is gone. Advance gives codes from 0x3000 up the
// full height and others half the width, without a font.
int Advance(DWORD code, const GlyphSPEC* spec) { return code >= 0x3000 ? spec->height : spec->width / 2; }

void LayoutLines(benchmark::State& state) {
  InitLayoutLineStore();
  g_pTextDefaults = new TarvinDocINFO;
  SetGlyphMetrics(&Advance, nullptr);
  {
    ShapeTxtFRAME frame(0, 0, 400, 4000);
    FrameTxtINFO* holder = frame.GetTextInfo(1);
    holder->m_pText = new StringINFO;
    auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.AddNew());
    const std::u16string latin =
        u"Text frames lay rich text out in lines: pair spacing, justification and breaks follow the "
        u"character classes, and long lines wrap inside the frame. ";
    const std::u16string chinese = u"\u4E2D\u6587\u6392\u7248\uFF1A\u6C49\u5B57\u4E0E\u62FC\u97F3\u3002";
    for (int i = 0; i < 40; ++i) {
      // Even paragraphs hold 44 Chinese characters, odd ones the Latin text twice, which makes 20
      // of each kind.
      const std::u16string text = i % 2 ? latin + latin : chinese + chinese + chinese + chinese;
      auto* p = static_cast<ParaGRAPH*>(section->m_Paragraphs.AddNew());
      p->SetContent(nullptr, 0, reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
    }
    TypesetCONTEXT context;
    InitTypesetContext(&context, nullptr, frame.Block);
    long lines = 0;
    for (auto _ : state) {
      // Drops the previous iteration's layout first, so that the call below has the text to lay
      // out again.
      frame.DropLayout();
      LayoutFrameText(&context, &frame);
      lines += frame.TotalLines;
    }
    // kIsRate divides the summed lines by the elapsed time.
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  }
  SetGlyphMetrics(nullptr, nullptr);
  delete g_pTextDefaults;
  g_pTextDefaults = nullptr;
  FreeLayoutLineStore();
}
BENCHMARK(LayoutLines)->Unit(benchmark::kMicrosecond);

}  // namespace
