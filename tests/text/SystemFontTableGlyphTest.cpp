// The glyph source of installed faces as the glyph engine sees it after the
// font table's start-up: outlines and advances checked against FreeType
// reading the same font files, and which characters a face can show.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Module.h"
#include "platform/mfc/WinApp.h"
#include "render/FontDirectory.h"
#include "render/DisplaySetup.h"
#include "render/WinDC.h"
#include "tests/render/fonts/GlyphTestDevice.h"
#include "tests/text/InstalledFaceFile.h"
#include "render/GlyphLookup.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"

namespace {

class GlyphSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BindCodePageModule(GetCodePage936Module());
    InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
  }
  void TearDown() override {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    FreeFontTable();
    ResetCodePageModule();
    GdiResetForTests();
  }
  const WinFontRECORD* Record(const char* name) {
    for (const WinFontRECORD& r : TheFontTable().records)
      if (std::strcmp(r.displayName, name) == 0) return &r;
    return nullptr;
  }
  bool OpenFace(const char* family, int pixels) {
    const std::string file = FileOfFamily(family).path;
    if (file.empty() || FT_New_Face(library, file.c_str(), 0, &face) != 0) return false;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    return true;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(GlyphSourceTest, StartUpInstallsTheHooksAndFreeingRemovesThem) {
  EXPECT_TRUE(GlyphHooksInstalled());
  EXPECT_GT(TheFontTable().records.size(), 0u);
  EXPECT_GT(TheFontTable().cjkCount, 0) << "WenQuanYi Zen Hei is a CJK face";
  ASSERT_NE(Record("Times New Roman"), nullptr) << "the alias table names the Windows faces";
  EXPECT_EQ(TheFontTable().defaultWesternId, Record("Times New Roman")->fontId);
  // New formats take the table's choice: Times New Roman for western text;
  // with no default ideograph face named, the built-in ideograph font stays.
  EXPECT_EQ(g_DefaultWesternFontId, Record("Times New Roman")->fontId);
  EXPECT_NE(g_DefaultWesternFontId, kDefaultWesternFontId) << "the face's own id, not the built-in one";
  EXPECT_EQ(g_DefaultFontId, kDefaultDirectoryFontId);
  FreeFontTable();
  EXPECT_FALSE(GlyphHooksInstalled());
  EXPECT_TRUE(TheFontTable().records.empty());
  EXPECT_EQ(g_DefaultWesternFontId, kDefaultWesternFontId);
  EXPECT_EQ(g_DefaultFontId, kDefaultDirectoryFontId);
}

// Outlines at 64 pixels: every on-curve point FreeType reads from the file is
// a point of the outline (24.8, y down from the baseline), and the text
// matrix scales them.
TEST_F(GlyphSourceTest, OutlinesMatchFreeTypeAndFollowTheMatrix) {
  const struct {
    const char* record;
    const char* family;
    DWORD code;
  } cases[] = {
      {"Liberation Sans", "Liberation Sans", 'O'},
      {"Liberation Serif", "Liberation Serif", 'g'},
      {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei", 0x4E2D},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " " + std::to_string(c.code));
    const WinFontRECORD* r = Record(c.record);
    ASSERT_NE(r, nullptr);
    if (face) FT_Done_Face(face);
    face = nullptr;
    ASSERT_TRUE(OpenFace(c.family, 64));
    GlyphSPEC spec;
    spec.width = spec.height = 64;
    std::vector<POINT> pts(kGlyphPointCapacity);
    std::vector<BYTE> kinds(kGlyphPointCapacity);
    POINT place[6];
    BYTE flags = 0;
    const int n = GdiGlyphOutline(r, pts.data(), kinds.data(), c.code, &spec, place, &flags, 0, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(flags & 0x08, 0x08);

    ASSERT_EQ(FT_Load_Char(face, c.code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const FT_Outline& o = face->glyph->outline;
    int missing = 0;
    for (int i = 0; i < o.n_points; ++i) {
      if (!(o.tags[i] & 1)) continue;
      const long x = o.points[i].x * 4, y = -o.points[i].y * 4;
      bool found = false;
      for (int j = 0; j < n && !found; ++j) found = std::labs(pts[j].x - x) <= 8 && std::labs(pts[j].y - y) <= 8;
      missing += !found;
    }
    EXPECT_EQ(missing, 0);
    const long ftAdvance = (face->glyph->advance.x + 32) >> 6;
    EXPECT_LE(std::labs((place[3].x - place[2].x) / 256 - ftAdvance), 1);

    // Measuring another character between two outlines changes nothing.
    GdiCharAdvance(r, 'W', &spec);
    std::vector<POINT> again(kGlyphPointCapacity);
    ASSERT_EQ(GdiGlyphOutline(r, again.data(), kinds.data(), c.code, &spec, place, &flags, 0, 0), n);
    EXPECT_EQ(std::memcmp(again.data(), pts.data(), sizeof(POINT) * static_cast<std::size_t>(n)), 0);

    GlyphSPEC doubled = spec;
    doubled.matrix[0] = doubled.matrix[3] = 0x20000;
    std::vector<POINT> big(kGlyphPointCapacity);
    ASSERT_EQ(GdiGlyphOutline(r, big.data(), kinds.data(), c.code, &doubled, place, &flags, 0, 0), n);
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(big[j].x, 2 * pts[j].x, 2) << j;
      EXPECT_NEAR(big[j].y, 2 * pts[j].y, 2) << j;
    }
  }
}

// The italic fix-up of an installed italic face: asked for, the advance box
// of a glyph whose slanted ink runs past its cell increment reaches the end
// of the ink; not asked for, or for an upright face, it is the increment.
TEST_F(GlyphSourceTest, ItalicFixupWidensTheAdvanceBoxToTheInk) {
  const struct {
    const char* record;
    DWORD code;
    bool italic;
  } cases[] = {{"Liberation Serif Italic", 'f', true}, {"Liberation Sans Italic", 'f', true},
               {"Liberation Serif", 'f', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    const WinFontRECORD* r = Record(c.record);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->logFont.lfItalic != 0, c.italic);
    GlyphSPEC spec;
    spec.width = spec.height = 64;
    std::vector<POINT> pts(kGlyphPointCapacity);
    std::vector<BYTE> kinds(kGlyphPointCapacity);
    POINT plain[6], fixed[6];
    BYTE flags = 0;
    ASSERT_GT(GdiGlyphOutline(r, pts.data(), kinds.data(), c.code, &spec, plain, &flags, 0, 0), 0);
    spec.flags |= kGlyphFlagItalicFixup;
    ASSERT_GT(GdiGlyphOutline(r, pts.data(), kinds.data(), c.code, &spec, fixed, &flags, 0, 0), 0);
    const LONG inkRight = fixed[1].x;
    const LONG plainAdvance = plain[3].x - plain[2].x, fixedAdvance = fixed[3].x - fixed[2].x;
    if (!c.italic) {
      EXPECT_EQ(fixedAdvance, plainAdvance);
      continue;
    }
    ASSERT_GT(inkRight, plain[3].x) << "the slanted f runs past its increment";
    EXPECT_GT(fixedAdvance, plainAdvance);
    EXPECT_NEAR(fixed[3].x, inkRight, 256) << "the box ends where the ink ends";
    // The upper corners move together; the box only widens.
    EXPECT_EQ(fixed[2].x, plain[2].x);
  }
}

// A matrix with entries above 0x1FFFF is halved and the glyph read at sizes
// grown to match: four times the matrix at a quarter of the size is the same
// outline, point for point, as the plain matrix at the full size.
TEST_F(GlyphSourceTest, LargeMatricesReadTheGlyphAtLargerSizes) {
  const WinFontRECORD* r = Record("Liberation Sans");
  ASSERT_NE(r, nullptr);
  for (DWORD code : {DWORD('O'), DWORD('g')}) {
    GlyphSPEC full;
    full.width = full.height = 64;
    GlyphSPEC quarter;
    quarter.width = quarter.height = 16;
    quarter.matrix[0] = quarter.matrix[3] = 0x40000;
    std::vector<POINT> a(kGlyphPointCapacity), b(kGlyphPointCapacity);
    std::vector<BYTE> ka(kGlyphPointCapacity), kb(kGlyphPointCapacity);
    POINT pa[6], pb[6];
    BYTE flags = 0;
    const int n = GdiGlyphOutline(r, a.data(), ka.data(), code, &full, pa, &flags, 0, 0);
    ASSERT_GT(n, 0);
    ASSERT_EQ(GdiGlyphOutline(r, b.data(), kb.data(), code, &quarter, pb, &flags, 0, 0), n) << code;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(POINT) * static_cast<std::size_t>(n)), 0) << code;
    EXPECT_EQ(ka, kb);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(pa[i].x, pb[i].x, 256) << code << " corner " << i;
      EXPECT_NEAR(pa[i].y, pb[i].y, 256) << code << " corner " << i;
    }
  }
}

// The width of a face at a size: its own at the natural width scale, half
// the size (scaled) without a record width, the face's average width, or the
// record's width scaled.
TEST_F(GlyphSourceTest, SelectFontSizeWidthRule) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  WindowFontINFO info(dc);
  WinFontRECORD narrow = *sans;
  narrow.logFont.lfWidth = 0;
  WinFontRECORD wide = *sans;
  wide.logFont.lfWidth = 100;
  wide.emHeight = 256;
  const int average = info.AverageWidth(wide, 64);
  EXPECT_GT(average, 0);
  const struct {
    const WinFontRECORD* record;
    int x, y, scale;
    LONG width;
  } cases[] = {
      {&narrow, 40, 40, 1024, 0}, {&narrow, 40, 20, 1024, 20}, {&narrow, 40, 40, 2048, 40}, {&wide, 40, 40, 1024, 0},
      {&wide, 64, 32, 512, 12},  {&wide, 64, 64, 2048, 50}, {&wide, 64, 32, 1024, average},
  };
  for (const auto& c : cases) {
    info.widthScale = c.scale;
    EXPECT_EQ(SelectFontSize(info, *c.record, c.x, c.y, 0).lfWidth, c.width)
        << c.x << "x" << c.y << " scale " << c.scale << " record width " << c.record->logFont.lfWidth;
  }
  info.Reset();
  DeleteDC(dc);
}

// The display names of the vector entries: the stored FontMBCS names in the
// title encoding behind "#".
TEST_F(GlyphSourceTest, VectorEntryDisplayNames) {
  EXPECT_EQ(VectorFontDisplayName(0), "#\xCB\xCE\xCC\xE5");
  EXPECT_EQ(VectorFontDisplayName(1), "#");
  EXPECT_EQ(VectorFontDisplayName(2), "#\xBA\xDA\xCC\xE5");
  EXPECT_EQ(VectorFontDisplayName(3), "#");
}

// The western list: westfont.vct's fonts, one entry per western face, and an
// end record for the choice of no western font, named by a text of the
// resource library in the language of the library.
TEST_F(GlyphSourceTest, WesternListEndsWithTheNamedNoFontRecord) {
  const struct {
    const char* library;
    const char* name;  // in the library's encoding
  } cases[] = {
      {"lexica_en.dll", "(Same as the Asian font)"},
      {"lexica_zh.dll", "\xA3\xA8\xCD\xAC\xD6\xD0\xCE\xC4\xD7\xD6\xCC\xE5\xA3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    HMODULE library = LoadLibraryA((std::string(QZ_BINARY_DIR) + "/bin/" + c.library).c_str());
    ASSERT_NE(library, nullptr);
    AfxSetResourceHandle(library);
    InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
    AfxSetResourceHandle(nullptr);
    FreeLibrary(library);  // the table keeps its own copy of the name

    int count = 0;
    VctFontENTRY* list = RegisteredWesternList(&count);
    ASSERT_GT(count, 1);
    const VctFontENTRY& end = list[count - 1];
    EXPECT_EQ(end.fontId, kFontIdNone);
    EXPECT_EQ(end.word, kGdiFaceKind);
    ASSERT_NE(end.record, nullptr);
    EXPECT_STREQ(static_cast<const char*>(end.record), c.name);
    EXPECT_EQ(end.index, 0u);
    EXPECT_EQ(end.coverage, 0u);
    for (int i = 0; i + 1 < count; ++i) {
      EXPECT_NE(list[i].fontId, kFontIdNone) << i;
      EXPECT_NE(list[i].record, end.record) << i;
    }

    // The engine keeps the end record out of its sorted part: it is the last
    // of the walk, and asking for no western font gives it.
    VctFontENTRY* last = nullptr;
    for (VctFontENTRY* v = NextVectorFont(nullptr); v != nullptr; v = NextVectorFont(v)) last = v;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fontId, kFontIdNone);
    EXPECT_STREQ(static_cast<const char*>(last->record), c.name);
    int sorted = 0;
    VctFontENTRY* all = RegisteredVectorFonts(&sorted);
    ASSERT_GT(sorted, 0);
    EXPECT_EQ(SelectVectorFont(kFontIdNone, 0x100, all, all + sorted - 1), last);
  }
}

// The walk over the western list shows each installed record once, though
// the id of a second copy of a style (one the table lists once) is found
// and stands for the listed copy's record.
TEST_F(GlyphSourceTest, WesternListWalksEachRecordOnceAndFindsTheIdsOfCopies) {
  const FontTABLE& t = TheFontTable();
  std::map<const void*, int> walked;
  for (VctFontENTRY* v = NextVectorFont(nullptr); v != nullptr; v = NextVectorFont(v))
    if (v->index >= 1024) ++walked[v->record];
  EXPECT_EQ(walked.size(), t.records.size() - static_cast<std::size_t>(t.cjkCount));
  for (const auto& [record, times] : walked)
    EXPECT_EQ(times, 1) << static_cast<const WinFontRECORD*>(record)->displayName;
  int count = 0;
  VctFontENTRY* all = RegisteredVectorFonts(&count);
  ASSERT_GT(count, 0);
  for (const auto& [copy, listed] : t.copyIds) {
    SCOPED_TRACE(copy);
    const VctFontENTRY* v = SelectVectorFont(copy, 0x100, all, all + count - 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->fontId, copy);
    ASSERT_GE(v->index & ~kVectorFontIdOnly, 1024u);
    EXPECT_EQ(static_cast<const WinFontRECORD*>(v->record)->fontId, listed);
  }
}

TEST_F(GlyphSourceTest, EngineMeasuresInstalledFacesThroughTheHooks) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  ASSERT_TRUE(OpenFace("Liberation Sans", 64));
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  spec.westernFont = sans->fontId;
  for (DWORD code : {DWORD{'A'}, DWORD{'W'}, DWORD{'i'}}) {
    ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    const long ftAdvance = (face->glyph->advance.x + 32) >> 6;
    EXPECT_LE(std::labs(GetCharAdvance(code, &spec) - ftAdvance), 1) << char(code);
    EXPECT_TRUE(WindowsFontChosen());
  }
  // The outline comes through RenderGlyph as well.
  POINT place[6];
  BYTE flags = 0;
  EXPECT_GT(RenderGlyph(GlyphPointBuffer(), GlyphKindBuffer(), 'A', &spec, place, &flags, 0, 0), 0);
  // Kerning as well: the engine asks the face's hook, and without the hooks
  // it has nobody to ask.
  const std::int32_t pair = GdiKernPair(sans, 'A', 'V', &spec);
  ASSERT_LT(pair, 0) << "the face kerns A V closer";
  EXPECT_EQ(GdiKerning(sans, 'A', 'V', &spec), pair);
  EXPECT_EQ(GetKerning('A', 'V', &spec), pair);
  EXPECT_EQ(GdiKerning(sans, 'A', 'A', &spec), 0);
  FreeFontTable();
  EXPECT_EQ(GdiKerning(nullptr, 'A', 'V', &spec), 0);
}

TEST_F(GlyphSourceTest, WhichCharactersAFaceCanShow) {
  const WinFontRECORD* hei = Record("WenQuanYi Zen Hei");
  ASSERT_NE(hei, nullptr);
  FontENTRY entry{hei->fontId, 0, hei->displayName, reinterpret_cast<const char*>(hei), kWindowsFontKind,
                  kWindowsFontKind};
  const struct {
    DWORD code, flags;
    int want;
  } cases[] = {
      {'A', 0, 1},       {0x4E00, 0, 1},  {0x963F, 0, 1},
      {0x0E01, 0, 0},    // Thai: not in the code page
      {0x2190, 0, 0},    // arrows need a non-zero low byte
  };
  for (const auto& c : cases) EXPECT_EQ(GdiHasGlyph(&entry, c.code, c.flags), c.want) << std::hex << c.code;
  EXPECT_EQ(GdiHasGlyph(&entry, 0x2190, 1), 1);
}

// A face whose entry carries mapper selector 0xFF0000 + k asks entry k of the
// module's alternative mapper table, counted from 1 by position.
DWORD NoCodes(WCHAR) { return 0x10000; }
DWORD ThaiAsOneByte(WCHAR unit) { return unit >= 0x0E01 && unit <= 0x0E5B ? 0xA1 + (unit - 0x0E01) : 0x10000; }

TEST_F(GlyphSourceTest, AlternativeMappersAreTakenByPosition) {
  const WinFontRECORD* hei = Record("WenQuanYi Zen Hei");
  ASSERT_NE(hei, nullptr);
  // The first words of the entries are the module's own: nothing may select by them.
  static const AltMAPPER kMappers[2] = {{7, &NoCodes}, {7, &ThaiAsOneByte}};
  CodePageMODULE module = *GetCodePage936Module();
  module.AltMappers = kMappers;
  module.AltMapperCount = 2;
  BindCodePageModule(&module);
  const struct {
    DWORD selector;
    DWORD code;
    int want;
  } cases[] = {
      {kWindowsFontKind + 1, 0x0E01, 0},  // entry 1 maps nothing
      {kWindowsFontKind + 2, 0x0E01, 1},  // entry 2 has the Thai letters
      {kWindowsFontKind + 2, 0x0E5B, 1},
      {kWindowsFontKind + 2, 0x4E00, 0},
      {kWindowsFontKind + 3, 0x0E01, 0},  // no entry 3
  };
  for (const auto& c : cases) {
    FontENTRY entry{hei->fontId, 0, hei->displayName, reinterpret_cast<const char*>(hei), kWindowsFontKind,
                    c.selector};
    EXPECT_EQ(GdiHasGlyph(&entry, c.code, 0), c.want) << std::hex << c.selector << " " << c.code;
  }
  EXPECT_EQ(NativeCodeOf(0x0E02, 1), 0xA2u);
  EXPECT_EQ(NativeCodeOf(0x0E02, 0), 0x10000u);
  BindCodePageModule(GetCodePage936Module());
}

// A character of an installed face drawn by the glyph rasterizer covers the
// pixels FreeType's mono renderer sets for the same face and size.
TEST_F(GlyphSourceTest, DrawnGlyphsMatchFreeTypesBitmaps) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  ASSERT_TRUE(OpenFace("Liberation Sans", 40));
  for (DWORD code : {DWORD{'H'}, DWORD{'g'}, DWORD{'&'}}) {
    SCOPED_TRACE(static_cast<char>(code));
    GlyphDC dc(120, 120);
    dc.ResetTextState(40, 40);
    dc.SetTextFonts(0, sans->fontId);
    dc.SetTextColors(0x000000, kColourNone, kColourNone, kColourNone);
    dc.DrawChar(30, 20, code);
    const RECT ink = dc.InkBox(0x000000);
    ASSERT_GE(ink.left, 0);

    ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    EXPECT_NEAR(ink.right - ink.left + 1, static_cast<int>(bm.width), 1);
    EXPECT_NEAR(ink.bottom - ink.top + 1, static_cast<int>(bm.rows), 1);
    EXPECT_NEAR(ink.left - 30, face->glyph->bitmap_left, 1);
    // Pixel by pixel, the two boxes laid on each other (within a pixel).
    int differ = 1 << 30, set = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int d = 0;
        set = 0;
        for (unsigned r = 0; r < bm.rows; ++r)
          for (unsigned c = 0; c < bm.width; ++c) {
            const bool ft = bm.buffer[r * static_cast<unsigned>(bm.pitch) + c / 8] & (0x80 >> (c % 8));
            const bool ours = dc.At(ink.left + dx + static_cast<int>(c), ink.top + dy + static_cast<int>(r)) == 0x000000u;
            set += ft;
            d += ft != ours;
          }
        differ = std::min(differ, d);
      }
    EXPECT_LT(differ * 5, set) << differ << " of " << set << " pixels differ";
  }
}

// A plain window device over a DIB: an installed face goes out through the
// text hook and lands where the rasterizer would have put the same glyph.
TEST_F(GlyphSourceTest, WindowDeviceDrawsInstalledFacesThroughItsTextHook) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  RECT boxes[2];
  for (int hooked = 1; hooked >= 0; --hooked) {
    GdiSurface surface;
    surface.Resize(120, 100);
    std::fill(surface.pixels.begin(), surface.pixels.end(), 0xFFFFFFu);
    HDC hdc = GdiCreateSurfaceDC(&surface);
    {
      WinDC dc(hdc, 1);
      dc.width = surface.width;
      dc.height = surface.height;
      dc.SetClipRect(RECT{0, 0, surface.width - 1, surface.height - 1});
      if (!hooked) dc.textHook = nullptr;
      dc.ResetTextState(48, 48);
      dc.SetTextFonts(0, sans->fontId);
      dc.SetTextColors(0x0000FF, kColourNone, kColourNone, kColourNone);
      dc.DrawChar(20, 15, 'H');
      EXPECT_EQ(dc.textHooker.currentFont != nullptr, hooked == 1);
    }
    GdiDeleteSurfaceDC(hdc);
    RECT r{-1, -1, -1, -1};
    for (int y = 0; y < surface.height; ++y)
      for (int x = 0; x < surface.width; ++x)
        if ((surface.pixels[static_cast<std::size_t>(y) * surface.width + x] & 0xFFFFFF) == 0x0000FF) {
          if (r.left < 0 || x < r.left) r.left = x;
          if (r.top < 0) r.top = y;
          r.right = std::max<LONG>(r.right, x);
          r.bottom = y;
        }
    ASSERT_GE(r.left, 0) << (hooked ? "hook" : "rasterizer");
    boxes[hooked] = r;
  }
  EXPECT_NEAR(boxes[1].left, boxes[0].left, 2);
  EXPECT_NEAR(boxes[1].top, boxes[0].top, 2);
  EXPECT_NEAR(boxes[1].right, boxes[0].right, 2);
  EXPECT_NEAR(boxes[1].bottom, boxes[0].bottom, 2);
  // Destroying the device released the glyph source's contexts; measuring
  // goes on with fresh ones.
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  EXPECT_GT(GdiCharAdvance(sans, 'H', &spec), 20);
}

TEST_F(GlyphSourceTest, YenSwitchTurnsBackslashIntoYenInWesternFaces) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  const std::int32_t backslash = GdiCharAdvance(sans, '\\', &spec);
  const std::int32_t yen = GdiCharAdvance(sans, 0xA5, &spec);
  ASSERT_NE(backslash, yen) << "the face must tell the two apart";
  std::vector<POINT> pts(kGlyphPointCapacity), yenPts(kGlyphPointCapacity);
  std::vector<BYTE> kinds(kGlyphPointCapacity);
  POINT place[6];
  BYTE flags = 0;
  const int plain = GdiGlyphOutline(sans, pts.data(), kinds.data(), '\\', &spec, place, &flags, 0, 0);
  const int yenCount = GdiGlyphOutline(sans, yenPts.data(), kinds.data(), 0xA5, &spec, place, &flags, 0, 0);
  GlyphYenSwitch() = 1;
  EXPECT_EQ(GdiCharAdvance(sans, '\\', &spec), yen);
  EXPECT_EQ(GdiGlyphOutline(sans, pts.data(), kinds.data(), '\\', &spec, place, &flags, 0, 0), yenCount);
  EXPECT_NE(plain, yenCount);
  GlyphYenSwitch() = 0;
  EXPECT_EQ(GdiCharAdvance(sans, '\\', &spec), backslash);
}

// Superscript and subscript forms are half-size digits: the superscript
// stands above the baseline, the subscript reaches below it (ink measured
// from the top of the cell, in 24.8).
TEST_F(GlyphSourceTest, SmallFormsSitAboveAndBelowTheBaseline) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  std::vector<POINT> pts(kGlyphPointCapacity);
  std::vector<BYTE> kinds(kGlyphPointCapacity);
  LONG top[3], bottom[3];
  const DWORD codes[3] = {'2', 0x2072, 0x2082};
  for (int i = 0; i < 3; ++i) {
    POINT place[6];
    BYTE flags = 0;
    const int n = GdiGlyphOutline(sans, pts.data(), kinds.data(), codes[i], &spec, place, &flags, 0, 0);
    ASSERT_GT(n, 0) << i;
    top[i] = place[0].y - place[2].y;
    bottom[i] = place[1].y - place[2].y;
  }
  const LONG digit = bottom[0] - top[0];
  EXPECT_NEAR(bottom[1] - top[1], digit / 2, 2 * 256);
  EXPECT_NEAR(bottom[2] - top[2], digit / 2, 2 * 256);
  EXPECT_LT(bottom[1], bottom[0] - digit / 4) << "superscript raised";
  EXPECT_GE(top[1], 0) << "but inside the cell";
  EXPECT_GT(bottom[2], bottom[0]) << "subscript below the baseline";
  EXPECT_LT(top[2], bottom[0]) << "yet crossing it";
}

TEST_F(GlyphSourceTest, ExactSizeHintsScaleTheOutline) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  GlyphSPEC spec;
  spec.width = spec.height = 40;
  std::vector<POINT> pts(kGlyphPointCapacity);
  std::vector<BYTE> kinds(kGlyphPointCapacity);
  POINT place[6];
  BYTE flags = 0;
  const struct {
    std::int32_t hintW, hintH;
  } cases[] = {{0, 0}, {40 << 16, 40 << 16}, {(40 << 16) + 0x8000, (40 << 16) + 0x8000}, {60 << 16, 30 << 16}};
  ASSERT_GT(GdiGlyphOutline(sans, pts.data(), kinds.data(), 'H', &spec, place, &flags, 0, 0), 0);
  const POINT base[2] = {place[0], place[1]};
  const LONG baseAdvance = place[3].x - place[2].x;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hintW);
    ASSERT_GT(GdiGlyphOutline(sans, pts.data(), kinds.data(), 'H', &spec, place, &flags, c.hintW, c.hintH), 0);
    const double fx = c.hintW ? c.hintW / (40.0 * 65536) : 1.0, fy = c.hintH ? c.hintH / (40.0 * 65536) : 1.0;
    EXPECT_NEAR(place[1].x - place[0].x, (base[1].x - base[0].x) * fx, 4);
    EXPECT_NEAR(place[1].y - place[0].y, (base[1].y - base[0].y) * fy, 4);
    EXPECT_NEAR(place[3].x - place[2].x, baseAdvance * fx, 4);
  }
}

TEST_F(GlyphSourceTest, UserInterfaceFontTakesTheCurrentSizeClassSlots) {
  const HFONT ui = TheFontTable().uiFont;
  ASSERT_NE(ui, nullptr);
  const int cls = GetUIFontSizeClass();
  EXPECT_EQ(TheDisplay().uiFonts[4 + cls], ui);
  EXPECT_EQ(TheDisplay().uiFonts[8 + cls], ui);
  EXPECT_NE(WinDcReleaseHook, nullptr);
  FreeFontTable();
  EXPECT_NE(TheDisplay().uiFonts[4 + cls], ui);
  EXPECT_EQ(WinDcReleaseHook, nullptr);
}

// At exit the table's device objects go before the table itself: the slots
// get their earlier font back once, the records stay, and measuring goes on
// with fresh contexts.
TEST_F(GlyphSourceTest, ReleasingTheTablesDeviceObjectsKeepsTheRecords) {
  const HFONT ui = TheFontTable().uiFont;
  ASSERT_NE(ui, nullptr);
  const int cls = GetUIFontSizeClass();
  ReleaseFontTableGdi();
  EXPECT_NE(TheDisplay().uiFonts[4 + cls], ui);
  EXPECT_NE(TheDisplay().uiFonts[8 + cls], ui);
  EXPECT_EQ(TheFontTable().uiFont, nullptr);
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr) << "the records stay";
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  EXPECT_GT(GdiCharAdvance(sans, 'H', &spec), 20);
  ReleaseFontTableGdi();
  FreeFontTable();
}

TEST_F(GlyphSourceTest, RefreshKeepsTrueTypeFacesAndTheirIds) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  const DWORD id = sans->fontId;
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  const std::int32_t before = GdiCharAdvance(sans, 'W', &spec);
  RefreshFontTable();
  for (const WinFontRECORD& r : TheFontTable().records) EXPECT_EQ(r.flags & kFontNotTrueType, 0u) << r.displayName;
  sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  EXPECT_EQ(sans->fontId, id);
  EXPECT_EQ(GdiCharAdvance(sans, 'W', &spec), before);
  spec.westernFont = id;
  EXPECT_EQ(GetCharAdvance('W', &spec), before) << "registered again";
  // The id map of the table finds every face and changes no unique id.
  const auto map = BuildFontIdMap(TheFontTable());
  ASSERT_NE(FindFontIdEntry(map, "Liberation Sans"), nullptr);
  EXPECT_EQ(FindFontIdEntry(map, "Liberation Sans")->id, id);
}

// Turned text turns installed glyphs as it turns the vector fonts' (the
// axes of the quarter turns), and the engine hands small forms to the face.
TEST_F(GlyphSourceTest, TurnedTextAndSmallFormsThroughTheEngine) {
  const WinFontRECORD* sans = Record("Liberation Sans");
  ASSERT_NE(sans, nullptr);
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  spec.westernFont = sans->fontId;
  std::vector<POINT> pts(kGlyphPointCapacity);
  std::vector<BYTE> kinds(kGlyphPointCapacity);
  auto box = [&](DWORD code, std::uint8_t orientation, bool engine) {
    GlyphSPEC s = spec;
    s.orientation = orientation;
    ClassifyTextMatrix(&s);
    POINT place[6];
    BYTE flags = 0;
    const int n = engine ? RenderGlyph(pts.data(), kinds.data(), code, &s, place, &flags, 0, 0)
                         : GdiGlyphOutline(sans, pts.data(), kinds.data(), code, &s, place, &flags, 0, 0);
    EXPECT_GT(n, 0) << std::hex << code << " " << int(orientation);
    return RECT{place[0].x, place[0].y, place[1].x, place[1].y};
  };
  const RECT upright = box('L', 0, false);
  for (std::uint8_t orientation : {std::uint8_t{0x10}, std::uint8_t{0x30}}) {
    const RECT turned = box('L', orientation, false);
    EXPECT_NEAR(turned.right - turned.left, upright.bottom - upright.top, 2 * 256) << int(orientation);
    EXPECT_NEAR(turned.bottom - turned.top, upright.right - upright.left, 2 * 256) << int(orientation);
  }
  const RECT digit = box('2', 0, true), super = box(0x2072, 0, true);
  EXPECT_NEAR(super.bottom - super.top, (digit.bottom - digit.top) / 2, 2 * 256);
}

// In vertical text the code-page module may ask for the face's vertical
// variant (form bit 0x10), which lays full-width characters on their side.
DWORD g_verticalAnswer = 0;
DWORD VerticalFormAnswer(WCHAR, BYTE, BYTE, BYTE, int*) { return g_verticalAnswer; }

TEST_F(GlyphSourceTest, VerticalFormCanSelectTheVerticalFace) {
  const WinFontRECORD* hei = Record("WenQuanYi Zen Hei");
  ASSERT_NE(hei, nullptr);
  CodePageMODULE module = *GetCodePage936Module();
  module.VerticalForm = VerticalFormAnswer;
  BindCodePageModule(&module);
  GlyphSPEC spec;
  spec.width = spec.height = 64;
  spec.orientation = 0x01;  // vertical text, no turn
  std::vector<POINT> pts(kGlyphPointCapacity);
  std::vector<BYTE> kinds(kGlyphPointCapacity);
  auto size = [&](DWORD answer) {
    g_verticalAnswer = answer;
    POINT place[6];
    BYTE flags = 0;
    EXPECT_GT(GdiGlyphOutline(hei, pts.data(), kinds.data(), 0xFF1D, &spec, place, &flags, 0, 0), 0);
    return POINT{place[1].x - place[0].x, place[1].y - place[0].y};
  };
  const POINT plain = size(0x10000);        // form 0 in the face itself
  const POINT vertical = size(0x10010);     // form 0 in the vertical face
  ASSERT_GT(2 * plain.x, 3 * plain.y) << "a wide flat equals sign";
  EXPECT_GT(2 * vertical.y, 3 * vertical.x) << "stands upright in the vertical face";
  spec.orientation = 0;  // horizontal text never asks the module
  EXPECT_EQ(size(0x10010).x, plain.x);
  BindCodePageModule(GetCodePage936Module());
}

}  // namespace
