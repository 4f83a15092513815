// Installed faces: alias lookups, metrics and advances against values
// computed once with FreeType directly (unhinted, DejaVu 2.37 / Liberation 2 /
// WenQuanYi Zen Hei as installed by the setup script), glyph outlines in the
// native record layout, kerning and the enumeration.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace {

class GdiFonts : public ::testing::Test {
 protected:
  void SetUp() override {
    surface.Resize(8, 8);
    dc = GdiCreateSurfaceDC(&surface);
  }
  void TearDown() override { GdiResetForTests(); }

  // Selects a new font (the previous one is deleted).
  void Use(const char* face, int height, int weight = FW_NORMAL) {
    HFONT f = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, f);
    if (old && old != GetStockObject(SYSTEM_FONT)) DeleteObject(old);
  }

  GdiSurface surface;
  HDC dc = nullptr;
};

TEST_F(GdiFonts, WindowsFaceNamesResolveThroughTheAliasTable) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Times New Roman", "Liberation Serif"},
      {"arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},
      {"System", "DejaVu Sans"},
      {"MS Sans Serif", "DejaVu Sans"},
      {"MS Shell Dlg", "DejaVu Sans"},
      {"SimSun", "WenQuanYi Zen Hei"},
      {"KaiTi", "WenQuanYi Zen Hei"},
      {"MingLiU", "WenQuanYi Zen Hei"},
      {"MS Mincho", "WenQuanYi Zen Hei"},
      {"\xCB\xCE\xCC\xE5", "WenQuanYi Zen Hei"},   // SimSun in GBK
      {"@\xBA\xDA\xCC\xE5", "WenQuanYi Zen Hei"},  // vertical SimHei
      {"\xB7\xC2\xCB\xCE_GB2312", "WenQuanYi Zen Hei"},
      {"DejaVu Serif", "DejaVu Serif"},
      // An installed family under its native name, given in GBK.
      {"\xCE\xC4\xC8\xAA\xE6\xE4\xD5\xFD\xBA\xDA", "WenQuanYi Zen Hei"},
      {"No Such Face", ""},
      {"", ""},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(GdiInstalledFamilyFor(name), family) << name;

  // Unknown names fall back by character set and family.
  LOGFONTA lf{};
  lf.lfHeight = -16;
  std::strcpy(lf.lfFaceName, "No Such Face");
  lf.lfCharSet = GB2312_CHARSET;
  EXPECT_EQ(GdiRealizedFamily(lf), "WenQuanYi Zen Hei");
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
  EXPECT_EQ(GdiRealizedFamily(lf), "Liberation Serif");
  lf.lfPitchAndFamily = FIXED_PITCH;
  EXPECT_EQ(GdiRealizedFamily(lf), "Liberation Mono");
  lf.lfPitchAndFamily = 0;
  EXPECT_EQ(GdiRealizedFamily(lf), "DejaVu Sans");
}

// Face names as PostScript producers write them, a family and a style
// joined by '-', draw a look-alike of the family (through the alias table,
// else the font configuration's own look-alike of it) in the weight and
// slant the style names, bolder and slanted than the font's own when it
// says so; a family nobody knows falls back as an unknown name does.
TEST_F(GdiFonts, PostScriptFaceNamesDrawALookAlikeInTheirStyle) {
  struct CASE {
    const char* name;
    const char* family;
    LONG weight;  // of the face drawn
    bool italic;
  };
  const CASE cases[] = {
      {"Times-Roman", "Liberation Serif", FW_NORMAL, false},
      {"Times-BoldItalic", "Liberation Serif", FW_BOLD, true},
      {"Helvetica-Bold", "Liberation Sans", FW_BOLD, false},
      {"Helvetica-Oblique", "Liberation Sans", FW_NORMAL, true},
      {"Courier", "Liberation Mono", FW_NORMAL, false},
      {"Courier-BoldOblique", "Liberation Mono", FW_BOLD, true},
      {"Palatino-Roman", "P052", FW_NORMAL, false},
      {"Palatino-Italic", "P052", FW_NORMAL, true},
      {"Nosuchfamily-Bold", "DejaVu Sans", FW_BOLD, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    LOGFONTA lf{};
    lf.lfHeight = -20;
    std::strcpy(lf.lfFaceName, c.name);
    EXPECT_EQ(GdiRealizedFamily(lf), c.family);
    Use(c.name, -20);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmWeight, c.weight);
    EXPECT_EQ(tm.tmItalic != 0, c.italic);
  }
  // The font's own weight and slant stay when the name says less.
  Use("Times-Roman", -20, FW_BOLD);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  // An installed family whose name holds a dash is that family.
  EXPECT_EQ(GdiInstalledFamilyFor("Unifont-JP"), "Unifont-JP");
}

struct AdvanceCase {
  const char* face;
  int height;
  const char* text;
  std::vector<int> advances;
  int ascent;
  int descent;
};

TEST_F(GdiFonts, AdvancesAndMetricsMatchTheFaceData) {
  const std::vector<AdvanceCase> cases = {
      {"DejaVu Sans", -20, "AVWaj gl1", {14, 14, 20, 12, 6, 6, 13, 6, 13}, 19, 5},
      {"Times New Roman", -32, "AVWaj gl1", {23, 23, 30, 14, 9, 8, 16, 9, 16}, 29, 7},
      {"SimSun", -24, "\xD6\xD0\xCE\xC4" "A", {24, 24, 13}, 23, 7},
  };
  for (const AdvanceCase& c : cases) {
    Use(c.face, c.height);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmAscent, c.ascent) << c.face;
    EXPECT_EQ(tm.tmDescent, c.descent) << c.face;
    EXPECT_EQ(tm.tmHeight, c.ascent + c.descent) << c.face;
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight + c.height) << c.face;
    EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, c.text, static_cast<int>(std::strlen(c.text)), &size));
    int sum = 0;
    for (int a : c.advances) sum += a;
    EXPECT_EQ(size.cx, sum) << c.face;
    EXPECT_EQ(size.cy, tm.tmHeight);
    if (c.advances.size() == std::strlen(c.text)) {
      for (std::size_t i = 0; i < c.advances.size(); ++i) {
        INT w = -1;
        UINT ch = static_cast<unsigned char>(c.text[i]);
        ASSERT_TRUE(GetCharWidthA(dc, ch, ch, &w));
        EXPECT_EQ(w, c.advances[i]) << c.face << " " << c.text[i];
        ABC abc{};
        ASSERT_TRUE(GetCharABCWidthsA(dc, ch, ch, &abc));
        EXPECT_EQ(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC, c.advances[i]);
      }
    }
  }
  // A two-byte code counts as one character.
  Use("SimSun", -24);
  INT w = 0;
  ASSERT_TRUE(GetCharWidthA(dc, 0xD6D0, 0xD6D0, &w));
  EXPECT_EQ(w, 24);
}

TEST_F(GdiFonts, PositiveHeightIsTheCellHeight) {
  for (int h : {12, 16, 24, 37}) {
    Use("Arial", h);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight, h);
    EXPECT_GT(tm.tmInternalLeading, 0);
  }
  // Bold and italic requests pick the installed styles.
  Use("Arial", -20, FW_BOLD);
  TEXTMETRICA tm{};
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

// Walks GGO_NATIVE data; answers the points of every polygon (start first)
// and checks the record structure on the way.
std::vector<std::vector<std::pair<double, double>>> Polygons(const std::vector<BYTE>& data) {
  std::vector<std::vector<std::pair<double, double>>> out;
  auto fx = [](FIXED f) { return f.value + f.fract / 65536.0; };
  std::size_t at = 0;
  while (at < data.size()) {
    TTPOLYGONHEADER h;
    EXPECT_LE(at + sizeof(h), data.size());
    std::memcpy(&h, data.data() + at, sizeof(h));
    EXPECT_EQ(h.dwType, static_cast<DWORD>(TT_POLYGON_TYPE));
    EXPECT_GE(h.cb, sizeof(h) + 4 + sizeof(POINTFX));
    EXPECT_LE(at + h.cb, data.size());
    if (h.cb < sizeof(h) || at + h.cb > data.size()) return out;
    std::vector<std::pair<double, double>> poly{{fx(h.pfxStart.x), fx(h.pfxStart.y)}};
    std::size_t p = at + sizeof(h);
    while (p < at + h.cb) {
      WORD type = 0, count = 0;
      std::memcpy(&type, data.data() + p, 2);
      std::memcpy(&count, data.data() + p + 2, 2);
      EXPECT_TRUE(type == TT_PRIM_LINE || type == TT_PRIM_QSPLINE);
      EXPECT_GE(count, type == TT_PRIM_QSPLINE ? 2 : 1);
      p += 4;
      for (WORD i = 0; i < count; ++i, p += sizeof(POINTFX)) {
        POINTFX pt;
        std::memcpy(&pt, data.data() + p, sizeof(pt));
        poly.emplace_back(fx(pt.x), fx(pt.y));
      }
    }
    EXPECT_EQ(p, at + h.cb);
    EXPECT_EQ(poly.back(), poly.front());  // closed back to the start
    out.push_back(poly);
    at += h.cb;
  }
  return out;
}

TEST_F(GdiFonts, NativeOutlineOfASimpleGlyphIsItsContour) {
  // At 2048 pixels a em one font unit of DejaVu Sans is one pixel.
  Use("DejaVu Sans", -2048);
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  DWORD need = GetGlyphOutlineA(dc, 'l', GGO_NATIVE, &gm, 0, nullptr, &identity);
  ASSERT_EQ(need, 16u + 4u + 4u * 8u);
  std::vector<BYTE> data(need);
  ASSERT_EQ(GetGlyphOutlineA(dc, 'l', GGO_NATIVE, &gm, need, data.data(), &identity), need);
  auto polys = Polygons(data);
  ASSERT_EQ(polys.size(), 1u);
  std::vector<std::pair<double, double>> want = {
      {193, 1556}, {377, 1556}, {377, 0}, {193, 0}, {193, 1556}};
  EXPECT_EQ(polys[0], want);
  EXPECT_EQ(gm.gmBlackBoxX, 184u);
  EXPECT_EQ(gm.gmBlackBoxY, 1556u);
  EXPECT_EQ(gm.gmptGlyphOrigin.x, 193);
  EXPECT_EQ(gm.gmptGlyphOrigin.y, 1556);
  INT w = 0;
  GetCharWidthA(dc, 'l', 'l', &w);
  EXPECT_EQ(gm.gmCellIncX, w);
  // A buffer too small fails; the wide-character call sees the same glyph.
  EXPECT_EQ(GetGlyphOutlineA(dc, 'l', GGO_NATIVE, &gm, need - 1, data.data(), &identity),
            GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineW(dc, u'l', GGO_NATIVE, &gm, 0, nullptr, &identity), need);

  // The matrix scales x by 2.
  MAT2 wide{{0, 2}, {0, 0}, {0, 0}, {0, 1}};
  ASSERT_EQ(GetGlyphOutlineA(dc, 'l', GGO_METRICS, &gm, 0, nullptr, &wide), 0u);
  EXPECT_EQ(gm.gmBlackBoxX, 368u);
  EXPECT_EQ(gm.gmCellIncX, 2 * w);

  // Curved glyphs: every record well formed, 'o' has two contours with splines.
  Use("Times New Roman", -40);
  need = GetGlyphOutlineA(dc, 'o', GGO_NATIVE, &gm, 0, nullptr, &identity);
  ASSERT_NE(need, GDI_ERROR);
  data.assign(need, 0);
  ASSERT_EQ(GetGlyphOutlineA(dc, 'o', GGO_NATIVE, &gm, need, data.data(), &identity), need);
  EXPECT_EQ(Polygons(data).size(), 2u);
  bool spline = false;
  for (std::size_t at = 0; at < data.size();) {
    DWORD cb;
    std::memcpy(&cb, data.data() + at, 4);
    for (std::size_t p = at + 16; p < at + cb;) {
      WORD type, count;
      std::memcpy(&type, data.data() + p, 2);
      std::memcpy(&count, data.data() + p + 2, 2);
      spline |= type == TT_PRIM_QSPLINE;
      p += 4 + count * sizeof(POINTFX);
    }
    at += cb;
  }
  EXPECT_TRUE(spline);
}

TEST_F(GdiFonts, GlyphBitmapsHaveDwordRowsOverTheBlackBox) {
  Use("DejaVu Sans", -20);
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  DWORD need = GetGlyphOutlineA(dc, 'I', GGO_BITMAP, &gm, 0, nullptr, &identity);
  ASSERT_NE(need, GDI_ERROR);
  EXPECT_EQ(need, 4u * gm.gmBlackBoxY);  // one DWORD a row: the box is narrow
  std::vector<BYTE> bits(need);
  ASSERT_EQ(GetGlyphOutlineA(dc, 'I', GGO_BITMAP, &gm, need, bits.data(), &identity), need);
  // 'I' is a solid bar: every row has its set bits, none beyond the box.
  for (UINT y = 0; y < gm.gmBlackBoxY; ++y) {
    std::uint32_t row = (bits[4 * y] << 24) | (bits[4 * y + 1] << 16) | (bits[4 * y + 2] << 8) |
                        bits[4 * y + 3];
    EXPECT_NE(row, 0u) << y;
    EXPECT_EQ(row & (0xFFFFFFFFu >> gm.gmBlackBoxX), 0u) << y;
  }
  // A space has no black pixels.
  EXPECT_EQ(GetGlyphOutlineA(dc, ' ', GGO_BITMAP, &gm, 0, nullptr, &identity), 0u);
}

TEST_F(GdiFonts, KerningPairsComeFromTheFace) {
  Use("DejaVu Sans", -2048);
  DWORD n = GetKerningPairsA(dc, 0, nullptr);
  ASSERT_GT(n, 0u);
  std::vector<KERNINGPAIR> pairs(n);
  ASSERT_EQ(GetKerningPairsA(dc, n, pairs.data()), n);
  bool found = false;
  for (const KERNINGPAIR& p : pairs) {
    if (p.wFirst == 'A' && p.wSecond == 'V') {
      found = true;
      EXPECT_EQ(p.iKernAmount, -131);  // font units at 2048 pixels a em
    }
    EXPECT_NE(p.iKernAmount, 0);
  }
  EXPECT_TRUE(found);
  // Scaled at a small size, still negative.
  Use("DejaVu Sans", -64);
  pairs.resize(GetKerningPairsA(dc, 0, nullptr));
  GetKerningPairsA(dc, static_cast<DWORD>(pairs.size()), pairs.data());
  bool av = false;
  for (const KERNINGPAIR& p : pairs)
    if (p.wFirst == 'A' && p.wSecond == 'V') av = p.iKernAmount == -4;
  EXPECT_TRUE(av);
  // A monospaced face has none.
  Use("DejaVu Sans Mono", -20);
  EXPECT_EQ(GetKerningPairsA(dc, 0, nullptr), 0u);
}

struct Seen {
  std::set<std::tuple<std::string, int>> families;
  std::vector<std::pair<std::string, int>> styles;  // full name, weight
  int calls = 0;
};

int Collect(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM data) {
  auto* seen = reinterpret_cast<Seen*>(data);
  ++seen->calls;
  EXPECT_EQ(type, static_cast<DWORD>(TRUETYPE_FONTTYPE));
  EXPECT_EQ(lf->lfCharSet, tm->tmCharSet);
  EXPECT_GT(tm->tmHeight, 0);
  EXPECT_EQ(lf->lfHeight, tm->tmHeight);
  seen->families.emplace(lf->lfFaceName, lf->lfCharSet);
  const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
  seen->styles.emplace_back(reinterpret_cast<const char*>(elf->elfFullName), lf->lfWeight);
  return 1;
}

int StopAtOnce(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return 0;
}

TEST_F(GdiFonts, EnumerationListsFacesWithTheirCharacterSets) {
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  Seen seen;
  EXPECT_EQ(EnumFontFamiliesExA(dc, &lf, Collect, reinterpret_cast<LPARAM>(&seen), 0), 1);
  using F = std::tuple<std::string, int>;
  for (const F& want : {F{"DejaVu Sans", ANSI_CHARSET}, F{"DejaVu Serif", ANSI_CHARSET},
                        F{"Liberation Serif", ANSI_CHARSET}, F{"Liberation Sans", ANSI_CHARSET},
                        F{"Liberation Mono", ANSI_CHARSET},
                        F{"WenQuanYi Zen Hei", GB2312_CHARSET},
                        F{"WenQuanYi Zen Hei", ANSI_CHARSET},
                        F{"Times New Roman", ANSI_CHARSET}, F{"\xCB\xCE\xCC\xE5", GB2312_CHARSET}}) {
    EXPECT_TRUE(seen.families.count(want)) << std::get<0>(want) << " " << std::get<1>(want);
  }
  EXPECT_FALSE(seen.families.count(F{"DejaVu Sans", GB2312_CHARSET}));

  // One character set asked for: only the faces that have it.
  Seen gb;
  lf.lfCharSet = GB2312_CHARSET;
  EnumFontFamiliesExA(dc, &lf, Collect, reinterpret_cast<LPARAM>(&gb), 0);
  EXPECT_TRUE(gb.families.count(F{"WenQuanYi Zen Hei", GB2312_CHARSET}));
  for (const F& f : gb.families) EXPECT_EQ(std::get<1>(f), GB2312_CHARSET);

  // A named family: one record a style.
  Seen styles;
  EnumFontFamiliesA(dc, "DejaVu Sans", Collect, reinterpret_cast<LPARAM>(&styles));
  bool bold = false, regular = false;
  for (const auto& [name, weight] : styles.styles) {
    bold |= name == "DejaVu Sans Bold" && weight == FW_BOLD;
    regular |= name == "DejaVu Sans" && weight == FW_NORMAL;
  }
  EXPECT_TRUE(bold);
  EXPECT_TRUE(regular);

  int calls = 0;
  EXPECT_EQ(EnumFontFamiliesA(dc, nullptr, StopAtOnce, reinterpret_cast<LPARAM>(&calls)), 0);
  EXPECT_EQ(calls, 1);
}

// A style installed in several files (the Type 1 and OpenType copies of one
// design, which the configuration may give weights apart) is enumerated
// once: over every installed family, no full name comes twice in one
// character set.
TEST_F(GdiFonts, EachStyleOfEveryFamilyIsEnumeratedOnce) {
  Seen all;
  EnumFontFamiliesA(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&all));
  ASSERT_GE(all.families.size(), 5u);
  for (const auto& [family, charset] : all.families) {
    SCOPED_TRACE(family);
    Seen styles;
    EnumFontFamiliesA(dc, family.c_str(), Collect, reinterpret_cast<LPARAM>(&styles));
    EXPECT_FALSE(styles.styles.empty());
    std::map<std::string, int> weights;
    for (const auto& [name, weight] : styles.styles) {
      const auto [at, added] = weights.emplace(name, weight);
      EXPECT_TRUE(added) << name << " at weights " << at->second << " and " << weight;
    }
  }
}

// The families the font configuration puts in place of a generic name.
std::set<std::string> ConfiguredFor(FcConfig* config, const char* generic) {
  std::set<std::string> out;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(config, p, FcMatchPattern);
  FcChar8* s = nullptr;
  for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
    out.insert(reinterpret_cast<const char*>(s));
  FcPatternDestroy(p);
  return out;
}

// Every installed proportional face that the system files under serif or
// under sans serif (and not both) is reported as a roman or a swiss face,
// whatever evidence the face carries: its PANOSE, its class, or none (the
// Type 1 and converted faces, whose names need not say "Serif").
TEST_F(GdiFonts, FamilyOfEveryInstalledFaceAgreesWithTheSystemsStyle) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  ASSERT_NE(config, nullptr);
  const std::set<std::string> serif = ConfiguredFor(config, "serif"), sans = ConfiguredFor(config, "sans-serif");
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
  FcFontSet* set = FcFontList(config, pattern, os);
  std::set<std::string> families;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
    if (spacing == FC_PROPORTIONAL && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
      families.insert(reinterpret_cast<const char*>(name));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  int checked = 0;
  for (const std::string& family : families) {
    const bool isSerif = serif.count(family) != 0, isSans = sans.count(family) != 0;
    if (isSerif == isSans) continue;
    Use(family.c_str(), -20);
    LOGFONTA lf{};
    lf.lfHeight = -20;
    std::strncpy(lf.lfFaceName, family.c_str(), LF_FACESIZE - 1);
    if (GdiRealizedFamily(lf) != family) continue;  // a face the layer does not list
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, isSerif ? FF_ROMAN : FF_SWISS) << family;
    ++checked;
  }
  // DejaVu Serif and Sans, and the Type 1 faces of the machine.
  EXPECT_GE(checked, 2);
}

TEST_F(GdiFonts, FaceNameAndOutlineMetrics) {
  char name[LF_FACESIZE];
  Use("Arial", -20);
  EXPECT_EQ(GetTextFaceA(dc, sizeof(name), name), 5);
  EXPECT_STREQ(name, "Arial");
  Use("No Such Face", -20);
  EXPECT_EQ(GetTextFaceA(dc, 0, nullptr), 12);
  GetTextFaceA(dc, sizeof(name), name);
  EXPECT_STREQ(name, "DejaVu Sans");

  Use("DejaVu Sans", -2048);
  UINT need = GetOutlineTextMetricsA(dc, 0, nullptr);
  ASSERT_GT(need, sizeof(OUTLINETEXTMETRICA));
  std::vector<std::uint64_t> store((need + 7) / 8);
  auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(store.data());
  ASSERT_EQ(GetOutlineTextMetricsA(dc, need, otm), need);
  EXPECT_EQ(otm->otmEMSquare, 2048u);
  EXPECT_EQ(otm->otmPanoseNumber.bFamilyType, 2);
  EXPECT_EQ(otm->otmPanoseNumber.bSerifStyle, 11);  // sans serif
  const char* base = reinterpret_cast<const char*>(otm);
  EXPECT_STREQ(base + reinterpret_cast<std::uintptr_t>(otm->otmpFamilyName), "DejaVu Sans");
  EXPECT_EQ(GetOutlineTextMetricsA(dc, need - 1, otm), 0u);

  // The font file's tables.
  DWORD headTag = 'h' | ('e' << 8) | ('a' << 16) | ('d' << 24);
  EXPECT_EQ(GetFontData(dc, headTag, 0, nullptr, 0), 54u);
  BYTE magic[4];
  ASSERT_EQ(GetFontData(dc, headTag, 12, magic, 4), 4u);
  EXPECT_EQ(magic[0], 0x5F);
  EXPECT_EQ(magic[3], 0xF5);
}

}  // namespace

namespace {

TEST_F(GdiFonts, ExtremeDescriptionsStayBoundedAndBadCallsFail) {
  const int extremes[] = {INT32_MIN, -100000, 0, 1, 100000, INT32_MAX};
  for (int h : extremes) {
    for (int w : {0, 1, INT32_MIN, INT32_MAX}) {
      HFONT f = CreateFontA(h, w, h, 0, w, 1, 1, 1, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0,
                            "Arial");
      HGDIOBJ old = SelectObject(dc, f);
      TEXTMETRICA tm{};
      EXPECT_TRUE(GetTextMetricsA(dc, &tm));
      EXPECT_GE(tm.tmHeight, 0);
      SIZE size{};
      EXPECT_TRUE(GetTextExtentPoint32A(dc, "x", 1, &size));
      TextOutA(dc, 0, 0, "x", 1);
      SelectObject(dc, old);
      DeleteObject(f);
    }
  }
  TEXTMETRICA tm{};
  EXPECT_FALSE(GetTextMetricsA(nullptr, &tm));
  SIZE size{};
  EXPECT_FALSE(GetTextExtentPoint32A(dc, nullptr, 3, &size));
  EXPECT_FALSE(TextOutA(dc, 0, 0, nullptr, 2));
  EXPECT_TRUE(TextOutA(dc, 0, 0, "", 0));
  // A lone lead byte at the end of a text is one character.
  EXPECT_TRUE(GetTextExtentPoint32A(dc, "a\xB0", 2, &size));
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS gm{};
  EXPECT_EQ(GetGlyphOutlineA(dc, 'a', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
  EXPECT_EQ(GetGlyphOutlineA(dc, 'a', 77, &gm, 0, nullptr, &identity), GDI_ERROR);
}

}  // namespace

namespace {

TEST_F(GdiFonts, VerticalFacesTurnFullWidthCharactersOnly) {
  MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS flat{}, turned{}, latin{}, latinTurned{};
  Use("SimSun", -32);
  ASSERT_NE(GetGlyphOutlineA(dc, 0xD2BB, GGO_METRICS, &flat, 0, nullptr, &identity), GDI_ERROR);
  ASSERT_NE(GetGlyphOutlineA(dc, 'l', GGO_METRICS, &latin, 0, nullptr, &identity), GDI_ERROR);
  Use("@SimSun", -32);
  ASSERT_NE(GetGlyphOutlineA(dc, 0xD2BB, GGO_METRICS, &turned, 0, nullptr, &identity), GDI_ERROR);
  ASSERT_NE(GetGlyphOutlineA(dc, 'l', GGO_METRICS, &latinTurned, 0, nullptr, &identity),
            GDI_ERROR);
  // U+4E00 is one horizontal stroke: on its side it stands upright.
  EXPECT_GT(flat.gmBlackBoxX, 4 * flat.gmBlackBoxY);
  // (Black boxes are whole pixels around a fractional outline.)
  EXPECT_NEAR(turned.gmBlackBoxX, flat.gmBlackBoxY, 1);
  EXPECT_NEAR(turned.gmBlackBoxY, flat.gmBlackBoxX, 1);
  EXPECT_EQ(turned.gmCellIncX, flat.gmCellIncX);
  // Inside the cell: between the baseline's descent and the ascent.
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  EXPECT_LE(turned.gmptGlyphOrigin.y, tm.tmAscent);
  EXPECT_GE(turned.gmptGlyphOrigin.y - static_cast<LONG>(turned.gmBlackBoxY), -tm.tmDescent);
  EXPECT_EQ(latinTurned.gmBlackBoxX, latin.gmBlackBoxX);
  EXPECT_EQ(latinTurned.gmBlackBoxY, latin.gmBlackBoxY);
}

}  // namespace
