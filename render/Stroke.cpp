// Path stroking: DeviceCONTEXT::StrokePolyline. Thin outlines are walked
// pixel by pixel; each segment leaves its start pixel to the segment before
// it, so joints are written once.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Mapping.h"
#include "render/ScanConverter.h"
#include "render/ThinLines.h"

namespace {

inline std::uint8_t Kind(const std::uint8_t* kinds, std::int32_t i) {
  if (kinds == nullptr) return i == 0 ? kPtStart : kPtLine;
  return kinds[i] & 0x0E;
}

// Thin outline of one transformed path in 24.8 device coordinates.
void StrokeThin(DeviceCONTEXT* dc, const POINT* p, const std::uint8_t* kinds, std::int32_t n, int op,
                std::uint32_t colour, int closed) {
  std::int32_t figure = 0;
  auto closeFigure = [&](std::int32_t last) {
    if (closed && last > figure) dc->DrawLine(p[last].x, p[last].y, p[figure].x, p[figure].y, op, colour, 1);
  };
  std::int32_t i = 1;
  while (i < n) {
    std::uint8_t k = Kind(kinds, i);
    if (k == kPtStart) {
      closeFigure(i - 1);
      figure = i;
      ++i;
      continue;
    }
    if (k == kPtCubic) {
      std::int32_t j = i;
      while (j + 2 < n && Kind(kinds, j) == kPtCubic && Kind(kinds, j + 1) == kPtCubic &&
             Kind(kinds, j + 2) == kPtCubic)
        j += 3;
      if (j > i) {
        DrawThinBeziers(dc, p + i - 1, j - i + 1, op, colour);
        i = j;
        continue;
      }
    } else if (k == kPtQuad || k == kPtQuadFirst) {
      std::int32_t j = i + 1;
      while (j < n && Kind(kinds, j) == kPtQuad) ++j;
      if (j - i >= 2) {
        DrawThinSpline(dc, p + i - 1, j - i + 1, op, colour);
        i = j;
        continue;
      }
    }
    dc->DrawLine(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y, op, colour, 1);
    ++i;
  }
  closeFigure(n - 1);
}

}  // namespace

void DeviceCONTEXT::StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                                   std::int32_t width, std::uint32_t style, int op, std::uint32_t colour,
                                   int closed) {
  if (points == nullptr || count <= 0) return;
  bool forcedThin = width == -1;
  if (forcedThin) width = 1;
  if (width < 1) return;
  int outer = BeginDraw(this);
  std::vector<POINT> copy(points, points + count);
  std::vector<std::uint8_t> kindCopy;
  if (kinds != nullptr) kindCopy.assign(kinds, kinds + count);
  POINT* p = copy.data();
  std::uint8_t* k = kinds != nullptr ? kindCopy.data() : nullptr;
  std::int32_t n = count;
  if (outer && mappingActive) {
    if (transformState != 0) TransformPoints(p, world, n);
    if (pointFilter != nullptr) {
      if (k == nullptr) {
        kindCopy.assign(static_cast<std::size_t>(count), kPtLine);
        kindCopy[0] = kPtStart;
        k = kindCopy.data();
      }
      n = ApplyPointFilters(pointFilter, &p, &k, n, closed, 1);
    }
  }
  std::int32_t onePixel = MappingScale(this);
  bool thin = forcedThin || (onePixel >= width && (style & 0xFF) == 0);
  if (thin) {
    LPtoDPFixed(p, n);
    StrokeThin(this, p, k, n, op, colour, closed);
  }
  EndDraw(this);
  if (p != copy.data()) std::free(p);
}
