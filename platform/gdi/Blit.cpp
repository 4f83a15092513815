#include "platform/gdi/Blit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gdi/PlgBlt.h"
#include "platform/gdi/Raster.h"
#include "platform/gdi/Rop3.h"
#include "platform/gdi/Transforms.h"

namespace {

// Columns (or rows) covered by an extent starting at `at`: like rectangle
// edges, at and at + n are ordered and the higher one is outside, so a
// negative n covers the |n| pixels before `at`.
struct Span {
  int first;  // lowest pixel
  int count;
};

Span Covered(int at, int n) { return n >= 0 ? Span{at, n} : Span{at + n, -n}; }

// For each destination pixel from lo to hi (device order) the source pixel
// it samples, or -1 outside the source, in `map`. Both extents are ordered
// first; the picture is mirrored when their signs differ. True when the
// pixels map one to one to source pixels that are all there: map[i] is
// map[0] + i throughout.
bool MapAxis(std::vector<int>& map, int dstAt, int dstN, int lo, int hi, int srcAt, int srcN, int srcLimit) {
  const int n = std::max(hi - lo, 0);
  map.resize(static_cast<std::size_t>(n));
  int* out = map.data();
  if (dstN == 0 || srcN == 0) {
    std::fill(out, out + n, -1);
    return false;
  }
  Span d = Covered(dstAt, dstN), s = Covered(srcAt, srcN);
  const bool mirror = (dstN < 0) != (srcN < 0);
  const long long absD = d.count, absS = s.count;
  if (absD == absS && !mirror) {
    // One to one: pixel i of the destination takes pixel i of the source;
    // the pixels beyond the source's ends take -1.
    const long long shift = static_cast<long long>(s.first) - d.first;
    const int from = static_cast<int>(std::clamp<long long>(-shift - lo, 0, n));
    const int to = static_cast<int>(std::clamp<long long>(srcLimit - shift - lo, from, n));
    std::fill(out, out + from, -1);
    GdiCountUp(out + from, static_cast<int>(from + lo + shift), to - from);
    std::fill(out + to, out + n, -1);
    return n > 0 && from == 0 && to == n;
  }
  for (int dpix = lo; dpix < hi; ++dpix) {
    long long i = static_cast<long long>(dpix) - d.first;
    long long j = ((2 * i + 1) * absS) / (2 * absD);
    if (mirror) j = absS - 1 - j;
    long long src = s.first + j;
    out[dpix - lo] = (src >= 0 && src < srcLimit) ? static_cast<int>(src) : -1;
  }
  return false;
}

// Column and row maps are kept from one blit to the next, so that a plan
// makes no allocation for them; each plan takes its own and gives them back.
std::vector<std::vector<int>>& SpareMaps() {
  thread_local std::vector<std::vector<int>> spare;
  return spare;
}

std::vector<int> TakeMap() {
  std::vector<std::vector<int>>& spare = SpareMaps();
  if (spare.empty()) return {};
  std::vector<int> map = std::move(spare.back());
  spare.pop_back();
  return map;
}

void GiveBackMap(std::vector<int>& map) {
  if (map.capacity() > 0) SpareMaps().push_back(std::move(map));
}

int ClampExtent(int n) { return GdiClampCoord(n); }

// The device extent of the logical extent (w, h) from (x, y), whose corner
// is at device `from`: the far corner through the mapping, less `from`.
SIZE DeviceExtent(const HDC__* dc, POINT from, int x, int y, int w, int h) {
  if (!GdiDcMaps(dc)) return SIZE{ClampExtent(w), ClampExtent(h)};
  const POINT to = GdiToDevice(dc, GdiClampCoord(static_cast<long long>(x) + w), GdiClampCoord(static_cast<long long>(y) + h));
  return SIZE{to.x - from.x, to.y - from.y};
}

// A blit made ready: the device rectangle it may draw and its raster job,
// with what the job points to.
struct BlitPLAN {
  RECT rect{};
  RasterJob job;
  BrushPattern pattern;
  PixelView source;
  PixelView maskView;
  std::vector<int> xmap = TakeMap(), ymap = TakeMap();
  BlitPLAN() = default;
  ~BlitPLAN() {
    GiveBackMap(xmap);
    GiveBackMap(ymap);
  }
  BlitPLAN(const BlitPLAN&) = delete;
  BlitPLAN& operator=(const BlitPLAN&) = delete;
};

enum class PlanResult { Failed, Nothing, Ready };

// Makes the plan of a blit. The source, when the operation needs one, is a
// pixel view with (sx, sy) already in its own pixel coordinates. The
// destination extent (w, h) is logical unless `deviceExtent`; the source
// extent is in the source's pixels.
PlanResult Plan(BlitPLAN& plan, HDC__* dc, int x, int y, int w, int h, const PixelView* srcView, int sx, int sy,
                int sw, int sh, DWORD rop, HBITMAP maskBitmap, int mx, int my, bool masked, std::uint8_t backRop,
                HDC__* srcDc, bool deviceExtent) {
  std::uint8_t fore = Rop3Index(rop);
  bool needSource = Rop3UsesSource(fore) || (masked && Rop3UsesSource(backRop));
  bool needPattern = Rop3UsesPattern(fore) || (masked && Rop3UsesPattern(backRop));
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return PlanResult::Failed;
  if (needSource && (!srcView || !srcView->Valid())) return PlanResult::Failed;

  POINT d = GdiToDevice(dc, x, y);
  if (!deviceExtent) {
    const SIZE e = DeviceExtent(dc, d, x, y, w, h);
    w = e.cx;
    h = e.cy;
  }
  w = ClampExtent(w);
  h = ClampExtent(h);
  sw = ClampExtent(sw);
  sh = ClampExtent(sh);
  Span cx = Covered(d.x, w), cy = Covered(d.y, h);
  RECT rect{cx.first, cy.first, cx.first + cx.count, cy.first + cy.count};
  // Only the part that can be drawn needs source maps.
  const RECT& box = GdiDcClipBox(dc);
  rect = RECT{std::max(rect.left, box.left), std::max(rect.top, box.top),
              std::min(rect.right, box.right), std::min(rect.bottom, box.bottom)};
  if (rect.left >= rect.right || rect.top >= rect.bottom) return PlanResult::Nothing;
  plan.rect = rect;

  RasterJob& job = plan.job;
  job.rop = fore;
  job.backRop = masked ? backRop : fore;
  if (needPattern) {
    if (!GdiRealizeBrush(dc, dc->state.brush, target, plan.pattern)) return PlanResult::Nothing;
    job.pattern = &plan.pattern;
  }
  if (needSource) {
    plan.source = *srcView;
    job.straightColumns = MapAxis(plan.xmap, d.x, w, rect.left, rect.right, sx, sw, srcView->width);
    job.everyRow = MapAxis(plan.ymap, d.y, h, rect.top, rect.bottom, sy, sh, srcView->height);
    job.source = &plan.source;
    job.sourceDc = srcDc;
    job.xmap = &plan.xmap;
    job.ymap = &plan.ymap;
  }
  if (masked && maskBitmap) {
    GdiBitmap* mbm = GdiAsBitmap(maskBitmap);
    if (!mbm || mbm->bpp != 1) return PlanResult::Failed;
    plan.maskView = ViewOfBitmap(*mbm);
    job.mask = &plan.maskView;
    // Mask pixel (mx, my) goes with the destination's first pixel.
    job.maskDX = mx - d.x;
    job.maskDY = my - d.y;
  }
  return PlanResult::Ready;
}

// The shared body of every blit.
BOOL Run(HDC__* dc, int x, int y, int w, int h, const PixelView* srcView, int sx, int sy, int sw,
         int sh, DWORD rop, HBITMAP maskBitmap, int mx, int my, bool masked,
         std::uint8_t backRop, HDC__* srcDc = nullptr, bool deviceExtent = false) {
  BlitPLAN plan;
  const PlanResult made =
      Plan(plan, dc, x, y, w, h, srcView, sx, sy, sw, sh, rop, maskBitmap, mx, my, masked, backRop, srcDc, deviceExtent);
  if (made == PlanResult::Failed) return FALSE;
  if (made == PlanResult::Ready) GdiRaster(dc, plan.rect, plan.job);
  return TRUE;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A blit from one DC to another as it was asked for.
struct BlitCALL {
  HDC dst = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  HDC src = nullptr;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  DWORD rop = 0;

  bool SamePlace(const BlitCALL& o) const {
    return dst == o.dst && x == o.x && y == o.y && w == o.w && h == o.h && sx == o.sx && sy == o.sy && sw == o.sw &&
           sh == o.sh;
  }
  bool operator==(const BlitCALL& o) const { return SamePlace(o) && src == o.src && rop == o.rop; }
};

// The source of a DC-to-DC blit: the source DC's pixels, its point in them
// and its extent in device pixels.
void SourceOf(HDC__* src, int& sx, int& sy, int& sw, int& sh, PixelView& view) {
  view = GdiDcPixels(src);
  const POINT s = GdiToDevice(src, sx, sy);
  const SIZE e = DeviceExtent(src, s, sx, sy, sw, sh);
  sx = s.x;
  sy = s.y;
  sw = e.cx;
  sh = e.cy;
}

// A plain copy from a bitmap to the surface tied to it, to the same place,
// moves nothing while the surface shows the bitmap. One that reaches every
// pixel of a surface keeping its own pixels makes it show the bitmap again.
bool CopyOntoTiedSurface(HDC__* dc, int x, int y, int w, int h, HDC__* src, int sx, int sy, int sw, int sh,
                         DWORD rop) {
  if (!dc->surface || !src || !src->state.bitmap || src->state.bitmap->shownOn != dc->surface) return false;
  if (Rop3Index(rop) != Rop3Index(SRCCOPY) || w <= 0 || h <= 0 || w != sw || h != sh) return false;
  if (GdiDcMaps(dc) || GdiDcMaps(src)) return false;
  const POINT d = GdiToDevice(dc, x, y), from = GdiToDevice(src, sx, sy);
  if (d.x != from.x || d.y != from.y) return false;
  GdiSurface& surface = *dc->surface;
  GdiBitmap& bm = *src->state.bitmap;
  if (bm.width < surface.width || bm.height < surface.height) return false;
  if (surface.shown) return true;
  const RegionData& clip = GdiDcClip(dc);
  const RECT box = clip.Box();
  if (clip.Kind() != SIMPLEREGION || box.left != 0 || box.top != 0 || box.right != surface.width ||
      box.bottom != surface.height || d.x > 0 || d.y > 0 || static_cast<long long>(d.x) + w < surface.width ||
      static_cast<long long>(d.y) + h < surface.height)
    return false;
  surface.shown = bm.Row(0);
  surface.shownStride = bm.topDown ? bm.stride : -static_cast<std::ptrdiff_t>(bm.stride);
  return true;
}

BOOL TransferNow(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
                 DWORD rop, HBITMAP maskBitmap, int mx, int my, bool masked, std::uint8_t backRop) {
  HDC__* dc = GdiAsDC(hdst);
  if (!dc) return FALSE;
  HDC__* src = GdiAsDC(hsrc);
  if (!masked && CopyOntoTiedSurface(dc, x, y, w, h, src, sx, sy, sw, sh, rop)) return TRUE;
  // Under a world transform that turns or shears, a copy lands on the
  // parallelogram of its destination's corners.
  const XFORM& world = dc->state.world;
  if (src && dc->state.graphicsMode == GM_ADVANCED && (world.eM12 != 0 || world.eM21 != 0) &&
      Rop3Index(rop) == Rop3Index(SRCCOPY) && (!masked || backRop == 0xAA)) {
    const POINT corners[3] = {{x, y},
                              {GdiClampCoord(static_cast<long long>(x) + w), y},
                              {x, GdiClampCoord(static_cast<long long>(y) + h)}};
    return PlgBlt(hdst, corners, hsrc, sx, sy, sw, sh, masked ? maskBitmap : nullptr, mx, my);
  }
  PixelView srcView;
  if (src) SourceOf(src, sx, sy, sw, sh, srcView);
  return Run(dc, x, y, w, h, src ? &srcView : nullptr, sx, sy, sw, sh, rop, maskBitmap, mx,
             my, masked, backRop, src);
}

BOOL TransferNow(const BlitCALL& c) {
  return TransferNow(c.dst, c.x, c.y, c.w, c.h, c.src, c.sx, c.sy, c.sw, c.sh, c.rop, nullptr, 0, 0, false, 0);
}

// ---- held passes
//
// A masked copy comes as three blits to one place: the image with xor
// (D ^ S, or D ^ (S & ~P) through a tint brush), the mask with and (D & S,
// or D & (S | P)), the image with xor again. Run one after another they
// sweep the target three times; held until the third arrives they run as
// one sweep. Nothing can change between them unseen: every other GDI call
// runs what is held first (GdiAsDC, the object table, GdiFlush), and the DCs
// are only read when the passes run, in the state they had when asked.

// The calls held; g_gdiHeldBlitCount says how many.
BlitCALL g_heldBlits[2];

// A DC that draws into a 32-bit bitmap (window surfaces are shown by the
// backend and never wait), with a DC to read from that is not its own.
bool HoldableDCs(HDC hdst, HDC hsrc) {
  HDC__* dc = GdiFindDC(hdst);
  HDC__* src = GdiFindDC(hsrc);
  if (!dc || !src || dc == src || dc->surface || !dc->state.bitmap) return false;
  if (src->state.bitmap == dc->state.bitmap) return false;
  return GdiDcHasTarget(dc) && dc->state.bitmap->bpp == 32 && GdiDcHasTarget(src);
}

bool FirstPass(const BlitCALL& c) {
  const std::uint8_t i = Rop3Index(c.rop);
  return (i == 0x66 || i == 0xA6) && HoldableDCs(c.dst, c.src);
}

bool SecondPass(const BlitCALL& first, const BlitCALL& c) {
  const std::uint8_t i = Rop3Index(c.rop), f = Rop3Index(first.rop);
  return ((f == 0x66 && i == 0x88) || (f == 0xA6 && i == 0xA8)) && c.SamePlace(first) && c.src != first.src &&
         HoldableDCs(c.dst, c.src);
}

// The three passes in one sweep, or one after another when their plans do
// not cover the same pixels.
BOOL RunMaskedCopy(const BlitCALL& image, const BlitCALL& mask) {
  HDC__* dc = GdiFindDC(image.dst);
  HDC__* imageDc = GdiFindDC(image.src);
  HDC__* maskDc = GdiFindDC(mask.src);
  BlitPLAN planImage, planMask;
  PlanResult a = PlanResult::Failed, b = PlanResult::Failed;
  if (dc && imageDc && maskDc) {
    int sx = image.sx, sy = image.sy, sw = image.sw, sh = image.sh;
    PixelView view;
    SourceOf(imageDc, sx, sy, sw, sh, view);
    a = Plan(planImage, dc, image.x, image.y, image.w, image.h, &view, sx, sy, sw, sh, image.rop, nullptr, 0, 0,
             false, 0, imageDc, false);
    sx = mask.sx, sy = mask.sy, sw = mask.sw, sh = mask.sh;
    SourceOf(maskDc, sx, sy, sw, sh, view);
    b = Plan(planMask, dc, mask.x, mask.y, mask.w, mask.h, &view, sx, sy, sw, sh, mask.rop, nullptr, 0, 0, false, 0,
             maskDc, false);
  }
  if (a != PlanResult::Ready || b != PlanResult::Ready || !SameRect(planImage.rect, planMask.rect)) {
    TransferNow(image);
    TransferNow(mask);
    return TransferNow(image);
  }
  const RasterJob* jobs[3] = {&planImage.job, &planMask.job, &planImage.job};
  GdiRasterPasses(dc, planImage.rect, jobs, 3);
  return TRUE;
}

BOOL Transfer(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh,
              DWORD rop, HBITMAP maskBitmap, int mx, int my, bool masked, std::uint8_t backRop) {
  if (masked) return TransferNow(hdst, x, y, w, h, hsrc, sx, sy, sw, sh, rop, maskBitmap, mx, my, masked, backRop);
  const BlitCALL call{hdst, x, y, w, h, hsrc, sx, sy, sw, sh, rop};
  int& held = g_gdiHeldBlitCount;
  if (held == 2 && call == g_heldBlits[0]) {
    held = 0;
    return RunMaskedCopy(g_heldBlits[0], g_heldBlits[1]);
  }
  if (held == 1 && SecondPass(g_heldBlits[0], call)) {
    g_heldBlits[1] = call;
    held = 2;
    return TRUE;
  }
  GdiFlushHeldBlits();
  if (FirstPass(call)) {
    g_heldBlits[0] = call;
    held = 1;
    return TRUE;
  }
  return TransferNow(call);
}

GdiBrush* BrushArg(HBRUSH brush, GdiBrush& temp) {
  auto value = reinterpret_cast<std::uintptr_t>(brush);
  if (value >= 1 && value <= 32) {
    temp.style = BS_SOLID;
    temp.colour = GdiSystemColor(static_cast<int>(value) - 1);
    return &temp;
  }
  return GdiAsBrush(brush);
}

// Paints rectangles, device coordinates once (dx, dy) is added, with a brush
// through a raster op.
void PaintRects(HDC__* dc, const RECT* rects, int count, long long dx, long long dy, const GdiBrush* brush,
                std::uint8_t rop) {
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return;
  BrushPattern pattern;
  const bool usesPattern = Rop3UsesPattern(rop);
  if (usesPattern && !GdiRealizeBrush(dc, brush, target, pattern)) return;
  GdiPaintRects(dc, rects, count, dx, dy, usesPattern ? &pattern : nullptr, rop);
}

// Paints a device-coordinate rectangle with a brush through a raster op.
void PaintRect(HDC__* dc, const RECT& r, const GdiBrush* brush, std::uint8_t rop) {
  PaintRects(dc, &r, 1, 0, 0, brush, rop);
}

bool DeviceRect(HDC__* dc, const RECT* rect, RECT& out) {
  if (!rect) return false;
  POINT a = GdiToDevice(dc, rect->left, rect->top);
  POINT b = GdiToDevice(dc, rect->right, rect->bottom);
  out = RECT{a.x, a.y, b.x, b.y};
  return out.left < out.right && out.top < out.bottom;
}

// The region in device coordinates.
RegionData DeviceRegion(HDC__* dc, const GdiRegion& rgn) {
  return GdiRegionToDevice(dc, rgn.data);
}

void PaintRegion(HDC__* dc, const RegionData& area, const GdiBrush* brush, std::uint8_t rop) {
  if (area.Empty()) return;
  PixelView target = GdiDcTarget(dc);
  if (!target.Valid()) return;
  BrushPattern pattern;
  RasterJob job;
  job.rop = rop;
  if (Rop3UsesPattern(rop)) {
    if (!GdiRealizeBrush(dc, brush, target, pattern)) return;
    job.pattern = &pattern;
  }
  // Band by band, so no per-pixel membership test is needed.
  for (const RECT& r : area.Rects()) GdiRaster(dc, r, job);
}

}  // namespace

int g_gdiHeldBlitCount = 0;

void GdiRunHeldBlits() {
  const int count = g_gdiHeldBlitCount;
  const BlitCALL was[2] = {g_heldBlits[0], g_heldBlits[1]};
  g_gdiHeldBlitCount = 0;
  for (int i = 0; i < count; ++i) TransferNow(was[i]);
}

void GdiDropHeldBlitsForTests() { g_gdiHeldBlitCount = 0; }

BOOL GdiBlitFromView(HDC__* dc, int x, int y, int w, int h, const PixelView& src, int sx, int sy,
                     int sw, int sh, DWORD rop, bool deviceExtent) {
  return Run(dc, x, y, w, h, &src, sx, sy, sw, sh, rop, nullptr, 0, 0, false, 0, nullptr, deviceExtent);
}

BOOL GdiShowBitmapOnSurface(GdiSurface* surface, HBITMAP bitmap) {
  if (!surface) return FALSE;
  GdiBitmap* bm = bitmap ? GdiAsBitmap(bitmap) : nullptr;
  if (bitmap && (!bm || bm->bpp != 32 || bm->store.empty() || bm->width < surface->width ||
                 bm->height < surface->height))
    return FALSE;
  surface->Untie();
  if (!bm) return TRUE;
  if (bm->shownOn) bm->shownOn->Untie();
  // Tied, the surface still shows its own pixels: the bitmap's are not yet
  // what it shows.
  bm->shownOn = surface;
  surface->tieSlot = &bm->shownOn;
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  std::uint8_t i = Rop3Index(rop);
  if (Rop3UsesSource(i)) return FALSE;
  POINT d = GdiToDevice(dc, x, y);
  // PatBlt normalises negative extents to the rectangle between the corners.
  const SIZE e = DeviceExtent(dc, d, x, y, w, h);
  w = e.cx;
  h = e.cy;
  RECT r{std::min(d.x, d.x + w), std::min(d.y, d.y + h), std::max(d.x, d.x + w),
         std::max(d.y, d.y + h)};
  PaintRect(dc, r, dc->state.brush, i);
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return Transfer(dst, x, y, w, h, src, sx, sy, w, h, rop, nullptr, 0, 0, false, 0);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop) {
  return Transfer(dst, x, y, w, h, src, sx, sy, sw, sh, rop, nullptr, 0, 0, false, 0);
}

BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx,
             int my, DWORD rop4) {
  DWORD fore = rop4 & 0x00FFFFFF;
  if (!mask) return Transfer(dst, x, y, w, h, src, sx, sy, w, h, fore, nullptr, 0, 0, false, 0);
  return Transfer(dst, x, y, w, h, src, sx, sy, w, h, fore, mask, mx, my, true,
                  static_cast<std::uint8_t>(rop4 >> 24));
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  HDC__* dc = GdiAsDC(hdc);
  GdiBrush temp;
  GdiBrush* brush = BrushArg(hbrush, temp);
  RECT r;
  if (!dc || !brush) return 0;
  if (DeviceRect(dc, rect, r)) PaintRect(dc, r, brush, 0xF0);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
  HDC__* dc = GdiAsDC(hdc);
  GdiBrush temp;
  GdiBrush* brush = BrushArg(hbrush, temp);
  RECT r;
  if (!dc || !brush) return 0;
  if (!DeviceRect(dc, rect, r)) return 1;
  PaintRect(dc, RECT{r.left, r.top, r.right, r.top + 1}, brush, 0xF0);
  PaintRect(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, brush, 0xF0);
  PaintRect(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, brush, 0xF0);
  PaintRect(dc, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, brush, 0xF0);
  return 1;
}

BOOL GdiFillRects(HDC hdc, const RECT* rects, int count, HBRUSH hbrush, DWORD rop) {
  HDC__* dc = GdiAsDC(hdc);
  const std::uint8_t i = Rop3Index(rop);
  if (!dc || (!rects && count > 0) || Rop3UsesSource(i)) return FALSE;
  GdiBrush temp;
  const GdiBrush* brush = nullptr;
  if (Rop3UsesPattern(i) && !(brush = BrushArg(hbrush, temp))) return FALSE;
  if (!GdiDcMaps(dc)) {
    // Device rectangles are the logical ones moved by the origins.
    const GdiDcState& s = dc->state;
    PaintRects(dc, rects, count, static_cast<long long>(s.viewportOrg.x) - s.windowOrg.x,
               static_cast<long long>(s.viewportOrg.y) - s.windowOrg.y, brush, i);
    return TRUE;
  }
  // Mapped in chunks.
  constexpr int kChunk = 64;
  RECT device[kChunk];
  for (int k = 0; k < count;) {
    int n = 0;
    for (; k < count && n < kChunk; ++k)
      if (DeviceRect(dc, &rects[k], device[n])) ++n;
    PaintRects(dc, device, n, 0, 0, brush, i);
  }
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  HDC__* dc = GdiAsDC(hdc);
  RECT r;
  if (!dc || !rect) return FALSE;
  if (DeviceRect(dc, rect, r)) PaintRect(dc, r, nullptr, 0x55);
  return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return CLR_INVALID;
  PixelView t = GdiDcPixels(dc);
  POINT d = GdiToDevice(dc, x, y);
  if (!t.Valid() || !GdiDcClip(dc).Contains(d.x, d.y)) return CLR_INVALID;
  return SwapRB(t.ToRgb(t.Get(d.x, d.y)));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return CLR_INVALID;
  PixelView t = GdiDcTarget(dc);
  POINT d = GdiToDevice(dc, x, y);
  if (!t.Valid() || !GdiDcClip(dc).Contains(d.x, d.y)) return CLR_INVALID;
  std::uint32_t v = t.FromRgb(GdiResolveColour(dc, colour));
  t.Set(d.x, d.y, v);
  return SwapRB(t.ToRgb(v));
}

BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour) {
  return SetPixel(dc, x, y, colour) != CLR_INVALID ? TRUE : FALSE;
}

BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF colour, UINT type) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !dc->state.brush) return FALSE;
  PixelView t = GdiDcTarget(dc);
  const POINT start = GdiToDevice(dc, x, y);
  const RegionData& clip = GdiDcClip(dc);
  if (!t.Valid() || !clip.Contains(start.x, start.y)) return FALSE;
  const std::uint32_t c = GdiResolveColour(dc, colour) & 0xFFFFFF;
  auto fillable = [&](int px, int py) {
    if (!clip.Contains(px, py)) return false;
    const bool same = (t.ToRgb(t.Get(px, py)) & 0xFFFFFF) == c;
    return type == FLOODFILLSURFACE ? same : !same;
  };
  if (!fillable(start.x, start.y)) return FALSE;
  const RECT box = clip.Box();
  const int w = box.right - box.left, h = box.bottom - box.top;
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  auto mark = [&](int px, int py) -> std::uint8_t& {
    return seen[static_cast<std::size_t>(py - box.top) * static_cast<std::size_t>(w) +
                static_cast<std::size_t>(px - box.left)];
  };
  // Row by row: each popped point grows into its whole run, whose
  // neighbours above and below are pushed.
  std::vector<POINT> stack{start};
  while (!stack.empty()) {
    const POINT p = stack.back();
    stack.pop_back();
    if (mark(p.x, p.y) || !fillable(p.x, p.y)) continue;
    int left = p.x, right = p.x;
    while (left > box.left && !mark(left - 1, p.y) && fillable(left - 1, p.y)) --left;
    while (right + 1 < box.right && !mark(right + 1, p.y) && fillable(right + 1, p.y)) ++right;
    for (int px = left; px <= right; ++px) {
      mark(px, p.y) = 1;
      if (p.y > box.top && !mark(px, p.y - 1)) stack.push_back(POINT{px, p.y - 1});
      if (p.y + 1 < box.bottom && !mark(px, p.y + 1)) stack.push_back(POINT{px, p.y + 1});
    }
  }
  RegionData::Builder rows;
  for (int py = box.top; py < box.bottom; ++py) {
    std::vector<int> xs;
    for (int px = box.left; px < box.right; ++px) {
      if (!mark(px, py)) continue;
      const int from = px;
      while (px < box.right && mark(px, py)) ++px;
      xs.push_back(from);
      xs.push_back(px);
    }
    rows.AddRow(py, xs);
  }
  PaintRegion(dc, rows.Finish(), dc->state.brush, 0xF0);
  return TRUE;
}

BOOL FloodFill(HDC dc, int x, int y, COLORREF colour) { return ExtFloodFill(dc, x, y, colour, FLOODFILLBORDER); }

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH hbrush) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRegion* r = GdiAsRegion(rgn);
  GdiBrush temp;
  GdiBrush* brush = BrushArg(hbrush, temp);
  if (!dc || !r || !brush) return FALSE;
  PaintRegion(dc, DeviceRegion(dc, *r), brush, 0xF0);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRegion* r = GdiAsRegion(rgn);
  if (!dc || !r) return FALSE;
  PaintRegion(dc, DeviceRegion(dc, *r), dc->state.brush, Rop2ToRop3Index(dc->state.rop2));
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRegion* r = GdiAsRegion(rgn);
  if (!dc || !r) return FALSE;
  PaintRegion(dc, DeviceRegion(dc, *r), nullptr, 0x55);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH hbrush, int w, int h) {
  HDC__* dc = GdiAsDC(hdc);
  GdiRegion* r = GdiAsRegion(rgn);
  GdiBrush temp;
  GdiBrush* brush = BrushArg(hbrush, temp);
  if (!dc || !r || !brush || w < 0 || h < 0) return FALSE;
  RegionData all = DeviceRegion(dc, *r);
  if (GdiDcMaps(dc)) {
    // The frame's width and height are logical lengths along the two axes.
    const GdiLinear linear = GdiDcLinear(dc);
    w = static_cast<int>(std::lround(std::min(linear.Length(w, 0), 1e9)));
    h = static_cast<int>(std::lround(std::min(linear.Length(0, h), 1e9)));
  }
  // The frame is the region minus its erosion by a (2w+1) x (2h+1) box.
  // Erosion by a grows to erosion by a + b when the eroded region is cut
  // with itself shifted by +-b (for b <= 2a + 1), so a few steps reach any
  // size.
  RegionData inner = all;
  for (int axis = 0; axis < 2; ++axis) {
    long long want = axis == 0 ? w : h;
    long long a = 0;
    while (a < want && !inner.Empty()) {
      int b = static_cast<int>(std::min(2 * a + 1, want - a));
      RegionData plus = inner, minus = inner;
      plus.Offset(axis == 0 ? b : 0, axis == 0 ? 0 : b);
      minus.Offset(axis == 0 ? -b : 0, axis == 0 ? 0 : -b);
      inner = RegionData::Combine(inner, plus, RegionData::Op::And);
      inner = RegionData::Combine(inner, minus, RegionData::Op::And);
      a += b;
    }
  }
  PaintRegion(dc, RegionData::Combine(all, inner, RegionData::Op::Diff), brush, 0xF0);
  return TRUE;
}
