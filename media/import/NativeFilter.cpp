#include "media/import/NativeFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/ModuleLoader.h"
#include "render/ScanConverter.h"

namespace {

// A drawing grows past its step budget: the file is refused.
struct TooLONG {};

}  // namespace

std::int32_t ClampCoord(double v) {
  constexpr double kLimit = 1073741824.0;
  if (!(v == v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::clamp(v, -kLimit, kLimit)));
}

void VectorDRAWING::Add(const VectorSTEP& step) {
  if (steps.size() >= kMaxVectorSteps) throw TooLONG{};
  steps.push_back(step);
}

void VectorDRAWING::Include(std::int64_t x, std::int64_t y) {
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
                         std::uint32_t colour) {
  if (points.size() < 3 || points.size() != pointKinds.size()) return;
  if (outline.size() + points.size() > kMaxVectorSteps) throw TooLONG{};
  VectorSTEP s{VectorSTEP::kFill, {0, 0, 0, 0, 0, 0}};
  s.first = static_cast<std::uint32_t>(outline.size());
  s.count = static_cast<std::uint32_t>(points.size());
  s.colour = colour;
  for (const POINT& p : points) Include(p.x, p.y);
  outline.insert(outline.end(), points.begin(), points.end());
  kinds.insert(kinds.end(), pointKinds.begin(), pointKinds.end());
  Add(s);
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

void ReplayDrawing(const VectorDRAWING& d, const FilterSERVICES& s) {
  for (const VectorSTEP& step : d.steps) {
    switch (step.kind) {
      case VectorSTEP::kPen: s.SetPen(step.v[0], static_cast<std::uint32_t>(step.v[1])); break;
      case VectorSTEP::kMove: s.MoveTo(step.v[0], step.v[1]); break;
      case VectorSTEP::kLine: s.LineTo(step.v[0], step.v[1]); break;
      case VectorSTEP::kCurve: s.CurveTo(step.v[0], step.v[1], step.v[2], step.v[3], step.v[4], step.v[5]); break;
      case VectorSTEP::kFill:
        s.FillPoints(d.outline.data() + step.first, d.kinds.data() + step.first, static_cast<std::int32_t>(step.count),
                     kRopCopy, step.colour, 1);
        break;
    }
  }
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

int FilterOpen(ImportFILTER* self, int, int) {
  FilterSTATE& s = StateOf(self);
  s.drawing = VectorDRAWING{};
  std::vector<std::uint8_t> bytes;
  try {
    if (!ReadStream(self, bytes)) return kReadDamaged;
  } catch (const std::bad_alloc&) {
    return kReadNoMemory;
  }
  const int result = ParseVector(s.parser, bytes.data(), bytes.size(), s.drawing);
  if (result != 0 && result != kFilterDrawAsRaster) return result;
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
  if (self->Services) ReplayDrawing(StateOf(self).drawing, *self->Services);
  return 0;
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
