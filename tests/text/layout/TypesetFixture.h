// A text frame laid out with fixed fake advances: western characters are half
// the size wide, everything from U+3000 on the full size.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/DeviceContext.h"
#include "render/TextState.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/TitleWriter.h"
#include "text/layout/TextFrame.h"
#include "text/layout/Typesetter.h"

namespace qztest {

inline int FakeAdvance(DWORD code, const GlyphSPEC* spec) {
  return code >= 0x3000 ? spec->height : spec->width / 2;
}

class TypesetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLayoutLineStore();
    RegisterShapeClasses();
    RegisterTextClasses();
    g_pTextDefaults = new TarvinDocINFO;
    SetGlyphMetrics(&FakeAdvance, nullptr);
  }
  void TearDown() override {
    frame.reset();
    SetGlyphMetrics(nullptr, nullptr);
    delete g_pTextDefaults;
    g_pTextDefaults = nullptr;
    FreeLayoutLineStore();
  }

  // A frame with its box in pixels and one paragraph per text.
  ShapeTxtFRAME* MakeFrame(int left, int top, int right, int bottom, const std::vector<std::u16string>& paragraphs,
                           const std::u16string& prefix = std::u16string()) {
    frame = std::make_unique<ShapeTxtFRAME>();
    frame->_Left = left * 8;
    frame->_Top = top * 8;
    frame->_Right = right * 8;
    frame->_Bottom = bottom * 8;
    FrameTxtINFO* h = frame->GetTextInfo(1);
    h->m_pText = MakeFrameText(paragraphs, prefix);
    return frame.get();
  }

  void Layout() {
    InitTypesetContext(&context, nullptr, frame->Block);
    LayoutFrameText(&context, frame.get());
  }

  // The text lines of the run, in order.
  std::vector<LayoutLINE> Lines() const {
    std::vector<LayoutLINE> out;
    const LayoutLINE* run = RunRecords(frame->TextInfo()->m_nLayout);
    if (!run) return out;
    for (const LayoutLINE* r = run; r < run + run->Slack; ++r)
      if (r->Kind() == LL_TEXT) out.push_back(*r);
    return out;
  }

  std::unique_ptr<ShapeTxtFRAME> frame;
  TypesetCONTEXT context;
};

// Records the characters a line output draws.
struct RecordingDEVICE : DeviceCONTEXT {
  struct CHAR {
    int x, y;
    DWORD code;
  };
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override { chars.push_back({x, y, code}); }
  std::vector<CHAR> chars;
};

}  // namespace qztest
