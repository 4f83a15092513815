/*
 * Paints outlines given in 1/8 pixel and renders mask and image bitmaps for objects whose fill
 * needs masking. Each paint wrapper scales the device for one call, and FillOutline also adjusts
 * the fill for that time. RenderMaskBitmaps moves the object to the bitmap's corner and runs its
 * Draw for the mask, then for the image, with g_maskPass telling FillOutline which pass is
 * running. DrawMasked caches both bitmaps and combines them with the page. Temporary changes to
 * device extents, fill and object position sit in scope objects, which undo them in reverse order.
 */
#include "shapes/OutlinePaint.h"

#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "render/BitmapDC.h"
#include "render/DeviceContext.h"
#include "render/Region.h"
#include "render/WinDC.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillPainter.h"
#include "shapes/FillRecords.h"
#include "shapes/PictureFills.h"

namespace {

using i64 = std::int64_t;

// Keeps the low 32 bits; going through unsigned makes the reduction modulo 2^32, so 0x20000000 * 8
// gives 0.
std::int32_t Wrap(i64 v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// A length beyond 32 bits as the longest that is not: a tile that large
// still shows its top-left corner over any figure.
std::int32_t Saturate(i64 v) { return static_cast<std::int32_t>(std::clamp<i64>(v, INT32_MIN, INT32_MAX)); }

int g_minPenWidth = 1;
int g_maskPass = 0;
VelmoraDoc* g_drawingDocument = nullptr;

constexpr RECT kWideClip{-0x8000, -0x8000, 0x8000, 0x8000};

// What FillOutline changes in a fill for the duration of the call: the cell
// of a picture tile (scaled with the extents) and, in the mask pass, the
// Type. The values are put back exactly as they were.
class FILL_CHANGE {
 public:
  // With the extents times 8 an unchanged cell would shrink to an eighth, so a cell 100 wide
  // counts as 800 during the call. The Type is saved before the mask pass may replace it.
  explicit FILL_CHANGE(FillSTRUCT* fill) : fill_(fill) {
    if (!fill_) return;
    type_ = fill_->Type;
    if (fill_->Type == FILL_PICTURE && fill_->Cell) {
      cell_ = fill_->Cell.get();
      w_ = cell_->W;
      h_ = cell_->H;
      cell_->W = Saturate(i64{w_} * 8);
      cell_->H = Saturate(i64{h_} * 8);
    }
    // A picture fill whose picture failed in the image pass stays out of the
    // mask as well.
    if (g_maskPass && fill_->Type != FILL_NONE)
      fill_->Type = FillPaints(fill_) && !PictureFillNOTES::Failed(fill_) ? FILL_SOLID : FILL_NONE;
  }
  // Goes by cell_ and not by Type, which the mask pass may have changed since the cell was scaled.
  ~FILL_CHANGE() {
    if (!fill_) return;
    if (cell_) {
      cell_->W = w_;
      cell_->H = h_;
    }
    fill_->Type = type_;
  }
  FILL_CHANGE(const FILL_CHANGE&) = delete;
  FILL_CHANGE& operator=(const FILL_CHANGE&) = delete;

 private:
  FillSTRUCT* fill_;
  int type_ = 0;
  GraphFillCELL* cell_ = nullptr;
  int w_ = 0;
  int h_ = 0;
};

// The object's fill replaced by a solid copy while its mask is drawn.
class SOLID_FILL_SWAP {
 public:
  // The object's own fill is held here, unowned by the object, until the destructor deletes the
  // copy and puts it back. The failure is looked up under the own fill, since that is what the
  // image pass paints with; the copy is new each time.
  explicit SOLID_FILL_SWAP(DrawOBJ* object) : object_(object), own_(object->Fill.p) {
    auto* clone = CloneFillAsSolid(static_cast<FillSTRUCT*>(own_));
    if (clone && PictureFillNOTES::Failed(static_cast<FillSTRUCT*>(own_))) clone->Type = FILL_NONE;
    object_->Fill.p = clone;
  }
  ~SOLID_FILL_SWAP() {
    delete object_->Fill.p;
    object_->Fill.p = own_;
  }
  SOLID_FILL_SWAP(const SOLID_FILL_SWAP&) = delete;
  SOLID_FILL_SWAP& operator=(const SOLID_FILL_SWAP&) = delete;

 private:
  DrawOBJ* object_;
  ScriptBASE* own_;
};

// Ends with the flag at 0 whatever it was before, so these scopes are not meant to nest.
class MASK_PASS {
 public:
  MASK_PASS() { g_maskPass = 1; }
  ~MASK_PASS() { g_maskPass = 0; }
  MASK_PASS(const MASK_PASS&) = delete;
  MASK_PASS& operator=(const MASK_PASS&) = delete;
};

// The object moved so that its bound rectangle starts at (0, 0), and back.
class OBJECT_SHIFT {
 public:
  // The distances are in 1/8 pixel. The way back is negated in 64 bits because the lowest 32-bit
  // value has no positive counterpart.
  OBJECT_SHIFT(DrawOBJ* object, std::int32_t dx, std::int32_t dy)
      : object_(object), dx_(dx), dy_(dy) {
    object_->Offset(dx_, dy_);
  }
  ~OBJECT_SHIFT() { object_->Offset(Wrap(-i64{dx_}), Wrap(-i64{dy_})); }
  OBJECT_SHIFT(const OBJECT_SHIFT&) = delete;
  OBJECT_SHIFT& operator=(const OBJECT_SHIFT&) = delete;

 private:
  DrawOBJ* object_;
  std::int32_t dx_;
  std::int32_t dy_;
};

}  // namespace

// With extents of 100 made 800, an outline point at 80 lands where 10 would have landed before.
// Scopes must not nest on one device, or the factor becomes 64. The old extents are saved rather
// than divided back, since a wrapped product cannot be undone by division.
EIGHTHS_SCALE::EIGHTHS_SCALE(DeviceCONTEXT* device)
    : device_(device), x_(device->windowExtX), y_(device->windowExtY) {
  device_->windowExtX = Wrap(i64{x_} * 8);
  device_->windowExtY = Wrap(i64{y_} * 8);
}

EIGHTHS_SCALE::~EIGHTHS_SCALE() {
  device_->windowExtX = x_;
  device_->windowExtY = y_;
}

void StrokeOutline(DeviceCONTEXT* device, const POINT* points, const PointKIND* kinds,
                   std::int32_t count, std::int32_t width, std::uint32_t style, int op,
                   DWORD colour, int closed) {
  // A count of 0, as UsableCount() gives for an overflowed outline, ends here without touching the
  // device.
  if (!device || !points || !kinds || count <= 0) return;
  EIGHTHS_SCALE scale(device);
  // The pen width passes through the same scaled extents as the points, so 3 pixels are handed on
  // as 24.
  device->StrokePolyline(points, kinds, count, Wrap(i64{width} * 8), style, op, colour, closed);
}

void FillOutline(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill,
                 const RECT* reference, const POINT* points, const PointKIND* kinds,
                 std::int32_t count, int fillRule, const FixedXFORM* xf) {
  if (!device) return;
  EIGHTHS_SCALE scale(device);
  FILL_CHANGE change(fill);
  PaintFill(device, colour1, colour2, fill, reference, points, kinds, count, fillRule, xf);
}

void DrawOutlineLine(DeviceCONTEXT* device, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                     std::int32_t y2, std::int32_t width, const std::int32_t* dashes,
                     std::uint32_t style, int op, DWORD colour) {
  if (!device) return;
  EIGHTHS_SCALE scale(device);
  device->DrawWideLine(x1, y1, x2, y2, Wrap(i64{width} * 8), dashes, style, op, colour);
}

// The pen width is handed on as given, whereas DrawOutlineLine multiplies its width by 8.
void DrawOutlineArc(DeviceCONTEXT* device, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, const FixedXFORM* xf, std::int32_t startAngle,
                    std::int32_t endAngle, std::int32_t penWidth, const std::int32_t* dashes,
                    std::uint32_t style, int penOp, DWORD penColour, int fill, int fillOp,
                    DWORD fillColour) {
  if (!device) return;
  EIGHTHS_SCALE scale(device);
  device->DrawArc(x1, y1, x2, y2, xf, startAngle, endAngle, penWidth, dashes, style, penOp,
                  penColour, fill, fillOp, fillColour);
}

void SetMinPenWidth(int pixels) { g_minPenWidth = pixels; }
int GetMinPenWidth() { return g_minPenWidth; }
void SetDrawingDocument(VelmoraDoc* document) { g_drawingDocument = document; }
VelmoraDoc* GetDrawingDocument() { return g_drawingDocument; }
FillSTRUCT* DefaultFILL() { return GetDefaultFill(); }
int GetMaskPass() { return g_maskPass; }
void SetMaskPass(int on) { g_maskPass = on ? 1 : 0; }

void ResetOutlinePaintState() {
  g_minPenWidth = 1;
  g_maskPass = 0;
  g_drawingDocument = nullptr;
}

WinDC* CreateWindowDC(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return nullptr;
  auto* device = new WinDC(dc, 1);
  if (window) device->SetClipRect(kWideClip);
  return device;
}

// Needs the window that CreateWindowDC was given, because ReleaseDC takes the pair. The handle is
// read out first, as the wrapper is gone by the time it is released.
void ReleaseWindowDC(HWND window, WinDC* device) {
  if (!device) return;
  HDC dc = device->Dc();
  if (device->clipRegion) {
    DeleteRegion(device->clipRegion);
    device->clipRegion = nullptr;
  }
  delete device;
  ReleaseDC(window, dc);
}

WinDC* CreateMemoryDC(DeviceCONTEXT* device) {
  HDC reference = nullptr;
  // Set only when the screen's context is fetched here, so that a handle borrowed from the device
  // is never released.
  HDC screen = nullptr;
  if (device && (device->flags & kDevFlagWindows)) reference = static_cast<HDC>(device->handle);
  if (!reference) reference = screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(reference);
  if (screen) ReleaseDC(nullptr, screen);
  if (!memory) return nullptr;
  auto* made = new WinDC(memory, 1);
  made->SetClipRect(kWideClip);
  return made;
}

void ReleaseMemoryDC(WinDC* device) {
  if (!device) return;
  HDC dc = device->Dc();
  delete device;
  DeleteDC(dc);
}

// ---- object bitmaps ----------------------------------------------------------

namespace {

bool BitmapFits(i64 w, i64 h) {
  // The sides are tested before the product, which keeps it small. Both limits count: 4096 x 4096
  // just fits, while 8192 x 8192 passes the sides but exceeds the area.
  return w > 0 && h > 0 && w <= kMaxObjectBitmapSide && h <= kMaxObjectBitmapSide && w * h <= kMaxObjectBitmapArea;
}

// The part of the bound rectangle (pixels, from its top left corner, width
// and height) the bitmaps hold: all of it when it fits the bitmap limits;
// else, with a reach, its part within the reach grown by the reach's own
// size each way (or within the reach alone when that would not fit), so
// that a move of the object or the view rarely needs the part drawn again.
// Empty when nothing fits or nothing lies within the reach.
struct BitmapPART {
  i64 x = 0, y = 0, w = 0, h = 0;
};
// The bound includes its right and bottom edges, hence the + 1; the reach does not. For a bound of
// (-5000, 0, 4999, 999) and a reach of (0, 0, 800, 600), the width of 10000 is too large, so the
// grown reach cuts it to -800..1600 by 0..1000 and the answer is x 4200, y 0, 2400 x 1000.
BitmapPART PartToRender(const RECT& bound, const RECT* reach) {
  const i64 w = i64{bound.right} - bound.left + 1;
  const i64 h = i64{bound.bottom} - bound.top + 1;
  if (w <= 0 || h <= 0) return {};
  if (BitmapFits(w, h)) return {0, 0, w, h};
  if (!reach) return {};
  const i64 rw = std::max<i64>(0, i64{reach->right} - reach->left);
  const i64 rh = std::max<i64>(0, i64{reach->bottom} - reach->top);
  for (const int grow : {1, 0}) {
    const i64 left = std::max<i64>(bound.left, reach->left - grow * rw);
    const i64 top = std::max<i64>(bound.top, reach->top - grow * rh);
    const i64 right = std::min<i64>(i64{bound.right} + 1, i64{reach->right} + grow * rw);
    const i64 bottom = std::min<i64>(i64{bound.bottom} + 1, i64{reach->bottom} + grow * rh);
    // Nothing within the grown reach means nothing within the smaller one either, so the second
    // try is skipped.
    if (right <= left || bottom <= top) return {};
    if (BitmapFits(right - left, bottom - top)) return {left - bound.left, top - bound.top, right - left, bottom - top};
  }
  return {};
}

}  // namespace

bool ObjectBitmapsFit(const RECT& bound) {
  return BitmapFits(i64{bound.right} - bound.left + 1, i64{bound.bottom} - bound.top + 1);
}

// Answers 1 with two bitmaps the caller must delete, or 0 with both handles null. The outputs are
// cleared first so that each early return keeps this rule.
int DrawOBJ::RenderMaskBitmaps(HBITMAP* mask, HBITMAP* image, int extra, const RECT* reach, POINT* origin) {
  if (mask) *mask = nullptr;
  if (image) *image = nullptr;
  if (origin) *origin = POINT{0, 0};
  if (!mask || !image) return 0;
  const RECT bound = GetBoundRect();
  const BitmapPART part = PartToRender(bound, reach);
  if (part.w <= 0 || part.h <= 0) return 0;
  const i64 w = part.w;
  const i64 h = part.h;
  const RECT area{0, 0, static_cast<std::int32_t>(w - 1), static_cast<std::int32_t>(h - 1)};
  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);

  HDC screen = GetDC(nullptr);
  WinDC* device = CreateMemoryDC(nullptr);
  if (!device) {
    if (screen) ReleaseDC(nullptr, screen);
    return 0;
  }
  device->SetClipRect(area);
  HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
  HBITMAP imageBitmap = maskBitmap ? CreateScreenDIB(screen, width, height, nullptr, nullptr) : nullptr;
  HGDIOBJ original = nullptr;
  if (maskBitmap && imageBitmap) {
    // Brings the part's top left pixel to (0, 0): a bound starting at -5000 with a part at 4200
    // starts at pixel -800, so the object moves by 6400 eighths.
    OBJECT_SHIFT shift(this, Wrap(-(i64{bound.left} + part.x) * 8), Wrap(-(i64{bound.top} + part.y) * 8));
    // Must exist before the first Draw and last through the final mask, as it gathers the picture
    // fills that fail on the way.
    PictureFillNOTES notes;
    auto drawMask = [&] {
      SelectObject(device->Dc(), maskBitmap);
      PatBlt(device->Dc(), 0, 0, width, height, WHITENESS);
      // The swap covers this object's own Fill; the flag covers any other fill that reaches
      // FillOutline during the Draw.
      SOLID_FILL_SWAP solid(this);
      MASK_PASS pass;
      Draw(device, 1, extra);
    };
    original = SelectObject(device->Dc(), maskBitmap);
    drawMask();
    SelectObject(device->Dc(), imageBitmap);
    // Pixels the object leaves alone must be black, so that the later OR does not change the page
    // there.
    PatBlt(device->Dc(), 0, 0, width, height, BLACKNESS);
    Draw(device, 0, extra);
    // A figure whose picture fill could not be drawn stays unpainted: the
    // mask is drawn again without it.
    if (notes.Any()) drawMask();
    // A bitmap can be selected into only one device context at a time, so both must be out before
    // a caller can select them elsewhere.
    SelectObject(device->Dc(), original);
  }
  ReleaseMemoryDC(device);
  if (screen) ReleaseDC(nullptr, screen);
  if (!maskBitmap || !imageBitmap) {
    if (maskBitmap) DeleteObject(maskBitmap);
    if (imageBitmap) DeleteObject(imageBitmap);
    return 0;
  }
  *mask = maskBitmap;
  *image = imageBitmap;
  // Tells the caller how far the part lies from the bound's top left corner, in pixels.
  if (origin) *origin = POINT{static_cast<std::int32_t>(part.x), static_cast<std::int32_t>(part.y)};
  return 1;
}

void DrawOBJ::DrawMasked(DeviceCONTEXT* device, int extra) {
  if (!device) return;
  const bool windows = (device->flags & kDevFlagWindows) != 0 && device->handle != nullptr;
  HDC dc = windows ? static_cast<HDC>(device->handle) : nullptr;
  const COLORREF text = dc ? GetTextColor(dc) : 0;
  const COLORREF back = dc ? GetBkColor(dc) : 0;
  FillSTRUCT* fill = Fill.get();
  if (dc && fill && NeedsMaskedFill(fill)) {
    const RECT r = GetBoundRect();
    const i64 w = i64{r.right} - r.left;
    const i64 h = i64{r.bottom} - r.top;
    // Only the size is compared: a bound from 10 to 109 needs a bitmap 100 wide. A change that
    // keeps the size must drop the cached bitmaps itself.
    bool fresh = MaskBitmap && ImageBitmap;
    if (fresh) {
      BITMAP bm{};
      fresh = GetObjectA(MaskBitmap, sizeof bm, &bm) != 0 && bm.bmWidth == w + 1 &&
              bm.bmHeight == h + 1;
    }
    if (!fresh) {
      DropCachedBitmaps();
      // No reach is given, so a bound beyond the bitmap limits leaves both handles null and the
      // blits are skipped.
      RenderMaskBitmaps(&MaskBitmap, &ImageBitmap, extra);
    }
    if (MaskBitmap && ImageBitmap) {
      // A one-bit source blits through the text (0 bits) and background
      // (1 bits) colours: black where drawn, white elsewhere.
      SetTextColor(dc, 0);
      SetBkColor(dc, 0xFFFFFF);
      HDC memory = CreateCompatibleDC(dc);
      if (memory) {
        HGDIOBJ original = SelectObject(memory, MaskBitmap);
        // The AND must come first: it blackens the figure and keeps the page around it, then the
        // OR adds the image. In the other order the mask would wipe out the image just drawn.
        BitBlt(dc, r.left, r.top, static_cast<int>(w), static_cast<int>(h), memory, 0, 0, SRCAND);
        SelectObject(memory, ImageBitmap);
        BitBlt(dc, r.left, r.top, static_cast<int>(w), static_cast<int>(h), memory, 0, 0,
               SRCPAINT);
        SelectObject(memory, original);
        DeleteDC(memory);
      }
    }
  } else {
    Draw(device, 0, 0);
  }
  if (dc) {
    // The colours were changed for the one-bit blit on the caller's context, so its own are put
    // back.
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }
}
