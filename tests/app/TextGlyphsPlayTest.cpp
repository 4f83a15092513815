// Text frames of a title played by the program headless: each character is
// drawn with the glyph that the glyph tool draws for it, corner brackets draw
// in vertical columns, characters that the western font takes from its
// filling face keep apart, and a fraction's rule lies between its numerator
// and its denominator; art text leans either way by its lean angle; the
// first character of a line is not clipped; a regional variant selector
// draws the region's forms; pinyin reads a character as its word does; every
// full-width mark stands in its cell, in columns and across the page.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/PngFile.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Fonts.h"
#include "render/FontID.h"
#include "tests/support/CommonWords.h"
#include "tests/support/EverydayPhrases.h"
#include "tests/support/UnlistedWords.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "shapes/MediaObjects.h"
#include "text/CodePage936.h"
#include "text/ExtMBCS.h"
#include "text/SystemFontTable.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/layout/ArtText.h"
#include "text/layout/TextFrame.h"
#include "title/PageTree.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace glyphs_play {
namespace {

constexpr int kSize = 24;  // the character size of every frame
constexpr int kCell = 60;  // frames stand on a grid of 60 pixels

// One-bit ink of a picture (dark pixels).
struct GlyphINK {
  int width = 0, height = 0;
  std::vector<char> bits;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && bits[y * width + x]; }
  int Count() const { return static_cast<int>(std::count(bits.begin(), bits.end(), 1)); }
};

GlyphINK InkOf(const GdiSurface& image, int x0, int y0, int w, int h) {
  GlyphINK ink;
  ink.width = w;
  ink.height = h;
  ink.bits.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (x0 + x >= image.width || y0 + y >= image.height) continue;
      const std::uint32_t c = image.Row(y0 + y)[x0 + x];
      const int sum = static_cast<int>((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF));
      ink.bits[static_cast<std::size_t>(y) * w + x] = sum < 384;
    }
  }
  return ink;
}

// The ink cut to its bounding box.
GlyphINK Crop(const GlyphINK& ink) {
  int x0 = ink.width, y0 = ink.height, x1 = -1, y1 = -1;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.At(x, y)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  GlyphINK out;
  if (x1 < 0) return out;
  out.width = x1 - x0 + 1;
  out.height = y1 - y0 + 1;
  out.bits.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.bits[static_cast<std::size_t>(y) * out.width + x] = ink.At(x0 + x, y0 + y);
  return out;
}

// A coarse picture of a glyph: its ink box cut into 6 x 6 cells, each marked
// when a fifth of it is ink. Glyphs drawn at slightly different sizes and
// sub-pixel positions keep their picture; another glyph does not.
std::vector<char> Cells(const GlyphINK& ink) {
  std::vector<char> cells(36, 0);
  for (int cy = 0; cy < 6; ++cy)
    for (int cx = 0; cx < 6; ++cx) {
      const int x0 = cx * ink.width / 6, x1 = std::max(x0 + 1, (cx + 1) * ink.width / 6);
      const int y0 = cy * ink.height / 6, y1 = std::max(y0 + 1, (cy + 1) * ink.height / 6);
      int on = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) on += ink.At(x, y);
      cells[static_cast<std::size_t>(cy * 6 + cx)] = on * 5 >= (x1 - x0) * (y1 - y0);
    }
  return cells;
}

int SameCells(const GlyphINK& a, const GlyphINK& b) {
  const std::vector<char> ca = Cells(a), cb = Cells(b);
  int same = 0;
  for (std::size_t i = 0; i < ca.size(); ++i) same += ca[i] == cb[i];
  return same;
}

// Runs of columns that hold ink.
int InkRuns(const GlyphINK& ink) {
  int runs = 0;
  bool in = false;
  for (int x = 0; x < ink.width; ++x) {
    bool any = false;
    for (int y = 0; y < ink.height && !any; ++y) any = ink.At(x, y);
    if (any && !in) ++runs;
    in = any;
  }
  return runs;
}

// The height of each run of ink columns, from the left.
std::vector<int> RunHeights(const GlyphINK& ink) {
  std::vector<int> heights;
  for (int x = 0; x < ink.width;) {
    int top = INT_MAX, bottom = -1, x1 = x;
    for (; x1 < ink.width; ++x1) {
      int y = 0;
      while (y < ink.height && !ink.At(x1, y)) ++y;
      if (y == ink.height) break;
      top = std::min(top, y);
      for (int b = ink.height - 1; b >= y; --b)
        if (ink.At(x1, b)) {
          bottom = std::max(bottom, b);
          break;
        }
    }
    if (x1 > x) heights.push_back(bottom - top + 1);
    x = x1 + 1;
  }
  return heights;
}

std::u16string FormulaField(const char16_t* source) {
  TechObjINFO info;
  info.Kind = 32;
  info.SetText(reinterpret_cast<const WCHAR*>(source), -1);
  std::u16string out(std::char_traits<char16_t>::length(source) + 11, u'\0');
  MakeFormulaField(reinterpret_cast<WCHAR*>(out.data()), info);
  return out;
}

// A frame of several paragraphs, each beginning a line (a column).
void AddFrameAt(PageNODE* page, const RECT& box, const std::vector<std::u16string>& paragraphs, bool vertical,
                int size, const std::u16string& codes = std::u16string()) {
  auto* frame = new ShapeTxtFRAME(box.left, box.top, box.right, box.bottom);
  if (vertical) frame->Frame.FrameFlag |= FF_VERTICAL;
  frame->PenLineType = 0;
  FrameTxtINFO* holder = frame->GetTextInfo(1);
  const std::u16string prefix = std::u16string{0x81C, static_cast<char16_t>(size), 0} + codes;
  holder->m_pText = qztest::MakeFrameText(paragraphs, prefix);
  auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
  node->m_strName = ("frame " + std::to_string(box.left) + "," + std::to_string(box.top)).c_str();
  node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
  node->SetObject(frame);
}

// A frame of one paragraph at the test size (or another).
void AddFrameAt(PageNODE* page, const RECT& box, const std::u16string& text, bool vertical, int size = kSize) {
  AddFrameAt(page, box, std::vector<std::u16string>{text}, vertical, size);
}

// A frame of one paragraph in grid cell (column, row), `span` cells wide.
void AddFrame(PageNODE* page, int column, int row, int span, const std::u16string& text, bool vertical,
              int size = kSize) {
  const int left = 10 + column * kCell, top = 10 + row * kCell;
  AddFrameAt(page, RECT{left, top, left + span * kCell - 10, top + kCell - 10}, text, vertical, size);
}

class TextGlyphsPLAY : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTextClasses();
    // An earlier test of the process may have left it in a folder it removed.
    std::error_code gone;
    const fs::path here = fs::current_path(gone);
    if (gone || here.empty()) fs::current_path(fs::temp_directory_path());
    folder = fs::temp_directory_path() / ("qz-textglyphs-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }

  // Plays a title of one page whose frames `fill` adds; reads its last frame.
  GdiSurface Play(const std::function<void(PageNODE*)>& fill, int width = 500, int height = 260) {
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, width, height, 0xFFFFFF);
    PageNODE* page = qztest::AddTopPage(doc, "Glyphs");
    fill(page);
    EXPECT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    EXPECT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", "1200", "--every", "1000",
                                            "--out", (folder / "frames").string(), (folder / "t.qzr").string()}),
              0);
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(folder / "frames")) frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    GdiSurface image;
    EXPECT_FALSE(frames.empty());
    if (!frames.empty()) {
      EXPECT_TRUE(ReadPngFile(frames.back().string(), image));
    }
    return image;
  }

  // Plays a title of a page for each of `fills`, one run of the program for
  // them all: each page goes on to the next a second after it was entered,
  // and `check` reads the frame of each, half a second into it. Each page
  // carries a mark in the window's top 10 pixels (which the fills leave
  // blank) that tells its frame from the frames of the others.
  void PlayPages(const std::vector<std::function<void(PageNODE*)>>& fills, int width, int height,
                 const std::function<void(std::size_t, const GdiSurface&)>& check) {
    ASSERT_FALSE(fills.empty());
    ASSERT_LE(static_cast<int>(fills.size()) * 12 + 20, width) << "a mark for every page";
    auto mark = [](std::size_t k) { return RECT{10 + 12 * static_cast<int>(k), 2, 18 + 12 * static_cast<int>(k), 8}; };
    VelmoraDoc doc;
    qztest::SetPlainWindow(doc, width, height, 0xFFFFFF);
    for (std::size_t k = 0; k < fills.size(); ++k) {
      PageNODE* page = qztest::AddTopPage(doc, ("Glyphs " + std::to_string(k)).c_str());
      fills[k](page);
      qztest::AddFilledBox(page, "mark", mark(k), 0);
      if (k + 1 < fills.size())
        qztest::AddTimedProgram(page, 10, ("GotoNamedPage(\"Glyphs " + std::to_string(k + 1) + "\", 0)\n").c_str());
    }
    ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
    const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
    const std::string until = std::to_string(1000 * fills.size());
    ASSERT_EQ(qztest::RunProgramIn(folder, {player.string(), "--headless", "--until", until, "--every", "500", "--out",
                                            (folder / "frames").string(), (folder / "t.qzr").string()}),
              0);
    std::vector<fs::path> frames;
    for (const auto& e : fs::directory_iterator(folder / "frames")) frames.push_back(e.path());
    std::sort(frames.begin(), frames.end());
    // A frame every half second, up to the end of the run.
    ASSERT_EQ(frames.size(), 2 * fills.size() - 1) << "a frame every half second";
    for (std::size_t k = 0; k < fills.size(); ++k) {
      GdiSurface image;
      ASSERT_TRUE(ReadPngFile(frames[2 * k].string(), image));
      const GlyphINK top = InkOf(image, 0, 0, width, 10);
      for (std::size_t j = 0; j < fills.size(); ++j) {
        const RECT r = mark(j);
        ASSERT_EQ(top.At((r.left + r.right) / 2, (r.top + r.bottom) / 2), j == k)
            << "the frame at " << 1000 * k + 500 << " ms shows page " << k << ", not page " << j;
      }
      check(k, image);
    }
  }

  // The ink of the first line of the glyph tool's picture of one character,
  // drawn in the program's fonts at the test size.
  GlyphINK GlyphToolInk(const std::string& utf8, int size) {
    const fs::path png = folder / "glyph.png";
    const fs::path tool = fs::path(QZ_BINARY_DIR) / "bin" / "qz_glyphpng";
    EXPECT_EQ(qztest::RunProgramIn(folder, {tool.string(), "--size", std::to_string(size), "--text", utf8,
                                            png.string()}),
              0);
    GdiSurface image;
    EXPECT_TRUE(ReadPngFile(png.string(), image));
    // The first line stands in the top half of the picture.
    return Crop(InkOf(image, 0, 0, image.width, size * 7 / 4));
  }

  // Plays "中 c 中" for each character c of `part`: a vertical frame each
  // (single(i)), all of them one to a column in the vertical frame
  // `several`, and where `line` is given a line each (line(i)).
  GdiSurface PlayBetweenIdeographs(const std::u16string& part, int size, const std::function<RECT(std::size_t)>& single,
                                   const RECT& several, const std::function<RECT(std::size_t)>& line, int width,
                                   int height) {
    return Play(
        [&](PageNODE* page) {
          std::vector<std::u16string> columns;
          for (std::size_t i = 0; i < part.size(); ++i) {
            const std::u16string text = {u'中', part[i], u'中'};
            AddFrameAt(page, single(i), text, true, size);
            if (line) AddFrameAt(page, line(i), text, false, size);
            columns.push_back(text);
          }
          AddFrameAt(page, several, columns, true, size);
        },
        width, height);
  }

  // Plays one frame for each of faces[first..last): text(i) set in that
  // face at `size`, in box(i) of an 800 x 600 page.
  template <typename FACE>
  GdiSurface PlayInFaces(const std::vector<FACE>& faces, std::size_t first, std::size_t last,
                         const std::function<std::u16string(std::size_t)>& text, bool down, int size,
                         const std::function<RECT(std::size_t)>& box) {
    return Play(
        [&](PageNODE* page) {
          for (std::size_t i = first; i < last; ++i) {
            WCHAR code[16];
            const int n = MakeFormatCode(code, 4, static_cast<int>(faces[i].fontId), 0);
            AddFrameAt(page, box(i), std::vector<std::u16string>{text(i)}, down, size,
                       std::u16string(reinterpret_cast<const char16_t*>(code), static_cast<std::size_t>(n)));
          }
        },
        800, 600);
  }

  GlyphINK FrameInk(const GdiSurface& image, int column, int row, int span = 1) {
    return InkOf(image, 10 + column * kCell, 10 + row * kCell, span * kCell - 10, kCell - 10);
  }

  // Plays every full-width bracket between two ideographs at one size (see
  // its definition).
  void ExpectBracketsInTheirCells(int size);

  // Plays words with pinyin over them (see its definition).
  void ExpectPinyinAsWritten(const std::vector<qztest::WordREADING>& words, std::size_t least);
  void ExpectPinyinAsGiven(std::span<const qztest::WordREADING> phrases);

  fs::path folder;
};

// Full-width punctuation shares its codes of the bitmap fonts with
// ideographs of the extension block; small characters are drawn from the
// bitmap fonts, so the shared slot must hold the punctuation; a corner
// bracket keeps its thin bar there.
TEST_F(TextGlyphsPLAY, CharactersInFramesMatchTheGlyphTool) {
  const struct {
    char16_t code;
    const char* utf8;
  } cases[] = {{u'\uFF01', "\xEF\xBC\x81"}, {u'\uFF09', "\xEF\xBC\x89"}, {u'\u2460', "\xE2\x91\xA0"}, {u'\u2605', "\xE2\x98\x85"},
               {u'\u2713', "\xE2\x9C\x93"}, {u'\u300C', "\xE3\x80\x8C"}};
  const GdiSurface image = Play([&](PageNODE* page) {
    int i = 0;
    for (const auto& c : cases) {
      AddFrame(page, i % 8, i / 8, 1, std::u16string(1, c.code), false);
      ++i;
    }
    AddFrame(page, 7, 0, 1, u"A", false);
  });
  ASSERT_GT(image.width, 0);
  // The pixel size of the frames' characters: the size at which the glyph
  // tool draws "A" most nearly as the frame does. That is the base size: it
  // is the em, of which a capital takes about two thirds.
  const GlyphINK letter = Crop(FrameInk(image, 7, 0));
  int size = 0, nearest = INT_MAX;
  for (int s = kSize - 6; s <= kSize + 2; ++s) {
    const GlyphINK a = GlyphToolInk("A", s);
    const int off = std::abs(a.width - letter.width) + std::abs(a.height - letter.height);
    if (off < nearest) size = s, nearest = off;
  }
  ASSERT_LE(nearest, 2) << "no size draws A as the frame does";
  EXPECT_NEAR(size, kSize, 1);
  int i = 0;
  for (const auto& c : cases) {
    const GlyphINK drawn = Crop(FrameInk(image, i % 8, i / 8));
    const GlyphINK wanted = GlyphToolInk(c.utf8, size);
    ++i;
    SCOPED_TRACE(c.utf8);
    ASSERT_GT(wanted.Count(), 0);
    ASSERT_GT(drawn.Count(), 0);
    EXPECT_NEAR(drawn.width, wanted.width, std::max(2, wanted.width / 8));
    EXPECT_NEAR(drawn.height, wanted.height, std::max(2, wanted.height / 8));
    EXPECT_GE(SameCells(drawn, wanted), 30);
    if (c.code == u'\u300C') {
      // The bracket's bar reaches across a good part of its height.
      EXPECT_GE(wanted.width * 3, wanted.height) << "the glyph tool's bracket has its bar";
      EXPECT_GE(drawn.width * 3, drawn.height) << "the frame's bracket has its bar";
    }
  }
}

// An ideograph under a regional variant selector draws the region's form,
// also where that form is more than one variant step away: simplified 说 and
// 绝 in Japanese are 説 and 絶 (through traditional 說 and 絕), 绪 and 镇 in
// Korean 緖 and 鎭 (through 緒 and 鎮); 语 is one step from 語; 产 is 産 in
// both (through 產, which neither region writes), 阅 閲 in Japanese; 黑 晚 吴,
// which Japan lists only beside its main standard, are its 黒 晩 呉. Each frame
// holds one character, so that the mapped character and the form drawn
// plainly give the same pixels; the character drawn plainly does not.
TEST_F(TextGlyphsPLAY, RegionalSelectorsDrawTheRegionsForms) {
  const struct {
    char16_t code;
    int selector;
    char16_t form;
  } cases[] = {{u'\u8BF4', 0x30, u'\u8AAC'}, {u'\u7EDD', 0x30, u'\u7D76'}, {u'\u7EEA', 0x40, u'\u7DD6'},
               {u'\u9547', 0x40, u'\u93AD'}, {u'\u8BED', 0x30, u'\u8A9E'}, {u'产', 0x30, u'産'},
               {u'产', 0x40, u'産'},           {u'阅', 0x30, u'閲'},           {u'阅', 0x40, u'閱'},
               // Forms listed only beside the main standard, which holds
               // their glyph variants.
               {u'黑', 0x30, u'黒'},           {u'晚', 0x30, u'晩'},           {u'吴', 0x30, u'呉'},
               {u'研', 0x40, u'硏'},           {u'脱', 0x40, u'脫'}};
  const GdiSurface image = Play([&](PageNODE* page) {
    int k = 0;
    for (const auto& c : cases) {
      const std::u16string selector = {6, static_cast<char16_t>(16 + 256 * c.selector), 6};
      AddFrame(page, k % 8, k / 8, 1, selector + c.code, false), ++k;
      AddFrame(page, k % 8, k / 8, 1, std::u16string(1, c.form), false), ++k;
      AddFrame(page, k % 8, k / 8, 1, std::u16string(1, c.code), false), ++k;
    }
  }, 500, 400);
  ASSERT_GT(image.width, 0);
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.code)) + " under " + std::to_string(c.selector));
    const GlyphINK mapped = Crop(FrameInk(image, k % 8, k / 8));
    const GlyphINK form = Crop(FrameInk(image, (k + 1) % 8, (k + 1) / 8));
    const GlyphINK plain = Crop(FrameInk(image, (k + 2) % 8, (k + 2) / 8));
    k += 3;
    ASSERT_GT(form.Count(), 10) << "the region's form draws";
    ASSERT_GT(plain.Count(), 10);
    EXPECT_TRUE(plain.width != form.width || plain.height != form.height || plain.bits != form.bits)
        << "the forms differ";
    EXPECT_TRUE(mapped.width == form.width && mapped.height == form.height && mapped.bits == form.bits)
        << "the selector draws the region's form";
  }
}

// A line of ten characters under a selector (in box a) draws as the line of
// the forms expected (in box b): the characters stand one em apart from the
// same start in both lines; those whose cells differ are named.
void ExpectLineDrawsForms(const GdiSurface& image, const RECT& a, const RECT& b, const char16_t* written) {
  const GlyphINK mapped = InkOf(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
  const GlyphINK forms = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
  ASSERT_GT(forms.Count(), 200) << "the forms draw";
  int start = forms.width;
  for (int x = 0; x < forms.width && start == forms.width; ++x)
    for (int y = 0; y < forms.height; ++y)
      if (forms.At(x, y) || mapped.At(x, y)) start = std::max(0, x - 2);
  std::string differ;
  for (int i = 0; i < 10; ++i) {
    bool same = true;
    for (int x = start + i * kSize; x < start + (i + 1) * kSize && same; ++x)
      for (int y = 0; y < forms.height && same; ++y) same = forms.At(x, y) == mapped.At(x, y);
    if (!same) differ += " " + std::to_string(static_cast<int>(written[i]));
  }
  EXPECT_EQ(differ, "") << "characters drawn otherwise than their forms";
  EXPECT_TRUE(mapped.bits == forms.bits) << "the line draws the region's forms";
}

// The fifty most frequent characters that simplification changed, each
// selector drawing its region's forms: simplified stays, traditional (Taiwan),
// Japanese (Japan's simpler forms where it has them: 対 発 経 様 両 関 実 従 気
// 処 総 図) and Korean (traditional, also where a Korean source lists the
// simplified form: 国 学 会 对 体 万 与 来 个). Ten characters to a line; a
// line under the selector draws each character as the line of the expected
// forms does.
TEST_F(TextGlyphsPLAY, FrequentCharactersTakeEachRegionsForms) {
  const char16_t* simplified[5] = {u"个们这来为国说时会对", u"过发学经还开进样现没", u"动当两长门关问给点实",
                                   u"见东头体间电从话与万", u"气声难处总数图题认车"};
  const struct {
    int selector;
    const char16_t* forms[5];
  } regions[] = {
      {0x10, {u"个们这来为国说时会对", u"过发学经还开进样现没", u"动当两长门关问给点实", u"见东头体间电从话与万",
              u"气声难处总数图题认车"}},
      {0x20, {u"個們這來為國說時會對", u"過發學經還開進樣現沒", u"動當兩長門關問給點實", u"見東頭體間電從話與萬",
              u"氣聲難處總數圖題認車"}},
      {0x30, {u"個們這来為国説時会対", u"過発学経還開進様現没", u"動当両長門関問給点実", u"見東頭体間電従話与万",
              u"気声難処総数図題認車"}},
      {0x40, {u"個們這來爲國說時會對", u"過發學經還開進樣現沒", u"動當兩長門關問給點實", u"見東頭體間電從話與萬",
              u"氣聲難處總數圖題認車"}},
  };
  auto box = [](int k, int side) {
    const int left = 10 + side * 270, top = 10 + k * 36;
    return RECT{left, top, left + 260, top + 32};
  };
  // Two selectors to a title, that the frames stay within the screen.
  for (std::size_t first = 0; first < std::size(regions); first += 2) {
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          int k = 0;
          for (std::size_t r = first; r < first + 2; ++r)
            for (int line = 0; line < 5; ++line, ++k) {
              const std::u16string selector = {6, static_cast<char16_t>(16 + 256 * regions[r].selector), 6};
              AddFrameAt(page, box(k, 0), selector + simplified[line], false);
              AddFrameAt(page, box(k, 1), regions[r].forms[line], false);
            }
        },
        560, 380);
    ASSERT_GT(image.width, 0);
    int k = 0;
    for (std::size_t r = first; r < first + 2; ++r)
      for (int line = 0; line < 5; ++line, ++k) {
        SCOPED_TRACE("selector " + std::to_string(regions[r].selector) + " line " + std::to_string(line));
        ExpectLineDrawsForms(image, box(k, 0), box(k, 1), simplified[line]);
      }
  }
}

// The traditional selector draws the form a simplified character stands for
// in most texts: where the character is also a traditional one, itself when
// it is the more common (家 not 傢, 致 not 緻, 面 not 麵), else its other
// form (后 後, 于 於, 几 幾, 愿 願, 云 雲, 准 準, 划 劃). Characters that no
// region writes otherwise stay themselves under every selector, and
// traditional text under the simplified selector draws simplified forms.
TEST_F(TextGlyphsPLAY, SelectorsKeepOrChangeCharactersAsTheirRegionsWriteThem) {
  const struct {
    int selector;
    const char16_t* written;
    const char16_t* forms;
  } lines[] = {
      {0x20, u"家致面后于几愿云准划", u"家致面後於幾願雲準劃"},
      {0x10, u"這個們來國說時會對過", u"这个们来国说时会对过"},
      {0x10, u"發學經還開進樣現沒動", u"发学经还开进样现没动"},
      {0x10, u"的一是不在人有我他中", u"的一是不在人有我他中"},
      {0x20, u"的一是不在人有我他中", u"的一是不在人有我他中"},
      {0x30, u"上大和到以就可也你生", u"上大和到以就可也你生"},
      {0x40, u"能而子那下自之年作用", u"能而子那下自之年作用"},
      {0x30, u"道所然事成方多去法如", u"道所然事成方多去法如"},
      {0x40, u"同定天分好小部其些主", u"同定天分好小部其些主"},
  };
  auto box = [](std::size_t k, int side) {
    const int left = 10 + side * 270, top = 10 + static_cast<int>(k) * 36;
    return RECT{left, top, left + 260, top + 32};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (std::size_t k = 0; k < std::size(lines); ++k) {
          const std::u16string selector = {6, static_cast<char16_t>(16 + 256 * lines[k].selector), 6};
          AddFrameAt(page, box(k, 0), selector + lines[k].written, false);
          AddFrameAt(page, box(k, 1), lines[k].forms, false);
        }
      },
      560, 340);
  ASSERT_GT(image.width, 0);
  for (std::size_t k = 0; k < std::size(lines); ++k) {
    SCOPED_TRACE("selector " + std::to_string(lines[k].selector) + " line " + std::to_string(k));
    ExpectLineDrawsForms(image, box(k, 0), box(k, 1), lines[k].written);
  }
}

// The ink of a frame's annotation: the rows above the base text's em, which
// ends at the last row with ink (a blank row need not part them: a
// descender of the annotation may touch the dot of 该; and some ideographs
// have a blank row inside them: 兴 景 育). Base characters start a row higher
// or lower; two annotations are compared over the rows above both bases.
GlyphINK AnnotationInk(const GlyphINK& frame, int base = kSize) {
  auto rowInk = [&](int row) {
    for (int x = 0; x < frame.width; ++x)
      if (frame.At(x, row)) return true;
    return false;
  };
  int foot = frame.height - 1;
  while (foot >= 0 && !rowInk(foot)) --foot;
  const int y = foot - base + 1;
  GlyphINK out = frame;
  out.height = std::max(0, y);
  out.bits.resize(static_cast<std::size_t>(out.width) * out.height);
  return out;
}

bool SameAnnotation(const GlyphINK& a, const GlyphINK& b) {
  const std::size_t rows = static_cast<std::size_t>(std::min(a.height, b.height));
  return a.width == b.width && std::equal(a.bits.begin(), a.bits.begin() + rows * a.width, b.bits.begin());
}

// Pinyin over a character of several readings reads it as the word it
// stands in reads it: each word's annotation is the one over a word of
// characters with the right reading alone (航 háng, 形 xíng, 虫 chóng,
// 众 zhòng, 月 yuè, 叻 lè, 掌 zhǎng, 常 cháng, 叫 jiào, 肝 gān, 栀 zhī,
// 佸 huó, 饹 le, 幔 màn, 脦 de), and not the one with the character's other
// reading. The reading table's own test reads a larger table of words.
TEST_F(TextGlyphsPLAY, PinyinReadsACharacterAsItsWordDoes) {
  const struct {
    const char16_t* word;
    const char16_t* same;   // read as the word is
    const char16_t* other;  // with the character's other reading
  } cases[] = {{u"\u94F6\u884C", u"\u94F6\u822A", u"\u94F6\u5F62"},   // 银行 yín háng
               {u"\u884C\u8D70", u"\u5F62\u8D70", u"\u822A\u8D70"},   // 行走 xíng zǒu
               {u"\u91CD\u65B0", u"\u866B\u65B0", u"\u4F17\u65B0"},   // 重新 chóng xīn
               {u"\u91CD\u8981", u"\u4F17\u8981", u"\u866B\u8981"},   // 重要 zhòng yào
               {u"\u97F3\u4E50", u"\u97F3\u6708", u"\u97F3\u53FB"},   // 音乐 yīn yuè
               {u"\u5FEB\u4E50", u"\u5FEB\u53FB", u"\u5FEB\u6708"},   // 快乐 kuài lè
               {u"\u957F\u5927", u"\u638C\u5927", u"\u5E38\u5927"},   // 长大 zhǎng dà
               {u"\u5F88\u957F", u"\u5F88\u5E38", u"\u5F88\u638C"},   // 很长 hěn cháng
               // Common words whose reading the neighbour tells only by the
               // weight of the list's words, and the particles after words.
               {u"睡觉", u"睡叫", u"睡决"},                                // 睡觉 shuì jiào, not jué
               {u"干净", u"肝净", u"绀净"},                                // 干净 gān jìng, not gàn
               {u"一只", u"一栀", u"一止"},                                // 一只 yī zhī, not zhǐ
               {u"和面", u"佸面", u"河面"},                                // 和面 huó miàn, not hé
               {u"好了", u"好饹", u"好钌"},                                // 好了 hǎo le, not liǎo
               {u"慢慢地", u"幔幔脦", u"幔幔帝"}};                         // 慢慢地 màn màn de, not dì
  // Pinyin annotation through the character byte of switch kind 19.
  const std::u16string pinyin = {6, 19 + 256 * 1, 6};
  // Eight words to a title, that the frames stay within the screen.
  for (std::size_t first = 0; first < std::size(cases); first += 8) {
    const std::size_t last = std::min(std::size(cases), first + 8);
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          int k = 0;
          for (std::size_t i = first; i < last; ++i)
            for (const char16_t* w : {cases[i].word, cases[i].same, cases[i].other})
              AddFrame(page, 2 * (k % 4), k / 4, 2, pinyin + w, false), ++k;
        },
        500, 400);
    ASSERT_GT(image.width, 0);
    int k = 0;
    for (std::size_t i = first; i < last; ++i) {
      SCOPED_TRACE(i);
      GlyphINK inks[3];
      for (GlyphINK& ink : inks) ink = AnnotationInk(FrameInk(image, 2 * (k % 4), k / 4, 2)), ++k;
      ASSERT_GT(inks[0].Count(), 10) << "the word is annotated";
      ASSERT_GT(inks[1].Count(), 10);
      ASSERT_GT(inks[2].Count(), 10);
      EXPECT_TRUE(SameAnnotation(inks[0], inks[1])) << "the word's reading";
      EXPECT_FALSE(SameAnnotation(inks[0], inks[2])) << "not the other reading";
    }
  }
}

// Plays the words whose readings all have a character that the reading
// table gives that reading alone (a character kept would read by its new
// neighbours), each beside the word of those characters, and expects the
// same annotation over both; at least `least` words must be played. Frames
// are two cells wide, six rows of them to a title.
void TextGlyphsPLAY::ExpectPinyinAsWritten(const std::vector<qztest::WordREADING>& words, std::size_t least) {
  constexpr int span = 2;
  // The characters of one reading, by reading.
  std::map<WORD, char16_t> alone;
  {
    std::FILE* f = std::fopen(QZ_BINARY_DIR "/bin/autophon.tbl", "rb");
    if (!f) GTEST_SKIP() << "no reading table built";
    std::vector<unsigned char> entries(20902 * 4);
    const std::size_t got = std::fread(entries.data(), 1, entries.size(), f);
    std::fclose(f);
    ASSERT_EQ(got, entries.size());
    for (std::size_t i = 0; i < 20902; ++i) {
      const std::uint32_t w = entries[i * 4] | entries[i * 4 + 1] << 8 | entries[i * 4 + 2] << 16 |
                              static_cast<std::uint32_t>(entries[i * 4 + 3]) << 24;
      if (w != 0 && w < 0x10000) alone.emplace(static_cast<WORD>(w & 0x7F3F), static_cast<char16_t>(0x4E00 + i));
    }
  }
  struct CASE {
    std::u16string word, same;
    const char* readings;
  };
  std::vector<CASE> cases;
  for (const qztest::WordREADING& r : words) {
    CASE c{r.word, r.word, r.readings};
    std::istringstream in(r.readings);
    std::string syllable;
    bool all = true;
    for (std::size_t i = 0; i < c.word.size() && in >> syllable; ++i) {
      auto it = alone.find(qztest::DigitSyllable(syllable));
      if (it != alone.end()) c.same[i] = it->second;
      all = all && (it != alone.end() || c.word[i] == u'一' || c.word[i] == u'不');
    }
    if (all) cases.push_back(c);
  }
  EXPECT_GE(cases.size(), least) << "words whose readings all have a character of their own";
  RecordProperty("words", static_cast<int>(cases.size()));
  const std::u16string pinyin = {6, 19 + 256 * 1, 6};
  // Six rows of frames to a title, that the frames stay within the screen.
  const int perRow = 8 / span;
  const std::size_t perTitle = static_cast<std::size_t>(6 * perRow / 2);
  for (std::size_t first = 0; first < cases.size(); first += perTitle) {
    const std::size_t last = std::min(cases.size(), first + perTitle);
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          int k = 0;
          for (std::size_t i = first; i < last; ++i)
            for (const std::u16string* w : {&cases[i].word, &cases[i].same})
              AddFrame(page, span * (k % perRow), k / perRow, span, pinyin + *w, false), ++k;
        },
        500, 400);
    ASSERT_GT(image.width, 0);
    int k = 0;
    for (std::size_t i = first; i < last; ++i) {
      SCOPED_TRACE(cases[i].readings);
      GlyphINK inks[2];
      for (GlyphINK& ink : inks) ink = AnnotationInk(FrameInk(image, span * (k % perRow), k / perRow, span)), ++k;
      ASSERT_GT(inks[0].Count(), 10) << "the word is annotated";
      EXPECT_TRUE(SameAnnotation(inks[0], inks[1])) << "the dictionary's reading";
    }
  }
}

// Pinyin over the common words of characters of several readings reads as a
// dictionary does: each word's annotation is the one over the word with each
// character replaced by one that the reading table gives that reading alone
// (words with a reading that no character has alone, such as the particles'
// neutral "de", are left to the reading table's own test).
TEST_F(TextGlyphsPLAY, PinyinReadsCommonWordsAsADictionaryDoes) {
  std::vector<qztest::WordREADING> words(std::begin(qztest::kCommonWordReadings), std::end(qztest::kCommonWordReadings));
  words.insert(words.end(), std::begin(qztest::kDictionaryWordReadings), std::end(qztest::kDictionaryWordReadings));
  ExpectPinyinAsWritten(words, 150);
}

// The same over the words no list of the reading table names, whose
// characters read otherwise than Unihan's usual reading or by a neighbour of
// a kind (佛 fó, 似 sì, 泊 bó, 血 xuè, 尽 jìn, 行 háng as a measure word,
// 薄 báo after a degree word, 教 jiāo before a person); the reading table's
// own test reads them all.
TEST_F(TextGlyphsPLAY, PinyinReadsWordsNoListNamesAsADictionaryDoes) {
  std::vector<qztest::WordREADING> words;
  for (const qztest::WordREADING& r : qztest::kUnlistedWordReadings) {
    const std::u16string w = r.word;
    const bool known = std::any_of(std::begin(qztest::kUnlistedWordExceptions), std::end(qztest::kUnlistedWordExceptions),
                                   [&](const qztest::WordEXCEPTION& e) { return w == e.word; });
    if (!known && w.find_first_of(u"佛似泊血尽行薄教") != std::u16string::npos) words.push_back(r);
  }
  ExpectPinyinAsWritten(words, 30);
}

// Plays each phrase with pinyin over it twice, once read by the player and
// once with each character's reading given in the text as the dictionary
// reads it, and expects the same annotation over both: every phrase is
// played, neutral tones and the particles' readings among them. Frames are
// four cells wide, nine rows of two to a title of the whole screen.
void TextGlyphsPLAY::ExpectPinyinAsGiven(std::span<const qztest::WordREADING> phrases) {
  const std::u16string pinyin = {6, 19 + 256 * 1, 6};
  std::vector<std::u16string> given;
  for (const qztest::WordREADING& r : phrases) {
    const std::u16string word = r.word;
    std::u16string text;
    std::istringstream in(r.readings);
    std::string syllable;
    for (const char16_t c : word) {
      ASSERT_TRUE(in >> syllable) << r.readings;
      text += {12, 1, static_cast<char16_t>(qztest::DigitSyllable(syllable)), 12, c};
    }
    ASSERT_FALSE(in >> syllable) << r.readings << ": more syllables than characters";
    given.push_back(text);
  }
  constexpr std::size_t kPerTitle = 9;
  for (std::size_t first = 0; first < phrases.size(); first += kPerTitle) {
    const std::size_t last = std::min(phrases.size(), first + kPerTitle);
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = first; i < last; ++i) {
            const int row = static_cast<int>(i - first);
            AddFrame(page, 0, row, 4, pinyin + std::u16string(phrases[i].word), false);
            AddFrame(page, 4, row, 4, pinyin + given[i], false);
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = first; i < last; ++i) {
      SCOPED_TRACE(phrases[i].readings);
      const int row = static_cast<int>(i - first);
      const GlyphINK read = AnnotationInk(FrameInk(image, 0, row, 4)), dictionary = AnnotationInk(FrameInk(image, 4, row, 4));
      ASSERT_GT(dictionary.Count(), 10) << "the given reading is annotated";
      EXPECT_TRUE(SameAnnotation(read, dictionary)) << "the dictionary's reading";
    }
  }
}

// Pinyin over everyday phrases reads as the phrase tells (他得了第一 le,
// 都来了吗 dōu, 睡了一觉 jiào, 他背着书包 bēi, 好好学习 hǎo hǎo, 老老实实
// lǎo lǎo shí shí, 一场比赛 chǎng): each phrase's annotation is the one over
// the phrase with each character's reading given as the dictionary reads it.
TEST_F(TextGlyphsPLAY, PinyinReadsEverydayPhrasesAsADictionaryDoes) {
  if (!fs::exists(QZ_BINARY_DIR "/bin/autophon.tbl")) GTEST_SKIP() << "no reading table built";
  ExpectPinyinAsGiven(qztest::kEverydayPhraseReadings);
}

// Corner brackets stand turned in a vertical column and still draw: at this
// size they come from the bitmap fonts, turned within the cell that the
// column's anchor names.
TEST_F(TextGlyphsPLAY, CornerBracketsDrawInVerticalFrames) {
  const GdiSurface image = Play([&](PageNODE* page) {
    AddFrame(page, 0, 0, 1, u"\u300C", true);
    AddFrame(page, 1, 0, 1, u"\u300D", true);
    AddFrame(page, 2, 0, 1, u"\u4E00", true);
  });
  ASSERT_GT(image.width, 0);
  EXPECT_GT(FrameInk(image, 2, 0).Count(), 10) << "an ideograph draws in the column";
  EXPECT_GT(FrameInk(image, 0, 0).Count(), 10) << "left corner bracket";
  EXPECT_GT(FrameInk(image, 1, 0).Count(), 10) << "right corner bracket";
}

// Groups of neighbouring rows (or columns) of ink that each hold a run of at
// least `least` ink pixels along them: the strokes of one direction.
int StrokeGroups(const GlyphINK& ink, bool rows, int least) {
  const int lines = rows ? ink.height : ink.width, along = rows ? ink.width : ink.height;
  int groups = 0;
  bool in = false;
  for (int l = 0; l < lines; ++l) {
    int run = 0, longest = 0;
    for (int a = 0; a < along; ++a) {
      run = (rows ? ink.At(a, l) : ink.At(l, a)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    const bool stroke = longest >= least;
    if (stroke && !in) ++groups;
    in = stroke;
  }
  return groups;
}

// Runs of ink across one row.
int RunsInRow(const GlyphINK& ink, int y) {
  int runs = 0;
  for (int x = 0; x < ink.width; ++x) runs += ink.At(x, y) && !ink.At(x - 1, y);
  return runs;
}

// The characters of a line of ink, cut apart where blank columns at least
// `gap` wide stand between them, each cut to its ink.
std::vector<GlyphINK> SplitByGaps(const GlyphINK& ink, int gap) {
  std::vector<GlyphINK> parts;
  int start = -1, blank = 0;
  auto take = [&](int from, int to) {
    GlyphINK part;
    part.width = to - from;
    part.height = ink.height;
    part.bits.assign(static_cast<std::size_t>(part.width) * part.height, 0);
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x) part.bits[static_cast<std::size_t>(y) * part.width + x] = ink.At(from + x, y);
    parts.push_back(Crop(part));
  };
  for (int x = 0; x <= ink.width; ++x) {
    bool any = false;
    for (int y = 0; y < ink.height && x < ink.width && !any; ++y) any = ink.At(x, y);
    if (any) {
      if (start < 0) start = x;
      blank = 0;
    } else if (start >= 0 && (++blank >= gap || x == ink.width)) {
      take(start, x - blank + 1);
      start = -1;
    }
  }
  return parts;
}

// Ideographs at every size from 9 to 24 pixels keep each of their strokes:
// the sizes between those of the bitmap fonts are scaled from the nearest
// bitmap, and a shrink must not drop a one-pixel stroke (十 would read 一, 王
// 二 or 工, 中 口, 川 two strokes). Each character is checked against its own
// stroke plan: long bars across, long stems down, stems side by side.
TEST_F(TextGlyphsPLAY, IdeographsKeepEveryStrokeAtEverySize) {
  constexpr int kFirst = 9, kLast = 24;
  auto box = [](int size) {
    const int i = size - kFirst, left = 10 + (i / 8) * 200, top = 10 + (i % 8) * 40;
    return RECT{left, top, left + 190, top + 36};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int size = kFirst; size <= kLast; ++size)
          AddFrameAt(page, box(size), u"\u5341\u3000\u738B\u3000\u4E2D\u3000\u5DDD", false, size);
      },
      420, 340);
  ASSERT_GT(image.width, 0);
  for (int size = kFirst; size <= kLast; ++size) {
    SCOPED_TRACE("size " + std::to_string(size));
    const RECT b = box(size);
    const std::vector<GlyphINK> chars =
        SplitByGaps(InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top), (size + 1) / 2);
    ASSERT_EQ(chars.size(), 4u);
    const GlyphINK& shi = chars[0];
    const GlyphINK& wang = chars[1];
    const GlyphINK& zhong = chars[2];
    const GlyphINK& chuan = chars[3];
    for (const GlyphINK& c : chars) EXPECT_GE(c.height, size / 2) << "the character stands most of its size high";
    // 十: one bar across, one stem down.
    EXPECT_EQ(StrokeGroups(shi, true, shi.width * 6 / 10), 1) << "十 bar";
    EXPECT_EQ(StrokeGroups(shi, false, shi.height * 6 / 10), 1) << "十 stem";
    // 王: three bars across, one stem down.
    EXPECT_EQ(StrokeGroups(wang, true, wang.width / 2), 3) << "王 bars";
    EXPECT_EQ(StrokeGroups(wang, false, wang.height / 2), 1) << "王 stem";
    // 中: a stem through the whole height, the box's sides beside it, its top
    // and bottom across.
    EXPECT_EQ(StrokeGroups(zhong, false, zhong.height * 85 / 100), 1) << "中 stem";
    EXPECT_EQ(StrokeGroups(zhong, false, zhong.height * 3 / 10), 3) << "中 stem and sides";
    EXPECT_EQ(StrokeGroups(zhong, true, zhong.width / 2), 2) << "中 box";
    // 川: three strokes side by side through the upper half.
    int three = 0, rows = 0;
    for (int y = chuan.height / 5; y < chuan.height * 3 / 5; ++y, ++rows) three += RunsInRow(chuan, y) == 3;
    EXPECT_GE(three * 2, rows) << "川 strokes";
  }
}

// The runs of columns of a picture that hold ink, left to right, as
// [first, end).
std::vector<std::pair<int, int>> InkColumns(const GlyphINK& ink) {
  std::vector<std::pair<int, int>> spans;
  for (int x = 0, start = -1; x <= ink.width; ++x) {
    bool any = false;
    for (int y = 0; y < ink.height && x < ink.width && !any; ++y) any = ink.At(x, y);
    if (any && start < 0) start = x;
    if (!any && start >= 0) spans.emplace_back(start, x), start = -1;
  }
  return spans;
}

// The ink of a picture within the columns [first, end) alone.
GlyphINK InkWithin(const GlyphINK& ink, std::pair<int, int> span) {
  GlyphINK part = ink;
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < part.width; ++x)
      if (x < span.first || x >= span.second) part.bits[static_cast<std::size_t>(y) * part.width + x] = 0;
  return part;
}

// The column of "中 mark 中" in the ink of a vertical frame: the span across
// the page of the two ideographs' ink, and the mark's ink between them.
struct ColumnMARK {
  int left = INT_MAX, right = -1;          // the ideographs' ink
  int markLeft = INT_MAX, markRight = -1;  // the mark's ink
  int markInk = 0;
};

ColumnMARK MarkInColumn(const GlyphINK& column) {
  ColumnMARK m;
  auto rowHasInk = [&](int y) {
    for (int x = 0; x < column.width; ++x)
      if (column.At(x, y)) return true;
    return false;
  };
  int top = 0, bottom = column.height - 1;
  while (top < column.height && !rowHasInk(top)) ++top;
  while (bottom >= 0 && !rowHasInk(bottom)) --bottom;
  if (top > bottom) return m;
  // The first ideograph ends at its first blank row; the last one starts
  // after its last blank row from below.
  int firstEnd = top, lastStart = bottom;
  while (firstEnd <= bottom && rowHasInk(firstEnd)) ++firstEnd;
  while (lastStart >= top && rowHasInk(lastStart)) --lastStart;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < column.width; ++x) {
      if (!column.At(x, y)) continue;
      if (y < firstEnd || y > lastStart) {
        m.left = std::min(m.left, x);
        m.right = std::max(m.right, x);
      } else {
        m.markLeft = std::min(m.markLeft, x);
        m.markRight = std::max(m.markRight, x);
        ++m.markInk;
      }
    }
  return m;
}

// Full-width marks in vertical frames stand in their column: "！？：；"
// between two ideographs keep their ink inside the ideographs' span across
// the column, in frames of one column and of several (where a mark that
// strays reaches the next column), from the bitmap fonts (24 pixels) and
// from the vector fonts (32). The wave dash turns with the column as the
// long dash does: its ink runs down, not across.
TEST_F(TextGlyphsPLAY, FullWidthMarksStandInTheirColumn) {
  const char16_t marks[] = {u'\uFF01', u'\uFF1F', u'\uFF1A', u'\uFF1B'};
  const int sizes[] = {24, 32};
  auto single = [](int s, int i) {
    const int left = 10 + i * 70, top = 10 + s * 150;
    return RECT{left, top, left + 60, top + 140};
  };
  // Three characters to a column, room for more columns than the text takes.
  auto several = [&](int s) {
    const int left = 290, top = 10 + s * 150, size = sizes[s];
    return RECT{left, top, left + 9 * size, top + 3 * size + size / 2};
  };
  auto dashes = [](int s, int i) {
    const int left = 600 + i * 70, top = 10 + s * 150;
    return RECT{left, top, left + 60, top + 140};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int s = 0; s < 2; ++s) {
          std::u16string all;
          for (int i = 0; i < 4; ++i) {
            const std::u16string column = {u'\u4E2D', marks[i], u'\u4E2D'};
            AddFrameAt(page, single(s, i), column, true, sizes[s]);
            all += column;
          }
          // One mark to a column.
          AddFrameAt(page, several(s), all, true, sizes[s]);
          AddFrameAt(page, dashes(s, 0), u"\u4E2D\u2014\u4E2D", true, sizes[s]);
          AddFrameAt(page, dashes(s, 1), u"\u4E2D\uFF5E\u4E2D", true, sizes[s]);
        }
      },
      760, 320);
  ASSERT_GT(image.width, 0);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE("size " + std::to_string(sizes[s]));
    std::vector<GlyphINK> columns;
    for (int i = 0; i < 4; ++i) {
      const RECT b = single(s, i);
      columns.push_back(InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top));
    }
    // The columns of the frame of several, right to left, cut apart at the
    // blank columns between them.
    const RECT b = several(s);
    const GlyphINK all = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
    const std::vector<std::pair<int, int>> spans = InkColumns(all);
    ASSERT_EQ(spans.size(), 4u) << "four columns, each apart from the next";
    for (int i = 3; i >= 0; --i) columns.push_back(InkWithin(all, spans[static_cast<std::size_t>(i)]));
    for (std::size_t c = 0; c < columns.size(); ++c) {
      SCOPED_TRACE("column " + std::to_string(c) + " mark U+" + std::to_string(static_cast<int>(marks[c % 4])));
      const ColumnMARK m = MarkInColumn(columns[c]);
      ASSERT_GT(m.markInk, 0) << "the mark draws between the ideographs";
      ASSERT_GT(m.right, m.left);
      EXPECT_GE(m.markLeft, m.left) << "the mark's ink starts inside the column";
      EXPECT_LE(m.markRight, m.right) << "the mark's ink ends inside the column";
    }
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "long dash" : "wave dash");
      const RECT d = dashes(s, i);
      const ColumnMARK m = MarkInColumn(InkOf(image, d.left, d.top, d.right - d.left, d.bottom - d.top));
      ASSERT_GT(m.markInk, 0);
      // Turned with the column, the dash is narrow across it.
      EXPECT_LT(m.markRight - m.markLeft + 1, (m.right - m.left + 1) / 2);
    }
  }
}

// Where one full-width mark stands between two ideographs "中 mark 中",
// along the text and across it, in pixels of the frame's ink: the
// ideographs' ink across the text, the start of each ideograph's ink along
// it, and the mark's ink both ways.
struct MarkCELL {
  int across0 = INT_MAX, across1 = -1;         // the ideographs' ink across the text
  int firstStart = -1, lastStart = -1;         // along the text
  int markAlong0 = INT_MAX, markAlong1 = -1;   // the mark's ink along the text
  int markAcross0 = INT_MAX, markAcross1 = -1; // and across it
  int markInk = 0;
};

// The cells of "中 mark 中" in a column (vertical) or a line. The ideographs
// are the first and last `extent` rows (columns) of ink along the text; with
// no extent given, the first and last runs of ink, 中 having no blank row or
// column inside it (a mark that touches an ideograph joins its run, so the
// extent is learnt from a mark that stands apart). The mark is what lies
// between.
MarkCELL MarkBetweenIdeographs(const GlyphINK& ink, bool vertical, int extent, int* learnt = nullptr) {
  MarkCELL m;
  const int along = vertical ? ink.height : ink.width, across = vertical ? ink.width : ink.height;
  auto at = [&](int a, int c) { return vertical ? ink.At(c, a) : ink.At(a, c); };
  auto any = [&](int a) {
    for (int c = 0; c < across; ++c)
      if (at(a, c)) return true;
    return false;
  };
  int first = 0, last = along - 1;
  while (first < along && !any(first)) ++first;
  while (last >= 0 && !any(last)) --last;
  if (first > last) return m;
  int firstEnd = first, lastStart = last;
  if (extent > 0) {
    firstEnd = first + extent;
    lastStart = last - extent;
  } else {
    while (firstEnd <= last && any(firstEnd)) ++firstEnd;
    while (lastStart >= first && any(lastStart)) --lastStart;
    if (learnt != nullptr) *learnt = firstEnd - first;
  }
  m.firstStart = first;
  m.lastStart = lastStart + 1;
  for (int a = first; a <= last; ++a)
    for (int c = 0; c < across; ++c) {
      if (!at(a, c)) continue;
      if (a < firstEnd || a > lastStart) {
        m.across0 = std::min(m.across0, c), m.across1 = std::max(m.across1, c);
      } else {
        m.markAlong0 = std::min(m.markAlong0, a), m.markAlong1 = std::max(m.markAlong1, a);
        m.markAcross0 = std::min(m.markAcross0, c), m.markAcross1 = std::max(m.markAcross1, c);
        ++m.markInk;
      }
    }
  return m;
}

// Every full-width mark of the code page, and every mark that the vertical
// class table turns or shifts, stands in its cell: between two ideographs,
// in a one-column vertical frame, in a frame of several columns (one mark to
// a column) and across the page, its ink lies within the ideographs' span
// across the text and within its own em along it, and the second ideograph
// follows one em after it. Stops and commas stand in the corner of the cell
// their writing puts them in: the bottom left across the page, the top right
// in a column. From the bitmap fonts (24 pixels) and from outlines (32).
TEST_F(TextGlyphsPLAY, EveryFullWidthMarkStandsInItsCell) {
  const std::u16string marks =
      u"，。、．：；！？＂＇（）［］｛｝〔〕〈〉《》「」『』〖〗【】‘’“”…—～－／＼＿＃％＆＊＠〃‖";
  const std::u16string stops = u"，。、．";
  for (const int size : {24, 32}) {
    // The extent of 中 along a column and along a line, learnt from the
    // first mark, a comma, which touches neither ideograph.
    int extent[2] = {0, 0};
    for (std::size_t first = 0; first < marks.size(); first += 4) {
      const std::u16string part = marks.substr(first, 4);
      // Frames more than twice as long as their text, whose lines are not
      // spread: a column "中 mark 中" for each mark, beside them one frame
      // of a paragraph to a column, below lines "中 mark 中".
      auto single = [&](std::size_t i) {
        const int left = 10 + static_cast<int>(i) * 75;
        return RECT{left, 10, left + 2 * size, 10 + 9 * size};
      };
      auto several = [&] { return RECT{320, 10, 630, 10 + 9 * size}; };
      auto line = [&](std::size_t i) {
        const int left = 10 + static_cast<int>(i % 2) * 300, top = 30 + 9 * size + static_cast<int>(i / 2) * 2 * size;
        return RECT{left, top, left + 8 * size, top + 2 * size};
      };
      const GdiSurface image = PlayBetweenIdeographs(part, size, single, several(), line, 640, 470);
      ASSERT_GT(image.width, 0);
      auto inkIn = [&](const RECT& r) { return InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top); };
      // The columns of the frame of several, right to left.
      const GlyphINK all = inkIn(several());
      const std::vector<std::pair<int, int>> spans = InkColumns(all);
      // A mark that strays from its column stands apart from it.
      EXPECT_EQ(spans.size(), part.size()) << "size " << size << ": one column to a mark";
      for (std::size_t i = 0; i < part.size(); ++i) {
        const char16_t mark = part[i];
        const GlyphINK column = InkWithin(
            all, spans.size() == part.size() ? spans[part.size() - 1 - i] : std::pair<int, int>(0, 0));
        const struct {
          const char* where;
          GlyphINK ink;
          bool vertical;
        } places[] = {{"one column", inkIn(single(i)), true}, {"columns", column, true}, {"line", inkIn(line(i)), false}};
        for (const auto& p : places) {
          SCOPED_TRACE("size " + std::to_string(size) + " U+" + std::to_string(static_cast<int>(mark)) + " " + p.where);
          int& e = extent[p.vertical ? 1 : 0];
          const MarkCELL m = MarkBetweenIdeographs(p.ink, p.vertical, e, &e);
          if (m.markInk == 0) {
            ADD_FAILURE() << "the mark draws between the ideographs";
            continue;
          }
          EXPECT_NEAR(m.lastStart - m.firstStart, 2 * size, 1) << "the mark advances one em";
          // Its cell along the text: one em from the first ideograph's start
          // (the ink of 中 starts a pixel or two into its cell).
          const int cell = m.firstStart + size, slack = size / 8;
          EXPECT_GE(m.markAlong0, cell - slack) << "the mark's ink starts in its cell";
          EXPECT_LE(m.markAlong1, cell + size) << "the mark's ink ends in its cell";
          // The column (the line) is an em across, about the ideographs' ink.
          const int middle = (m.across0 + m.across1 + 1) / 2;
          EXPECT_GE(m.markAcross0, middle - size / 2 - 1) << "the mark's ink starts inside the column or line";
          EXPECT_LE(m.markAcross1, middle + size / 2) << "the mark's ink ends inside the column or line";
          if (stops.find(mark) == std::u16string::npos) continue;
          // Across the page the stop stands at the bottom left, in a column
          // at the top right: in the first two fifths of its cell across the
          // page (the first half in a column, where a comma's tail hangs
          // down), in the second half across the text.
          const int near = cell + (p.vertical ? size / 2 : size * 2 / 5);
          if (p.vertical) {
            EXPECT_LT(m.markAlong1, near) << "the stop stands at the top of its cell";
            EXPECT_GT(m.markAcross0, middle) << "the stop stands in the right half of its cell";
          } else {
            EXPECT_LT(m.markAlong1, near) << "the stop stands at the left of its cell";
            EXPECT_GT(m.markAcross0, middle) << "the stop stands in the bottom half of its cell";
          }
        }
      }
    }
  }
}

// A stop or comma in a column stands at the top right of its own cell at
// every size, clear of the character before it: between two ideographs, the
// rows that the first ideograph's ink takes hold the same pixels as with an
// ideographic space in the mark's place, and the mark shows below them. The
// sizes take each of the bitmap fonts (14 to 17 pixels the one whose 、 and 。
// stood in its middle rows) and outlines (32).
TEST_F(TextGlyphsPLAY, StopsInColumnsStayClearOfTheCharacterBefore) {
  const std::u16string marks = u"\u3001\u3002\uFF0C\uFF0E";
  const int sizes[] = {12, 14, 16, 17, 20, 24, 32};
  auto box = [](std::size_t mark, std::size_t size) {
    const int left = 10 + static_cast<int>(size) * 70, top = 10 + static_cast<int>(mark) * 120;
    return RECT{left, top, left + 64, top + 110};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (std::size_t s = 0; s < std::size(sizes); ++s) {
          for (std::size_t m = 0; m < marks.size(); ++m)
            AddFrameAt(page, box(m, s), std::u16string{u'\u4E2D', marks[m], u'\u4E2D'}, true, sizes[s]);
          AddFrameAt(page, box(marks.size(), s), u"\u4E2D\u3000\u4E2D", true, sizes[s]);
        }
      },
      520, 620);
  ASSERT_GT(image.width, 0);
  for (std::size_t s = 0; s < std::size(sizes); ++s) {
    const RECT plainBox = box(marks.size(), s);
    const GlyphINK plain = InkOf(image, plainBox.left + 1, plainBox.top + 1, 62, 108);
    // The first ideograph's rows: from the first row of ink to the first
    // empty row after it.
    auto rowInk = [&](int y) {
      for (int x = 0; x < plain.width; ++x)
        if (plain.At(x, y)) return true;
      return false;
    };
    int first = 0;
    while (first < plain.height && !rowInk(first)) ++first;
    int end = first;
    while (end < plain.height && rowInk(end)) ++end;
    ASSERT_LT(end, plain.height);
    for (std::size_t m = 0; m < marks.size(); ++m) {
      SCOPED_TRACE("size " + std::to_string(sizes[s]) + " U+" + std::to_string(static_cast<int>(marks[m])));
      const RECT b = box(m, s);
      const GlyphINK marked = InkOf(image, b.left + 1, b.top + 1, 62, 108);
      int differ = 0;
      for (int y = first; y < end; ++y)
        for (int x = 0; x < marked.width; ++x) differ += marked.At(x, y) != plain.At(x, y);
      EXPECT_EQ(differ, 0) << "the mark keeps out of the rows of the character before it";
      EXPECT_GT(marked.Count(), plain.Count()) << "the mark shows";
    }
  }
}

// Every full-width bracket stands in its own cell, across the page and in
// columns: between two ideographs "中 bracket 中", set as the frames'
// paragraphs set punctuation (compressed, each bracket in half a cell and
// the other half opened beside it), its ink lies within the em that follows
// the first ideograph, an opening bracket's in the second half of it and a
// closing bracket's in the first, and the ideographs stand where they stand
// around an ideographic space (the bracket's half and its gap make a whole
// em, at odd sizes too). The first character's cell starts two pixels into
// the frame, its inner margin.
void TextGlyphsPLAY::ExpectBracketsInTheirCells(int size) {
  const std::u16string opening = u"（【《「『〔［｛〈〖〘〚", closing = u"）】》」』〕］｝〉〗〙〛";
  const std::u16string all = opening + closing;
  const std::size_t plainItem = all.size();
  constexpr int kMargin = 2;
  // The brackets' heights as the glyph tool draws them from the face's
  // outlines (apart, in the vector fonts): a bracket drawn in a frame is as
  // tall, across the page and turned into a column.
  std::vector<int> heights;
  for (std::size_t from = 0; from < all.size(); from += 8) {
    std::string separated;  // eight brackets, an ideographic space between two, in UTF-8
    for (const char16_t c : all.substr(from, 8)) {
      for (const char16_t u : {c, u'\u3000'})
        separated += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                      static_cast<char>(0x80 | (u & 0x3F))};
    }
    separated.resize(separated.size() - 3);
    const std::vector<int> part = RunHeights(GlyphToolInk(separated, size));
    heights.insert(heights.end(), part.begin(), part.end());
  }
  ASSERT_EQ(heights.size(), all.size());
  // A line and a column of "中 bracket 中" for each bracket, more than twice
  // as long as their text so that nothing spreads them, and in each play
  // the same with an ideographic space in the bracket's place: lines in
  // rows, then columns, as many as the 800 by 600 pixels of the headless
  // screen hold in one play.
  struct FRAMED {
    std::size_t item;  // plainItem: the ideographic space
    bool vertical;
    RECT box;
  };
  std::vector<std::vector<FRAMED>> plays(1);
  int x = 10, y = 10, shelf = 0;
  auto place = [&](std::size_t item, bool vertical) {
    const int w = vertical ? 2 * size - 4 : 8 * size, h = vertical ? 8 * size : 2 * size - 2;
    if (x + w > 796) x = 10, y += shelf + 6, shelf = 0;
    if (y + h > 596) return false;
    plays.back().push_back(FRAMED{item, vertical, RECT{x, y, x + w, y + h}});
    x += w + (vertical ? 1 : std::min(size, 16));
    shelf = std::max(shelf, h);
    return true;
  };
  for (const bool vertical : {false, true}) {
    if (vertical && shelf) x = 10, y += shelf + 6, shelf = 0;
    for (std::size_t item = 0; item < all.size(); ++item) {
      auto hasPlain = [&] {
        for (const FRAMED& f : plays.back())
          if (f.item == plainItem && f.vertical == vertical) return true;
        return false;
      };
      if ((hasPlain() || place(plainItem, vertical)) && place(item, vertical)) continue;
      if (plays.back().back().item == plainItem) plays.back().pop_back();
      plays.emplace_back();
      x = y = 10, shelf = 0;
      ASSERT_TRUE(place(plainItem, vertical) && place(item, vertical));
    }
  }
  for (const std::vector<FRAMED>& frames : plays) {
    int right = 0, bottom = 0;
    for (const FRAMED& f : frames) right = std::max<int>(right, f.box.right), bottom = std::max<int>(bottom, f.box.bottom);
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (const FRAMED& f : frames) {
            const char16_t mark = f.item < all.size() ? all[f.item] : u'\u3000';
            AddFrameAt(page, f.box, std::u16string{u'中', mark, u'中'}, f.vertical, size);
          }
        },
        std::min(800, right + 4), std::min(600, bottom + 4));
    ASSERT_GT(image.width, 0);
    auto inkIn = [&](const FRAMED& f) {
      return InkOf(image, f.box.left, f.box.top, f.box.right - f.box.left, f.box.bottom - f.box.top);
    };
    for (const bool vertical : {false, true}) {
      auto plainFrame = std::find_if(frames.begin(), frames.end(),
                                     [&](const FRAMED& f) { return f.item == plainItem && f.vertical == vertical; });
      if (plainFrame == frames.end()) continue;
      const GlyphINK plain = inkIn(*plainFrame);
      const int along = vertical ? plain.height : plain.width, across = vertical ? plain.width : plain.height;
      auto at = [&](const GlyphINK& g, int a, int c) { return vertical ? g.At(c, a) : g.At(a, c); };
      const int cell = kMargin + size;  // the bracket's em along the text
      for (const FRAMED& f : frames) {
        if (f.item == plainItem || f.vertical != vertical) continue;
        SCOPED_TRACE("size " + std::to_string(size) + (vertical ? " column" : " line") + " U+" +
                     std::to_string(static_cast<int>(all[f.item])));
        const GlyphINK marked = inkIn(f);
        // Outside the bracket's em the ideographs are drawn as around the
        // space; the ink the plain frame lacks is the bracket's.
        int moved = 0, first = INT_MAX, last = -1, top = INT_MAX, bottom = -1;
        for (int a = 0; a < along; ++a)
          for (int c = 0; c < across; ++c) {
            if ((a < cell || a >= cell + size) && at(marked, a, c) != at(plain, a, c)) ++moved;
            if (!at(marked, a, c) || at(plain, a, c)) continue;
            first = std::min(first, a);
            last = std::max(last, a);
            top = std::min(top, c);
            bottom = std::max(bottom, c);
          }
        // A column turns the bitmap before it scales it to a size between
        // the files (13, 16, 20 and 24 pixels), so the row that the scaling
        // doubles or drops may fall outside the ink where it fell inside;
        // an outline turned into a column stands at another fraction of a
        // pixel across it, where the thin ends of its strokes may cover
        // less than half of a pixel.
        const bool fileSize = size == 13 || size == 16 || size == 20 || size == 24;
        const int rows = !vertical ? 0 : size > 24 ? 2 : fileSize ? 0 : 1;
        EXPECT_NEAR(bottom - top + 1, heights[f.item], rows) << "the bracket keeps all its rows";
        EXPECT_EQ(moved, 0) << "the ideographs stand where they stand around an ideographic space";
        ASSERT_GE(last, 0) << "the bracket draws";
        EXPECT_GE(first, cell) << "the bracket's ink starts in its cell";
        EXPECT_LT(last, cell + size) << "the bracket's ink ends in its cell";
        if (f.item < opening.size())
          EXPECT_GE(first, cell + size / 2) << "an opening bracket stands in the second half of its cell";
        else
          EXPECT_LT(last, cell + size / 2) << "a closing bracket stands in the first half of its cell";
      }
    }
  }
}

// From the bitmap fonts. (The bitmaps drew some brackets a pixel or two
// beyond: 」 and 』 at 13 and 20 pixels into the ideograph before them, 「
// and 『 at 20 into the one after, 《 and ｛ at 16 and 17 beyond their half;
// at 13 to 23 pixels the second ideograph stood a pixel early.)
TEST_F(TextGlyphsPLAY, EveryBracketStandsInItsCellAtBitmapSizes) {
  for (int size = 12; size <= 24; ++size) ExpectBracketsInTheirCells(size);
}

// From the vector fonts, above the bitmap sizes. (《「『 reached a pixel into
// the ideograph after them and 》」』 a pixel or two into the one before.)
TEST_F(TextGlyphsPLAY, EveryBracketStandsInItsCellAtOutlineSizes) {
  for (const int size : {25, 27, 32, 37, 41, 48}) ExpectBracketsInTheirCells(size);
}

// Small kana stand in the upper right of their cell in a vertical column,
// as vertical Japanese sets them (across the page they stand as their faces
// draw them): between two ideographs in a one-column frame and in a frame of
// several columns, the ink lies in the right half of the column and the
// upper half of its cell, and the next ideograph follows one em after. From
// the bitmap fonts (20 and 24 pixels) and from outlines (32).
TEST_F(TextGlyphsPLAY, SmallKanaStandInTheUpperRightOfTheirCellInColumns) {
  const std::u16string kana = u"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
  for (const int size : {20, 24, 32}) {
    int extent = 0;
    // The extent of 中 along a column, learnt from a comma, which touches
    // neither ideograph, first.
    const std::u16string all = u"，" + kana;
    for (std::size_t first = 0; first < all.size(); first += 4) {
      const std::u16string part = all.substr(first, 4);
      auto single = [&](std::size_t i) {
        const int left = 10 + static_cast<int>(i) * 2 * size;
        return RECT{left, 10, left + 2 * size, 10 + 9 * size};
      };
      auto several = [&] { return RECT{10 + 8 * size, 10, 320 + 8 * size, 10 + 9 * size}; };
      const GdiSurface image = PlayBetweenIdeographs(part, size, single, several(), nullptr, 640, 320);
      ASSERT_GT(image.width, 0);
      auto inkIn = [&](const RECT& r) { return InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top); };
      const GlyphINK many = inkIn(several());
      const std::vector<std::pair<int, int>> spans = InkColumns(many);
      EXPECT_EQ(spans.size(), part.size()) << "size " << size << ": one column to a character";
      for (std::size_t i = first == 0 ? 1 : 0; i < part.size(); ++i) {
        const GlyphINK column =
            InkWithin(many, spans.size() == part.size() ? spans[part.size() - 1 - i] : std::pair<int, int>(0, 0));
        const std::pair<const char*, GlyphINK> places[] = {{"one column", inkIn(single(i))}, {"columns", column}};
        for (const auto& [where, ink] : places) {
          SCOPED_TRACE("size " + std::to_string(size) + " U+" + std::to_string(static_cast<int>(part[i])) + " " + where);
          const MarkCELL m = MarkBetweenIdeographs(ink, true, extent, &extent);
          if (m.markInk == 0) {
            ADD_FAILURE() << "the kana draws between the ideographs";
            continue;
          }
          EXPECT_NEAR(m.lastStart - m.firstStart, 2 * size, 1) << "the kana advances one em";
          const int cell = m.firstStart + size, slack = size / 8;
          const int middle = (m.across0 + m.across1 + 1) / 2;
          EXPECT_GE(m.markAlong0, cell - slack) << "the ink starts in its cell";
          EXPECT_LE(m.markAlong1, cell + size * 3 / 4) << "the ink stands in the upper part of its cell";
          EXPECT_LT(m.markAlong0 + m.markAlong1, 2 * cell + size) << "its middle in the upper half";
          EXPECT_GE(m.markAcross0, middle - size / 4) << "the ink stands in the right part of the column";
          EXPECT_GT(m.markAcross0 + m.markAcross1, 2 * middle) << "its middle in the right half";
          EXPECT_LE(m.markAcross1, middle + size / 2) << "the ink ends inside the column";
        }
      }
    }
  }
}

// A mark narrowed to stand in its cell both across the page and in a column
// keeps its height: the question mark stands as tall as the exclamation
// mark, at the bitmap fonts' sizes and at the outlines' (a mark shrunk both
// ways read as a small question mark).
TEST_F(TextGlyphsPLAY, NarrowedMarksKeepTheirHeight) {
  const int sizes[] = {16, 24, 32, 40, 48};
  auto box = [](int s, int i, bool vertical) {
    const int left = vertical ? 10 + i * 110 : 240 + i * 200, top = 10 + s * 110;
    return vertical ? RECT{left, top, left + 100, top + 100} : RECT{left, top, left + 180, top + 60};
  };
  for (int half = 0; half < 2; ++half) {
    const int first = half * 3, count = half == 0 ? 3 : 2;
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (int s = 0; s < count; ++s)
            for (int i = 0; i < 2; ++i) {
              const std::u16string text = {u'中', i == 0 ? u'！' : u'？', u'中'};
              AddFrameAt(page, box(s, i, true), text, true, sizes[first + s]);
              AddFrameAt(page, box(s, i, false), text, false, sizes[first + s]);
            }
        },
        700, 340);
    ASSERT_GT(image.width, 0);
    for (int s = 0; s < count; ++s)
      for (const bool vertical : {true, false}) {
        SCOPED_TRACE("size " + std::to_string(sizes[first + s]) + (vertical ? " column" : " line"));
        int heights[2];
        for (int i = 0; i < 2; ++i) {
          const RECT r = box(s, i, vertical);
          const MarkCELL m =
              MarkBetweenIdeographs(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), vertical, 0);
          ASSERT_GT(m.markInk, 0) << "the mark draws between the ideographs";
          heights[i] = vertical ? m.markAlong1 - m.markAlong0 + 1 : m.markAcross1 - m.markAcross0 + 1;
        }
        EXPECT_GE(heights[1] * 10, heights[0] * 9) << "the question mark as tall as the exclamation mark";
      }
  }
}

// A colon or semicolon in a vertical column keeps clear of the character
// after it in every punctuation mode: between two ideographs, the ink found
// between the ideographs' own rows (their extent learnt from a column of 中
// alone) is the whole mark, as much as in mode 0, where the mark has a
// whole cell. In the modes that open no gap after it, half a cell put its
// lower dot on the next character.
TEST_F(TextGlyphsPLAY, ColonsInColumnsKeepClearOfTheNextCharacterInEveryMode) {
  const char16_t marks[] = {u'：', u'；'};
  const int size = 32;
  // Five modes to a row.
  auto box = [&](int mode, int i) {
    const int left = 10 + (mode % 5 * 2 + i) * (2 * size + 4), top = 10 + mode / 5 * (9 * size + 4);
    return RECT{left, top, left + 2 * size, top + 9 * size};
  };
  const RECT single{700, 10, 700 + 2 * size, 10 + 2 * size};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int mode = 0; mode <= 8; ++mode)
          for (int i = 0; i < 2; ++i) {
            const RECT r = box(mode, i);
            auto* frame = new ShapeTxtFRAME(r.left, r.top, r.right, r.bottom);
            frame->Frame.FrameFlag |= FF_VERTICAL;
            frame->PenLineType = 0;
            const std::u16string prefix = {0x81C, static_cast<char16_t>(size), 0, 0x40B, static_cast<char16_t>(mode)};
            frame->GetTextInfo(1)->m_pText = qztest::MakeFrameText({std::u16string{u'中', marks[i], u'中'}}, prefix);
            auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
            node->m_strName = ("colon " + std::to_string(mode) + "," + std::to_string(i)).c_str();
            node->m_nClassCode = static_cast<WORD>(CLS_SHAPETXTFRAME);
            node->SetObject(frame);
          }
        AddFrameAt(page, single, u"中", true, size);
      },
      780, 600);
  ASSERT_GT(image.width, 0);
  const GlyphINK alone = Crop(InkOf(image, single.left, single.top, 2 * size, 2 * size));
  ASSERT_GT(alone.height, size / 2);
  int whole[2] = {0, 0};
  for (int mode = 0; mode <= 8; ++mode)
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " U+" + std::to_string(static_cast<int>(marks[i])));
      const RECT r = box(mode, i);
      const MarkCELL m =
          MarkBetweenIdeographs(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), true, alone.height);
      if (mode == 0) whole[i] = m.markInk;
      ASSERT_GT(whole[i], 10) << "the mark draws between the ideographs";
      EXPECT_GE(m.markInk * 10, whole[i] * 9) << "the mark's ink lies clear of the ideographs";
    }
}

// Characters that no font of the program has (Hangul) keep their room and
// show something in it: between two ideographs, six of them push the second
// ideograph six cells on, and each of their cells holds ink, at a size drawn
// from the bitmap fonts and at one drawn from outlines.
TEST_F(TextGlyphsPLAY, CharactersNoFontHasKeepTheirCells) {
  const int sizes[] = {16, 32};
  auto box = [](int i) { return RECT{10, 10 + i * 60, 400, 60 + i * 60}; };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int i = 0; i < 2; ++i)
          AddFrameAt(page, box(i), u"\u4E2D\uD55C\uAD6D\uC5B4\uAC00\uB098\uB2E4\u4E2D", false, sizes[i]);
      },
      420, 140);
  ASSERT_GT(image.width, 0);
  for (int i = 0; i < 2; ++i) {
    const int size = sizes[i];
    SCOPED_TRACE("size " + std::to_string(size));
    const RECT b = box(i);
    const GlyphINK ink = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
    // The characters, cut apart at blank columns: two ideographs with six
    // characters between them, one cell each, evenly spaced (the line may be
    // spread to the frame's width).
    const std::vector<GlyphINK> parts = SplitByGaps(ink, 2);
    ASSERT_GE(parts.size(), 2u);
    std::vector<int> starts;
    for (int x = 0, in = 0; x < ink.width; ++x) {
      bool any = false;
      for (int y = 0; y < ink.height && !any; ++y) any = ink.At(x, y);
      if (any && !in) starts.push_back(x);
      in = any;
    }
    ASSERT_FALSE(starts.empty());
    int right = ink.width - 1;
    while (right > 0 && [&] {
      for (int y = 0; y < ink.height; ++y)
        if (ink.At(right, y)) return false;
      return true;
    }()) --right;
    const int first = starts.front();
    // The last ideograph's ink is as wide as the first's.
    const int last = right - (parts.front().width - 1);
    const double pitch = (last - first) / 7.0;
    EXPECT_GE(pitch, size - 1.0) << "the six characters keep their room";
    for (int k = 1; k <= 6; ++k) {
      int n = 0;
      const int x0 = first + static_cast<int>(k * pitch), x1 = first + static_cast<int>(k * pitch) + size * 3 / 4;
      for (int x = x0; x < x1; ++x)
        for (int y = 0; y < ink.height; ++y) n += ink.At(x, y);
      EXPECT_GE(n, size / 2) << "cell " << k << " shows ink";
    }
  }
}

// The low nibble of a run's variant byte asks the vector fonts for a size
// slot; a slot the font lacks reads the font's own slot, so every override
// draws the characters that no override draws, pixel for pixel. The frames
// stand in the same place within their cells, so their ink must match.
TEST_F(TextGlyphsPLAY, SizeSlotOverridesDrawTheSameCharacters) {
  constexpr int kRuns = 16;  // 0: no override; 1 to 14; 15 keeps the default
  auto box = [](int n) {
    const int left = 10 + (n % 4) * 200, top = 10 + (n / 4) * 60;
    return RECT{left, top, left + 190, top + 50};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int n = 0; n < kRuns; ++n) {
          std::u16string text = u"\u8BED\u8BF4\u95E8\u4E2D\u56FD";
          if (n != 0) text = std::u16string{6, static_cast<char16_t>(15 + 256 * n), 6} + text;
          AddFrameAt(page, box(n), text, false, 32);
        }
      },
      820, 260);
  ASSERT_GT(image.width, 0);
  const RECT b0 = box(0);
  const GlyphINK plain = InkOf(image, b0.left, b0.top, b0.right - b0.left, b0.bottom - b0.top);
  // Five characters, each one or more pieces apart.
  ASSERT_GE(SplitByGaps(plain, 3).size(), 5u) << "the characters draw without an override";
  for (int n = 1; n < kRuns; ++n) {
    const RECT b = box(n);
    const GlyphINK ink = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
    EXPECT_EQ(ink.bits, plain.bits) << "slot override " << n;
  }
}

// Symbols that the default western font takes from its filling face advance
// by their own width: two of them in a row keep apart.
TEST_F(TextGlyphsPLAY, FilledSymbolsDoNotOverlap) {
  const std::u16string symbols[] = {u"\u2460\u2460", u"\u2605\u2605", u"\u2713\u2713", u"\u2192\u2192"};
  const GdiSurface image = Play([&](PageNODE* page) {
    int i = 0;
    for (const auto& s : symbols) AddFrame(page, 2 * (i % 4), i / 4, 2, s, false), ++i;
  });
  ASSERT_GT(image.width, 0);
  int i = 0;
  for (const auto& s : symbols) {
    const GlyphINK ink = FrameInk(image, 2 * (i % 4), i / 4, 2);
    ++i;
    EXPECT_EQ(InkRuns(ink), 2) << "U+" << std::hex << static_cast<int>(s[0]);
  }
}

// The rule of a fraction (and of "over" and "division") lies in the gap
// between the parts: ink above it, a blank row, the rule, a blank row, ink
// below it.
TEST_F(TextGlyphsPLAY, FractionRuleLiesBetweenItsParts) {
  const std::u16string sources[] = {FormulaField(u"\\frac{xxx}{xxx}"), FormulaField(u"{xxx}\\over{xxx}"),
                                    FormulaField(u"\\division{xx}{xxx}")};
  const GdiSurface image = Play([&](PageNODE* page) {
    int i = 0;
    for (const auto& s : sources) AddFrame(page, 2 * i, 0, 2, s, false), ++i;
  });
  ASSERT_GT(image.width, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const bool division = i == 2;  // nothing stands over the division's rule
    const GlyphINK ink = Crop(FrameInk(image, 2 * i, 0, 2));
    ASSERT_GT(ink.height, 0);
    // The rule: the row with the longest run of ink.
    int ruleRow = -1, longest = 0;
    for (int y = 0; y < ink.height; ++y) {
      int run = 0;
      for (int x = 0; x < ink.width; ++x) {
        run = ink.At(x, y) ? run + 1 : 0;
        if (run > longest) longest = run, ruleRow = y;
      }
    }
    ASSERT_GE(ruleRow, 0);
    // Over the rule's columns: the rule's rows, then a blank row on each
    // side, then the parts' ink.
    int x0 = 0;
    while (x0 < ink.width && !ink.At(x0, ruleRow)) ++x0;
    int x1 = x0;
    while (x1 < ink.width && ink.At(x1, ruleRow)) ++x1;
    // The division's rule continues the bracket's bar: keep to the rule over
    // the divisor.
    if (division) x0 = x1 - (x1 - x0) / 2;
    auto rowInk = [&](int y) {
      int n = 0;
      for (int x = x0; x < x1; ++x) n += ink.At(x, y);
      return n;
    };
    int top = ruleRow, bottom = ruleRow;
    while (top > 0 && rowInk(top - 1) >= (x1 - x0) * 3 / 4) --top;
    while (bottom + 1 < ink.height && rowInk(bottom + 1) >= (x1 - x0) * 3 / 4) ++bottom;
    EXPECT_LE(bottom - top, 3) << "the rule is a thin band";
    bool blankAbove = false, inkAbove = false, blankBelow = false, inkBelow = false;
    for (int y = top - 1; y >= 0; --y) {
      if (rowInk(y) == 0) blankAbove = true;
      else if (blankAbove) inkAbove = true;
    }
    for (int y = bottom + 1; y < ink.height; ++y) {
      if (rowInk(y) == 0) blankBelow = true;
      else if (blankBelow) inkBelow = true;
    }
    if (!division) {
      EXPECT_TRUE(blankAbove && inkAbove) << "the numerator stands clear above the rule";
    }
    EXPECT_TRUE(blankBelow && inkBelow) << "the denominator stands clear below the rule";
  }
}

// Art text slanted by its LeanAng in a title played by the program: x' = x +
// y tan(LeanAng), so a positive angle moves the tops of the letters left of
// their feet and a negative one right, by the same amount. Each way of
// drawing is compared with its own upright copy, since a glyph's ink need not
// stand straight: western letters of the vector font, an ideograph, and
// smoothed letters through the device's own glyph path. Every run has a
// column and a row of the page to itself: the test fits the boxes without
// the program's fonts, so they are longer than what the program draws.
TEST_F(TextGlyphsPLAY, ArtTextLeansBothWays) {
  struct CASE {
    const char* name;
    std::u16string text;
    DWORD options;
  };
  const CASE cases[] = {{"western", u"III", 0}, {"ideograph", u"\u5DDD\u5DDD", 0}, {"smoothed", u"III", ART_SMOOTH}};
  const double leans[] = {0.0, 0.4, -0.4};
  constexpr int kColumn = 166, kRow = 80;
  RECT boxes[3][3];
  const GdiSurface image = Play([&](PageNODE* page) {
    for (int c = 0; c < 3; ++c)
      for (int l = 0; l < 3; ++l) {
        const int left = 30 + kColumn * c, top = 20 + kRow * l;
        auto* art = new GraphTEXT(left, top, left + 1, top + 1);
        art->SetText(reinterpret_cast<const WCHAR*>(cases[c].text.data()), static_cast<int>(cases[c].text.size()));
        art->Size = 40 * 8;
        art->Options = cases[c].options;
        art->FitBoxToText();
        art->LeanAng = leans[l];
        boxes[c][l] = art->GetBoundRect();
        auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
        node->m_strName = ("lean " + std::to_string(c) + "," + std::to_string(l)).c_str();
        node->m_nClassCode = CLS_GRAPHTEXT;
        node->SetObject(art);
      }
  });
  ASSERT_GT(image.width, 0);
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(cases[c].name);
    // How far the top quarter of the ink lies right of the bottom quarter,
    // and the height of the ink.
    auto slant = [&](int l, int* height) {
      const RECT& b = boxes[c][l];
      const GlyphINK ink = InkOf(image, kColumn * c, b.top, kColumn, b.bottom - b.top);
      int top = -1, bottom = -1;
      for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
          if (ink.At(x, y)) {
            if (top < 0) top = y;
            bottom = y;
          }
      *height = bottom - top + 1;
      if (top < 0) return 0.0;
      auto meanX = [&](int y0, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
          for (int x = 0; x < ink.width; ++x)
            if (ink.At(x, y)) sum += x, ++n;
        return n ? sum / n : 0.0;
      };
      const int q = *height / 4;
      return meanX(top, top + q) - meanX(bottom - q + 1, bottom + 1);
    };
    int upright = 0;
    const double straight = slant(0, &upright);
    ASSERT_GT(upright, 20);
    for (int l = 1; l < 3; ++l) {
      SCOPED_TRACE(leans[l]);
      int h = 0;
      const double shift = slant(l, &h) - straight;

      // The lean keeps the height; the quarters' middles lie 3/4 of it apart.
      EXPECT_NEAR(h, upright, 2);
      EXPECT_NEAR(shift, -std::tan(leans[l]) * upright * 3 / 4, 2.0 + upright * 0.05);
    }
  }
}

// The first character of a line keeps all of its ink: a line starts 2 pixels
// inside the frame (the text area's inset), and a clip any further in cuts
// into an "n" standing first (at 12 pixels its whole stem). The two letters
// of "n n" must draw alike, in lines across and in columns down.
TEST_F(TextGlyphsPLAY, FirstCharacterOfALineKeepsItsInk) {
  struct CASE {
    std::u16string text;
    int size;
    bool vertical;
  };
  const CASE cases[] = {{u"n n", 12, false}, {u"n n", 24, false}, {u"H H", 24, false},
                        {u"n n", 24, true},  {u"l l", 13, false}};
  const int count = static_cast<int>(std::size(cases));
  const GdiSurface image = Play([&](PageNODE* page) {
    for (int i = 0; i < count; ++i) AddFrame(page, (i % 4) * 2, i / 4, 2, cases[i].text, cases[i].vertical, cases[i].size);
  });
  ASSERT_GT(image.width, 0);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    const GlyphINK ink = FrameInk(image, (i % 4) * 2, i / 4, 2);
    // The characters, cut apart by the blank columns (rows down a column)
    // between them.
    const bool down = cases[i].vertical;
    const int along = down ? ink.height : ink.width, across = down ? ink.width : ink.height;
    std::vector<GlyphINK> glyphs;
    int start = -1;
    for (int a = 0; a <= along; ++a) {
      bool any = false;
      for (int c = 0; c < across && a < along && !any; ++c) any = down ? ink.At(c, a) : ink.At(a, c);
      if (any && start < 0) start = a;
      if (!any && start >= 0) {
        GlyphINK part;
        part.width = down ? ink.width : a - start;
        part.height = down ? a - start : ink.height;
        part.bits.assign(static_cast<std::size_t>(part.width) * part.height, 0);
        for (int y = 0; y < part.height; ++y)
          for (int x = 0; x < part.width; ++x)
            part.bits[static_cast<std::size_t>(y) * part.width + x] =
                down ? ink.At(x, start + y) : ink.At(start + x, y);
        glyphs.push_back(Crop(part));
        start = -1;
      }
    }
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_GT(glyphs[0].Count(), 0);
    EXPECT_EQ(glyphs[0].width, glyphs[1].width);
    EXPECT_EQ(glyphs[0].height, glyphs[1].height);
    EXPECT_EQ(glyphs[0].Count(), glyphs[1].Count());
  }
}

// A label (a push button's caption) shows the missing-glyph box in the cell
// of each character that no font has, as text frames do: three Hangul
// syllables give three hollow squares side by side, one cell apart, between
// the caption's Latin letters.
TEST_F(TextGlyphsPLAY, LabelsShowTheMissingGlyphBox) {
  const RECT b{20, 20, 300, 80};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        auto* button = new ShapeBUTTON(b.left, b.top, b.right, b.bottom);
        // The title's escapes of U+D55C U+AD6D U+C5B4 (한국어).
        button->Caption = "I\xFF\xBA\xCF\xFF\x8C\xC4\xFF\xA8\xC3" "I";
        auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
        node->m_strName = "button";
        node->m_nClassCode = static_cast<WORD>(CLS_SHAPEBUTTON);
        node->SetObject(button);
      },
      320, 100);
  ASSERT_GT(image.width, 0);
  // Inside the button's raised edges only the caption is dark.
  const GlyphINK ink = InkOf(image, b.left + 4, b.top + 4, b.right - b.left - 8, b.bottom - b.top - 8);
  const std::vector<GlyphINK> parts = SplitByGaps(ink, 1);
  ASSERT_EQ(parts.size(), 5u) << "I, three boxes, I";
  const GlyphINK& letter = parts.front();
  for (std::size_t i = 1; i <= 3; ++i) {
    SCOPED_TRACE("box " + std::to_string(i));
    const GlyphINK& box = parts[i];
    // A square about as tall as the letter, hollow: its edges are ink, its
    // middle is not.
    EXPECT_GE(box.height, letter.height / 2);
    EXPECT_NEAR(box.width, box.height, 1);
    for (int y = 0; y < box.height; ++y) {
      EXPECT_TRUE(box.At(0, y) && box.At(box.width - 1, y)) << "row " << y;
    }
    for (int x = 0; x < box.width; ++x) EXPECT_TRUE(box.At(x, 0) && box.At(x, box.height - 1)) << "column " << x;
    EXPECT_FALSE(box.At(box.width / 2, box.height / 2));
    EXPECT_EQ(box.bits, parts[1].bits);
  }
}

// Marks in a formula space as in text: a narrow comma, stop, colon or
// semicolon between letters takes the room of a letter as narrow (I); a
// full-width comma keeps the half an em that the punctuation tables open
// after it, so it takes more room than a narrow one, and no more than an
// ideograph.
TEST_F(TextGlyphsPLAY, FormulaMarksSpaceAsInText) {
  const std::u16string sources[] = {u"a,b.c:d;e", u"aIbIcIdIe", u"a\uFF0Cb", u"a,b", u"a\u4E2Db"};
  const GdiSurface image = Play([&](PageNODE* page) {
    for (int i = 0; i < 5; ++i) AddFrame(page, 3 * (i % 2), i / 2, 3, FormulaField(sources[i].c_str()), false);
  });
  ASSERT_GT(image.width, 0);
  int width[5];
  for (int i = 0; i < 5; ++i) {
    width[i] = Crop(FrameInk(image, 3 * (i % 2), i / 2, 3)).width;
    ASSERT_GT(width[i], 0) << i;
  }
  EXPECT_NEAR(width[0], width[1], 8) << "narrow marks as wide as letters";
  EXPECT_GE(width[2], width[3] + 10) << "the full-width comma keeps its half an em";
  EXPECT_LE(width[2], width[4] + 2) << "and takes no more room than an ideograph";
}

// A full-width mark takes a whole cell in a formula as in a line of text:
// its glyph takes half an em and the punctuation mode opens the other half
// beside it, so "中 mark 中" reaches as far as "中中中" in both. (Beside
// western letters the ideograph, not the mark, takes a quarter em more on
// each side: the pair gap of letters and ideographs.)
TEST_F(TextGlyphsPLAY, FullWidthMarksTakeAWholeCellInFormulasAsInLines) {
  const std::u16string marks = u"中，。、．：；！？（）「」《》【】";
  for (const int size : {16, 24, 32}) {
    // Four frames of 150 pixels to a row: a formula and a line of one mark,
    // then of the next.
    auto box = [&](std::size_t i, bool formula) {
      const int left = 10 + static_cast<int>(i % 2) * 320 + (formula ? 0 : 160);
      const int top = 10 + static_cast<int>(i / 2) * 2 * size;
      return RECT{left, top, left + 150, top + 2 * size};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < marks.size(); ++i) {
            const std::u16string text = {u'中', marks[i], u'中'};
            AddFrameAt(page, box(i, true), FormulaField(text.c_str()), false, size);
            AddFrameAt(page, box(i, false), text, false, size);
          }
        },
        650, 20 + static_cast<int>(marks.size() + 1) / 2 * 2 * size);
    ASSERT_GT(image.width, 0);
    for (const bool formula : {true, false}) {
      auto width = [&](std::size_t i) {
        const RECT r = box(i, formula);
        return Crop(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top)).width;
      };
      const int ideographs = width(0);
      ASSERT_GT(ideographs, 2 * size) << "中中中 draws";
      for (std::size_t i = 1; i < marks.size(); ++i)
        EXPECT_NEAR(width(i), ideographs, 1) << "size " << size << (formula ? " formula" : " line") << " U+"
                                              << std::hex << static_cast<int>(marks[i]);
    }
  }
}

// Runs of ink across a picture (columns, or rows when `down`), each a pair
// (first, end); runs less than `gap` apart are one.
std::vector<std::pair<int, int>> InkSpans(const GlyphINK& ink, bool down, int gap) {
  std::vector<std::pair<int, int>> runs;
  const int n = down ? ink.height : ink.width, m = down ? ink.width : ink.height;
  for (int i = 0; i < n; ++i) {
    bool any = false;
    for (int j = 0; j < m && !any; ++j) any = down ? ink.At(j, i) : ink.At(i, j);
    if (!any) continue;
    if (!runs.empty() && i - runs.back().second < gap) runs.back().second = i + 1;
    else runs.emplace_back(i, i + 1);
  }
  return runs;
}

// A character beyond the basic plane (a surrogate pair: an emoji, an
// ideograph of the extensions) is one character: one box in one cell,
// across the page and down it, where lines wrap, and in a label, which
// centres its caption on the width it measures.
TEST_F(TextGlyphsPLAY, ACharacterBeyondTheBasicPlaneTakesOneCell) {
  const std::u16string emoji = u"\U0001F600", extension = u"\U00020000";
  const std::vector<std::u16string> texts = {u"\u4E2D" + emoji + u"\u4E2D", u"\u4E2D" + emoji + extension + u"\u4E2D"};
  // Frames wide enough that their lines are not spread to their width.
  auto across = [](int i) { return RECT{10, 10 + i * 40, 310, 45 + i * 40}; };
  auto down = [](int i) { return RECT{330 + i * 40, 10, 365 + i * 40, 310}; };
  // Four cells to a line (2 inside the box on each side).
  const RECT wrap{10, 100, 10 + 4 * kSize + 4, 290};
  const std::u16string wrapped = u"\u4E2D\u4E2D\u4E2D" + emoji + u"\u4E2D\u4E2D\u4E2D" + emoji + u"\u4E2D";
  // The title's escapes of U+D83D U+DE00: base-222 digits from 33 of the
  // unit less 0x5000 behind the lead 0xFF.
  auto escape = [](unsigned unit) {
    const unsigned v = unit - 0x5000;
    return std::string{'\xFF', static_cast<char>(33 + v / 222), static_cast<char>(33 + v % 222)};
  };
  const RECT button{150, 150, 300, 210};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int i = 0; i < 2; ++i) {
          AddFrameAt(page, across(i), texts[i], false);
          AddFrameAt(page, down(i), texts[i], true);
        }
        AddFrameAt(page, wrap, wrapped, false);
        auto* b = new ShapeBUTTON(button.left, button.top, button.right, button.bottom);
        b->Caption = ("I" + escape(0xD83D) + escape(0xDE00) + "I").c_str();
        auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
        node->m_strName = "button";
        node->m_nClassCode = static_cast<WORD>(CLS_SHAPEBUTTON);
        node->SetObject(b);
      },
      420, 320);
  ASSERT_GT(image.width, 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    const int cells = 2 + i;  // characters after the first
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(vertical ? "down" : "across");
      const RECT b = vertical ? down(i) : across(i);
      const auto runs = InkSpans(InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top), vertical, 3);
      ASSERT_GE(runs.size(), 2u);
      // The last ideograph stands one cell a character after the first.
      EXPECT_NEAR(runs.back().first - runs.front().first, cells * kSize, 2);
    }
  }
  // Every line of the wrapped text starts at the text area's left with ink
  // (no empty cell of half a pair), the pair never split: three lines.
  const auto lines = InkSpans(InkOf(image, wrap.left, wrap.top, wrap.right - wrap.left, wrap.bottom - wrap.top), true, 4);
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& [from, to] : lines) {
    const auto chars = InkSpans(InkOf(image, wrap.left, wrap.top + from, wrap.right - wrap.left, to - from), false, 3);
    ASSERT_FALSE(chars.empty());
    EXPECT_LE(chars.front().first, 2 + 3) << "the line's first cell holds ink";
  }
  // The caption: I, one box, I, the box midway between the letters and the
  // whole centred in the button.
  const GlyphINK caption = InkOf(image, button.left + 4, button.top + 4, button.right - button.left - 8,
                                 button.bottom - button.top - 8);
  const auto parts = InkSpans(caption, false, 1);
  ASSERT_EQ(parts.size(), 3u) << "I, the box, I";
  EXPECT_NEAR(parts[1].first - parts[0].second, parts[2].first - parts[1].second, 2);
  const int middle = (parts.front().first + parts.back().second) / 2 + 4;
  EXPECT_NEAR(middle, (button.right - button.left) / 2, 2);
}

// A lone half of a surrogate pair (damaged data, or a text cut between the
// halves) is a character no font draws: one box in a cell of its own, across
// the page and down it, at the text's start, after another lone half and
// before a whole pair, and in a label; a whole pair stays one box.
TEST_F(TextGlyphsPLAY, ALoneHalfOfAPairShowsOneBox) {
  const std::u16string c = u"\u4E2D", lead = u"\xD83D", tail = u"\xDE00";
  // Each case and the same text with a square ideograph (口) in place of
  // each lone half and of each whole pair.
  const std::u16string box = u"\u53E3";
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {c + tail + c, c + box + c},                              // a second half after an ideograph
      {c + lead + c, c + box + c},                              // a first half before an ideograph
      {c + tail + tail + c, c + box + box + c},                 // two second halves
      {c + tail + lead + c, c + box + box + c},                 // the halves the wrong way round
      {c + lead + lead + tail + c, c + box + box + c},          // a lone first half, then a pair
      {c + tail + lead + tail + c, c + box + box + c},          // a lone second half, then a pair
      {tail + c, box + c},                                      // the text's first unit
      {c + u"a" + tail + u"a" + c, c + u"a" + box + u"a" + c},  // between western letters
  };
  const int n = static_cast<int>(cases.size());
  auto across = [](int i) { return RECT{10, 10 + i * 36, 250, 42 + i * 36}; };
  auto down = [](int i) { return RECT{260 + i * 34, 10, 292 + i * 34, 250}; };
  auto escape = [](unsigned unit) {
    const unsigned v = unit - 0x5000;
    return std::string{'\xFF', static_cast<char>(33 + v / 222), static_cast<char>(33 + v % 222)};
  };
  // Captions: I, the halves, I; each lone half a box.
  const std::vector<std::pair<std::string, int>> captions = {
      {escape(0xDE00), 1}, {escape(0xD83D), 1}, {escape(0xDE00) + escape(0xD83D), 2}, {escape(0xDE00) + escape(0xDE00), 2}};
  auto buttonAt = [](int i) { return RECT{10 + i * 150, 300, 150 + i * 150, 350}; };
  auto play = [&](bool reference) {
    return Play(
        [&](PageNODE* page) {
          for (int i = 0; i < n; ++i) {
            const std::u16string& text = reference ? cases[i].second : cases[i].first;
            AddFrameAt(page, across(i), text, false);
            AddFrameAt(page, down(i), text, true);
          }
          for (int i = 0; i < static_cast<int>(captions.size()) && !reference; ++i) {
            const RECT r = buttonAt(i);
            auto* b = new ShapeBUTTON(r.left, r.top, r.right, r.bottom);
            b->Caption = ("I" + captions[i].first + "I").c_str();
            auto* node = static_cast<ObjectNODE*>(page->AddNewChild());
            node->m_strName = ("button" + std::to_string(i)).c_str();
            node->m_nClassCode = static_cast<WORD>(CLS_SHAPEBUTTON);
            node->SetObject(b);
          }
        },
        620, 360);
  };
  const GdiSurface image = play(false), expected = play(true);
  ASSERT_GT(image.width, 0);
  ASSERT_GT(expected.width, 0);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(vertical ? "down" : "across");
      const RECT b = vertical ? down(i) : across(i);
      const auto runs = InkSpans(InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top), vertical, 3);
      const auto want = InkSpans(InkOf(expected, b.left, b.top, b.right - b.left, b.bottom - b.top), vertical, 3);
      ASSERT_FALSE(want.empty());
      ASSERT_GE(runs.size(), want.size());
      EXPECT_NEAR(runs.back().second, want.back().second, 1) << "the last character where it stands after 口";
      // No cell stands empty: each lone half and each pair shows its box.
      for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_LT(runs[k].first - runs[k - 1].second, kSize / 2) << k;
    }
  }
  for (int i = 0; i < static_cast<int>(captions.size()); ++i) {
    SCOPED_TRACE("caption " + std::to_string(i));
    const RECT r = buttonAt(i);
    const GlyphINK caption = InkOf(image, r.left + 4, r.top + 4, r.right - r.left - 8, r.bottom - r.top - 8);
    const auto parts = InkSpans(caption, false, 1);
    ASSERT_EQ(static_cast<int>(parts.size()), captions[i].second + 2) << "I, a box to each lone half, I";
    const int middle = (parts.front().first + parts.back().second) / 2 + 4;
    EXPECT_NEAR(middle, (r.right - r.left) / 2, 2) << "centred on the width measured";
  }
}


// A middle dot, set in half a cell with a quarter of the em opened on each
// side, takes a whole em between two ideographs, alone, two in a row and
// after a full stop, across the page and in columns, at every size from 12
// to 24 pixels: the ideographs stand where they stand around as many
// ideographic spaces, and the marks' ink lies within their ems. (At sizes
// not a multiple of four the ideograph after "中・" stood a pixel or two
// early: both quarters were rounded down.)
TEST_F(TextGlyphsPLAY, MiddleDotsKeepTheIdeographsOnTheirEms) {
  struct CASE {
    std::u16string marked;
    int ems;  // the ems the marks take
  };
  const CASE cases[] = {{u"中・中", 1}, {u"中・・中", 2}, {u"中。・中", 2}, {u"中・、中", 2}};
  constexpr int kMargin = 2;
  for (int size = 12; size <= 24; ++size) {
    // A line and a column for each case, then for one and two ideographic
    // spaces, three times as long as their text so that nothing spreads
    // them.
    const std::size_t count = std::size(cases) + 2;
    auto line = [&](std::size_t i) {
      const int top = 10 + static_cast<int>(i) * 2 * size;
      return RECT{10, top, 10 + 12 * size, top + 2 * size - 2};
    };
    auto column = [&](std::size_t i) {
      const int left = 20 + 12 * size + static_cast<int>(i) * 2 * size;
      return RECT{left, 10, left + 2 * size - 4, 10 + 12 * size};
    };
    auto textOf = [&](std::size_t i) {
      return i < std::size(cases) ? cases[i].marked : i == std::size(cases) ? u"中　中" : u"中　　中";
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < count; ++i) {
            AddFrameAt(page, line(i), textOf(i), false, size);
            AddFrameAt(page, column(i), textOf(i), true, size);
          }
        },
        30 + 24 * size, 20 + 12 * size);
    ASSERT_GT(image.width, 0);
    for (const bool vertical : {false, true}) {
      auto inkIn = [&](std::size_t i) {
        const RECT r = vertical ? column(i) : line(i);
        return InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top);
      };
      auto at = [&](const GlyphINK& g, int a, int c) { return vertical ? g.At(c, a) : g.At(a, c); };
      const int cell = kMargin + size;  // where the first mark's em starts
      for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("size " + std::to_string(size) + (vertical ? " column " : " line ") +
                     std::to_string(static_cast<int>(i)));
        const GlyphINK marked = inkIn(i), plain = inkIn(std::size(cases) + static_cast<std::size_t>(cases[i].ems) - 1);
        const int along = vertical ? plain.height : plain.width, across = vertical ? plain.width : plain.height;
        const int end = cell + cases[i].ems * size;
        int moved = 0, first = INT_MAX, last = -1;
        for (int a = 0; a < along; ++a)
          for (int c = 0; c < across; ++c) {
            if ((a < cell || a >= end) && at(marked, a, c) != at(plain, a, c)) ++moved;
            if (!at(marked, a, c) || at(plain, a, c)) continue;
            first = std::min(first, a);
            last = std::max(last, a);
          }
        EXPECT_EQ(moved, 0) << "the ideographs stand where they stand around ideographic spaces";
        ASSERT_GE(last, 0) << "the marks draw";
        EXPECT_GE(first, cell) << "the marks' ink starts in their ems";
        EXPECT_LT(last, end) << "the marks' ink ends in their ems";
      }
    }
  }
}


// The two-byte characters of the code page's symbol rows (GBK rows A1 to A9
// and the symbol rows of its extension: punctuation, signs, number forms,
// full-width forms, kana, zhuyin, box drawing; not the letters of Greek,
// Cyrillic and pinyin), read from iconv, each take one em and keep their ink
// inside it, across the page and down it, at every size from 12 to 40 pixels (drawn
// from the bitmap fonts, scaled from them, and from outlines): each is
// written twice and followed by an ideographic space, in punctuation mode 0
// (no mark is set in half a cell), and the two copies stand one em apart
// with the ink of the pair inside its two ems (± or ○ took half an em or
// less and ⌒ none, drawn over the character after them; in columns ｛ ｜ at
// 18 to 23 pixels and う ぁ at 24, 12 and 14 ran a pixel or more past their
// em, and across the page ぼ ぽ ノ ハ ヴ ヵ at sizes from 31 pixels).
class TwoByteSymbolsPLAY : public TextGlyphsPLAY, public ::testing::WithParamInterface<int> {};

TEST_P(TwoByteSymbolsPLAY, EveryTwoByteSymbolTakesOneEmAndKeepsItsInkInside) {
  std::vector<char16_t> codes;
  {
    iconv_t cd = iconv_open("UTF-16LE", "CP936");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (unsigned lead = 0xA1; lead <= 0xA9; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t out[4];
        char* pin = in;
        char* pout = reinterpret_cast<char*>(out);
        std::size_t inLeft = 2, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<std::size_t>(-1) || sizeof out - outLeft != 2)
          continue;
        // Private-use codes are no characters; the ideographic space has
        // no ink to see.
        if ((out[0] >= 0xE000 && out[0] <= 0xF8FF) || out[0] == 0x3000) continue;
        // Greek, Cyrillic and the pinyin letters are letters, set at their
        // face's advance (a test of their own reads them).
        const char16_t c = out[0];
        if ((c >= 0xC0 && c <= 0x52F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF)) continue;
        codes.push_back(out[0]);
      }
    iconv_close(cd);
  }
  ASSERT_GT(codes.size(), 700u);
  constexpr int kMargin = 2, kWidth = 800, kHeight = 600;
  const std::u16string flushLeft = {0x404, 15, 0x40B, 0};
  const int size = GetParam();
  // Frames of lines (columns) of pairs across the window, a page each,
  // played in one run.
  struct SHEET {
    bool vertical;
    int groups;  // pairs on a line
    RECT box;
    std::vector<std::u16string> texts;
    std::vector<char16_t> laid;
  };
  std::vector<SHEET> sheets;
  for (const bool vertical : {false, true}) {
    const int groups = ((vertical ? kHeight : kWidth) - 40) / (3 * size);
    const int room = groups * 3 * size + 2 * kMargin + 8;
    // Lines step by about 2.4 times the size.
    const int lines = ((vertical ? kWidth : kHeight) - 20) * 2 / (5 * size);
    for (std::size_t next = 0; next < codes.size();) {
      SHEET& sheet = sheets.emplace_back();
      sheet.vertical = vertical;
      sheet.groups = groups;
      sheet.box = vertical ? RECT{10, 10, kWidth - 10, 10 + room} : RECT{10, 10, 10 + room, kHeight - 10};
      for (int l = 0; l < lines && next < codes.size(); ++l) {
        std::u16string line;
        for (int g = 0; g < groups && next < codes.size(); ++g, ++next) {
          line += std::u16string{codes[next], codes[next], 0x3000};
          sheet.laid.push_back(codes[next]);
        }
        sheet.texts.push_back(line);
      }
    }
  }
  std::vector<std::function<void(PageNODE*)>> fills;
  for (const SHEET& sheet : sheets)
    fills.push_back([&](PageNODE* page) { AddFrameAt(page, sheet.box, sheet.texts, sheet.vertical, size, flushLeft); });
  PlayPages(fills, kWidth, kHeight, [&](std::size_t page, const GdiSurface& image) {
    const SHEET& sheet = sheets[page];
    const bool vertical = sheet.vertical;
    const int groups = sheet.groups;
    const RECT& box = sheet.box;
    const std::vector<std::u16string>& texts = sheet.texts;
    const std::vector<char16_t>& laid = sheet.laid;
    ASSERT_GT(image.width, 0);
    const GlyphINK ink = InkOf(image, box.left, box.top, box.right - box.left, box.bottom - box.top);
    // a: along the lines, c: across them (down the page, or right to
    // left for columns).
    const int along = vertical ? ink.height : ink.width, across = vertical ? ink.width : ink.height;
    auto at = [&](int a, int c) { return vertical ? ink.At(across - 1 - c, a) : ink.At(a, c); };
    // The lines: runs of ink across (ink less than half an em from
    // the run before, as the dots of Ё over their letters or the low
    // lines ﹍ under the overlines ﹉, belongs to its line).
    std::vector<std::pair<int, int>> bands;
    for (int c = 0, open = -1; c <= across; ++c) {
      bool any = false;
      for (int a = 0; a < along && c < across && !any; ++a) any = at(a, c);
      if (any && open < 0) open = c;
      if (!any && open >= 0) {
        if (!bands.empty() && open - bands.back().second < size / 2) bands.back().second = c;
        else bands.emplace_back(open, c);
        open = -1;
      }
    }
    EXPECT_EQ(bands.size(), texts.size()) << "every line in sight at " << size << " px";
    if (bands.size() != texts.size()) return;
    for (std::size_t k = 0; k < laid.size(); ++k) {
      const char16_t code = laid[k];
      const auto [c0, c1] = bands[k / static_cast<std::size_t>(groups)];
      const int g = static_cast<int>(k % static_cast<std::size_t>(groups));
      const int start = kMargin + g * 3 * size;  // the first copy's em
      char name[64];
      std::snprintf(name, sizeof name, "U+%04X at %d px %s", static_cast<unsigned>(code), size,
                    vertical ? "down" : "across");
      SCOPED_TRACE(name);
      // The pair's ink lies in its two ems: nothing before them (after
      // the ideographic space of the pair before) nor in the space's.
      int outside = 0, inside = 0, differ = 0;
      for (int c = c0; c < c1; ++c) {
        for (int a = start - size; a < start + 3 * size && a < along; ++a) {
          if (a < 0 || !at(a, c)) continue;
          if (a >= start && a < start + 2 * size) ++inside;
          else ++outside;
        }
        // The second copy stands one em after the first.
        for (int a = start; a < start + size; ++a) differ += at(a, c) != at(a + size, c);
      }
      EXPECT_GT(inside, 0) << "the character draws";
      EXPECT_EQ(outside, 0) << "its ink stays inside its em";
      EXPECT_LE(differ * 20, inside) << "the second copy stands one em after the first";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Sizes, TwoByteSymbolsPLAY, ::testing::Range(12, 41),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "px"; });

// Marks that repeat or lengthen what stands before them (the iteration marks
// ゝ ゞ ヽ ヾ 々 〻 〃, the prolonged mark ー) and small kana may stand first
// on a paragraph, where the glyph of the ideograph face is blank for some of
// them: each draws in its first cell, with no ink before it, at the bitmap
// sizes and at outline sizes, across the page and down it.
TEST_F(TextGlyphsPLAY, MarksFirstOnAParagraphDraw) {
  const std::u16string marks = u"\u309D\u309E\u30FD\u30FE\u3005\u303B\u3003\u30FC\u3041\u30A1";
  const std::vector<int> sizes = {13, 16, 20, 24, 26, 40};
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "down" : "across");
    // One frame a mark and a size: the mark, then an ideograph.
    auto boxOf = [&](std::size_t m, std::size_t z) {
      const int a = 10 + static_cast<int>(m) * 60, c = 10 + static_cast<int>(z) * 100;
      return vertical ? RECT{a, c, a + 50, c + 95} : RECT{c, a, c + 95, a + 50};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t m = 0; m < marks.size(); ++m)
            for (std::size_t z = 0; z < sizes.size(); ++z)
              AddFrameAt(page, boxOf(m, z), std::u16string{marks[m], u'\u4E2D'}, vertical, sizes[z]);
        },
        vertical ? 640 : 620, vertical ? 620 : 640);
    ASSERT_GT(image.width, 0);
    for (std::size_t m = 0; m < marks.size(); ++m)
      for (std::size_t z = 0; z < sizes.size(); ++z) {
        const int size = sizes[z];
        char name[64];
        std::snprintf(name, sizeof name, "U+%04X at %d px", static_cast<unsigned>(marks[m]), size);
        SCOPED_TRACE(name);
        const RECT b = boxOf(m, z);
        const GlyphINK ink = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
        // The text room starts 2 pixels inside the frame: the mark's cell
        // is the first em along the line.
        const std::vector<std::pair<int, int>> spans = InkSpans(ink, vertical, 1);
        int inCell = 0;
        for (const auto& [from, to] : spans) {
          EXPECT_GE(from, 2) << "no ink before the first cell";
          if (from < 2 + size) inCell += std::min(to, 2 + size) - from;
        }
        EXPECT_GT(inCell, 0) << "the mark draws in its cell";
      }
  }
}

// Whether Unicode's character list (UnicodeData.txt of the unicode-data
// package) assigns a code of the basic plane: listed, or inside a range it
// gives by its first and last codes.
bool UnicodeAssigns(const std::string& list, unsigned code) {
  std::istringstream in(list);
  std::string line;
  unsigned first = 0;
  while (std::getline(in, line)) {
    const unsigned at = static_cast<unsigned>(std::stoul(line.substr(0, line.find(';')), nullptr, 16));
    const std::string name = line.substr(line.find(';') + 1, line.find(';', line.find(';') + 1) - line.find(';') - 1);
    if (name.ends_with(", First>")) first = at;
    else if (code == at || (name.ends_with(", Last>") && code >= first && code <= at)) return true;
  }
  return false;
}

// A character that no font has shows the missing-glyph box, first on a
// paragraph and between ideographs, across the page and down it, at a
// bitmap size and at outline sizes: codes that Unicode leaves unassigned
// (in blocks whose other codes the fonts draw, U+0378 U+FE53 U+FFE7, and
// U+FFF1-FFF8 of the specials), and characters outside the code page that
// no face has (Hangul, Thai). The box is a hollow square in the character's
// own cell: no wider than its advance (U+0378 takes half an em) and not
// over the ideographs. A character meant to show nothing (the ideographic
// space, the zero-width space, the word joiner, the byte-order mark, the
// joiner) shows no ink; a private-use code that no font draws (a title's
// own character) shows no ink either, in an em of its own.
TEST_F(TextGlyphsPLAY, CharactersNoFontHasShowTheMissingGlyphBox) {
  const std::u16string missing = u"\uFFF1\uFFF5\uFFF8\u0378\uFE53\uFFE7\uD55C\u0E01",
                       blank = u"\u3000\u200B\u2060\uFEFF\u200D", privateUse = u"\uE600\uE700\uE900\uEA00";
  {
    std::ifstream file("/usr/share/unicode/UnicodeData.txt");
    if (!file) GTEST_SKIP() << "no Unicode character list";
    std::stringstream list;
    list << file.rdbuf();
    for (const char16_t c : missing.substr(0, 6))
      EXPECT_FALSE(UnicodeAssigns(list.str(), c)) << "U+" << std::hex << static_cast<unsigned>(c) << " unassigned";
    EXPECT_TRUE(UnicodeAssigns(list.str(), 0xAC01)) << "a code of a range is assigned";
  }
  const std::vector<int> sizes = {16, 26, 40};
  const std::u16string all = missing + blank + privateUse;
  constexpr std::size_t kChunk = 8;  // characters to a title
  // Lines flush with their start, not spread to the frame's length.
  const std::u16string flushLeft = {0x404, 15};
  for (const bool vertical : {false, true})
    for (std::size_t first = 0; first < all.size(); first += kChunk) {
    SCOPED_TRACE(vertical ? "down" : "across");
    const std::size_t count = std::min(kChunk, all.size() - first);
    // One frame a character and a size: the character, an ideograph, the
    // character again, and an ideograph.
    auto boxOf = [&](std::size_t k, std::size_t z) {
      int c = 10;
      for (std::size_t i = 0; i < z; ++i) c += 4 * sizes[i] + 30;
      const int a = 10 + static_cast<int>(k) * 65;
      return vertical ? RECT{a, c, a + 60, c + 4 * sizes[z] + 20} : RECT{c, a, c + 4 * sizes[z] + 20, a + 60};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t k = 0; k < count; ++k)
            for (std::size_t z = 0; z < sizes.size(); ++z)
              AddFrameAt(page, boxOf(k, z), {{all[first + k], u'\u4E2D', all[first + k], u'\u4E2D'}}, vertical,
                         sizes[z], flushLeft);
          // The ideograph alone, for its ink.
          for (std::size_t z = 0; z < sizes.size(); ++z)
            AddFrameAt(page, boxOf(kChunk, z), {u"\u4E2D"}, vertical, sizes[z], flushLeft);
        },
        vertical ? 600 : 460, vertical ? 460 : 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t z = 0; z < sizes.size(); ++z) {
        const std::size_t k = first + i;
        const int size = sizes[z];
        char name[64];
        std::snprintf(name, sizeof name, "U+%04X at %d px", static_cast<unsigned>(all[k]), size);
        SCOPED_TRACE(name);
        const RECT b = boxOf(i, z);
        const GlyphINK ink = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
        const std::vector<std::pair<int, int>> spans = InkSpans(ink, vertical, 1);
        // The ideograph alone: its ink and where it starts in its em (the
        // text room starts 2 pixels inside the frame).
        const RECT r = boxOf(kChunk, z);
        const GlyphINK alone = InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top);
        const int one = alone.Count();
        ASSERT_FALSE(InkSpans(alone, vertical, 2).empty());
        const int offset = InkSpans(alone, vertical, 2).front().first - 2;
        if (k >= missing.size()) {
          EXPECT_NEAR(ink.Count(), 2 * one, one / 10) << "only the two ideographs show";
          if (k < missing.size() + blank.size()) continue;
          ASSERT_EQ(spans.size(), 2u);
          EXPECT_EQ(spans[0].first - offset, 2 + size) << "the first ideograph after an em";
          EXPECT_EQ(spans[1].first - spans[0].first, 2 * size) << "the second after another";
          continue;
        }
        // Box, ideograph, box, ideograph; the boxes are hollow squares, their
        // four sides ink and their middle not, each in its cell: between the
        // frame's start (the em before the first ideograph) and the start
        // of the ideograph after it.
        ASSERT_EQ(spans.size(), 4u);
        const int cells[2][2] = {{2, spans[1].first - offset}, {spans[1].first - offset + size, spans[3].first - offset}};
        const int advance = cells[0][1] - cells[0][0];
        EXPECT_EQ(cells[1][1] - cells[1][0], advance) << "both take the same room";
        for (int i : {0, 2}) {
          const auto [from, to] = spans[static_cast<std::size_t>(i)];
          EXPECT_GE(from, cells[i / 2][0]) << "the box starts in its cell";
          EXPECT_LE(to, cells[i / 2][1]) << "the box ends in its cell";
          const GlyphINK box = Crop(vertical ? InkOf(image, b.left, b.top + from, b.right - b.left, to - from)
                                             : InkOf(image, b.left + from, b.top, to - from, b.bottom - b.top));
          EXPECT_NEAR(box.width, box.height, 1);
          EXPECT_GE(box.width, std::min(advance, size) / 2);
          EXPECT_LE(box.width, std::min(advance, size));
          EXPECT_FALSE(box.At(box.width / 2, box.height / 2));
          for (int t = 0; t < box.width; ++t) EXPECT_TRUE(box.At(t, 0) && box.At(t, box.height - 1)) << t;
          for (int t = 0; t < box.height; ++t) EXPECT_TRUE(box.At(0, t) && box.At(box.width - 1, t)) << t;
        }
      }
  }
}

// The half-width forms (U+FF61-FF9F: ｡ ｢ ｣ ､ and the half-width katakana)
// draw their glyph in half an em at the bitmap sizes and beyond: each code is
// followed by an ideographic space, so its ink must lie in the half em from
// its start and none in the space's em. At the bitmap sizes other than 16
// pixels, drawn from the 16-pixel glyph, every stroke of that glyph keeps its
// ink: each ink pixel of the glyph at 16 pixels has ink within a pixel of
// where it lands at the other size (at 13 pixels the bar of ｣, the dots of ﾞ
// and the strokes of ｲ ｷ ﾄ on the rows and columns the smaller grid does not
// stand on were lost).
TEST_F(TextGlyphsPLAY, HalfWidthFormsDrawInHalfAnEm) {
  constexpr int kPerLine = 12, kMargin = 2;
  const std::u16string flushLeft = {0x404, 15, 0x40B, 0};
  std::vector<char16_t> codes;
  for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) codes.push_back(c);
  const int frames = static_cast<int>((codes.size() + kPerLine - 1) / kPerLine);
  // The ink of each code's half em, cut to its box, by size.
  std::map<int, std::vector<GlyphINK>> drawn;
  for (const int size : {16, 13, 20, 24, 32}) {
    const int pitch = size + size / 2;
    auto boxOf = [&](int f) {
      return RECT{10, 10 + f * 3 * size, 10 + kPerLine * pitch + 2 * kMargin + 8, 6 + (f + 1) * 3 * size};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (int f = 0; f < frames; ++f) {
            std::u16string line;
            for (int k = f * kPerLine; k < std::min<int>((f + 1) * kPerLine, static_cast<int>(codes.size())); ++k)
              line += std::u16string{codes[static_cast<std::size_t>(k)], 0x3000};
            AddFrameAt(page, boxOf(f), std::vector<std::u16string>{line}, false, size, flushLeft);
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const RECT box = boxOf(static_cast<int>(k / kPerLine));
      const GlyphINK ink = InkOf(image, box.left, box.top, box.right - box.left, box.bottom - box.top);
      const int start = kMargin + static_cast<int>(k % kPerLine) * pitch;
      char name[48];
      std::snprintf(name, sizeof name, "U+%04X at %d px", static_cast<unsigned>(codes[k]), size);
      SCOPED_TRACE(name);
      int inside = 0, outside = 0;
      for (int y = 0; y < ink.height; ++y) {
        for (int x = start - 1; x <= start + size / 2; ++x) inside += ink.At(x, y);
        for (int x = start + size / 2 + 2; x < start + pitch - 1; ++x) outside += ink.At(x, y);
      }
      EXPECT_GT(inside, 0) << "the character draws";
      EXPECT_EQ(outside, 0) << "in half an em, the space after it blank";
      GlyphINK cell;
      cell.width = size / 2 + 2;
      cell.height = ink.height;
      for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < cell.width; ++x) cell.bits.push_back(ink.At(start - 1 + x, y));
      drawn[size].push_back(Crop(cell));
    }
    if (size == 16 || size == 32) continue;
    for (std::size_t k = 0; k < codes.size(); ++k) {
      char name[48];
      std::snprintf(name, sizeof name, "U+%04X at %d px", static_cast<unsigned>(codes[k]), size);
      SCOPED_TRACE(name);
      const GlyphINK& from = drawn[16][k];
      const GlyphINK& to = drawn[size][k];
      int lost = 0;
      for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
          if (!from.At(x, y)) continue;
          const int tx = x * size / 16, ty = y * size / 16;
          bool near = false;
          for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx) near = to.At(tx + dx, ty + dy);
          lost += !near;
        }
      EXPECT_EQ(lost, 0) << "every stroke of the 16-pixel glyph keeps its ink";
    }
  }
}

// Runs of ink along a line of `ink` (across the page, or down it for a
// column): ranges of places with ink, runs fewer than `join` places apart
// taken as one (the letters of a word, the syllable of a reading).
std::vector<std::pair<int, int>> InkSpans(const GlyphINK& ink, int join, bool down = false) {
  std::vector<std::pair<int, int>> spans;
  const int along = down ? ink.height : ink.width, across = down ? ink.width : ink.height;
  for (int a = 0; a < along; ++a) {
    bool any = false;
    for (int c = 0; c < across && !any; ++c) any = down ? ink.At(c, a) : ink.At(a, c);
    if (!any) continue;
    if (!spans.empty() && a - spans.back().second <= join) spans.back().second = a + 1;
    else spans.emplace_back(a, a + 1);
  }
  return spans;
}

// Letters of an alphabet that the titles' code page writes in two bytes
// (Latin with accents, the pinyin letters, Greek, Cyrillic) take their face's
// advance, as the ASCII letters beside them do: a Western line with accents
// has the words of the line without them, letter for letter (an accent may
// reach a pixel past its letter), and the letters of a Greek, Russian or
// pinyin word keep together as the word's letters.
TEST_F(TextGlyphsPLAY, AccentedGreekAndCyrillicLettersTakeTheirFacesAdvance) {
  const struct {
    const char16_t* text;
    const char16_t* plain;
  } lines[] = {{u"café résumé über José", u"cafe resume uber Jose"}, {u"naïve à Ñandú 2é3 ü", u"naive a Nandu 2e3 u"}};
  const struct {
    const char16_t* text;
    const char* utf8;
  } words[] = {{u"Ελληνικά", "Ελληνικά"},
               {u"Русский", "Русский"},
               {u"αβγ ЖЯЮ", "αβγ ЖЯЮ"},
               {u"Zhōngguó lǜsè", "Zhōngguó lǜsè"},
               {u"2ǎ3 ńǚ", "2ǎ3 ńǚ"}};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        int row = 0;
        for (const auto& l : lines) {
          AddFrame(page, 0, row, 8, l.text, false);
          AddFrame(page, 0, row + 1, 8, l.plain, false);
          row += 2;
        }
        for (const auto& w : words) AddFrame(page, 0, row++, 8, w.text, false);
      },
      500, 10 + 9 * kCell);
  ASSERT_GT(image.width, 0);
  int row = 0;
  for (std::size_t n = 0; n < std::size(lines); ++n) {
    SCOPED_TRACE("line " + std::to_string(row / 2));
    const auto spans = InkSpans(FrameInk(image, 0, row, 8), 4), plain = InkSpans(FrameInk(image, 0, row + 1, 8), 4);
    row += 2;
    ASSERT_EQ(spans.size(), plain.size()) << "the words of the line without accents";
    for (std::size_t i = 0; i < spans.size(); ++i) {
      EXPECT_NEAR(spans[i].first, plain[i].first, 2) << "word " << i << " starts where it does without accents";
      EXPECT_NEAR(spans[i].second, plain[i].second, 2) << "word " << i << " ends where it does without accents";
    }
  }
  for (const auto& w : words) {
    SCOPED_TRACE(w.utf8);
    // The letters of a word keep together: its gaps are a space's at most
    // (a letter set in an em stood apart by half an em and more).
    const auto letters = InkSpans(FrameInk(image, 0, row++, 8), 0);
    int words = 1;
    for (std::size_t i = 1; i < letters.size(); ++i) {
      const int gap = letters[i].first - letters[i - 1].second;
      EXPECT_LE(gap, kSize / 3) << "letter " << i;
      words += gap > 3;
    }
    EXPECT_EQ(words, 1 + static_cast<int>(std::count(w.utf8, w.utf8 + std::strlen(w.utf8), ' ')));
  }
}

// A two-byte letter between ideographs, digits, Western letters and spaces
// stands where its plain letter stands: "中ā中" places its second 中 where
// "中a中" does (ā took an em and half an em of gaps, pinyin set between
// ideographs read "zh ō ngw é n"), across the page and down it.
TEST_F(TextGlyphsPLAY, LettersAmongTheirNeighboursStandAsTheirPlainLetters) {
  const char16_t letters[][2] = {{u'ā', u'a'}, {u'é', u'e'}, {u'ǚ', u'u'}, {u'ǒ', u'o'}};
  const char16_t* sides[][2] = {{u"中", u"中"}, {u"中 ", u" 中"}, {u"2", u"3"}, {u"x", u"y"}, {u"中", u"1"}, {u"1", u"中"}};
  std::vector<std::u16string> texts;
  for (const auto& side : sides)
    for (const auto& pair : letters)
      for (const char16_t c : pair) texts.push_back(side[0] + std::u16string(1, c) + side[1]);
  // Frames far longer than their lines: no line is justified.
  constexpr int kAlong = 250;
  for (const bool down : {false, true}) {
    const int across = down ? 32 : 36, perRow = down ? 24 : 16;
    auto box = [&](std::size_t i) {
      const int a = 10 + static_cast<int>(i) / perRow * (kAlong + 10), c = 10 + static_cast<int>(i) % perRow * across;
      return down ? RECT{c, a, c + across - 4, a + kAlong} : RECT{a, c, a + kAlong, c + across - 4};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < texts.size(); ++i) AddFrameAt(page, box(i), texts[i], down);
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < texts.size(); i += 2) {
      SCOPED_TRACE(std::to_string(i / 2) + (down ? " down" : " across"));
      const RECT r = box(i), q = box(i + 1);
      const auto spans = InkSpans(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), 0, down);
      const auto plain = InkSpans(InkOf(image, q.left, q.top, q.right - q.left, q.bottom - q.top), 0, down);
      ASSERT_FALSE(spans.empty());
      ASSERT_FALSE(plain.empty());
      EXPECT_NEAR(spans.front().first, plain.front().first, 1) << "the first neighbour stays";
      EXPECT_EQ(spans.back().second, plain.back().second) << "the second neighbour ends where it does";
    }
  }
}

// A toned reading is set as its letters are set in a word: over a word its
// ink reaches as far and has the same gaps as the reading without tone marks
// (over 还款 "huá  nkuǎ n" was read, over 长城 "chá ngché ng"), whether the
// reading comes from the reading table or is the title's own ruby text.
TEST_F(TextGlyphsPLAY, TonedReadingsAreSetAsTheirLetters) {
  const struct {
    const char16_t* word;
    std::vector<const char16_t*> toned, plain;
  } cases[] = {{u"还款", {u"huán", u"kuǎn"}, {u"huan", u"kuan"}},
               {u"长城", {u"cháng", u"chéng"}, {u"chang", u"cheng"}},
               {u"广场", {u"guǎng", u"chǎng"}, {u"guang", u"chang"}},
               {u"中文", {u"zhōng", u"wén"}, {u"zhong", u"wen"}}};
  auto ruby = [](const char16_t* word, const std::vector<const char16_t*>& readings) {
    std::u16string text;
    for (std::size_t i = 0; i < readings.size(); ++i)
      text += std::u16string{15, 256} + readings[i] + std::u16string{21, word[i]};
    return text;
  };
  const std::u16string pinyin = {6, 19 + 256 * 1, 6};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        int row = 0;
        for (const auto& c : cases) {
          AddFrame(page, 0, row, 3, pinyin + c.word, false);
          AddFrame(page, 3, row, 3, ruby(c.word, c.toned), false);
          AddFrame(page, 6, row, 3, ruby(c.word, c.plain), false);
          ++row;
        }
      },
      560, 10 + 4 * kCell);
  ASSERT_GT(image.width, 0);
  int row = 0;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE("word " + std::to_string(row));
    // The reading's ends and its widest gap.
    auto measure = [&](int column) {
      const auto spans = InkSpans(AnnotationInk(FrameInk(image, column, row, 3)), 0);
      int gap = 0;
      for (std::size_t i = 1; i < spans.size(); ++i) gap = std::max(gap, spans[i].first - spans[i - 1].second);
      return spans.empty() ? std::vector<int>{} : std::vector<int>{spans.front().first, spans.back().second, gap};
    };
    const std::vector<int> table = measure(0), toned = measure(3), plain = measure(6);
    ++row;
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(table.size(), 3u) << "the word is annotated";
    ASSERT_EQ(toned.size(), 3u);
    // The table's reading is set at the pinyin size, the ruby at its own:
    // its syllables keep apart by a space's gap, not an em's.
    EXPECT_LE(table[2], kSize / 3) << "the gap between syllables";
    for (std::size_t i = 0; i < 3; ++i) {
      const char* what[] = {"the reading starts", "the reading ends", "the gap between syllables"};
      EXPECT_NEAR(toned[i], plain[i], 2) << what[i] << " as without tone marks";
    }
  }
}

// A Western sign (° ± × ÷ § ‰) is one of the Western characters around it
// ("25°C ±2°" spread when each sign took an em): the line stands as it does
// with a Western character of about its width in its place (a few pixels
// either way, not an em); among ideographs it is a symbol of one em with
// its ink inside it. Format characters (the marks of writing direction and
// the isolates, the word joiner, the zero-width no-break space) take no room
// at all: the line stands as it does without them.
TEST_F(TextGlyphsPLAY, WesternSignsAreWesternInWesternRunsAndSymbolsAmongIdeographs) {
  const struct {
    const char16_t* text;
    const char16_t* plain;
    int slack;
  } lines[] = {{u"25°C 30°", u"25oC 30o", 6},       {u"a ± b", u"a + b", 8}, {u"3×4 6÷2", u"3x4 6+2", 6},
               {u"§ 12 x §§ y", u"S 12 x SS y", 6}, {u"5‰ of 1", u"5% of 1", 6},
               {u"x\u202Eabc\u202Cy", u"xabcy", 0},  {u"中\u202E中\u202C中", u"中中中", 0},
               {u"x\u2060y \uFEFFz\u2066w\u2069v", u"xy zwv", 0},
               {u"中\u2060中\uFEFF中", u"中中中", 0}, {u"中\u2067中\u2069中", u"中中中", 0}};
  const char16_t signs[] = {u'°', u'±', u'×', u'÷', u'§', u'‰'};
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        int row = 0;
        for (const auto& l : lines) {
          AddFrame(page, 0, row, 4, l.text, false);
          AddFrame(page, 4, row++, 4, l.plain, false);
        }
        row = 0;
        for (const char16_t sign : signs)
          AddFrame(page, 8, row++, 8, std::u16string{u'中', sign, u'中', u'　', u'中', u'中', u'中'}, false);
      },
      980, 10 + static_cast<int>(std::size(lines)) * kCell);
  ASSERT_GT(image.width, 0);
  for (std::size_t n = 0; n < std::size(lines); ++n) {
    SCOPED_TRACE("line " + std::to_string(n));
    const int row = static_cast<int>(n);
    const auto spans = InkSpans(FrameInk(image, 0, row, 4), 0), plain = InkSpans(FrameInk(image, 4, row, 4), 0);
    ASSERT_FALSE(spans.empty());
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(spans.front().first, plain.front().first);
    EXPECT_NEAR(spans.back().first, plain.back().first, lines[n].slack) << "the last character stands in its place";
    EXPECT_NEAR(spans.back().second, plain.back().second, lines[n].slack) << "the last character stands in its place";
  }
  int row = 0;
  for (const char16_t sign : signs) {
    SCOPED_TRACE(std::to_string(static_cast<int>(sign)));
    // "中c中　中中中": the sign's em is the second after the first 中's;
    // the third 中 stands four ems after the first.
    const auto spans = InkSpans(FrameInk(image, 8, row++, 8), 0);
    ASSERT_GE(spans.size(), 6u);
    const int em = spans[spans.size() - 1].first - spans[spans.size() - 2].first;
    EXPECT_NEAR(em, kSize, 1);
    EXPECT_EQ(spans[spans.size() - 3].first - spans.front().first, 4 * em) << "the sign takes one em";
    for (std::size_t k = 1; k + 4 < spans.size(); ++k) {
      EXPECT_GE(spans[k].first, spans.front().first + em - 2) << "its ink stays in its em";
      EXPECT_LE(spans[k].second, spans.front().first + 2 * em) << "its ink stays in its em";
    }
  }
}

// The vertical bracket forms, which their face sets in a whole em, take one
// em between ideographs in the default punctuation mode, as a full-width
// bracket with its gap does (they took an em and a half: the gap owed to a
// bracket set in half a cell was added to their whole em), across the page
// and down it; the full-width brackets beside them keep their places.
TEST_F(TextGlyphsPLAY, VerticalBracketFormsTakeOneEmBetweenIdeographs) {
  const std::u16string forms = u"︵︶︹︺︿﹀︽︾﹁﹂﹃﹄︻︼︷︸（）";
  for (const bool down : {false, true}) {
    auto box = [&](std::size_t i) {
      const int c = 10 + static_cast<int>(i) * 32;
      return down ? RECT{c, 10, c + 30, 250} : RECT{10, c, 250, c + 30};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < forms.size(); ++i)
            AddFrameAt(page, box(i), std::u16string{u'中', forms[i], u'中', u'中'}, down);
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < forms.size(); ++i) {
      SCOPED_TRACE(std::to_string(static_cast<int>(forms[i])) + (down ? " down" : " across"));
      const RECT r = box(i);
      const auto spans = InkSpans(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), 0, down);
      ASSERT_GE(spans.size(), 3u);
      // The last two 中 stand one em apart; the first two ems after the
      // first 中.
      const int em = spans[spans.size() - 1].first - spans[spans.size() - 2].first;
      EXPECT_NEAR(em, kSize, 1);
      EXPECT_EQ(spans[spans.size() - 2].first - spans.front().first, 2 * em) << "the bracket takes one em";
    }
  }
}

}  // namespace
}  // namespace glyphs_play


namespace glyphs_play {
namespace {

// A straight quote that opens a quotation stays with the word it opens: no
// line, spread to its frame's width or not, ends on it. Every quote of the
// paragraph opens one, so the last ink of every line is a letter's (reaching
// down to the baseline), never a quote's (high in the line), at every width.
TEST_F(TextGlyphsPLAY, LinesDoNotEndOnAnOpeningStraightQuote) {
  const std::u16string text = u"So \"yes to \"all and 'no to 'some, then \"maybe it 'was \"not";
  constexpr int kSmall = 16;
  auto box = [](int i) {
    const int left = 10 + (i % 4) * 200, top = 10 + (i / 4) * 74;
    return RECT{left, top, left + 64 + 4 * i, top + 70};
  };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (int i = 0; i < 32; ++i) AddFrameAt(page, box(i), text, false, kSmall);
      },
      820, 620);
  ASSERT_GT(image.width, 0);
  int lines = 0;
  for (int i = 0; i < 32; ++i) {
    const RECT r = box(i);
    const GlyphINK ink = InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top);
    for (const auto& [top, bottom] : InkSpans(ink, true, 4)) {
      if (bottom >= ink.height - 1) continue;  // a line cut by the frame
      GlyphINK line = InkOf(image, r.left, r.top + top, r.right - r.left, bottom - top);
      const auto runs = InkSpans(line, false, 1);
      ASSERT_FALSE(runs.empty());
      int last = -1;
      for (int y = 0; y < line.height; ++y)
        for (int x = runs.back().first; x < runs.back().second; ++x)
          if (line.At(x, y)) last = y;
      ++lines;
      EXPECT_GT(last, line.height / 2) << "frame " << i << " width " << r.right - r.left << ": a line at " << top
                                       << " ends on a quote";
    }
  }
  EXPECT_GE(lines, 40) << "the frames hold lines";
}

}  // namespace
}  // namespace glyphs_play


namespace glyphs_play {
namespace {

// Frames packed in rows (across) or columns (down) of an 800 x 600 page:
// the sizes that fit, from `first` on, each frame `along` ems long in the
// text's direction and `across` ems broad.
std::vector<std::pair<int, RECT>> PackFrames(const std::vector<int>& sizes, std::size_t& first, bool down,
                                             double along, double across) {
  std::vector<std::pair<int, RECT>> placed;
  int a = 10, c = 10, shelf = 0;
  const int pageAlong = down ? 600 : 800, pageAcross = down ? 800 : 600;
  for (; first < sizes.size(); ++first) {
    const int s = sizes[first], l = static_cast<int>(along * s), b = static_cast<int>(across * s);
    if (a + l > pageAlong) a = 10, c += shelf + 10, shelf = 0;
    if (c + b > pageAcross) break;
    placed.emplace_back(s, down ? RECT{c, a, c + b, a + l} : RECT{a, c, a + l, c + b});
    a += l + 10;
    shelf = std::max(shelf, b);
  }
  return placed;
}

// "——" reads as one unbroken rule two ems long and "……" as an even row of
// six dots, at every size, across the page and down it, in justified lines
// and in the last line of a paragraph: each pair between two ideographs is
// looked at (the ideographs are the ink that is broad across the line).
// The dash's ink stopped short of its cell's ends at the bitmap sizes, where
// the pair read as two dashes, and the ellipsis stood as three dots in half
// its em; the face's own glyphs span their em.
TEST_F(TextGlyphsPLAY, DashAndEllipsisPairsReadAsOneAtEverySize) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) text += u"中——中……中";
  std::vector<int> sizes;
  for (int s = 10; s <= 40; ++s) sizes.push_back(s);
  for (const bool down : {false, true}) {
    // Lines of seven and a half ems: each full line is spread by half an em.
    for (std::size_t next = 0; next < sizes.size();) {
      const std::vector<std::pair<int, RECT>> frames = PackFrames(sizes, next, down, 7.5, 5.5);
      ASSERT_FALSE(frames.empty());
      const GdiSurface image = Play(
          [&](PageNODE* page) {
            for (const auto& [s, box] : frames) AddFrameAt(page, box, text, down, s);
          },
          800, 600);
      ASSERT_GT(image.width, 0);
      for (const auto& [s, box] : frames) {
        SCOPED_TRACE("size " + std::to_string(s) + (down ? " down" : " across"));
        const GlyphINK frame = InkOf(image, box.left, box.top, box.right - box.left, box.bottom - box.top);
        int dashes = 0, dots = 0;
        for (const auto& [l0, l1] : InkSpans(frame, 2, !down)) {
          // One line (a column down the page), its ink along the text.
          const GlyphINK line = down ? InkOf(image, box.left + l0, box.top, l1 - l0, box.bottom - box.top)
                                     : InkOf(image, box.left, box.top + l0, box.right - box.left, l1 - l0);
          // Along the line: how broad the ink is across it at each place.
          // An ideograph's box is broad; a dash or a dot is thin (in a
          // column a small 中's stem may touch the dash: it joins the rule).
          const int length = down ? line.height : line.width, breadth = down ? line.width : line.height;
          std::vector<int> extent(static_cast<std::size_t>(length), 0);
          for (int a = 0; a < length; ++a) {
            int lo = INT_MAX, hi = -1;
            for (int c = 0; c < breadth; ++c)
              if (down ? line.At(c, a) : line.At(a, c)) lo = std::min(lo, c), hi = std::max(hi, c);
            extent[static_cast<std::size_t>(a)] = hi < 0 ? 0 : hi - lo + 1;
          }
          std::vector<std::pair<int, int>> boxes;
          for (int a = 0; a < length; ++a) {
            if (extent[static_cast<std::size_t>(a)] * 3 <= s) continue;
            if (!boxes.empty() && boxes.back().second == a) boxes.back().second = a + 1;
            else boxes.emplace_back(a, a + 1);
          }
          for (std::size_t k = 1; k < boxes.size(); ++k) {
            // The runs of ink between two ideographs' boxes.
            std::vector<std::pair<int, int>> mid;
            for (int a = boxes[k - 1].second; a < boxes[k].first; ++a) {
              if (extent[static_cast<std::size_t>(a)] <= 0) continue;
              if (!mid.empty() && mid.back().second == a) mid.back().second = a + 1;
              else mid.emplace_back(a, a + 1);
            }
            if (mid.empty()) continue;
            // A rule (or a piece of one) is half an em long at least; an
            // ideograph's stem that reaches past its box is shorter.
            int longest = 0;
            for (const auto& m : mid) longest = std::max(longest, m.second - m.first);
            if (longest * 2 >= s) {
              ++dashes;
              EXPECT_GE(longest, 2 * s - 2) << "the dashes join in one rule that spans both ems, line at " << l0;
              continue;
            }
            // The dots, apart from ink that touches a box (a stem, the end of
            // a stroke: two ideographs side by side have nothing else).
            std::erase_if(mid, [&](auto m) { return m.first == boxes[k - 1].second || m.second == boxes[k].first; });
            if (mid.empty()) continue;
            ++dots;
            EXPECT_EQ(mid.size(), 6u) << "six dots, line at " << l0;
            if (mid.size() != 6) continue;
            int least = INT_MAX, most = 0;
            for (std::size_t i = 1; i < mid.size(); ++i) {
              const int step = mid[i].first + mid[i].second - mid[i - 1].first - mid[i - 1].second;  // twice
              least = std::min(least, step);
              most = std::max(most, step);
            }
            // Within the rounding of a few pixels' steps (before, the dots
            // stood three pixels apart and ten from the next three).
            EXPECT_LE(most - least, 2 * std::max(2, s / 10)) << "the dots step evenly, line at " << l0;
          }
        }
        EXPECT_GE(dashes, 1) << "pairs of dashes stand between ideographs";
        EXPECT_GE(dots, 1) << "pairs of ellipses stand between ideographs";
      }
    }
  }
}

}  // namespace
}  // namespace glyphs_play


namespace glyphs_play {
namespace {

// A Western sign inside a group of text is drawn at the width it was
// measured at: "25°C" set as a group stands letter for letter as the same
// text set in the line (the group measured the sign at its face's advance
// and drew it in the middle of an em, over the next letter), and a sign
// among ideographs in a group keeps its em, across the page and down it.
TEST_F(TextGlyphsPLAY, WesternSignsInGroupsStandAsInTheLine) {
  auto group = [](const std::u16string& text) { return std::u16string{19, 256, 22, 0xF8F1} + text + u'\x15'; };
  const std::u16string texts[] = {u"25°C", u"x ± y", u"3×4 中", u"中×中", u"1°2°3"};
  // Frames far longer than their lines: no line is spread.
  constexpr int kAlong = 11 * kSize, kAcross = 2 * kSize;
  for (const bool down : {false, true}) {
    auto box = [&](std::size_t i, bool plain) {
      const int c = 10 + static_cast<int>(i) * (kAcross + 10), a = 10 + (plain ? kAlong + 20 : 0);
      return down ? RECT{c, a, c + kAcross, a + kAlong} : RECT{a, c, a + kAlong, c + kAcross};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < std::size(texts); ++i) {
            AddFrameAt(page, box(i, false), group(texts[i]), down);
            AddFrameAt(page, box(i, true), texts[i], down);
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      SCOPED_TRACE(std::to_string(i) + (down ? " down" : " across"));
      auto spansOf = [&](const RECT& r) {
        return InkSpans(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), 0, down);
      };
      const auto spans = spansOf(box(i, false)), plain = spansOf(box(i, true));
      ASSERT_FALSE(spans.empty());
      ASSERT_EQ(spans.size(), plain.size()) << "the characters keep apart as in the line";
      // Along the text from the first character's ink (the group may stand
      // a little further from the frame's start).
      for (std::size_t k = 1; k < spans.size(); ++k) {
        EXPECT_NEAR(spans[k].first - spans[0].first, plain[k].first - plain[0].first, 1) << "character " << k;
        EXPECT_NEAR(spans[k].second - spans[0].first, plain[k].second - plain[0].first, 1) << "character " << k;
      }
    }
  }
}

// Every toned pinyin vowel (drawn from the face of the two-byte codes, whose
// letters are wider than the Western face's) stands in its plain letter's
// advance at every size: "中ā中" places its second 中 on the very pixels
// where "中a中" does (it stood 2-5 pixels further on), across the page and
// down it, and a reading of such letters over characters ends where the
// reading of the plain letters does.
TEST_F(TextGlyphsPLAY, TonedVowelsTakeTheirPlainLettersAdvanceAtEverySize) {
  const std::u16string toned = u"āáǎàēéěèīíǐìōóǒòūúǔùǖǘǚǜü", plain = u"aaaaeeeeiiiioooouuuuuuuuu";
  ASSERT_EQ(toned.size(), plain.size());
  struct PAIR {
    std::u16string text, plain;
  };
  std::vector<PAIR> pairs;
  for (std::size_t i = 0; i < toned.size(); ++i)
    pairs.push_back({std::u16string{u'中', toned[i], u'中'}, std::u16string{u'中', plain[i], u'中'}});
  for (const int size : {10, 16, 24, 32}) {
    for (const bool down : {false, true}) {
      // Frames more than twice as long as their lines: no line is spread.
      const int along = 7 * size, across = size * 3 / 2 + 6;
      const int perLine = down ? 780 / (across + 4) : 780 / (along + 10), lines = down ? 2 : 580 / (across + 4);
      auto box = [&](std::size_t i) {
        const int a = 10 + static_cast<int>(i) / perLine * (down ? along + 10 : across + 4);
        const int c = 10 + static_cast<int>(i) % perLine * (down ? across + 4 : along + 10);
        return down ? RECT{c, a, c + across, a + along} : RECT{c, a, c + along, a + across};
      };
      const std::size_t room = static_cast<std::size_t>(perLine * lines) / 2;
      for (std::size_t from = 0; from < pairs.size(); from += room) {
        const std::size_t n = std::min(room, pairs.size() - from);
        const GdiSurface image = Play(
            [&](PageNODE* page) {
              for (std::size_t i = 0; i < n; ++i) {
                AddFrameAt(page, box(2 * i), pairs[from + i].text, down, size);
                AddFrameAt(page, box(2 * i + 1), pairs[from + i].plain, down, size);
              }
            },
            800, 600);
        ASSERT_GT(image.width, 0);
        for (std::size_t i = 0; i < n; ++i) {
          SCOPED_TRACE(std::to_string(size) + " px " + (down ? "down, " : "across, ") + "vowel " +
                       std::to_string(from + i));
          auto spansOf = [&](const RECT& r) {
            return InkSpans(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), 0, down);
          };
          const auto spans = spansOf(box(2 * i)), reference = spansOf(box(2 * i + 1));
          ASSERT_GE(spans.size(), 3u);
          ASSERT_GE(reference.size(), 3u);
          EXPECT_EQ(spans.front(), reference.front()) << "the first 中";
          EXPECT_EQ(spans.back(), reference.back()) << "the second 中";
          // A round letter keeps its plain letter's breadth within a pixel: it
          // is not squeezed to a stroke where the Western face's letters fill
          // their advance (small sizes). The i is left out: the serif face's
          // plain i has a foot its toned forms do not.
          if (plain[from + i] != u'i') {
            const int letter = spans[spans.size() - 2].second - spans[1].first;
            const int plainLetter = reference[reference.size() - 2].second - reference[1].first;
            EXPECT_GE(letter, plainLetter - 1) << "the letter's breadth " << letter << " against " << plainLetter;
          }
        }
      }
    }
  }
  // Readings over characters: a ruby of the letters between ideographs over
  // three characters, at half their size.
  auto ruby = [](const std::u16string& r) { return std::u16string{15, 256} + r + u"\x15\x04中中中\x05"; };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (std::size_t i = 0; i < pairs.size(); ++i) {
          const int left = 10 + static_cast<int>(i) % 2 * 390, top = 10 + static_cast<int>(i) / 2 * 45;
          AddFrameAt(page, RECT{left, top, left + 180, top + 44}, ruby(pairs[i].text), false, 32);
          AddFrameAt(page, RECT{left + 190, top, left + 370, top + 44}, ruby(pairs[i].plain), false, 32);
        }
      },
      800, 600);
  ASSERT_GT(image.width, 0);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE("reading of vowel " + std::to_string(i));
    const int left = 10 + static_cast<int>(i) % 2 * 390, top = 10 + static_cast<int>(i) / 2 * 45;
    const auto spans = InkSpans(AnnotationInk(InkOf(image, left, top, 180, 44), 32), 0);
    const auto reference = InkSpans(AnnotationInk(InkOf(image, left + 190, top, 180, 44), 32), 0);
    ASSERT_FALSE(spans.empty());
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(spans.front().first, reference.front().first) << "the reading's first 中";
    EXPECT_EQ(spans.back().second, reference.back().second) << "the reading's second 中";
  }
}

// The pinyin a and g (ɑ ɡ) stand as the a and g they are written for: beside
// ideographs with the gaps of mixed text ("中ɑ中" ran together, its second 中
// an em early, and a ɡ beside an ideograph touched it), and no line breaks
// inside a syllable ("xx ɡuɡu" broke after its first ɡ where "xx gugu" breaks
// at its space), across the page and down it, at two sizes.
TEST_F(TextGlyphsPLAY, PinyinAAndGStandAsTheirPlainLetters) {
  const char16_t* texts[][2] = {{u"中ɑ中", u"中a中"},   {u"中ɡ中", u"中g中"},     {u"中hɑo中", u"中hao中"},
                                {u"中ɡuó中", u"中guó中"}, {u"1ɑ中ɡ2", u"1a中g2"}, {u"x ɑɡ y", u"x ag y"}};
  // A line that holds "xx" and little more: the rest goes on the next line.
  const char16_t* wraps[][2] = {{u"xx ɡuɡuɡu", u"xx gugugu"}, {u"xx ɑɑɑɑɑ", u"xx aaaaa"}};
  for (const int size : {16, 24}) {
    for (const bool down : {false, true}) {
      const int along = 9 * size, across = size * 3 / 2 + 6;
      auto box = [&](std::size_t i) {
        const int c = 10 + static_cast<int>(i) * (across + 4);
        return down ? RECT{c, 10, c + across, 10 + along} : RECT{10, c, 10 + along, c + across};
      };
      // Wrapping frames of three lines, as long as "xx" and a letter and a
      // half: "xx gu" does not fit.
      const int wrapAlong = size * 2 + 4, wrapAcross = 4 * size;
      auto wrapBox = [&](std::size_t i) {
        const int c = 10 + along + 10 + static_cast<int>(i % 2) * (wrapAlong + 10);
        const int a = 10 + static_cast<int>(i / 2) * (wrapAcross + 10);
        return down ? RECT{a, c, a + wrapAcross, c + wrapAlong} : RECT{c, a, c + wrapAlong, a + wrapAcross};
      };
      const GdiSurface image = Play(
          [&](PageNODE* page) {
            for (std::size_t i = 0; i < std::size(texts); ++i)
              for (std::size_t k = 0; k < 2; ++k) AddFrameAt(page, box(2 * i + k), texts[i][k], down, size);
            for (std::size_t i = 0; i < std::size(wraps); ++i)
              for (std::size_t k = 0; k < 2; ++k) AddFrameAt(page, wrapBox(2 * i + k), wraps[i][k], down, size);
          },
          800, 600);
      ASSERT_GT(image.width, 0);
      auto spansOf = [&](const RECT& r, int join) {
        return InkSpans(InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top), join, down);
      };
      for (std::size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(std::to_string(size) + " px " + (down ? "down, " : "across, ") + "text " + std::to_string(i));
        const auto spans = spansOf(box(2 * i), 0), plain = spansOf(box(2 * i + 1), 0);
        EXPECT_EQ(spans.size(), plain.size()) << "as many runs of ink as with the plain letters";
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.front().first, plain.front().first);
        EXPECT_EQ(spans.back().second, plain.back().second) << "the last character ends where it does";
      }
      for (std::size_t i = 0; i < std::size(wraps); ++i) {
        SCOPED_TRACE(std::to_string(size) + " px " + (down ? "down, " : "across, ") + "wrap " + std::to_string(i));
        // The first line's ink along the line: "xx" alone in both.
        const RECT r = wrapBox(2 * i), q = wrapBox(2 * i + 1);
        const int line = size * 3 / 2;
        const RECT first = down ? RECT{r.right - line, r.top, r.right, r.bottom} : RECT{r.left, r.top, r.right, r.top + line};
        const RECT plainFirst = down ? RECT{q.right - line, q.top, q.right, q.bottom} : RECT{q.left, q.top, q.right, q.top + line};
        const auto spans = spansOf(first, size / 4), plain = spansOf(plainFirst, size / 4);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(spans.empty());
        EXPECT_EQ(spans.back().second, plain.back().second) << "the first line ends after xx";
      }
    }
  }
}

// Readings wider than their characters read as syllables: over 长城, 还款,
// 广场 and 中华人民 the pinyin of each character stands apart from its
// neighbour's by about a word space of its letters, wider than any gap
// between the letters of one syllable ("chángchéng" ran together, the
// readings only touching), whether the reading comes from the reading table
// or is the title's own ruby; and no reading reaches over its neighbour's.
TEST_F(TextGlyphsPLAY, ReadingsWiderThanTheirCharactersStandApartAsSyllables) {
  const struct {
    const char16_t* word;
    std::vector<const char16_t*> readings;
  } words[] = {{u"长城", {u"cháng", u"chéng"}},
               {u"还款", {u"huán", u"kuǎn"}},
               {u"广场", {u"guǎng", u"chǎng"}},
               {u"中华人民", {u"zhōng", u"huá", u"rén", u"mín"}}};
  const std::u16string pinyin = {6, 19 + 256 * 1, 6};
  auto ruby = [](const char16_t* word, const std::vector<const char16_t*>& readings) {
    std::u16string text;
    for (std::size_t i = 0; i < readings.size(); ++i)
      text += std::u16string{15, 256} + readings[i] + std::u16string{21, word[i]};
    return text;
  };
  for (const int size : {24, 32}) {
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (std::size_t i = 0; i < std::size(words); ++i) {
            const int top = 10 + static_cast<int>(i) * 2 * size;
            AddFrameAt(page, RECT{10, top, 390, top + 2 * size - 2}, pinyin + words[i].word, false, size);
            AddFrameAt(page, RECT{400, top, 790, top + 2 * size - 2}, ruby(words[i].word, words[i].readings), false,
                       size);
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < std::size(words); ++i) {
      for (const int left : {10, 400}) {
        // A ruby narrower than its character is spread over it, its
        // letters apart: only the table's reading of 中华人民 counts.
        if (left > 10 && words[i].readings.size() > 2) continue;
        SCOPED_TRACE(std::to_string(size) + " px, word " + std::to_string(i) + (left > 10 ? " (ruby)" : " (table)"));
        const int top = 10 + static_cast<int>(i) * 2 * size;
        const GlyphINK ink = AnnotationInk(InkOf(image, left, top, 380, 2 * size - 2), size);
        // The letters' runs; a gap wider than a syllable's own part two
        // readings.
        const auto letters = InkSpans(ink, 0);
        ASSERT_FALSE(letters.empty());
        std::vector<int> gaps;
        for (std::size_t k = 1; k < letters.size(); ++k) gaps.push_back(letters[k].first - letters[k - 1].second);
        std::vector<int> sorted = gaps;
        std::sort(sorted.begin(), sorted.end(), std::greater<int>());
        const std::size_t between = words[i].readings.size() - 1;
        ASSERT_GE(sorted.size(), between) << "each reading apart from the next";
        // The pinyin is set at 0.4 and the ruby at 0.5 of the size; a third
        // of it less a pixel of rounding and side bearings.
        const int reading = size * (left > 10 ? 5 : 4) / 10;
        EXPECT_GE(sorted[between - 1], reading / 3 - 1) << "the gap between two syllables";
        // Letters that touch leave a syllable no gap of its own.
        const int letterGap = sorted.size() > between ? sorted[between] : 0;
        EXPECT_GT(sorted[between - 1], letterGap) << "the syllables' gaps are wider than their letters'";
      }
    }
  }
}

// Marks and symbols inside a ruby stand in their cells as they do in the line
// (§ stood at the left of its em, the middle dot was not drawn): a ruby at
// half the size of its characters shows each mark between the ideographs
// beside it where a line at the ruby's size shows it, its ink within a pixel.
TEST_F(TextGlyphsPLAY, MarksInsideARubyStandAsInTheLine) {
  const std::u16string texts[] = {u"中§中", u"中★中", u"中→中", u"中①中", u"中·中", u"中※中"};
  auto ruby = [](const std::u16string& r) { return std::u16string{15, 256} + r + u"\x15\x04中中中中\x05"; };
  const GdiSurface image = Play(
      [&](PageNODE* page) {
        for (std::size_t i = 0; i < std::size(texts); ++i) {
          const int top = 10 + static_cast<int>(i) * 80;
          AddFrameAt(page, RECT{10, top, 390, top + 78}, ruby(texts[i]), false, 48);
          AddFrameAt(page, RECT{400, top, 790, top + 78}, texts[i], false, 24);
        }
      },
      800, 600);
  ASSERT_GT(image.width, 0);
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE("text " + std::to_string(i));
    const int top = 10 + static_cast<int>(i) * 80;
    const auto spans = InkSpans(AnnotationInk(InkOf(image, 10, top, 380, 78), 48), 0);
    const auto line = InkSpans(InkOf(image, 400, top, 380, 78), 0);
    auto show = [](const std::vector<std::pair<int, int>>& v) {
      std::string t;
      for (const auto& p : v) t += " " + std::to_string(p.first) + "-" + std::to_string(p.second);
      return t;
    };
    ASSERT_EQ(line.size(), 3u) << show(line);
    ASSERT_EQ(spans.size(), 3u) << "the mark stands apart from the ideographs:" << show(spans);
    // From the first ideograph's ink: the mark, and where the second
    // ideograph stands in the ruby's own spacing.
    const int mark = (spans[1].first + spans[1].second) / 2 - spans[0].first;
    const int between = (spans[2].first - spans[0].first) / 2;
    const int lineMark = (line[1].first + line[1].second) / 2 - line[0].first;
    const int lineBetween = (line[2].first - line[0].first) / 2;
    EXPECT_NEAR(mark - between, lineMark - lineBetween, 1) << "the mark's ink is centred as in the line";
    EXPECT_NEAR(spans[1].second - spans[1].first, line[1].second - line[1].first, 1) << "its ink is as wide";
  }
}

// The soft hyphen takes no room and shows nothing inside a line, and shows a
// hyphen where the line breaks at it (it showed a hyphen of about 5 pixels
// mid-line); the line separator breaks the line as a forced break does and
// the paragraph separator as a paragraph's end does (each took an em and a
// half of blank). Each text is drawn as the text written without them,
// across the page and down it.
TEST_F(TextGlyphsPLAY, SoftHyphensAndSeparatorsBreakAsTheirLinesDo) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> plain;
    int along;  // the frame's length
  } cases[] = {
      {u"ab\u00ADcd efgh", {u"abcd efgh"}, 240},
      {u"中\u00AD文 x\u00ADy", {u"中文 xy"}, 240},
      // "mnopqr-" fits, the whole word does not.
      {u"mnopqr\u00ADstuvwx", {u"mnopqr-\x18stuvwx"}, 100},
      {u"中文\u2028中文", {u"中文\x18中文"}, 240},
      {u"中文\u2029中文", {u"中文", u"中文"}, 240},
      {u"ab\u2028cd\u2029ef", {u"ab\x18" u"cd", u"ef"}, 240},
  };
  for (const bool down : {false, true}) {
    // Room across for two lines.
    const int across = down ? 110 : 95;
    auto box = [&](std::size_t i, bool plain) {
      const int c = 10 + static_cast<int>(i) * (across + 2), a = plain ? 300 : 10;
      return down ? RECT{c, a, c + across, a + cases[i].along} : RECT{a, c, a + cases[i].along, c + across};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          // Lines set at their natural width: a line broken at a hyphen
          // would be spread, one broken by force not.
          const std::u16string natural = {0x404, 15};
          for (std::size_t i = 0; i < std::size(cases); ++i) {
            AddFrameAt(page, box(i, false), {cases[i].text}, down, kSize, natural);
            AddFrameAt(page, box(i, true), cases[i].plain, down, kSize, natural);
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::to_string(i) + (down ? " down" : " across"));
      const RECT a = box(i, false), b = box(i, true);
      const GlyphINK ink = InkOf(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
      const GlyphINK plain = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
      ASSERT_GT(plain.Count(), 0);
      EXPECT_EQ(ink.bits, plain.bits) << "drawn as the text without them";
    }
  }
}

// A spread line's slack goes to the gaps between its characters; a soft
// hyphen takes no room and opens no gap of its own (its two sides counted as
// two gaps, so the letters around it stood further apart). A line with soft
// hyphens spreads as the same line without them, across and down, justified
// and distributed; a line broken at one ends with its hyphen right after the
// letter, as where the line is not spread, and the letters take the spread.
TEST_F(TextGlyphsPLAY, SoftHyphensOpenNoGapInASpreadLine) {
  const struct {
    std::u16string text, plain;
    int along;  // the frame's length: the line fills more than half of it
  } cases[] = {
      {u"ab\u00ADcdefg\u00ADhijk", u"abcdefghijk", 200},
      {u"\u00ADmn\u00AD\u00ADopq", u"mnopq", 110},
      {u"中\u00AD文中\u00AD文字", u"中文中文字", 200},
      {u"ab\u00AD中\u00ADcd", u"ab中cd", 140},
  };
  const char16_t aligns[] = {2, 3};  // justified, distributed
  const std::u16string broken = u"mnopqr\u00ADstuvwx";
  for (const bool down : {false, true}) {
    auto box = [&](std::size_t i, int align, bool plain) {
      const int c = 10 + (static_cast<int>(i) + align * 4) * 52, a = plain ? 300 : 10;
      return down ? RECT{c, a, c + 50, a + cases[i].along} : RECT{a, c, a + cases[i].along, c + 50};
    };
    // The broken line: two lines in a frame 100 long, spread and natural.
    auto twoLines = [&](bool natural) {
      const int a = natural ? 300 : 10;
      return down ? RECT{440, a, 550, a + 100} : RECT{a, 440, a + 100, 535};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (int align = 0; align < 2; ++align)
            for (std::size_t i = 0; i < std::size(cases); ++i)
              for (const bool plain : {false, true})
                AddFrameAt(page, box(i, align, plain), {plain ? cases[i].plain : cases[i].text}, down, kSize,
                           std::u16string{0x404, aligns[align]});
          AddFrameAt(page, twoLines(false), {broken}, down, kSize, std::u16string{0x404, 2});
          AddFrameAt(page, twoLines(true), {broken}, down, kSize, std::u16string{0x404, 15});
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    auto inkIn = [&](const RECT& r) { return InkOf(image, r.left, r.top, r.right - r.left, r.bottom - r.top); };
    for (int align = 0; align < 2; ++align)
      for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::to_string(i) + (down ? " down" : " across") + ", alignment " + std::to_string(aligns[align]));
        const GlyphINK ink = inkIn(box(i, align, false)), plain = inkIn(box(i, align, true));
        ASSERT_GT(plain.Count(), 0);
        EXPECT_EQ(ink.bits, plain.bits) << "spread as the line without soft hyphens";
      }
    SCOPED_TRACE(down ? "broken, down" : "broken, across");
    // The first line's characters, along the line.
    auto firstLine = [&](bool natural) {
      const GlyphINK ink = inkIn(twoLines(natural));
      const auto lines = InkSpans(ink, !down, 4);
      EXPECT_EQ(lines.size(), 2u) << "two lines";
      if (lines.empty()) return std::vector<std::pair<int, int>>{};
      // Columns down the page stand from right to left.
      GlyphINK line = ink;
      for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
          if (down ? x < lines.back().first : y >= lines.front().second)
            line.bits[static_cast<std::size_t>(y) * ink.width + x] = 0;
      return InkSpans(line, down, 1);
    };
    const auto spread = firstLine(false), natural = firstLine(true);
    ASSERT_GE(natural.size(), 2u);
    ASSERT_FALSE(spread.empty());
    EXPECT_GT(spread.back().second - spread.front().first, natural.back().second - natural.front().first + 4)
        << "the line is spread";
    // At this size the hyphen touches its letter where the line is not
    // spread: the last run of ink is the letter with its hyphen.
    EXPECT_EQ(spread.size(), natural.size()) << "the same runs of ink, the hyphen last";
    EXPECT_EQ(spread.back().second - spread.back().first, natural.back().second - natural.back().first)
        << "it ends with the hyphen right after its letter";
  }
}

// Soft hyphens inside a group set in small lines take no room and draw
// nothing where the group is not split at them; a small line that ends at
// one ends with a hyphen, as the group with a hyphen written there draws:
// across the page and down it.
TEST_F(TextGlyphsPLAY, SoftHyphensInASplitGroupShowOnlyWhereItIsSplit) {
  auto group = [](int lines, const std::u16string& text) {
    return u"x" + std::u16string{19, static_cast<char16_t>(256 + lines), 22, 0xF8F1} + text + u"\x15" + u"y";
  };
  const struct {
    int lines;
    const char16_t* text;
    const char16_t* plain;
  } cases[] = {
      {2, u"abcd\u00ADefgh", u"abcd-efgh"},
      {2, u"ab\u00ADcdefgh", u"abcdefgh"},
      {2, u"\u00ADabc\u00AD\u00ADdef\u00AD", u"abc-def"},
      {2, u"中\u00AD文中\u00AD文", u"中文中文"},
      {2, u"ab-\u00ADcd", u"ab-cd"},
      {2, u"ab\u2014\u00ADcd", u"ab\u2014cd"},
      // Three small lines, each split at its own soft hyphen.
      {3, u"ab\u00ADcd\u00ADef", u"ab-cd-ef"},
      // Small lines of one letter and of three end in a hyphen spaced and
      // spread as the written one is.
      {3, u"abc\u00ADd\u00ADefgh", u"abc-d-efgh"},
      {3, u"a\u00ADbcd\u00ADefg", u"a-bcd-efg"},
      // A Greek or Cyrillic word with a hyphen written in it splits after the
      // hyphen as a Latin word does.
      {2, u"\u03B1\u03B2\u03B3\u03B4\u00AD\u03B5\u03B6\u03B7\u03B8", u"\u03B1\u03B2\u03B3\u03B4-\u03B5\u03B6\u03B7\u03B8"},
      {2, u"\u0441\u043B\u043E\u0432\u00AD\u0434\u0435\u043B\u043E", u"\u0441\u043B\u043E\u0432-\u0434\u0435\u043B\u043E"},
      // A short piece first, in the middle or last: every small line holds
      // text, none is left empty for a narrower split.
      {3, u"Dr\u00ADf\u00ADrW", u"Dr-f-rW"},
      {3, u"D\u00ADrf\u00ADrW", u"D-rf-rW"},
      {3, u"Dr\u00ADrW\u00ADf", u"Dr-rW-f"},
      {4, u"Dr\u00ADf\u00ADr\u00ADWx", u"Dr-f-r-Wx"},
      {4, u"Dr\u00ADWx\u00ADf\u00ADrW", u"Dr-Wx-f-rW"},
  };
  // The cases are played in pages of ten.
  constexpr std::size_t kPage = 10;
  for (std::size_t first = 0; first < std::size(cases); first += kPage)
    for (const bool down : {false, true}) {
      const std::size_t count = std::min(kPage, std::size(cases) - first);
      auto box = [&](std::size_t i, bool plain) {
        const int c = 10 + static_cast<int>(i) * 53, a = plain ? 300 : 10;
        return down ? RECT{c, a, c + 50, a + 250} : RECT{a, c, a + 250, c + 50};
      };
      const GdiSurface image = Play(
          [&](PageNODE* page) {
            for (std::size_t i = 0; i < count; ++i)
              for (const bool plain : {false, true})
                AddFrameAt(page, box(i, plain),
                           group(cases[first + i].lines, plain ? cases[first + i].plain : cases[first + i].text),
                           down, kSize);
          },
          800, 600);
      ASSERT_GT(image.width, 0);
      for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::to_string(first + i) + (down ? " down" : " across"));
        const RECT a = box(i, false), b = box(i, true);
        const GlyphINK ink = InkOf(image, a.left, a.top, a.right - a.left, a.bottom - a.top);
        const GlyphINK plain = InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top);
        ASSERT_GT(plain.Count(), 0);
        EXPECT_EQ(ink.bits, plain.bits) << "drawn as the group with hyphens where it is split";
      }
    }
}

// Every installed western face of the machine as the player's font table
// lists it (symbol faces left out), with the file it is drawn from.
struct FaceRECORD {
  std::string name;
  DWORD fontId;
  LOGFONTA logFont;
  std::string file;
  int index;
};
std::vector<FaceRECORD> EveryInstalledWesternFace() {
  BindCodePageModule(GetCodePage936Module());
  InitFontTableWith("/nonexistent-font-folder/", FontKEYWORDS{});
  std::vector<FaceRECORD> faces;
  const FontTABLE& t = TheFontTable();
  for (std::size_t i = static_cast<std::size_t>(t.cjkCount); i < t.records.size(); ++i) {
    const WinFontRECORD& r = t.records[i];
    if (r.logFont.lfCharSet == SYMBOL_CHARSET) continue;
    FaceRECORD f{r.displayName, r.fontId, r.logFont, {}, 0};
    f.file = GdiRealizedFile(r.logFont, &f.index);
    faces.push_back(f);
  }
  FreeFontTable();
  ResetCodePageModule();
  GdiResetForTests();
  return faces;
}

// What a reader sees of a letter's style inside the x-height band of its
// line (rows top..bottom, those of the line's own "o"), over the band's
// middle rows (serifs and bowls stay out): the slant, how far the middle
// between the ink's left and right edges moves right for each row up (0
// upright; o, u, Ω and Ж stand symmetric about that middle), and the stroke,
// the middle length of the runs of ink across those rows.
struct LetterLOOK {
  double slant = 0;
  double stroke = 0;
};
LetterLOOK LookOf(const GlyphINK& ink, int x0, int x1, int top, int bottom) {
  LetterLOOK look;
  const int margin = (bottom - top) / 6;
  double n = 0, sy = 0, sm = 0, syy = 0, sym = 0;
  std::vector<int> runs;
  for (int y = top + margin; y <= bottom - margin; ++y) {
    int left = -1, right = -1, run = 0;
    for (int x = x0; x <= x1 + 1; ++x) {
      const bool on = x <= x1 && ink.At(x, y);
      if (on) {
        if (left < 0) left = x;
        right = x;
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
    if (left < 0) continue;
    const double middle = (left + right) / 2.0;
    n += 1;
    sy += y;
    sm += middle;
    syy += static_cast<double>(y) * y;
    sym += y * middle;
  }
  if (n >= 2 && n * syy - sy * sy > 0) look.slant = -(n * sym - sy * sm) / (n * syy - sy * sy);
  if (!runs.empty()) {
    std::sort(runs.begin(), runs.end());
    look.stroke = runs[runs.size() / 2];
  }
  return look;
}

// A frame's ink turned so that its letters stand upright: down the page the
// line's letters lie on their sides, their tops towards the right.
GlyphINK Upright(const GlyphINK& ink, bool down) {
  if (!down) return ink;
  GlyphINK out;
  out.width = ink.height;
  out.height = ink.width;
  out.bits.assign(ink.bits.size(), 0);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      out.bits[static_cast<std::size_t>(ink.width - 1 - x) * out.width + y] = ink.At(x, y);
  return out;
}

// The ink of a frame's box, its letters standing upright.
GlyphINK UprightInkOf(const GdiSurface& image, const RECT& b, bool down) {
  return Upright(InkOf(image, b.left, b.top, b.right - b.left, b.bottom - b.top), down);
}

// The looks of the letters of a frame's line (its runs of ink, at least
// `gap` columns apart) inside the x-height band of its first letter, an o;
// none when that band is not taller than `least` rows.
std::vector<LetterLOOK> FrameLetterLooks(const GdiSurface& image, const RECT& b, bool down, int gap, int least) {
  const GlyphINK ink = UprightInkOf(image, b, down);
  const auto letters = InkSpans(ink, false, gap);
  std::vector<LetterLOOK> looks;
  if (letters.empty()) return looks;
  int top = ink.height, bottom = -1;
  for (int y = 0; y < ink.height; ++y)
    for (int x = letters[0].first; x < letters[0].second; ++x)
      if (ink.At(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
  if (bottom - top <= least) return looks;
  for (const auto& l : letters) looks.push_back(LookOf(ink, l.first, l.second - 1, top, bottom));
  return looks;
}

// Letters of a Western line that its installed face does not hold among its
// first 256 codes (pinyin letters, Greek, Cyrillic) keep the line's look:
// upright in an upright face, slanted in a slanted one, as heavy as its own
// letters. In every installed face and style of the machine, across the page
// and down it, ō and ǜ lean and weigh as o and ü of the same line do, and Ω
// and Ж lean as o does.
TEST_F(TextGlyphsPLAY, LettersBeyondAnInstalledFaceKeepItsLook) {
  // The outline faces of the machine; its Type 1 faces (script and
  // typewriter designs among them) are not looked at here.
  std::vector<FaceRECORD> faces;
  for (const FaceRECORD& f : EveryInstalledWesternFace())
    if (!f.file.ends_with(".pfb") && !f.file.ends_with(".t1")) faces.push_back(f);
  ASSERT_GE(faces.size(), 4u) << "the machine's faces: DejaVu and Liberation in four styles each";
  const std::u16string line = u"o \u014D \u00FC \u01DC \u03A9 \u0416";
  constexpr int kBig = 56, kAcross = 14, kDown = 8;
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "across");
    const int perTitle = down ? kDown : kAcross;
    for (std::size_t first = 0; first < faces.size(); first += static_cast<std::size_t>(perTitle)) {
      const std::size_t last = std::min(faces.size(), first + static_cast<std::size_t>(perTitle));
      auto box = [&](std::size_t i) {
        const int k = static_cast<int>(i - first);
        return down ? RECT{10 + k * 96, 10, 10 + k * 96 + 86, 590}
                    : RECT{10 + (k % 2) * 395, 10 + (k / 2) * 82, 10 + (k % 2) * 395 + 385, 10 + (k / 2) * 82 + 80};
      };
      const GdiSurface image = PlayInFaces(
          faces, first, last, [&](std::size_t) { return line; }, down, kBig, box);
      for (std::size_t i = first; i < last; ++i) {
        SCOPED_TRACE(faces[i].name);
        const std::vector<LetterLOOK> looks = FrameLetterLooks(image, box(i), down, 6, kBig / 4);
        ASSERT_EQ(looks.size(), 6u) << "o ō ü ǜ Ω Ж, each its own ink, o as tall as an x-height";
        // Upright letters lean by less than a twentieth of a row for each
        // row, slanted ones by a ninth to a quarter: the line's o tells
        // which its face is.
        constexpr double kLean = 0.08;
        const bool slanted = looks[0].slant > kLean;
        // ü is the face's own letter (a cursive ü may lean less than the
        // face): it only sets the weight that ǜ must have.
        const char* what[] = {"o", "ō", "ü", "ǜ", "Ω", "Ж"};
        for (std::size_t k : {1, 3, 4, 5})
          EXPECT_EQ(looks[k].slant > kLean, slanted) << what[k] << " leans " << looks[k].slant << ", o " << looks[0].slant;
        // The program's own fonts have no weight lighter than regular.
        if (faces[i].logFont.lfWeight >= FW_NORMAL) {
          EXPECT_NEAR(looks[1].stroke, looks[0].stroke, looks[0].stroke / 4 + 1) << "ō against o: weight";
          EXPECT_NEAR(looks[3].stroke, looks[2].stroke, looks[2].stroke / 4 + 1) << "ǜ against ü: weight";
        }
      }
    }
  }
}

// FreeType's drawing of a character of a face file at an em of `pixels`,
// cut to its ink; empty when the face does not hold the character.
GlyphINK FreeTypeInk(FT_Library lib, const FaceRECORD& f, char32_t ch, int pixels) {
  GlyphINK ink;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, f.file.c_str(), f.index, &face) != 0) return ink;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  FT_Set_Char_Size(face, 0, pixels * 64, 72, 72);
  const FT_UInt glyph = FT_Get_Char_Index(face, ch);
  if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    ink.width = static_cast<int>(bm.width);
    ink.height = static_cast<int>(bm.rows);
    ink.bits.assign(static_cast<std::size_t>(ink.width) * ink.height, 0);
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x)
        ink.bits[static_cast<std::size_t>(y) * ink.width + x] = (bm.buffer[y * bm.pitch + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  FT_Done_Face(face);
  return Crop(ink);
}

// The ink of columns x0..x1 of a picture, cut to its ink.
GlyphINK Columns(const GlyphINK& ink, int x0, int x1) {
  GlyphINK part;
  part.width = x1 - x0;
  part.height = ink.height;
  part.bits.assign(static_cast<std::size_t>(part.width) * part.height, 0);
  for (int y = 0; y < ink.height; ++y)
    for (int x = x0; x < x1; ++x) part.bits[static_cast<std::size_t>(y) * part.width + x - x0] = ink.At(x, y);
  return part;
}

// A frame set in each installed western face draws that face: in every face
// and style of the machine (each has an id of its own), "R a g" shows the letters FreeType draws from the face's own file
// at the frame's size, in their size and shape.
TEST_F(TextGlyphsPLAY, EveryInstalledFaceDrawsItsOwnLetters) {
  std::vector<FaceRECORD> faces;
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  constexpr int kBig = 48;
  const char32_t letters[] = {U'R', U'a', U'g'};
  std::map<std::string, std::vector<GlyphINK>> theirs;
  for (const FaceRECORD& f : EveryInstalledWesternFace()) {
    std::vector<GlyphINK> inks;
    for (const char32_t ch : letters) inks.push_back(FreeTypeInk(lib, f, ch, kBig));
    // Faces that do not hold the letters (pictures, other scripts) draw
    // them from other faces.
    if (std::any_of(inks.begin(), inks.end(), [](const GlyphINK& g) { return g.Count() == 0; })) continue;
    theirs[f.name] = inks;
    faces.push_back(f);
  }
  FT_Done_FreeType(lib);
  ASSERT_GE(faces.size(), 24u) << "DejaVu and Liberation in four styles each, and their Windows names";
  // Wide gaps: the swashes of a script face reach past a space.
  const std::u16string line = u"R   a   g";
  // The face is chosen alike across the page and down it.
  for (const bool down : {false}) {
    SCOPED_TRACE(down ? "down" : "across");
    const std::size_t perTitle = down ? 12 : 21;
    for (std::size_t first = 0; first < faces.size(); first += perTitle) {
      const std::size_t last = std::min(faces.size(), first + perTitle);
      auto box = [&](std::size_t i) {
        const int k = static_cast<int>(i - first);
        return down ? RECT{10 + k * 64, 10, 10 + k * 64 + 60, 300}
                    : RECT{10 + (k % 3) * 260, 10 + (k / 3) * 84, 10 + (k % 3) * 260 + 250, 10 + (k / 3) * 84 + 80};
      };
      const GdiSurface image = PlayInFaces(
          faces, first, last, [&](std::size_t) { return line; }, down, kBig, box);
      ASSERT_GT(image.width, 0);
      for (std::size_t i = first; i < last; ++i) {
        SCOPED_TRACE(faces[i].name + " " + faces[i].file);
        const GlyphINK ink = UprightInkOf(image, box(i), down);
        const auto spans = InkSpans(ink, false, 6);
        EXPECT_EQ(spans.size(), 3u) << "R, a and g, each its own ink";
        if (spans.size() != 3u) continue;
        for (std::size_t k = 0; k < 3; ++k) {
          const GlyphINK mine = Crop(Columns(ink, spans[k].first, spans[k].second));
          const GlyphINK& face = theirs[faces[i].name][k];
          const char what[] = {static_cast<char>(letters[k]), 0};
          EXPECT_NEAR(mine.width, face.width, 2 + face.width / 10) << what << ": width";
          EXPECT_NEAR(mine.height, face.height, 2 + face.height / 10) << what << ": height";
          EXPECT_GE(SameCells(mine, face), 26) << what << ": shape";
        }
      }
    }
  }
}

// Each style of an installed family is listed once, and the ids its faces
// had keep drawing them. The font table lists no style twice: no two faces
// of the list have one name or are drawn from files of one name in two
// formats (the Type 1 and OpenType copies of a design). Every id the
// machine's faces had (the pairs below) is still listed under its own name,
// or, where the face it named was a second copy of a style, draws what the
// id of the listed face of that name draws: in a played title, "R a g" set
// in the id is set as in the listed face.
TEST_F(TextGlyphsPLAY, EachInstalledStyleIsListedOnceAndItsIdsKeepTheirFaces) {
  const std::vector<FaceRECORD> faces = EveryInstalledWesternFace();
  ASSERT_GE(faces.size(), 24u) << "DejaVu and Liberation in four styles each, and their Windows names";
  std::map<std::string, const FaceRECORD*> byName, byFile;
  std::map<DWORD, const FaceRECORD*> byId;
  for (const FaceRECORD& f : faces) {
    EXPECT_TRUE(byName.emplace(f.name, &f).second) << f.name << " is listed twice";
    byId.emplace(f.fontId, &f);
    // The Windows names of a face are drawn from its file too: files count
    // once for each face name.
    const std::string stem = fs::path(f.file).stem().string();
    const std::string key = std::string(f.logFont.lfFaceName) + "|" + stem;
    const auto [at, added] = byFile.emplace(key, &f);
    EXPECT_TRUE(added) << f.name << " and " << (added ? "" : at->second->name) << " are both drawn from " << stem;
  }
  // The family a listed name belongs to: the longest face name of the list
  // that starts it.
  auto familyOf = [&](const std::string& name) {
    std::string best;
    for (const FaceRECORD& f : faces) {
      const std::string fam = f.logFont.lfFaceName;
      if (fam.size() > best.size() && name.starts_with(fam) && (name.size() == fam.size() || name[fam.size()] == ' '))
        best = fam;
    }
    return best;
  };
  const struct {
    const char* name;
    DWORD fontId;
  } before[] = {
      {"Arial", 0x9619e00d},
      {"Arial Bold", 0x9789600b},
      {"Arial Bold Italic", 0x97896a8c},
      {"Arial Italic", 0x9619ea8e},
      {"C059 Bold", 0x0a8237dd},
      {"C059 Bold Italic", 0x0a82425a},
      {"C059 Italic", 0x0633c25c},
      {"C059 Italic", 0x07a3425c},
      {"C059 Roman", 0x0633b7da},
      {"C059 Roman", 0x07a337da},
      {"Courier New", 0x5420cf4d},
      {"Courier New Bold", 0x586f4f4b},
      {"Courier New Bold Italic", 0x586f59cc},
      {"Courier New Italic", 0x5420d9ce},
      {"D050000L", 0x9633b7db},
      {"DejaVu Math TeX Gyre", 0xe496525b},
      {"DejaVu Sans", 0x95f6c40e},
      {"DejaVu Sans Bold", 0x98d4200c},
      {"DejaVu Sans Bold Oblique", 0x98d1b78d},
      {"DejaVu Sans ExtraLight", 0x9038c40d},
      {"DejaVu Sans Mono", 0x970a640c},
      {"DejaVu Sans Mono Bold", 0x9878400e},
      {"DejaVu Sans Mono Bold Oblique", 0x9875d78b},
      {"DejaVu Sans Mono Oblique", 0x9706578d},
      {"DejaVu Sans Oblique", 0x95f2b78b},
      {"DejaVu Serif", 0x4600b10b},
      {"DejaVu Serif Bold", 0x48dfb10d},
      {"DejaVu Serif Bold Italic", 0x48dd488e},
      {"DejaVu Serif Italic", 0x45fe488c},
      {"Liberation Mono", 0x5420cf4c},
      {"Liberation Mono Bold", 0x586f4f4e},
      {"Liberation Mono Bold Italic", 0x586f59cb},
      {"Liberation Mono Italic", 0x5420d9cd},
      {"Liberation Sans", 0x9619e00c},
      {"Liberation Sans Bold", 0x9789600e},
      {"Liberation Sans Bold Italic", 0x97896a8b},
      {"Liberation Sans Italic", 0x9619ea8d},
      {"Liberation Serif", 0x05ff0d2d},
      {"Liberation Serif Bold", 0x08ea5b2b},
      {"Liberation Serif Bold Italic", 0x077527ac},
      {"Liberation Serif Italic", 0x048f97ae},
      {"Nimbus Mono PS Bold Italic", 0xeb67f25d},
      {"Nimbus Mono PS Bold", 0xeb67e7dc},
      {"Nimbus Mono PS Italic", 0xe719725b},
      {"Nimbus Mono PS", 0xe71967da},
      {"Nimbus Roman", 0x0633b7dd},
      {"Nimbus Roman Bold", 0x0a8237db},
      {"Nimbus Roman Bold Italic", 0x0a82425c},
      {"Nimbus Roman Italic", 0x0633c25a},
      {"Nimbus Sans", 0x9633b7dc},
      {"Nimbus Sans Bold", 0x9a8237da},
      {"Nimbus Sans Bold Italic", 0x9a82425b},
      {"Nimbus Sans Italic", 0x9633c25d},
      {"Nimbus Sans Narrow", 0x9633b7dd},
      {"Nimbus Sans Narrow Bold", 0x9a8237db},
      {"Nimbus Sans Narrow Bold Oblique", 0x9a82425c},
      {"Nimbus Sans Narrow Oblique", 0x9633c25e},
      {"P052 Bold", 0x0a8237dc},
      {"P052 Bold Italic", 0x0a82425d},
      {"P052 Italic", 0x0633c25b},
      {"P052 Roman", 0x0633b7dc},
      {"P052 Roman", 0x07a337dc},
      {"Standard Symbols PS", 0x0633b7db},
      {"Times New Roman", 0x05ff0d2b},
      {"Times New Roman Bold", 0x08ea5b2d},
      {"Times New Roman Bold Italic", 0x077527ae},
      {"Times New Roman Italic", 0x048f97ac},
      {"URW Bookman Demi", 0x0912b7da},
      {"URW Bookman Demi Italic", 0x0912c25b},
      {"URW Bookman Light", 0x04c437dc},
      {"URW Bookman Light Italic", 0x04c4425d},
      {"URW Gothic", 0x9633b7de},
      {"URW Gothic", 0x9633b7df},
      {"URW Gothic Book Oblique Italic", 0x9633c25a},
      {"URW Gothic Book Oblique Italic", 0x9633c25b},
      {"URW Gothic Demi DemiBold", 0x9912b7dd},
      {"URW Gothic Demi Oblique DemiBold Italic", 0x9912c25b},
      {"Unifont", 0x395ea0ed},
      {"Unifont CSUR", 0x9396c90b},
      {"Unifont Upper", 0x9396c90c},
      {"Unifont-JP", 0x395b40b8},
      {"WenQuanYi Zen Hei", 0x4161501c},
      {"WenQuanYi Zen Hei Mono", 0x416d30db},
      {"WenQuanYi Zen Hei Sharp", 0x41639042},
      {"Z003 Medium Italic", 0x97a3425c},
  };
  struct SHOWN {
    DWORD fontId;
    std::string name;
  };
  std::vector<SHOWN> pairs;  // the old id, then the listed face's
  for (const auto& b : before) {
    if (familyOf(b.name).empty()) continue;  // not installed here
    SCOPED_TRACE(b.name);
    const auto listed = byName.find(b.name);
    ASSERT_NE(listed, byName.end()) << "the style is no longer listed under its name";
    const auto holder = byId.find(b.fontId);
    if (holder != byId.end()) {
      EXPECT_EQ(holder->second->name, b.name) << "the id names another face";
      continue;
    }
    pairs.push_back({b.fontId, std::string(b.name) + " (its old id)"});
    pairs.push_back({listed->second->fontId, b.name});
  }
  if (pairs.empty()) return;
  const std::u16string line = u"R   a   g";
  constexpr int kBig = 40;
  auto box = [](std::size_t i) {
    const int k = static_cast<int>(i);
    return RECT{10 + (k % 2) * 395, 10 + (k / 2) * 60, 10 + (k % 2) * 395 + 385, 10 + (k / 2) * 60 + 56};
  };
  for (std::size_t first = 0; first < pairs.size(); first += 18) {
    const std::size_t last = std::min(pairs.size(), first + 18);
    const GdiSurface image = PlayInFaces(
        pairs, first, last, [&](std::size_t) { return line; }, false, kBig, [&](std::size_t i) { return box(i - first); });
    ASSERT_GT(image.width, 0);
    for (std::size_t i = first; i < last; i += 2) {
      SCOPED_TRACE(pairs[i + 1].name);
      const GlyphINK old = UprightInkOf(image, box(i - first), false), kept = UprightInkOf(image, box(i + 1 - first), false);
      EXPECT_GT(kept.Count(), 0);
      EXPECT_TRUE(old.bits == kept.bits) << "the old id draws another face than the listed one";
    }
  }
}

// A fixed-pitch face keeps its pitch and its slant in the letters it leaves
// to the program's fonts (pinyin letters, Greek, Cyrillic): in every
// installed fixed-pitch face and style, across the page and down it, ō, ǜ, Ω
// and Ж of "o ō o ǜ o Ω o Ж o" fit the cell that the o's of
// "o o o o o o o o o" beside it take, and lean as o does.
TEST_F(TextGlyphsPLAY, FixedPitchFacesKeepPitchAndSlantBeyondTheirLetters) {
  std::vector<FaceRECORD> faces;
  for (const FaceRECORD& f : EveryInstalledWesternFace())
    if ((f.logFont.lfPitchAndFamily & 3) == FIXED_PITCH) faces.push_back(f);
  ASSERT_GE(faces.size(), 8u) << "Liberation Mono and DejaVu Sans Mono in four styles each";
  ASSERT_LE(faces.size(), 16u);
  const std::u16string line = u"o \u014D o \u01DC o \u03A9 o \u0416 o", plain = u"o o o o o o o o o";
  constexpr int kMono = 24;
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "across");
    // Frame 2i holds the line of face i, frame 2i + 1 its plain line: beside
    // it, starting where it starts.
    auto box = [&](std::size_t j) {
      const int k = static_cast<int>(j / 2), plainOne = static_cast<int>(j % 2);
      const int x = 10 + (down ? (k % 8) * 98 : (k % 2) * 395), y = 10 + (down ? (k / 8) * 290 : (k / 2) * 72);
      return down ? RECT{x + 50 - 46 * plainOne, y, x + 94 - 46 * plainOne, y + 285}
                  : RECT{x, y + 36 * plainOne, x + 385, y + 36 * plainOne + 34};
    };
    std::vector<FaceRECORD> twice;
    for (const FaceRECORD& f : faces) twice.insert(twice.end(), 2, f);
    const GdiSurface image = PlayInFaces(
        twice, 0, twice.size(), [&](std::size_t j) { return j % 2 ? plain : line; }, down, kMono, box);
    ASSERT_GT(image.width, 0);
    auto inkOf = [&](std::size_t j) { return UprightInkOf(image, box(j), down); };
    for (std::size_t i = 0; i < faces.size(); ++i) {
      SCOPED_TRACE(faces[i].name);
      const GlyphINK top = inkOf(2 * i), bottom = inkOf(2 * i + 1);
      const auto letters = InkSpans(top, false, 3), os = InkSpans(bottom, false, 3);
      EXPECT_EQ(letters.size(), 9u);
      EXPECT_EQ(os.size(), 9u);
      if (letters.size() != 9u || os.size() != 9u) continue;
      // The x-height band of the line: the rows of its first o.
      int y0 = top.height, y1 = -1;
      for (int y = 0; y < top.height; ++y)
        for (int x = letters[0].first; x < letters[0].second; ++x)
          if (top.At(x, y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
      const LetterLOOK o = LookOf(top, letters[0].first, letters[0].second - 1, y0, y1);
      const bool slanted = o.slant > 0.08;
      const char* what[] = {"o", "ō", "o", "ǜ", "o", "Ω", "o", "Ж", "o"};
      // The face's cell: the pitch of its own o's.
      const double cell = ((os[8].first + os[8].second) - (os[0].first + os[0].second)) / 16.0;
      for (std::size_t k = 1; k < 9; k += 2) {
        const int width = letters[k].second - letters[k].first;
        EXPECT_LE(width, cell + 2) << what[k] << " is wider than the face's cell of " << cell;
        const LetterLOOK look = LookOf(top, letters[k].first, letters[k].second - 1, y0, y1);
        EXPECT_EQ(look.slant > 0.08, slanted) << what[k] << " leans " << look.slant << ", o " << o.slant;
      }
    }
  }
}

// A font id that no installed face has draws its Western letters in the
// face nearest it; the letters that face leaves to the program's fonts
// (pinyin letters, Greek, Cyrillic) keep that face's slant and weight. For
// ids of every combination of serifs, slant, weight and pitch, across the
// page and down it, ō, Ω and Ж of "o ō o Ω o Ж" lean as o does, and ō is as
// heavy as o.
TEST_F(TextGlyphsPLAY, IdsNoFaceHasKeepTheirLettersLookBeyondThem) {
  struct ID {
    DWORD fontId;
    std::string name;
  };
  std::set<DWORD> installed;
  for (const FaceRECORD& f : EveryInstalledWesternFace()) installed.insert(f.fontId);
  std::vector<ID> ids;
  for (const int serif : {2, 11})
    for (const bool bold : {false, true})
      for (const bool slanted : {false, true})
        for (const bool fixed : {false, true}) {
          const BYTE panose[10] = {2, static_cast<BYTE>(serif), static_cast<BYTE>(bold ? 8 : 5),
                                   static_cast<BYTE>(fixed ? 9 : 4), 6, 5, 7, static_cast<BYTE>(slanted ? 9 : 2), 8, 4};
          DWORD id = FontIdFromPanose(panose) + 0x11;
          while (installed.count(id) != 0) ++id;
          ids.push_back({id, std::string(serif == 2 ? "serif" : "sans") + (bold ? " bold" : "") +
                                 (slanted ? " slanted" : "") + (fixed ? " fixed" : "")});
        }
  const std::u16string line = u"o \u014D o \u03A9 o \u0416";
  constexpr int kBig = 36;
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "across");
    auto box = [&](std::size_t i) {
      const int k = static_cast<int>(i);
      return down ? RECT{10 + k * 49, 10, 10 + k * 49 + 46, 400}
                  : RECT{10 + (k % 2) * 395, 10 + (k / 2) * 72, 10 + (k % 2) * 395 + 385, 10 + (k / 2) * 72 + 70};
    };
    const GdiSurface image = PlayInFaces(
        ids, 0, ids.size(), [&](std::size_t) { return line; }, down, kBig, box);
    ASSERT_GT(image.width, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(ids[i].name);
      const std::vector<LetterLOOK> looks = FrameLetterLooks(image, box(i), down, 4, kBig / 5);
      ASSERT_EQ(looks.size(), 6u) << "o ō o Ω o Ж, each its own ink, o as tall as an x-height";
      const bool slanted = looks[0].slant > 0.08;
      const char* what[] = {"o", "ō", "o", "Ω", "o", "Ж"};
      for (std::size_t k : {1, 3, 5})
        EXPECT_EQ(looks[k].slant > 0.08, slanted) << what[k] << " leans " << looks[k].slant << ", o " << looks[0].slant;
      EXPECT_NEAR(looks[1].stroke, looks[0].stroke, looks[0].stroke / 4 + 1) << "ō against o: weight";
    }
  }
}

// Ж and ж of the program's sans face (the Cyrillic letters an installed
// sans face leaves to it) stand on three feet and reach up with three tips,
// as the face draws them, and keep clear of their neighbours: in a line of
// an installed sans face at small and large sizes, across the page and down
// it, each letter is its own ink and the top and bottom rows of Ж and ж ink
// only the feet and tips (no bar joins the feet or the arm to the stem).
TEST_F(TextGlyphsPLAY, ZheStandsOnThreeFeetInSansLines) {
  constexpr DWORD kArial = 0x9619E00D;
  const std::u16string line = u"H\u0416H \u03A9\u0416\u0436";
  const int sizes[] = {16, 24, 40};
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "across");
    auto box = [&](int k) {
      return down ? RECT{10 + k * 70, 10, 10 + k * 70 + 60, 590} : RECT{10, 10 + k * 70, 790, 10 + k * 70 + 60};
    };
    const GdiSurface image = Play(
        [&](PageNODE* page) {
          for (int k = 0; k < 3; ++k) {
            WCHAR code[16];
            const int n = MakeFormatCode(code, 4, static_cast<int>(kArial), 0);
            AddFrameAt(page, box(k), std::vector<std::u16string>{line}, down, sizes[k],
                       std::u16string(reinterpret_cast<const char16_t*>(code), static_cast<std::size_t>(n)));
          }
        },
        800, 600);
    ASSERT_GT(image.width, 0);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(sizes[k]);
      const GlyphINK ink = UprightInkOf(image, box(k), down);
      // Letters: runs of inked columns.
      std::vector<std::pair<int, int>> letters;
      for (int x = 0; x < ink.width; ++x) {
        bool any = false;
        for (int y = 0; y < ink.height && !any; ++y) any = ink.At(x, y);
        if (!any) continue;
        if (letters.empty() || letters.back().second != x) letters.push_back({x, x + 1});
        else letters.back().second = x + 1;
      }
      ASSERT_EQ(letters.size(), 6u) << "H Ж H Ω Ж ж, each its own ink";
      for (const int l : {1, 4, 5}) {
        SCOPED_TRACE(l == 5 ? "ж" : "Ж");
        int top = ink.height, bottom = -1;
        for (int y = 0; y < ink.height; ++y)
          for (int x = letters[l].first; x < letters[l].second; ++x)
            if (ink.At(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        auto inked = [&](int y) {
          int n = 0;
          for (int x = letters[l].first; x < letters[l].second; ++x) n += ink.At(x, y);
          return n;
        };
        // Feet and tips are a few strokes' breadth of the letter's width; a
        // bar along the row would ink most of it.
        const int width = letters[l].second - letters[l].first;
        EXPECT_LT(2 * inked(bottom), width) << "the bottom row holds only the feet";
        EXPECT_LT(2 * inked(top), width) << "the top row holds only the tips";
      }
    }
  }
}

}  // namespace
}  // namespace glyphs_play
