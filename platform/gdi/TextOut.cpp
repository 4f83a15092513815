/*
 * Draws and measures text in a DC. The output calls check and decode their text and meet in
 * GdiDrawText, which puts it in visual order, lays it out along a baseline and either adds the
 * outlines to an open path or paints. When painting, it fills backgrounds first, then gathers
 * glyphs, underline and strikeout in one coverage canvas, and last puts that canvas on the target.
 * Measuring shares the layout step, but with the logical font, while painting uses the device
 * font.
 */
#include "platform/gdi/TextOut.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/gdi/FontEngine.h"
// After the engine's header, which brings FreeType's own.
#include FT_OUTLINE_H

#include "platform/gdi/Paths.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Transforms.h"
#include "platform/gdi/VisualText.h"
#include "platform/gdi/WideText.h"

namespace {

// The three vectors run in parallel, one entry for each visible character. The glyph pointers are
// borrowed from GdiGetGlyph, so glyphs already fetched must stay where they are while later ones
// are looked up.
struct Layout {
  std::vector<const GdiGlyph*> glyphs;
  std::vector<char32_t> chars;
  std::vector<long long> pen;  // offset of each glyph along the baseline
  long long width = 0;
};

// Spacing added to text laid out without an advance array: the DC's
// character extra after every character and its justification shared out
// among the break characters (spaces), in logical units times `scale`.
struct Spacing {
  int charExtra = 0;
  int justifyExtra = 0;
  int justifyCount = 0;
  // This is 1 for a layout in logical units, and the stretch along the baseline for one in device
  // pixels.
  double scale = 1;
};

Spacing SpacingOf(const GdiDcState& st, double scale) {
  return Spacing{st.charExtra, st.justifyExtra, st.justifyCount, scale};
}

// Places each visible character at the running width, then adds its advance. An advance array
// replaces the font's advance, the character extra and the justification altogether.
Layout LayOut(GdiRealFont& font, const std::vector<GdiTextChar>& chars, const INT* advances, bool rotated,
              const Spacing& spacing) {
  Layout l;
  int breaks = 0;
  auto scaled = [&](long long v) { return std::llround(static_cast<double>(v) * spacing.scale); };
  long long letterPen = 0;
  bool letter = false;
  for (const GdiTextChar& c : chars) {
    if (GdiInvisibleControl(c.ch)) {
      // No ink and no advance of its own; the producer's advance, if any.
      if (advances)
        for (int i = 0; i < c.length; ++i) l.width += advances[c.start + i];
      continue;
    }
    const GdiGlyph& g = GdiGetGlyph(font, c.ch, rotated);
    long long adv = g.advance;
    if (advances) {
      adv = 0;
      // Advances are indexed by position in the stored text, so a character made of two units
      // takes the sum of both entries: 6 and 6 give 12.
      for (int i = 0; i < c.length; ++i) adv += advances[c.start + i];
    } else {
      adv += scaled(spacing.charExtra);
      // Only the first justifyCount spaces are widened. The test also keeps the division below
      // from a zero count, since breaks is never negative.
      if (c.ch == U' ' && breaks < spacing.justifyCount) {
        // The first |remainder| break characters take one unit more.
        const int share = spacing.justifyExtra / spacing.justifyCount;
        // The remainder keeps the sign of justifyExtra. For -7 over 3 breaks the share is -2 and
        // the rest -1, so the spaces take -3, -2 and -2, which add up to -7.
        const int rest = spacing.justifyExtra % spacing.justifyCount;
        adv += scaled(share + (breaks < std::abs(rest) ? (rest < 0 ? -1 : 1) : 0));
        ++breaks;
      }
    }
    l.glyphs.push_back(&g);
    l.chars.push_back(c.ch);
    // A mark over a letter is drawn at that letter's offset, not at the running width: after a
    // letter at 20 with advance 9 the mark still goes to 20. A mark with no letter before it
    // stands as its own base. Its advance counts either way.
    if (!c.overLetter || !letter) {
      letterPen = l.width;
      letter = true;
    }
    l.pen.push_back(c.overLetter ? letterPen : l.width);
    l.width += adv;
  }
  return l;
}

// The outlines of the laid-out glyphs as closed figures of the path, in
// logical coordinates: the baseline starts at (ox, oy) and runs along (c, -s).
void AddOutlines(GdiPath* path, GdiRealFont& font, const Layout& l, double ox, double oy, double c, double s) {
  // FreeType's callbacks are plain function pointers and cannot capture, so everything they need
  // travels in this object through the user pointer.
  struct Sink {
    std::vector<std::vector<POINT>> figures;
    std::vector<std::pair<double, double>> figure;
    double x0 = 0, y0 = 0;  // the glyph's origin
    double c = 1, s = 0;
    // Kept unturned and unscaled, because FreeType passes a curve's control and end points but not
    // its start.
    double cx = 0, cy = 0;  // the current point, outline units
    void Put(double ux, double uy) {
      // Outline units are 26.6 pixels with y up; turned by the escapement.
      const double u = ux / 64.0, v = -uy / 64.0;
      // With c = 1 and s = 0, the outline point (128, 64) gives u = 2 and v = -1, which is two
      // units right of the origin and one above it.
      figure.emplace_back(x0 + u * c + v * s, y0 - u * s + v * c);
      cx = ux;
      cy = uy;
    }
    void Close() {
      // Fewer than three points enclose no area and are dropped. The clamp on doubles comes before
      // llround, whose result is unspecified for values outside long long.
      if (figure.size() >= 3) {
        std::vector<POINT> pts;
        for (const auto& [x, y] : figure)
          pts.push_back(POINT{GdiClampCoord(std::llround(std::clamp(x, -1e12, 1e12))),
                              GdiClampCoord(std::llround(std::clamp(y, -1e12, 1e12)))});
        figures.push_back(std::move(pts));
      }
      figure.clear();
    }
  } sink;
  sink.c = c;
  sink.s = s;
  FT_Outline_Funcs funcs{};
  // A new contour ends the one before it. On the first contour of a glyph there is nothing
  // gathered yet and Close adds no figure.
  funcs.move_to = [](const FT_Vector* to, void* user) {
    auto* k = static_cast<Sink*>(user);
    k->Close();
    k->Put(to->x, to->y);
    return 0;
  };
  funcs.line_to = [](const FT_Vector* to, void* user) {
    static_cast<Sink*>(user)->Put(to->x, to->y);
    return 0;
  };
  funcs.conic_to = [](const FT_Vector* ctl, const FT_Vector* to, void* user) {
    auto* k = static_cast<Sink*>(user);
    // The start is saved first, since each Put overwrites cx and cy. The curve becomes 8 chords,
    // and the last has t = 1, so it ends exactly on the given point.
    const double x0 = k->cx, y0 = k->cy;
    for (int i = 1; i <= 8; ++i) {
      const double t = i / 8.0, u = 1 - t;
      k->Put(u * u * x0 + 2 * u * t * ctl->x + t * t * to->x, u * u * y0 + 2 * u * t * ctl->y + t * t * to->y);
    }
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* k = static_cast<Sink*>(user);
    const double x0 = k->cx, y0 = k->cy;
    for (int i = 1; i <= 12; ++i) {
      const double t = i / 12.0, u = 1 - t;
      // The weights of the four points sum to 1; halfway, at i = 6, they are 0.125, 0.375, 0.375
      // and 0.125.
      const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
      k->Put(a * x0 + b * c1->x + d * c2->x + e * to->x, a * y0 + b * c1->y + d * c2->y + e * to->y);
    }
    return 0;
  };
  for (std::size_t i = 0; i < l.chars.size(); ++i) {
    FT_Face ft = GdiLoadOutline(font, l.chars[i], false);
    // A character without an outline adds no figure, but the glyphs after it keep their place
    // because the pen offsets are already fixed.
    if (!ft) continue;
    const double p = static_cast<double>(l.pen[i]);
    sink.x0 = ox + p * c;
    sink.y0 = oy - p * s;
    // The outline is taken apart at once, because FreeType reuses a face's glyph slot for the next
    // glyph loaded.
    FT_Outline_Decompose(&ft->glyph->outline, &funcs, &sink);
    // FreeType has no callback for the end of a contour, so the glyph's last one is closed here.
    sink.Close();
  }
  for (const auto& f : sink.figures) GdiPathFigure(path, f.data(), f.size(), true);
}

// Coverage of the whole text in device pixels, 0..255.
struct Canvas {
  RECT box{0, 0, 0, 0};
  std::vector<std::uint8_t> cov;
  int Width() const { return box.right - box.left; }
  // There is no range check: callers must clip to box first.
  std::uint8_t& At(int x, int y) {
    return cov[static_cast<std::size_t>(y - box.top) * Width() + (x - box.left)];
  }
};

// The pixels whose centres lie in a rectangle of the text's own frame: u
// along the baseline from the origin, v down from it.
template <typename Fn>
void ForFrameRect(double ox, double oy, double c, double s, double u0, double u1, double v0,
                  double v1, const RECT& limit, Fn fn) {
  double xs[4], ys[4];
  // The four corners are turned into device space only to find the bounding box to walk; the exact
  // test is made for each pixel below.
  double us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    xs[i] = ox + us[i] * c + vs[i] * s;
    ys[i] = oy - us[i] * s + vs[i] * c;
  }
  int left = std::max<long>(limit.left, std::lround(std::floor(*std::min_element(xs, xs + 4))));
  int right = std::min<long>(limit.right, std::lround(std::ceil(*std::max_element(xs, xs + 4))));
  int top = std::max<long>(limit.top, std::lround(std::floor(*std::min_element(ys, ys + 4))));
  int bottom = std::min<long>(limit.bottom, std::lround(std::ceil(*std::max_element(ys, ys + 4))));
  // Rows run downwards and pixels left to right. The background code in GdiDrawText needs this
  // order to build its spans.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
      // Turns the pixel centre back into the text's frame. The bounds are half-open, so two
      // rectangles that touch share no pixel.
      double u = dx * c - dy * s, v = dx * s + dy * c;
      if (u >= u0 && u < u1 && v >= v0 && v < v1) fn(x, y);
    }
  }
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Every empty result becomes the same zero rectangle, so a caller need compare only left with
  // right to see that nothing is left.
  if (r.left >= r.right || r.top >= r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}

void Fill(HDC__* dc, const RECT& r, COLORREF colour, const RegionData* area) {
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return;
  BrushPattern pattern = GdiSolidPattern(dc, colour, target);
  RasterJob job;
  // 0xF0 is the index whose result is the pattern alone, so the old pixels do not matter. The job
  // points at the local pattern, which lives until GdiRaster returns.
  job.rop = 0xF0;
  job.pattern = &pattern;
  job.area = area;
  GdiRaster(dc, r, job);
}

}  // namespace

// Here length counts units of the stored text, which is also the number of entries in advances,
// not the number of decoded characters. The path branch returns before anything is painted.
BOOL GdiDrawText(HDC hdc, int x, int y, UINT options, const RECT* rect, const std::vector<GdiTextChar>& stored,
                 int length, const INT* advances) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || length < 0) return FALSE;
  // Right-to-left text is laid out in the order it is read, each glyph
  // taking the advance of the characters it shows.
  std::vector<GdiTextChar> visual;
  const GdiDcState& st = dc->state;
  const UINT reading = (st.textAlign & TA_RTLREADING) ? ETO_RTLREADING : 0;
  // The reference may point into visual, which must therefore live as long as text is used.
  const std::vector<GdiTextChar>& text = GdiVisualText(stored, options | reading, &visual) ? visual : stored;
  const bool updateCp = (st.textAlign & TA_UPDATECP) != 0;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8), so
  // each serves as the mask of its group. The results must be compared for equality, not tested as
  // bits.
  UINT horiz = st.textAlign & TA_CENTER, vert = st.textAlign & TA_BASELINE;
  if (GdiPath* path = GdiRecordingPath(dc)) {
    // Inside a path bracket the glyphs' outlines join the path (logical
    // coordinates, the logical font) and nothing is drawn.
    GdiRealFont* logical = GdiDcFont(dc);
    if (!logical) return FALSE;
    // With TA_UPDATECP the current position is the reference point and the arguments x and y are
    // ignored.
    const POINT at = updateCp ? st.pos : POINT{x, y};
    Layout l = LayOut(*logical, text, advances, false, SpacingOf(st, 1));
    const double c = logical->cosA, s = logical->sinA, w = static_cast<double>(l.width);
    // These offsets lead from the reference point to the baseline's start, in the text's own
    // frame. A centred width of 101 gives -50; top alignment puts the baseline one ascent further
    // down.
    const double du = horiz == TA_RIGHT ? -w : (horiz == TA_CENTER ? -std::floor(w / 2) : 0);
    const double dv = vert == TA_TOP ? logical->ascent : (vert == TA_BOTTOM ? -logical->descent : 0);
    AddOutlines(path, *logical, l, at.x + du * c + dv * s, at.y - du * s + dv * c, c, s);
    if (updateCp) {
      // The position moves to the far end of the text: backwards for right-aligned text, not at
      // all for centred text.
      const double step = horiz == TA_RIGHT ? -w : (horiz == TA_CENTER ? 0 : w);
      dc->state.pos.x = GdiClampCoord(dc->state.pos.x + std::llround(step * c));
      dc->state.pos.y = GdiClampCoord(dc->state.pos.y - std::llround(step * s));
    }
    return TRUE;
  }
  std::optional<RegionData> clipArea;
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    POINT a = GdiToDevice(dc, rect->left, rect->top);
    POINT b = GdiToDevice(dc, rect->right, rect->bottom);
    // The mapping can flip an axis, so the corners are sorted again in device space.
    RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    if (options & ETO_OPAQUE) Fill(dc, r, st.bkColour, nullptr);
    if (options & ETO_CLIPPED) clipArea = RegionData::FromRect(r.left, r.top, r.right, r.bottom);
  }
  GdiRealFont* font = GdiDcDeviceFont(dc);
  if (!font) return FALSE;
  // This comes after the opaque fill, so an empty string still paints its rectangle.
  if (length == 0) return TRUE;

  POINT ref = updateCp ? GdiToDevice(dc, st.pos.x, st.pos.y) : GdiToDevice(dc, x, y);
  // Advances and spacing are logical lengths along the baseline, which the
  // logical font's escapement turns: under a mapping that stretches one
  // axis more than the other a turned baseline takes both scales.
  double along = 1.0;
  if (GdiDcMaps(dc)) {
    const GdiRealFont* logical = GdiDcFont(dc);
    // The sine is negated because y grows downwards while the escapement turns the text upwards.
    along = logical ? GdiDcLinear(dc).Length(logical->cosA, -logical->sinA) : GdiDcLinear(dc).Length(1, 0);
  }
  // Declared outside the branch because advances is pointed at its storage and read later by the
  // layout.
  std::vector<INT> deviceAdvances;
  if (advances && along != 1.0) {
    // Each advance is rounded on its own: with a scale of 1.5, two advances of 5 become 8 and 8,
    // so the text is 16 wide, not 15.
    for (int i = 0; i < length; ++i)
      deviceAdvances.push_back(static_cast<INT>(std::clamp(std::llround(advances[i] * along), -(1LL << 28), 1LL << 28)));
    advances = deviceAdvances.data();
  }
  Layout l = LayOut(*font, text, advances, true, SpacingOf(st, along));
  const double c = font->cosA, s = font->sinA;
  const double w = static_cast<double>(l.width);
  double du = 0, dv = 0;
  if (horiz == TA_RIGHT) du = -w;
  else if (horiz == TA_CENTER) du = -std::floor(w / 2);
  if (vert == TA_TOP) dv = font->ascent;
  else if (vert == TA_BOTTOM) dv = -font->descent;
  // The baseline's start in device pixels.
  const double ox = ref.x + du * c + dv * s;
  // For an unturned font, a reference of (100, 50), right and top alignment, width 40 and ascent
  // 12, the baseline starts at (60, 62).
  const double oy = ref.y - du * s + dv * c;

  RECT limit = GdiDcClipBox(dc);
  // The clip area is a single rectangle, so its box stands for all of it.
  if (clipArea) limit = Intersect(limit, clipArea->Box());

  // The background must go down before the glyphs, which are blended with or laid over what is
  // there.
  if (st.bkMode == OPAQUE && w > 0) {
    if (font->escapement == 0) {
      long left = std::lround(ox), top = std::lround(oy) - font->ascent;
      RECT cell{static_cast<LONG>(left), static_cast<LONG>(top),
                GdiClampCoord(left + l.width), static_cast<LONG>(top + font->ascent + font->descent)};
      Fill(dc, cell, st.bkColour, clipArea ? &*clipArea : nullptr);
    } else {
      // A turned cell is no device rectangle, so it is built as a region, one row at a time.
      // INT32_MIN in lastY means that no row has been started.
      RegionData::Builder rows;
      int lastY = INT32_MIN;
      std::vector<int> xs;
      ForFrameRect(ox, oy, c, s, 0, w, -font->ascent, font->descent, limit, [&](int px, int py) {
        if (py != lastY) {
          if (lastY != INT32_MIN) rows.AddRow(lastY, xs);
          xs.clear();
          lastY = py;
        }
        // Neighbouring pixels grow the last span: 4, 5 and 6 end as the one pair 4, 7.
        if (!xs.empty() && xs.back() == px) xs.back() = px + 1;
        else xs.insert(xs.end(), {px, px + 1});
      });
      // A row is handed over only when the next one begins, so the last one is still pending here.
      if (lastY != INT32_MIN) rows.AddRow(lastY, xs);
      RegionData cellArea = rows.Finish();
      if (clipArea) cellArea = RegionData::Combine(cellArea, *clipArea, RegionData::Op::And);
      Fill(dc, cellArea.Box(), st.bkColour, &cellArea);
    }
  }

  // Glyph placements and the box they cover.
  struct Place {
    const GdiGlyph* g;
    char32_t ch;
    // The top-left corner of the glyph's bitmap in device pixels, not its pen position.
    int x, y;
  };
  std::vector<Place> places;
  // The box starts inside out, so the first call of grow sets all four sides, and left stays above
  // right if nothing is placed.
  RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  auto grow = [&](long l0, long t0, long r0, long b0) {
    box.left = std::min<long>(box.left, l0);
    box.top = std::min<long>(box.top, t0);
    box.right = std::max<long>(box.right, r0);
    box.bottom = std::max<long>(box.bottom, b0);
  };
  for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
    const GdiGlyph* g = l.glyphs[i];
    double p = static_cast<double>(l.pen[i]);
    // Each glyph is rounded from the unrounded baseline start, so rounding errors do not add up
    // along the text.
    long px = std::lround(ox + p * c), py = std::lround(oy - p * s);
    // Blank glyphs such as a space need no placement; their advance is already in the pen offsets.
    if (g->width <= 0 || g->height <= 0) continue;
    long gx = px + g->left, gy = py - g->top;
    if (gx > kGdiCoordLimit || gy > kGdiCoordLimit || gx < -kGdiCoordLimit || gy < -kGdiCoordLimit)
      continue;
    places.push_back({g, l.chars[i], static_cast<int>(gx), static_cast<int>(gy)});
    grow(gx, gy, gx + g->width, gy + g->height);
  }
  struct Line {
    double v0, v1;
  };
  std::vector<Line> lines;
  // Font positions count upwards from the baseline and v counts downwards, hence the minus sign: a
  // position of -2 with size 1 covers v from 2 to 3.
  if (font->desc.lfUnderline)
    lines.push_back({-static_cast<double>(font->underlinePos),
                     -static_cast<double>(font->underlinePos) + font->underlineSize});
  if (font->desc.lfStrikeOut)
    lines.push_back({-static_cast<double>(font->strikePos),
                     -static_cast<double>(font->strikePos) + font->strikeSize});
  for (const Line& ln : lines) {
    if (w <= 0) break;
    double xs[4], ys[4];
    const double us[4] = {0, w, w, 0}, vs[4] = {ln.v0, ln.v0, ln.v1, ln.v1};
    for (int i = 0; i < 4; ++i) {
      xs[i] = ox + us[i] * c + vs[i] * s;
      ys[i] = oy - us[i] * s + vs[i] * c;
    }
    auto lo = [](const double* v) {
      return static_cast<long>(std::max(-1e9, std::floor(*std::min_element(v, v + 4))));
    };
    auto hi = [](const double* v) {
      return static_cast<long>(std::min(1e9, std::ceil(*std::max_element(v, v + 4))));
    };
    long l0 = std::max<long>(lo(xs), limit.left), t0 = std::max<long>(lo(ys), limit.top);
    long r0 = std::min<long>(hi(xs), limit.right), b0 = std::min<long>(hi(ys), limit.bottom);
    // The rules enlarge the box on their own account, so underlined spaces show a line although
    // they place no glyph.
    if (l0 < r0 && t0 < b0) grow(l0, t0, r0, b0);
  }

  Canvas canvas;
  // Cutting the box to the limit ties the canvas size to the visible part, however long the text
  // is.
  canvas.box = box.left < box.right ? Intersect(box, limit) : RECT{0, 0, 0, 0};
  if (canvas.box.right > canvas.box.left) {
    canvas.cov.assign(static_cast<std::size_t>(canvas.Width()) *
                          (canvas.box.bottom - canvas.box.top),
                      0);
    for (const Place& p : places) {
      RECT r = Intersect(RECT{p.x, p.y, p.x + p.g->width, p.y + p.g->height}, canvas.box);
      if (p.g->fromOutline) {
        // Rendered over the part of the device drawn on, never whole.
        if (r.left < r.right) GdiGlyphCoverage(*font, p.ch, true, *p.g, p.x, p.y, canvas.box, canvas.cov.data());
        continue;
      }
      for (int yy = r.top; yy < r.bottom; ++yy) {
        for (int xx = r.left; xx < r.right; ++xx) {
          std::uint8_t v =
              p.g->coverage[static_cast<std::size_t>(yy - p.y) * p.g->width + (xx - p.x)];
          std::uint8_t& d = canvas.At(xx, yy);
          // Where glyphs overlap the stronger coverage wins, so a faint edge does not thin its
          // neighbour and no sum can pass 255.
          d = std::max(d, v);
        }
      }
    }
    for (const Line& ln : lines) {
      // Passing the canvas box as the limit keeps every At call in range.
      ForFrameRect(ox, oy, c, s, 0, w, ln.v0, ln.v1, canvas.box,
                   [&](int px, int py) { canvas.At(px, py) = 255; });
    }
    PixelView target = GdiDcTarget(dc);
    if (target.Valid()) {
      const RegionData& clip = GdiDcClip(dc);
      // Blending needs both a grey font and a target of at least 16 bits a pixel; otherwise
      // coverage is cut at 128 into whole pixels.
      if (font->grey && target.bpp >= 16) {
        std::uint32_t fg = GdiResolveColour(dc, st.textColour);
        for (int yy = canvas.box.top; yy < canvas.box.bottom; ++yy) {
          for (int xx = canvas.box.left; xx < canvas.box.right; ++xx) {
            unsigned a = canvas.At(xx, yy);
            // This branch writes to the target itself instead of through GdiRaster, so it has to
            // test the DC's clip and the clip rectangle here.
            if (!a || !clip.Contains(xx, yy) || (clipArea && !clipArea->Contains(xx, yy)))
              continue;
            std::uint32_t bg = target.ToRgb(target.Get(xx, yy));
            std::uint32_t out = 0;
            for (int sh = 0; sh <= 16; sh += 8) {
              unsigned f = (fg >> sh) & 0xFF, b = (bg >> sh) & 0xFF;
              // Adding 127 rounds to the nearest value. Text 200 over background 100 at coverage
              // 64 gives (12800 + 19100 + 127) / 255 = 125; full coverage gives the text colour
              // exactly.
              out |= static_cast<std::uint32_t>((f * a + b * (255 - a) + 127) / 255) << sh;
            }
            target.Set(xx, yy, target.FromRgb(out));
          }
        }
      } else {
        // Whole-pixel text goes through the raster layer as a mask.
        PixelView mask;
        int mw = canvas.Width(), mh = canvas.box.bottom - canvas.box.top;
        // One bit a pixel, with rows padded to whole bytes: a width of 13 takes 2 bytes.
        std::vector<std::uint8_t> bits(static_cast<std::size_t>((mw + 7) / 8) * mh, 0);
        mask.bits = bits.data();
        mask.stride = (mw + 7) / 8;
        mask.width = mw;
        mask.height = mh;
        mask.bpp = 1;
        for (int yy = 0; yy < mh; ++yy)
          for (int xx = 0; xx < mw; ++xx)
            if (canvas.cov[static_cast<std::size_t>(yy) * mw + xx] >= 128)
              mask.Set(xx, yy, 1);
        BrushPattern pattern = GdiSolidPattern(dc, st.textColour, target);
        RasterJob job;
        job.rop = 0xF0;
        // 0xAA is the index that yields the destination, so pixels outside the mask keep their
        // value.
        job.backRop = 0xAA;
        job.pattern = &pattern;
        job.mask = &mask;
        // The mask starts at the canvas corner: with left at 30, device column 30 is mask column
        // 0.
        job.maskDX = -canvas.box.left;
        job.maskDY = -canvas.box.top;
        job.area = clipArea ? &*clipArea : nullptr;
        GdiRaster(dc, canvas.box, job);
      }
    }
  }

  if (updateCp) {
    long step = horiz == TA_RIGHT ? -l.width : (horiz == TA_CENTER ? 0 : l.width);
    if (GdiDcMaps(dc)) {
      // The step is in device pixels: the new position is the device point
      // it reaches, taken back to logical coordinates.
      dc->state.pos = GdiMapToLogical(dc, GdiClampCoord(ref.x + std::llround(step * c)),
                                      GdiClampCoord(ref.y - std::llround(step * s)));
    } else {
      // Without a mapping, logical and device units agree and the step is added directly.
      dc->state.pos.x = GdiClampCoord(dc->state.pos.x + std::llround(step * c));
      dc->state.pos.y = GdiClampCoord(dc->state.pos.y - std::llround(step * s));
    }
  }
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  // Null text is accepted only together with a length of zero.
  if (length < 0 || (length > 0 && !text)) return FALSE;
  return GdiDrawText(dc, x, y, 0, nullptr, GdiDecodeText(text, length), length, nullptr);
}

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* advances) {
  // The bound keeps the conversion to int from turning negative.
  if (length > 0x7FFFFFFF || (length > 0 && !text)) return FALSE;
  const int n = static_cast<int>(length);
  return GdiDrawText(dc, x, y, options, rect, GdiDecodeText(text, n), n, advances);
}

BOOL PolyTextOutA(HDC dc, const POLYTEXTA* texts, int count) {
  if (count < 0 || (!texts && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTA& t = texts[i];
    // The rectangle is passed every time, but it takes effect only if the entry's flags ask for
    // filling or clipping. The first failure ends the loop, and strings already drawn stay.
    if (!ExtTextOutA(dc, t.x, t.y, t.uiFlags, &t.rcl, t.lpstr, t.n, t.pdx)) return FALSE;
  }
  return TRUE;
}

namespace {

// The size is that of the unturned text: the width runs along the baseline and the height is
// ascent plus descent, whatever the escapement. An empty list of characters gives width 0 and the
// full height.
BOOL MeasureText(HDC hdc, const std::vector<GdiTextChar>& chars, LPSIZE size) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !size) return FALSE;
  GdiRealFont* font = GdiDcFont(dc);
  if (!font) return FALSE;
  // Measured as drawn: joined Arabic letters take their joined forms' widths.
  std::vector<GdiTextChar> visual;
  Layout l = LayOut(*font, GdiVisualText(chars, 0, &visual) ? visual : chars, nullptr, false, SpacingOf(dc->state, 1));
  size->cx = GdiClampCoord(l.width);
  size->cy = font->ascent + font->descent;
  return TRUE;
}

}  // namespace

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  if (length < 0 || (length > 0 && !text)) return FALSE;
  return MeasureText(hdc, GdiDecodeText(text, length), size);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, LPSIZE size) {
  if (length < 0 || (length > 0 && !text)) return FALSE;
  return MeasureText(hdc, GdiDecodeWideText(text, static_cast<UINT>(length)), size);
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size) {
  return GetTextExtentPoint32A(dc, text, length, size);
}
