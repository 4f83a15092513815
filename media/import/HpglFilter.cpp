// The HP-GL/2 filter: plotter instructions (two-letter mnemonics with
// numeric parameters) in plotter units of 1/1016 inch with the y axis
// pointing up. Drawn: pen moves absolute, relative and encoded (PE), arcs,
// circles, rectangles and polygons filled solid, shaded, hatched or
// cross-hatched (FT), line types (LT), labels (LB with its terminator DT,
// sizes SI and SR, directions DI and DR, origins LO) in an installed face through the
// host's text services, or in the stick font where none is installed, user-unit
// scaling (SC against the scaling points IP), rotation of the coordinate
// system (RO) and the input window (IW) as a clip. Unknown instructions are
// skipped with their parameters.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "media/import/NativeFilter.h"
#include "render/ScanConverter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kPlotterUnitsPerInch = 1016;
constexpr double kUnitsPerMm = 40.0;
constexpr std::uint32_t kPenColours[8] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00,
                                          0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
constexpr int kMaxPens = 256;
// The scaling points without IP: a 10 by 7.5 inch plotting area.
constexpr double kDefaultP2X = 10160, kDefaultP2Y = 7620;
constexpr unsigned char kEtx = 0x03;
// The line type of solid lines (LT without parameters).
constexpr int kSolidLine = 99;

// The line types 1 to 8: dash and gap lengths in percent of the pattern,
// alternately (a dash of 0 is a dot).
const std::vector<double> kLineTypes[9] = {
    {},
    {0, 100},
    {50, 50},
    {70, 30},
    {80, 10, 0, 10},
    {70, 10, 10, 10},
    {50, 10, 10, 10, 10, 10},
    {70, 10, 0, 10, 0, 10},
    {50, 10, 0, 10, 10, 10, 0, 10},
};

// A pen number as given, held to the pens there are (huge or NaN values too).
int PenNumber(double v) { return v >= 0 ? static_cast<int>(std::min(v, double{kMaxPens - 1})) : 0; }

class HpglPARSER {
 public:
  HpglPARSER(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) : p_(data), end_(data + size), d_(out) {
    for (int i = 0; i < kMaxPens; ++i) colours_[i] = kPenColours[i < 8 ? i : 1];
    Defaults();
  }

  int Run() {
    d_.unitsPerInch = kPlotterUnitsPerInch;
    d_.yUp = true;
    bool any = false;
    while (p_ < end_) {
      const int c = *p_;
      if (c == 0x1B) {
        SkipEscape();
        continue;
      }
      if (!std::isalpha(c)) {
        ++p_;
        continue;
      }
      if (p_ + 1 >= end_ || !std::isalpha(p_[1])) {
        ++p_;
        continue;
      }
      const char a = static_cast<char>(std::toupper(p_[0])), b = static_cast<char>(std::toupper(p_[1]));
      p_ += 2;
      if (a == 'L' && b == 'B') {
        any |= Label();
        continue;
      }
      if (a == 'D' && b == 'T') {
        Terminator();
        continue;
      }
      if (a == 'P' && b == 'E') {
        any |= Encoded();
        continue;
      }
      ReadParams();
      any |= Instruction(a, b);
    }
    if (clipped_) d_.Unclip();
    return any ? 0 : kReadNotFormat;
  }

 private:
  // Everything IN and DF put back.
  void Defaults() {
    for (double& w : widths_) w = 0.35 * kUnitsPerMm;
    relative_ = false;
    down_ = false;
    scaled_ = false;
    rotation_ = 0;
    p1x_ = 0, p1y_ = 0, p2x_ = kDefaultP2X, p2y_ = kDefaultP2Y;
    lineType_ = kSolidLine;
    patternLength_ = 4;
    patternAbsolute_ = false;
    fillType_ = 1;
    fillSpacing_ = 0;
    fillAngle_ = 0;
    shading_ = 100;
    terminator_ = kEtx;
    printTerminator_ = false;
    charWidth_ = 0.187 * 400;
    charHeight_ = 0.269 * 400;
    dirX_ = 1, dirY_ = 0;
    labelOrigin_ = 1;
    evenOdd_ = true;
    if (clipped_) d_.Unclip();
    clipped_ = false;
    d_.limited = false;
  }

  // ESC, then parameter characters up to a final capital letter.
  void SkipEscape() {
    ++p_;
    int n = 0;
    while (p_ < end_ && n++ < 64) {
      const int c = *p_++;
      if (n > 1 && c >= '@' && c <= 'Z') break;
    }
  }

  void ReadParams() {
    params_.clear();
    while (p_ < end_) {
      const int c = *p_;
      if (c == ';' || std::isalpha(c) || c == 0x1B) break;
      if (c == '"') {
        // A quoted string (titles, comments) is skipped whole.
        ++p_;
        while (p_ < end_ && *p_ != '"') ++p_;
        if (p_ < end_) ++p_;
        continue;
      }
      if (c == '-' || c == '+' || c == '.' || std::isdigit(c)) {
        std::size_t n = 0;
        char buffer[64];
        while (p_ < end_ && n < sizeof buffer - 1 &&
               (std::isdigit(*p_) || *p_ == '.' || ((*p_ == '-' || *p_ == '+') && n == 0))) {
          buffer[n++] = static_cast<char>(*p_++);
        }
        buffer[n] = 0;
        const double v = std::strtod(buffer, nullptr);
        if (params_.size() < 1u << 20) params_.push_back(std::isfinite(v) ? v : 0.0);
        continue;
      }
      ++p_;
    }
    if (p_ < end_ && *p_ == ';') ++p_;
  }

  std::int32_t C(double v) const { return ClampCoord(v); }

  // User units to plotter units (SC), before RO turns them.
  DPOINT Scaled(double x, double y) const {
    if (!scaled_) return DPOINT{x, y};
    return DPOINT{p1x_ + (x - sx0_) * kx_, p1y_ + (y - sy0_) * ky_};
  }
  // Plotter units turned by RO, as drawn.
  POINT Turned(DPOINT p) const {
    switch (rotation_) {
      case 90: return POINT{C(-p.y), C(p.x)};
      case 180: return POINT{C(-p.x), C(-p.y)};
      case 270: return POINT{C(p.y), C(-p.x)};
      default: return POINT{C(p.x), C(p.y)};
    }
  }
  // The same turn of a vector, unrounded.
  DPOINT TurnedVector(DPOINT p) const {
    switch (rotation_) {
      case 90: return DPOINT{-p.y, p.x};
      case 180: return DPOINT{-p.x, -p.y};
      case 270: return DPOINT{p.y, -p.x};
      default: return p;
    }
  }
  POINT PlotPoint(double x, double y) const { return Turned(Scaled(x, y)); }
  // A length in user units as plotter units (along x).
  double Length(double v) const { return scaled_ ? v * std::fabs(kx_) : v; }

  void ChoosePen() {
    const std::uint32_t colour = colours_[pen_];
    // A width of 0 (PW0), or one finer than a plotter unit, is the thinnest
    // line the device draws: one unit, which the host widens to a pixel.
    const auto width = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(widths_[pen_])));
    if (!penSet_ || colour != lastColour_ || width != lastWidth_) {
      d_.Pen(width, colour);
      lastColour_ = colour;
      lastWidth_ = width;
      penSet_ = true;
    }
  }

  // ---- lines and line types ----

  // The pattern of the line type in plotter units, empty for solid lines.
  std::vector<double> Pattern() const {
    const int type = std::abs(lineType_);
    if (type < 1 || type > 8) return {};
    const double diagonal = std::hypot(p2x_ - p1x_, p2y_ - p1y_);
    const double length = patternAbsolute_ ? patternLength_ * kUnitsPerMm : patternLength_ / 100.0 * diagonal;
    std::vector<double> out;
    for (double v : kLineTypes[type]) out.push_back(v / 100.0 * std::max(length, 1.0));
    return out;
  }

  void Dot(POINT a) {
    const auto half = std::max<std::int32_t>(1, lastWidth_ / 2);
    d_.Move(a.x, a.y);
    d_.Line(a.x + half, a.y);
  }

  // One drawn vector in plotter units, dashed by the line type. The phase
  // runs on along a polyline; adaptive types (negative) start each vector
  // afresh.
  void Segment(POINT a, POINT b) {
    ChoosePen();
    if (lineType_ == 0) {
      // Dots at the ends of each vector only.
      Dot(b);
      atX_ = b.x, atY_ = b.y;
      return;
    }
    const std::vector<double> pattern = Pattern();
    if (pattern.empty()) {
      if (!(atX_ == a.x && atY_ == a.y && moved_)) d_.Move(a.x, a.y);
      d_.Line(b.x, b.y);
      atX_ = b.x, atY_ = b.y;
      moved_ = true;
      return;
    }
    if (lineType_ < 0) phase_ = 0;
    double period = 0;
    for (double v : pattern) period += v;
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    if (length == 0 || period <= 0) return;
    // Held to a bounded number of dashes per vector.
    const double step = std::max(period, length / 4096);
    const double scale = step / period;
    double t = -std::fmod(phase_, step);
    std::size_t i = 0;
    while (t < length) {
      const double dash = pattern[i % pattern.size()] * scale;
      const bool drawn = i % 2 == 0;
      const double from = std::max(t, 0.0), to = std::min(t + dash, length);
      if (drawn && to >= from && t + dash >= 0) {
        const POINT p{C(a.x + dx * from / length), C(a.y + dy * from / length)};
        if (dash == 0) {
          Dot(p);
        } else {
          d_.Move(p.x, p.y);
          d_.Line(C(a.x + dx * to / length), C(a.y + dy * to / length));
        }
      }
      t += dash;
      ++i;
    }
    phase_ = std::fmod(phase_ + length, step);
    moved_ = false;
  }

  // Moves or draws to (x, y) in user units.
  void Go(double x, double y) {
    const POINT to = PlotPoint(x, y);
    if (polygon_) {
      if (down_ && !figure_.empty()) {
        figure_.push_back(to);
        figureKinds_.push_back(kPtLine);
      } else {
        CloseFigure();
        figure_.push_back(to);
        figureKinds_.push_back(kPtStart);
      }
    } else if (down_) {
      Segment(PlotPoint(x_, y_), to);
    } else {
      moved_ = false;
      phase_ = 0;
    }
    x_ = x;
    y_ = y;
  }

  void Points(bool relative) {
    for (std::size_t i = 0; i + 1 < params_.size(); i += 2) {
      const double x = relative ? x_ + params_[i] : params_[i];
      const double y = relative ? y_ + params_[i + 1] : params_[i + 1];
      Go(x, y);
    }
  }

  // A polyline in user units, drawn with the line type (or, in polygon
  // mode, added as a figure).
  void Polyline(const std::vector<DPOINT>& pts) {
    if (pts.size() < 2) return;
    if (polygon_) {
      CloseFigure();
      for (std::size_t i = 0; i < pts.size(); ++i) {
        figure_.push_back(PlotPoint(pts[i].x, pts[i].y));
        figureKinds_.push_back(i == 0 ? kPtStart : kPtLine);
      }
      CloseFigure();
      return;
    }
    moved_ = false;
    for (std::size_t i = 1; i < pts.size(); ++i)
      Segment(PlotPoint(pts[i - 1].x, pts[i - 1].y), PlotPoint(pts[i].x, pts[i].y));
    moved_ = false;
  }

  void Arc(double cx, double cy, double sweepDegrees) {
    const double r = std::hypot(x_ - cx, y_ - cy);
    const double start = std::atan2(y_ - cy, x_ - cx);
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0) * kPi / 180.0;
    const double nx = cx + r * std::cos(start + sweep), ny = cy + r * std::sin(start + sweep);
    if (down_ && std::isfinite(r) && std::isfinite(start)) {
      // Chords of at most 5 degrees.
      const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(sweep) / (5 * kPi / 180))));
      std::vector<DPOINT> pts;
      for (int i = 0; i <= n; ++i) {
        const double a = start + sweep * i / n;
        pts.push_back(DPOINT{cx + r * std::cos(a), cy + r * std::sin(a)});
      }
      Polyline(pts);
    }
    x_ = nx;
    y_ = ny;
    moved_ = false;
  }

  // ---- fills ----

  // A filled area in plotter units (as drawn) by the fill type: solid,
  // shaded, hatched or cross-hatched. Hatch angles turn with RO.
  void FillArea(const std::vector<POINT>& points, const std::vector<std::uint8_t>& kinds) {
    if (points.size() < 3) return;
    const std::uint32_t colour = colours_[pen_];
    if (fillType_ == 3 || fillType_ == 4) {
      std::vector<std::vector<DPOINT>> rings;
      for (std::size_t i = 0; i < points.size(); ++i) {
        if (kinds[i] == kPtStart || rings.empty()) rings.emplace_back();
        rings.back().push_back(DPOINT{static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
      }
      const double diagonal = std::hypot(p2x_ - p1x_, p2y_ - p1y_);
      const double spacing = fillSpacing_ > 0 ? Length(fillSpacing_) : diagonal / 100;
      const double angle = fillAngle_ * kPi / 180.0 + (rotation_ * kPi / 180.0);
      const int families = fillType_ == 4 ? 2 : 1;
      ChoosePen();
      for (int f = 0; f < families; ++f) {
        std::vector<std::pair<DPOINT, DPOINT>> segments;
        if (!HatchLines(rings, angle + f * kPi / 2, spacing, rings[0][0], &segments, !evenOdd_)) continue;
        for (const auto& s : segments) {
          d_.Move(C(s.first.x), C(s.first.y));
          d_.Line(C(s.second.x), C(s.second.y));
        }
      }
      moved_ = false;
      return;
    }
    std::uint32_t fill = colour;
    if (fillType_ == 10) {
      // Shading: the pen's colour mixed with white by the level.
      const double level = std::clamp(shading_, 0.0, 100.0) / 100.0;
      auto mix = [&](int shift) {
        const double c = (colour >> shift) & 0xFF;
        return static_cast<std::uint32_t>(std::lround(255 - (255 - c) * level)) << shift;
      };
      fill = mix(16) | mix(8) | mix(0);
    }
    d_.Fill(points, kinds, fill, evenOdd_);
  }

  void Box(double x2, double y2, bool fill) {
    const std::vector<DPOINT> pts = {{x_, y_}, {x2, y_}, {x2, y2}, {x_, y2}, {x_, y_}};
    if (fill && !polygon_) {
      std::vector<POINT> points;
      for (std::size_t i = 0; i < 4; ++i) points.push_back(PlotPoint(pts[i].x, pts[i].y));
      FillArea(points, {kPtStart, kPtLine, kPtLine, kPtLine});
    } else {
      Polyline(pts);
    }
  }

  void CloseFigure() {
    if (figure_.size() >= 2) {
      polygonPoints_.insert(polygonPoints_.end(), figure_.begin(), figure_.end());
      polygonKinds_.insert(polygonKinds_.end(), figureKinds_.begin(), figureKinds_.end());
    }
    figure_.clear();
    figureKinds_.clear();
  }

  // ---- labels ----

  // DT t[,mode]: the label terminator and whether it is drawn (mode 0).
  void Terminator() {
    if (p_ < end_ && *p_ != ';') {
      terminator_ = *p_++;
      printTerminator_ = false;
      ReadParams();
      if (!params_.empty()) printTerminator_ = params_[0] == 0;
    } else {
      terminator_ = kEtx;
      printTerminator_ = false;
      if (p_ < end_) ++p_;
    }
  }

  // LB text up to the terminator, at the current point:
  // carriage return goes back to the line's start, line feed down a line,
  // backspace back a character. The pen ends after the last character.
  bool Label() {
    std::string line;
    const DPOINT start = Scaled(x_, y_);
    // Along the baseline and up, in plotter units per grid unit.
    const double length = std::hypot(dirX_, dirY_);
    const double ux = length > 0 ? dirX_ / length : 1, uy = length > 0 ? dirY_ / length : 0;
    const double gx = charWidth_ / kStickWidth, gy = charHeight_ / kStickCap;
    DPOINT lineStart = start;
    double column = 0;
    bool drew = false;
    const double w = charHeight_ * (charHeight_ > 0 ? charWidth_ / charHeight_ : 1) / (0.187 / 0.269);
    // Where each line stands against the label's origin (LO), in plotter
    // units: along the baseline and up.
    DPOINT shift{0, 0};
    auto place = [&]() {
      const DPOINT g = OriginShift(LineWidth(p_, w, gx));
      shift = DPOINT{ux * g.x * gx - uy * g.y * gy, uy * g.x * gx + ux * g.y * gy};
    };
    place();
    auto flush = [&]() {
      if (line.empty()) return;
      ChoosePen();
      const double ox = lineStart.x + ux * column * gx + shift.x, oy = lineStart.y + uy * column * gx + shift.y;
      if (face_ != kNoFontId) {
        // In the installed face: the cap height is the character height,
        // the width follows the character width against its default.
        const double h = charHeight_;
        const DPOINT x = TurnedVector(DPOINT{ux * w, uy * w}), y = TurnedVector(DPOINT{-uy * h, ux * h});
        const DPOINT o = TurnedVector(DPOINT{ox, oy});
        VectorTEXT t;
        t.text = line;
        t.face = face_;
        t.colour = colours_[pen_];
        const double map[6] = {x.x, x.y, y.x, y.y, o.x, o.y};
        std::copy(map, map + 6, t.map);
        d_.Text(std::move(t));
        column += gx > 0 ? FaceTextWidth(face_, line) * w / gx : 0;
        line.clear();
        drew = true;
        return;
      }
      StickText(line, [&](const std::vector<DPOINT>& stroke) {
        const POINT first = Turned(DPOINT{ox + ux * stroke[0].x * gx - uy * stroke[0].y * gy,
                                          oy + uy * stroke[0].x * gx + ux * stroke[0].y * gy});
        d_.Move(first.x, first.y);
        for (std::size_t i = 1; i < stroke.size(); ++i) {
          const POINT p = Turned(DPOINT{ox + ux * stroke[i].x * gx - uy * stroke[i].y * gy,
                                        oy + uy * stroke[i].x * gx + ux * stroke[i].y * gy});
          d_.Line(p.x, p.y);
        }
      });
      column += line.size() * kStickAdvance;
      line.clear();
      drew = true;
    };
    while (p_ < end_) {
      const unsigned char c = *p_++;
      if (c == terminator_) {
        if (printTerminator_) line += static_cast<char>(c);
        break;
      }
      if (c == '\r') {
        flush();
        column = 0;
      } else if (c == '\n') {
        flush();
        lineStart.x += uy * 2 * charHeight_;
        lineStart.y -= ux * 2 * charHeight_;
        place();
      } else if (c == 8) {
        flush();
        column = std::max(0.0, column - kStickAdvance);
      } else if (c >= 32) {
        line += static_cast<char>(c);
        if (line.size() > 4096) flush();
      }
    }
    flush();
    // The pen moves to where the next character would go.
    const double endX = lineStart.x + ux * column * gx + shift.x, endY = lineStart.y + uy * column * gx + shift.y;
    Unplot(endX, endY);
    moved_ = false;
    return drew;
  }

  // The advance of a run of characters, in grid units: in the installed
  // face, drawn w plotter units along the baseline per cap height of the
  // face, or in the stick font.
  double RunAdvance(const std::string& run, double w, double gx) const {
    if (face_ != kNoFontId) return gx > 0 ? FaceTextWidth(face_, run) * w / gx : 0;
    return static_cast<double>(run.size()) * kStickAdvance;
  }

  // The width of the label line that starts at p (up to a line feed or the
  // terminator), in grid units: the furthest its characters reach, less
  // the space the stick font leaves after its last character.
  double LineWidth(const unsigned char* p, double w, double gx) const {
    std::string run;
    double column = 0, widest = 0;
    auto close = [&]() {
      if (run.empty()) return;
      column += RunAdvance(run, w, gx);
      widest = std::max(widest, column);
      run.clear();
    };
    for (; p < end_; ++p) {
      const unsigned char c = *p;
      if (c == terminator_) {
        if (printTerminator_) run += static_cast<char>(c);
        break;
      }
      if (c == '\n') break;
      if (c == '\r') {
        close();
        column = 0;
      } else if (c == 8) {
        close();
        column = std::max(0.0, column - kStickAdvance);
      } else if (c >= 32) {
        run += static_cast<char>(c);
      }
    }
    close();
    if (face_ == kNoFontId && widest > 0) widest -= kStickAdvance - kStickWidth;
    return widest;
  }

  // The move of a label line of the given width (grid units) from its
  // origin, along the baseline and up, by the label origin: 1 to 9 put the
  // point at the line's left, centre or right (1-3, 4-6, 7-9) and at its
  // baseline, half its cap height or its cap height (1, 2, 3 within each);
  // 11 to 19 likewise with the line kept half a character width and half a
  // character height away from the point (15, the centre, is not moved);
  // 21 is 1.
  DPOINT OriginShift(double width) const {
    const int n = labelOrigin_ % 10;
    if (labelOrigin_ == 1 || labelOrigin_ == 21 || n < 1) return DPOINT{0, 0};
    const int across = (n - 1) / 3, up = (n - 1) % 3;
    double x = -width * across / 2, y = -kStickCap * up / 2;
    if (labelOrigin_ > 10) {
      x += across == 0 ? kStickWidth / 2 : across == 2 ? -kStickWidth / 2 : 0;
      y += up == 0 ? kStickCap / 2 : up == 2 ? -kStickCap / 2 : 0;
    }
    return DPOINT{x, y};
  }

  // Plotter units (before RO) back to user units.
  void Unplot(double x, double y) {
    if (scaled_ && kx_ != 0 && ky_ != 0) {
      x = sx0_ + (x - p1x_) / kx_;
      y = sy0_ + (y - p1y_) / ky_;
    }
    x_ = x;
    y_ = y;
  }

  // ---- encoded polylines ----

  // PE: flags and numbers in base 64 (or base 32 after "7") up to ";".
  // Coordinates are relative unless "=" precedes them; "<" lifts the pen
  // for the next pair, ":" selects a pen, ">" sets the fraction bits.
  bool Encoded() {
    bool sevenBit = false, absolute = false, lift = false;
    int fraction = 0;
    bool drew = false;
    auto number = [&](double* out) -> bool {
      std::uint64_t value = 0;
      int shift = 0;
      while (p_ < end_) {
        const unsigned char c = *p_;
        int digit;
        bool last;
        if (sevenBit) {
          if (c >= 63 && c <= 94) digit = c - 63, last = false;
          else if (c >= 95 && c <= 126) digit = c - 95, last = true;
          else return false;
        } else {
          if (c >= 63 && c <= 126) digit = c - 63, last = false;
          else if (c >= 191 && c <= 254) digit = c - 191, last = true;
          else return false;
        }
        ++p_;
        if (shift < 60) value |= static_cast<std::uint64_t>(digit) << shift;
        shift += sevenBit ? 5 : 6;
        if (last) {
          const double magnitude = static_cast<double>(value >> 1);
          *out = std::ldexp((value & 1) ? -magnitude : magnitude, -fraction);
          return true;
        }
      }
      return false;
    };
    while (p_ < end_ && *p_ != ';') {
      const unsigned char c = *p_;
      if (c == ':' || c == '<' || c == '>' || c == '=' || c == '7') {
        ++p_;
        double v = 0;
        if (c == '7') sevenBit = true;
        else if (c == '<') lift = true;
        else if (c == '=') absolute = true;
        else if (c == ':' && number(&v)) pen_ = PenNumber(v);
        else if (c == '>' && number(&v)) fraction = static_cast<int>(std::clamp(v, 0.0, 26.0));
        continue;
      }
      double x = 0, y = 0;
      if (!number(&x)) {
        ++p_;  // a stray byte
        continue;
      }
      if (!number(&y)) break;
      if (!absolute) {
        x += x_;
        y += y_;
      }
      down_ = !lift;
      Go(x, y);
      drew |= !lift;
      lift = false;
      absolute = false;
    }
    if (p_ < end_) ++p_;
    return drew;
  }

  // ---- the instructions with numeric parameters ----

  bool Instruction(char a, char b) {
    const std::size_t n = params_.size();
    const auto code = static_cast<int>(a) << 8 | b;
    switch (code) {
      case 'I' << 8 | 'N':
      case 'D' << 8 | 'F':
        Defaults();
        return false;
      case 'I' << 8 | 'P':
        if (n >= 4) {
          p1x_ = params_[0], p1y_ = params_[1], p2x_ = params_[2], p2y_ = params_[3];
        } else if (n >= 2) {
          // P2 keeps its distance from P1.
          p2x_ = params_[0] + (p2x_ - p1x_), p2y_ = params_[1] + (p2y_ - p1y_);
          p1x_ = params_[0], p1y_ = params_[1];
        } else {
          p1x_ = 0, p1y_ = 0, p2x_ = kDefaultP2X, p2y_ = kDefaultP2Y;
        }
        Scale();
        return false;
      case 'S' << 8 | 'C':
        scaleParams_.assign(params_.begin(), params_.end());
        Scale();
        return false;
      case 'R' << 8 | 'O':
        rotation_ = n ? ((static_cast<int>(std::fmod(std::fabs(params_[0]), 360.0)) + 45) / 90 * 90) % 360 : 0;
        return false;
      case 'I' << 8 | 'W':
        Window();
        return false;
      case 'S' << 8 | 'P':
        pen_ = n ? PenNumber(params_[0]) : 0;
        return false;
      case 'P' << 8 | 'W': {
        const double mm = n ? params_[0] : 0.35;
        if (!(mm >= 0 && mm < 1000)) return false;
        if (n >= 2) {
          widths_[PenNumber(params_[1])] = mm * kUnitsPerMm;
        } else {
          for (double& w : widths_) w = mm * kUnitsPerMm;
        }
        return false;
      }
      case 'P' << 8 | 'C':
        if (n >= 4) {
          auto level = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)); };
          colours_[PenNumber(params_[0])] =
              level(params_[1]) << 16 | level(params_[2]) << 8 | level(params_[3]);
        }
        return false;
      case 'L' << 8 | 'T':
        if (n == 0) {
          lineType_ = kSolidLine;
        } else {
          const double t = std::clamp(params_[0], -8.0, 8.0);
          lineType_ = static_cast<int>(t);
          if (n >= 2 && params_[1] > 0 && params_[1] < 1e6) patternLength_ = params_[1];
          if (n >= 3) patternAbsolute_ = params_[2] == 1;
        }
        phase_ = 0;
        return false;
      case 'F' << 8 | 'T':
        fillType_ = n ? static_cast<int>(std::clamp(params_[0], 0.0, 99.0)) : 1;
        if (fillType_ == 3 || fillType_ == 4) {
          fillSpacing_ = n >= 2 && params_[1] >= 0 && params_[1] < 1e7 ? params_[1] : 0;
          fillAngle_ = n >= 3 ? std::fmod(params_[2], 360.0) : 0;
        } else if (fillType_ == 10) {
          shading_ = n >= 2 ? params_[1] : 100;
        }
        return false;
      case 'S' << 8 | 'I':
        // Character width and cap height in centimetres.
        if (n >= 2 && std::fabs(params_[0]) < 1000 && std::fabs(params_[1]) < 1000) {
          charWidth_ = params_[0] * 400, charHeight_ = params_[1] * 400;
        } else {
          charWidth_ = 0.187 * 400, charHeight_ = 0.269 * 400;
        }
        return false;
      case 'S' << 8 | 'R':
        // In percent of the distance between the scaling points.
        if (n >= 2 && std::fabs(params_[0]) < 1000 && std::fabs(params_[1]) < 1000) {
          charWidth_ = params_[0] / 100 * (p2x_ - p1x_), charHeight_ = params_[1] / 100 * (p2y_ - p1y_);
        } else {
          charWidth_ = 0.0075 * (p2x_ - p1x_), charHeight_ = 0.015 * (p2y_ - p1y_);
        }
        return false;
      case 'D' << 8 | 'I':
        if (n >= 2 && (params_[0] != 0 || params_[1] != 0)) {
          dirX_ = params_[0], dirY_ = params_[1];
        } else {
          dirX_ = 1, dirY_ = 0;
        }
        return false;
      case 'L' << 8 | 'O':
        // Label origins 1 to 9, 11 to 19 and 21; LO alone is 1; others are
        // ignored.
        if (n == 0) {
          labelOrigin_ = 1;
        } else if (const double v = params_[0]; v == std::floor(v) && ((v >= 1 && v <= 9) || (v >= 11 && v <= 19) || v == 21)) {
          labelOrigin_ = static_cast<int>(v);
        }
        return false;
      case 'D' << 8 | 'R':
        if (n >= 2 && (params_[0] != 0 || params_[1] != 0)) {
          dirX_ = params_[0] / 100 * (p2x_ - p1x_), dirY_ = params_[1] / 100 * (p2y_ - p1y_);
        } else {
          dirX_ = 1, dirY_ = 0;
        }
        return false;
      case 'P' << 8 | 'U':
        down_ = false;
        Points(relative_);
        return n > 0;
      case 'P' << 8 | 'D':
        down_ = true;
        Points(relative_);
        return true;
      case 'P' << 8 | 'A':
        relative_ = false;
        Points(false);
        return n > 0 && down_;
      case 'P' << 8 | 'R':
        relative_ = true;
        Points(true);
        return n > 0 && down_;
      case 'C' << 8 | 'I': {
        if (n < 1) return false;
        const double r = std::fabs(params_[0]);
        std::vector<DPOINT> pts;
        for (int i = 0; i <= 72; ++i)
          pts.push_back(DPOINT{x_ + r * std::cos(i * kPi / 36), y_ + r * std::sin(i * kPi / 36)});
        Polyline(pts);
        return true;
      }
      case 'A' << 8 | 'A':
        if (n < 3) return false;
        Arc(params_[0], params_[1], params_[2]);
        return true;
      case 'A' << 8 | 'R':
        if (n < 3) return false;
        Arc(x_ + params_[0], y_ + params_[1], params_[2]);
        return true;
      case 'E' << 8 | 'A':
      case 'R' << 8 | 'A':
        if (n < 2) return false;
        Box(params_[0], params_[1], a == 'R');
        return true;
      case 'E' << 8 | 'R':
      case 'R' << 8 | 'R':
        if (n < 2) return false;
        Box(x_ + params_[0], y_ + params_[1], a == 'R');
        return true;
      case 'P' << 8 | 'M':
        if (n == 0 || params_[0] == 0) {
          polygon_ = true;
          polygonPoints_.clear();
          polygonKinds_.clear();
          figure_.assign(1, PlotPoint(x_, y_));
          figureKinds_.assign(1, kPtStart);
        } else {
          CloseFigure();
          if (params_[0] == 2) polygon_ = false;
        }
        return false;
      case 'F' << 8 | 'P':
        evenOdd_ = !(n >= 1 && params_[0] == 1);
        if (polygonPoints_.size() >= 3) FillArea(polygonPoints_, polygonKinds_);
        evenOdd_ = true;
        return polygonPoints_.size() >= 3;
      case 'E' << 8 | 'P': {
        bool drew = false;
        ChoosePen();
        for (std::size_t i = 0; i < polygonPoints_.size();) {
          std::size_t j = i + 1;
          while (j < polygonPoints_.size() && polygonKinds_[j] != kPtStart) ++j;
          moved_ = false;
          for (std::size_t k = i + 1; k < j; ++k) Segment(polygonPoints_[k - 1], polygonPoints_[k]);
          if (j - i > 1) Segment(polygonPoints_[j - 1], polygonPoints_[i]);
          drew = true;
          i = j;
        }
        moved_ = false;
        return drew;
      }
      default:
        return false;
    }
  }

  // SC xmin,xmax,ymin,ymax[,type[,left,bottom]] against P1 and P2: type 0
  // anisotropic, 1 isotropic (centred by left and bottom, in percent), 2
  // point factor (xmin and ymin at P1, then plotter units per user unit).
  void Scale() {
    const std::vector<double>& s = scaleParams_;
    scaled_ = false;
    if (s.size() < 4) return;
    const int type = s.size() >= 5 ? static_cast<int>(std::clamp(s[4], -1.0, 3.0)) : 0;
    sx0_ = s[0];
    sy0_ = s[2];
    if (type == 2) {
      kx_ = s[1];
      ky_ = s[3];
    } else {
      if (s[1] == s[0] || s[3] == s[2]) return;
      kx_ = (p2x_ - p1x_) / (s[1] - s[0]);
      ky_ = (p2y_ - p1y_) / (s[3] - s[2]);
      if (type == 1) {
        const double k = std::min(std::fabs(kx_), std::fabs(ky_));
        const double left = s.size() >= 6 ? std::clamp(s[5], 0.0, 100.0) : 50;
        const double bottom = s.size() >= 7 ? std::clamp(s[6], 0.0, 100.0) : 50;
        const double spareX = (p2x_ - p1x_) - k * (s[1] - s[0]) * (kx_ < 0 ? -1 : 1);
        const double spareY = (p2y_ - p1y_) - k * (s[3] - s[2]) * (ky_ < 0 ? -1 : 1);
        kx_ = kx_ < 0 ? -k : k;
        ky_ = ky_ < 0 ? -k : k;
        // The spare room is shared out by the percentages.
        sx0_ -= spareX * left / 100 / kx_;
        sy0_ -= spareY * bottom / 100 / ky_;
      }
    }
    if (!std::isfinite(kx_) || !std::isfinite(ky_) || kx_ == 0 || ky_ == 0) return;
    scaled_ = true;
  }

  // IW x1,y1,x2,y2: drawing is clipped to the window; IW alone ends it.
  void Window() {
    if (clipped_) d_.Unclip();
    clipped_ = false;
    d_.limited = false;
    if (params_.size() < 4) return;
    const POINT a = PlotPoint(params_[0], params_[1]), b = PlotPoint(params_[2], params_[3]);
    const RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    d_.Clip(r);
    d_.limit = r;
    d_.limited = true;
    clipped_ = true;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  VectorDRAWING& d_;
  // The installed face of labels (kNoFontId: the stick font).
  FontID face_ = InstalledTextFace(TextFACE::kSans);
  std::vector<double> params_;
  std::uint32_t colours_[kMaxPens];
  double widths_[kMaxPens];
  int pen_ = 0;
  bool down_ = false, relative_ = false, moved_ = false;
  bool penSet_ = false;
  std::uint32_t lastColour_ = 0;
  std::int32_t lastWidth_ = 0;
  std::int32_t atX_ = 0, atY_ = 0;
  double x_ = 0, y_ = 0;
  // Scaling, rotation and the window.
  double p1x_ = 0, p1y_ = 0, p2x_ = kDefaultP2X, p2y_ = kDefaultP2Y;
  std::vector<double> scaleParams_;
  bool scaled_ = false;
  double sx0_ = 0, sy0_ = 0, kx_ = 1, ky_ = 1;
  int rotation_ = 0;
  bool clipped_ = false;
  // Line and fill types.
  int lineType_ = kSolidLine;
  double patternLength_ = 4;
  bool patternAbsolute_ = false;
  double phase_ = 0;
  int fillType_ = 1;
  double fillSpacing_ = 0, fillAngle_ = 0, shading_ = 100;
  bool evenOdd_ = true;
  // Labels.
  unsigned char terminator_ = kEtx;
  bool printTerminator_ = false;
  double charWidth_ = 0, charHeight_ = 0;
  double dirX_ = 1, dirY_ = 0;
  int labelOrigin_ = 1;
  // Polygon mode.
  bool polygon_ = false;
  std::vector<POINT> figure_, polygonPoints_;
  std::vector<std::uint8_t> figureKinds_, polygonKinds_;
};

}  // namespace

int ParseHpgl(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  return HpglPARSER(data, size, out).Run();
}
