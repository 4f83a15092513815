#include "media/import/NativeFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "media/import/VectorImport.h"
#include "render/ModuleLoader.h"
#include "render/GlyphLookup.h"
#include "render/ScanConverter.h"
#include "render/TextState.h"
#include "text/SystemFontTable.h"

namespace {

// A drawing grows past its step budget: the file is refused.
struct TooLONG {};

}  // namespace

std::int32_t ClampCoord(double v) {
  constexpr double kLimit = 1073741824.0;
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

void VectorTooLong() { throw TooLONG{}; }

void VectorDRAWING::Add(const VectorSTEP& step) {
  if (steps.size() >= kMaxVectorSteps) VectorTooLong();
  steps.push_back(step);
}

void VectorDRAWING::Include(std::int64_t x, std::int64_t y) {
  if (limited) {
    x = std::clamp<std::int64_t>(x, limit.left, limit.right);
    y = std::clamp<std::int64_t>(y, limit.top, limit.bottom);
  }
  const auto cx = static_cast<LONG>(x), cy = static_cast<LONG>(y);
  if (!hasBox) {
    box = RECT{cx, cy, cx, cy};
    hasBox = true;
    return;
  }
  box.left = std::min(box.left, cx);
  box.top = std::min(box.top, cy);
  box.right = std::max(box.right, cx);
  box.bottom = std::max(box.bottom, cy);
}

void VectorDRAWING::Pen(std::int32_t width, std::uint32_t colour) {
  VectorSTEP s{VectorSTEP::kPen, {width, static_cast<std::int32_t>(colour), 0, 0, 0, 0}};
  Add(s);
}

void VectorDRAWING::Move(std::int32_t x, std::int32_t y) { Add(VectorSTEP{VectorSTEP::kMove, {x, y, 0, 0, 0, 0}}); }

void VectorDRAWING::Line(std::int32_t x, std::int32_t y) {
  // The pen's start counts towards the box as well as its end.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->kind == VectorSTEP::kMove || it->kind == VectorSTEP::kLine) {
      Include(it->v[0], it->v[1]);
      break;
    }
    if (it->kind == VectorSTEP::kCurve) {
      Include(it->v[4], it->v[5]);
      break;
    }
  }
  Include(x, y);
  Add(VectorSTEP{VectorSTEP::kLine, {x, y, 0, 0, 0, 0}});
}

void VectorDRAWING::Curve(const POINT p[3]) {
  for (int i = 0; i < 3; ++i) Include(p[i].x, p[i].y);
  Add(VectorSTEP{VectorSTEP::kCurve, {p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y}});
}

void VectorDRAWING::Fill(const std::vector<POINT>& points, const std::vector<std::uint8_t>& pointKinds,
                         std::uint32_t colour, bool evenOdd) {
  if (points.size() < 3 || points.size() != pointKinds.size()) return;
  if (outline.size() + points.size() > kMaxVectorSteps) throw TooLONG{};
  VectorSTEP s{VectorSTEP::kFill, {evenOdd ? 0 : 1, 0, 0, 0, 0, 0}};
  s.first = static_cast<std::uint32_t>(outline.size());
  s.count = static_cast<std::uint32_t>(points.size());
  s.colour = colour;
  for (const POINT& p : points) Include(p.x, p.y);
  outline.insert(outline.end(), points.begin(), points.end());
  kinds.insert(kinds.end(), pointKinds.begin(), pointKinds.end());
  Add(s);
}

void VectorDRAWING::Band(const std::vector<POINT>& points, const std::vector<std::uint8_t>& pointKinds,
                         std::uint32_t colour) {
  const std::size_t at = steps.size();
  Fill(points, pointKinds, colour, false);
  if (steps.size() > at) steps.back().v[1] = 1;
}

void VectorDRAWING::Clip(const RECT& r) {
  Add(VectorSTEP{VectorSTEP::kClip, {r.left, r.top, r.right, r.bottom, 0, 0}});
}

void VectorDRAWING::Unclip() { Add(VectorSTEP{VectorSTEP::kUnclip, {0, 0, 0, 0, 0, 0}}); }

void VectorDRAWING::Picture() { Add(VectorSTEP{VectorSTEP::kPicture, {box.left, box.top, box.right, box.bottom, 0, 0}}); }

void VectorDRAWING::Text(VectorTEXT&& t) {
  if (t.text.empty() || t.face == kNoFontId) return;
  if (texts.size() >= kMaxVectorSteps) throw TooLONG{};
  // The line's extent: its width along the baseline, a descender below and
  // the cap height above.
  const double width = FaceTextWidth(t.face, t.text);
  for (const double x : {0.0, width})
    for (const double y : {-0.3, 1.0})
      Include(ClampCoord(t.map[0] * x + t.map[2] * y + t.map[4]), ClampCoord(t.map[1] * x + t.map[3] * y + t.map[5]));
  VectorSTEP s{VectorSTEP::kText, {0, 0, 0, 0, 0, 0}};
  s.first = static_cast<std::uint32_t>(texts.size());
  texts.push_back(std::move(t));
  Add(s);
}

void VectorDRAWING::PostScript() {
  // y up: the box's top is its largest y.
  Add(VectorSTEP{VectorSTEP::kPostScript, {box.left, box.bottom, box.right, box.top, 0, 0}});
}

int ParseVector(VectorPARSER parser, const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  out = VectorDRAWING{};
  if (!parser || !data) return kReadNotFormat;
  int result;
  try {
    result = parser(data, size, out);
  } catch (const ShortREAD&) {
    result = kReadDamaged;
  } catch (const TooLONG&) {
    result = kReadTooLarge;
  } catch (const std::bad_alloc&) {
    result = kReadNoMemory;
  }
  if (result != 0 && result != kFilterDrawAsRaster) {
    VectorDRAWING empty;
    std::swap(out, empty);
  }
  return result;
}

// ---- text in installed faces ---------------------------------------------------

namespace {

// Text is set at this size (its units per em) in its own space, and an
// installed face's capitals stand this part of the em high.
constexpr double kTextEm = 1000;
constexpr double kCapPerEm = 0.7;
// A character of an installed face is placed by the top of its cell, which
// lies this part of the em above its baseline.
constexpr double kCellTopPerEm = 0.8;
constexpr int kLeftMultiply = 2;

GlyphSPEC FaceSpec(FontID face) {
  GlyphSPEC spec;
  spec.width = spec.height = static_cast<std::int32_t>(kTextEm);
  spec.font = spec.westernFont = face;
  return spec;
}

// A line drawn through the services: the map from the text's own space
// (the em at kTextEm units) is put before the device's transform for the
// line, the characters placed by their advances. The text services set
// glyphs with y down, each hanging from the top of its cell, where the
// line's map takes y up from the baseline: the glyphs' y axis is turned
// over on the way in, and each cell's top placed above the baseline.
void DrawFaceText(const VectorTEXT& t, const FilterSERVICES& s) {
  WorldXFORM saved;
  if (!s.GetTransform(&saved)) return;
  const double g = 1.0 / (kCapPerEm * kTextEm);
  WorldXFORM local;
  local.m11 = static_cast<float>(t.map[0] * g);
  local.m12 = static_cast<float>(t.map[1] * g);
  local.m21 = static_cast<float>(-t.map[2] * g);
  local.m22 = static_cast<float>(-t.map[3] * g);
  local.dx = static_cast<float>(t.map[4]);
  local.dy = static_cast<float>(t.map[5]);
  s.ModifyTransform(&local, kLeftMultiply);
  s.TextStart(static_cast<std::int32_t>(kTextEm), static_cast<std::int32_t>(kTextEm), t.colour);
  s.TextFonts(t.face, t.face);
  const GlyphSPEC spec = FaceSpec(t.face);
  double x = 0;
  for (const char ch : t.text) {
    const std::uint32_t code = static_cast<unsigned char>(ch);
    s.Character(static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(-kCellTopPerEm * kTextEm), code);
    x += GetCharAdvance(code, &spec);
  }
  s.SetTransform(&saved);
}

}  // namespace

FontID InstalledTextFace(TextFACE kind) {
  // The faces titles name, which the platform draws with installed families.
  static const char* const kNames[] = {"Arial", "Times New Roman", "Courier New"};
  const char* name = kNames[static_cast<int>(kind)];
  if (!GlyphHooksInstalled()) return kNoFontId;
  int count = 0;
  const VctFontENTRY* list = RegisteredWesternList(&count);
  for (int i = 0; list && i < count; ++i) {
    const auto* record = static_cast<const WinFontRECORD*>(list[i].record);
    if (list[i].index >= 1024 && record && std::strcmp(record->displayName, name) == 0) return list[i].fontId;
  }
  return kNoFontId;
}

double FaceTextWidth(FontID face, const std::string& text) {
  const GlyphSPEC spec = FaceSpec(face);
  double width = 0;
  for (const char ch : text) width += GetCharAdvance(static_cast<unsigned char>(ch), &spec);
  return width / (kCapPerEm * kTextEm);
}

namespace {

// A band's outline drawn in by half a device pixel all round. The scan
// converter fills every pixel whose centre lies within half a pixel of the
// outline (the pixels its edges run through); drawn in, the outline fills
// the pixels whose centres lie inside the band, as many across as the band
// is wide. A band of one figure of straight sides only; false (nothing
// made) for any other, or one too thin to be drawn in (the fill keeps its
// outline).
bool InsetBand(const POINT* points, const std::uint8_t* kinds, std::int32_t count, const WorldXFORM& m,
               std::vector<POINT>* out) {
  if (count < 3 || kinds[0] != kPtStart) return false;
  for (std::int32_t i = 1; i < count; ++i)
    if (kinds[i] != kPtLine) return false;
  const double a = m.m11, b = m.m12, c = m.m21, d = m.m22, det = a * d - b * c;
  // Flat only when its axes all but meet: a drawing of many units to the
  // pixel (as every drawing shown small is) has a tiny determinant all the
  // same.
  const double axes = std::hypot(a, b) * std::hypot(c, d);
  if (!std::isfinite(det) || !(axes > 0) || std::fabs(det) <= 1e-9 * axes) return false;
  // The corners in device pixels, repeated ones dropped.
  struct DP {
    double x, y;
  };
  std::vector<DP> v;
  for (std::int32_t i = 0; i < count; ++i) {
    const DP p{points[i].x * a + points[i].y * c + m.dx, points[i].x * b + points[i].y * d + m.dy};
    if (v.empty() || std::hypot(p.x - v.back().x, p.y - v.back().y) > 1e-9) v.push_back(p);
  }
  while (v.size() > 1 && std::hypot(v.front().x - v.back().x, v.front().y - v.back().y) <= 1e-9) v.pop_back();
  const std::size_t n = v.size();
  if (n < 3) return false;
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) area += v[i].x * v[(i + 1) % n].y - v[(i + 1) % n].x * v[i].y;
  if (std::fabs(area) < 1e-9) return false;
  // Inward: left of each side for a figure wound clockwise on the screen
  // (y down), right of it otherwise.
  const double inward = area > 0 ? 1 : -1, half = 0.5;
  std::vector<DP> normals(n);
  for (std::size_t i = 0; i < n; ++i) {
    const DP& p = v[i];
    const DP& q = v[(i + 1) % n];
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    normals[i] = DP{-(q.y - p.y) / len * inward, (q.x - p.x) / len * inward};
  }
  std::vector<DP> moved(n);
  for (std::size_t i = 0; i < n; ++i) {
    const DP& n0 = normals[(i + n - 1) % n];
    const DP& n1 = normals[i];
    // Where the two sides meeting at the corner cross once each is moved in:
    // along their normals' sum, no further than four half pixels.
    const double dot = n0.x * n1.x + n0.y * n1.y;
    const double k = std::min(half / std::max(1 + dot, 1e-9), 4 * half / std::max(std::hypot(n0.x + n1.x, n0.y + n1.y), 1e-9));
    moved[i] = DP{v[i].x + (n0.x + n1.x) * k, v[i].y + (n0.y + n1.y) * k};
  }
  // Drawn in past itself (thinner than a pixel somewhere), the band keeps
  // its outline.
  double after = 0;
  for (std::size_t i = 0; i < n; ++i) after += moved[i].x * moved[(i + 1) % n].y - moved[(i + 1) % n].x * moved[i].y;
  if (after * area <= 0 || std::fabs(after) > std::fabs(area)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = moved[i].x - m.dx, y = moved[i].y - m.dy;
    const double u = (x * d - y * c) / det, w = (y * a - x * b) / det;
    if (!std::isfinite(u) || !std::isfinite(w)) return false;
    out->push_back(POINT{ClampCoord(u), ClampCoord(w)});
  }
  return true;
}

}  // namespace

int ReplayDrawing(const VectorDRAWING& d, const FilterSERVICES& s, std::uint8_t* palette) {
  int result = 0;
  for (const VectorSTEP& step : d.steps) {
    switch (step.kind) {
      case VectorSTEP::kPen: s.SetPen(step.v[0], static_cast<std::uint32_t>(step.v[1])); break;
      case VectorSTEP::kMove: s.MoveTo(step.v[0], step.v[1]); break;
      case VectorSTEP::kLine: s.LineTo(step.v[0], step.v[1]); break;
      case VectorSTEP::kCurve: s.CurveTo(step.v[0], step.v[1], step.v[2], step.v[3], step.v[4], step.v[5]); break;
      case VectorSTEP::kFill: {
        const POINT* points = d.outline.data() + step.first;
        const std::uint8_t* kinds = d.kinds.data() + step.first;
        const auto count = static_cast<std::int32_t>(step.count);
        WorldXFORM map;
        std::vector<POINT> inset;
        if (step.v[1] && s.GetTransform(&map) && InsetBand(points, kinds, count, map, &inset)) {
          const std::vector<std::uint8_t> lines = [&] {
            std::vector<std::uint8_t> k(inset.size(), kPtLine);
            k[0] = kPtStart;
            return k;
          }();
          s.FillPoints(inset.data(), lines.data(), static_cast<std::int32_t>(inset.size()), kRopCopy, step.colour,
                       step.v[0]);
        } else {
          s.FillPoints(points, kinds, count, kRopCopy, step.colour, step.v[0]);
        }
        break;
      }
      case VectorSTEP::kClip: {
        const POINT corners[4] = {{step.v[0], step.v[1]}, {step.v[2], step.v[1]}, {step.v[2], step.v[3]},
                                  {step.v[0], step.v[3]}};
        const std::uint8_t kinds[4] = {kPtStart, kPtLine, kPtLine, kPtLine};
        s.PushClip(corners, kinds, 4, 1, nullptr);
        break;
      }
      case VectorSTEP::kUnclip: s.PopClip(); break;
      case VectorSTEP::kPicture:
        PlayFilterMetafile(d.metafile.data(), d.metafile.size(),
                           RECT{step.v[0], step.v[1], step.v[2], step.v[3]});
        break;
      case VectorSTEP::kText:
        if (step.first < d.texts.size()) DrawFaceText(d.texts[step.first], s);
        break;
      case VectorSTEP::kPostScript:
        if (const int r = DrawPostScript(d, RECT{step.v[0], step.v[1], step.v[2], step.v[3]}, s, palette)) result = r;
        break;
    }
  }
  return result;
}

void ArcPoints(double cx, double cy, double r, double start, double sweep, std::vector<POINT>* out) {
  constexpr double kStep = 5.0 * 3.14159265358979323846 / 180.0;
  if (!(std::isfinite(sweep) && std::isfinite(start) && std::isfinite(r))) return;
  sweep = std::clamp(sweep, -2 * 3.14159265358979323846, 2 * 3.14159265358979323846);
  const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / kStep)));
  for (int i = 0; i <= n; ++i) {
    const double a = start + sweep * i / n;
    out->push_back(POINT{ClampCoord(cx + r * std::cos(a)), ClampCoord(cy + r * std::sin(a))});
  }
}

// ---- the stick font -----------------------------------------------------------

namespace {

// The strokes of the printable ASCII characters from the space on. Each
// point is two digits, x (0 to 4) and y (0 to 9: the baseline at 2, the cap
// height at 8, descenders down to 0); "|" starts a new stroke.
const char* const kStickGlyphs[96] = {
    "",                                                   // space
    "28 24|22 23",                                        // !
    "18 17|38 37",                                        // "
    "12 18|32 38|04 44|06 46",                            // #
    "46 37 17 06 15 35 44 33 13 02|21 29",                // $
    "48 02|08 17|33 42",                                  // %
    "42 06 07 18 28 37 36 03 12 22 44",                   // &
    "28 26",                                              // '
    "38 27 23 32",                                        // (
    "18 27 23 12",                                        // )
    "23 27|14 36|16 34",                                  // *
    "23 27|05 45",                                        // +
    "22 11",                                              // ,
    "05 45",                                              // -
    "22 23",                                              // .
    "02 48",                                              // /
    "12 03 07 18 38 47 43 32 12|03 47",                   // 0
    "17 28 22|12 32",                                     // 1
    "07 18 38 47 46 02 42",                               // 2
    "07 18 38 47 46 35 15|35 44 43 32 12 03",             // 3
    "32 38 04 44",                                        // 4
    "48 08 05 35 44 43 32 12 03",                         // 5
    "47 38 18 07 03 12 32 43 44 35 15 04",                // 6
    "08 48 22",                                           // 7
    "15 06 07 18 38 47 46 35 15 04 03 12 32 43 44 35",    // 8
    "03 12 32 43 47 38 18 07 06 15 35 46",                // 9
    "24 25|22 23",                                        // :
    "24 25|22 11",                                        // ;
    "47 05 43",                                           // <
    "04 44|06 46",                                        // =
    "07 45 03",                                           // >
    "07 18 38 47 46 25 24|22 23",                         // ?
    "33 35 15 13 33 42 46 37 17 06 03 12 42",             // @
    "02 28 42|15 35",                                     // A
    "02 08 38 47 46 35 05|35 44 43 32 02",                // B
    "47 38 18 07 03 12 32 43",                            // C
    "02 08 38 47 43 32 02",                               // D
    "42 02 08 48|05 35",                                  // E
    "02 08 48|05 35",                                     // F
    "47 38 18 07 03 12 32 43 45 25",                      // G
    "02 08|42 48|05 45",                                  // H
    "12 32|22 28|18 38",                                  // I
    "48 43 32 12 03",                                     // J
    "02 08|48 04|15 42",                                  // K
    "08 02 42",                                           // L
    "02 08 25 48 42",                                     // M
    "02 08 42 48",                                        // N
    "12 03 07 18 38 47 43 32 12",                         // O
    "02 08 38 47 46 35 05",                               // P
    "12 03 07 18 38 47 43 32 12|23 41",                   // Q
    "02 08 38 47 46 35 05|25 42",                         // R
    "47 38 18 07 06 15 35 44 43 32 12 03",                // S
    "08 48|28 22",                                        // T
    "08 03 12 32 43 48",                                  // U
    "08 22 48",                                           // V
    "08 12 25 32 48",                                     // W
    "02 48|08 42",                                        // X
    "08 25 48|25 22",                                     // Y
    "08 48 02 42",                                        // Z
    "38 28 22 32",                                        // [
    "08 42",                                              // backslash
    "18 28 22 12",                                        // ]
    "06 28 46",                                           // ^
    "01 41",                                              // _
    "18 26",                                              // `
    "16 36 45 42|44 14 03 12 32 43",                      // a
    "08 02|03 12 32 43 45 36 16 05",                      // b
    "45 36 16 05 03 12 32 43",                            // c
    "48 42|43 32 12 03 05 16 36 45",                      // d
    "04 44 45 36 16 05 03 12 32 43",                      // e
    "22 27 38 48|16 36",                                  // f
    "45 36 16 05 04 13 33 44|46 41 30 10 01",             // g
    "08 02|05 16 36 45 42",                               // h
    "26 22|27 28",                                        // i
    "36 31 20 10|37 38",                                  // j
    "08 02|46 03|24 42",                                  // k
    "28 23 32",                                           // l
    "02 06|05 16 25 22|25 36 45 42",                      // m
    "02 06|05 16 36 45 42",                               // n
    "16 05 03 12 32 43 45 36 16",                         // o
    "06 00|05 16 36 45 43 32 12 03",                      // p
    "46 40|45 36 16 05 03 12 32 43",                      // q
    "02 06|04 16 36 45",                                  // r
    "45 36 16 05 14 34 43 32 12 03",                      // s
    "28 23 32 42|16 36",                                  // t
    "06 03 12 32 43|46 42",                               // u
    "06 22 46",                                           // v
    "06 12 24 32 46",                                     // w
    "02 46|06 42",                                        // x
    "06 24|46 21 10",                                     // y
    "06 46 02 42",                                        // z
    "38 28 26 15 24 22 32",                               // {
    "21 29",                                              // |
    "18 28 26 35 24 22 12",                               // }
    "05 16 25 34 45",                                     // ~
    "17 28 37 26 17",                                     // degree sign (in place of DEL)
};

// A character outside the table: an open box.
const char kStickMissing[] = "02 08 48 42 02";

}  // namespace

void StickText(const std::string& text, const std::function<void(const std::vector<DPOINT>&)>& stroke) {
  std::vector<DPOINT> points;
  double x = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const char* glyph = c >= 32 && c < 128 ? kStickGlyphs[c - 32] : kStickMissing;
    points.clear();
    for (const char* p = glyph;; ++p) {
      if (*p == '|' || *p == 0) {
        if (points.size() >= 2) stroke(points);
        points.clear();
        if (*p == 0) break;
        continue;
      }
      if (*p >= '0' && *p <= '9' && p[1] >= '0' && p[1] <= '9') {
        points.push_back(DPOINT{x + (p[0] - '0'), static_cast<double>(p[1] - '0') - 2});
        ++p;
      }
    }
    x += kStickAdvance;
  }
}

bool HatchLines(const std::vector<std::vector<DPOINT>>& rings, double angle, double spacing, DPOINT through,
                std::vector<std::pair<DPOINT, DPOINT>>* out, bool nonzero, std::size_t* tries) {
  if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(angle)) return false;
  // Across the lines is v, along them u.
  const double cs = std::cos(angle), sn = std::sin(angle);
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (const auto& ring : rings)
    for (const DPOINT& p : ring) {
      const double v = -p.x * sn + p.y * cs;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  if (!(hi > lo)) return false;
  // At most 20000 lines, and at most 2^26 edge crossings tried in all.
  std::size_t edges = 0;
  for (const auto& ring : rings) edges += ring.size();
  const double allowed = tries ? std::min(67108864.0, static_cast<double>(*tries)) : 67108864.0;
  const double most = std::min(20000.0, std::max(1.0, allowed / static_cast<double>(std::max<std::size_t>(edges, 1))));
  spacing = std::max(spacing, (hi - lo) / most);
  const double v0 = -through.x * sn + through.y * cs;
  if (!std::isfinite(v0)) return false;
  struct CROSSING {
    double u;
    int dir;
  };
  std::vector<CROSSING> crossings;
  const double first = v0 + std::ceil((lo - v0) / spacing) * spacing;
  const auto lines = static_cast<long>(std::clamp(std::ceil((hi - first) / spacing - 1e-9), 0.0, most + 1));
  if (tries) *tries -= std::min(*tries, static_cast<std::size_t>(lines) * edges);
  for (long k = 0; k < lines; ++k) {
    const double v = first + static_cast<double>(k) * spacing;
    crossings.clear();
    for (const auto& ring : rings) {
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const DPOINT& a = ring[i];
        const DPOINT& b = ring[(i + 1) % ring.size()];
        const double va = -a.x * sn + a.y * cs, vb = -b.x * sn + b.y * cs;
        if ((va <= v) == (vb <= v)) continue;
        const double ua = a.x * cs + a.y * sn, ub = b.x * cs + b.y * sn;
        crossings.push_back(CROSSING{ua + (v - va) / (vb - va) * (ub - ua), vb > va ? 1 : -1});
      }
    }
    std::sort(crossings.begin(), crossings.end(), [](const CROSSING& x, const CROSSING& y) { return x.u < y.u; });
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding += crossings[i].dir;
      const bool inside = nonzero ? winding != 0 : (i % 2) == 0;
      if (!inside || crossings[i + 1].u <= crossings[i].u) continue;
      if (out->size() >= kMaxVectorSteps) return true;
      const double u1 = crossings[i].u, u2 = crossings[i + 1].u;
      out->emplace_back(DPOINT{u1 * cs - v * sn, u1 * sn + v * cs}, DPOINT{u2 * cs - v * sn, u2 * sn + v * cs});
    }
  }
  return true;
}

// ---- the filter records -------------------------------------------------------

namespace {

struct FilterSTATE {
  VectorPARSER parser = nullptr;
  VectorDRAWING drawing;
};

struct NativeFILTER {
  NativeFILTER(const char* name, VectorPARSER parser) : fileName(name) { state.parser = parser; }
  const char* fileName;
  ImportFILTER record;
  FilterSTATE state;
};

FilterSTATE& StateOf(ImportFILTER* self) { return *static_cast<FilterSTATE*>(self->State); }

// The file's bytes through the host's file table, from its start.
bool ReadStream(ImportFILTER* self, std::vector<std::uint8_t>& bytes) {
  const RtlFileTABLE* io = self->Files;
  if (!io || !self->Stream || io->fseek(self->Stream, 0, SEEK_SET) != 0) return false;
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t n = io->fread(chunk, 1, sizeof chunk, self->Stream);
    if (n == 0) break;
    if (bytes.size() + n > kMaxVectorFile) return false;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return true;
}

int FilterOpen(ImportFILTER* self, int, int mode) {
  FilterSTATE& s = StateOf(self);
  s.drawing = VectorDRAWING{};
  std::vector<std::uint8_t> bytes;
  try {
    if (!ReadStream(self, bytes)) return kReadDamaged;
  } catch (const std::bad_alloc&) {
    return kReadNoMemory;
  }
  int result = ParseVector(s.parser, bytes.data(), bytes.size(), s.drawing);
  if (result != 0 && result != kFilterDrawAsRaster) return result;
  // A PostScript program the interpreter cannot draw is a picture that
  // cannot be shown: its description fails, so the placeholder shows.
  if (result == 0 && !s.drawing.postscript.empty() && (mode & 0x10000)) result = CheckPostScript(s.drawing);
  if (result != 0 && result != kFilterDrawAsRaster) {
    s.drawing = VectorDRAWING{};
    return result;
  }
  const VectorDRAWING& d = s.drawing;
  self->X1 = d.box.left;
  self->X2 = d.box.right;
  self->Y1 = d.yUp ? d.box.bottom : d.box.top;
  self->Y2 = d.yUp ? d.box.top : d.box.bottom;
  self->UnitsPerInch = d.unitsPerInch;
  self->Extra1 = d.extra1;
  self->Extra2 = d.extra2;
  return result;
}

int FilterDraw(ImportFILTER* self) {
  return self->Services ? ReplayDrawing(StateOf(self).drawing, *self->Services, self->Palette) : 0;
}

void FilterClose(ImportFILTER* self) {
  VectorDRAWING empty;
  std::swap(StateOf(self).drawing, empty);
}

NativeFILTER g_filters[] = {{"EPS.LDR", ParseEps}, {"DXF.LDR", ParseDxf}, {"HPGL2.LDR", ParseHpgl}};

}  // namespace

void RegisterNativeFilters() {
  for (NativeFILTER& f : g_filters) {
    f.record.Open = FilterOpen;
    f.record.Draw = FilterDraw;
    f.record.Close = FilterClose;
    f.record.State = &f.state;
    RegisterNativeModule(kVectorFilterModuleKind, f.fileName, &f.record);
  }
}
