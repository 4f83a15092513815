/*
 * Implements the region calls of GDI on top of RegionData: handles are resolved to GdiRegion
 * objects, arguments are checked, and the pixel arithmetic is left to the data class. The creating
 * functions hand a callable to one helper, which builds the area and registers it under a new
 * handle. CombineRgn, OffsetRgn and SetRectRgn change the data of an existing object, so its
 * handle stays the same. GetRegionData and ExtCreateRegion carry a region to and from a flat
 * block, a header followed by rectangles.
 */
#include "platform/gdi/Regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiObjects.h"

namespace {

// Polygons with more points than this are refused (a caller-side fault).
constexpr long kMaxPoints = 1 << 20;

// A new region of the area `area()` makes.
template <typename F>
HRGN Make(F area) {
  // The area is computed inside the callable, so building the shape runs under the same
  // out-of-memory guard as allocating the object.
  return GdiUnlessOutOfMemory<HRGN>(nullptr, [&]() -> HRGN {
    auto r = std::make_unique<GdiRegion>();
    r->data = area();
    return GdiRegister(std::move(r));
  });
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return Make([&] { return RegionData::FromRect(left, top, right, bottom); });
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
  if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING))
    return nullptr;
  long total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
    // The limit is on all polygons together: two of 600000 points each are refused at the second,
    // though either alone would pass.
    if (total > kMaxPoints) return nullptr;
  }
  return Make([&] { return RegionData::FromPolygons(points, counts, polygons, fillMode); });
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  INT counts[1] = {count};
  return CreatePolyPolygonRgn(points, counts, 1, fillMode);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  return Make([&] { return RegionData::FromEllipse(left, top, right, bottom); });
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int cornerW, int cornerH) {
  return Make([&] { return RegionData::FromRoundRect(left, top, right, bottom, cornerW, cornerH); });
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  return GdiUnlessOutOfMemory<int>(ERROR, [&]() -> int {
    GdiRegion* d = GdiAsRegion(dst);
    GdiRegion* a = GdiAsRegion(src1);
    if (!d || !a) return ERROR;
    // A copy needs one source only, so src2 is not looked up and may be null.
    if (mode == RGN_COPY) {
      d->data = a->data;
      return d->data.Kind();
    }
    GdiRegion* b = GdiAsRegion(src2);
    if (!b) return ERROR;
    RegionData::Op op;
    switch (mode) {
      case RGN_AND: op = RegionData::Op::And; break;
      case RGN_OR: op = RegionData::Op::Or; break;
      case RGN_XOR: op = RegionData::Op::Xor; break;
      case RGN_DIFF: op = RegionData::Op::Diff; break;
      default: return ERROR;
    }
    // The result is a separate value until it is assigned, so dst may be the same region as either
    // source.
    d->data = RegionData::Combine(a->data, b->data, op);
    return d->data.Kind();
  });
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  GdiRegion* r = GdiAsRegion(rgn);
  return r && r->data.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  GdiRegion* r = GdiAsRegion(rgn);
  if (!r || !rect) return FALSE;
  // The corners may come in any order: left 10 and right 4 are tested as 4 to 10.
  RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  return r->data.Intersects(n) ? TRUE : FALSE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  GdiRegion* r = GdiAsRegion(rgn);
  if (!r) return ERROR;
  r->data.Offset(dx, dy);
  return r->data.Kind();
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  GdiRegion* r = GdiAsRegion(rgn);
  if (!r || !box) return ERROR;
  *box = r->data.Box();
  return r->data.Kind();
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  GdiRegion* r = GdiAsRegion(rgn);
  if (!r) return FALSE;
  r->data = RegionData::FromRect(left, top, right, bottom);
  return TRUE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiRegion* ra = GdiAsRegion(a);
  GdiRegion* rb = GdiAsRegion(b);
  if (!ra || !rb) return ERROR;
  return ra->data == rb->data ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA* data) {
  GdiRegion* r = GdiAsRegion(rgn);
  if (!r) return 0;
  std::vector<RECT> rects = r->data.Rects();
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // Null data is a size query, answered before size is looked at. Three rectangles need 32 + 3 *
  // 16 = 80 bytes.
  if (!data) return need;
  if (size < need) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = r->data.Box();
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return need;
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  // The order of the tests matters: size must cover the header before any of its fields is read.
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      data->rdh.dwSize > size || data->rdh.iType != RDH_RECTANGLES)
    return nullptr;
  // The rectangles must lie inside the given size.
  std::size_t room = (size - data->rdh.dwSize) / sizeof(RECT);
  // Comparing the count with a quotient avoids a product that could wrap. A size of 80 with a
  // 32-byte header has room for 3.
  if (data->rdh.nCount > room || data->rdh.nCount > (1u << 20)) return nullptr;
  // The rectangles start after dwSize bytes, so a longer header is skipped whole.
  const auto* first = reinterpret_cast<const std::uint8_t*>(data) + data->rdh.dwSize;
  auto pieces = [&] {
    std::vector<RegionData> out;
    out.reserve(data->rdh.nCount);
    for (DWORD i = 0; i < data->rdh.nCount; ++i) {
      RECT rc;
      // Copied bytewise because the caller's header size may leave the rectangles unaligned.
      std::memcpy(&rc, first + i * sizeof(RECT), sizeof(RECT));
      out.push_back(RegionData::FromRect(rc.left, rc.top, rc.right, rc.bottom));
    }
    return out;
  };
  if (!xform) return Make([&] { return RegionData::Union(pieces()); });
  auto map = [xform](int x, int y) {
    const double tx = x * static_cast<double>(xform->eM11) + y * static_cast<double>(xform->eM21) + xform->eDx;
    const double ty = x * static_cast<double>(xform->eM12) + y * static_cast<double>(xform->eM22) + xform->eDy;
    // Clamping to 2^28 either way comes before rounding, so the result fits a LONG.
    auto clamp = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -268435456.0, 268435456.0))); };
    return POINT{clamp(tx), clamp(ty)};
  };
  // Without cross terms the map only scales, mirrors and shifts, so rectangles stay rectangles.
  const bool straight = xform->eM12 == 0 && xform->eM21 == 0;
  return Make([&] { return RegionData::Union(pieces()).Mapped(map, straight); });
}
