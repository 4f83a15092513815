/*
 * Keeps the mapping state of a DC and converts points, lengths and regions between logical and
 * device coordinates with it. The setters check a value before storing it in the DC's state; the
 * mapping functions read that state anew at each call, so a change acts from the next conversion
 * on. A point goes through the world transform (advanced mode only), the window origin, the extent
 * ratio (MM_ANISOTROPIC only) and the viewport origin, and the inverse undoes these steps
 * backwards. Text spacing, colour adjustment and the meta region are kept in the same state.
 */
#include "platform/gdi/Transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/Clip.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// The comparison is exact, so a transform multiplied back to nearly the identity does not count.
// MWT_IDENTITY stores the exact values.
bool IsIdentity(const XFORM& x) {
  return x.eM11 == 1 && x.eM12 == 0 && x.eM21 == 0 && x.eM22 == 1 && x.eDx == 0 && x.eDy == 0;
}

// a then b: points go through a first.
XFORM Combine(const XFORM& a, const XFORM& b) {
  // Order matters: with a doubling x and b moving it by 10, x = 3 becomes 6, then 16 (eM11 = 2,
  // eDx = 10). The other way round eDx is 20 and the result 26.
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

bool Finite(const XFORM& x) {
  return std::isfinite(x.eM11) && std::isfinite(x.eM12) && std::isfinite(x.eM21) && std::isfinite(x.eM22) &&
         std::isfinite(x.eDx) && std::isfinite(x.eDy);
}

// A transform must be invertible to be taken.
bool Usable(const XFORM& x) {
  // GdiMapToLogical divides by this determinant, so a transform that flattens the plane must not
  // reach the state.
  return Finite(x) && static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21 != 0;
}

bool Anisotropic(const GdiDcState& s) { return s.mapMode == MM_ANISOTROPIC; }

int Round(double v) {
  // llround has no defined result outside the range of long long, so the value is limited before
  // rounding and brought to the coordinate range after it.
  return GdiClampCoord(static_cast<long long>(std::llround(std::clamp(v, -1e15, 1e15))));
}

BOOL SetExtent(HDC hdc, SIZE GdiDcState::*field, int x, int y, LPSIZE old) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  // The mapping divides by the window extent and its inverse by the viewport extent, so neither
  // may become zero. Negative extents are taken and flip the axis.
  if (x == 0 || y == 0) return FALSE;
  if (old) *old = dc->state.*field;
  dc->state.*field = SIZE{x, y};
  return TRUE;
}

BOOL ScaleExtent(HDC hdc, SIZE GdiDcState::*field, int xn, int xd, int yn, int yd, LPSIZE old) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || xd == 0 || yd == 0) return FALSE;
  const SIZE e = dc->state.*field;
  // The product is formed in 64 bits before the division, which truncates: 100 scaled by 1/3 gives
  // 33, and 1 scaled by 1/2 gives 0, which is refused below. Both axes are checked before either
  // is stored, so a failure leaves the extent as it was.
  const long long x = static_cast<long long>(e.cx) * xn / xd, y = static_cast<long long>(e.cy) * yn / yd;
  if (x == 0 || y == 0 || x != static_cast<LONG>(x) || y != static_cast<LONG>(y)) return FALSE;
  return SetExtent(hdc, field, static_cast<int>(x), static_cast<int>(y), old);
}

}  // namespace

POINT GdiMapToDevice(const HDC__* dc, int x, int y) {
  const GdiDcState& s = dc->state;
  double px = x, py = y;
  if (s.graphicsMode == GM_ADVANCED) {
    const XFORM& w = s.world;
    px = x * static_cast<double>(w.eM11) + y * static_cast<double>(w.eM21) + w.eDx;
    py = x * static_cast<double>(w.eM12) + y * static_cast<double>(w.eM22) + w.eDy;
  }
  // The window origin is in page units and comes off before scaling; the viewport origin is in
  // device units and is added after. With window origin 10, extents 100 to 200 and viewport origin
  // 5, x = 60 becomes 50, 100, then 105.
  px -= s.windowOrg.x;
  py -= s.windowOrg.y;
  if (Anisotropic(s)) {
    px = px * s.viewportExt.cx / s.windowExt.cx;
    py = py * s.viewportExt.cy / s.windowExt.cy;
  }
  return POINT{Round(px + s.viewportOrg.x), Round(py + s.viewportOrg.y)};
}

POINT GdiMapToLogical(const HDC__* dc, int x, int y) {
  const GdiDcState& s = dc->state;
  double px = static_cast<double>(x) - s.viewportOrg.x, py = static_cast<double>(y) - s.viewportOrg.y;
  if (Anisotropic(s)) {
    px = px * s.windowExt.cx / s.viewportExt.cx;
    py = py * s.windowExt.cy / s.viewportExt.cy;
  }
  px += s.windowOrg.x;
  py += s.windowOrg.y;
  if (s.graphicsMode == GM_ADVANCED) {
    const XFORM& w = s.world;
    // The translation comes off first, then the inverse of the 2x2 part is applied. The setters
    // admit no transform with a zero determinant.
    const double det = static_cast<double>(w.eM11) * w.eM22 - static_cast<double>(w.eM12) * w.eM21;
    const double qx = px - w.eDx, qy = py - w.eDy;
    px = (qx * w.eM22 - qy * w.eM21) / det;
    py = (qy * w.eM11 - qx * w.eM12) / det;
  }
  return POINT{Round(px), Round(py)};
}

double GdiLinear::Length(double x, double y) const { return std::hypot(X(x, y), Y(x, y)); }
// Stretching by 2 across and 8 down gives a determinant of 16 and a factor of 4. A mirrored
// mapping has a negative determinant, hence fabs.
double GdiLinear::Scale() const { return std::sqrt(std::fabs(m[0] * m[3] - m[1] * m[2])); }

GdiLinear GdiDcLinear(const HDC__* dc) {
  GdiLinear l;
  const GdiDcState& s = dc->state;
  if (s.graphicsMode == GM_ADVANCED) {
    const XFORM& w = s.world;
    l.m[0] = w.eM11;
    l.m[1] = w.eM12;
    l.m[2] = w.eM21;
    l.m[3] = w.eM22;
  }
  if (Anisotropic(s)) {
    const double sx = static_cast<double>(s.viewportExt.cx) / s.windowExt.cx;
    const double sy = static_cast<double>(s.viewportExt.cy) / s.windowExt.cy;
    // The page scaling follows the world transform, so it multiplies by device axis: m[0] and m[2]
    // feed device x, m[1] and m[3] device y.
    l.m[0] *= sx;
    l.m[2] *= sx;
    l.m[1] *= sy;
    l.m[3] *= sy;
  }
  return l;
}

double GdiDcTurn(const HDC__* dc) {
  if (dc->state.graphicsMode != GM_ADVANCED) return 0;
  const XFORM& w = dc->state.world;
  // The logical x axis maps to (eM11, eM12). Device y grows downwards, so eM12 is negated to count
  // counter-clockwise: eM11 = 0 with eM12 = -1 points up and gives a quarter turn.
  return std::atan2(-static_cast<double>(w.eM12), static_cast<double>(w.eM11));
}

int GdiPenDeviceWidth(const HDC__* dc) {
  const GdiPen* pen = dc->state.pen;
  if (!pen) return 1;
  // The stored width is taken unscaled here, and a width of 0 still draws one pixel.
  if (pen->cosmetic || !GdiDcMaps(dc)) return static_cast<int>(std::clamp<long long>(pen->width, 1, kGdiCoordLimit));
  const double w = pen->width * GdiDcLinear(dc).Scale();
  return static_cast<int>(std::clamp(std::lround(std::min(w, 1e12)), 1L, static_cast<long>(kGdiCoordLimit)));
}

RegionData GdiRegionToDevice(const HDC__* dc, const RegionData& logical) {
  if (!GdiDcMaps(dc)) {
    RegionData r = logical;
    // Without a mapping the conversion is a pure shift, so where the logical origin lands gives
    // the offset for the whole region.
    const POINT o = GdiToDevice(dc, 0, 0);
    r.Offset(o.x, o.y);
    return r;
  }
  const XFORM& w = dc->state.world;
  // Extents only stretch or flip, so horizontal and vertical edges stay so unless the world
  // transform has cross terms.
  const bool straight = dc->state.graphicsMode != GM_ADVANCED || (w.eM12 == 0 && w.eM21 == 0);
  return logical.Mapped([dc](int x, int y) { return GdiMapToDevice(dc, x, y); }, straight);
}

// Returns the previous mode, or 0 when refused, which is neither mode's value. To leave the
// advanced mode a caller resets the transform first, since ModifyWorldTransform no longer works
// after the switch.
int SetGraphicsMode(HDC hdc, int mode) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  // Back to the compatible mode only once the transform is the identity.
  if (mode == GM_COMPATIBLE && !IsIdentity(dc->state.world)) return 0;
  const int old = dc->state.graphicsMode;
  dc->state.graphicsMode = mode;
  return old;
}

int GetGraphicsMode(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  return dc ? dc->state.graphicsMode : 0;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xf) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !xf || dc->state.graphicsMode != GM_ADVANCED || !Usable(*xf)) return FALSE;
  dc->state.world = *xf;
  return TRUE;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
  XFORM next;
  switch (mode) {
    // xf is not read here and may be null.
    case MWT_IDENTITY: next = XFORM{1, 0, 0, 1, 0, 0}; break;
    case MWT_LEFTMULTIPLY:
      if (!xf) return FALSE;
      // Left: xf acts on the logical points before the current transform does. Right, below,
      // applies it to the current transform's results.
      next = Combine(*xf, dc->state.world);
      break;
    case MWT_RIGHTMULTIPLY:
      if (!xf) return FALSE;
      next = Combine(dc->state.world, *xf);
      break;
    default: return FALSE;
  }
  // Two usable transforms can still multiply to one that overflows or collapses in float, so the
  // product is checked before it replaces the old one.
  if (!Usable(next)) return FALSE;
  dc->state.world = next;
  return TRUE;
}

BOOL GetWorldTransform(HDC hdc, XFORM* xf) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !xf) return FALSE;
  *xf = dc->state.world;
  return TRUE;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old) { return SetExtent(dc, &GdiDcState::windowExt, x, y, old); }
BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old) { return SetExtent(dc, &GdiDcState::viewportExt, x, y, old); }

BOOL GetWindowExtEx(HDC hdc, LPSIZE size) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !size) return FALSE;
  *size = dc->state.windowExt;
  return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, LPSIZE size) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !size) return FALSE;
  *size = dc->state.viewportExt;
  return TRUE;
}

BOOL ScaleWindowExtEx(HDC dc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return ScaleExtent(dc, &GdiDcState::windowExt, xn, xd, yn, yd, old);
}

BOOL ScaleViewportExtEx(HDC dc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return ScaleExtent(dc, &GdiDcState::viewportExt, xn, xd, yn, yd, old);
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  const POINT o = dc->state.windowOrg;
  return SetWindowOrgEx(hdc, o.x + dx, o.y + dy, old);
}

DWORD SetMapperFlags(HDC hdc, DWORD flags) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return GDI_ERROR;
  const DWORD old = dc->state.mapperFlags;
  dc->state.mapperFlags = flags;
  return old;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
  HDC__* dc = GdiAsDC(hdc);
  // Zero and small negative spacings are valid values, so failure is reported as the lowest int.
  if (!dc) return static_cast<int>(0x80000000);
  const int old = dc->state.charExtra;
  dc->state.charExtra = extra;
  return old;
}

int GetTextCharacterExtra(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  return dc ? dc->state.charExtra : static_cast<int>(0x80000000);
}

BOOL SetTextJustification(HDC hdc, int extra, int count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || count < 0) return FALSE;
  // A count of 0 switches justification off, and the extra is dropped with it so that no amount is
  // left without breaks to share it.
  dc->state.justifyExtra = count > 0 ? extra : 0;
  dc->state.justifyCount = count;
  return TRUE;
}

BOOL SetColorAdjustment(HDC hdc, const COLORADJUSTMENT* adjustment) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !adjustment || adjustment->caSize != sizeof(COLORADJUSTMENT)) return FALSE;
  // The state holds the structure as raw bytes; this stops the build if the two sizes ever drift
  // apart, which the copies here and in GetColorAdjustment rely on.
  static_assert(sizeof(COLORADJUSTMENT) == sizeof(dc->state.colourAdjustment));
  std::memcpy(dc->state.colourAdjustment, adjustment, sizeof(COLORADJUSTMENT));
  return TRUE;
}

BOOL GetColorAdjustment(HDC hdc, COLORADJUSTMENT* adjustment) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !adjustment) return FALSE;
  std::memcpy(adjustment, dc->state.colourAdjustment, sizeof(COLORADJUSTMENT));
  return TRUE;
}

int SetMetaRgn(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return ERROR;
  GdiDcState& s = dc->state;
  if (s.hasClip) {
    // The meta region must be worked out before the clip is cleared below. A meta region spanning
    // 0 to 100 and a clip of 50 to 150 leave 50 to 100, which a later, wider clip cannot extend.
    // Without a clip nothing changes.
    s.meta = s.hasMeta ? RegionData::Combine(s.meta, s.clip, RegionData::Op::And) : s.clip;
    s.hasMeta = true;
    s.hasClip = false;
    s.clip = RegionData();
    GdiDcClipChanged(dc);
  }
  RECT box;
  // The box itself is dropped; only the kind of region GetClipBox reports is returned.
  return GetClipBox(hdc, &box);
}
