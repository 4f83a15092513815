// The device record through which everything is drawn: DeviceINFO (the surface
// and its pixel layer) and DeviceCONTEXT (drawing state and the primitives).
// The primitives are one software rasterizer shared by every device class; a
// device class changes behaviour mostly by installing its own pixel layer.
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"
#include "render/FixedPoint.h"
#include "render/TextState.h"
#include "render/Region.h"
#include "render/TextHook.h"

struct DeviceINFO;
struct DeviceCONTEXT;

// Raster ops of the device, passed just before the colour everywhere.
enum RasterOP : int {
  kRopXnor = 0,       // inverted exclusive-or with the colour
  kRopAnd = 1,
  kRopOr = 2,
  kRopCopy = 3,
  kRopNotColour = 4,  // the inverted colour
  kRopXor = 5,
  kRopAndNot = 6,     // and with the inverted colour
  kRopOrNot = 7,      // or with the inverted colour
};

// Device flags.
constexpr std::uint16_t kDevFlagWindows = 0x0001;
constexpr std::uint16_t kDevFlagBitBlt = 0x0006;
constexpr std::uint16_t kDevFlagWhiteIsAllBits = 0x0008;
constexpr std::uint16_t kDevFlagMask = 0x0040;
constexpr std::uint16_t kDevFlagDrawNoneLayers = 0x0200;
constexpr std::uint16_t kDevFlagGlyphLayers = 0x1000;
constexpr std::uint16_t kDevFlagSystemDevice = 0x2000;
constexpr std::uint16_t kDevFlagNoPalette = 0x4000;
constexpr std::uint16_t kDevFlagOwnsBitmap = 0x8000;
constexpr std::uint16_t kDevFlagKnownDevice = 0xE000;

constexpr std::uint32_t kColourNone = 0x20FFFFFF;

// A one-bit bitmap: rows top-down of bytesPerRow bytes (0 = (width + 7) / 8),
// most significant bit first.
struct MonoBITMAP {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerRow = 0;
  std::uint8_t* bits = nullptr;
  std::int32_t Stride() const { return bytesPerRow != 0 ? bytesPerRow : (width + 7) / 8; }
};

// Pixel kinds of ImageRECORD.
constexpr std::int32_t kImageMono = 0;
constexpr std::int32_t kImage4 = 1;
constexpr std::int32_t kImage8 = 2;
constexpr std::int32_t kImage24 = 3;  // blue, green, red bytes
constexpr std::int32_t kImage32 = 4;  // blue, green, red, unused (the device ignores it); see image32Records

struct ImageRECORD {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t kind = kImage24;
  std::int32_t bytesPerRow = 0;
  const std::uint32_t* palette = nullptr;  // 0x00RRGGBB
  const std::uint8_t* rows = nullptr;      // top row first
};

// The pixel layer. Coordinates are device pixels; both ends inclusive.
using PutPixelFn = void (*)(DeviceINFO*, std::int32_t x, std::int32_t y, int op, std::uint32_t colour);
using HLineFn = void (*)(DeviceINFO*, std::int32_t x1, std::int32_t x2, std::int32_t y, int op,
                         std::uint32_t colour);
using FillRectFn = void (*)(DeviceINFO*, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                            std::int32_t y2, int op, std::uint32_t colour);
// With no out table answers the bytes of the table it would write; else writes it, answers 0.
using MapColorsFn = std::int32_t (*)(DeviceINFO*, std::int32_t count, const std::uint32_t* colours,
                                     void* out);
using DrawMonoBitmapFn = void (*)(DeviceINFO*, std::int32_t x, std::int32_t y, const MonoBITMAP*,
                                  int op, std::uint32_t colour);
using DrawImageFn = void (*)(DeviceINFO*, std::int32_t x, std::int32_t y, const ImageRECORD*, int op,
                             std::uint32_t colour);
// With no out answers the bytes needed for a device bitmap; else builds it in out.
using CreateBitmapFn = std::int32_t (*)(void* out, std::int32_t w, std::int32_t h, int planesFlag,
                                        std::uint32_t fill);

struct DeviceINFO {
  std::uint8_t bitsPerPixel = 32;
  std::uint8_t planes = 1;
  std::uint16_t flags = 0;
  void* handle = nullptr;  // HDC of a Windows device, bitmap record of a memory device
  std::int32_t width = 0;
  std::int32_t height = 0;
  GREGION* clipRegion = nullptr;  // none = the whole surface
  void* fillPattern = nullptr;    // last pattern bitmap of a non-Windows device
  std::uint16_t dpiX = 96;
  std::uint16_t dpiY = 96;
  PutPixelFn PutPixel = nullptr;
  HLineFn HLine = nullptr;
  FillRectFn FillRect = nullptr;
  MapColorsFn MapColors = nullptr;
  DrawMonoBitmapFn DrawMonoBitmap = nullptr;
  DrawImageFn DrawImage = nullptr;
  CreateBitmapFn CreateBitmap = nullptr;
  // DrawImage takes kImage32 records and shows their colours as they are:
  // the image jobs then hand it converted rows as 32 bits.
  bool image32Records = false;
};

// x' = x*m11 + y*m21 + dx, y' = x*m12 + y*m22 + dy.
struct WorldXFORM {
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

struct ClipNODE {
  RECT box;  // device pixels, inclusive
  std::int32_t count = 0;
  POINT* points = nullptr;       // 24.8 device coordinates
  std::uint8_t* kinds = nullptr; // behind the points in the same block, masked with 0x0E
  std::int32_t winding = 0;
  ClipNODE* next = nullptr;
  ClipNODE* prev = nullptr;
};

using PointFilterFn = void (*)(POINT* points, std::int32_t count, void* user);

struct PointFilterNODE {
  PointFilterNODE* prev = nullptr;
  PointFilterFn filter = nullptr;
  void* user = nullptr;
  std::int32_t transformFlag = 0;
  WorldXFORM saved;
  WorldXFORM combined;
};

// The band of span rows that clip paths cut by.
struct MaskBAND {
  std::int32_t* spans = nullptr;
  std::uint32_t size = 0x8000;  // scratch request; bytes given after the take
  std::int32_t wordsPerRow = 0;
  std::int32_t firstRow = 0;
  std::int32_t endRow = -1;     // -1: no valid band
};

// Tile callback of TilePicture: draws one cell.
using TileCallbackFn = void (*)(DeviceCONTEXT* dc, const RECT* cell, void* user);

struct DeviceCONTEXT : DeviceINFO {
  DeviceCONTEXT();
  DeviceCONTEXT(const DeviceCONTEXT&) = delete;
  DeviceCONTEXT& operator=(const DeviceCONTEXT&) = delete;

  // ---- drawing state ----
  std::uint8_t mappingActive = 0;
  std::uint8_t drawDepth = 0;
  std::uint8_t driverBegun = 0;
  std::int8_t transformState = 0;  // 0 none, 1 positive determinant, -1 mirrors
  std::int32_t originX = 0, originY = 0;
  std::int32_t windowOrgX = 0, windowOrgY = 0;
  std::int32_t viewportOrgX = 0, viewportOrgY = 0;
  std::int32_t windowExtX = 1, windowExtY = 1;
  std::int32_t viewportExtX = 1, viewportExtY = 1;
  std::int32_t penUnit = 1;
  WorldXFORM world;
  std::int32_t clipCount = 0;
  ClipNODE* firstClip = nullptr;
  ClipNODE* lastClip = nullptr;
  PointFilterNODE* pointFilter = nullptr;

  // ---- text state ----
  GlyphSPEC text;
  std::int32_t textAnchor = 0;
  std::int32_t anchorOffsetX = 0, anchorOffsetY = 0;
  std::uint32_t effectKind = 1;
  RECT charBox{0, 0, 0, 0};
  std::int32_t effectExtents[4] = {0, 0, 0, 0};
  std::uint32_t colourSlots[4] = {0, 0, 0, 0};
  std::int32_t effectGeometry[6] = {0, 0, 0, 0, 0, 0};
  std::int32_t fineTextSize[2] = {0, 0};

  std::uint8_t* rowMaskBuffer = nullptr;
  std::uint8_t imageOrientation = 0;
  std::uint8_t transformRotates = 0;
  std::uint8_t defaultWideLineMode = 0;
  std::uint8_t wideLineMode = 0;
  MaskBAND maskBand;
  // The device's handle is a one-bit bitmap record whose bits it owns too
  // (a mask device): both go with the device.
  bool ownsMaskBits = false;
  // Set by a window device (WinDC) for itself: its pixel layer reads the
  // window fields behind this record. A plain clone copies the layer but has
  // none of those fields, and draws nothing through it.
  bool windowDevice = false;
  DcTextHOOKER* textHook = nullptr;

  // Read by the drawing objects: the level of detail they draw at (compared
  // with 6), and the word the curve flattening reads (cleared by the text-font
  // set-up of the import services). No operation here changes either.
  std::int32_t detailLevel = 0;
  std::int32_t curveFlattenWord = 0;

  // ---- virtual operations, in slot order ----
  virtual int PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                           std::int32_t winding, const FixedXFORM* xf);
  virtual void PopClipPath();
  virtual ~DeviceCONTEXT();
  virtual void DrawWideLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                            std::int32_t width, const std::int32_t* dashes, std::uint32_t style,
                            int op, std::uint32_t colour);
  virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                        std::uint32_t colour, int devicePoints);
  virtual void DrawRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                        std::int32_t unused, std::int32_t penWidth, std::uint32_t penStyle,
                        int penOp, std::uint32_t penColour, int fill, int fillOp,
                        std::uint32_t fillColour);
  virtual void StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                              std::int32_t width, std::uint32_t style, int op, std::uint32_t colour,
                              int closed);
  virtual void FillPolygon(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                           int op, std::uint32_t colour, int winding);
  virtual void DrawPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                        std::int32_t dx, std::int32_t dy, int op, std::uint32_t nearColour,
                        std::uint32_t farColour, int closed, const FixedXFORM* xf);
  virtual void DrawEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t startAngle, std::int32_t endAngle, std::int32_t width,
                           const FixedXFORM* xf, std::uint32_t style, int op, std::uint32_t colour,
                           int transformPending);
  virtual void DrawArc(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       const FixedXFORM* xf, std::int32_t startAngle, std::int32_t endAngle,
                       std::int32_t penWidth, const std::int32_t* dashes, std::uint32_t style,
                       int penOp, std::uint32_t penColour, int fill, int fillOp,
                       std::uint32_t fillColour);
  virtual void FillEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                           std::uint32_t colour);
  virtual void DrawChar(std::int32_t x, std::int32_t y, std::uint32_t code);
  virtual int BeginMappedImage(const RECT* rect, RECT* srcRect, const FixedXFORM* xf,
                               std::int32_t pixelType, const std::uint32_t* palette,
                               void* bandRequest);
  virtual void MappedImageRows(std::int32_t rowsHeld, std::int32_t stride);
  virtual void EndMappedImage();
  virtual int BeginScaledImage(const void* placement, RECT* image, std::int32_t pixelType,
                               const std::uint32_t* palette, void* bandRequest);
  virtual void ScaledImageRows(std::int32_t rowsHeld, std::int32_t stride);
  virtual void EndScaledImage();
  virtual void TilePicture(const RECT* area, const RECT* srcRect, TileCallbackFn callback,
                           void* user);
  virtual void DeviceGradientFill(const RECT* rect, const void* stops);
  virtual void DevicePatternFill(const RECT* rect, std::int32_t cellW, std::int32_t cellH,
                                 const POINT* origin, const std::uint8_t* bits, std::int32_t kind,
                                 std::uint32_t colour1, std::uint32_t colour2);
  virtual std::int32_t ReservedOpA(std::intptr_t a, std::intptr_t b);
  virtual std::int32_t ReservedOpB(const double* combined, std::intptr_t a, std::intptr_t b);
  virtual std::int32_t ReservedOpC(std::intptr_t a);
  virtual std::int32_t ReservedOpD();
  virtual void DeviceWideSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                 std::int32_t width, int op, std::uint32_t colour);
  virtual void DrawGlyphEffects(const MonoBITMAP* band, std::uint32_t effectWord,
                                const POINT* glyphPoints, const std::uint8_t* kinds,
                                std::int32_t count, std::int32_t width, std::int32_t height,
                                std::int32_t firstRow, std::int32_t x, std::int32_t y,
                                std::uint32_t fillFlags);
  virtual void DrawGlyphBitmap(const MonoBITMAP* band, std::uint32_t effectWord,
                               const std::uint8_t* glyphBits, std::int32_t width,
                               std::int32_t height, std::int32_t firstRow, std::int32_t x,
                               std::int32_t y, std::int32_t sourceSize, std::int32_t targetWidth,
                               std::int32_t targetHeight, std::int32_t turn);

  // ---- names the drawing objects, text engine and import services use ----
  // Those callers name some parts of the device differently; this is how their
  // names land here:
  //   ReservedOp22 / ReservedOp23 (six doubles) / ReservedOp24 -> ReservedOpA / B / C
  //   (slots 22 to 24 of the operation table, counted from PushClipPath = 0);
  //   DrawImageRows (tile callback)          -> TilePicture;
  //   detail level (compared with 6)         -> detailLevel;
  //   mask-device style bit 0x40             -> kDevFlagMask in flags (no device made
  //                                             here sets it; the owner of a mask device does);
  //   Bezier flattening word                 -> curveFlattenWord;
  //   current-pattern record word            -> fillPattern;
  //   device origin offset                   -> originX, originY;
  //   text colour word                       -> colourSlots[0];
  //   flag 0x4000                            -> kDevFlagNoPalette: set by a WinDC built
  //                                             without palette set-up; the pattern painters
  //                                             read the same bit as "scale patterns to the
  //                                             resolution and hand over four-channel pictures";
  //   text hook operations 1 and 3           -> DcTextHOOKER::BeginBatch / EndBatch;
  //   GlyphEdgeSmoothing                     -> the glyph smoothing switch of WinDC;
  //   FillPolygonAt / StrokePolylineAt       -> the transform comes right after the count;
  //   ReversePoints                          -> the first kind stays, kinds 1..n-1 are reversed.
  std::int32_t ReservedOp22(std::intptr_t a, std::intptr_t b) { return ReservedOpA(a, b); }
  std::int32_t ReservedOp23(const double* combined, std::intptr_t a, std::intptr_t b) {
    return ReservedOpB(combined, a, b);
  }
  std::int32_t ReservedOp24(std::intptr_t a) { return ReservedOpC(a); }
  void DrawImageRows(const RECT* area, const RECT* srcRect, TileCallbackFn callback, void* user) {
    TilePicture(area, srcRect, callback, user);
  }

  // ---- mapping (logical to device) ----
  void LPtoDPFixed(POINT* points, std::int32_t count) const;
  void LPtoDP(POINT* points, std::int32_t count) const;
  void LPtoViewport(POINT* points, std::int32_t count) const;
  void DPtoLP(POINT* points, std::int32_t count) const;

  // ---- world transform and point filters ----
  void SetWorldTransform(const WorldXFORM& xf);
  int GetWorldTransform(WorldXFORM* out) const;
  void ModifyWorldTransform(const WorldXFORM& xf, int mode);
  void SaveAndModifyTransform(const WorldXFORM& xf, int mode, WorldXFORM* saved);
  int PushPointFilter(PointFilterFn filter, void* user);
  void PopPointFilter();

  // ---- text state (sizes and offsets logical) ----
  void SetTextSize(std::int32_t w, std::int32_t h);
  // Angle and slant in 1/10000 degree; mirror 0x100 flips the x axis, 0x200 the y axis.
  void SetTextAngle(std::int32_t angle, std::int32_t slant, std::int32_t mirror);
  void SetTextMatrix(const std::int32_t m[4]);
  void SetTextFonts(FontID font, FontID western);
  void SetTextStyle(std::uint8_t orientation, std::uint8_t layoutMode, std::uint8_t variant);
  void SetTextAnchor(std::int32_t index, std::int32_t spare, std::int32_t dx, std::int32_t dy);
  void SetTextEffect(std::uint32_t effectWord, std::int32_t width1, std::int32_t offsetX,
                     std::int32_t offsetY, std::int32_t width2);
  void SetTextColors(std::uint32_t c0, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3);
  void ResetTextState(std::int32_t w, std::int32_t h);

  // ---- other base operations ----
  // The clip region's box, or the whole surface; mode bit 0 subtracts the
  // origin, bit 1 widens by a pixel, maps to logical units and narrows back.
  void GetClipBox(RECT* out, int mode) const;
  // Logical rectangle; with `exclusive` the right and bottom edges are left out.
  // (This hides the pixel layer's word of the same name: that one is reached as
  // dc->DeviceINFO::FillRect(dc, ...).)
  void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                std::uint32_t colour, int exclusive);
  void StrokePolylineAt(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                        const FixedXFORM* xf, std::int32_t width, std::uint32_t style, int op,
                        std::uint32_t colour, int closed);
  void FillPolygonAt(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                     const FixedXFORM* xf, int op, std::uint32_t colour, int winding);
};

// The default MapColors: copies the colours, 4 bytes a colour.
std::int32_t CopyMapColors(DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out);

// Defaults of the drawing state; drops the clip region (without freeing it).
void ResetDrawState(DeviceCONTEXT* dc);
// A plain device copying the template's surface part, drawing state reset.
DeviceCONTEXT* CloneDeviceContext(const DeviceCONTEXT* tmpl);
DeviceCONTEXT* NewMemoryDC(const DeviceCONTEXT* tmpl, std::int32_t width, std::int32_t height);
// A clone over a one-bit bitmap it then owns, record and bits (both must come
// from malloc).
DeviceCONTEXT* NewMaskDC(const DeviceCONTEXT* tmpl, MonoBITMAP* bitmap);
std::int32_t MappingScale(const DeviceCONTEXT* dc);
void FillVerticalRun(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y1, std::int32_t y2, int op,
                     std::uint32_t colour);

// The drawing-call bracket: only the outermost call (answer 1) transforms.
int BeginDraw(DeviceCONTEXT* dc);
void EndDraw(DeviceCONTEXT* dc);
// A driver device's colour-step entry with the word (-256 before stepped
// colours, -255 after); nothing for the system's own devices.
void DriverColourSteps(DeviceCONTEXT* dc, std::int32_t word);
