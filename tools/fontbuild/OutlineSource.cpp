/*
 * Reads glyphs from one FreeType face in two forms: outlines in em units with y running down, and
 * one-bit pixels ORed into a caller's cell. Open comes first, and the glyph lookups fail while no
 * face is held. Get works in unscaled design units, whereas Render and PixelMetrics set a pixel
 * size on the shared face, so even const methods change FreeType's state. The free functions build
 * and alter contours in the same em coordinates, where the direction of a contour carries meaning.
 */
#include "OutlineSource.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

struct OutlineSource::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // Read only by Render; Get loads its outlines unhinted whatever this says.
  bool hinted = true;
};

OutlineSource::OutlineSource() : impl_(new Impl) { FT_Init_FreeType(&impl_->lib); }

void OutlineSource::SetHinting(bool on) { impl_->hinted = on; }

OutlineSource::~OutlineSource() {
  // The face goes before its library, since FT_Done_FreeType also destroys the faces still open in
  // it.
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->lib) FT_Done_FreeType(impl_->lib);
  delete impl_;
}

bool OutlineSource::Open(const std::string& path, int faceIndex) {
  if (impl_->face) FT_Done_Face(impl_->face);
  // Cleared so that a failed open leaves no pointer to the released face for the destructor to
  // free again.
  impl_->face = nullptr;
  return FT_New_Face(impl_->lib, path.c_str(), faceIndex, &impl_->face) == 0;
}

bool OutlineSource::Has(std::uint32_t code) const {
  return impl_->face && FT_Get_Char_Index(impl_->face, code) != 0;
}

// Succeeds with no contours for a blank glyph such as a space, whose advance still counts. The
// contours are emptied before any check, so a failure never leaves an earlier glyph's shape in
// out.
bool OutlineSource::Get(std::uint32_t code, double baseline, Outline* out) const {
  out->contours.clear();
  FT_Face f = impl_->face;
  if (!f) return false;
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (gi == 0) return false;
  if (FT_Load_Glyph(f, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return false;
  double upem = f->units_per_EM;
  out->advance = f->glyph->advance.x / upem;
  if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  const FT_Outline& ol = f->glyph->outline;
  int start = 0;
  for (int c = 0; c < ol.n_contours; ++c) {
    int end = ol.contours[c];
    Contour ct;
    for (int i = start; i <= end; ++i) {
      OutlinePoint p;
      p.x = ol.points[i].x / upem;
      // Font y runs up from the baseline, so it is subtracted: with baseline 0.8 and 1000 units to
      // the em, y = 700 lands 0.1 em below the cell top.
      p.y = baseline - ol.points[i].y / upem;
      int tag = FT_CURVE_TAG(ol.tags[i]);
      // Cubic outlines are not expected from these faces; their controls are
      // taken as quadratic ones.
      p.onCurve = tag == FT_CURVE_TAG_ON;
      ct.push_back(p);
    }
    if (ct.size() >= 2) out->contours.push_back(ct);
    // FreeType gives each contour's last point, inclusive, so the next contour starts one after
    // it.
    start = end + 1;
  }
  return true;
}

double OutlineSource::Kerning(std::uint32_t left, std::uint32_t right) const {
  FT_Face f = impl_->face;
  if (!f || !FT_HAS_KERNING(f)) return 0;
  FT_Vector k{};
  FT_UInt a = FT_Get_Char_Index(f, left), b = FT_Get_Char_Index(f, right);
  if (!a || !b) return 0;
  if (FT_Get_Kerning(f, a, b, FT_KERNING_UNSCALED, &k) != 0) return 0;
  return k.x / static_cast<double>(f->units_per_EM);
}

void OutlineSource::Panose(std::uint8_t out[10]) const {
  std::fill(out, out + 10, 0);
  if (!impl_->face) return;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(impl_->face, FT_SFNT_OS2));
  if (os2) std::copy(os2->panose, os2->panose + 10, out);
}

std::string OutlineSource::FamilyName() const {
  return impl_->face && impl_->face->family_name ? impl_->face->family_name : "";
}

std::string OutlineSource::StyleName() const {
  return impl_->face && impl_->face->style_name ? impl_->face->style_name : "";
}

// FreeType's metrics are in 1/64 pixel and are rounded up here: 641 gives (641 + 63) >> 6 = 11.
// The descender is negative below the baseline, hence the sign change. A face must be open.
void OutlineSource::PixelMetrics(int ppem, int* asc, int* desc, int* maxAdv) const {
  FT_Face f = impl_->face;
  FT_Set_Pixel_Sizes(f, 0, ppem);
  *asc = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
  *desc = static_cast<int>((-f->size->metrics.descender + 63) >> 6);
  *maxAdv = static_cast<int>((f->size->metrics.max_advance + 63) >> 6);
}

// The caller sizes out to height rows beforehand; bits already set there stay set.
int OutlineSource::Render(std::uint32_t code, int ppem, int width, int height, int baseline, int x0,
                          std::vector<std::uint8_t>& out) const {
  FT_Face f = impl_->face;
  if (!f) return -1;
  FT_UInt gi = FT_Get_Char_Index(f, code);
  if (gi == 0) return -1;
  FT_Set_Pixel_Sizes(f, 0, ppem);
  FT_Int32 load = FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
  if (!impl_->hinted) load |= FT_LOAD_NO_HINTING;
  if (FT_Load_Glyph(f, gi, load) != 0) return -1;
  FT_GlyphSlot g = f->glyph;
  const FT_Bitmap& bm = g->bitmap;
  int stride = (width + 7) / 8;
  // A glyph that the cell can hold is moved into it rather than cut: corner
  // brackets and other marks at the very top or bottom of the em would lose
  // their stroke by a row.
  int top = baseline - g->bitmap_top;
  const int rows = static_cast<int>(bm.rows);
  // Only the vertical position is adjusted: 16 rows in a 16-row cell with top at -1 move to 0. A
  // taller glyph keeps its place and loses the rows outside, as do columns beyond the sides.
  if (rows <= height) top = std::clamp(top, 0, height - rows);
  for (unsigned r = 0; r < bm.rows; ++r) {
    int y = top + static_cast<int>(r);
    if (y < 0 || y >= height) continue;
    // The pitch is signed, so the row number is made signed before multiplying.
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) {
      bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (src[c >> 3] >> (7 - (c & 7))) & 1 : src[c] >= 128;
      if (!on) continue;
      int x = x0 + g->bitmap_left + static_cast<int>(c);
      if (x < 0 || x >= width) continue;
      // The leftmost pixel is the high bit: x = 10 sets 0x20 in the row's second byte.
      out[static_cast<std::size_t>(y) * stride + (x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  }
  return static_cast<int>((g->advance.x + 32) >> 6);
}

Contour CircleContour(double cx, double cy, double r, bool clockwise) {
  // Eight quadratic arcs: on-curve points every 45 degrees, controls between
  // them at r / cos(22.5 degrees).
  Contour c;
  const double pi = 3.14159265358979323846;
  // Tangents at two points 45 degrees apart meet at this distance, so neighbouring arcs join
  // without a corner.
  double rc = r / std::cos(pi / 8);
  for (int i = 0; i < 16; ++i) {
    double a = (clockwise ? 1 : -1) * i * pi / 8;
    double rr = (i & 1) ? rc : r;
    c.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a), (i & 1) == 0});
  }
  return c;
}

Contour RectContour(double x0, double y0, double x1, double y1, bool clockwise) {
  Contour c{{x0, y0, true}, {x1, y0, true}, {x1, y1, true}, {x0, y1, true}};
  // The first point stays in place and only the other three are reversed, which turns the
  // direction round.
  if (!clockwise) std::reverse(c.begin() + 1, c.end());
  return c;
}

void TransformOutline(Outline* o, double sx, double sy, double dx, double dy) {
  for (auto& c : o->contours) {
    for (auto& p : c) {
      p.x = p.x * sx + dx;
      p.y = p.y * sy + dy;
    }
  }
  // The shift dx leaves the advance alone, so a caller that moves a glyph sets its own advance.
  o->advance *= sx;
}

void ReverseContours(Outline* o) {
  for (auto& c : o->contours) std::reverse(c.begin(), c.end());
}

// Shoelace sum over the points, the last joined to the first. Control points count as corners, so
// a curved contour's area is approximate. The unit square (0,0), (1,0), (1,1), (0,1) gives +1, and
// reversed -1.
double ContourArea(const Contour& c) {
  double a = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const auto& p = c[i];
    const auto& q = c[(i + 1) % c.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a / 2;
}
