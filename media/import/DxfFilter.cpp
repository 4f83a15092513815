// The DXF filter: the common drawing entities of the ENTITIES section
// (LINE, LWPOLYLINE, POLYLINE with its VERTEX list, CIRCLE, ARC, SOLID,
// POINT) in the ASCII form of the format, coloured by the colour index of
// the entity or of its layer. Drawing units become 1/1000 unit; the y axis
// points up. Text, blocks, hatches and splines are not drawn.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "media/import/NativeFilter.h"
#include "render/ScanConverter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScale = 1000.0;
// Lines are drawn 5 units (0.005 drawing units) wide: a hairline.
constexpr std::int32_t kThinPen = 5;

// The first nine colours of the colour index; 7 draws black on paper.
std::uint32_t IndexColour(int index) {
  static const std::uint32_t kColours[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                             0x0000FF, 0xFF00FF, 0x000000, 0x808080, 0xC0C0C0};
  index = std::abs(index);
  return index < 10 ? kColours[index] : 0x000000;
}

struct GROUP {
  int code = 0;
  std::string value;
};

class DxfREADER {
 public:
  DxfREADER(const std::uint8_t* data, std::size_t size)
      : p_(reinterpret_cast<const char*>(data)), end_(p_ + size) {}

  // The next group code and value; false at the end of the bytes.
  bool Next(GROUP& g) {
    std::string codeLine;
    if (!Line(codeLine)) return false;
    char* stop = nullptr;
    const long code = std::strtol(codeLine.c_str(), &stop, 10);
    if (stop == codeLine.c_str() || code < 0 || code > 1071) throw ShortREAD{};
    g.code = static_cast<int>(code);
    if (!Line(g.value)) throw ShortREAD{};
    return true;
  }

 private:
  bool Line(std::string& out) {
    if (p_ >= end_) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '\n' && *p_ != '\r') ++p_;
    const char* stop = p_;
    if (p_ < end_ && *p_ == '\r') ++p_;
    if (p_ < end_ && *p_ == '\n') ++p_;
    while (start < stop && (*start == ' ' || *start == '\t')) ++start;
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) --stop;
    out.assign(start, stop);
    return true;
  }

  const char* p_;
  const char* end_;
};

double Number(const std::string& s) {
  const double v = std::strtod(s.c_str(), nullptr);
  return std::isfinite(v) ? v : 0.0;
}

// One entity's groups as read.
struct ENTITY {
  std::string type;
  std::string layer;
  int colour = 256;  // by layer
  std::map<int, double> values;
  std::vector<std::pair<double, double>> vertices;  // LWPOLYLINE
  int flags = 0;
};

class DxfPARSER {
 public:
  DxfPARSER(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) : in_(data, size), d_(out) {}

  int Run() {
    d_.unitsPerInch = static_cast<std::int32_t>(kScale);
    d_.yUp = true;
    GROUP g;
    bool sawSection = false;
    std::string section;
    ENTITY e;
    bool inEntity = false;
    bool inLayer = false;
    std::string layerName;
    int layerColour = 7;
    while (in_.Next(g)) {
      if (g.code == 0) {
        if (inEntity) Entity(e);
        inEntity = false;
        if (inLayer) layers_[layerName] = layerColour;
        inLayer = false;
        if (g.value == "SECTION") {
          sawSection = true;
          continue;
        }
        if (g.value == "ENDSEC") {
          section.clear();
          continue;
        }
        if (g.value == "EOF") break;
        if (section == "TABLES" && g.value == "LAYER") {
          inLayer = true;
          layerName.clear();
          layerColour = 7;
          continue;
        }
        if (section == "ENTITIES" || section == "BLOCKS") {
          e = ENTITY{};
          e.type = g.value;
          inEntity = section == "ENTITIES";
        }
        continue;
      }
      if (g.code == 2 && section.empty() && sawSection) {
        section = g.value;
        continue;
      }
      if (section == "HEADER" && g.code == 9) {
        variable_ = g.value;
        continue;
      }
      if (section == "HEADER" && variable_ == "$INSUNITS" && g.code == 70) {
        // 1 inches, 4 millimetres, 5 centimetres, 6 metres.
        const int u = std::atoi(g.value.c_str());
        if (u == 4) d_.unitsPerInch = static_cast<std::int32_t>(25.4 * kScale);
        else if (u == 5) d_.unitsPerInch = static_cast<std::int32_t>(2.54 * kScale);
        continue;
      }
      if (inLayer) {
        if (g.code == 2) layerName = g.value;
        if (g.code == 62) layerColour = std::atoi(g.value.c_str());
        continue;
      }
      if (!inEntity) continue;
      switch (g.code) {
        case 8: e.layer = g.value; break;
        case 62: e.colour = std::atoi(g.value.c_str()); break;
        case 70: e.flags = std::atoi(g.value.c_str()); break;
        case 10:
          if (e.type == "LWPOLYLINE") {
            if (e.vertices.size() >= kMaxVectorSteps) throw ShortREAD{};
            e.vertices.emplace_back(Number(g.value), 0.0);
          } else {
            e.values[10] = Number(g.value);
          }
          break;
        case 20:
          if (e.type == "LWPOLYLINE" && !e.vertices.empty()) e.vertices.back().second = Number(g.value);
          else e.values[20] = Number(g.value);
          break;
        default:
          if (g.code < 100) e.values[g.code] = Number(g.value);
          break;
      }
    }
    if (inEntity) Entity(e);
    FlushPolyline();
    if (!sawSection) return kReadNotFormat;
    return d_.Empty() ? kReadDamaged : 0;
  }

 private:
  static std::int32_t C(double v) { return ClampCoord(v * kScale); }

  std::uint32_t ColourOf(const ENTITY& e) const {
    int index = e.colour;
    if (index == 256 || index == 0) {
      const auto it = layers_.find(e.layer);
      index = it != layers_.end() ? it->second : 7;
    }
    return IndexColour(index);
  }

  void Pen(std::uint32_t colour) {
    if (penSet_ && colour == lastColour_) return;
    d_.Pen(kThinPen, colour);
    lastColour_ = colour;
    penSet_ = true;
  }

  void Polyline(const std::vector<POINT>& pts, std::uint32_t colour) {
    if (pts.size() < 2) return;
    Pen(colour);
    d_.Move(pts[0].x, pts[0].y);
    for (std::size_t i = 1; i < pts.size(); ++i) d_.Line(pts[i].x, pts[i].y);
  }

  double V(const ENTITY& e, int code) const {
    const auto it = e.values.find(code);
    return it != e.values.end() ? it->second : 0.0;
  }

  void FlushPolyline() {
    if (!polyline_) return;
    if (polylineClosed_ && polyPoints_.size() > 2) polyPoints_.push_back(polyPoints_.front());
    Polyline(polyPoints_, polyColour_);
    polyPoints_.clear();
    polyline_ = false;
  }

  void Entity(const ENTITY& e) {
    const std::uint32_t colour = ColourOf(e);
    if (e.type == "VERTEX") {
      if (polyline_ && polyPoints_.size() < kMaxVectorSteps) polyPoints_.push_back(POINT{C(V(e, 10)), C(V(e, 20))});
      return;
    }
    if (e.type == "SEQEND") {
      FlushPolyline();
      return;
    }
    FlushPolyline();
    if (e.type == "POLYLINE") {
      polyline_ = true;
      polylineClosed_ = (e.flags & 1) != 0;
      polyColour_ = colour;
    } else if (e.type == "LINE") {
      Polyline({{C(V(e, 10)), C(V(e, 20))}, {C(V(e, 11)), C(V(e, 21))}}, colour);
    } else if (e.type == "LWPOLYLINE") {
      std::vector<POINT> pts;
      for (const auto& v : e.vertices) pts.push_back(POINT{C(v.first), C(v.second)});
      if ((e.flags & 1) && pts.size() > 2) pts.push_back(pts.front());
      Polyline(pts, colour);
    } else if (e.type == "CIRCLE" || e.type == "ARC") {
      const double r = std::fabs(V(e, 40));
      double start = 0, sweep = 2 * kPi;
      if (e.type == "ARC") {
        start = V(e, 50) * kPi / 180.0;
        double end = V(e, 51) * kPi / 180.0;
        while (end <= start) end += 2 * kPi;
        sweep = std::min(end - start, 2 * kPi);
      }
      std::vector<POINT> pts;
      ArcPoints(V(e, 10) * kScale, V(e, 20) * kScale, r * kScale, start, sweep, &pts);
      Polyline(pts, colour);
    } else if (e.type == "SOLID") {
      // Corners 1, 2, 4, 3 in drawing order; a triangle repeats its third.
      std::vector<POINT> pts = {{C(V(e, 10)), C(V(e, 20))}, {C(V(e, 11)), C(V(e, 21))},
                                {C(V(e, 13)), C(V(e, 23))}, {C(V(e, 12)), C(V(e, 22))}};
      d_.Fill(pts, {kPtStart, kPtLine, kPtLine, kPtLine}, colour);
    } else if (e.type == "POINT") {
      const std::int32_t x = C(V(e, 10)), y = C(V(e, 20));
      Polyline({{x, y}, {x + 1, y}}, colour);
    }
  }

  DxfREADER in_;
  VectorDRAWING& d_;
  std::map<std::string, int> layers_;
  std::string variable_;
  bool penSet_ = false;
  std::uint32_t lastColour_ = 0;
  bool polyline_ = false, polylineClosed_ = false;
  std::uint32_t polyColour_ = 0;
  std::vector<POINT> polyPoints_;
};

}  // namespace

int ParseDxf(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  return DxfPARSER(data, size, out).Run();
}
