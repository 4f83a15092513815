// The DXF filter: the drawing entities of the ENTITIES section and the
// blocks they insert, read from the text form or the binary form of the
// format. The drawing is collected in its own coordinates and handed over
// moved to its extents and scaled to fill a fixed span of filter units,
// with a whole number of filter units per inch for the drawing's unit; the
// y axis points up.
//
// What CAD programs write, and what of it is drawn:
//   LINE, ARC, CIRCLE, ELLIPSE   hairlines
//   LWPOLYLINE, POLYLINE         hairlines through their vertices, bulged
//                                segments as arcs, closed ones closed
//                                whatever their vertex count; widths
//                                (constant 43, start and end 40/41 of the
//                                entity and of each vertex) as filled bands
//                                narrowing along each segment, mitred
//                                where segments meet; meshes are not drawn
//   SOLID, TRACE                 filled quadrilaterals (corners 1, 2, 4, 3)
//   3DFACE                       outlines
//   POINT                        in the header's point style: $PDMODE 0 a
//                                pixel, 1 nothing, 2 a plus, 3 a cross, 4 a
//                                tick up, with 32 a circle and 64 a square
//                                round it; $PDSIZE 0 a twentieth of the
//                                drawing's height, more that many units,
//                                less that percentage of the height (the
//                                point's angle 50 is not applied)
//   SPLINE                       from control points and knots, or through
//                                fit points
//   TEXT, ATTRIB                 in an installed face (or the stick font),
//                                with the width factor and slant of the text
//                                or of its text style (STYLE table); the
//                                style's font is not applied
//   MTEXT                        likewise, with its style's width factor
//                                and slant, its lines wrapped; formatting
//                                codes and the style's font are not applied
//   HATCH                        solid, or its pattern lines drawn solid
//   INSERT, DIMENSION            their blocks (arrays too; a dimension is
//                                the block it names)
//   LEADER                       its path, and with 71 a filled arrowhead
//                                on the first vertex (whatever arrowhead
//                                block the style names, none for the
//                                empty "_None"), its dimension
//                                style's size 41 times its scale 40, else
//                                $DIMASZ times $DIMSCALE, else 0.18 (2.5 in
//                                a metric drawing)
//   colour                       index 62 or true colour 420 of the entity;
//                                by layer (256, the layer's 62 and 420), by
//                                block (0, the inserting entity's)
//   layers off or frozen         not drawn (negative colour, flag 1)
//   invisible (60)               not drawn
//   lineweight 370               as a band of that width at the drawing's
//                                scale (by layer, by block; the default
//                                and 0 hairlines), as polyline widths are
//                                drawn; text keeps its strokes
//   linetypes                    the LTYPE table's dashes, gaps and dots
//                                (49; the shape or text an element carries,
//                                74, is not drawn); the entity's own (6),
//                                by layer, by block;
//                                scaled by $LTSCALE and the entity's 48;
//                                along lines, arcs, circles, ellipses,
//                                splines, leaders, 3D face edges and
//                                polylines (bulges too, widths and
//                                lineweights broken with them), starting
//                                again at each polyline vertex unless flag
//                                128 runs the pattern on; a pattern that
//                                starts with a dash is fitted to start and
//                                end each line, curve and segment with a
//                                dash (shorter than the pattern: solid);
//                                a pattern shorter
//                                than two pixels of the drawing seen whole
//                                across 1024 draws solid, as do lines past
//                                a bound of dashes; text and hatches solid
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "media/import/NativeFilter.h"
#include "render/ScanConverter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Lines are hairlines: the device's thinnest line (a negative width), one
// device pixel whatever the units and the scale.
constexpr std::int32_t kThinPen = -1;
// The drawing's larger side becomes at most this many filter units: fine
// enough for any size it is shown at, far inside what the device's
// coordinates hold.
constexpr double kDrawingSpan = 268435456.0;  // 2^28
constexpr double kMostUnitsPerInch = 1073741824.0;

// The length of a drawing unit in inches, by the header's $INSUNITS code:
// 0 unitless (taken as inches), 1 inches, 2 feet, 3 miles, 4 millimetres,
// 5 centimetres, 6 metres, 7 kilometres, 8 microinches, 9 mils, 10 yards,
// 11 angstroms, 12 nanometres, 13 micrometres, 14 decimetres, 15
// decametres, 16 hectometres, 17 gigametres, 18 astronomical units, 19
// light years, 20 parsecs. Other codes count as unitless.
double InchesPerUnit(int code) {
  constexpr double kMetre = 1 / 0.0254;
  static const double kInches[21] = {1,
                                     1,
                                     12,
                                     63360,
                                     kMetre / 1000,
                                     kMetre / 100,
                                     kMetre,
                                     kMetre * 1000,
                                     1e-6,
                                     1e-3,
                                     36,
                                     kMetre * 1e-10,
                                     kMetre * 1e-9,
                                     kMetre * 1e-6,
                                     kMetre / 10,
                                     kMetre * 10,
                                     kMetre * 100,
                                     kMetre * 1e9,
                                     kMetre * 149597870700.0,
                                     kMetre * 9460730472580800.0,
                                     kMetre * 30856775814913673.0};
  return code >= 0 && code <= 20 ? kInches[code] : 1;
}
// Blocks inside blocks, block instances and entities drawn in all.
constexpr int kMaxNesting = 16;
constexpr std::size_t kMaxInstances = 1u << 18;
constexpr std::size_t kMaxDrawn = 1u << 20;
// The work a drawing may ask for, in points placed (an entity visited and
// 16 edge crossings of a hatch or steps of a spline count as one each, a
// character set in an installed face as 16): a floor, and more for each
// byte of the file. Blocks let a few bytes ask for any number of entities;
// what lies beyond the budget is left out, so that no small file keeps the
// page waiting.
constexpr std::size_t kWorkFloor = 1u << 14;
constexpr std::size_t kWorkPerByte = 4;
constexpr std::size_t kTriesPerWork = 16;
constexpr std::size_t kWorkPerCharacter = 16;
// A drawing is taken to be seen whole across this many pixels: a line
// type's pattern shorter than two of them draws its lines solid, as CAD
// programs draw a pattern too fine to show. The dashes and dots of all the
// drawing's line types are bounded; lines past the bound are drawn solid.
constexpr double kViewPixels = 1024;
constexpr std::size_t kMaxDashes = 1u << 18;

constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and a NUL: 22 bytes

// Colours 1 to 9 of the colour index; 7 draws black on paper.
constexpr std::uint32_t kFirstColours[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                             0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};

// The colour index: 1 to 9 named colours, 10 to 249 24 hues in steps of 15
// degrees, each in five shades of a full and a half saturated colour, 250
// to 255 greys.
std::uint32_t IndexColour(int index) {
  index = std::abs(index);
  if (index < 10) return kFirstColours[index];
  if (index >= 250) {
    static const std::uint8_t kGreys[6] = {0x33, 0x50, 0x69, 0x82, 0xBE, 0xFF};
    const std::uint32_t g = kGreys[std::min(index, 255) - 250];
    return g << 16 | g << 8 | g;
  }
  const int hue = (index - 10) / 10, row = (index - 10) % 10;
  static const double kValues[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  const double value = kValues[row / 2], saturation = row % 2 ? 0.5 : 1.0;
  const double h = hue * 15.0 / 60.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation), q = value * (1 - saturation * f),
               t = value * (1 - saturation * (1 - f));
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = value; g = t; b = p; break;
    case 1: r = q; g = value; b = p; break;
    case 2: r = p; g = value; b = t; break;
    case 3: r = p; g = q; b = value; break;
    case 4: r = t; g = p; b = value; break;
    default: r = value; g = p; b = q; break;
  }
  auto level = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return level(r) << 16 | level(g) << 8 | level(b);
}

struct GROUP {
  int code = 0;
  std::string value;
};
using GROUPS = std::vector<GROUP>;

// The value type of a group code in the binary form.
enum class VALUE { kText, kDouble, kInt16, kInt32, kInt64, kBool, kChunk };

VALUE ValueOf(int code) {
  if (code < 10) return VALUE::kText;
  if (code < 60) return VALUE::kDouble;
  if (code < 80) return VALUE::kInt16;
  if (code >= 90 && code < 100) return VALUE::kInt32;
  if (code >= 110 && code < 150) return VALUE::kDouble;
  if (code >= 160 && code < 170) return VALUE::kInt64;
  if (code >= 170 && code < 180) return VALUE::kInt16;
  if (code >= 210 && code < 240) return VALUE::kDouble;
  if (code >= 270 && code < 290) return VALUE::kInt16;
  if (code >= 290 && code < 300) return VALUE::kBool;
  if (code >= 310 && code < 320) return VALUE::kChunk;
  if (code >= 370 && code < 390) return VALUE::kInt16;
  if (code >= 400 && code < 410) return VALUE::kInt16;
  if (code >= 420 && code < 430) return VALUE::kInt32;
  if (code >= 440 && code < 460) return VALUE::kInt32;
  if (code >= 460 && code < 470) return VALUE::kDouble;
  if (code == 1004) return VALUE::kChunk;
  if (code >= 1010 && code < 1060) return VALUE::kDouble;
  if (code >= 1060 && code < 1071) return VALUE::kInt16;
  if (code == 1071) return VALUE::kInt32;
  return VALUE::kText;
}

// The groups of a file, one after the other, from either form.
class DxfREADER {
 public:
  DxfREADER(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {
    const std::size_t n = sizeof kBinarySentinel;  // with its NUL
    if (size >= n && std::memcmp(data, kBinarySentinel, n) == 0) {
      binary_ = true;
      p_ += n;
      // Two-byte group codes from release 13 on: the first group (0,
      // "SECTION") then starts with two zero bytes.
      wideCodes_ = end_ - p_ >= 2 && p_[0] == 0 && p_[1] == 0;
    }
  }
  bool Binary() const { return binary_; }

  // The next group; false at the end of the bytes.
  bool Next(GROUP& g) { return binary_ ? NextBinary(g) : NextText(g); }

 private:
  bool NextText(GROUP& g) {
    std::string codeLine;
    if (!Line(codeLine)) return false;
    char* stop = nullptr;
    const long code = std::strtol(codeLine.c_str(), &stop, 10);
    if (stop == codeLine.c_str() || code < 0 || code > 1071) throw ShortREAD{};
    g.code = static_cast<int>(code);
    if (!Line(g.value)) throw ShortREAD{};
    return true;
  }

  bool Line(std::string& out) {
    if (p_ >= end_) return false;
    const std::uint8_t* start = p_;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
    const std::uint8_t* stop = p_;
    if (p_ < end_ && *p_ == '\r') ++p_;
    if (p_ < end_ && *p_ == '\n') ++p_;
    while (start < stop && (*start == ' ' || *start == '\t')) ++start;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    out.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(stop - start));
    return true;
  }

  const std::uint8_t* Take(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) throw ShortREAD{};
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
  }
  std::uint64_t Little(std::size_t n) {
    const std::uint8_t* b = Take(n);
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(b[i]) << (8 * i);
    return v;
  }

  bool NextBinary(GROUP& g) {
    if (p_ >= end_) return false;
    int code;
    if (wideCodes_) {
      code = static_cast<int>(Little(2));
    } else {
      code = static_cast<int>(Little(1));
      if (code == 255) code = static_cast<int>(Little(2));
    }
    if (code > 1071) throw ShortREAD{};
    g.code = code;
    char buffer[40];
    switch (ValueOf(code)) {
      case VALUE::kText: {
        const std::uint8_t* start = p_;
        while (p_ < end_ && *p_ != 0) ++p_;
        if (p_ >= end_) throw ShortREAD{};
        g.value.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      case VALUE::kDouble: {
        const std::uint64_t bits = Little(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        break;
      }
      case VALUE::kInt16:
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(static_cast<std::int16_t>(Little(2))));
        break;
      case VALUE::kInt32:
        std::snprintf(buffer, sizeof buffer, "%ld", static_cast<long>(static_cast<std::int32_t>(Little(4))));
        break;
      case VALUE::kInt64:
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(Little(8)));
        break;
      case VALUE::kBool:
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(Little(1)));
        break;
      case VALUE::kChunk:
        Take(static_cast<std::size_t>(Little(1)));
        buffer[0] = 0;
        break;
    }
    g.value = buffer;
    return true;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool binary_ = false;
  bool wideCodes_ = false;
};

double Number(const std::string& s) {
  const double v = std::strtod(s.c_str(), nullptr);
  return std::isfinite(v) ? std::clamp(v, -1e12, 1e12) : 0.0;
}
// A number of the file as an int, held to the range.
int Int(double v) { return static_cast<int>(std::clamp(v, -2147483647.0, 2147483647.0)); }
int Integer(const std::string& s) {
  const long v = std::strtol(s.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, -0x7FFFFFFF, 0x7FFFFFFF));
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One entity: its type and its groups as read.
struct ENTITY {
  std::string type;
  GROUPS groups;
  // The first value of a group code, or the default.
  double Get(int code, double otherwise = 0) const {
    for (const GROUP& g : groups)
      if (g.code == code) return Number(g.value);
    return otherwise;
  }
  const std::string* Text(int code) const {
    for (const GROUP& g : groups)
      if (g.code == code) return &g.value;
    return nullptr;
  }
};

struct BLOCK {
  double baseX = 0, baseY = 0;
  std::vector<ENTITY> entities;
};

struct LAYER {
  int colour = 7;
  std::uint32_t trueColour = 0;
  bool hasTrueColour = false;
  bool hidden = false;
  int lineweight = -3;  // hundredths of a millimetre (370); -3 the default
  std::string lineType = "CONTINUOUS";  // 6
};

// A dimension style's arrowhead size (41) and overall scale (40); negative
// where the style does not give them.
struct DIMSTYLE {
  double arrow = -1, scale = -1;
  std::string leaderArrow;  // the handle of its leaders' arrowhead block (341)
};

// A text style: what its text takes where the text does not say.
struct STYLE {
  double widthFactor = 1;
  double oblique = 0;  // degrees
};

// A 2D affine map: (a x + c y + e, b x + d y + f).
struct MATRIX {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  DPOINT Apply(DPOINT p) const { return DPOINT{a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This map after m: x -> this(m(x)).
  MATRIX Then(const MATRIX& m) const {
    return MATRIX{a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d, b * m.c + d * m.d,
                  a * m.e + c * m.f + e, b * m.e + d * m.f + f};
  }
};

MATRIX Placement(double x, double y, double degrees, double sx, double sy) {
  const double r = degrees * kPi / 180.0, cs = std::cos(r), sn = std::sin(r);
  return MATRIX{cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
}

// The lettering of text: its frame, at the origin, turned by degrees, each
// unit of the stick font sx wide and sy high, the first baseline dy units
// up; and the slant of oblique degrees (held short of a right angle) as a
// shear of those units, which leans each letter and leaves where each line
// starts.
struct LETTERING {
  MATRIX frame;
  double shear;
};

LETTERING Lettering(DPOINT origin, double degrees, double sx, double sy, double oblique, double dy) {
  const double slant = std::tan(std::clamp(oblique, -85.0, 85.0) * kPi / 180.0);
  return LETTERING{Placement(origin.x, origin.y, degrees, 1, 1).Then(MATRIX{sx, 0, 0, sy, 0, dy * sy}),
                   sx != 0 ? slant * sy / sx : 0};
}

// An end angle at or before the start moved on by whole turns to just after
// it (in one step: the angles may be far apart).
double EndAfter(double a, double b) {
  if (b > a) return b;
  b = a + std::fmod(b - a, 2 * kPi);
  return b <= a ? b + 2 * kPi : b;
}

// The points of an arc from a to b (radians, counter-clockwise).
void ArcFrom(double cx, double cy, double r, double a, double b, std::vector<DPOINT>* out) {
  b = EndAfter(a, b);
  const double sweep = std::min(b - a, 2 * kPi);
  const int n = std::max(2, static_cast<int>(std::ceil(sweep / (5 * kPi / 180))));
  for (int i = 0; i <= n; ++i) {
    const double t = a + sweep * i / n;
    out->push_back(DPOINT{cx + r * std::cos(t), cy + r * std::sin(t)});
  }
}

// The points of an elliptic arc around (cx, cy) with the major axis (mx,
// my) and the minor axis ratio, from parameter a to b.
void EllipseFrom(double cx, double cy, double mx, double my, double ratio, double a, double b, bool ccw,
                 std::vector<DPOINT>* out) {
  if (!ccw) std::swap(a, b);
  b = EndAfter(a, b);
  const double sweep = std::min(b - a, 2 * kPi);
  const int n = std::max(2, static_cast<int>(std::ceil(sweep / (5 * kPi / 180))));
  const std::size_t first = out->size();
  for (int i = 0; i <= n; ++i) {
    const double t = a + sweep * i / n, u = std::cos(t), v = std::sin(t) * ratio;
    out->push_back(DPOINT{cx + mx * u - my * v, cy + my * u + mx * v});
  }
  if (!ccw) std::reverse(out->begin() + static_cast<std::ptrdiff_t>(first), out->end());
}

// The segment from p to q with a bulge (the tangent of a quarter of the
// included angle; negative turns clockwise), without its first point.
void BulgeTo(DPOINT p, DPOINT q, double bulge, std::vector<DPOINT>* out) {
  if (std::fabs(bulge) < 1e-9 || !std::isfinite(bulge)) {
    out->push_back(q);
    return;
  }
  bulge = std::clamp(bulge, -1e3, 1e3);
  const double dx = q.x - p.x, dy = q.y - p.y, chord = std::hypot(dx, dy);
  if (chord == 0) return;
  const double angle = 4 * std::atan(bulge);
  const double r = chord / (2 * std::sin(angle / 2));
  const double h = r * std::cos(angle / 2);  // centre from the chord's middle
  const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
  const double cx = mx - h * dy / chord, cy = my + h * dx / chord;
  const double start = std::atan2(p.y - cy, p.x - cx);
  const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(angle) / (5 * kPi / 180))));
  const double rr = std::hypot(p.x - cx, p.y - cy);
  for (int i = 1; i < n; ++i) {
    const double t = start + angle * i / n;
    out->push_back(DPOINT{cx + rr * std::cos(t), cy + rr * std::sin(t)});
  }
  out->push_back(q);
}

// A vertex of a polyline: its point, and the bulge and the widths at the
// start and the end of the segment that starts at it.
struct VERTEX {
  DPOINT p;
  double bulge = 0;
  double startWidth = 0, endWidth = 0;
};

// The turn of a bulged segment (radians, counter-clockwise), as BulgeTo
// draws it.
double BulgeTurn(double bulge) {
  if (std::fabs(bulge) < 1e-9 || !std::isfinite(bulge)) return 0;
  return 4 * std::atan(std::clamp(bulge, -1e3, 1e3));
}

// The path of a polyline through its vertices, each segment bulged as the
// vertex it starts at says. A closed polyline goes on from its last vertex
// back to its first whatever their count: two vertices with bulges are a
// round pad, with one bulge a D.
std::vector<DPOINT> BulgedPath(const std::vector<VERTEX>& v, bool closed) {
  std::vector<DPOINT> out;
  if (v.empty()) return out;
  out.push_back(v[0].p);
  for (std::size_t i = 1; i <= v.size(); ++i) {
    if (i == v.size() && !(closed && v.size() > 1)) break;
    if (out.size() >= kMaxVectorSteps) throw ShortREAD{};
    BulgeTo(v[i - 1].p, v[i % v.size()].p, v[i - 1].bulge, &out);
  }
  return out;
}

// A segment of a polyline from a vertex to the next, as BulgeTo draws it:
// its point, direction and width at a share (0 to 1) of its length.
struct SEGMENT {
  SEGMENT(const VERTEX& from, DPOINT to)
      : a(from.p), b(to), turn(BulgeTurn(from.bulge)), w0(std::max(0.0, from.startWidth)),
        w1(std::max(0.0, from.endWidth)) {
    const double dx = b.x - a.x, dy = b.y - a.y, chord = std::hypot(dx, dy);
    chordAngle = std::atan2(dy, dx);
    length = chord;
    if (turn == 0 || chord == 0) return;
    const double h = chord / (2 * std::tan(turn / 2));  // the centre from the chord's middle
    centre = DPOINT{(a.x + b.x) / 2 - h * dy / chord, (a.y + b.y) / 2 + h * dx / chord};
    length = std::fabs(turn) * std::hypot(a.x - centre.x, a.y - centre.y);
  }
  DPOINT At(double share) const {
    if (share >= 1) return b;
    if (turn == 0) return DPOINT{a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share};
    const double r = turn * share, cs = std::cos(r), sn = std::sin(r);
    const double x = a.x - centre.x, y = a.y - centre.y;
    return DPOINT{centre.x + x * cs - y * sn, centre.y + x * sn + y * cs};
  }
  double Direction(double share) const { return chordAngle - turn / 2 + turn * share; }
  double Width(double share) const { return w0 + (w1 - w0) * share; }
  // The bulge of the part from one share to another.
  double Bulge(double from, double to) const { return std::tan(turn * (to - from) / 4); }

  DPOINT a, b, centre{0, 0};
  double turn, w0, w1, chordAngle = 0, length = 0;
};

// A B-spline of the degree through its control points (weighted when the
// weights are given), evaluated by de Boor's algorithm at evenly spaced
// parameters. Knots that do not fit the control points are replaced by a
// clamped uniform sequence.
void SplinePoints(int degree, std::vector<double> knots, const std::vector<DPOINT>& control,
                  const std::vector<double>& weights, std::vector<DPOINT>* out) {
  const int n = static_cast<int>(control.size());
  if (n < 2) return;
  degree = std::clamp(degree, 1, std::min(n - 1, 11));
  const std::size_t need = static_cast<std::size_t>(n + degree + 1);
  bool good = knots.size() == need;
  for (std::size_t i = 1; good && i < knots.size(); ++i) good = knots[i] >= knots[i - 1];
  if (good) good = knots[static_cast<std::size_t>(n)] > knots[static_cast<std::size_t>(degree)];
  if (!good) {
    knots.assign(need, 0);
    for (std::size_t i = 0; i < need; ++i)
      knots[i] = static_cast<double>(std::clamp(static_cast<int>(i) - degree, 0, n - degree));
  }
  const bool rational = weights.size() == control.size();
  const double lo = knots[static_cast<std::size_t>(degree)], hi = knots[static_cast<std::size_t>(n)];
  const int samples = std::clamp(n * 8, 16, 4096);
  std::vector<double> x(static_cast<std::size_t>(degree + 1)), y(x.size()), w(x.size());
  int k = degree;
  for (int s = 0; s <= samples; ++s) {
    const double u = lo + (hi - lo) * s / samples;
    // The knot span holding u; u only grows.
    while (k < n - 1 && knots[static_cast<std::size_t>(k + 1)] <= u) ++k;
    for (int j = 0; j <= degree; ++j) {
      const std::size_t i = static_cast<std::size_t>(k - degree + j);
      const double wt = rational ? weights[i] : 1.0;
      x[static_cast<std::size_t>(j)] = control[i].x * wt;
      y[static_cast<std::size_t>(j)] = control[i].y * wt;
      w[static_cast<std::size_t>(j)] = wt;
    }
    for (int r = 1; r <= degree; ++r) {
      for (int j = degree; j >= r; --j) {
        const std::size_t i = static_cast<std::size_t>(j + k - degree);
        const double left = knots[i], right = knots[i + static_cast<std::size_t>(degree - r + 1)];
        const double alpha = right > left ? (u - left) / (right - left) : 0.0;
        const auto at = static_cast<std::size_t>(j);
        x[at] = (1 - alpha) * x[at - 1] + alpha * x[at];
        y[at] = (1 - alpha) * y[at - 1] + alpha * y[at];
        w[at] = (1 - alpha) * w[at - 1] + alpha * w[at];
      }
    }
    const auto top = static_cast<std::size_t>(degree);
    const double wt = w[top] != 0 ? w[top] : 1.0;
    out->push_back(DPOINT{x[top] / wt, y[top] / wt});
  }
}

// Reads the groups of an entity in order.
class CURSOR {
 public:
  explicit CURSOR(const GROUPS& g) : g_(g) {}
  bool More() const { return i_ < g_.size(); }
  const GROUP& Peek() const { return g_[i_]; }
  const GROUP& Take() { return g_[i_++]; }
  // The next group's number when it has the code, else the default (the
  // group is not taken).
  double Maybe(int code, double otherwise = 0) {
    if (More() && g_[i_].code == code) return Number(g_[i_++].value);
    return otherwise;
  }
  // Skips to the next group of the code and takes its number.
  bool Find(int code, double* value) {
    while (More()) {
      const GROUP& g = Take();
      if (g.code == code) {
        *value = Number(g.value);
        return true;
      }
    }
    return false;
  }
  // A count read from the file, held to what the remaining groups can hold.
  std::size_t Count(double v) const {
    if (!(v > 0)) return 0;
    return static_cast<std::size_t>(std::min(v, static_cast<double>(g_.size() - i_)));
  }

 private:
  const GROUPS& g_;
  std::size_t i_ = 0;
};

// Text with the codes of single-line text resolved: %%d, %%p and %%c become
// the degree sign, plus-minus and diameter, %%nnn the character nnn; the
// underline and overline switches are dropped.
std::string PlainText(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && s[i + 1] == '%') {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])));
      if (c == 'd') out += kStickDegree;
      else if (c == 'p') out += "+-";
      else if (c == 'c') out += 'O';
      else if (c == '%') out += '%';
      else if (std::isdigit(static_cast<unsigned char>(c))) {
        int v = 0;
        std::size_t j = i + 2;
        while (j < s.size() && j < i + 5 && std::isdigit(static_cast<unsigned char>(s[j]))) v = v * 10 + (s[j++] - '0');
        out += static_cast<char>(v & 0xFF);
        i = j - 1;
        continue;
      }
      i += 2;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The lines of multi-line text with its formatting codes dropped: \P ends
// a line, stacked fractions become a/b, the font, height, colour and other
// switches vanish with their arguments, braces group nothing.
std::vector<std::string> MultiLineText(const std::string& s) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= s.size()) {
      lines.back() += c;
      continue;
    }
    const char k = s[++i];
    switch (k) {
      case 'P': case 'X': lines.emplace_back(); break;
      case '~': lines.back() += ' '; break;
      case '\\': case '{': case '}': lines.back() += k; break;
      case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': break;
      case 'S': {
        // \Snumerator^denominator; (or / or #)
        std::size_t j = i + 1;
        std::string stacked;
        while (j < s.size() && s[j] != ';') {
          stacked += (s[j] == '^' || s[j] == '#') ? '/' : s[j];
          ++j;
        }
        lines.back() += stacked;
        i = j;
        break;
      }
      case 'U':
        // \U+XXXX: a character the stick font does not have.
        lines.back() += '?';
        i = std::min(s.size() - 1, i + 5);
        break;
      default:
        // \A, \C, \c, \F, \f, \H, \Q, \T, \W, \p: an argument up to ';'.
        if (std::strchr("ACcFfHQTWp", k)) {
          while (i < s.size() && s[i] != ';') ++i;
        } else {
          lines.back() += k;
        }
        break;
    }
  }
  return lines;
}

class DxfPARSER {
 public:
  DxfPARSER(const std::uint8_t* data, std::size_t size, VectorDRAWING& out)
      : in_(data, size), d_(out), budget_(kWorkFloor + std::min(size, kMaxVectorFile) * kWorkPerByte) {}

  int Run() {
    d_.yUp = true;
    GROUP g;
    bool sawSection = false;
    std::string section, variable;
    ENTITY entry;  // a record of a table
    bool inEntry = false;
    ENTITY e;
    bool inEntity = false;
    BLOCK* block = nullptr;
    std::string blockName;
    bool blockHeader = false;
    while (in_.Next(g)) {
      if (g.code == 0) {
        if (inEntity) Finish(std::move(e), block);
        inEntity = false;
        if (inEntry) TableEntry(entry);
        inEntry = false;
        if (blockHeader) {
          block = &blocks_[Upper(blockName)];
          *block = blockBase_;
          blockHeader = false;
        }
        e = ENTITY{};
        if (g.value == "SECTION") {
          sawSection = true;
          continue;
        }
        if (g.value == "ENDSEC") {
          section.clear();
          block = nullptr;
          continue;
        }
        if (g.value == "EOF") break;
        if (section == "TABLES" &&
            (g.value == "LAYER" || g.value == "STYLE" || g.value == "LTYPE" || g.value == "DIMSTYLE" ||
             g.value == "BLOCK_RECORD")) {
          inEntry = true;
          entry = ENTITY{g.value, {}};
          continue;
        }
        if (section == "BLOCKS" && g.value == "BLOCK") {
          blockHeader = true;
          blockName.clear();
          blockBase_ = BLOCK{};
          continue;
        }
        if (section == "BLOCKS" && g.value == "ENDBLK") {
          block = nullptr;
          continue;
        }
        if (section == "ENTITIES" || (section == "BLOCKS" && block)) {
          e.type = g.value;
          inEntity = true;
        }
        continue;
      }
      if (g.code == 2 && section.empty() && sawSection) {
        section = g.value;
        continue;
      }
      if (section == "HEADER") {
        if (g.code == 9) variable = g.value;
        else if (variable == "$INSUNITS" && g.code == 70) inches_ = InchesPerUnit(Integer(g.value));
        else if (g.code == 40 || g.code == 70) header_.emplace(variable, Number(g.value));
        continue;
      }
      if (inEntry) {
        if (++stored_ > kMaxVectorSteps) throw ShortREAD{};
        entry.groups.push_back(g);
        continue;
      }
      if (blockHeader) {
        if (g.code == 2) blockName = g.value;
        else if (g.code == 10) blockBase_.baseX = Number(g.value);
        else if (g.code == 20) blockBase_.baseY = Number(g.value);
        continue;
      }
      if (inEntity) {
        if (++stored_ > kMaxVectorSteps) throw ShortREAD{};
        e.groups.push_back(g);
      }
    }
    if (inEntity) Finish(std::move(e), block);
    EndPolyline();
    HandOver();
    d_.work = work_;
    if (!sawSection) return kReadNotFormat;
    return d_.Empty() ? kReadDamaged : 0;
  }

 private:
  // What an entity is drawn in: the map to the drawing's units and the
  // colour and layer of the block instance it belongs to.
  struct PLACE {
    MATRIX m;
    std::uint32_t blockColour = 0x000000;
    std::string blockLayer;
    int blockWeight = -3;  // the inserting entity's lineweight
    std::string blockLineType;  // the inserting entity's line type
    int depth = 0;
  };

  // A record of the layer, text style, line type or dimension style table.
  void TableEntry(const ENTITY& t) {
    const std::string* named = t.Text(2);
    const std::string name = Upper(named ? *named : std::string());
    if (t.type == "LAYER") {
      LAYER layer;
      for (const GROUP& g : t.groups) {
        if (g.code == 62) layer.colour = Integer(g.value), layer.hidden |= layer.colour < 0;
        else if (g.code == 420) layer.trueColour = static_cast<std::uint32_t>(Integer(g.value)) & 0xFFFFFF,
                                layer.hasTrueColour = true;
        else if (g.code == 70) layer.hidden |= (Integer(g.value) & 1) != 0;
        else if (g.code == 370) layer.lineweight = Integer(g.value);
        else if (g.code == 6) layer.lineType = Upper(g.value);
      }
      layers_[name] = layer;
    } else if (t.type == "STYLE") {
      STYLE style;
      if (t.Get(41) > 0) style.widthFactor = t.Get(41);
      style.oblique = t.Get(50);
      styles_[name] = style;
    } else if (t.type == "LTYPE") {
      // Its elements in order: a dash (positive), a gap (negative) or a dot
      // (0); the shape or text an element may carry (74) is not drawn.
      std::vector<double>& elements = lineTypes_[name];
      elements.clear();
      for (const GROUP& g : t.groups)
        if (g.code == 49) elements.push_back(Number(g.value));
    } else if (t.type == "BLOCK_RECORD") {
      if (const std::string* handle = t.Text(5)) blockNames_[Upper(*handle)] = name;
    } else {
      const std::string* arrow = t.Text(341);
      dimStyles_[name] = DIMSTYLE{t.Get(41, -1), t.Get(40, -1), arrow ? Upper(*arrow) : std::string()};
    }
  }

  // A number the header gives (40 or 70), or the default.
  double Header(const char* variable, double otherwise) const {
    const auto it = header_.find(variable);
    return it != header_.end() ? it->second : otherwise;
  }

  void Finish(ENTITY&& e, BLOCK* block) {
    if (block) {
      block->entities.push_back(std::move(e));
      return;
    }
    Draw(e, top_);
  }

  const LAYER* LayerOf(const ENTITY& e, const PLACE& at) const {
    const std::string* name = e.Text(8);
    std::string key = name ? Upper(*name) : std::string("0");
    // Layer 0 inside a block stands for the inserting entity's layer.
    if (key == "0" && at.depth > 0) key = at.blockLayer;
    const auto it = layers_.find(key);
    return it != layers_.end() ? &it->second : nullptr;
  }

  // An entity's lineweight in hundredths of a millimetre (370): its own, by
  // layer (-1, as where it gives none) or by block (-2, the inserting
  // entity's); -3 the default, 0 and below a hairline.
  int WeightOf(const ENTITY& e, const PLACE& at) const {
    int w = e.Text(370) ? Int(e.Get(370)) : -1;
    if (w == -1) {
      const LAYER* l = LayerOf(e, at);
      w = l ? l->lineweight : -3;
    }
    if (w == -2) w = at.blockWeight;
    return w;
  }

  // A lineweight as a width in the entity's own units: its millimetres in
  // the drawing's units, through the scale of the block it stands in (a
  // lineweight is a width on paper, whatever the block's size). 0: a
  // hairline (the default lineweight too, as CAD programs show a drawing).
  double LineWidth(const ENTITY& e, const PLACE& at) const {
    const int w = WeightOf(e, at);
    const double scale = std::sqrt(std::fabs(at.m.a * at.m.d - at.m.b * at.m.c));
    if (w <= 0 || !(inches_ > 0) || !(scale > 0)) return 0;
    const double width = w / 100.0 / 25.4 / inches_ / scale;
    return std::isfinite(width) ? width : 0;
  }

  // The name of the line type an entity is drawn in: its own (6), by layer
  // (as where it names none) or by block (the inserting entity's).
  std::string LineTypeOf(const ENTITY& e, const PLACE& at) const {
    const std::string* own = e.Text(6);
    std::string name = own ? Upper(*own) : std::string("BYLAYER");
    if (name == "BYLAYER") {
      const LAYER* l = LayerOf(e, at);
      name = l ? l->lineType : std::string();
    }
    return name == "BYBLOCK" ? at.blockLineType : name;
  }

  // The elements of an entity's line type in its own units, scaled by the
  // header's line type scale and the entity's own (48), into pattern_; none
  // for solid lines (a line type the drawing does not hold, or one of no
  // elements).
  void SetPattern(const ENTITY& e, const PLACE& at) {
    pattern_.clear();
    const auto it = lineTypes_.find(LineTypeOf(e, at));
    if (it == lineTypes_.end()) return;
    const double global = Header("$LTSCALE", 1), own = e.Get(48, 1);
    const double scale = (global > 0 ? global : 1) * (own > 0 ? own : 1);
    for (const double element : it->second) pattern_.push_back(element * scale);
  }

  std::uint32_t ColourOf(const ENTITY& e, const PLACE& at) const {
    if (const std::string* t = e.Text(420)) return static_cast<std::uint32_t>(Integer(*t)) & 0xFFFFFF;
    const int index = Int(e.Get(62, 256));
    if (index == 0) return at.blockColour;  // by block
    if (index != 256) return IndexColour(index);
    const LAYER* l = LayerOf(e, at);
    if (!l) return IndexColour(7);
    return l->hasTrueColour ? l->trueColour : IndexColour(l->colour);
  }

  DPOINT Out(const PLACE& at, DPOINT p) const { return at.m.Apply(p); }

  void Pen(std::uint32_t colour) {
    if (penSet_ && colour == lastColour_) return;
    Keep(KEPT{KEPT::kPen, colour, 0, 0});
    lastColour_ = colour;
    penSet_ = true;
  }

  // What is drawn is kept in the drawing's own coordinates until the whole
  // file is read: its extents then give the origin and the scale.
  struct KEPT {
    // kFill: filled by the even-odd rule; kBand: by the nonzero rule;
    // kStroke: a line in a line type; kMark: a point in the point style.
    enum Kind : std::uint8_t { kPen, kMove, kLine, kDot, kFill, kBand, kText, kStroke, kMark } kind;
    std::uint32_t colour;
    // move, line: one point; fill: its points; text, stroke, mark: its entry
    std::size_t first, count;
  };
  // A line drawn in a line type, and a point drawn in the point style: kept
  // whole until the extents of the drawing say how large a pixel and the
  // drawing's height are. A stroke's path (its vertices in strokePaths_, in
  // the entity's own units) and its pattern (in patterns_) are shared
  // stores.
  struct STROKE {
    std::size_t first, count;
    std::size_t pattern;
    MATRIX m;
    double weight;
    std::uint32_t colour;
    bool closed, continuous;  // continuous: the pattern runs on round vertices
  };
  struct MARK {
    DPOINT at;  // in drawing units
    std::uint32_t colour;
    double weight;  // in drawing units
  };
  void Keep(const KEPT& k) {
    if (kept_.size() >= kMaxVectorSteps) VectorTooLong();
    kept_.push_back(k);
  }
  void KeepPoint(KEPT::Kind kind, DPOINT p) {
    if (!(std::isfinite(p.x) && std::isfinite(p.y))) p = DPOINT{0, 0};
    Keep(KEPT{kind, 0, points_.size(), 1});
    points_.push_back(p);
  }

  // The extents of what was kept, in drawing units.
  bool Extents(double* lo, double* hi) const {
    bool any = false;
    auto take = [&](double x, double y) {
      if (!(std::isfinite(x) && std::isfinite(y))) return;
      if (!any) lo[0] = hi[0] = x, lo[1] = hi[1] = y;
      lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
      hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
      any = true;
    };
    for (const KEPT& k : kept_) {
      if (k.kind == KEPT::kText) {
        // A line's extent: its width along the baseline, a descender below
        // and the cap height above (as the drawing counts it).
        const VectorTEXT& t = texts_[k.first];
        const double width = FaceTextWidth(t.face, t.text);
        for (const double x : {0.0, width})
          for (const double y : {-0.3, 1.0})
            take(t.map[0] * x + t.map[2] * y + t.map[4], t.map[1] * x + t.map[3] * y + t.map[5]);
      } else if (k.kind == KEPT::kStroke) {
        // Its vertices, and the points round its arcs.
        const STROKE& s = strokes_[k.first];
        bool bulged = false;
        for (std::size_t i = 0; i < s.count; ++i) {
          const VERTEX& v = strokePaths_[s.first + i];
          const DPOINT q = s.m.Apply(v.p);
          take(q.x, q.y);
          bulged |= BulgeTurn(v.bulge) != 0;
        }
        if (bulged)
          for (const DPOINT& p : BulgedPath(PathOf(s), s.closed)) {
            const DPOINT q = s.m.Apply(p);
            take(q.x, q.y);
          }
      } else if (k.kind == KEPT::kMark) {
        take(marks_[k.first].at.x, marks_[k.first].at.y);
      } else if (k.kind != KEPT::kPen) {
        for (std::size_t i = 0; i < k.count; ++i) take(points_[k.first + i].x, points_[k.first + i].y);
      }
    }
    return any;
  }

  // The kept drawing into the filter's units: moved so that its extents
  // start at 0, its larger side kDrawingSpan units (fewer where a whole
  // number of units per inch cannot reach it), so that coordinates far from
  // the file's origin lose nothing and the units per inch are exact.
  void HandOver() {
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    Extents(lo, hi);
    if (!strokes_.empty() || !marks_.empty()) {
      Expand(std::max(hi[0] - lo[0], hi[1] - lo[1]), hi[1] - lo[1]);
      Extents(lo, hi);
    }
    const double side = std::max({hi[0] - lo[0], hi[1] - lo[1], 0.0});
    const double sideInches = (side > 0 ? side : 1) * inches_;
    const double perInch = std::clamp(std::floor(kDrawingSpan / sideInches), 1.0, kMostUnitsPerInch);
    d_.unitsPerInch = static_cast<std::int32_t>(perInch);
    // Units per drawing unit; a drawing so large that one unit per inch
    // overflows the span is scaled down (its natural size is beyond any
    // screen either way).
    double scale = perInch * inches_;
    if (side > 0 && side * scale > kDrawingSpan) scale = kDrawingSpan / side;
    d_.fileOrigin[0] = lo[0];
    d_.fileOrigin[1] = lo[1];
    d_.fileScale = scale;
    auto at = [&](DPOINT p) {
      return POINT{ClampCoord((p.x - lo[0]) * scale), ClampCoord((p.y - lo[1]) * scale)};
    };
    std::vector<POINT> points;
    std::vector<std::uint8_t> kinds;
    for (const KEPT& k : kept_) {
      switch (k.kind) {
        case KEPT::kPen: d_.Pen(kThinPen, k.colour); break;
        case KEPT::kMove: {
          const POINT p = at(points_[k.first]);
          d_.Move(p.x, p.y);
          break;
        }
        case KEPT::kLine: {
          const POINT p = at(points_[k.first]);
          d_.Line(p.x, p.y);
          break;
        }
        case KEPT::kDot: {
          // A point: a line one unit long, which the thin pen draws as a pixel.
          const POINT p = at(points_[k.first]);
          d_.Move(p.x, p.y);
          d_.Line(p.x + 1, p.y);
          break;
        }
        case KEPT::kFill:
        case KEPT::kBand:
          points.clear();
          kinds.clear();
          for (std::size_t i = 0; i < k.count; ++i) {
            points.push_back(at(points_[k.first + i]));
            kinds.push_back(fillKinds_[k.first + i]);
          }
          if (k.kind == KEPT::kBand) d_.Band(points, kinds, k.colour);
          else d_.Fill(points, kinds, k.colour, true);
          break;
        case KEPT::kText: {
          VectorTEXT t = std::move(texts_[k.first]);
          for (int i = 0; i < 4; ++i) t.map[i] *= scale;
          t.map[4] = (t.map[4] - lo[0]) * scale;
          t.map[5] = (t.map[5] - lo[1]) * scale;
          d_.Text(std::move(t));
          break;
        }
        case KEPT::kStroke:
        case KEPT::kMark:
          break;  // expanded before
      }
    }
    std::vector<KEPT>().swap(kept_);
    std::vector<DPOINT>().swap(points_);
  }

  // The kept strokes and marks drawn, now that the drawing's larger side
  // and its height (in drawing units) are known, in their places among
  // what was kept.
  void Expand(double side, double height) {
    std::vector<KEPT> kept;
    kept.swap(kept_);
    pattern_.clear();
    const double pixel = side / kViewPixels;
    for (const KEPT& k : kept) {
      if (k.kind != KEPT::kStroke && k.kind != KEPT::kMark) {
        Keep(k);
        continue;
      }
      // The pen was chosen for it where it was kept.
      lastColour_ = k.colour;
      penSet_ = true;
      if (k.kind == KEPT::kStroke) Stroke(strokes_[k.first], pixel);
      else Mark(marks_[k.first], height > 0 ? height : side > 0 ? side : 1);
    }
    std::vector<STROKE>().swap(strokes_);
    std::vector<VERTEX>().swap(strokePaths_);
    std::vector<MARK>().swap(marks_);
  }

  std::vector<VERTEX> PathOf(const STROKE& s) const {
    const auto from = strokePaths_.begin() + static_cast<std::ptrdiff_t>(s.first);
    return std::vector<VERTEX>(from, from + static_cast<std::ptrdiff_t>(s.count));
  }

  // A line in its line type: the dashes as polylines of their own (round
  // the arc where the path bulges, as wide as the path where they lie), the
  // dots as points (squares as wide as a wide path). The pattern starts
  // again at each vertex unless it runs on round them. A pattern that
  // starts with a dash is fitted to what it runs along, so that it starts
  // and ends with a dash: half the first dash at least, both ends
  // lengthened alike by what whole patterns leave over; a run shorter than
  // one pattern is solid. A pattern shorter than two pixels, or one that
  // would make more dashes than are left to the drawing or take more work
  // than is left, draws the line solid.
  void Stroke(const STROKE& s, double pixel) {
    weight_ = s.weight;
    const std::vector<VERTEX> v = PathOf(s);
    const std::vector<double>& pattern = patterns_[s.pattern];
    PLACE at;
    at.m = s.m;
    const std::size_t n = v.size(), segments = n < 2 ? 0 : s.closed ? n : n - 1;
    double period = 0, dashes = 0, run = 0;
    for (const double e : pattern) period += std::fabs(e);
    const double scale = std::sqrt(std::fabs(s.m.a * s.m.d - s.m.b * s.m.c));
    if (period * scale >= 2 * pixel && period > 0) {
      for (std::size_t i = 0; i < segments; ++i) {
        const double length = SEGMENT(v[i], v[(i + 1) % n].p).length;
        if (!s.continuous) dashes += std::ceil(length / period) + 1;
        run += length;
      }
      if (s.continuous) dashes = std::ceil(run / period) + 1;
      dashes *= static_cast<double>(pattern.size());
    }
    // The work kept for the path when it was read is given back to draw it
    // with: solid for what it was kept for, dashed where the work is left.
    work_ -= std::min(work_, s.count);
    if (!(period * scale >= 2 * pixel && period > 0) || dashes > static_cast<double>(kMaxDashes - dashes_) ||
        2 * dashes + static_cast<double>(n) > static_cast<double>(budget_ - work_)) {
      WidePolyline(v, s.closed, s.colour, at);
      return;
    }
    const auto mine = static_cast<std::size_t>(dashes);
    dashes_ += mine;
    std::vector<VERTEX> piece;  // the dash being drawn
    const auto flush = [&] {
      if (piece.size() >= 2) WidePolyline(piece, false, s.colour, at);
      piece.clear();
    };
    std::size_t k = 0, steps = 0;
    // Each dash, gap and dot is a step, and each segment one more.
    const std::size_t most = mine + segments * (pattern.size() + 1);
    double left = 0;    // of the element k
    double done = 0;    // along the run
    double last = 0;    // where the run's last dash starts
    // The first dash of a run of the given length, and where its last starts.
    const auto fit = [&](double length) {
      k = 0;
      done = 0;
      left = std::fabs(pattern[0]);
      last = std::numeric_limits<double>::infinity();
      if (!(pattern[0] > 0)) return;
      if (length < period) {
        left = std::numeric_limits<double>::infinity();  // solid
        return;
      }
      // Whole patterns, a length that is one to rounding counted whole.
      const double over = std::max(0.0, length - std::floor(length / period * (1 + 1e-12)) * period);
      left = (pattern[0] + over) / 2;
      last = length - left;
    };
    if (s.continuous) fit(run);
    for (std::size_t i = 0; i < segments; ++i) {
      const SEGMENT seg(v[i], v[(i + 1) % n].p);
      if (!(seg.length > 0)) continue;
      if (!s.continuous) {
        flush();
        fit(seg.length);
      }
      double t = 0;
      for (;;) {
        if (++steps > most) return;
        // The element to its end, or the segment to its end (exactly, and
        // where no more than rounding is left of it).
        const bool end = left >= (seg.length - t) * (1 - 1e-9);
        const double e = pattern[k], step = end ? seg.length - t : left;
        const double from = t / seg.length, to = end ? 1 : (t + step) / seg.length;
        if (e > 0 && step > 0) {
          // A dash that ran to the vertex goes on from its last point.
          const VERTEX start{seg.At(from), seg.Bulge(from, to), seg.Width(from), seg.Width(to)};
          if (piece.empty()) piece.push_back(start);
          else piece.back() = start;
          piece.push_back(VERTEX{seg.At(to), 0, 0, 0});
        } else if (e == 0) {
          Dot(seg, from, s.colour, at);
        }
        t = end ? seg.length : t + step;
        done += step;
        left = end ? left - step : 0;
        if (left > 0) break;  // the element goes on past the segment's end
        if (e > 0) flush();
        k = (k + 1) % pattern.size();
        left = std::fabs(pattern[k]);
        // The last dash runs to the run's end.
        if (k == 0 && done >= last - period * 1e-9) left = std::numeric_limits<double>::infinity();
        if (t >= seg.length && left > 0) break;
      }
    }
    flush();
  }

  // A dot of a line type: a point, or on a wide path a square as wide.
  void Dot(const SEGMENT& seg, double share, std::uint32_t colour, const PLACE& at) {
    if (!Spend(1)) return;
    const DPOINT p = seg.At(share);
    double w = seg.Width(share);
    if (!(w > 0)) w = weight_;
    if (!(w > 0)) {
      Pen(colour);
      KeepPoint(KEPT::kDot, Out(at, p));
      return;
    }
    const double a = seg.Direction(share), h = w / 2;
    const DPOINT u{std::cos(a) * h, std::sin(a) * h}, across{-u.y, u.x};
    Fill({{{p.x - u.x - across.x, p.y - u.y - across.y},
           {p.x + u.x - across.x, p.y + u.y - across.y},
           {p.x + u.x + across.x, p.y + u.y + across.y},
           {p.x - u.x + across.x, p.y - u.y + across.y}}},
         colour, at, KEPT::kBand);
  }

  // A point in the header's point style ($PDMODE): 0 a dot, 1 nothing, 2 a
  // plus, 3 a cross, 4 a tick up, with 32 a circle round it and 64 a square,
  // as large as $PDSIZE says: 0 a twentieth of the drawing's height, more
  // that many drawing units, less that percentage of the drawing's height
  // (the view the drawing fills).
  void Mark(const MARK& m, double height) {
    const int mode = Int(Header("$PDMODE", 0));
    const double given = Header("$PDSIZE", 0);
    const double size = given > 0 ? given : given < 0 ? -given / 100 * height : height / 20, r = size / 2;
    weight_ = m.weight;
    const DPOINT c = m.at;
    const int figure = mode & 31;
    if (figure == 2 || figure == 3) {
      const double d = figure == 2 ? r : r / std::sqrt(2.0);
      Polyline({{c.x - d, c.y - (figure == 3 ? d : 0)}, {c.x + d, c.y + (figure == 3 ? d : 0)}}, m.colour, top_);
      Polyline({{c.x - (figure == 3 ? d : 0), c.y + d}, {c.x + (figure == 3 ? d : 0), c.y - d}}, m.colour, top_);
    } else if (figure == 4) {
      Polyline({c, {c.x, c.y + r}}, m.colour, top_);
    } else if (figure != 1) {
      Pen(m.colour);
      KeepPoint(KEPT::kDot, c);
    }
    if (mode & 32) {
      std::vector<DPOINT> circle;
      ArcFrom(c.x, c.y, r, 0, 2 * kPi, &circle);
      Polyline(circle, m.colour, top_);
    }
    if (mode & 64) Polyline({{c.x - r, c.y - r}, {c.x + r, c.y - r}, {c.x + r, c.y + r}, {c.x - r, c.y + r}}, m.colour, top_, true);
  }

  // Takes n units of work from the budget; false (nothing taken) when they
  // are not left.
  bool Spend(std::size_t n) {
    if (n > budget_ - work_) {
      work_ = budget_;
      return false;
    }
    work_ += n;
    return true;
  }
  bool Spent() const { return work_ >= budget_; }

  // A line through the points: a band as wide as the entity's lineweight
  // where it has one, else a hairline.
  void Polyline(const std::vector<DPOINT>& local, std::uint32_t colour, const PLACE& at, bool closed = false) {
    if ((weight_ > 0 || !pattern_.empty()) && local.size() >= 2) {
      std::vector<VERTEX> v;
      for (const DPOINT& p : local) v.push_back(VERTEX{p, 0, 0, 0});
      WidePolyline(v, closed && local.size() > 2, colour, at);
      return;
    }
    Hairline(local, colour, at, closed);
  }

  void Hairline(const std::vector<DPOINT>& local, std::uint32_t colour, const PLACE& at, bool closed = false) {
    if (local.size() < 2 || !Spend(local.size())) return;
    Pen(colour);
    const DPOINT first = Out(at, local[0]);
    KeepPoint(KEPT::kMove, first);
    for (std::size_t i = 1; i < local.size(); ++i) KeepPoint(KEPT::kLine, Out(at, local[i]));
    if (closed && local.size() > 2) KeepPoint(KEPT::kLine, first);
  }

  void Fill(const std::vector<std::vector<DPOINT>>& rings, std::uint32_t colour, const PLACE& at,
            KEPT::Kind kind = KEPT::kFill) {
    const std::size_t first = points_.size();
    for (const auto& ring : rings) {
      // A ring closed on its first point needs it only once.
      std::size_t n = ring.size();
      if (n > 1 && ring[n - 1].x == ring[0].x && ring[n - 1].y == ring[0].y) --n;
      if (n < 3) continue;
      if (!Spend(n)) return;
      if (points_.size() + n > kMaxVectorSteps) VectorTooLong();
      for (std::size_t i = 0; i < n; ++i) {
        points_.push_back(Out(at, ring[i]));
        fillKinds_.resize(points_.size());
        fillKinds_.back() = i == 0 ? kPtStart : kPtLine;
      }
    }
    if (points_.size() - first >= 3) Keep(KEPT{kind, colour, first, points_.size() - first});
  }

  void Draw(const ENTITY& e, const PLACE& at) {
    if (++drawn_ > kMaxDrawn || !Spend(1)) return;
    if (const LAYER* l = LayerOf(e, at); l && l->hidden) return;
    if (Int(e.Get(60)) == 1) return;  // invisible
    const std::uint32_t colour = ColourOf(e, at);
    const std::string& t = e.type;
    if (t == "VERTEX") {
      if (!polyline_) return;
      const int flags = Int(e.Get(70));
      if (flags & 16) return;  // a spline's frame point
      if (polyVertices_.size() >= kMaxVectorSteps) throw ShortREAD{};
      polyVertices_.push_back(VERTEX{DPOINT{e.Get(10), e.Get(20)}, e.Get(42), e.Get(40, polyStartWidth_),
                                     e.Get(41, polyEndWidth_)});
      return;
    }
    EndPolyline();
    if (t == "SEQEND") return;
    // Text keeps its letters' own strokes whatever its lineweight and line
    // type; a hatch's pattern lines are drawn solid.
    const bool lettering = t == "TEXT" || t == "ATTRIB" || t == "MTEXT";
    weight_ = lettering ? 0 : LineWidth(e, at);
    if (lettering || t == "HATCH") pattern_.clear();
    else SetPattern(e, at);
    continuous_ = true;
    if (t == "POLYLINE") {
      const int flags = Int(e.Get(70));
      if (flags & (16 | 64)) return;  // meshes are not drawn
      polyline_ = true;
      polyClosed_ = (flags & 1) != 0;
      polyColour_ = colour;
      polyPlace_ = at;
      polyWeight_ = weight_;
      polyPattern_ = pattern_;
      polyContinuous_ = (flags & 128) != 0;
      polyStartWidth_ = e.Get(40);
      polyEndWidth_ = e.Get(41);
    } else if (t == "LINE") {
      Polyline({{e.Get(10), e.Get(20)}, {e.Get(11), e.Get(21)}}, colour, at);
    } else if (t == "POINT") {
      // Drawn in the point style once the drawing's height is known; its
      // figure is as large whatever the block it stands in.
      if (!Spend(1)) return;
      const double scale = std::sqrt(std::fabs(at.m.a * at.m.d - at.m.b * at.m.c));
      Pen(colour);
      Keep(KEPT{KEPT::kMark, colour, marks_.size(), 0});
      marks_.push_back(MARK{Out(at, {e.Get(10), e.Get(20)}), colour, weight_ * scale});
    } else if (t == "LWPOLYLINE") {
      LightPolyline(e, colour, at);
    } else if (t == "CIRCLE" || t == "ARC") {
      const double r = std::fabs(e.Get(40));
      double a = 0, b = 2 * kPi;
      if (t == "ARC") {
        a = e.Get(50) * kPi / 180.0;
        b = e.Get(51) * kPi / 180.0;
      }
      std::vector<DPOINT> pts;
      ArcFrom(e.Get(10), e.Get(20), r, a, b, &pts);
      Polyline(pts, colour, at);
    } else if (t == "ELLIPSE") {
      std::vector<DPOINT> pts;
      const double a = e.Get(41, 0), b = e.Get(42, 2 * kPi);
      EllipseFrom(e.Get(10), e.Get(20), e.Get(11), e.Get(21), e.Get(40, 1), a, b == a ? a + 2 * kPi : b, true,
                  &pts);
      Polyline(pts, colour, at);
    } else if (t == "SOLID" || t == "TRACE") {
      // Corners 1, 2, 4, 3 in drawing order; a triangle repeats its third.
      Fill({{{e.Get(10), e.Get(20)}, {e.Get(11), e.Get(21)}, {e.Get(13), e.Get(23)}, {e.Get(12), e.Get(22)}}},
           colour, at);
    } else if (t == "3DFACE") {
      Polyline({{e.Get(10), e.Get(20)}, {e.Get(11), e.Get(21)}, {e.Get(12), e.Get(22)}, {e.Get(13), e.Get(23)}},
               colour, at, true);
    } else if (t == "SPLINE") {
      Spline(e, colour, at);
    } else if (t == "TEXT" || t == "ATTRIB") {
      if (t == "ATTRIB" && (Int(e.Get(70)) & 1)) return;
      Text(e, colour, at);
    } else if (t == "MTEXT") {
      MText(e, colour, at);
    } else if (t == "HATCH") {
      Hatch(e, colour, at);
    } else if (t == "INSERT") {
      Insert(e, colour, at);
    } else if (t == "LEADER") {
      // Its path through its vertices, straight (a spline leader too), and
      // its arrowhead (71) at the first.
      std::vector<DPOINT> pts;
      for (const GROUP& g : e.groups) {
        if (g.code == 10) {
          if (pts.size() >= kMaxVectorSteps) throw ShortREAD{};
          pts.push_back(DPOINT{Number(g.value), 0});
        } else if (g.code == 20 && !pts.empty()) {
          pts.back().y = Number(g.value);
        }
      }
      Polyline(pts, colour, at);
      if (Int(e.Get(71, 1)) != 0) Arrowhead(pts, ArrowSize(e), colour, at);
    } else if (t == "DIMENSION") {
      // The dimension's picture is the block it names, in drawing units.
      if (const std::string* name = e.Text(2)) Instance(*name, MATRIX{}, colour, e, at);
    }
  }

  // The length of a leader's arrowhead: its dimension style's arrowhead
  // size (41) and scale (40), else the header's $DIMASZ and $DIMSCALE, else
  // 0.18 (2.5 in a metric drawing) and 1; none where the style names the
  // empty block "_None" for its leaders' arrowhead (341).
  double ArrowSize(const ENTITY& e) const {
    const std::string* name = e.Text(3);
    double size = Header("$DIMASZ", Header("$MEASUREMENT", 0) == 1 ? 2.5 : 0.18), scale = Header("$DIMSCALE", 1);
    if (const auto it = dimStyles_.find(Upper(name ? *name : std::string("STANDARD"))); it != dimStyles_.end()) {
      // A style whose leaders' arrowhead block is the empty one draws none.
      if (const auto block = blockNames_.find(it->second.leaderArrow);
          block != blockNames_.end() && block->second == "_NONE")
        return 0;
      if (it->second.arrow >= 0) size = it->second.arrow;
      if (it->second.scale >= 0) scale = it->second.scale;
    }
    return size * (scale > 0 ? scale : 1);
  }

  // A filled arrowhead with its tip on the path's first point, pointing
  // back along its first segment: as long as the size, a third as wide.
  void Arrowhead(const std::vector<DPOINT>& path, double size, std::uint32_t colour, const PLACE& at) {
    if (path.empty() || !(size > 0)) return;
    const DPOINT tip = path[0];
    for (const DPOINT& p : path) {
      const double length = std::hypot(p.x - tip.x, p.y - tip.y);
      if (!(length > 0)) continue;
      const DPOINT u{(p.x - tip.x) / length * size, (p.y - tip.y) / length * size};
      const DPOINT base{tip.x + u.x, tip.y + u.y}, across{-u.y / 6, u.x / 6};
      Fill({{tip, {base.x + across.x, base.y + across.y}, {base.x - across.x, base.y - across.y}}}, colour, at);
      return;
    }
  }

  // A polyline through its vertices: its hairline and, where its segments
  // have widths, a band along each segment as wide as the widths at its
  // two ends (narrowing evenly from one to the other, round the arc where
  // the segment bulges, square across at its ends), the bands of
  // neighbouring segments meeting in a mitre. A segment of no length (a
  // vertex repeated, as a closed polyline repeating its first vertex last
  // has) has no direction and no band: its neighbours meet across it.
  void WidePolyline(const std::vector<VERTEX>& all, bool closed, std::uint32_t colour, const PLACE& at) {
    if (!pattern_.empty()) {
      // In a line type: drawn once the drawing's extents are known.
      if (all.size() < 2 || !Spend(all.size())) return;
      if (strokePaths_.size() + all.size() > kMaxVectorSteps) VectorTooLong();
      Pen(colour);
      Keep(KEPT{KEPT::kStroke, colour, strokes_.size(), 0});
      if (patterns_.empty() || patterns_.back() != pattern_) patterns_.push_back(pattern_);
      strokes_.push_back(STROKE{strokePaths_.size(), all.size(), patterns_.size() - 1, at.m, weight_, colour, closed,
                                continuous_});
      strokePaths_.insert(strokePaths_.end(), all.begin(), all.end());
      return;
    }
    std::vector<VERTEX> v;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const bool hasSegment = closed || i + 1 < all.size();
      const DPOINT& next = all[(i + 1) % all.size()].p;
      if (!hasSegment || all[i].p.x != next.x || all[i].p.y != next.y) v.push_back(all[i]);
    }
    const std::size_t segments = v.size() < 2 ? 0 : closed ? v.size() : v.size() - 1;
    // Each segment's band at its start and end: its centre, the direction
    // along the segment, half its width (0: no band).
    struct END {
      DPOINT at{0, 0}, along{1, 0};
      double half = 0;
    };
    std::vector<END> starts(segments), ends(segments);
    for (std::size_t i = 0; i < segments; ++i) {
      const VERTEX& a = v[i];
      const VERTEX& b = v[(i + 1) % v.size()];
      double w0 = std::max(0.0, a.startWidth), w1 = std::max(0.0, a.endWidth);
      // A segment without widths is as wide as the lineweight.
      if (!(w0 > 0 || w1 > 0)) w0 = w1 = weight_;
      if (!(w0 > 0 || w1 > 0) || !std::isfinite(w0 + w1)) continue;
      std::vector<DPOINT> centre{a.p};
      BulgeTo(a.p, b.p, a.bulge, &centre);
      if (centre.size() < 2) continue;
      // BulgeTo places its points evenly round the arc: the direction at
      // each turns from the chord's less half the turn to the chord's plus
      // half the turn.
      const double turn = BulgeTurn(a.bulge), chord = std::atan2(b.p.y - a.p.y, b.p.x - a.p.x);
      const std::size_t n = centre.size();
      std::vector<DPOINT> ring(2 * n);
      for (std::size_t k = 0; k < n; ++k) {
        const double share = static_cast<double>(k) / static_cast<double>(n - 1);
        const double angle = chord - turn / 2 + turn * share, half = (w0 + (w1 - w0) * share) / 2;
        const DPOINT across{-std::sin(angle) * half, std::cos(angle) * half};
        ring[k] = DPOINT{centre[k].x + across.x, centre[k].y + across.y};
        ring[2 * n - 1 - k] = DPOINT{centre[k].x - across.x, centre[k].y - across.y};
        if (k == 0) starts[i] = END{centre[k], DPOINT{std::cos(angle), std::sin(angle)}, half};
        if (k == n - 1) ends[i] = END{centre[k], DPOINT{std::cos(angle), std::sin(angle)}, half};
      }
      Fill({ring}, colour, at, KEPT::kBand);
    }
    // Where a band ends and the next begins, the wedge on the outside of
    // the turn, mitred (bevelled where the mitre would reach more than ten
    // half widths out).
    for (std::size_t i = closed ? 0 : 1; i < segments; ++i) {
      const END& in = ends[(i + segments - 1) % segments];
      const END& out = starts[i];
      if (!(in.half > 0 && out.half > 0)) continue;
      const double cross = in.along.x * out.along.y - in.along.y * out.along.x;
      if (std::fabs(cross) < 1e-9) continue;
      const double side = cross > 0 ? -1 : 1;  // the outside: right of a left turn
      const DPOINT from{out.at.x - side * in.along.y * in.half, out.at.y + side * in.along.x * in.half};
      const DPOINT to{out.at.x - side * out.along.y * out.half, out.at.y + side * out.along.x * out.half};
      const double t = ((to.x - from.x) * out.along.y - (to.y - from.y) * out.along.x) / cross;
      const DPOINT mitre{from.x + t * in.along.x, from.y + t * in.along.y};
      const double reach = std::hypot(mitre.x - out.at.x, mitre.y - out.at.y);
      if (t > 0 && reach <= 10 * std::max(in.half, out.half)) Fill({{out.at, from, mitre, to}}, colour, at, KEPT::kBand);
      else Fill({{out.at, from, to}}, colour, at, KEPT::kBand);
    }
    Hairline(BulgedPath(all, closed), colour, at);
  }

  void EndPolyline() {
    if (!polyline_) return;
    polyline_ = false;
    weight_ = polyWeight_;
    pattern_ = polyPattern_;
    continuous_ = polyContinuous_;
    WidePolyline(polyVertices_, polyClosed_, polyColour_, polyPlace_);
    polyVertices_.clear();
  }

  void LightPolyline(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    std::vector<VERTEX> v;
    // Widths a vertex does not give (-1) are the constant width.
    const double constant = e.Get(43);
    int flags = 0;
    for (const GROUP& g : e.groups) {
      if (g.code == 70) flags = Integer(g.value);
      else if (g.code == 10) {
        if (v.size() >= kMaxVectorSteps) throw ShortREAD{};
        v.push_back(VERTEX{DPOINT{Number(g.value), 0}, 0, -1, -1});
      } else if (g.code == 20 && !v.empty()) v.back().p.y = Number(g.value);
      else if (g.code == 42 && !v.empty()) v.back().bulge = Number(g.value);
      else if (g.code == 40 && !v.empty()) v.back().startWidth = Number(g.value);
      else if (g.code == 41 && !v.empty()) v.back().endWidth = Number(g.value);
    }
    continuous_ = (flags & 128) != 0;
    for (VERTEX& vertex : v) {
      if (vertex.startWidth < 0) vertex.startWidth = constant;
      if (vertex.endWidth < 0) vertex.endWidth = constant;
    }
    WidePolyline(v, (flags & 1) != 0, colour, at);
  }

  void Spline(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    std::vector<DPOINT> control, fit;
    std::vector<double> knots, weights;
    for (const GROUP& g : e.groups) {
      if (control.size() + fit.size() + knots.size() >= kMaxVectorSteps) throw ShortREAD{};
      switch (g.code) {
        case 10: control.push_back(DPOINT{Number(g.value), 0}); break;
        case 20: if (!control.empty()) control.back().y = Number(g.value); break;
        case 11: fit.push_back(DPOINT{Number(g.value), 0}); break;
        case 21: if (!fit.empty()) fit.back().y = Number(g.value); break;
        case 40: knots.push_back(Number(g.value)); break;
        case 41: weights.push_back(Number(g.value)); break;
        default: break;
      }
    }
    std::vector<DPOINT> pts;
    if (control.size() >= 2) {
      // Each of up to 4096 samples blends up to 12 points with each other.
      const std::size_t degree = static_cast<std::size_t>(std::clamp(Int(e.Get(71, 3)), 1, 11));
      const std::size_t samples = std::clamp<std::size_t>(control.size() * 8, 16, 4096);
      if (!Spend(samples * (degree + 1) * (degree + 1) / kTriesPerWork)) return;
      SplinePoints(Int(e.Get(71, 3)), knots, control, weights, &pts);
    } else {
      pts = fit;
    }
    Polyline(pts, colour, at, (Int(e.Get(70)) & 1) != 0 && control.size() < 2);
  }

  // The width of a line in grid units: in the installed face where there is
  // one, else in the stick font.
  double GridWidth(const std::string& line) const {
    if (line.empty()) return 0;
    if (face_ != kNoFontId) return FaceTextWidth(face_, line) * kStickCap;
    return line.size() * kStickAdvance - (kStickAdvance - kStickWidth);
  }

  // Lines of text in the installed face (drawn through the host's text
  // services), or with the stick font when no face is installed. The grid
  // unit is a sixth of the cap height; each line is placed by its own anchor
  // (0 left, 1 centre, 2 right) with x running along (ux, uy) and y along
  // (vx, vy) per unit.
  void Lines(const std::vector<std::string>& lines, const LETTERING& lettering, std::uint32_t colour,
             const PLACE& at, int anchor, double lineStep) {
    PLACE place = at;
    place.m = at.m.Then(lettering.frame);
    const double k = lettering.shear;
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const double width = GridWidth(lines[n]);
      const double dx = anchor == 1 ? -width / 2 : anchor == 2 ? -width : 0;
      const double dy = -static_cast<double>(n) * lineStep;
      if (face_ != kNoFontId) {
        // Cap heights onto the grid, then into the drawing.
        const MATRIX m = place.m.Then(MATRIX{kStickCap, 0, k * kStickCap, kStickCap, dx, dy});
        if (!Spend(lines[n].size() * kWorkPerCharacter)) return;
        VectorTEXT t;
        t.text = lines[n];
        t.face = face_;
        t.colour = colour;
        const double map[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
        std::copy(map, map + 6, t.map);
        if (texts_.size() >= kMaxVectorSteps) VectorTooLong();
        Keep(KEPT{KEPT::kText, 0, texts_.size(), 1});
        texts_.push_back(std::move(t));
        continue;
      }
      StickText(lines[n], [&](const std::vector<DPOINT>& stroke) {
        std::vector<DPOINT> pts;
        for (const DPOINT& p : stroke) pts.push_back(DPOINT{p.x + k * p.y + dx, p.y + dy});
        Polyline(pts, colour, place);
      });
    }
  }

  void Text(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    const std::string* raw = e.Text(1);
    if (!raw || raw->empty()) return;
    const std::string text = PlainText(*raw);
    // The text's own width factor and slant, else its style's.
    const STYLE style = StyleOf(e);
    const double height = e.Get(40, 1), widthFactor = e.Get(41, style.widthFactor);
    const int h = Int(e.Get(72)), v = Int(e.Get(73)), flags = Int(e.Get(71));
    const double unit = height / kStickCap;
    DPOINT origin{e.Get(10), e.Get(20)};
    double angle = e.Get(50) * kPi / 180.0;
    double sx = unit * widthFactor, sy = unit;
    const double gridWidth = GridWidth(text);
    int anchor = 0;
    double dy = 0;
    if ((h != 0 || v != 0) && e.Text(11)) {
      const DPOINT second{e.Get(11), e.Get(21)};
      if (h == 3 || h == 5) {
        // Aligned and fitted text runs from the first point to the second.
        const double length = std::hypot(second.x - origin.x, second.y - origin.y);
        if (length > 0 && gridWidth > 0) {
          angle = std::atan2(second.y - origin.y, second.x - origin.x);
          sx = length / gridWidth;
          if (h == 3) sy = sx / widthFactor;
        }
      } else {
        origin = second;
        anchor = h == 1 || h == 4 ? 1 : h == 2 ? 2 : 0;
        if (h == 4) dy = -kStickCap / 2;
        else if (v == 1) dy = 2;
        else if (v == 2) dy = -kStickCap / 2;
        else if (v == 3) dy = -kStickCap;
      }
    }
    if (flags & 2) sx = -sx;  // mirrored
    if (flags & 4) sy = -sy;  // upside down
    Lines({text}, Lettering(origin, angle * 180.0 / kPi, sx, sy, e.Get(51, style.oblique), dy), colour, at, anchor, 0);
  }

  // The text style an entity names (7), STANDARD where it names none; a
  // style the drawing does not hold has no width factor or slant.
  STYLE StyleOf(const ENTITY& e) const {
    const std::string* styleName = e.Text(7);
    const auto named = styles_.find(Upper(styleName ? *styleName : std::string("STANDARD")));
    return named != styles_.end() ? named->second : STYLE{};
  }

  void MText(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    std::string raw;
    for (const GROUP& g : e.groups)
      if (g.code == 3) raw += g.value;
    if (const std::string* last = e.Text(1)) raw += *last;
    std::vector<std::string> lines = MultiLineText(raw);
    // Letters as wide and slanted as the text style makes them.
    const STYLE style = StyleOf(e);
    const double height = e.Get(40, 1), unit = height / kStickCap;
    // Words wrap at the reference width.
    const double limit = unit > 0 ? e.Get(41) / (unit * style.widthFactor) : 0;
    if (limit > kStickAdvance) {
      std::vector<std::string> wrapped;
      const auto chars =
          static_cast<std::size_t>(std::clamp((limit + kStickAdvance - kStickWidth) / kStickAdvance, 1.0, 1e6));
      for (const std::string& line : lines) {
        std::string rest = line;
        while (rest.size() > chars) {
          std::size_t cut = rest.rfind(' ', chars);
          if (cut == std::string::npos || cut == 0) cut = chars;
          wrapped.push_back(rest.substr(0, cut));
          rest.erase(0, cut + (cut < rest.size() && rest[cut] == ' ' ? 1 : 0));
        }
        wrapped.push_back(rest);
      }
      lines.swap(wrapped);
    }
    double angle = e.Get(50) * 180.0 / kPi;  // radians in multi-line text
    if (e.Text(11)) angle = std::atan2(e.Get(21), e.Get(11)) * 180.0 / kPi;
    const int attach = std::clamp(Int(e.Get(71, 1)), 1, 9);
    const double step = kStickCap * 5.0 / 3.0 * std::clamp(e.Get(44, 1), 0.25, 4.0);
    const double total = kStickCap + (lines.size() - 1) * step;
    // The first baseline below the top, then moved by the attachment row.
    double first = -kStickCap;
    if (attach >= 4 && attach <= 6) first += total / 2;
    if (attach >= 7) first += total;
    Lines(lines, Lettering(DPOINT{e.Get(10), e.Get(20)}, angle, unit * style.widthFactor, unit, style.oblique, first),
          colour, at, (attach - 1) % 3, step);
  }

  // The boundary paths of a hatch as rings of points.
  void HatchPaths(CURSOR& c, std::size_t paths, std::vector<std::vector<DPOINT>>* rings) {
    for (std::size_t n = 0; n < paths && c.More(); ++n) {
      double flags = 0;
      if (!c.Find(92, &flags)) return;
      std::vector<DPOINT> ring;
      if (Int(flags) & 2) {
        const bool bulged = c.Maybe(72) != 0;
        c.Maybe(73);
        const std::size_t count = c.Count(c.Maybe(93));
        std::vector<VERTEX> v;
        for (std::size_t i = 0; i < count && c.More(); ++i) {
          const DPOINT p{c.Maybe(10), c.Maybe(20)};
          v.push_back(VERTEX{p, bulged ? c.Maybe(42) : 0, 0, 0});
        }
        ring = BulgedPath(v, true);
      } else {
        const std::size_t edges = c.Count(c.Maybe(93));
        for (std::size_t i = 0; i < edges && c.More(); ++i) Edge(c, &ring);
      }
      rings->push_back(std::move(ring));
    }
  }

  // One edge of a hatch boundary: a line, a circular or elliptic arc
  // (angles in degrees; a clockwise edge keeps its angles mirrored) or a
  // spline.
  void Edge(CURSOR& c, std::vector<DPOINT>* ring) {
    const int type = Int(c.Maybe(72));
    std::vector<DPOINT> pts;
    if (type == 1) {
      pts.push_back(DPOINT{c.Maybe(10), c.Maybe(20)});
      pts.push_back(DPOINT{c.Maybe(11), c.Maybe(21)});
    } else if (type == 2 || type == 3) {
      const double cx = c.Maybe(10), cy = c.Maybe(20);
      double mx = 0, my = 0, ratio = 1, r = 0;
      if (type == 3) {
        mx = c.Maybe(11);
        my = c.Maybe(21);
        ratio = c.Maybe(40, 1);
      } else {
        r = c.Maybe(40);
        mx = r;
      }
      double a = c.Maybe(50) * kPi / 180, b = c.Maybe(51) * kPi / 180;
      const bool ccw = c.Maybe(73, 1) != 0;
      if (!ccw) {
        a = 2 * kPi - a;
        b = 2 * kPi - b;
      }
      if (std::fabs(b - a) >= 2 * kPi - 1e-9) b = a + 2 * kPi;
      EllipseFrom(cx, cy, mx, my, ratio, a, b, ccw, &pts);
    } else if (type == 4) {
      const int degree = Int(c.Maybe(94, 3));
      const bool rational = c.Maybe(73) != 0;
      c.Maybe(74);
      const std::size_t knotCount = c.Count(c.Maybe(95)), controlCount = c.Count(c.Maybe(96));
      std::vector<double> knots, weights;
      std::vector<DPOINT> control;
      for (std::size_t i = 0; i < knotCount && c.More() && c.Peek().code == 40; ++i) knots.push_back(c.Maybe(40));
      for (std::size_t i = 0; i < controlCount && c.More() && c.Peek().code == 10; ++i) {
        control.push_back(DPOINT{c.Maybe(10), c.Maybe(20)});
        if (rational) weights.push_back(c.Maybe(42, 1));
      }
      SplinePoints(degree, knots, control, weights, &pts);
    } else {
      return;
    }
    // Edges meet end to start: the shared point once.
    auto from = pts.begin();
    if (!ring->empty() && from != pts.end() && from->x == ring->back().x && from->y == ring->back().y) ++from;
    ring->insert(ring->end(), from, pts.end());
  }

  void Hatch(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    CURSOR c(e.groups);
    bool solid = false;
    std::vector<std::vector<DPOINT>> rings;
    struct LINE {
      double angle, baseX, baseY, offsetX, offsetY;
    };
    std::vector<LINE> pattern;
    while (c.More()) {
      const GROUP& g = c.Take();
      if (g.code == 70) solid = Integer(g.value) != 0;
      else if (g.code == 91) HatchPaths(c, c.Count(Number(g.value)), &rings);
      else if (g.code == 450) solid |= Integer(g.value) != 0;  // a gradient: drawn in the entity's colour
      else if (g.code == 78) {
        const std::size_t lines = c.Count(Number(g.value));
        for (std::size_t i = 0; i < lines && c.More(); ++i) {
          LINE l{};
          l.angle = c.Maybe(53);
          l.baseX = c.Maybe(43);
          l.baseY = c.Maybe(44);
          l.offsetX = c.Maybe(45);
          l.offsetY = c.Maybe(46);
          const std::size_t dashes = c.Count(c.Maybe(79));
          for (std::size_t k = 0; k < dashes && c.More() && c.Peek().code == 49; ++k) c.Take();
          pattern.push_back(l);
        }
      }
    }
    if (rings.empty()) return;
    if (solid) {
      Fill(rings, colour, at);
      return;
    }
    // A pattern: its lines drawn solid across the area, each family at its
    // angle and spacing through its base point.
    bool drew = false;
    for (const LINE& l : pattern) {
      const double a = l.angle * kPi / 180;
      const double spacing = std::fabs(-std::sin(a) * l.offsetX + std::cos(a) * l.offsetY);
      std::vector<std::pair<DPOINT, DPOINT>> segments;
      std::size_t tries = (budget_ - work_) * kTriesPerWork;
      const bool hatched = HatchLines(rings, a, spacing, DPOINT{l.baseX, l.baseY}, &segments, false, &tries);
      work_ = budget_ - std::min(budget_ - work_, (tries + kTriesPerWork - 1) / kTriesPerWork);
      if (!hatched) continue;
      for (const auto& s : segments) Polyline({s.first, s.second}, colour, at);
      drew = true;
    }
    if (!drew)
      for (const auto& ring : rings) Polyline(ring, colour, at, true);
  }

  void Insert(const ENTITY& e, std::uint32_t colour, const PLACE& at) {
    const std::string* name = e.Text(2);
    // An insert nested too deep places nothing: none of its cells is walked.
    if (!name || at.depth >= kMaxNesting) return;
    const double x = e.Get(10), y = e.Get(20), sx = e.Get(41, 1), sy = e.Get(42, 1), angle = e.Get(50);
    const int columns = std::clamp(Int(e.Get(70, 1)), 1, 4096);
    const int rows = std::clamp(Int(e.Get(71, 1)), 1, 4096);
    const double dx = e.Get(44), dy = e.Get(45);
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < columns; ++k) {
        // Once the drawing has placed or drawn all it may, the rest of an
        // array (up to 4096 x 4096 cells at every level of nesting) adds
        // nothing: stop walking it.
        if (instances_ >= kMaxInstances || drawn_ >= kMaxDrawn || Spent()) return;
        // Array cells step along the rotated axes.
        const MATRIX cell = Placement(x, y, angle, 1, 1).Then(MATRIX{sx, 0, 0, sy, k * dx / (sx ? sx : 1), r * dy / (sy ? sy : 1)});
        Instance(*name, cell, colour, e, at);
      }
  }

  void Instance(const std::string& name, const MATRIX& placement, std::uint32_t colour, const ENTITY& e,
                const PLACE& at) {
    if (at.depth >= kMaxNesting || ++instances_ > kMaxInstances) return;
    const auto it = blocks_.find(Upper(name));
    if (it == blocks_.end()) return;
    const BLOCK& b = it->second;
    PLACE inner;
    inner.m = at.m.Then(placement).Then(MATRIX{1, 0, 0, 1, -b.baseX, -b.baseY});
    inner.blockColour = colour;
    const std::string* layer = e.Text(8);
    inner.blockLayer = layer ? Upper(*layer) : at.blockLayer;
    inner.blockWeight = WeightOf(e, at);
    inner.blockLineType = LineTypeOf(e, at);
    inner.depth = at.depth + 1;
    EndPolyline();
    for (const ENTITY& child : b.entities) Draw(child, inner);
    EndPolyline();
  }

  DxfREADER in_;
  VectorDRAWING& d_;
  // The installed face of drawing text (kNoFontId: the stick font).
  FontID face_ = InstalledTextFace(TextFACE::kSans);
  std::map<std::string, LAYER> layers_;
  std::map<std::string, STYLE> styles_;
  std::map<std::string, std::vector<double>> lineTypes_;
  std::map<std::string, DIMSTYLE> dimStyles_;
  // The names of blocks by their handles.
  std::map<std::string, std::string> blockNames_;
  // The header's numbers by variable.
  std::map<std::string, double> header_;
  std::map<std::string, BLOCK> blocks_;
  BLOCK blockBase_;
  PLACE top_;
  std::size_t stored_ = 0;
  std::size_t instances_ = 0;
  std::size_t drawn_ = 0;
  std::size_t work_ = 0;
  const std::size_t budget_;
  bool penSet_ = false;
  std::uint32_t lastColour_ = 0;
  bool polyline_ = false, polyClosed_ = false;
  std::uint32_t polyColour_ = 0;
  PLACE polyPlace_;
  std::vector<VERTEX> polyVertices_;
  double polyStartWidth_ = 0, polyEndWidth_ = 0;
  double polyWeight_ = 0;
  std::vector<double> polyPattern_;
  bool polyContinuous_ = false;
  // The line type of the entity being drawn in its own units (none: solid
  // lines), and whether it runs on round a polyline's vertices.
  std::vector<double> pattern_;
  bool continuous_ = true;
  std::vector<STROKE> strokes_;
  std::vector<VERTEX> strokePaths_;
  std::vector<std::vector<double>> patterns_;
  std::vector<MARK> marks_;
  // The dashes and dots the drawing's line types have made.
  std::size_t dashes_ = 0;
  // The lineweight of the entity being drawn, in its own units (0: hairlines).
  double weight_ = 0;
  // The drawing unit in inches.
  double inches_ = 1;
  std::vector<KEPT> kept_;
  std::vector<DPOINT> points_;
  std::vector<std::uint8_t> fillKinds_;
  std::vector<VectorTEXT> texts_;
};

}  // namespace

int ParseDxf(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  return DxfPARSER(data, size, out).Run();
}
