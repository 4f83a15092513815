/*
 * Checks the font table code in two ways: with hand-built records and outline bytes, and with the
 * installed fonts measured a second time by FreeType. The early tests need no device context. They
 * follow a record from its name sum, through the id made from it and the clearing of shared ids,
 * to style names and the final sort. The fixture tests select a face into a device context and
 * open the same font file in FreeType, so both sides must work at an em of 256 pixels. Sizes other
 * than 256 are then expected to be scaled from that measurement.
 */
#include "text/SystemFontTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a record with just the fields these tests need. strncpy fills the rest of a short name
// with zeros but leaves the last byte of each buffer unwritten, so a name that fills the buffer
// takes its terminator from the record's own initialisation.
WinFontRECORD Record(const char* name, LONG weight, BYTE pitchFamily = FF_ROMAN | VARIABLE_PITCH,
                     BYTE italic = 0) {
  WinFontRECORD r;
  std::strncpy(r.displayName, name, sizeof r.displayName - 1);
  std::strncpy(r.logFont.lfFaceName, name, sizeof r.logFont.lfFaceName - 1);
  r.logFont.lfWeight = weight;
  r.logFont.lfPitchAndFamily = pitchFamily;
  r.logFont.lfItalic = italic;
  return r;
}

TEST(SystemFontTable, NameSumTakesBytesAsSigned) {
  EXPECT_EQ(FontNameSum(""), 0);
  EXPECT_EQ(FontNameSum("Ab"), 65 + 1 + 98 + 1);
  // Bytes above 0x7F count as negative: 0xCB is -53 and 0xCE is -50, and with 1 added per byte the
  // sum is -101. An unsigned reading would give 411 and change the ids built from such names.
  EXPECT_EQ(FontNameSum("\xCB\xCE"), (-53 + 1) + (-50 + 1));
}

TEST(SystemFontTable, CjkIdsFromWeightFamilyAndKeywords) {
  FontKEYWORDS none;
  FontKEYWORDS lists{{"00AMing"}, {"123Song", "0FFHei"}, {"002Light"}};
  // The expectation is a function of the name sum, so the bit layout stays readable. For "Plain"
  // the sum is 505: its low byte 0xF9 goes to bit 12 and 505 % 255 + 1 = 0xFB to the bottom,
  // giving 0x415F90FB at weight 400. The + 1 keeps the low byte from being zero.
  struct Case {
    const char* name;
    LONG weight;
    BYTE family;
    const FontKEYWORDS* lists;
    DWORD (*expect)(std::int32_t s);
  } cases[] = {
      // no keyword: weight class 5, roman family 65, the name sum's low byte
      {"Plain", 400, FF_ROMAN, &none,
       [](std::int32_t s) { return (65u << 24 | 5u << 20 | (s & 0xFFu) << 12) | (s % 255 + 1); }},
      {"Plain", 730, FF_SCRIPT, &none,
       [](std::int32_t s) {
         // Weight 730 splits into class 8 and a remainder of 30, whose value without its low three
         // bits, 3, goes to bit 8. With the sum 505 the id is 0x718F93FB.
         return (113u << 24 | 8u << 20 | (30u >> 3) << 8 | (s & 0xFFu) << 12) | (s % 255 + 1);
       }},
      // list A gives the class; list B the family fields; list C bits 14 on
      {"MingSong Light", 400, FF_ROMAN, &lists,
       [](std::int32_t s) {
         // All three lists match inside one name. List A's 0x00A fills bits 20 to 23, and the
         // weight moves to bit 8 as 400 >> 6 = 6. List B's 0x123 is split, 0x12 to bit 24 and 3 to
         // bit 16. List C's 2 takes bits 14 and 15, so the name sum keeps two bits at 12. The sum
         // is 1352, and the id 0x12A3864E.
         return (0xAu << 20 | (400u >> 6) << 8 | 0x120u << 20 | 3u << 16 | (s & 3u) << 12 |
                 2u << 14) |
                (s % 255 + 1);
       }},
      {"Ming", 50, FF_ROMAN, &lists,
       [](std::int32_t s) {
         // 50 >> 6 is 0, yet the weight field is expected to hold 1, so a very light face does not
         // leave it empty. Without a match in list B the family value 65 and the full low byte of
         // the sum return.
         return (0xAu << 20 | 0x100u | 65u << 24 | (s & 0xFFu) << 12) | (s % 255 + 1);
       }},
  };
  for (const Case& c : cases) {
    WinFontRECORD r = Record(c.name, c.weight, c.family);
    EXPECT_EQ(ComputeFontId(r, *c.lists), c.expect(FontNameSum(c.name))) << c.name;
  }
  // An entry is three hex digits followed by the keyword. The digits are the result, in either
  // letter case, and an entry whose prefix is not hex gives -1 even though its keyword matches.
  EXPECT_EQ(LookupFontKeyword({"zz1Bad"}, "Bad"), -1);
  EXPECT_EQ(LookupFontKeyword({"abcX", "123Y"}, "Y"), 0x123);
  EXPECT_EQ(LookupFontKeyword({"AbCX"}, "X"), 0xABC);
}

TEST(SystemFontTable, WesternIdsFromTheClassification) {
  WinFontRECORD r = Record("Courier", 700, FF_MODERN | FIXED_PITCH, 1);
  BYTE panose[10];
  PanoseFromLogFont(r.logFont, panose);
  // A PANOSE array made up from the LOGFONT fields: index 2 comes from the weight (700 gives 9,
  // 400 gives 6 below), index 3 from the pitch (9 fixed, 4 variable) and index 7 from the slant (9
  // italic, 2 upright).
  const BYTE want[10] = {2, 0, 9, 9, 0, 0, 0, 9, 0, 0};
  EXPECT_EQ(0, std::memcmp(panose, want, 10));
  const std::int32_t s = FontNameSum("Courier");
  // The name adds just its sum's low two bits, so faces with the same classification have four
  // possible ids between them. That is why shared ids have to be separated later.
  EXPECT_EQ(WesternFontId(r, panose), static_cast<DWORD>(s & 3) + FontIdFromPanose(panose) + 1);
  // Without a classification the result is a negative number taken as unsigned. "Courier" sums to
  // 736, whose low two bits are 0, so the id is 0xFF000001.
  EXPECT_EQ(WesternFontId(r, nullptr), static_cast<DWORD>((s & 3) - 0xFFFFFF));

  struct Case {
    BYTE family;
    BYTE serif0, serif1;
  } families[] = {{FF_ROMAN, 2, 2}, {FF_SWISS, 2, 11}, {FF_SCRIPT, 3, 2}, {FF_DECORATIVE, 4, 2},
                  {FF_DONTCARE, 2, 0}};
  for (const Case& c : families) {
    WinFontRECORD f = Record("F", 400, c.family | VARIABLE_PITCH);
    PanoseFromLogFont(f.logFont, panose);
    EXPECT_EQ(panose[0], c.serif0);
    EXPECT_EQ(panose[1], c.serif1);
    EXPECT_EQ(panose[2], 6);
    EXPECT_EQ(panose[3], 4);
    EXPECT_EQ(panose[7], 2);
  }
}

// Records that share an id: the first whose id comes from its own
// classification keeps it, then the first of the others; those that move
// take the next id that no record had, and western and CJK faces keep their
// ids apart. Records before the first enumerated one are left alone.
TEST(SystemFontTable, SharedIdsBecomeOneEachAndClassifiedFacesKeepTheirs) {
  std::vector<WinFontRECORD> records;
  const struct {
    // The id a record starts with; expect is the one it must have afterwards. The first 0x100 that
    // moves passes over 0x101 and 0x102, which other western records hold, and lands on 0x103. The
    // last CJK record may take 0x101 because the western holder does not count against it.
    DWORD id;
    bool western, own;
    DWORD expect;
  } cases[] = {
      {0x100, true, false, 0x100},  // before `first`: untouched
      {0x100, true, false, 0x103},  // built; the classified face below keeps 0x100
      {0x100, true, true, 0x100},
      {0x101, true, true, 0x101},   // its own id, taken by nobody else
      {0x100, true, false, 0x104},  // 0x102 is another face's own id
      {0x102, true, false, 0x102},
      {0x100, false, true, 0x100},  // a CJK face: its own list
      {0x100, false, true, 0x101},
  };
  std::vector<char> own;
  for (const auto& c : cases) {
    WinFontRECORD r = Record("Face", 400);
    r.fontId = c.id;
    r.flags = c.western ? kFontWestern : 0;
    records.push_back(r);
    // The flags run parallel to the records from index 1 on, so own[0] belongs to records[1]. The
    // record before the first enumerated one gets no flag.
    if (records.size() > 1) own.push_back(c.own ? 1 : 0);
  }
  MakeFontIdsDistinct(records, 1, own);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].fontId, cases[i].expect) << i;
}

TEST(SystemFontTable, StylesOfOneFaceGetWeightAndItalicNames) {
  struct Case {
    // Names are rewritten in place, so the loop below takes its cases by non-const reference. A
    // plain 400 keeps its name, "Heavy" is joined on without a space, a weight word already in the
    // name is not added again, and two records with equal style both stay as they are.
    std::vector<WinFontRECORD> in;
    std::vector<const char*> out;
  } cases[] = {
      {{Record("Face", 400), Record("Face", 700)}, {"Face", "Face Bold"}},
      {{Record("Face", 900), Record("Face", 400)}, {"FaceHeavy", "Face"}},
      {{Record("Face", 400), Record("Face", 400, FF_ROMAN, 1)}, {"Face", "Face Italic"}},
      {{Record("Face Bold", 700), Record("Face Bold", 300)}, {"Face Bold", "Face Bold Light"}},
      {{Record("Face", 400), Record("Face", 400)}, {"Face", "Face"}},
  };
  for (Case& c : cases) {
    DecorateFaceStyles(c.in.data(), static_cast<int>(c.in.size()));
    for (std::size_t i = 0; i < c.out.size(); ++i) EXPECT_STREQ(c.in[i].displayName, c.out[i]);
  }
  // A long name is cut at the record's 63 characters.
  std::string longName(62, 'n');
  // 62 characters plus " Bold" would make 67, so just the space fits before the cut at 63.
  std::vector<WinFontRECORD> two{Record(longName.c_str(), 400), Record(longName.c_str(), 700)};
  DecorateFaceStyles(two.data(), 2);
  EXPECT_EQ(std::strlen(two[1].displayName), 63u);
}

TEST(SystemFontTable, SortPutsCjkFirstAndDropsRecordsWithoutId) {
  std::vector<WinFontRECORD> t{Record("W2", 400), Record("C1", 400), Record("W1", 400),
                               Record("X", 400), Record("C0", 400)};
  // Records without kFontWestern count as CJK, here C1 and C0. The two western records share id 5
  // on purpose, with W2 placed first, so that W1 coming out ahead shows the name deciding between
  // equal ids.
  t[0].flags = kFontWestern;
  t[0].fontId = 5;
  t[1].fontId = 9;
  t[2].flags = kFontWestern;
  t[2].fontId = 5;
  t[3].flags = kFontWestern | kFontNotTrueType;
  t[3].fontId = kFontIdNone;
  t[4].fontId = 2;
  // The return value is the number of CJK records, which is also the index of the first western
  // one after the sort.
  EXPECT_EQ(SortFontTable(t), 2);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_STREQ(t[0].displayName, "C0");
  EXPECT_STREQ(t[1].displayName, "C1");
  EXPECT_STREQ(t[2].displayName, "W1");
  EXPECT_STREQ(t[3].displayName, "W2");
}

// Native outline writer: polygons of (type, points) curve records.
struct Native {
  std::vector<BYTE> bytes;
  // Low byte first, whatever the host's own byte order is.
  static void Put32(std::vector<BYTE>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
  }
  // Coordinates are 16.16 fixed point. Written low byte first, the fraction comes before the whole
  // part, as in the FIXED structure: 2.5 becomes 0x00028000.
  static void PutFx(std::vector<BYTE>& b, double x, double y) {
    Put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(x * 65536)));
    Put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(y * 65536)));
  }
  struct CURVE {
    int type;
    std::vector<std::pair<double, double>> pts;
  };
  // Appends one polygon: a 16-byte header (size, type, start point), then for each curve a 16-bit
  // type, a 16-bit point count and the points. Only the low byte of type and count is written, so
  // a curve here can have at most 255 points.
  void Polygon(double sx, double sy, const std::vector<CURVE>& curves) {
    std::vector<BYTE> p;
    Put32(p, 0);
    Put32(p, TT_POLYGON_TYPE);
    PutFx(p, sx, sy);
    for (const CURVE& c : curves) {
      p.push_back(static_cast<BYTE>(c.type));
      p.push_back(0);
      p.push_back(static_cast<BYTE>(c.pts.size()));
      p.push_back(0);
      for (auto [x, y] : c.pts) PutFx(p, x, y);
    }
    const std::uint32_t cb = static_cast<std::uint32_t>(p.size());
    // The size covers the header too and is known only once all curves are written, so it replaces
    // the zero put there at the start.
    std::memcpy(p.data(), &cb, 4);
    bytes.insert(bytes.end(), p.begin(), p.end());
  }
};

TEST(SystemFontTable, NativeOutlinesBecomePointsAndKinds) {
  Native n;
  // The repeated (5, 2) is expected to add no point. This polygon gives six entries: its start,
  // two line points and three for the spline. The next one gives two.
  n.Polygon(1, 2, {{TT_PRIM_LINE, {{5, 2}, {5, 2}, {5, 8}}},
                   {TT_PRIM_QSPLINE, {{3, 10}, {2, 9}, {1, 2}}}});
  n.Polygon(0, 0, {{TT_PRIM_QSPLINE, {{0, 0}, {4, 4}}}});  // control on the start: a line
  POINT pts[16];
  BYTE kinds[16];
  int count = ConvertNativeOutline(n.bytes.data(), n.bytes.size(), pts, kinds, 16);
  ASSERT_EQ(count, 8);
  const BYTE wantKinds[8] = {6, 2, 2, 10, 8, 8, 6, 2};
  for (int i = 0; i < count; ++i) EXPECT_EQ(kinds[i], wantKinds[i]) << i;
  // Output is in 1/256 pixel with y pointing down, moved by half a pixel: x = 1 becomes 256 - 128
  // = 128 and y = 2 becomes -512 - 128 = -640.
  EXPECT_EQ(pts[0].x, 256 - 128);
  EXPECT_EQ(pts[0].y, -512 - 128);
  EXPECT_EQ(pts[2].y, -8 * 256 - 128);
  EXPECT_EQ(pts[7].x, 4 * 256 - 128);

  // Bounded by capacity, by a cut buffer, and by counts that overrun the polygon.
  EXPECT_EQ(ConvertNativeOutline(n.bytes.data(), n.bytes.size(), pts, kinds, 3), 3);
  // The cuts fall at nothing at all, one byte short of the first header, inside the last point of
  // the first line record, and one byte short of the end. Just the upper bound is checked, so how
  // much of a cut polygon survives is left open.
  for (std::size_t cut : {std::size_t{0}, std::size_t{15}, std::size_t{40}, n.bytes.size() - 1}) {
    std::vector<BYTE> part(n.bytes.begin(), n.bytes.begin() + cut);
    int c = ConvertNativeOutline(part.data(), part.size(), pts, kinds, 16);
    EXPECT_LE(c, 8);
  }
  std::vector<BYTE> bad = n.bytes;
  // Offset 16 is where the first curve starts, and its count follows the two-byte type. The start
  // point has been stored by then, hence the result of 1.
  bad[16 + 2] = 200;  // first curve claims 200 points
  EXPECT_EQ(ConvertNativeOutline(bad.data(), bad.size(), pts, kinds, 16), 1);
  bad = n.bytes;
  // The size becomes 0xFFFF, or 65535, against a buffer of 108 bytes. Here the polygon is refused
  // before its start point is stored.
  bad[0] = 0xFF;  // polygon longer than the buffer
  bad[1] = 0xFF;
  EXPECT_EQ(ConvertNativeOutline(bad.data(), bad.size(), pts, kinds, 16), 0);
}

TEST(SystemFontTable, KerningCacheKeepsAsciiPairsSorted) {
  std::vector<KERNINGPAIR> pairs;
  pairs.push_back({'V', 'A', -20});
  pairs.push_back({'A', 'V', -30});
  pairs.push_back({200, 'A', -5});  // beyond ASCII: not kept
  // These 300 pairs overfill the slot of 160. Their sort keys, at most 122 + 256 * 59 = 15226, lie
  // below those of V-A (16726) and A-V (22081), so sorting before cutting would lose the two pairs
  // looked up below. The limit has to apply in input order.
  for (int i = 0; i < 300; ++i)
    pairs.push_back({static_cast<WORD>('a' + i % 26), static_cast<WORD>('0' + i / 26), -1});
  KernSLOT slot;
  FillKernSlot(slot, pairs.data(), static_cast<int>(pairs.size()));
  EXPECT_EQ(slot.count, 160);
  EXPECT_EQ(KernAmount(slot, 'A', 'V', 256), -30);
  // Amounts are stored for height 256 and scaled by the size: -20 * 128 / 256 = -10. Pairs that
  // were not stored give 0.
  EXPECT_EQ(KernAmount(slot, 'V', 'A', 128), -10);
  EXPECT_EQ(KernAmount(slot, 'A', 'A', 256), 0);
  EXPECT_EQ(KernAmount(slot, 200, 'A', 256), 0);
  // The order is by second character, then first. The strict comparison also rules out two entries
  // for one pair.
  for (int i = 1; i < slot.count; ++i)
    EXPECT_LT(slot.pairs[i - 1].first + 256 * slot.pairs[i - 1].second,
              slot.pairs[i].first + 256 * slot.pairs[i].second);
}

TEST(SystemFontTable, FullWidthAdvances) {
  struct Case {
    // measured is the advance of an ideograph at height 256. 240 at size 32 gives 240 * 32 / 256 =
    // 30, while 255 at size 64 must give 64, not the 63 of plain truncation. Codes 0xFF61 to
    // 0xFF9F get half, and 0xFFA0 is full width again.
    int measured, code, size, advance;
  } cases[] = {
      {256, 0x4E00, 32, 32}, {257, 0x4E00, 32, 32}, {255, 0x963F, 64, 64},
      {240, 0x4E00, 32, 30}, {256, 0xFF61, 32, 16}, {256, 0xFF9F, 20, 10}, {256, 0xFFA0, 20, 20},
  };
  for (const Case& c : cases) EXPECT_EQ(FullWidthAdvance(c.measured, c.code, c.size), c.advance);
}

}  // namespace

// ---- Installed faces: outlines and advances through the platform's font
// calls, checked against FreeType reading the same font files directly.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/gdi/Gdi.h"
#include "tests/text/InstalledFaceFile.h"

namespace {

// Holds a device context and a FreeType face that Use() keeps on the same font. The surface is a
// member because the context is created from its address and is used throughout the test.
class InstalledFaces : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.Resize(8, 8);
    dc = GdiCreateSurfaceDC(&surface);
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
  }
  void TearDown() override {
    // The face goes first, because FT_Done_FreeType destroys the faces still open in the library
    // and the pointer would then be stale.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    GdiResetForTests();
  }
  // Selects the face at an em of 256 pixels on both sides.
  bool Use(const char* windowsName) {
    // A negative height asks for the em height, not the cell height. That matches the size given
    // to FreeType below.
    HFONT f = CreateFontA(-256, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                          windowsName);
    SelectObject(dc, f);
    // Font names are mapped to installed families, so the file for FreeType is looked up from the
    // family the platform layer chose, not from the requested name. False means that there is
    // nothing to compare with.
    const std::string family = GdiInstalledFamilyFor(windowsName);
    if (family.empty()) return false;
    const FaceFILE file = FileOfFamily(family);
    if (file.path.empty()) return false;
    if (face) FT_Done_Face(face);
    // Cleared at once, so an early return cannot leave a freed face for TearDown to free again.
    face = nullptr;
    if (FT_New_Face(library, file.path.c_str(), file.index, &face) != 0) return false;
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel, which makes the em 256 pixels.
    FT_Set_Char_Size(face, 0, 256 * 64, 72, 72);
    return true;
  }

  GdiSurface surface;
  HDC dc = nullptr;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(InstalledFaces, OutlinesAndAdvancesMatchFreeType) {
  struct Case {
    const char* windowsName;
    // A double-byte character has its lead byte in the high half: 0xD2BB is the GBK code of
    // U+4E00.
    UINT code;       // process code page
    FT_ULong unicode;
  } cases[] = {
      {"Arial", 'O', 'O'},
      {"Arial", 'g', 'g'},
      {"Times New Roman", 'A', 'A'},
      {"Times New Roman", '&', '&'},
      {"SimSun", 0xD2BB, 0x4E00},
      {"SimSun", 0xB0A2, 0x963F},
  };
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsName + std::string(" ") + std::to_string(c.unicode));
    ASSERT_TRUE(Use(c.windowsName));
    GLYPHMETRICS gm{};
    // With no buffer the call returns the size needed; the second call must then fill exactly that
    // many bytes.
    const DWORD need = GetGlyphOutlineA(dc, c.code, GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(need, GDI_ERROR);
    ASSERT_LE(need, 16384u);
    std::vector<BYTE> data(need);
    ASSERT_EQ(GetGlyphOutlineA(dc, c.code, GGO_NATIVE, &gm, need, data.data(), &identity), need);
    std::vector<POINT> pts(4096);
    std::vector<BYTE> kinds(4096);
    const int count = ConvertNativeOutline(data.data(), data.size(), pts.data(), kinds.data(), 4096);
    ASSERT_GT(count, 0);

    // Hinting would move FreeType's points away from the unhinted outline they are compared with.
    ASSERT_EQ(FT_Load_Char(face, c.unicode, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const FT_Outline& o = face->glyph->outline;
    // Kind 6 marks a polygon's start point, so counting it counts contours.
    EXPECT_EQ(std::count(kinds.begin(), kinds.begin() + count, 6), o.n_contours);
    // Every on-curve point of the face is a point of the converted outline.
    int missing = 0;
    for (int i = 0; i < o.n_points; ++i) {
      if (!(o.tags[i] & 1)) continue;
      // FreeType's 1/64 pixel times 4 gives 1/256 pixel, then come the flip of y and the
      // half-pixel shift. An x of 640, ten pixels, becomes 2560 - 128 = 2432. The tolerance of 4
      // below is 1/64 pixel.
      const long x = o.points[i].x * 4 - 128, y = -o.points[i].y * 4 - 128;
      bool found = false;
      for (int j = 0; j < count && !found; ++j)
        found = std::labs(pts[j].x - x) <= 4 && std::labs(pts[j].y - y) <= 4;
      missing += !found;
    }
    EXPECT_EQ(missing, 0);

    INT width = 0;
    ASSERT_TRUE(GetCharWidthA(dc, c.code, c.code, &width));
    // Adding 32 before the shift rounds the 1/64 pixel advance to the nearest whole pixel.
    const long ftAdvance = (face->glyph->advance.x + 32) >> 6;
    EXPECT_LE(std::labs(width - ftAdvance), 1) << width << " vs " << ftAdvance;
    // The full-width rule at another size from the measured ideograph.
    if (c.unicode == 0x963F) {
      EXPECT_EQ(FullWidthAdvance(width, 0xFF61, 32), width * 32 / 256 / 2);
    }
  }
}

}  // namespace

namespace {

TEST_F(InstalledFaces, EnumerationMakesOneRecordPerStyleWithIds) {
  FontTABLE table;
  FontKEYWORDS none;
  const int added = EnumerateWindowsFonts(dc, table, none, "WenQuanYi Zen Hei");
  ASSERT_GT(added, 0);
  ASSERT_EQ(static_cast<std::size_t>(added), table.records.size());
  // Returns a pointer into table.records, valid while that vector is neither grown nor reordered.
  // The sort therefore comes at the very end of this test.
  auto find = [&](const char* name) -> const WinFontRECORD* {
    for (const WinFontRECORD& r : table.records)
      if (std::strcmp(r.displayName, name) == 0) return &r;
    return nullptr;
  };
  for (const WinFontRECORD& r : table.records) {
    EXPECT_NE(r.displayName[0], 0);
    EXPECT_NE(r.fontId, 0u);
    EXPECT_GT(r.emHeight, 0);
    EXPECT_EQ(0, std::memcmp(r.classBaselines, "\xA0\xA0\xA0\xA0", 4));
  }
  // Styles of one face each get a record under their full names.
  const WinFontRECORD* bold = find("DejaVu Sans Bold");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->logFont.lfWeight, FW_BOLD);
  EXPECT_STREQ(bold->logFont.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(bold->flags & (kFontWestern | kFontNotTrueType), kFontWestern);
  // Western faces: ascent-based baseline correction.
  const WinFontRECORD* times = find("Times New Roman");
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(table.defaultWesternId, times->fontId);
  ASSERT_NE(find("Times New Roman Italic"), nullptr);
  EXPECT_EQ(table.defaultWesternItalicId, find("Times New Roman Italic")->fontId);
  // CJK faces: ids from the name and weight, the vertical face noted.
  const WinFontRECORD* cjk = find("WenQuanYi Zen Hei");
  ASSERT_NE(cjk, nullptr);
  EXPECT_EQ(cjk->flags & (kFontWestern | kFontHasVertical), kFontHasVertical);
  // The same empty keyword lists as in the enumeration are needed here, since a keyword match
  // would change the id.
  EXPECT_EQ(cjk->fontId, ComputeFontId(*cjk, none));
  EXPECT_EQ(table.defaultCjkId, cjk->fontId);
  EXPECT_LT(cjk->baselineOffset, 0);

  // Every installed face has an id of its own among the western and among
  // the CJK faces (faces without a classification of their own, as the
  // Type 1 faces, once shared one), and the faces that titles made on other
  // machines name keep the ids their classification gives.
  std::map<std::pair<bool, DWORD>, std::string> owners;
  for (const WinFontRECORD& r : table.records) {
    // The key pairs the western flag with the id, so one id may occur once in each group. When
    // emplace finds the key taken, the iterator leads to the earlier owner, which the message
    // names.
    const auto [at, fresh] = owners.emplace(std::make_pair((r.flags & kFontWestern) != 0, r.fontId), r.displayName);
    EXPECT_TRUE(fresh) << r.displayName << " and " << at->second << " share " << std::hex << r.fontId;
  }
  const struct {
    const char* name;
    // Literal ids, so a change in the name sum or the classification shows up here. Times New
    // Roman and Liberation Serif differ by 2, which fits name sums of 1400 and 1586 with low bits
    // 0 and 2.
    DWORD id;
  } kept[] = {{"Times New Roman", 0x05FF0D2B}, {"Times New Roman Italic", 0x048F97AC}, {"Arial", 0x9619E00D},
              {"Arial Bold", 0x9789600B},      {"Courier New", 0x5420CF4D},           {"Courier New Italic", 0x5420D9CE},
              {"Liberation Serif", 0x05FF0D2D}, {"DejaVu Sans", 0x95F6C40E},          {"DejaVu Sans Mono Oblique", 0x9706578D}};
  for (const auto& k : kept) {
    ASSERT_NE(find(k.name), nullptr) << k.name;
    EXPECT_EQ(find(k.name)->fontId, k.id) << k.name;
  }

  // Counted before the call, because sorting can also remove records.
  const std::size_t cjkRecords = std::count_if(table.records.begin(), table.records.end(),
                                               [](const WinFontRECORD& r) { return !(r.flags & kFontWestern); });
  EXPECT_EQ(static_cast<std::size_t>(SortFontTable(table.records)), cjkRecords);
}

}  // namespace

namespace {

TEST_F(InstalledFaces, AdvancesAndKerningAtTheSizeMatchFreeType) {
  FontTABLE table;
  EnumerateWindowsFonts(dc, table, FontKEYWORDS{}, nullptr);
  auto find = [&](const char* name) -> WinFontRECORD* {
    for (WinFontRECORD& r : table.records)
      if (std::strcmp(r.displayName, name) == 0) return &r;
    return nullptr;
  };
  struct Case {
    const char* record;
    const char* windowsName;  // the same face for FreeType
    // code is the Unicode value and native the same character in the code page. For the
    // fixed-pitch Liberation Mono, 'i' is compared with the advance of 'X', as one width serves
    // for both.
    std::uint32_t code;
    UINT native;
    FT_ULong measured;  // the character FreeType measures
    int divisor;        // 2 for half-width forms
  } cases[] = {
      {"Liberation Sans", "Arial", 'A', 'A', 'A', 1},
      {"Liberation Sans", "Arial", 'W', 'W', 'W', 1},
      {"Liberation Sans", "Arial", 0xE9, 0xA8A6, 0xE9, 1},  // beyond ASCII, measured singly
      {"Liberation Serif", "Times New Roman", 'j', 'j', 'j', 1},
      {"Liberation Mono", "Courier New", 'i', 'i', 'X', 1},
      {"WenQuanYi Zen Hei", "SimSun", 0x4E00, 0xD2BB, 0x963F, 1},
      // a fixed-pitch CJK face: every code above 255 is full width, half-width forms half
      {"WenQuanYi Zen Hei", "SimSun", 0xFF61, 0xA3AE, 0x963F, 2},
  };
  // A deque leaves its elements in place when it grows at the end, so the address of a record
  // handed to info stays good for later cases.
  std::deque<WinFontRECORD> fixedCopies;
  WindowFontINFO info(dc);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + std::to_string(c.code));
    WinFontRECORD* r = find(c.record);
    ASSERT_NE(r, nullptr);
    if (c.divisor == 2) {
      fixedCopies.push_back(*r);
      r = &fixedCopies.back();
      // Replaces the pitch bits and keeps the family in the high four bits.
      r->logFont.lfPitchAndFamily = (r->logFont.lfPitchAndFamily & 0xF0) | FIXED_PITCH;
    }
    ASSERT_TRUE(Use(c.windowsName));
    ASSERT_EQ(FT_Load_Char(face, c.measured, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const long ft256 = ((face->glyph->advance.x + 32) >> 6) / c.divisor;
    for (int size : {256, 32, 17}) {
      // Scaled from the whole-pixel advance at 256, not measured again at the small size. The
      // allowance is 3 pixels at size 256 and 1 at sizes 32 and 17.
      const long want = ft256 * size / 256;
      EXPECT_LE(std::labs(info.Advance(*r, c.code, c.native, size) - want), 1 + size / 128) << size;
    }
  }
  WinFontRECORD* sans = find("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(info.Advance(*sans, 9, 9, 40), 20);  // control codes: half the size
  EXPECT_EQ(info.Advance(*sans, 0x0E01, 0, 40), 0);  // no code in the code page

  // Kerning: the platform's pairs of the face at height 256, scaled.
  HFONT f = CreateFontA(-256, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, f);
  std::vector<KERNINGPAIR> pairs(320);
  const DWORD got = GetKerningPairsA(dc, 320, pairs.data());
  // The old font goes back first, since a font should not be deleted while it is selected.
  SelectObject(dc, old);
  DeleteObject(f);
  int checked = 0;
  for (DWORD i = 0; i < got && checked < 20; ++i) {
    // The kerning slots keep ASCII pairs only, so others would compare against 0. Stopping at 20
    // checked pairs also stays well within a slot's 160.
    if (pairs[i].wFirst >= 128 || pairs[i].wSecond >= 128) continue;
    EXPECT_EQ(info.Kerning(*sans, pairs[i].wFirst, pairs[i].wSecond, 128), pairs[i].iKernAmount * 128 / 256);
    ++checked;
  }
  WinFontRECORD* mono = find("Liberation Mono");
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(info.Kerning(*mono, 'A', 'V', 256), 0);
  info.Reset();
}

}  // namespace
