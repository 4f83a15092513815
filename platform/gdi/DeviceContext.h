// Device contexts: window DCs over a surface (made by the windowing layer
// through Surface.h) and memory DCs that draw into the bitmap selected into
// them. Coordinates are MM_TEXT: device = logical - window origin + viewport
// origin. The brush origin is in device coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/PixelView.h"
#include "platform/gdi/RegionData.h"
#include "platform/gdi/Regions.h"

struct GdiSurface;
struct GdiPath;

struct GdiDcState {
  GdiBrush* brush = nullptr;
  GdiPen* pen = nullptr;
  GdiFont* font = nullptr;
  GdiPalette* palette = nullptr;
  GdiBitmap* bitmap = nullptr;  // memory DCs only
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  UINT textAlign = 0;
  POINT brushOrg{0, 0};
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT pos{0, 0};
  bool hasClip = false;
  RegionData clip;  // device coordinates
  bool hasMeta = false;
  RegionData meta;  // the meta region (SetMetaRgn), device coordinates
  // Page mapping and world transform (Transforms.h), paths and the state
  // kept for callers that set it.
  int graphicsMode = 1;  // GM_COMPATIBLE
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  int arcDirection = 1;  // AD_COUNTERCLOCKWISE
  float miterLimit = 10;
  DWORD mapperFlags = 0;
  int charExtra = 0;
  int justifyExtra = 0;
  int justifyCount = 0;
  std::uint8_t colourAdjustment[24] = {};
};

struct HDC__ {
  GdiSurface* surface = nullptr;  // window DCs
  bool memory = false;
  bool hasLimit = false;
  RECT limit{0, 0, 0, 0};  // surface DCs: the paint rectangle, device coordinates
  GdiDcState state;
  std::vector<GdiDcState> saved;
  void* textData = nullptr;  // for the text layer's per-DC state
  std::shared_ptr<GdiPath> path;  // Paths.h

  // Effective clip cache (device coordinates): `effective` points to the
  // clip region itself when nothing else cuts it, else to effectiveClip.
  bool clipValid = false;
  int clipW = -1, clipH = -1;
  const RegionData* effective = nullptr;
  RECT effectiveBox{0, 0, 0, 0};
  RegionData effectiveClip;
};

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetROP2(HDC dc, int rop2);
int GetROP2(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC dc, LPPOINT org);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetWindowOrgEx(HDC dc, LPPOINT org);
BOOL LPtoDP(HDC dc, LPPOINT points, int count);
BOOL DPtoLP(HDC dc, LPPOINT points, int count);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos);
int GetDeviceCaps(HDC dc, int index);

// Returns the GDI to its start state: every DC and every non-stock object is
// freed (their handles die) and the screen size goes back to 800 x 600.
void GdiResetForTests();

// The size HORZRES/VERTRES answer (the backend sets the real screen size).
void GdiSetScreenSize(int width, int height);

// Test hook: the bits per pixel that BITSPIXEL answers (32 at start and after
// GdiResetForTests). Only the answer changes; surfaces stay true colour, so
// code that picks its formats from the screen depth can be tried on 8, 4 or
// 1 bit set-ups.
void GdiSetScreenDepthForTests(int bitsPerPixel);

// ---- Shared by the GDI's own drawing code.
// The DC of a handle, null for none. Every call that takes a handle looks it
// up through here or the object table, which first runs held blits.
HDC__* GdiAsDC(HDC dc);
// The same without running held blits, for the blits themselves.
HDC__* GdiFindDC(HDC dc);
// Blits may hold the first passes of a masked copy (image xor, mask and,
// image xor) until the call after them, to run all three in one sweep: the
// next GDI call of any kind, or GdiFlush, runs what is held first. As with
// the system's batching, code that reads a DIB section's bits straight after
// drawing into it calls GdiFlush first. (Blit.cpp)
extern int g_gdiHeldBlitCount;  // how many are held
void GdiRunHeldBlits();
inline void GdiFlushHeldBlits() {
  if (g_gdiHeldBlitCount != 0) GdiRunHeldBlits();
}
void GdiDropHeldBlitsForTests();
// Where the DC draws now (invalid when nothing can be drawn).
PixelView GdiDcTarget(HDC__* dc);
// The same pixels for reading: the bitmap's write stamp stays.
PixelView GdiDcPixels(HDC__* dc);
// The pixels the DC may touch, device coordinates: target bounds, the paint
// limit, the meta region and the clip region.
const RegionData& GdiDcClip(HDC__* dc);
// Its bounding box.
const RECT& GdiDcClipBox(HDC__* dc);
// Whether the DC has pixels to draw into (GdiDcTarget(dc).Valid()), and
// their size (0 x 0 when it has none).
bool GdiDcHasTarget(const HDC__* dc);
SIZE GdiDcTargetSize(const HDC__* dc);
void GdiDcClipChanged(HDC__* dc);
// COLORREF (RGB, PALETTERGB or PALETTEINDEX) to 0x00RRGGBB.
std::uint32_t GdiResolveColour(HDC__* dc, COLORREF colour);
// Device coordinates are kept within +-2^28 so that sums of coordinates and
// extents cannot overflow.
constexpr long long kGdiCoordLimit = 1LL << 28;
inline int GdiClampCoord(long long v) {
  return static_cast<int>(v < -kGdiCoordLimit ? -kGdiCoordLimit
                                              : (v > kGdiCoordLimit ? kGdiCoordLimit : v));
}
// Mapping beyond MM_TEXT: extents or a world transform (Transforms.h).
inline bool GdiDcMaps(const HDC__* dc) { return dc->state.mapMode == MM_ANISOTROPIC || dc->state.graphicsMode == 2; }
POINT GdiMapToDevice(const HDC__* dc, int x, int y);
POINT GdiMapToLogical(const HDC__* dc, int x, int y);
inline POINT GdiToDevice(const HDC__* dc, int x, int y) {
  if (GdiDcMaps(dc)) return GdiMapToDevice(dc, x, y);
  return POINT{GdiClampCoord(static_cast<long long>(x) - dc->state.windowOrg.x +
                             dc->state.viewportOrg.x),
               GdiClampCoord(static_cast<long long>(y) - dc->state.windowOrg.y +
                             dc->state.viewportOrg.y)};
}
