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

// Records the characters, lines and marks a line output draws.
struct RecordingDEVICE : DeviceCONTEXT {
  struct CHAR {
    int x, y;
    DWORD code;
    int height;        // the text size in force
    WorldXFORM world;  // the transform in force
    std::uint32_t colour;  // colour slot 0 in force
  };
  struct STROKE {
    std::vector<POINT> points;
    std::vector<std::uint8_t> kinds;
    int width;
    std::uint32_t colour;
    int closed;
    bool dashed;
  };
  struct ELLIPSE {
    int x1, y1, x2, y2;
    std::uint32_t colour;
  };
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override {
    chars.push_back({x, y, code, text.height, world, colourSlots[0]});
  }
  void StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count, std::int32_t width,
                      std::uint32_t, int, std::uint32_t colour, int closed) override {
    strokes.push_back({std::vector<POINT>(points, points + count), std::vector<std::uint8_t>(kinds, kinds + count),
                       width, colour, closed, false});
  }
  void DrawWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t width,
                    const std::int32_t* dashes, std::uint32_t, int, std::uint32_t colour) override {
    strokes.push_back({{{x1, y1}, {x2, y2}}, {6, 2}, width, colour, 0, dashes != nullptr});
  }
  void FillEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int,
                   std::uint32_t colour) override {
    ellipses.push_back({x1, y1, x2, y2, colour});
  }
  std::vector<CHAR> chars;
  std::vector<STROKE> strokes;
  std::vector<ELLIPSE> ellipses;
};

// A format switch as MakeFormatCode writes it.
inline std::u16string FormatCode(DWORD kind, int value, std::intptr_t extra = 0) {
  WCHAR units[16];
  const int n = MakeFormatCode(units, kind, value, extra);
  return std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
}

}  // namespace qztest
