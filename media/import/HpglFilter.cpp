// The HP-GL/2 filter: plotter instructions (two-letter mnemonics with
// numeric parameters) for lines, arcs, circles, rectangles and filled
// polygons, in plotter units of 1/1016 inch with the y axis pointing up.
// Labels, line types and fill patterns are not drawn; unknown instructions
// are skipped with their parameters.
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

// A pen number as given, held to the pens there are (huge or NaN values too).
int PenNumber(double v) { return v >= 0 ? static_cast<int>(std::min(v, double{kMaxPens - 1})) : 0; }

class HpglPARSER {
 public:
  HpglPARSER(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) : p_(data), end_(data + size), d_(out) {
    for (int i = 0; i < kMaxPens; ++i) colours_[i] = kPenColours[i < 8 ? i : 1];
    for (double& w : widths_) w = 0.35 * kUnitsPerMm;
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
        SkipLabel();
        continue;
      }
      ReadParams();
      any |= Instruction(a, b);
    }
    return any ? 0 : kReadNotFormat;
  }

 private:
  // ESC, then parameter characters up to a final capital letter.
  void SkipEscape() {
    ++p_;
    int n = 0;
    while (p_ < end_ && n++ < 64) {
      const int c = *p_++;
      if (n > 1 && c >= '@' && c <= 'Z') break;
    }
  }

  // A label runs to the label terminator (ETX).
  void SkipLabel() {
    while (p_ < end_ && *p_ != 0x03) ++p_;
    if (p_ < end_) ++p_;
  }

  void ReadParams() {
    params_.clear();
    while (p_ < end_) {
      const int c = *p_;
      if (c == ';' || std::isalpha(c) || c == 0x1B) break;
      if (c == '-' || c == '+' || c == '.' || std::isdigit(c)) {
        const char* begin = reinterpret_cast<const char*>(p_);
        std::size_t n = 0;
        char buffer[64];
        while (p_ < end_ && n < sizeof buffer - 1 &&
               (std::isdigit(*p_) || *p_ == '.' || ((*p_ == '-' || *p_ == '+') && n == 0))) {
          buffer[n++] = static_cast<char>(*p_++);
        }
        buffer[n] = 0;
        (void)begin;
        if (params_.size() < 1u << 20) params_.push_back(std::strtod(buffer, nullptr));
        continue;
      }
      ++p_;
    }
    if (p_ < end_ && *p_ == ';') ++p_;
  }

  std::int32_t C(double v) const { return ClampCoord(v); }

  void ChoosePen() {
    const std::uint32_t colour = colours_[pen_];
    const auto width = static_cast<std::int32_t>(std::lround(widths_[pen_]));
    if (!penSet_ || colour != lastColour_ || width != lastWidth_) {
      d_.Pen(width, colour);
      lastColour_ = colour;
      lastWidth_ = width;
      penSet_ = true;
    }
  }

  // Moves or draws to (x, y) in absolute units.
  void Go(double x, double y) {
    if (polygon_) {
      if (down_ && !figure_.empty()) {
        figure_.push_back(POINT{C(x), C(y)});
        figureKinds_.push_back(kPtLine);
      } else {
        CloseFigure();
        figure_.push_back(POINT{C(x), C(y)});
        figureKinds_.push_back(kPtStart);
      }
    } else if (down_) {
      ChoosePen();
      if (!moved_) d_.Move(C(x_), C(y_));
      d_.Line(C(x), C(y));
      moved_ = true;
    } else {
      moved_ = false;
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

  void Polyline(const std::vector<POINT>& pts) {
    if (pts.size() < 2) return;
    ChoosePen();
    d_.Move(pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) d_.Line(pts[i].x, pts[i].y);
    moved_ = false;
  }

  void Arc(double cx, double cy, double sweepDegrees) {
    const double r = std::hypot(x_ - cx, y_ - cy);
    const double start = std::atan2(y_ - cy, x_ - cx);
    const double sweep = sweepDegrees * kPi / 180.0;
    std::vector<POINT> pts;
    ArcPoints(cx, cy, r, start, sweep, &pts);
    const double nx = cx + r * std::cos(start + sweep), ny = cy + r * std::sin(start + sweep);
    if (down_) Polyline(pts);
    x_ = nx;
    y_ = ny;
    moved_ = false;
  }

  void Box(double x2, double y2, bool fill) {
    const std::vector<POINT> pts = {{C(x_), C(y_)}, {C(x2), C(y_)}, {C(x2), C(y2)}, {C(x_), C(y2)}, {C(x_), C(y_)}};
    if (fill) {
      d_.Fill(std::vector<POINT>(pts.begin(), pts.end() - 1), {kPtStart, kPtLine, kPtLine, kPtLine}, colours_[pen_]);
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

  bool Instruction(char a, char b) {
    const std::size_t n = params_.size();
    const auto code = static_cast<int>(a) << 8 | b;
    switch (code) {
      case 'I' << 8 | 'N':
      case 'D' << 8 | 'F':
        relative_ = false;
        down_ = false;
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
        std::vector<POINT> pts;
        ArcPoints(x_, y_, std::fabs(params_[0]), 0, 2 * kPi, &pts);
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
          figure_.assign(1, POINT{C(x_), C(y_)});
          figureKinds_.assign(1, kPtStart);
        } else {
          CloseFigure();
          if (params_[0] == 2) polygon_ = false;
        }
        return false;
      case 'F' << 8 | 'P':
        if (polygonPoints_.size() >= 3) d_.Fill(polygonPoints_, polygonKinds_, colours_[pen_]);
        return polygonPoints_.size() >= 3;
      case 'E' << 8 | 'P': {
        bool drew = false;
        for (std::size_t i = 0; i < polygonPoints_.size();) {
          std::size_t j = i + 1;
          while (j < polygonPoints_.size() && polygonKinds_[j] != kPtStart) ++j;
          std::vector<POINT> pts(polygonPoints_.begin() + static_cast<std::ptrdiff_t>(i),
                                 polygonPoints_.begin() + static_cast<std::ptrdiff_t>(j));
          pts.push_back(pts.front());
          Polyline(pts);
          drew = true;
          i = j;
        }
        return drew;
      }
      default:
        return false;
    }
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  VectorDRAWING& d_;
  std::vector<double> params_;
  std::uint32_t colours_[kMaxPens];
  double widths_[kMaxPens];
  int pen_ = 0;
  bool down_ = false, relative_ = false, moved_ = false;
  bool penSet_ = false;
  std::uint32_t lastColour_ = 0;
  std::int32_t lastWidth_ = 0;
  double x_ = 0, y_ = 0;
  bool polygon_ = false;
  std::vector<POINT> figure_, polygonPoints_;
  std::vector<std::uint8_t> figureKinds_, polygonKinds_;
};

}  // namespace

int ParseHpgl(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  return HpglPARSER(data, size, out).Run();
}
