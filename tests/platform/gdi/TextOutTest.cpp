// Text output: pixels land in the text colour inside the text's cell and
// nowhere else, backgrounds, alignment, clipping, advance arrays, the
// current position, rotation, underlines and grey-level rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "platform/gdi/Gdi.h"

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kRed = 0xFF0000;   // as stored: 0x00RRGGBB
constexpr std::uint32_t kBlue = 0x0000FF;

// Each test starts with a white 240x120 surface, red text and a blue background colour in
// transparent mode. A pixel's value therefore tells what painted it: red is ink, blue is cell
// background and white is untouched.
class GdiText : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.Resize(240, 120);
    std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
    dc = GdiCreateSurfaceDC(&surface);
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
  }
  void TearDown() override { GdiResetForTests(); }

  // Selects a new font and deletes the one it replaces, in that order, because a font must not be
  // deleted while a DC holds it. A negative height sets the em size rather than the cell height,
  // and escapement is in tenths of a degree.
  void Use(const char* face, int height, DWORD quality = DEFAULT_QUALITY, int escapement = 0,
           DWORD underline = 0) {
    HFONT f = CreateFontA(height, 0, escapement, 0, FW_NORMAL, 0, underline, 0, DEFAULT_CHARSET,
                          0, 0, quality, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    // On the first call the DC still holds the stock font, which does not belong to the test.
    if (old != GetStockObject(SYSTEM_FONT)) DeleteObject(old);
  }

  // Box of the pixels that are no longer white (empty when none).
  RECT Changed() const {
    // Starts inside out, so the first changed pixel sets all four edges. A lone pixel at (30,40)
    // gives 30,40 to 31,41, with right and bottom exclusive.
    RECT r{surface.width, surface.height, 0, 0};
    for (int y = 0; y < surface.height; ++y)
      for (int x = 0; x < surface.width; ++x)
        if (surface.Row(y)[x] != kWhite) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    // With no changed pixel left is still the surface width and right is 0; this turns that into a
    // plain empty box.
    if (r.left >= r.right) r = RECT{0, 0, 0, 0};
    return r;
  }
  std::set<std::uint32_t> Colours() const {
    return std::set<std::uint32_t>(surface.pixels.begin(), surface.pixels.end());
  }
  // Shared edges count as inside. The empty box from Changed() sits at 0,0, so it fails against an
  // outer box that starts further in, and text that drew nothing is noticed.
  static bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }

  GdiSurface surface;
  HDC dc = nullptr;
};

TEST_F(GdiText, TextLandsInTheTextColourWithinItsExtent) {
  struct Case {
    const char* face;
    const char* text;
  };
  for (const Case& c : {Case{"Arial", "Hello, World"}, Case{"SimSun", "\xD6\xD0\xCE\xC4\xD7\xD6"},
                        Case{"DejaVu Sans", "Mixed \xD6\xD0 text"}}) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
    Use(c.face, -20);
    // The length is in bytes, so a two-byte character counts as two.
    int n = static_cast<int>(std::strlen(c.text));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, c.text, n, &size));
    ASSERT_TRUE(TextOutA(dc, 10, 20, c.text, n));
    RECT changed = Changed();
    // Containment alone would pass with a single dot of ink, so the ink must also span more than
    // half of the extent.
    EXPECT_GT(changed.right - changed.left, size.cx / 2) << c.face;
    EXPECT_TRUE(Inside(changed, RECT{10, 20, 10 + size.cx, 20 + size.cy}))
        << c.face << ": " << changed.left << "," << changed.top << "," << changed.right << ","
        << changed.bottom << " extent " << size.cx << "x" << size.cy;
    // Exactly two colours means that no blended edge pixels and no background were painted.
    EXPECT_EQ(Colours(), (std::set<std::uint32_t>{kWhite, kRed})) << c.face;
  }
}

TEST_F(GdiText, OpaqueBackgroundFillsExactlyTheCell) {
  Use("Arial", -20);
  SetBkMode(dc, OPAQUE);
  SIZE size{};
  GetTextExtentPoint32A(dc, "Text", 4, &size);
  TextOutA(dc, 30, 40, "Text", 4);
  RECT changed = Changed();
  // In opaque mode the background fills the whole cell, so the changed box can be compared exactly
  // instead of merely contained.
  EXPECT_EQ(changed.left, 30);
  EXPECT_EQ(changed.top, 40);
  EXPECT_EQ(changed.right, 30 + size.cx);
  EXPECT_EQ(changed.bottom, 40 + size.cy);
  EXPECT_EQ(Colours(), (std::set<std::uint32_t>{kWhite, kRed, kBlue}));
}

TEST_F(GdiText, AlignmentMovesTheCellAroundTheReferencePoint) {
  Use("Arial", -20);
  SetBkMode(dc, OPAQUE);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SIZE size{};
  GetTextExtentPoint32A(dc, "Align", 5, &size);
  struct Case {
    UINT align;
    RECT want;
  };
  const int x = 120, y = 60;
  // The centred case adds the full width to the left edge because halving rounds down: a width of
  // 41 runs from 100 to 141, where x + 41 / 2 would stop at 140. For TA_BASELINE, y is the
  // baseline, with the ascent above it and the descent below.
  const Case cases[] = {
      {TA_LEFT | TA_TOP, {x, y, x + size.cx, y + size.cy}},
      {TA_RIGHT | TA_TOP, {x - size.cx, y, x, y + size.cy}},
      {TA_CENTER | TA_TOP, {x - size.cx / 2, y, x - size.cx / 2 + size.cx, y + size.cy}},
      {TA_LEFT | TA_BASELINE, {x, y - tm.tmAscent, x + size.cx, y + tm.tmDescent}},
      {TA_RIGHT | TA_BOTTOM, {x - size.cx, y - size.cy, x, y}},
  };
  for (const Case& c : cases) {
    std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
    SetTextAlign(dc, c.align);
    TextOutA(dc, x, y, "Align", 5);
    RECT got = Changed();
    EXPECT_TRUE(EqualRect(&got, &c.want))
        << c.align << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST_F(GdiText, UpdateCurrentPositionAdvancesByTheExtent) {
  Use("Arial", -20);
  // From here text starts at the DC's current position and moves it on by the text's width,
  // leaving y alone.
  SetTextAlign(dc, TA_UPDATECP);
  MoveToEx(dc, 5, 10, nullptr);
  SIZE a{}, b{};
  GetTextExtentPoint32A(dc, "ab", 2, &a);
  GetTextExtentPoint32A(dc, "cd", 2, &b);
  TextOutA(dc, 100, 100, "ab", 2);  // the given point is ignored
  POINT pos{};
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.x, 5 + a.cx);
  EXPECT_EQ(pos.y, 10);
  TextOutA(dc, 0, 0, "cd", 2);
  GetCurrentPositionEx(dc, &pos);
  EXPECT_EQ(pos.x, 5 + a.cx + b.cx);
  RECT changed = Changed();
  // Had either call used its own point, ink would lie outside this strip, which begins at the
  // position set by MoveToEx.
  EXPECT_TRUE(Inside(changed, RECT{5, 10, 5 + a.cx + b.cx, 10 + a.cy}));
}

TEST_F(GdiText, ExtTextOutClipsFillsAndSpacesByTheAdvanceArray) {
  Use("Arial", -20);
  RECT rect{20, 20, 40, 30};
  // ETO_OPAQUE without text fills the rectangle alone.
  ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, "", 0, nullptr));
  RECT got = Changed();
  EXPECT_TRUE(EqualRect(&got, &rect));
  // Clipped text stays inside its rectangle.
  std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
  SetBkMode(dc, OPAQUE);
  // The text starts 10 pixels left of the rectangle and 5 above it, so both the glyphs and their
  // background have to be cut at the left and top edges.
  ASSERT_TRUE(ExtTextOutA(dc, 10, 15, ETO_CLIPPED, &rect, "WWWW", 4, nullptr));
  got = Changed();
  EXPECT_TRUE(Inside(got, rect));
  EXPECT_FALSE(IsRectEmpty(&got));
  // Advances: 'l' every 40 pixels; a two-byte character takes the sum of its
  // two entries.
  std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
  SetBkMode(dc, TRANSPARENT);
  const INT dx[] = {40, 40, 40};
  // The three origins are 10, 50 and 90, whatever the font's own width for the letter.
  ASSERT_TRUE(ExtTextOutA(dc, 10, 10, 0, nullptr, "lll", 3, dx));
  std::set<int> columns;
  for (int x = 0; x < surface.width; ++x)
    for (int y = 0; y < surface.height; ++y)
      if (surface.Row(y)[x] == kRed) columns.insert(x);
  ASSERT_FALSE(columns.empty());
  // The glyph may start a little right of its origin, so the spacing is measured from the first
  // inked column. Identical glyphs must repeat exactly 40 and 80 columns later, with a gap at 20.
  int first = *columns.begin();
  EXPECT_TRUE(columns.count(first + 40));
  EXPECT_TRUE(columns.count(first + 80));
  EXPECT_FALSE(columns.count(first + 20));
}

TEST_F(GdiText, ClipRegionAndSurfaceEdgesLimitText) {
  Use("Arial", -40);
  IntersectClipRect(dc, 0, 0, 30, 120);
  SetBkMode(dc, OPAQUE);
  TextOutA(dc, 10, 10, "MMMM", 4);
  RECT got = Changed();
  // The cell is wider than the clip, so its background has to reach column 29 and stop there.
  EXPECT_EQ(got.right, 30);
  // Text running off the surface on every side is cut, not a fault.
  SelectClipRgn(dc, nullptr);
  TextOutA(dc, -30, -25, "MMMMMMMMMMMMMMMM", 16);
  TextOutA(dc, 200, 100, "MMMMMMMM", 8);
  // A position about 537 million pixels away tests the coordinate arithmetic. These three calls
  // have no expectations on their pixels; they only have to return.
  TextOutA(dc, 1 << 29, 1 << 29, "M", 1);
}

TEST_F(GdiText, RotatedUnderlinedAndGreyText) {
  // A quarter turn runs the text upwards from the reference point.
  Use("Arial", -20, DEFAULT_QUALITY, 900);
  SIZE size{};
  GetTextExtentPoint32A(dc, "Rotated", 7, &size);
  TextOutA(dc, 50, 110, "Rotated", 7);
  RECT got = Changed();
  EXPECT_GT(got.bottom - got.top, got.right - got.left);
  // The extent is measured as if unrotated, so its width runs up from y 110 and its height runs
  // right from x 50.
  EXPECT_TRUE(Inside(got, RECT{50, 110 - size.cx, 50 + size.cy, 110}));

  // The underline is one unbroken run under the whole text.
  std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
  Use("Arial", -20, DEFAULT_QUALITY, 0, TRUE);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  GetTextExtentPoint32A(dc, "a b", 3, &size);
  // With the baseline at y 50, the rows searched below are exactly the font's descent, where the
  // underline has to be.
  SetTextAlign(dc, TA_BASELINE);
  TextOutA(dc, 10, 50, "a b", 3);
  bool line = false;
  for (int y = 50; y < 50 + tm.tmDescent; ++y) {
    bool full = true;
    // The space in the middle has no ink of its own, so only an underline can make a whole row red
    // across the extent.
    for (int x = 10; x < 10 + size.cx; ++x) full &= surface.Row(y)[x] == kRed;
    line |= full;
  }
  EXPECT_TRUE(line);

  // Antialiased text blends: colours between the text and the background.
  std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
  Use("Arial", -20, ANTIALIASED_QUALITY);
  // Alignment stays set on the DC, so the baseline setting from the underline check has to be
  // undone.
  SetTextAlign(dc, TA_TOP);
  TextOutA(dc, 10, 10, "Soft", 4);
  // White and red account for two colours, so more than three requires at least two blended
  // shades.
  EXPECT_GT(Colours().size(), 3u);
  EXPECT_TRUE(Colours().count(kRed));
}

// Red pixels inside a box.
int RedIn(const GdiSurface& s, int left, int top, int right, int bottom) {
  // Right and bottom are exclusive, and the box must lie on the surface because the loops do not
  // clamp it.
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += s.Row(y)[x] == kRed;
  return n;
}

TEST_F(GdiText, PolyTextOutDrawsEachStringAtItsPointWithItsOwnAdvances) {
  Use("Arial", -20);
  // Puts the second letter at 10 + 60 = 70, well beyond where the font's own advance would place
  // it.
  const INT dx[] = {60, 60};
  const WCHAR wideL[] = {'l', 'l'};
  const POLYTEXTA narrow[] = {{10, 10, 2, "ll", 0, RECT{}, dx}, {150, 70, 1, "l", 0, RECT{}, nullptr}};
  const POLYTEXTW wide[] = {{10, 10, 2, wideL, 0, RECT{}, dx}, {150, 70, 1, wideL, 0, RECT{}, nullptr}};
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "8-bit" : "16-bit");
    std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
    ASSERT_TRUE(form == 0 ? PolyTextOutA(dc, narrow, 2) : PolyTextOutW(dc, wide, 2));
    EXPECT_GT(RedIn(surface, 8, 8, 20, 40), 0);     // first string, first 'l'
    EXPECT_EQ(RedIn(surface, 20, 8, 66, 40), 0);    // its advance of 60, not the glyph's own
    EXPECT_GT(RedIn(surface, 68, 8, 80, 40), 0);
    EXPECT_GT(RedIn(surface, 148, 68, 160, 100), 0);  // second string at its own point
    EXPECT_EQ(RedIn(surface, 80, 40, 148, 120), 0);
  }
  // The rectangle of a string clips it under ETO_CLIPPED.
  std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
  // The text starts at (10,10), outside its 5x5 clip rectangle, so no ink may remain.
  const POLYTEXTA clipped[] = {{10, 10, 1, "W", ETO_CLIPPED, RECT{0, 0, 5, 5}, nullptr}};
  ASSERT_TRUE(PolyTextOutA(dc, clipped, 1));
  EXPECT_EQ(RedIn(surface, 5, 0, 60, 60), 0);
  EXPECT_FALSE(PolyTextOutA(dc, nullptr, 1));
  EXPECT_FALSE(PolyTextOutW(dc, wide, -1));
  // Zero strings is a valid request even without an array, unlike the null array with a count of 1
  // and the negative count above.
  EXPECT_TRUE(PolyTextOutA(dc, nullptr, 0));
}

TEST_F(GdiText, TextIntoAMemoryBitmap) {
  HDC mem = CreateCompatibleDC(dc);
  // Made compatible with the surface's DC, since a new memory DC holds only a monochrome 1x1
  // bitmap and would give a monochrome result.
  HBITMAP bm = CreateCompatibleBitmap(dc, 64, 32);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, 64, 32};
  // The bitmap has to be white first, or pixels that were already black would be counted as ink.
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT f = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                        "\xCB\xCE\xCC\xE5");
  SelectObject(mem, f);
  SetTextColor(mem, RGB(0, 0, 0));
  SetBkMode(mem, TRANSPARENT);
  ASSERT_TRUE(TextOutA(mem, 2, 2, "\xBA\xBA", 2));
  int black = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) black += GetPixel(mem, x, y) == RGB(0, 0, 0);
  EXPECT_GT(black, 10);
  // Takes the bitmap out of the DC before the DC is deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// A capital I at ems from 2,000 to a million pixels, in whole pixels and in
// grey levels, transparent and opaque: its stem stands where the small one's
// does scaled up (inked across its width, not beyond it) and the cell's
// background shows in opaque mode only, however little of the glyph the
// surface holds.
TEST_F(GdiText, TextOfAnySizeDrawsItsGlyph) {
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  Use("Arial", -100);
  // The baseline is at y 110 and the em is 100, so row 75 below cuts the stem 35 hundredths of the
  // em above the baseline. The large sizes are sampled at that same height.
  ASSERT_TRUE(TextOutA(dc, 20, 110, "I", 1));
  // First red column and one past the last; -1 means none seen yet.
  int s0 = -1, s1 = -1;
  for (int x = 0; x < surface.width; ++x)
    if (surface.Row(75)[x] == kRed) s1 = x + 1, s0 = s0 < 0 ? x : s0;
  // A width of at least 5 makes half at least 2.5, so the 1.5 margin taken off below still leaves
  // a positive distance.
  ASSERT_GT(s1 - s0, 4) << "the stem at 100 pixels to the em";
  // Both are in hundredths of the em, centre being measured from the text origin at x 20. A stem
  // over columns 24 to 32 would give centre 8.5 and half 4.5.
  const double centre = (s0 + s1) / 2.0 - 20, half = (s1 - s0) / 2.0;
  for (const DWORD quality : {DWORD{DEFAULT_QUALITY}, DWORD{ANTIALIASED_QUALITY}}) {
    for (const int mode : {TRANSPARENT, OPAQUE}) {
      for (const int em : {2000, 5000, 20000, 100000, 1000000}) {
        SCOPED_TRACE("em " + std::to_string(em) + (quality == ANTIALIASED_QUALITY ? " grey" : "") +
                     (mode == OPAQUE ? " opaque" : ""));
        std::fill(surface.pixels.begin(), surface.pixels.end(), kWhite);
        Use("Arial", -em, quality);
        SetBkMode(dc, mode);
        // The stem's middle at (120, 60), 35 hundredths of the em above the baseline.
        const double k = em / 100.0;
        // Shifts the origin so that the stem's middle lands at x 120. With centre 8.5 and em 2000,
        // k is 20 and the origin is (-50, 760), well off the surface.
        ASSERT_TRUE(TextOutA(dc, static_cast<int>(std::lround(120 - centre * k)),
                             static_cast<int>(std::lround(60 + 35 * k)), "I", 1));
        // The small stem was measured in whole pixels, and that error grows with k, so 1.5 small
        // pixels either side of the edge are left untested. With half 4.5 and k 20 the offsets are
        // 60 and 120.
        const int inside = static_cast<int>(half * k - 1.5 * k), outside = static_cast<int>(half * k + 1.5 * k);
        // Columns off the surface read as red, so the stem checks pass there. At the largest sizes
        // only column 120 may be left to test, and the checks beside the stem need their own
        // bounds test.
        const auto at = [&](int x) { return x >= 0 && x < surface.width ? surface.Row(60)[x] : kRed; };
        for (const int x : {120, 120 - inside, 120 + inside}) EXPECT_EQ(at(x), kRed) << "the stem at " << x;
        const std::uint32_t beside = mode == OPAQUE ? kBlue : kWhite;
        for (const int x : {120 - outside, 120 + outside}) {
          if (x >= 0 && x < surface.width) {
            EXPECT_EQ(at(x), beside) << "beside the stem at " << x;
          }
        }
        // At large sizes the stem can cover the whole surface, leaving nothing beside it to test,
        // so blue is also ruled out everywhere.
        if (mode == TRANSPARENT) {
          EXPECT_EQ(Colours().count(kBlue), 0u) << "no background";
        }
      }
    }
  }
  SetBkMode(dc, TRANSPARENT);
}

}  // namespace
