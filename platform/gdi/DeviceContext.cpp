/*
 * Keeps the set of live device contexts and their state: selected objects, colours, origins, save
 * stack and cached clip. A handle is the context's own address, so a lookup in the live set
 * decides whether it may be dereferenced. The current state and each saved state hold their own
 * counts on the objects they point to, so saving, restoring and freeing must keep AddRef and
 * Release in pairs. Drawing code asks here for the target pixels and the effective clip, which is
 * built on demand and kept until the clip state or the target size changes.
 */
#include "platform/gdi/DeviceContext.h"

#include <memory>

#include "platform/gdi/Fonts.h"
#include "platform/gdi/HandleSet.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/Surface.h"

namespace {

// A local static is built on first use, so a DC made during start-up of another source file still
// finds the set ready.
GdiHandleSET<HDC__>& LiveDCs() {
  static GdiHandleSET<HDC__> live;
  return live;
}

int gScreenW = 800;
int gScreenH = 600;
int gScreenBpp = 32;

// Takes one count on each selected object for one copy of a state. The bitmap is null in a new DC,
// so GdiHold is also called with null.
void AddRef(const GdiDcState& s) {
  GdiHold(s.brush);
  GdiHold(s.pen);
  GdiHold(s.font);
  GdiHold(s.palette);
  GdiHold(s.bitmap);
}

void Release(const GdiDcState& s) {
  GdiLetGo(s.brush);
  GdiLetGo(s.pen);
  GdiLetGo(s.font);
  GdiLetGo(s.palette);
  GdiLetGo(s.bitmap);
}

// The DC stays owned by the unique_ptr while Insert may throw, and the counts are taken only after
// it. Running out of memory in Insert therefore leaves neither a leaked DC nor stray counts. The
// bitmap is still null here, which is why CreateCompatibleDC holds its own bitmap separately.
HDC__* NewDC() {
  auto owned = std::make_unique<HDC__>();
  HDC__* dc = owned.get();
  GdiDcState& s = dc->state;
  s.brush = GdiAsBrush(GetStockObject(WHITE_BRUSH));
  s.pen = GdiAsPen(GetStockObject(BLACK_PEN));
  s.font = GdiAsFont(GetStockObject(SYSTEM_FONT));
  s.palette = GdiAsPalette(GetStockObject(DEFAULT_PALETTE));
  LiveDCs().Insert(dc);
  AddRef(s);
  return owned.release();
}

// Lets go of the current state only. The callers release the saved states first, or their objects
// would stay counted as selected.
void FreeDC(HDC__* dc) {
  Release(dc->state);
  LiveDCs().Erase(dc);
  delete dc;
}

// Objects of a saved state may have been deleted since; fall back to the
// stock objects rather than keep a dangling pointer.
void Revalidate(GdiDcState& s) {
  if (!GdiAsBrush(s.brush)) s.brush = GdiAsBrush(GetStockObject(WHITE_BRUSH));
  if (!GdiAsPen(s.pen)) s.pen = GdiAsPen(GetStockObject(BLACK_PEN));
  if (!GdiAsFont(s.font)) s.font = GdiAsFont(GetStockObject(SYSTEM_FONT));
  if (!GdiAsPalette(s.palette)) s.palette = GdiAsPalette(GetStockObject(DEFAULT_PALETTE));
  if (s.bitmap && !GdiAsBitmap(s.bitmap)) s.bitmap = GdiAsBitmap(GdiStockBitmap());
}

}  // namespace

HDC__* GdiFindDC(HDC dc) { return LiveDCs().Has(dc) ? dc : nullptr; }

HDC__* GdiAsDC(HDC dc) {
  GdiFlushHeldBlits();
  return GdiFindDC(dc);
}

// The surface is only pointed to. Deleting the DC leaves it alone, so it must outlive the DC's
// use.
HDC GdiCreateSurfaceDC(GdiSurface* surface) {
  return GdiUnlessOutOfMemory<HDC>(HDC{}, [&]() -> HDC {
    HDC__* dc = NewDC();
    dc->surface = surface;
    return dc;
  });
}

// Refuses memory DCs, which end through DeleteDC.
void GdiDeleteSurfaceDC(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || dc->memory) return;
  for (const GdiDcState& s : dc->saved) Release(s);
  FreeDC(dc);
}

// Null lifts the limit; otherwise the rectangle is copied. Either way the cached clip is stale and
// is rebuilt at the next query.
void GdiSetSurfaceDCLimit(HDC hdc, const RECT* limit) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return;
  dc->hasLimit = limit != nullptr;
  if (limit) dc->limit = *limit;
  GdiDcClipChanged(dc);
}

HDC CreateCompatibleDC(HDC) {
  return GdiUnlessOutOfMemory<HDC>(HDC{}, [&]() -> HDC {
    HDC__* dc = NewDC();
    dc->memory = true;
    dc->state.bitmap = GdiAsBitmap(GdiStockBitmap());
    GdiHold(dc->state.bitmap);
    return dc;
  });
}

BOOL DeleteDC(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  for (const GdiDcState& s : dc->saved) Release(s);
  FreeDC(dc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  return GdiUnlessOutOfMemory<int>(0, [&]() -> int {
    HDC__* dc = GdiAsDC(hdc);
    if (!dc) return 0;
    // The copy is pushed before its counts are taken, so a failed push changes nothing. The result
    // is the new depth, counted from 1, and is the level RestoreDC accepts.
    dc->saved.push_back(dc->state);
    AddRef(dc->state);
    return static_cast<int>(dc->saved.size());
  });
}

BOOL RestoreDC(HDC hdc, int level) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // With three saved states, -1 gives 3, -3 gives 1 and -4 gives 0, which is refused. Level 1 goes
  // back to the oldest state and drops all three.
  int target = level < 0 ? n + 1 + level : level;  // -1: the last saved state
  if (target < 1 || target > n) return FALSE;
  // Copied out first, because the resize below destroys the saved entry. The counts of the dropped
  // states go now, before the bitmap's selectCount is looked at, and the restored state takes
  // fresh ones at the end.
  GdiDcState restored = dc->saved[target - 1];
  for (int i = target - 1; i < n; ++i) Release(dc->saved[i]);
  dc->saved.resize(target - 1);
  Revalidate(restored);
  // A bitmap that another DC selected meanwhile cannot come back.
  if (restored.bitmap && restored.bitmap != dc->state.bitmap && !restored.bitmap->stock &&
      restored.bitmap->selectCount > 0) {
    restored.bitmap = dc->state.bitmap;
  }
  Release(dc->state);
  dc->state = std::move(restored);
  AddRef(dc->state);
  // The cache may point straight at the state's clip region, whose contents have just been
  // replaced.
  GdiDcClipChanged(dc);
  return TRUE;
}

// Held blits wait through reads of the state and through settings that
// leave it as it is (the painters set their colours and modes before every
// picture); a change runs them first.
#define QZ_DC_SETTER(Set, Get, Type, field)      \
  Type Set(HDC hdc, Type value) {                \
    HDC__* dc = GdiFindDC(hdc);                  \
    if (!dc) return 0;                           \
    Type old = dc->state.field;                  \
    if (old != value) GdiFlushHeldBlits();       \
    dc->state.field = value;                     \
    return old;                                  \
  }                                              \
  Type Get(HDC hdc) {                            \
    HDC__* dc = GdiFindDC(hdc);                  \
    return dc ? dc->state.field : 0;             \
  }

// Each line makes a setter that returns the previous value and a getter. An unknown handle gives
// 0, which is also the value of black or of alignment 0. Values are stored unchecked.
QZ_DC_SETTER(SetTextColor, GetTextColor, COLORREF, textColour)
QZ_DC_SETTER(SetBkColor, GetBkColor, COLORREF, bkColour)
QZ_DC_SETTER(SetROP2, GetROP2, int, rop2)
QZ_DC_SETTER(SetStretchBltMode, GetStretchBltMode, int, stretchMode)
QZ_DC_SETTER(SetPolyFillMode, GetPolyFillMode, int, polyFillMode)
QZ_DC_SETTER(SetMapMode, GetMapMode, int, mapMode)
QZ_DC_SETTER(SetTextAlign, GetTextAlign, UINT, textAlign)
#undef QZ_DC_SETTER

int SetBkMode(HDC hdc, int mode) {
  HDC__* dc = GdiAsDC(hdc);
  // Neither mode is 0, so a result of 0 always means failure.
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->state.bkMode;
  dc->state.bkMode = mode;
  return old;
}

int GetBkMode(HDC hdc) {
  HDC__* dc = GdiAsDC(hdc);
  return dc ? dc->state.bkMode : 0;
}

namespace {

// Shared by the origin and position setters; the member pointer picks the field. Looking the DC up
// through GdiAsDC runs held blits before the point moves. The old value is optional.
BOOL SetPoint(HDC hdc, POINT GdiDcState::*field, int x, int y, LPPOINT old) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->state.*field;
  dc->state.*field = POINT{x, y};
  return TRUE;
}

BOOL GetPoint(HDC hdc, POINT GdiDcState::*field, LPPOINT out) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !out) return FALSE;
  *out = dc->state.*field;
  return TRUE;
}

}  // namespace

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old) {
  return SetPoint(dc, &GdiDcState::brushOrg, x, y, old);
}
BOOL GetBrushOrgEx(HDC dc, LPPOINT org) { return GetPoint(dc, &GdiDcState::brushOrg, org); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old) {
  return SetPoint(dc, &GdiDcState::viewportOrg, x, y, old);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT org) { return GetPoint(dc, &GdiDcState::viewportOrg, org); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc) return FALSE;
  POINT o = dc->state.viewportOrg;
  return SetViewportOrgEx(hdc, o.x + dx, o.y + dy, old);
}
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old) {
  return SetPoint(dc, &GdiDcState::windowOrg, x, y, old);
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT org) { return GetPoint(dc, &GdiDcState::windowOrg, org); }
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old) {
  return SetPoint(dc, &GdiDcState::pos, x, y, old);
}
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos) { return GetPoint(dc, &GdiDcState::pos, pos); }

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  // Converted in place. Without page mapping the results are clamped to the coordinate limit, so a
  // far point may not come back unchanged through DPtoLP.
  for (int i = 0; i < count; ++i) points[i] = GdiToDevice(dc, points[i].x, points[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) {
    if (GdiDcMaps(dc)) {
      points[i] = GdiMapToLogical(dc, points[i].x, points[i].y);
      continue;
    }
    // The inverse of GdiToDevice without its clamp. With window origin 10 and viewport origin 50,
    // logical 30 maps to device 70, and 70 + 10 - 50 gives 30 again.
    points[i].x += dc->state.windowOrg.x - dc->state.viewportOrg.x;
    points[i].y += dc->state.windowOrg.y - dc->state.viewportOrg.y;
  }
  return TRUE;
}

void GdiResetForTests() {
  // Held blits are dropped rather than run, and before the DCs go. The DCs in turn go before the
  // objects, since releasing a state touches the objects it selected.
  GdiDropHeldBlitsForTests();
  std::vector<HDC__*> dcs;
  // Collected into a list of its own because FreeDC erases from the live set, which must not
  // change while it is walked.
  for (const HDC__* dc : LiveDCs().All()) dcs.push_back(const_cast<HDC__*>(dc));
  for (HDC__* dc : dcs) {
    for (const GdiDcState& s : dc->saved) Release(s);
    FreeDC(dc);
  }
  GdiFreeAllObjects();
  GdiResetFontsForTests();
  gScreenW = 800;
  gScreenH = 600;
  gScreenBpp = 32;
}

void GdiSetScreenDepthForTests(int bitsPerPixel) {
  gScreenBpp = bitsPerPixel > 0 ? bitsPerPixel : 32;
}

void GdiSetScreenSize(int width, int height) {
  gScreenW = width > 0 ? width : 1;
  gScreenH = height > 0 ? height : 1;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!GdiAsDC(hdc)) return 0;
  // Every DC answers for the true-colour screen, as memory DCs made
  // compatible with it do, whatever bitmap they hold.
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at 96 pixels per inch: 25.4 / 96 is 254 / 960. A width of 800 gives 211, rounded
    // down.
    case HORZSIZE: return gScreenW * 254 / 960;
    case VERTSIZE: return gScreenH * 254 / 960;
    case HORZRES: return gScreenW;
    case VERTRES: return gScreenH;
    case BITSPIXEL: return gScreenBpp;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
             RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    default: return 0;
  }
}

PixelView GdiDcPixels(HDC__* dc) {
  if (dc->surface) {
    // Whatever draws into a surface, or reads it, meets its own pixels.
    dc->surface->KeepShownPixels();
    return ViewOfSurface(*dc->surface);
  }
  if (dc->state.bitmap) return ViewOfBitmap(*dc->state.bitmap);
  return PixelView{};
}

PixelView GdiDcTarget(HDC__* dc) {
  // Stamped before the view is handed out, since the caller may write through it. Code that only
  // reads uses GdiDcPixels.
  if (!dc->surface && dc->state.bitmap) dc->state.bitmap->writeStamp = GdiNextWriteStamp();
  return GdiDcPixels(dc);
}

SIZE GdiDcTargetSize(const HDC__* dc) {
  if (dc->surface) {
    const GdiSurface& s = *dc->surface;
    return s.pixels.empty() || s.width <= 0 || s.height <= 0 ? SIZE{0, 0} : SIZE{s.width, s.height};
  }
  const GdiBitmap* bm = dc->state.bitmap;
  if (!bm || bm->store.empty() || bm->width <= 0 || bm->height <= 0) return SIZE{0, 0};
  return SIZE{bm->width, bm->height};
}

// A missing target has both sides 0, so testing one is enough.
bool GdiDcHasTarget(const HDC__* dc) { return GdiDcTargetSize(dc).cx > 0; }

// Must follow each change to the clip region, meta region or limit. A change of target size needs
// no call, as MakeEffectiveClip compares the size itself.
void GdiDcClipChanged(HDC__* dc) { dc->clipValid = false; }

namespace {

void MadeEffectiveClip(HDC__* dc, int w, int h) {
  dc->clipW = w;
  dc->clipH = h;
  dc->clipValid = true;
}

void MakeEffectiveClip(HDC__* dc) {
  const SIZE size = GdiDcTargetSize(dc);
  const int w = size.cx, h = size.cy;
  if (dc->clipValid && dc->clipW == w && dc->clipH == h) return;
  // The cache counts as made only once it is: when memory runs out while it
  // is made, the next call makes it again instead of meeting a clip that
  // was never there.
  dc->clipValid = false;
  const GdiDcState& s = dc->state;
  // A clip region inside the target that nothing else cuts is the effective
  // clip as it stands (regions are kept in one form for one pixel set).
  if (s.hasClip && !dc->hasLimit && !s.hasMeta) {
    const RECT box = s.clip.Box();
    if (s.clip.Empty() || (box.left >= 0 && box.top >= 0 && box.right <= w && box.bottom <= h)) {
      // No copy is made: a clip of 10,10 to 50,50 on an 800 x 600 target is used directly. The
      // pointer stays good only while the state's clip is left unchanged.
      dc->effective = &s.clip;
      dc->effectiveBox = box;
      MadeEffectiveClip(dc, w, h);
      return;
    }
  }
  // Starts from the whole target and only ever intersects, so the result cannot reach outside the
  // pixels. A target of 0 x 0 gives an empty clip.
  RegionData clip = RegionData::FromRect(0, 0, w, h);
  if (dc->hasLimit) {
    clip = RegionData::Combine(
        clip,
        RegionData::FromRect(dc->limit.left, dc->limit.top, dc->limit.right, dc->limit.bottom),
        RegionData::Op::And);
  }
  if (s.hasMeta) clip = RegionData::Combine(clip, s.meta, RegionData::Op::And);
  if (s.hasClip) clip = RegionData::Combine(clip, s.clip, RegionData::Op::And);
  dc->effectiveClip = std::move(clip);
  dc->effective = &dc->effectiveClip;
  dc->effectiveBox = dc->effectiveClip.Box();
  MadeEffectiveClip(dc, w, h);
}

}  // namespace

// The reference is into the DC, so it should not be kept across calls that change the clip or
// delete the DC.
const RegionData& GdiDcClip(HDC__* dc) {
  MakeEffectiveClip(dc);
  return *dc->effective;
}

const RECT& GdiDcClipBox(HDC__* dc) {
  MakeEffectiveClip(dc);
  return dc->effectiveBox;
}

// dc may be null; a palette index then reads the default palette.
std::uint32_t GdiResolveColour(HDC__* dc, COLORREF colour) {
  if ((colour >> 24) == 0x01) {
    // PALETTEINDEX: an entry of the DC's logical palette.
    const GdiPalette* pal = dc ? dc->state.palette : nullptr;
    std::vector<PALETTEENTRY> fallback;
    if (!pal) fallback = GdiDefaultPaletteEntries();
    const std::vector<PALETTEENTRY>& e = pal ? pal->entries : fallback;
    std::size_t i = colour & 0xFFFF;
    // An index past the end takes entry 0, and an empty palette gives black before anything is
    // read from it.
    if (i >= e.size()) i = 0;
    if (e.empty()) return 0;
    return (static_cast<std::uint32_t>(e[i].peRed) << 16) | (e[i].peGreen << 8) | e[i].peBlue;
  }
  // Plain and palette-relative colours: the screen shows every RGB.
  return SwapRB(colour & 0x00FFFFFF);
}
