// WinDC: the device over a Windows device context (window painting, DIB
// sections selected into memory DCs). Its pixel layer draws through GDI calls;
// while clip paths are pushed a clipped pixel layer cuts every run by the
// span rows of the clip paths.
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "render/DeviceContext.h"
#include "render/WinDcTXT.h"

class WinDC;
class WinRunBATCH;
class WinPaintRECORD;

using WinBlitFn = void (*)(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                           HDC src, std::int32_t sx, std::int32_t sy, DWORD rop);
// Copies a DIB band 1:1; sx, sy: top-left of the part to copy, rows counted from the top.
using WinStretchFn = void (*)(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                              std::int32_t sx, std::int32_t sy, const void* bits,
                              const BITMAPINFO* info, UINT usage);
using WinDitherBrushFn = HBRUSH (*)(std::uint32_t colour);

// Raster-op tables: with a brush, with a source bitmap, and with a glyph bitmap
// whose glyph bits are 0 (text colour black, background white).
extern const DWORD kBrushRop[8];
extern const DWORD kSourceRop[8];
extern const DWORD kMonoRop[8];

// Set by the text engine while it outputs a run that asks for smoothed glyph edges.
extern int GlyphEdgeSmoothing;
// Set by the font table at start-up: releases the device context its glyph
// source measures with. Every WinDC destructor calls it when set.
extern void (*WinDcReleaseHook)(WinDC* dc);
// Process-wide words of the image code: whether key-coloured rows are being
// drawn transparently, the op that draws them so, and the key byte. The
// switch is separate from the op, so op 0 (the inverted exclusive-or) keeps
// its meaning while no transparent rows are drawn.
extern int ImageTransparentOn;
extern int ImageTransparentOp;
extern std::uint8_t ImageKeyByte;

// Colour word of the device (0x00RRGGBB) as a palette-relative Windows colour.
inline COLORREF PaletteRelative(std::uint32_t rgb) {
  return 0x02000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

class WinDC : public DeviceCONTEXT {
 public:
  WinDC(HDC dc, int paletteSetup);
  ~WinDC() override;

  int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                   std::int32_t winding, const FixedXFORM* xf) override;
  void PopClipPath() override;
  // The shared rasterizer's, with the runs they hand the pixel layer gathered
  // and painted a batch at a time (see RunBATCH in WinDC.cpp).
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                std::uint32_t colour, int devicePoints) override;
  void StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                      std::int32_t width, std::uint32_t style, int op, std::uint32_t colour,
                      int closed) override;
  void FillPolygon(const POINT* points, const std::uint8_t* kinds, std::int32_t count, int op,
                   std::uint32_t colour, int winding) override;
  void FillEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                   std::uint32_t colour) override;

  // Chooses the pixel layer for a surface format (done by the constructor from
  // the device caps; a device over a bitmap of another format sets it again).
  void SetupFormat(int bitsPerPixel, int planes, int paletteSetup);

  void SetClipRect(const RECT& r);
  // packed: an 80-byte one-bit 8x8 DIB (header, two colours, 8 rows of 4 bytes).
  void SetPatternBrush(const std::uint8_t* packed);
  void FillPatternRect(const RECT& r, const std::uint8_t* bits, std::int32_t cellW, std::int32_t cellH,
                       int op, std::uint32_t fore, std::uint32_t back);
  void ChooseBrush(std::uint32_t colour);
  void SelectBrush();
  void SetTextColour(std::uint32_t rgb);
  void SetBackColour(std::uint32_t rgb);

  HDC Dc() const { return static_cast<HDC>(handle); }

  std::uint32_t rectClip = 0;
  HBRUSH brush = nullptr;
  std::uint32_t textColour = 0;
  std::uint32_t backColour = 0xffffff;
  WinBlitFn blit = nullptr;
  WinStretchFn stretch = nullptr;
  WinStretchFn transparentRow = nullptr;
  WinDitherBrushFn ditherBrushMaker = nullptr;
  std::uint32_t brushSelected = 0;
  std::uint32_t brushColour = 0xFFFFFFFFu;
  HBRUSH originalBrush = nullptr;
  // The hook that draws characters of installed faces; textHook points to it.
  WinDcTXT textHooker;
  // The runs a batched drawing call has handed the pixel layer, not yet painted.
  WinRunBATCH* runBatch = nullptr;
  // While a drawing call's output is kept for its repeats: what it paints.
  WinPaintRECORD* paintRecord = nullptr;

 private:
  void InstallClippedLayer();
  void InstallUnclippedLayer();
  PutPixelFn plainPutPixel_ = nullptr;
  HLineFn plainHLine_ = nullptr;
  FillRectFn plainFillRect_ = nullptr;
  WinStretchFn plainTransparentRow_ = nullptr;
};

// One step of the glyph-edge blend: each channel moves a third of the way
// toward the target (truncating toward zero).
std::uint32_t SmoothStep(std::uint32_t colour, std::uint32_t target);

// Test entry: drops the shared objects of the window devices (palettes, band
// buffer, kept output) and forgets the release hook.
void ResetWinDCShared();
// Test entry: whether the window devices keep the output of their last few
// strokes and path-clipped fills and paint it again for the same call (on
// unless turned off; what is kept stays while it is off), which must paint
// exactly what the call paints; and how many calls were painted from what
// was kept.
void SetWinKeptOutput(bool on);
std::uint64_t WinKeptOutputUses();
