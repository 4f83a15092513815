// Glyph lookup and placement over the fixture western font: which index a
// code reads, the cell corners, parameters, turned axes and the advances and
// kerning measured in the chosen font.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FontTestFolder.h"
#include "render/GlyphLookup.h"

using namespace fontfix;

namespace {

// Each test gets a fresh folder with the western fixture font loaded from it. The folder member is
// constructed before SetUp runs, so its directory is already current when the loader looks for the
// bare file name, and it is destroyed only after TearDown has reset the lookup.
class GlyphLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlyphLookup();
    folder.Write("westfont.vct", WestFontVct());
    ASSERT_EQ(LoadWestFontVct(), 1) << LoaderMessage();
  }
  void TearDown() override { ResetGlyphLookup(); }
  static GlyphSPEC Spec(int size) {
    GlyphSPEC s;
    s.width = s.height = size;
    return s;
  }
  // Renders into the buffers behind GlyphPointBuffer and GlyphKindBuffer, then copies the points
  // out so that a later call cannot overwrite an outline still being compared. On return
  // placement[0] and [1] hold the ink box corners and [2] to [5] the cell corners. A code without
  // an outline gives an empty vector.
  std::vector<POINT> Outline(DWORD code, const GlyphSPEC& spec, POINT placement[6], BYTE* flags) {
    const int n = RenderGlyph(GlyphPointBuffer(), GlyphKindBuffer(), code, &spec, placement, flags, 0, 0);
    return std::vector<POINT>(GlyphPointBuffer(), GlyphPointBuffer() + n);
  }
  FontTestFolder folder;
};

bool SamePoints(const std::vector<POINT>& a, const std::vector<POINT>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

TEST_F(GlyphLookupTest, WesternIndexesAndMissingCodes) {
  const GlyphSPEC spec = Spec(64);
  POINT place[6];
  BYTE flags = 0;
  const std::vector<POINT> a = Outline('A', spec, place, &flags);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(flags & 0x08, 0x08) << "the fixture's records carry the winding mark";
  // U+1E00 lands on index 1248, where the fixture keeps the square again.
  EXPECT_TRUE(SamePoints(Outline(0x1E00, spec, place, &flags), a));
  for (DWORD code : {DWORD{0x20}, DWORD{0x3000}, DWORD{'B'}, DWORD{0x10}})
    EXPECT_TRUE(Outline(code, spec, place, &flags).empty()) << code;
}

TEST_F(GlyphLookupTest, CellCornersAndBox) {
  const GlyphSPEC spec = Spec(64);
  POINT p[6];
  BYTE flags = 0;
  ASSERT_FALSE(Outline('A', spec, p, &flags).empty());
  // Scale 63/1023 pixels per design unit; advance 600/256 em = 2400 units.
  const int unit = 63 * 65536 / 1023;
  // The scale is 16.16 fixed point, so shifting by 8 leaves 1/256 pixel. At size 64 unit is 4035,
  // and design 100 becomes 403500 >> 8 = 1576, about 6.16 pixels.
  auto dev = [&](int design) { return design * unit >> 8; };
  EXPECT_EQ(p[0].x, dev(100));
  EXPECT_EQ(p[0].y, dev(100));
  EXPECT_EQ(p[1].x, dev(900));
  EXPECT_EQ(p[1].y, dev(900));
  // Corners run round the cell from its origin. The far edges use the last unit inside, 2399 of
  // 2400 and 1023 of 1024, giving 37812 and 16124, or about 147.7 by 63 pixels.
  const POINT want[4] = {{0, 0}, {dev(2399), 0}, {dev(2399), dev(1023)}, {0, dev(1023)}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[2 + i].x, want[i].x) << i;
    EXPECT_EQ(p[2 + i].y, want[i].y) << i;
  }
  // A baseline parameter of 180 lowers the glyph in its cell by 20/200 em.
  GlyphSPEC low = spec;
  low.params[0] = 180;
  POINT q[6];
  ASSERT_FALSE(Outline('A', low, q, &flags).empty());
  // Adding 100 before dividing by 200 rounds to the nearest unit: 20580 / 200 = 102. The cell's
  // top edge moves up by that much while the ink stays where it was, which puts the glyph lower
  // within its cell.
  EXPECT_EQ(q[2].y, dev(-((1024 * 20 + 100) / 200)));
  EXPECT_EQ(q[0].y, p[0].y);
}

TEST_F(GlyphLookupTest, MirroredSpecReversesTheContour) {
  GlyphSPEC spec = Spec(64);
  POINT place[6];
  BYTE flags = 0;
  const std::vector<POINT> plain = Outline('A', spec, place, &flags);
  spec.orientation = 0x40;
  const std::vector<POINT> mirrored = Outline('A', spec, place, &flags);
  ASSERT_EQ(plain.size(), mirrored.size());
  // Mirrored x, walked the other way round: the signed area keeps its sign.
  auto area = [](const std::vector<POINT>& v) {
    // Shoelace sum, twice the signed area; only its sign is used, so it is not halved. Negating x
    // alone would flip that sign, hence the reversed walk that keeps it.
    long long s = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const POINT& a = v[i];
      const POINT& b = v[(i + 1) % v.size()];
      s += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
    }
    return s;
  };
  EXPECT_GT(area(plain) * area(mirrored), 0);
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_LE(mirrored[i].x, 0) << i;
}

TEST(GlyphLookupTables, ParametersSizeClassesAndAxes) {
  const struct {
    BYTE value, fontDefault;
    int want;
  } params[] = {{160, 170, 0}, {100, 160, -60}, {200, 0, 40}, {0, 170, 10}, {0xFE, 160, -2}, {99, 160, 99}};
  // A stored 0 takes the font's default, so 170 gives 170 - 160 = 10. Values such as 100 and 200
  // are offsets from 160, 99 passes through unchanged, and 0xFE reads as the signed byte -2.
  for (const auto& c : params) EXPECT_EQ(ResolveGlyphParam(c.value, c.fontDefault), c.want) << int(c.value);

  const struct {
    DWORD code, bit;
  } classes[] = {{0, 0x100},        {127, 0x100},      {128, 0x200},      {591, 0x1000},
                 {592, 0x2000},     {1279, 0x100000},  {1280, 0x200000},  {7935, 0x400000},
                 {8591, 0x2000000}, {8592, 0x4000000}, {10240, 0x8000000}, {0xFFFF, 0x8000000}};
  // Neighbouring rows such as 127 and 128, or 1279 and 1280, pin both sides of a class boundary.
  // The last class has no upper edge within 16 bits: 10240 and 0xFFFF share a bit.
  for (const auto& c : classes) EXPECT_EQ(GetCodeSizeClass(c.code), c.bit) << c.code;

  const struct {
    DWORD code;
    int cls;
  } paramClasses[] = {{'0', 1}, {'9', 1}, {'(', 2}, {'}', 2}, {'+', 3}, {0xF7, 3}, {'A', 0}, {0x2075, 0}};
  for (const auto& c : paramClasses) EXPECT_EQ(GlyphParamClass(c.code), c.cls) << c.code;

  // Slots are indexes into the whole placement array, so 2 to 5 are the cell corners. A quarter
  // turn shifts them cyclically by one, a half turn by two, and a mirror swaps them in pairs.
  const struct {
    int placementClass, orientation;
    std::int8_t xx, xy, yx, yy;
    int slots[4];
  } axes[] = {
      {0, 0x00, 1, 0, 0, 1, {2, 3, 4, 5}},
      {1, 0x00, 0, 1, -1, 0, {3, 4, 5, 2}},
      {0, 0x40, -1, 0, 0, 1, {3, 2, 5, 4}},
      {0, 0x10, 0, -1, 1, 0, {5, 2, 3, 4}},
      {0, 0x20, -1, 0, 0, -1, {4, 5, 2, 3}},
      {2, 0x00, 0, 1, 1, 0, {2, 5, 4, 3}},
      {1, 0x60, 0, -1, -1, 0, {4, 3, 2, 5}},  // mirrored and turned twice
  };
  for (const auto& c : axes) {
    SCOPED_TRACE(std::to_string(c.placementClass) + "/" + std::to_string(c.orientation));
    // No axis entry can be 9, so an element left unwritten fails the checks below. The -7 fill
    // does the same job in reverse, exposing any write to the corners.
    std::int8_t turned[4] = {9, 9, 9, 9};
    POINT placement[6];
    for (POINT& p : placement) p = POINT{-7, -7};
    POINT* order[4] = {};
    GetGlyphAxes(turned, c.placementClass, c.orientation, order, placement + 2);
    EXPECT_EQ(turned[0], c.xx);
    EXPECT_EQ(turned[1], c.xy);
    EXPECT_EQ(turned[2], c.yx);
    EXPECT_EQ(turned[3], c.yy);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], &placement[c.slots[i]]) << "corner " << i;
    // The slots are only pointed at.
    for (const POINT& p : placement) EXPECT_TRUE(p.x == -7 && p.y == -7);
  }
}

TEST_F(GlyphLookupTest, AdvancesAndKerningComeFromTheChosenFont) {
  const GlyphSPEC s = Spec(256);
  const struct {
    DWORD code;
    std::int32_t want;
  } cases[] = {
      {'A', 600}, {'O', 700}, {'B', 128},   // a stored 0 gives half the width
      {0x2003, 256}, {0x200A, 16}, {0x200B, 0},
      {0x2075, 64},                           // half of '5', itself half the width
      {0x3001, 256}, {0xFF61, 128}, {0x1F, 128},
  };
  // At size 256 one pixel is 1/256 em, so the stored 600 and 700 come back unscaled.
  for (const auto& c : cases) EXPECT_EQ(GetCharAdvance(c.code, &s), c.want) << std::hex << c.code;
  // Kerning depends on the order of the pair: AO and OA hold different values.
  EXPECT_EQ(GetKerning('A', 'O', &s), -40);
  EXPECT_EQ(GetKerning('O', 'A', &s), -30);
  EXPECT_EQ(GetKerning('A', 0x2000, &s), 0);
  GlyphSPEC turned = s;
  turned.orientation = 0x10;
  // With this orientation the advance is the full cell side, not the glyph's own 600.
  EXPECT_EQ(GetCharAdvance('A', &turned), 256);
}

TEST_F(GlyphLookupTest, OutlineForACallerInPixelsWithCubicPieces) {
  GlyphSPEC spec = Spec(64);
  spec.params[0] = 0;  // the caller's parameters do not count
  RECT box{};
  BYTE flags = 0;
  const std::uint32_t square = GetGlyphOutline('A', &spec, &box, &flags);
  // The low half counts the points CopyGlyphOutline will write, the high half the raw outline
  // points. The square has straight edges only, so both are 4.
  EXPECT_EQ(square, 4u | 4u << 16);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 148);
  EXPECT_EQ(box.bottom, 63);
  POINT pts[64];
  BYTE kinds[64];
  // No code is passed here: the copy takes the outline left by the preceding GetGlyphOutline call,
  // so the two must stay paired. Kinds follow the Win32 path values, 6 for a move, 2 for a line
  // and 4 for a cubic point.
  ASSERT_EQ(CopyGlyphOutline(pts, kinds, 10, 20), 4);
  EXPECT_EQ(kinds[0], 6);
  EXPECT_EQ(kinds[1], 2);
  EXPECT_EQ(pts[0].x, 10 + 6);  // design 100 of 1024 at 63/1023 pixels a unit
  EXPECT_EQ(pts[0].y, 20 + 6);

  // The ring's quadratic runs come out as cubic pieces, three points each.
  const std::uint32_t ring = GetGlyphOutline('O', &spec, &box, &flags);
  // Output arrays must be sized by the low half, since conversion to cubics changes the number of
  // points.
  const int raw = static_cast<int>(ring >> 16), cubic = static_cast<int>(ring & 0xFFFF);
  ASSERT_GT(raw, 0);
  std::vector<POINT> out(static_cast<std::size_t>(cubic));
  std::vector<BYTE> outKinds(static_cast<std::size_t>(cubic));
  ASSERT_EQ(CopyGlyphOutline(out.data(), outKinds.data(), 0, 0), cubic);
  EXPECT_EQ(outKinds[0], 6);
  EXPECT_EQ(outKinds[1], 4) << "the fixture's runs are single pieces";
  // One move for the outer contour and one for the hole. Without those two, the rest must divide
  // into cubic pieces of three points.
  EXPECT_EQ(std::count(outKinds.begin(), outKinds.end(), 6), 2);
  EXPECT_EQ((cubic - 2) % 3, 0);
  // Sizes of 4096 and more are taken at half size and scaled back.
  GlyphSPEC huge = Spec(8192);
  ASSERT_NE(GetGlyphOutline('A', &huge, &box, &flags), 0u);
  EXPECT_NEAR(box.bottom, 8191, 4);  // taken at a quarter, so to within 4 pixels
  EXPECT_EQ(GetGlyphOutline('B', &spec, &box, &flags), 0u);
}

}  // namespace
