// Vertical text frames drawn with installed faces: ideographs, kana and
// full-width forms stand upright in their column, Latin letters and brackets
// lie along it, stops sit in the upper right of their cell, and the ink of
// every glyph stays inside its cell. Each glyph is drawn on its own (the
// device skips the others) so that its ink can be compared with the same
// glyph of a horizontal line; the device both records the calls and draws:
// once through the glyph rasterizer, once through the text hook of a window
// device as the player draws.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "tests/render/fonts/GlyphTestDevice.h"
#include "tests/shapes/ShapeTestDevices.h"
#include "tests/text/formula/FormulaFixture.h"
#include "tests/text/layout/TypesetFixture.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"

namespace {

using qztest::TypesetFixture;

struct CALL {
  DWORD code;
  POINT at;  // the call's point through the transform in force
};

// A device that records every character call and draws only the one picked.
template <class BASE>
struct PickGLYPH : BASE {
  using BASE::BASE;
  void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code) override {
    const WorldXFORM& m = this->world;
    const bool turned = this->transformState != 0;
    const POINT at{turned ? static_cast<LONG>(std::lround(m.m11 * x + m.m21 * y + m.dx)) : x,
                   turned ? static_cast<LONG>(std::lround(m.m12 * x + m.m22 * y + m.dy)) : y};
    calls.push_back({code, at});
    if (pick == seen++) BASE::DrawChar(x, y, code);
  }
  int pick = -1, seen = 0;
  std::vector<CALL> calls;
};

// The ink of one glyph: its box and its pixels inside the box.
struct INK {
  RECT box{-1, -1, -1, -1};
  int w = 0, h = 0;
  std::vector<bool> bits;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && bits[y * w + x]; }
  int Count() const { return static_cast<int>(std::count(bits.begin(), bits.end(), true)); }
};

INK TurnedQuarterClockwise(const INK& in) {
  INK out;
  out.w = in.h;
  out.h = in.w;
  out.bits.assign(static_cast<std::size_t>(out.w) * out.h, false);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) out.bits[x * out.w + (in.h - 1 - y)] = in.At(x, y);
  return out;
}

// Whether two inks are one shape: sizes within two pixels and, laid on each
// other with the best shift of up to two pixels, fewer than a tenth of the
// pixels of either has no pixel of the other within a pixel (edges of thin
// strokes round differently when a glyph is turned).
bool SameShape(const INK& a, const INK& b) {
  if (std::abs(a.w - b.w) > 2 || std::abs(a.h - b.h) > 2) return false;
  auto near = [](const INK& i, int x, int y) {
    for (int v = -1; v <= 1; ++v)
      for (int u = -1; u <= 1; ++u)
        if (i.At(x + u, y + v)) return true;
    return false;
  };
  int best = 1 << 30;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      int missed = 0;
      for (int y = -3; y < std::max(a.h, b.h) + 3; ++y)
        for (int x = -3; x < std::max(a.w, b.w) + 3; ++x) {
          if (a.At(x, y) && !near(b, x + dx, y + dy)) ++missed;
          if (b.At(x + dx, y + dy) && !near(a, x, y)) ++missed;
        }
      best = std::min(best, missed);
    }
  return best * 10 < std::max(a.Count(), b.Count());
}

// How far ink keeps from the four sides of its cell.
struct MARGINS {
  LONG left, top, right, bottom;
};

// How a character stands in a vertical line: Latin letters and digits and
// brackets lie along the column, the others stand upright.
enum class STAND { Upright, Along };

STAND StandOf(DWORD code) {
  return code < 0x2000 || code == 0xFF08 || code == 0xFF09 ? STAND::Along : STAND::Upright;
}

class VerticalGlyphs : public TypesetFixture {
 protected:
  void SetUp() override {
    TypesetFixture::SetUp();
    SetGlyphMetrics(nullptr, nullptr);
    BindCodePageModule(GetCodePage936Module());
    StartFontTable("/nonexistent-font-folder/");
  }
  // The font table with the program's font files of the folder (when there).
  void StartFontTable(const std::string& folder) {
    FreeFontTable();
    InitFontTableWith(folder, FontKEYWORDS{});
    hei = sans = nullptr;
    for (const WinFontRECORD& r : TheFontTable().records) {
      if (std::string(r.displayName) == "WenQuanYi Zen Hei") hei = &r;
      if (std::string(r.displayName) == "Liberation Sans") sans = &r;
    }
  }
  void TearDown() override {
    FreeFontTable();
    ResetCodePageModule();
    TypesetFixture::TearDown();
    GdiResetForTests();
  }
  ParaBLOCK& Format() { return g_pTextDefaults->m_ParaFormats.Find(0)->m_Block; }

  // Draws the frame's text once per glyph into the device and answers each
  // glyph's call and ink (skipping spaces). clear and at reach the pixels.
  template <class DC, class CLEAR, class AT>
  std::vector<std::pair<CALL, INK>> Glyphs(DC& dc, int w, int h, CLEAR clear, AT at) {
    std::vector<std::pair<CALL, INK>> out;
    auto draw = [&](int pick) {
      clear();
      dc.pick = pick;
      dc.seen = 0;
      dc.calls.clear();
      frame->Draw(&dc, 0, 1);
    };
    draw(-1);
    std::vector<std::uint32_t> base(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) base[static_cast<std::size_t>(y) * w + x] = at(x, y);
    const int count = static_cast<int>(dc.calls.size());
    for (int i = 0; i < count; ++i) {
      draw(i);
      const auto call = dc.calls[static_cast<std::size_t>(i)];
      INK ink;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (at(x, y) != base[static_cast<std::size_t>(y) * w + x]) {
            if (ink.box.left < 0 || x < ink.box.left) ink.box.left = x;
            if (ink.box.top < 0) ink.box.top = y;
            ink.box.right = std::max<LONG>(ink.box.right, x);
            ink.box.bottom = y;
          }
      if (ink.box.left >= 0) {
        ink.w = ink.box.right - ink.box.left + 1;
        ink.h = ink.box.bottom - ink.box.top + 1;
        ink.bits.assign(static_cast<std::size_t>(ink.w) * ink.h, false);
        for (int y = 0; y < ink.h; ++y)
          for (int x = 0; x < ink.w; ++x)
            ink.bits[static_cast<std::size_t>(y) * ink.w + x] =
                at(ink.box.left + x, ink.box.top + y) !=
                base[static_cast<std::size_t>(ink.box.top + y) * w + ink.box.left + x];
      }
      out.push_back({call, ink});
    }
    return out;
  }

  const WinFontRECORD* hei = nullptr;
  const WinFontRECORD* sans = nullptr;
};

TEST_F(VerticalGlyphs, UprightCharactersStandInTheColumnAndLatinLiesAlongIt) {
  if (!hei || !sans) GTEST_SKIP() << "WenQuanYi Zen Hei and Liberation Sans are needed";
  // Ideographs, kana, a full-width letter, a Latin run, stops and brackets;
  // the second paragraph makes a second column.
  const std::u16string text = u"\u516C\u5F0F\u3001\u304B\u5E74Qz9\uFF08\u6839\uFF21\u3002";
  // Ideographs from an installed face, or from the program's own font files
  // (built into the program folder) with the rest from installed faces.
  const std::string ownFonts = std::string(QZ_BINARY_DIR) + "/bin/font/";
  struct CASE {
    int size, left, top;
    bool own;
  } cases[] = {{28, 37, 23, false}, {41, 113, 61, false}, {56, 9, 140, false}, {33, 71, 17, true}};
  for (const CASE& c : cases)
    for (const bool hooked : {false, true}) {
      SCOPED_TRACE(testing::Message() << "size " << c.size << " at " << c.left << "," << c.top
                                      << (hooked ? " through the text hook" : " through the rasterizer")
                                      << (c.own ? " with the program's fonts" : ""));
      if (c.own) {
        if (!std::filesystem::exists(ownFonts + "cjkss.vct")) continue;
        StartFontTable(ownFonts);
        ASSERT_NE(hei, nullptr);
        ASSERT_NE(sans, nullptr);
      }
      const DWORD ideographs = c.own ? 0x40500000u : hei->fontId;
      Format().FontId = ideographs;
      Format().WesternFontId = sans->fontId;
      Format().BaseSize = c.size;
      const int across = 6 * c.size, along = 15 * c.size;
      const int w = c.left + std::max(across, along) + 20, h = c.top + along + 20;
      auto run = [&](bool vertical) {
        if (vertical) MakeFrame(c.left, c.top, c.left + across, c.top + along, {text, text});
        else MakeFrame(c.left, c.top, c.left + along, c.top + across, {text});
        if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
        if (hooked) {
          TestSurfaceDC<PickGLYPH<WinDC>> s(w, h);
          return Glyphs(
              *s.dc, w, h, [&] { std::fill(s.surface.pixels.begin(), s.surface.pixels.end(), 0xFFFFFFu); },
              [&](int x, int y) { return s.Px(x, y); });
        }
        PickGLYPH<GlyphDC> dc(w, h);
        dc.mappingActive = 1;
        return Glyphs(dc, w, h, [&] { dc.Clear(); }, [&](int x, int y) { return dc.At(x, y); });
      };
      const auto flat = run(false);
      const auto down = run(true);
      ASSERT_EQ(down.size(), 2 * text.size());
      GlyphSPEC spec;
      spec.width = spec.height = c.size;
      spec.font = ideographs;
      spec.westernFont = sans->fontId;
      spec.layoutMode = static_cast<std::uint8_t>(Format().PunctMode);
      int columns = 0;
      for (std::size_t i = 0; i < down.size(); ++i) {
        const auto& [call, ink] = down[i];
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << call.code);
        ASSERT_GE(ink.box.left, 0) << "the glyph was drawn";
        if (i > 0 && call.at.x < down[i - 1].first.at.x - c.size / 2) ++columns;
        // The same glyph in the horizontal line, and how far its ink keeps
        // from the sides of its cell there (the face sets some glyphs a
        // little below the em box).
        const std::pair<CALL, INK>* same = nullptr;
        for (const auto& g : flat)
          if (g.first.code == call.code) same = &g;
        ASSERT_NE(same, nullptr);
        const INK& upright = same->second;
        spec.orientation = 0;
        const int advance = GetCharAdvance(call.code, &spec);
        const MARGINS inRow{upright.box.left - same->first.at.x, upright.box.top - same->first.at.y,
                             same->first.at.x + advance - 1 - upright.box.right,
                             same->first.at.y + c.size - 1 - upright.box.bottom};
        // In the column the cell runs across from the call's point leftwards
        // and along it downwards by the character's advance.
        spec.orientation = 1;
        const RECT cell{call.at.x - c.size + 1, call.at.y, call.at.x,
                        call.at.y + GetCharAdvance(call.code, &spec) - 1};
        const MARGINS in{ink.box.left - cell.left, ink.box.top - cell.top, cell.right - ink.box.right,
                         cell.bottom - ink.box.bottom};
        // Stops and kana take their vertical forms' offsets (along, across).
        // Installed faces take no others; the program's fonts have taken
        // those of compressed punctuation in the horizontal line already.
        std::int32_t adjust[2], flatAdjust[2] = {0, 0};
        GetPunctuationAdjust(call.code, &spec, adjust);
        if (c.own) {
          spec.orientation = 0;
          GetPunctuationAdjust(call.code, &spec, flatAdjust);
          spec.orientation = 1;
        }
        const LONG a0 = (adjust[0] - flatAdjust[0]) * c.size / 65536, a1 = (adjust[1] - flatAdjust[1]) * c.size / 65536;
        // A round stop looks the same either way.
        const bool symmetric = SameShape(upright, TurnedQuarterClockwise(upright));
        if (StandOf(call.code) == STAND::Upright) {
          EXPECT_TRUE(SameShape(ink, upright)) << "upright";
          if (!symmetric) {
            EXPECT_FALSE(SameShape(ink, TurnedQuarterClockwise(upright))) << "not on its side";
          }
          // Where it stands in its cell: as in the horizontal line (so
          // centred across the column), moved by its form's offsets. Kana
          // and the full-width forms that take no offsets are moved down the
          // column so that their ink lies inside their em (the face may set
          // them lower or higher in the line): the point drawn at moves with
          // them, and their place along the column is measured on the played
          // page, against the em of each character.
          const bool inEm = ((call.code >= 0x3041 && call.code <= 0x30FF) ||
                             (call.code >= 0xFF01 && call.code <= 0xFF5E)) &&
                            GetCharClassFlags(call.code) == 0;
          EXPECT_NEAR(in.left, inRow.left + a0, 2);
          EXPECT_GE(in.right, std::min<LONG>(inRow.right, 0) - 2);
          if (!inEm) {
            EXPECT_NEAR(in.top, inRow.top + a1, 2);
            EXPECT_GE(in.bottom, std::min<LONG>(inRow.bottom, 0) - 2);
          }
        } else {
          EXPECT_TRUE(SameShape(ink, TurnedQuarterClockwise(upright))) << "turned a quarter clockwise";
          if (!symmetric) {
            EXPECT_FALSE(SameShape(ink, upright)) << "not upright";
          }
          // Its foot faces the left of the column, its start the top.
          EXPECT_NEAR(in.top, inRow.left + a0, 2);
          EXPECT_NEAR(in.right, inRow.top + a1, 2);
          EXPECT_GE(in.left, std::min<LONG>(inRow.bottom, 0) - 2);
          EXPECT_GE(in.bottom, std::min<LONG>(inRow.right, 0) - 2);
        }
      }
      EXPECT_EQ(columns, 1) << "the second paragraph stands in a column to the left";
    }
}

// A formula in a vertical line is the formula of a horizontal line turned a
// quarter clockwise with its column: letters, digits, scripts, rules and the
// radical sign all turn together, none of them upside down or apart.
TEST_F(VerticalGlyphs, FormulasTurnWithTheirColumn) {
  if (!sans) GTEST_SKIP() << "Liberation Sans is needed";
  Format().WesternFontId = sans->fontId;
  Format().BaseSize = 30;
  for (const char16_t* source : {u"\\sqrt{x+1}", u"a^2+b_1", u"\\frac{7}{y+2}"}) {
    SCOPED_TRACE(testing::Message() << std::string(source, source + std::char_traits<char16_t>::length(source)));
    INK inks[2];
    for (const bool vertical : {false, true}) {
      MakeFrame(40, 30, 340, 330, {qztest::FormulaField(source)});
      if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
      Layout();
      GlyphDC dc(400, 400);
      dc.mappingActive = 1;
      context.Device = &dc;
      DrawFrameText(&context, frame.get());
      context.Device = nullptr;
      INK& ink = inks[vertical];
      const RECT box = dc.InkBox(0x000000);
      ASSERT_GE(box.left, 0) << "the formula was drawn";
      ink.box = box;
      ink.w = box.right - box.left + 1;
      ink.h = box.bottom - box.top + 1;
      ink.bits.assign(static_cast<std::size_t>(ink.w) * ink.h, false);
      for (int y = 0; y < ink.h; ++y)
        for (int x = 0; x < ink.w; ++x)
          ink.bits[static_cast<std::size_t>(y) * ink.w + x] = dc.At(box.left + x, box.top + y) == 0x000000u;
    }
    EXPECT_TRUE(SameShape(inks[1], TurnedQuarterClockwise(inks[0])));
    EXPECT_FALSE(SameShape(inks[1], inks[0]));
  }
}

}  // namespace

namespace {

// Text of installed faces drawn through a window device's text hook keeps
// inside the frame's text clip like the rasterized text: a word too long for
// its frame is cut 2 pixels inside the frame's sides (where the lines start)
// and at its foot.
TEST_F(VerticalGlyphs, HookedTextKeepsInsideTheFrame) {
  if (!sans) GTEST_SKIP() << "Liberation Sans is needed";
  Format().FontId = sans->fontId;
  Format().WesternFontId = sans->fontId;
  Format().BaseSize = 30;
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    const RECT box{23, 17, 143, 97};
    const int w = 260, h = 260;
    MakeFrame(box.left, box.top, box.right, box.bottom,
              {u"WWWWWWWWWWWWWWWWWWWW", u"MMMMMMMM MMMMMMMM MMMMMMMM", u"HHHH HHHH HHHH HHHH"});
    if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
    TestSurfaceDC<WinDC> s(w, h);
    std::fill(s.surface.pixels.begin(), s.surface.pixels.end(), 0xFFFFFFu);
    frame->Draw(s.dc.get(), 0, 1);
    RECT clip = box;
    if (vertical) {
      clip.top += 2;
      clip.bottom -= 2;
    } else {
      clip.left += 2;
      clip.right -= 2;
    }
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (s.Px(x, y) == 0xFFFFFFu) continue;
        // The frame's own border.
        const bool edge = ((x == box.left || x == box.right - 1 || x == box.right) && y >= box.top && y <= box.bottom) ||
                          ((y == box.top || y == box.bottom - 1 || y == box.bottom) && x >= box.left && x <= box.right);
        if (edge) continue;
        const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        (in ? inside : outside)++;
      }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
