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
