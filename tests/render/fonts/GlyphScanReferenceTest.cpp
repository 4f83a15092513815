// The glyph scan converter against FreeType's mono renderer: the same
// unhinted outlines of an installed serif face at 12, 24, 96 and 200 pixels,
// bitmap against bitmap. The two sample pixels by different rules (thin
// strokes are kept here, and narrow spans round otherwise), so they agree
// within a share of the inked pixels that shrinks as the glyphs grow.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <string>
#include <vector>

#include "render/GlyphScan.h"

namespace {

constexpr char kSerif[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// An outline in the converter's terms (24.8, y down), gathered through
// FreeType's own walk of the contours: each conic piece becomes a run of one
// control (kind 10) and its end (kind 8).
struct ENGINEPATH {
  std::vector<POINT> points;
  std::vector<BYTE> kinds;
  FT_Pos top = 0;  // 26.6 y of the bitmap's top edge
  void Add(const FT_Vector* v, BYTE kind) {
    points.push_back(POINT{static_cast<LONG>(v->x * 4), static_cast<LONG>((top - v->y) * 4)});
    kinds.push_back(kind);
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  static_cast<ENGINEPATH*>(user)->Add(to, 6);
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  static_cast<ENGINEPATH*>(user)->Add(to, 2);
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* path = static_cast<ENGINEPATH*>(user);
  path->Add(control, 10);
  path->Add(to, 8);
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* path = static_cast<ENGINEPATH*>(user);
  path->Add(c1, 4);
  path->Add(c2, 4);
  path->Add(to, 4);
  return 0;
}

TEST(GlyphScanReference, AgreesWithFreeTypesMonoRendererAtEverySize) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, kSerif, 0, &face), 0) << kSerif;
  const FT_Outline_Funcs walk{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  // Share of inked pixels that may differ, per size (the converter gives
  // about 26%, 12%, 4% and 2% on these glyphs).
  struct SIZE {
    int pixels;
    double share;
  } sizes[] = {{12, 0.32}, {24, 0.16}, {96, 0.06}, {200, 0.04}};
  const GlyphLAYER fill[2] = {{kLayerFill, 0, 0, 0, 0}, GlyphLAYER{}};
  for (const SIZE& size : sizes) {
    SCOPED_TRACE(size.pixels);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size.pixels)), 0);
    long inked = 0, differ = 0;
    for (const char* p = "The quick brown fox jumps over the lazy dog 0123456789 &@%"; *p; ++p) {
      if (*p == ' ') continue;
      ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(*p), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      FT_Outline& outline = face->glyph->outline;
      FT_BBox box;
      FT_Outline_Get_CBox(&outline, &box);
      const FT_Pos left = box.xMin & ~63, bottom = box.yMin & ~63, top = (box.yMax + 63) & ~63;
      const int width = static_cast<int>((((box.xMax + 63) & ~63) - left) >> 6) + 1;
      const int height = static_cast<int>((top - bottom) >> 6) + 1;
      const int rowBytes = (width + 7) / 8;
      FT_Outline_Translate(&outline, -left, -bottom);

      std::vector<BYTE> theirs(static_cast<std::size_t>(rowBytes) * height, 0);
      FT_Bitmap bm;
      std::memset(&bm, 0, sizeof bm);
      bm.rows = static_cast<unsigned>(height);
      bm.width = static_cast<unsigned>(width);
      bm.pitch = rowBytes;
      bm.pixel_mode = FT_PIXEL_MODE_MONO;
      bm.num_grays = 2;
      bm.buffer = theirs.data();
      ASSERT_EQ(FT_Outline_Get_Bitmap(lib, &outline, &bm), 0);

      // FreeType's bitmap ends at the outline's bottom; its top row is the
      // one below the extra row the box was given.
      ENGINEPATH path;
      path.top = top - bottom + 64;
      ASSERT_EQ(FT_Outline_Decompose(&outline, &walk, &path), 0);
      std::vector<BYTE> ours(theirs.size(), 0);
      RasterizeOutline(ours.data(), rowBytes, 0, height, path.points.data(), path.kinds.data(),
                       static_cast<int>(path.points.size()), kFillNonZero, fill);
      for (std::size_t i = 0; i < ours.size(); ++i) {
        inked += __builtin_popcount(theirs[i]);
        differ += __builtin_popcount(theirs[i] ^ ours[i]);
      }
    }
    ASSERT_GT(inked, 0);
    EXPECT_LT(static_cast<double>(differ), size.share * static_cast<double>(inked))
        << differ << " of " << inked << " inked pixels differ";
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

// A face's outline at a size and sub-pixel phase, drawn by FreeType's mono
// renderer and by the converter into bitmaps of the same box.
struct TWODRAWINGS {
  int width = 0, height = 0;
  std::vector<char> ours, theirs;
  bool Ours(int x, int y) const { return ours[static_cast<std::size_t>(y) * width + x] != 0; }
  bool Theirs(int x, int y) const { return theirs[static_cast<std::size_t>(y) * width + x] != 0; }
};

TWODRAWINGS DrawBoth(FT_Library lib, FT_Face face, FT_ULong code, FT_Pos dx, FT_Pos dy) {
  TWODRAWINGS d;
  if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return d;
  FT_Outline& outline = face->glyph->outline;
  FT_Outline_Translate(&outline, dx, dy);
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  const FT_Pos left = (box.xMin & ~63) - 64, bottom = (box.yMin & ~63) - 64, top = ((box.yMax + 63) & ~63) + 64;
  d.width = static_cast<int>((((box.xMax + 63) & ~63) + 64 - left) >> 6);
  d.height = static_cast<int>((top - bottom) >> 6);
  const int rowBytes = (d.width + 7) / 8;
  FT_Outline_Translate(&outline, -left, -bottom);
  std::vector<BYTE> theirs(static_cast<std::size_t>(rowBytes) * d.height, 0), ours(theirs.size(), 0);
  FT_Bitmap bm;
  std::memset(&bm, 0, sizeof bm);
  bm.rows = static_cast<unsigned>(d.height);
  bm.width = static_cast<unsigned>(d.width);
  bm.pitch = rowBytes;
  bm.pixel_mode = FT_PIXEL_MODE_MONO;
  bm.num_grays = 2;
  bm.buffer = theirs.data();
  if (FT_Outline_Get_Bitmap(lib, &outline, &bm) != 0) return TWODRAWINGS{};
  ENGINEPATH path;
  path.top = top - bottom;
  const FT_Outline_Funcs walk{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(&outline, &walk, &path) != 0) return TWODRAWINGS{};
  const GlyphLAYER fill[2] = {{kLayerFill, 0, 0, 0, 0}, GlyphLAYER{}};
  RasterizeOutline(ours.data(), rowBytes, 0, d.height, path.points.data(), path.kinds.data(),
                   static_cast<int>(path.points.size()), kFillNonZero, fill);
  auto unpack = [&](const std::vector<BYTE>& bits) {
    std::vector<char> on(static_cast<std::size_t>(d.width) * d.height);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) on[static_cast<std::size_t>(y) * d.width + x] = (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    return on;
  };
  d.ours = unpack(ours);
  d.theirs = unpack(theirs);
  return d;
}

// Gaps of FreeType's rows (clear pixels between two inked runs) that the
// converter inks whole: two strokes run into one.
int JoinedGaps(const TWODRAWINGS& d) {
  int joined = 0;
  for (int y = 0; y < d.height; ++y) {
    int x = 0;
    while (x < d.width && !d.Theirs(x, y)) ++x;
    while (x < d.width) {
      while (x < d.width && d.Theirs(x, y)) ++x;
      const int from = x;
      while (x < d.width && !d.Theirs(x, y)) ++x;
      if (x >= d.width) break;
      bool whole = true;
      for (int k = from; k < x && whole; ++k) whole = d.Ours(k, y);
      joined += whole;
    }
  }
  return joined;
}

// Letters whose feet, serifs or arms stand less than a pixel apart at small
// sizes keep the gaps between them as the outline leaves them: drawn from the
// same outline as FreeType draws it, in the serif face's four styles and the
// sans face's bold, at 10 to 22 pixels and at four sub-pixel phases each way,
// few drawings fill a gap that FreeType leaves between two strokes (the two
// round a pixel centre lying on an edge apart, and the converter keeps thin
// strokes).
TEST(GlyphScanReference, SmallLettersKeepTheGapsBetweenTheirStrokes) {
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  const char* const faces[] = {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
                               "DejaVuSerif-BoldItalic.ttf", "DejaVuSans-Bold.ttf"};
  const FT_ULong letters[] = {0x436, 0x43A, 0x438, 'k', 'x', 0x445, 0x416, 'K', 'X', 0x43C, 'w', 0x43B, 0x434, 'm', 'n'};
  for (const char* file : faces) {
    SCOPED_TRACE(file);
    const std::string path = std::string("/usr/share/fonts/truetype/dejavu/") + file;
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, path.c_str(), 0, &face), 0) << path;
    int drawings = 0, joining = 0;
    std::string seen;
    for (int pixels = 10; pixels <= 22; ++pixels) {
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)), 0);
      for (const FT_ULong code : letters) {
        for (FT_Pos dx = 0; dx < 64; dx += 16) {
          for (FT_Pos dy = 0; dy < 64; dy += 16) {
            const TWODRAWINGS d = DrawBoth(lib, face, code, dx, dy);
            ASSERT_GT(d.width, 0);
            ++drawings;
            if (JoinedGaps(d) > 0) {
              if (++joining <= 8) seen += " " + std::to_string(code) + "@" + std::to_string(pixels);
            }
          }
        }
      }
    }
    // The converter joins one drawing in seven to seventeen, mostly by a pixel
    // where FreeType and it round a centre on an edge apart.
    EXPECT_LT(joining * 5, drawings) << joining << " of " << drawings << " drawings join two strokes:" << seen;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
}
