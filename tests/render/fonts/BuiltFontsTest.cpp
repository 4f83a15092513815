// The font files that tools/fontbuild writes into the program folder, read
// back through the readers and compared with the faces they were made from.
#include <gtest/gtest.h>

#ifdef QZ_HAVE_BZIP2
#include <bzlib.h>
#endif
#include <iconv.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FontTestFolder.h"
#include "render/BitmapFont.h"
#include "render/FontMBCS.h"
#include "render/GlyphLookup.h"
#include "render/GlyphRaster.h"
#include "render/GlyphRecordCodec.h"
#include "render/TextState.h"

using namespace fontfix;

namespace {

std::string BuiltFolder() {
  if (const char* d = std::getenv("QZ_FONT_DIR")) return d;
  return std::string(QZ_BINARY_DIR) + "/bin";
}

class BuiltFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = BuiltFolder();
    if (!std::filesystem::exists(dir_ + "/westfont.vct")) GTEST_SKIP() << "no font files in " << dir_;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    FontTestFolder::ResetAll();
  }
  void TearDown() override {
    FontTestFolder::ResetAll();
    if (!old_.empty()) std::filesystem::current_path(old_);
  }
  std::string dir_;
  std::filesystem::path old_;
};

// The on-curve points of a glyph as FreeType reads the face, in the
// builder's cell (1024 units, y down from a baseline 0.8 em below the top).
std::vector<std::pair<int, int>> FaceOnCurve(const std::string& path, int faceIndex, FT_ULong code, double baseline) {
  std::vector<std::pair<int, int>> pts;
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), faceIndex, &face) == 0) {
    if (FT_Load_Char(face, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0) {
      double s = 1024.0 / face->units_per_EM;
      const FT_Outline& o = face->glyph->outline;
      for (int i = 0; i < o.n_points; ++i) {
        if (FT_CURVE_TAG(o.tags[i]) != FT_CURVE_TAG_ON) continue;
        pts.push_back({static_cast<int>(std::lround(o.points[i].x * s)),
                       static_cast<int>(std::lround(baseline * 1024 - o.points[i].y * s))});
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return pts;
}

std::vector<DecodedPoint> DecodeEntry(const BYTE* raw, std::size_t len, DWORD entry) {
  std::vector<BYTE> rec(raw, raw + len);
  UnscrambleGlyphRecord(rec.data(), rec.size(), entry);
  std::vector<DecodedPoint> pts;
  EXPECT_TRUE(DecodePlainOutline(rec.data(), rec.size(), &pts));
  return pts;
}

bool Contains(const std::vector<DecodedPoint>& pts, std::pair<int, int> p) {
  for (const auto& d : pts) {
    if (std::abs(d.x - p.first) <= 1 && std::abs(d.y - p.second) <= 1 && (d.kind == 6 || d.kind == 2 || d.kind == 8)) {
      return true;
    }
  }
  return false;
}

TEST_F(BuiltFontsTest, StartUpLoadsThem) {
  ASSERT_EQ(LoadSystemFonts(), 1) << LoaderMessage();
  EXPECT_EQ(LargestUnifontSize(), 24);
  EXPECT_GE(WestFontCount(), 1);
  EXPECT_GE(SpcVctFile()->handle, 0);
  int n = WestFontCount();
  bool haveDefault = false;
  for (int i = 0; i < n; ++i) haveDefault |= WestFontEntries()[i].fontId == kDefaultWesternFontId;
  EXPECT_TRUE(haveDefault);
  // Every stored western glyph unscrambles into a well-formed record.
  BYTE buf[kGlyphRecordSize];
  int glyphs = 0;
  for (int f = 0; f < n; ++f) {
    DWORD size = WestFontRecord(f)->metric.recordSize;
    ASSERT_LE(size, 4096u);
    for (int i = 0; i < 0x3000 - 6432; ++i) {
      DWORD e = WestIndexEntry(f, i);
      if (e == 0) continue;
      ASSERT_GT(ReadWestGlyphRecord(f, e, buf), 0);
      UnscrambleGlyphRecord(buf, size, e);
      std::vector<DecodedPoint> pts;
      ASSERT_TRUE(DecodePlainOutline(buf, size, &pts)) << f << " " << i;
      ++glyphs;
    }
  }
  EXPECT_GT(glyphs, 1000 * n);
}

TEST_F(BuiltFontsTest, WesternOutlinesFollowTheirFace) {
  ASSERT_EQ(LoadSystemFonts(), 1);
  int font = -1;
  for (int i = 0; i < WestFontCount(); ++i) {
    if (WestFontEntries()[i].fontId == kDefaultWesternFontId) font = static_cast<int>(WestFontEntries()[i].index);
  }
  ASSERT_GE(font, 0);
  for (FT_ULong code : {FT_ULong('A'), FT_ULong('g'), FT_ULong('O'), FT_ULong(0x1E00), FT_ULong(0x2192)}) {
    DWORD e = WestIndexEntry(font, WestGlyphIndex(0x20, static_cast<DWORD>(code)));
    ASSERT_NE(e, 0u) << code;
    EXPECT_EQ(e >> 28, 6u);
    BYTE buf[kGlyphRecordSize];
    int got = ReadWestGlyphRecord(font, e, buf);
    auto pts = DecodeEntry(buf, static_cast<std::size_t>(got), e);
    auto want = FaceOnCurve("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, code, 0.8);
    ASSERT_FALSE(want.empty());
    for (const auto& p : want) EXPECT_TRUE(Contains(pts, p)) << code << " " << p.first << "," << p.second;
  }
  EXPECT_GT(WestAdvance(font, 'A' - 32), 128);
  // The formula engine's own glyphs are there.
  for (DWORD code : {0x21F1u, 0x23F1u, 0x23F2u, 0x23F7u, 0x23F8u}) {
    EXPECT_NE(WestIndexEntry(font, WestGlyphIndex(0x20, code)), 0u) << std::hex << code;
  }
}

// Codes of U+0100..U+27FF that the default western face lacks are filled
// from DejaVu Sans: each is stored, and its advance covers its ink, so it
// neither falls back to a full-width bitmap nor runs into its neighbour.
TEST_F(BuiltFontsTest, FilledWesternGlyphsAdvanceOverTheirInk) {
  ASSERT_EQ(LoadSystemFonts(), 1);
  int font = -1;
  for (int i = 0; i < WestFontCount(); ++i) {
    if (WestFontEntries()[i].fontId == kDefaultWesternFontId) font = static_cast<int>(WestFontEntries()[i].index);
  }
  ASSERT_GE(font, 0);
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face serif, sans;
  ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", 0, &serif), 0);
  ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &sans), 0);
  int filled = 0, missing = 0;
  for (DWORD code = 0x100; code < 0x2800; ++code) {
    // The western layout's codes; U+2000..U+20FF go to the symbol fonts.
    if ((code >= 0x500 && code < 0x1E00) || (code >= 0x2000 && code < 0x2100)) continue;
    if (FT_Get_Char_Index(serif, code) != 0 || FT_Get_Char_Index(sans, code) == 0) continue;
    if (FT_Load_Char(sans, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0 || sans->glyph->outline.n_points == 0)
      continue;
    const long ownAdvance = sans->glyph->advance.x;
    const int index = WestGlyphIndex(0x20, code);
    const DWORD e = WestIndexEntry(font, index);
    if (e == 0) {
      ++missing;
      continue;
    }
    ++filled;
    // Combining marks advance by nothing and hang over the character before.
    if (ownAdvance == 0) continue;
    BYTE buf[kGlyphRecordSize];
    const int got = ReadWestGlyphRecord(font, e, buf);
    const auto pts = DecodeEntry(buf, static_cast<std::size_t>(got), e);
    const int units = (e >> 28) == 6 ? 1024 : (e >> 28) == 5 ? 512 : 256;
    int right = 0;
    for (const auto& p : pts) right = std::max(right, p.x);
    const int advance = WestAdvance(font, index);  // 1/256 em
    EXPECT_EQ(advance, std::lround(ownAdvance * 256.0 / sans->units_per_EM)) << std::hex << code;
    // Ink may overhang by the side bearing DejaVu gives a few symbols.
    EXPECT_LE(right * 256 / units, advance + 16) << std::hex << code;
  }
  FT_Done_Face(sans);
  FT_Done_Face(serif);
  FT_Done_FreeType(lib);
  EXPECT_EQ(missing, 0);
  EXPECT_GT(filled, 600);
}

// The Japanese and Korean tables give an ideograph without a source of their
// region the variant that has one, and leave the region's own forms alone.
TEST_F(BuiltFontsTest, RegionalVariantTables) {
  if (!std::filesystem::exists("/usr/share/unicode/Unihan_IRGSources.txt.bz2")) GTEST_SKIP() << "no Unihan data";
  const struct {
    DWORD code;
    int selector;
    DWORD form;
  } cases[] = {
      {0x8BED, 0x30, 0x8A9E},  // simplified "language": the Japanese and
      {0x8BED, 0x40, 0x8A9E},  // Korean sources have the traditional form
      {0x8FD9, 0x30, 0x9019},  // simplified "this"
      {0x8BF4, 0x30, 0x8AAC},  // simplified "say": traditional 說, then its z-variant
      {0x7EEA, 0x40, 0x7DD6},  // simplified "thread end": traditional 緒, then 緖
      {0x56FD, 0x30, 0x56FD},  // "country": both forms have sources in both
      {0x570B, 0x40, 0x570B},
      {0x4E00, 0x30, 0x4E00},
  };
  DWORD list[8];
  for (const auto& c : cases) {
    EXPECT_EQ(MapCJKVariant(c.code, c.selector, list, 8), c.form) << std::hex << c.code << " " << c.selector;
    EXPECT_EQ(list[0], c.form);
  }
}

#ifdef QZ_HAVE_BZIP2
// The whole text of a file compressed with bzip2; empty when it is missing.
std::string ReadBzip2(const char* path) {
  std::string text;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return text;
  int error = BZ_OK;
  BZFILE* bz = BZ2_bzReadOpen(&error, f, 0, 0, nullptr, 0);
  char buffer[1 << 16];
  while (error == BZ_OK) {
    const int n = BZ2_bzRead(&error, bz, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
  }
  BZ2_bzReadClose(&error, bz);
  std::fclose(f);
  return text;
}

// Every character of a Unihan field ("U+4EA7\tkTraditionalVariant\tU+7522")
// with its values.
std::map<DWORD, std::string> UnihanField(const std::string& text, const std::string& field) {
  std::map<DWORD, std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    if (line.compare(0, 2, "U+") != 0 || tab2 == std::string::npos || line.compare(tab1 + 1, tab2 - tab1 - 1, field) != 0)
      continue;
    out[static_cast<DWORD>(std::strtoul(line.c_str() + 2, nullptr, 16))] = line.substr(tab2 + 1);
  }
  return out;
}

// The 3,755 characters of the first level of GB 2312 (rows 16 to 55), the
// common simplified characters, as the C library's converter reads them.
std::vector<DWORD> CommonSimplifiedCharacters() {
  std::vector<DWORD> out;
  iconv_t cd = iconv_open("UTF-32LE", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (int row = 0xB0; row <= 0xD7; ++row)
    for (int cell = 0xA1; cell <= 0xFE; ++cell) {
      char in[2] = {static_cast<char>(row), static_cast<char>(cell)};
      std::uint32_t unit = 0;
      char* from = in;
      char* to = reinterpret_cast<char*>(&unit);
      std::size_t left = 2, room = 4;
      if (iconv(cd, &from, &left, &to, &room) != static_cast<std::size_t>(-1) && room == 0) out.push_back(unit);
    }
  iconv_close(cd);
  return out;
}
#endif

// Under the Japanese and the Korean selector every common simplified
// character takes a form that Unihan gives a source of that region, or stays
// itself where Unihan gives none of its forms one: a simplified character
// without a source of the region whose traditional form has one, or a glyph
// of it that has one, takes that (产: 產 has none, 産 has both; 阅: 閱 is
// Korean, 閲 Japanese). The characters named below are those of the set
// whose traditional forms neither have such a source nor have a form with
// one in Unihan (氫 and 烴 are not written in Japan; 頹 is, as 頽, which the
// data does not link to it).
TEST_F(BuiltFontsTest, CommonSimplifiedCharactersTakeTheirRegionsForms) {
#ifndef QZ_HAVE_BZIP2
  GTEST_SKIP() << "built without bzip2";
#else
  const std::string sources = ReadBzip2("/usr/share/unicode/Unihan_IRGSources.txt.bz2");
  const std::string variants = ReadBzip2("/usr/share/unicode/Unihan_Variants.txt.bz2");
  if (sources.empty() || variants.empty()) GTEST_SKIP() << "no Unihan data";
  const std::vector<DWORD> common = CommonSimplifiedCharacters();
  ASSERT_EQ(common.size(), 3755u);
  const std::map<DWORD, std::string> traditional = UnihanField(variants, "kTraditionalVariant");
  const struct {
    int selector;
    const char* field;
    std::u16string none;
  } regions[] = {{0x30, "kIRG_JSource", u"蹿烩撵镍钎氢赊烃颓钨锨"}, {0x40, "kIRG_KSource", u"颠钎氢赊锨"}};
  for (const auto& r : regions) {
    SCOPED_TRACE(r.field);
    const std::map<DWORD, std::string> sourced = UnihanField(sources, r.field);
    int mapped = 0;
    for (const DWORD s : common) {
      DWORD list[8];
      const DWORD form = MapCJKVariant(s, r.selector, list, 8);
      const std::string at = std::to_string(s);
      EXPECT_TRUE(form == s || sourced.count(form)) << at << " takes " << form << ", a form without a source there";
      auto t = traditional.find(s);
      const bool simplified = t != traditional.end() && t->second.find("U+") != std::string::npos &&
                              std::strtoul(t->second.c_str() + 2, nullptr, 16) != s;
      if (sourced.count(s) || !simplified) continue;
      const bool none = r.none.find(static_cast<char16_t>(s)) != std::u16string::npos;
      if (none) {
        EXPECT_EQ(form, s) << at << " stays itself";
      } else {
        EXPECT_TRUE(form != s && sourced.count(form)) << at << " keeps its simplified form";
        ++mapped;
      }
    }
    EXPECT_GT(mapped, 800) << "simplified characters without a source of their own";
  }
#endif
}

TEST_F(BuiltFontsTest, RegisteredFontsAndNumberingGlyphs) {
  std::string cjkh = dir_ + "/font/cjkh.vct";
  if (!std::filesystem::exists(cjkh)) GTEST_SKIP() << "no ideograph fonts";
  FontENTRY e{0x38700000, 0, "hei", cjkh.c_str(), 0x4E00, 0x9FA5};
  VctFILE* f = OpenEntryFontFile(&e);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags & 1, 1u);
  ASSERT_EQ(LoadVctGlyph(f, 0x4E2D), 1);
  auto pts = DecodeEntry(VctGlyphRecord(), static_cast<std::size_t>(VctGlyphRecordLength()), VctIndexEntry(0));
  auto want = FaceOnCurve("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", 0, 0x4E2D, 0.88);
  ASSERT_FALSE(want.empty());
  for (const auto& p : want) EXPECT_TRUE(Contains(pts, p)) << p.first << "," << p.second;

  FontENTRY s{0x40500000, 0, "sym", nullptr, 0x10700, 0x10DFF};
  std::string usymh = dir_ + "/font/usymh.vct";
  s.file = usymh.c_str();
  f = OpenEntryFontFile(&s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(LoadVctGlyph(f, 0x3001), 1);  // ideographic comma, row group 8
  EXPECT_EQ(LoadVctGlyph(f, 0x20AC), 1);  // euro sign, row group 7

  ASSERT_EQ(LoadSystemFonts(), 1);
  // Numbering style 10, number 5: U+EE05, stored at U+E005 of spc.vct.
  EXPECT_EQ(LoadVctGlyph(SpcVctFile(), 0xE005), 1);
  EXPECT_EQ(LoadVctGlyph(SpcVctFile(), 0xE000 + 112 * 11 + 99), 1);
  // The square bitmap of U+4E2D is not blank at any size.
  DWORD code = CharToFontCode(0x4E2D);
  int lead = static_cast<int>(code >> 8), trail = static_cast<int>(code & 0xFF);
  int index = (lead - 128) * 223 + trail - 128 - 669;
  for (int size : {13, 16, 20, 24}) {
    const BYTE* g = GetUnifontGlyph(index, size);
    ASSERT_NE(g, nullptr);
    int set = 0;
    for (int i = 0; i < size * ((size + 7) / 8); ++i) set += __builtin_popcount(g[i]);
    EXPECT_GT(set, size) << size;
  }
}

// Every glyph of the program's own western faces, drawn by the program from
// westfont.vct, against FreeType's drawing of the same glyph of the face it
// was made from: the two inks, laid on each other by their boxes, agree
// within a tolerance, in every face and style.
// An ink picture: the set pixels of a glyph from its box's top-left corner.
struct INK {
  int width = 0, height = 0;
  std::vector<char> on;
  int Count() const { return static_cast<int>(std::count(on.begin(), on.end(), 1)); }
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[y * width + x]; }
};

// Trims a bitmap (rows of `stride` bytes, bit 7 leftmost) to its ink.
INK Trim(const unsigned char* bits, int width, int height, int stride) {
  auto set = [&](int x, int y) { return (bits[y * stride + (x >> 3)] >> (7 - (x & 7))) & 1; };
  int l = width, t = height, r = -1, b = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!set(x, y)) continue;
      l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    }
  }
  INK ink;
  if (r < 0) return ink;
  ink.width = r - l + 1;
  ink.height = b - t + 1;
  ink.on.assign(static_cast<std::size_t>(ink.width) * ink.height, 0);
  for (int y = t; y <= b; ++y) {
    for (int x = l; x <= r; ++x) ink.on[(y - t) * ink.width + (x - l)] = static_cast<char>(set(x, y));
  }
  return ink;
}

// Pixels of one ink with no pixel of the other within a pixel of them, both
// ways, the two laid on each other by their top-left corners and moved by up
// to a pixel to agree best: the two renderers sample edges by different rules
// (ours keeps thin strokes), so only ink away from the other's counts.
int Stray(const INK& a, const INK& b) {
  int best = a.Count() + b.Count();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      auto near = [](const INK& k, int x, int y) {
        for (int v = -1; v <= 1; ++v)
          for (int u = -1; u <= 1; ++u)
            if (k.At(x + u, y + v)) return true;
        return false;
      };
      int n = 0;
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += a.At(x, y) && !near(b, x - dx, y - dy);
      for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) n += b.At(x, y) && !near(a, x + dx, y + dy);
      best = std::min(best, n);
    }
  }
  return best;
}

// The face file each stored face was made from, by the name it is stored under.
std::string SourceOf(const std::string& name) {
  static const struct {
    const char* name;
    const char* file;
  } kFaces[] = {
      {"DejaVu Serif", "DejaVuSerif.ttf"},
      {"DejaVu Serif Bold", "DejaVuSerif-Bold.ttf"},
      {"DejaVu Serif Italic", "DejaVuSerif-Italic.ttf"},
      {"DejaVu Serif Bold Italic", "DejaVuSerif-BoldItalic.ttf"},
      {"DejaVu Sans", "DejaVuSans.ttf"},
      {"DejaVu Sans Bold", "DejaVuSans-Bold.ttf"},
      {"DejaVu Sans Oblique", "DejaVuSans-Oblique.ttf"},
      {"DejaVu Sans Bold Oblique", "DejaVuSans-BoldOblique.ttf"},
      {"DejaVu Sans Mono", "DejaVuSansMono.ttf"},
      {"DejaVu Sans Mono Bold", "DejaVuSansMono-Bold.ttf"},
      {"DejaVu Sans Mono Oblique", "DejaVuSansMono-Oblique.ttf"},
      {"DejaVu Sans Mono Bold Oblique", "DejaVuSansMono-BoldOblique.ttf"},
  };
  for (const auto& f : kFaces) {
    if (name == f.name) return std::string("/usr/share/fonts/truetype/dejavu/") + f.file;
  }
  return {};
}

// The formula engine's own glyphs, which the builder draws itself: U+21F1
// and U+23F1..U+23F8.
bool BuiltByTheBuilder(FT_ULong code) { return code == 0x21F1 || (code >= 0x23F1 && code <= 0x23F8); }

// Compares every glyph that one stored face takes from its source face at one
// size; answers the codes that ink otherwise, with their stray and whole ink.
std::string CompareFace(FT_Library lib, int i, int pixels, int* compared, int* wrong) {
  const VctFontENTRY& entry = WestFontEntries()[i];
  const int font = static_cast<int>(entry.index);
  const VctFontRECORD* rec = WestFontRecord(font);
  const std::string name(reinterpret_cast<const char*>(rec->descriptive),
                         strnlen(reinterpret_cast<const char*>(rec->descriptive), 64));
  const std::string source = SourceOf(name);
  FT_Face face;
  if (source.empty() || FT_New_Face(lib, source.c_str(), 0, &face) != 0) return "no source face for " + name;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  std::vector<BYTE> buffer(8 + 64 * 1024, 0);
  std::ostringstream out;
  for (FT_ULong code = 0x21; code < 0x2C00; ++code) {
    const int index = WestGlyphIndex(rec->metric.firstCode, static_cast<DWORD>(code));
    if (index < 0 || WestIndexEntry(font, index) == 0) continue;
    // Only glyphs the face itself holds (others were filled from a
    // neighbour face or made by the builder).
    if (FT_Get_Char_Index(face, code) == 0 || BuiltByTheBuilder(code)) continue;
    const VctFontENTRY* chosen = ChooseFontForChar(entry.fontId, 0, GetCodeSizeClass(static_cast<DWORD>(code)), 1);
    if (chosen == nullptr || static_cast<int>(chosen->index) != font) continue;
    if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const INK theirs = Trim(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch);
    if (theirs.Count() < 4) continue;  // dots and hairlines sample apart

    GlyphSPEC spec;
    spec.width = spec.height = pixels;
    spec.font = 0;
    spec.westernFont = entry.fontId;
    MonoBITMAP ours;
    ours.bits = buffer.data() + 8;
    POINT origin{0, 0};
    const int rows = RenderGlyphBitmap(&ours, &origin, static_cast<int>(buffer.size()), static_cast<DWORD>(code), &spec);
    const INK mine = rows > 0 ? Trim(ours.bits, ours.width, rows, ours.Stride()) : INK{};
    ++*compared;
    // Stray ink is a few pixels where the two round a stroke's end apart.
    const int stray = Stray(mine, theirs);
    if (stray > 4 + theirs.Count() / 20 && ++*wrong <= 40)
      out << " U+" << std::hex << code << std::dec << "(" << stray << "/" << theirs.Count() << ")";
  }
  FT_Done_Face(face);
  return name + ":" + out.str();
}

TEST_F(BuiltFontsTest, EveryGlyphOfEveryWesternFaceInksAsItsSourceFace) {
  ASSERT_EQ(LoadSystemFonts(), 1) << LoaderMessage();
  ASSERT_EQ(WestFontCount(), 12) << "DejaVu Serif, Sans and Sans Mono in four styles each";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  for (const int pixels : {13, 24, 40}) {
    for (int i = 0; i < WestFontCount(); ++i) {
      int compared = 0, wrong = 0;
      const std::string what = CompareFace(lib, i, pixels, &compared, &wrong);
      EXPECT_EQ(wrong, 0) << pixels << " px, " << wrong << " of " << compared << " glyphs ink otherwise: " << what;
      EXPECT_GT(compared, 1000) << pixels << " px, " << what;
    }
  }
  FT_Done_FreeType(lib);
}

}  // namespace
