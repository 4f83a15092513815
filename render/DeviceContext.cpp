/*
 * Builds, clones and destroys device records, resets their drawing state and brackets drawing
 * calls for a loaded graphics driver. A new record starts with a pixel layer that does nothing;
 * cloning lays the template's surface part over it, and the memory and mask devices are clones
 * that are then given a bitmap of their own. An ownership flag decides whether the destructor
 * frees that bitmap. The bracket shares a depth counter and a begun mark in the record, so begins
 * and ends must be paired.
 */
#include "render/DeviceContext.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "render/GraphicsDriver.h"
#include "render/Mapping.h"

namespace {

void NoPutPixel(DeviceINFO*, std::int32_t, std::int32_t, int, std::uint32_t) {}
void NoHLine(DeviceINFO*, std::int32_t, std::int32_t, std::int32_t, int, std::uint32_t) {}
void NoFillRect(DeviceINFO*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, int, std::uint32_t) {}
void NoMonoBitmap(DeviceINFO*, std::int32_t, std::int32_t, const MonoBITMAP*, int, std::uint32_t) {}
void NoImage(DeviceINFO*, std::int32_t, std::int32_t, const ImageRECORD*, int, std::uint32_t) {}

}  // namespace

// A null colours leaves the table unwritten and still answers 0; asked for the size of 3 colours,
// it answers 12.
std::int32_t CopyMapColors(DeviceINFO*, std::int32_t count, const std::uint32_t* colours, void* out) {
  if (count < 0) return 0;
  if (out == nullptr) return count * 4;
  if (colours != nullptr) std::memcpy(out, colours, static_cast<std::size_t>(count) * 4);
  return 0;
}

DeviceCONTEXT::DeviceCONTEXT() {
  PutPixel = NoPutPixel;
  HLine = NoHLine;
  DeviceINFO::FillRect = NoFillRect;
  MapColors = CopyMapColors;
  DrawMonoBitmap = NoMonoBitmap;
  DrawImage = NoImage;
  CreateBitmap = nullptr;
  ResetDrawState(this);
}

// Popping the last clip path still writes to clipRegion when one is set, so the region must be
// alive until here or detached before.
DeviceCONTEXT::~DeviceCONTEXT() {
  while (clipCount > 0 && lastClip != nullptr) DeviceCONTEXT::PopClipPath();
  while (pointFilter != nullptr) PopPointFilter();
  if ((flags & kDevFlagOwnsBitmap) && handle != nullptr) {
    // The bits go first because their pointer is read from the record. A memory device's bitmap is
    // a single block, so freeing the handle is enough there.
    if (ownsMaskBits) std::free(static_cast<MonoBITMAP*>(handle)->bits);
    std::free(handle);
    handle = nullptr;
  }
}

// Clip nodes and point filters are forgotten here, not freed, so both stacks must be empty or
// belong to another device.
void ResetDrawState(DeviceCONTEXT* dc) {
  dc->mappingActive = 0;
  dc->drawDepth = 0;
  dc->driverBegun = 0;
  dc->transformState = 0;
  dc->originX = dc->originY = 0;
  dc->windowOrgX = dc->windowOrgY = 0;
  dc->viewportOrgX = dc->viewportOrgY = 0;
  dc->windowExtX = dc->windowExtY = 1;
  dc->viewportExtX = dc->viewportExtY = 1;
  dc->penUnit = 1;
  dc->clipCount = 0;
  dc->pointFilter = nullptr;
  dc->text.width = 16;
  dc->text.height = 16;
  dc->text.font = 0;
  dc->text.westernFont = 0;
  dc->text.flags = kGlyphFlagBoxDirty | kGlyphFlagFontDirty;
  dc->text.matrix[0] = 0x10000;
  dc->text.matrix[1] = 0;
  dc->text.matrix[2] = 0;
  // The ratio dpiY / dpiX in 16.16: 300 by 600 dpi gives 0x20000. The shift is done in 64 bits
  // because a dpiY of 32768 or more would overflow 32.
  dc->text.matrix[3] = dc->dpiX != 0 ? static_cast<std::int32_t>((static_cast<std::int64_t>(dc->dpiY) << 16) / dc->dpiX)
                                     : 0x10000;
  std::memset(dc->text.params, 0, sizeof dc->text.params);
  dc->textAnchor = 0;
  dc->anchorOffsetX = dc->anchorOffsetY = 0;
  dc->effectKind = 1;
  dc->colourSlots[0] = 0;
  dc->imageOrientation = 0;
  dc->transformRotates = 0;
  dc->defaultWideLineMode = 0;
  dc->wideLineMode = 0;
  dc->textHook = nullptr;
  dc->clipRegion = nullptr;
}

DeviceCONTEXT* CloneDeviceContext(const DeviceCONTEXT* tmpl) {
  auto* dc = new (std::nothrow) DeviceCONTEXT();
  if (dc == nullptr) return nullptr;
  static_cast<DeviceINFO&>(*dc) = static_cast<const DeviceINFO&>(*tmpl);
  // The remaining fields come from the template, then the drawing state is reset.
  dc->world = tmpl->world;
  dc->text = tmpl->text;
  dc->charBox = tmpl->charBox;
  std::memcpy(dc->effectExtents, tmpl->effectExtents, sizeof dc->effectExtents);
  std::memcpy(dc->colourSlots, tmpl->colourSlots, sizeof dc->colourSlots);
  std::memcpy(dc->effectGeometry, tmpl->effectGeometry, sizeof dc->effectGeometry);
  std::memcpy(dc->fineTextSize, tmpl->fineTextSize, sizeof dc->fineTextSize);
  // The pointer is shared, so MaskRow on the clone overwrites a row the template produced.
  dc->rowMaskBuffer = tmpl->rowMaskBuffer;
  dc->detailLevel = tmpl->detailLevel;
  dc->curveFlattenWord = tmpl->curveFlattenWord;
  // A clone never shares the template's clip stack, band or bitmap ownership.
  dc->firstClip = dc->lastClip = nullptr;
  dc->maskBand = MaskBAND{};
  // The handle still points at the template's bitmap; with the flag kept, both destructors would
  // free it.
  dc->flags = static_cast<std::uint16_t>(dc->flags & ~kDevFlagOwnsBitmap);
  // Must follow the surface copy: the text matrix is computed from the copied dpi, and the copied
  // clipRegion is dropped.
  ResetDrawState(dc);
  return dc;
}

DeviceCONTEXT* NewMemoryDC(const DeviceCONTEXT* tmpl, std::int32_t width, std::int32_t height) {
  DeviceCONTEXT* dc = CloneDeviceContext(tmpl);
  if (dc == nullptr) return nullptr;
  std::int32_t bytes = tmpl->CreateBitmap ? tmpl->CreateBitmap(nullptr, width, height, 1, 0xffffff) : 0;
  void* mem = bytes > 0 ? std::calloc(1, static_cast<std::size_t>(bytes)) : nullptr;
  if (mem == nullptr) {
    delete dc;
    return nullptr;
  }
  tmpl->CreateBitmap(mem, width, height, 1, 0xffffff);
  std::memset(mem, 0, bytes >= 8 ? 8 : static_cast<std::size_t>(bytes));
  dc->handle = mem;
  dc->width = width;
  dc->height = height;
  dc->flags |= kDevFlagOwnsBitmap;
  return dc;
}

// The width covers whole row bytes, padding included: 10 pixels with bytesPerRow 4 give 32. On a
// null answer the bitmap still belongs to the caller.
DeviceCONTEXT* NewMaskDC(const DeviceCONTEXT* tmpl, MonoBITMAP* bitmap) {
  DeviceCONTEXT* dc = CloneDeviceContext(tmpl);
  if (dc == nullptr) return nullptr;
  dc->width = bitmap->Stride() * 8;
  dc->height = bitmap->height;
  dc->handle = bitmap;
  dc->flags |= kDevFlagOwnsBitmap;
  dc->ownsMaskBits = true;
  return dc;
}

void DeviceCONTEXT::GetClipBox(RECT* out, int mode) const {
  if (clipRegion != nullptr) *out = clipRegion->box;
  else *out = RECT{0, 0, width - 1, height - 1};
  if (mode == 0) return;
  out->left -= originX;
  out->right -= originX;
  out->top -= originY;
  out->bottom -= originY;
  if (mode & 2) {
    // Mapping the pixels just outside keeps the logical units inside the edge pixels. At ten units
    // a pixel, columns 0..9 become -1..10, then -10..100, then -9..99; mapped directly they would
    // stop at 90.
    POINT p[2] = {{out->left - 1, out->top - 1}, {out->right + 1, out->bottom + 1}};
    DPtoLP(p, 2);
    // A mapping that mirrors an axis swaps the corners, so they are sorted before narrowing.
    std::int32_t l = p[0].x < p[1].x ? p[0].x : p[1].x, r = p[0].x < p[1].x ? p[1].x : p[0].x;
    std::int32_t t = p[0].y < p[1].y ? p[0].y : p[1].y, b = p[0].y < p[1].y ? p[1].y : p[0].y;
    *out = RECT{l + 1, t + 1, r - 1, b - 1};
  }
}

// Each axis divides in whole numbers before averaging: 20/10 and 40/10 give 3, while extents of
// 1/2 on both axes give 0.
std::int32_t MappingScale(const DeviceCONTEXT* dc) {
  if (!dc->mappingActive) return 1;
  std::int32_t sx = dc->viewportExtX != 0 ? dc->windowExtX / dc->viewportExtX : 0;
  std::int32_t sy = dc->viewportExtY != 0 ? dc->windowExtY / dc->viewportExtY : 0;
  return (sx + sy) >> 1;
}

void FillVerticalRun(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y1, std::int32_t y2, int op,
                     std::uint32_t colour) {
  dc->DeviceINFO::FillRect(static_cast<DeviceINFO*>(dc), x + dc->originX, y1 + dc->originY, x + dc->originX,
               y2 + dc->originY, op, colour);
}

namespace {

// The entry of the loaded graphics driver that a device run by it calls;
// null for the system's own devices and when no driver is loaded.
DriverENTRY DriverEntryOf(const DeviceCONTEXT* dc, int entry) {
  // One bit of the mask is enough, and kDevFlagOwnsBitmap is among them, so memory and mask
  // devices bypass the driver.
  if (dc->flags & kDevFlagKnownDevice) return nullptr;
  return TheDriverTable().entry[entry];
}

}  // namespace

// An inner call answers 0 but still counts, so it needs its EndDraw too.
int BeginDraw(DeviceCONTEXT* dc) {
  ++dc->drawDepth;
  if (dc->drawDepth != 1) return 0;
  // Only the outermost begin of a driver device asks the driver's begin entry.
  const DriverENTRY begin = DriverEntryOf(dc, kDriverBeginEntry);
  dc->driverBegun = begin ? static_cast<std::uint8_t>(begin(reinterpret_cast<std::intptr_t>(dc), 0, 0, 0, 0, 0)) : 0;
  return 1;
}

void EndDraw(DeviceCONTEXT* dc) {
  // An unmatched end is ignored; otherwise the unsigned depth would wrap to 255.
  if (dc->drawDepth == 0) return;
  // The driver's end entry closes only what its begin entry opened.
  if (--dc->drawDepth == 0 && dc->driverBegun) {
    if (const DriverENTRY end = DriverEntryOf(dc, kDriverEndEntry)) end(reinterpret_cast<std::intptr_t>(dc), 0, 0, 0, 0, 0);
  }
}

void DriverColourSteps(DeviceCONTEXT* dc, std::int32_t word) {
  if (const DriverENTRY steps = DriverEntryOf(dc, kDriverColourStepEntry))
    steps(reinterpret_cast<std::intptr_t>(dc), word, 0, 0, 0, 0);
}
