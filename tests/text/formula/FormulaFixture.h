// A formula engine set up over a typesetter status with fixed advances
// (western characters half the em width wide), and a device that records
// what the formula draws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/DeviceContext.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"

namespace qztest {

// Codes from 0x3000 up advance by the full height, the rest by half the width with the fraction
// dropped. At 256 by 256, 'x' gives 128 and 0x4E00 gives 256.
inline int HalfWidthAdvance(DWORD code, const GlyphSPEC* spec) {
  return code >= 0x3000 ? spec->height : spec->width / 2;
}

// {20, 7200, placement, three packed numbers, 22, source, 21}
inline std::u16string FormulaField(const std::u16string& source, WORD placement = 32, int a = 0, int w = 0,
                                   int d = 0) {
  // Ten zero units make the whole header at once: the three words, six units of packed numbers
  // from index 3 and the separator at index 9, so the source starts at index 10.
  std::u16string f(10, u'\0');
  f[0] = TE_FIELD;
  f[1] = 7200;
  f[2] = placement;
  const int n[3] = {a, w, d};
  PackNumbers(reinterpret_cast<WCHAR*>(&f[3]), n, 3);
  f[9] = TE_SEPARATOR;
  f += source;
  f += static_cast<char16_t>(TE_CLOSE);
  return f;
}

// Signed numbers packed two units each, as field headers hold them.
inline std::u16string Packed(std::initializer_list<int> numbers) {
  // PackNumbers writes in place, so the string gets its final length first; nine numbers need 18
  // units.
  std::u16string u(2 * numbers.size(), u'\0');
  PackNumbers(reinterpret_cast<WCHAR*>(u.data()), numbers.begin(), static_cast<int>(numbers.size()));
  return u;
}

// {20, 19504, placement, nine numbers, 22, name, 21}
inline std::u16string PictureField(int kind, int ratio, int w, int h, int gl, int gt, int gr, int gb,
                                   const std::u16string& name, WORD placement = 32) {
  std::u16string f{TE_FIELD, kFieldPicture, static_cast<char16_t>(placement)};
  // The nine numbers fill indexes 3 to 20, which puts the separator at 21 and the name at 22.
  f += Packed({kind, ratio, w, h, gl, gt, gr, gb, 16384});
  f += static_cast<char16_t>(TE_SEPARATOR);
  f += name;
  f += static_cast<char16_t>(TE_CLOSE);
  return f;
}

// {20, 6720, scale, width ratio, tracking, 22, text, 21}
inline std::u16string TextField(const std::u16string& text, int scale = 0, int ratio = 0, int tracking = 0) {
  std::u16string f{TE_FIELD, kFieldText};
  // No placement word comes before the numbers here: they start at index 2 and the separator lands
  // at 8.
  f += Packed({scale, ratio, tracking});
  f += static_cast<char16_t>(TE_SEPARATOR);
  f += text;
  f += static_cast<char16_t>(TE_CLOSE);
  return f;
}

// Each drawing override appends to a list and paints nothing. The lists are not emptied between
// draws, so a test that draws twice must clear them or count both passes.
struct RecordingFormulaDEVICE : DeviceCONTEXT {
  struct CHAR {
    int x, y;
    DWORD code;
    int w, h;
    DWORD colour;
    WorldXFORM world;  // the transform in force (identity when none)
    BYTE orientation;
  };
  struct STROKE {
    std::vector<POINT> points;
    int width;
    DWORD colour;
    WorldXFORM world;
  };
  WorldXFORM World() const {
    WorldXFORM w;
    GetWorldTransform(&w);
    return w;
  }
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override {
    // The size, colour and orientation are not arguments: they are read from the device as it
    // stands at this call, so they must be set before the character is drawn.
    chars.push_back({x, y, code, text.width, text.height, colourSlots[0], World(), text.orientation});
  }
  void StrokePolyline(const POINT* p, const std::uint8_t*, std::int32_t n, std::int32_t width, std::uint32_t, int,
                      std::uint32_t colour, int) override {
    // The points are copied because the record outlives the call that lent the array.
    strokes.push_back({std::vector<POINT>(p, p + n), width, colour, World()});
  }
  void DrawWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t width,
                    const std::int32_t*, std::uint32_t, int, std::uint32_t colour) override {
    strokes.push_back({{POINT{x1, y1}, POINT{x2, y2}}, width, colour, World()});
  }
  void FillPolygon(const POINT* p, const std::uint8_t*, std::int32_t n, int, std::uint32_t colour, int) override {
    fills.push_back({std::vector<POINT>(p, p + n), 0, colour, World()});
  }
  void DrawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t, std::int32_t,
                std::uint32_t, int, std::uint32_t, int, int, std::uint32_t fillColour) override {
    rects.push_back({{POINT{x1, y1}, POINT{x2, y2}}, 0, fillColour, World()});
  }
  std::vector<CHAR> chars;
  std::vector<STROKE> strokes, fills, rects;
};

class FormulaFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGlyphMetrics(&HalfWidthAdvance, nullptr);
    status.Width = 256;
    status.Size = 256;
    status.Para.BaseSize = 256;
    status.Cur.Fmt.BaseSize = 256;
    status.FontId = 0x40500000;
    status.WesternFontId = 0x05FF0D2A;
    status.PunctMode = 0;
  }
  // The glyph functions are set outside this object, so without this reset a later test would
  // still measure with them.
  void TearDown() override { SetGlyphMetrics(nullptr, nullptr); }

  struct MEASURE {
    int v, a, d;
  };
  MEASURE Measure(const std::u16string& source) {
    // Kept in a member so that the units stay readable after the call; the next Measure or Draw
    // replaces them.
    field = FormulaField(source);
    MEASURE m{};
    const WCHAR* f = reinterpret_cast<const WCHAR*>(field.data());
    m.v = MeasureFormulaField(status, f, f + field.size(), &m.a, &m.d);
    return m;
  }
  int Draw(const std::u16string& source, int x = 0, int y = 0) {
    field = FormulaField(source);
    TypesetCONTEXT ctx;
    ctx.Device = &device;
    const WCHAR* f = reinterpret_cast<const WCHAR*>(field.data());
    // The result is the x where the formula ends: 'x' drawn at 10 gives 10 + 128 = 138.
    return DrawFormulaField(&ctx, status, x, y, 0, f, f + field.size());
  }

  TypesetSTATUS status;
  std::u16string field;
  RecordingFormulaDEVICE device;
};

}  // namespace qztest
