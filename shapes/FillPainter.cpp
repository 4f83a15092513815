#include "shapes/FillPainter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "render/ClipPath.h"
#include "render/DeviceContext.h"
#include "render/Mapping.h"
#include "render/ScanConverter.h"
#include "shapes/FillRecords.h"
#include "shapes/Geometry.h"
#include "shapes/GradientFills.h"
#include "shapes/PatternFills.h"
#include "shapes/PictureFills.h"

std::uint8_t* FillScratchTable() {
  alignas(8) static std::uint8_t table[kFillScratchBytes];
  return table;
}

const FillPainterFn RasterFillPainters[9] = {
    nullptr,          PaintSolidFill,      PaintPatternFill,     PaintPictureFill,    PaintLinearGradient,
    PaintRadialGradient, PaintConicalGradient, PaintSquareGradient, PaintSolidFill,
};

// Type 8 has no request form; devices without pixel painting leave it alone.
const FillPainterFn HookFillPainters[9] = {
    nullptr,         PaintSolidFill,     HookPatternFill,     PaintPictureFill,   HookLinearGradient,
    HookRadialGradient, HookConicalGradient, HookSquareGradient, nullptr,
};

void PaintSolidFill(DeviceCONTEXT* device, DWORD colour1, DWORD, FillSTRUCT* fill, const RECT*,
                    const RECT* visible) {
  // WriteMode comes from the title file as any number; the device indexes
  // its raster-op tables with it.
  device->DeviceINFO::FillRect(device, visible->left, visible->top, visible->right, visible->bottom,
                               fill->WriteMode & 7, colour1);
}

namespace {

// The device box of a logical rectangle: its corners through the world
// transform (when one is set) and the logical-to-device mapping.
RECT DeviceBoxOf(const DeviceCONTEXT* device, const RECT& rect) {
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  if (device->transformState != 0) TransformPoints(corners, device->world, 2);
  device->LPtoDP(corners, 2);
  return PointsExtent(corners, 2);
}

}  // namespace

void PaintFill(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* rect,
               const POINT* points, const std::uint8_t* kinds, std::int32_t count, int closed,
               const FixedXFORM* xf) {
  if (device == nullptr || !FillPaints(fill)) return;
  const int type = fill->Type;
  const bool raster = (device->flags & kDevFlagWindows) != 0;
  POINT corners[4];
  static constexpr std::uint8_t kRectKinds[4] = {kPtStart, kPtLine, kPtLine, kPtLine};
  bool fromRect = false;
  if (rect != nullptr && (device->pointFilter != nullptr || type <= FILL_PICTURE || type == FILL_ASSOLID ||
                          !raster)) {
    corners[0] = POINT{rect->left, rect->top};
    corners[1] = POINT{rect->right, rect->top};
    corners[2] = POINT{rect->right, rect->bottom};
    corners[3] = POINT{rect->left, rect->bottom};
    points = corners;
    kinds = kRectKinds;
    count = 4;
    closed = 0;
    fromRect = true;
    rect = nullptr;
  }
  RECT box{0, 0, -1, -1};
  if (rect != nullptr) box = DeviceBoxOf(device, *rect);
  // Taken before the push: a path wholly beside the clip box leaves the
  // device a one-pixel clip box outside the old one.
  RECT visible;
  device->GetClipBox(&visible, 0);
  bool pushed = false;
  if (points != nullptr && count > 0) {
    pushed = device->PushClipPath(points, kinds, count, closed, xf) != 0;
    if (rect == nullptr) {
      if (pushed) {
        // A gradient's ramp spans the whole path, whatever part of it the
        // device shows (an object too large for whole bitmaps is drawn a
        // part at a time); what is painted stays within the device's clip.
        box = LastClipPathBounds();
      } else if (fromRect && xf == nullptr && device->transformState == 0 && device->pointFilter == nullptr) {
        // A device without a clip region takes no clip path; an upright
        // rectangle needs none.
        box = DeviceBoxOf(device, RECT{corners[0].x, corners[0].y, corners[2].x, corners[2].y});
      } else {
        // Painting the box of an unclipped figure would paint outside it.
        return;
      }
    }
  } else if (rect == nullptr) {
    return;
  }
  visible.left = std::max(visible.left, box.left);
  visible.top = std::max(visible.top, box.top);
  visible.right = std::min(visible.right, box.right);
  visible.bottom = std::min(visible.bottom, box.bottom);
  if (visible.right >= visible.left && visible.bottom >= visible.top) {
    FillPainterFn painter = (raster ? RasterFillPainters : HookFillPainters)[type];
    if (painter) painter(device, colour1, colour2, fill, &box, &visible);
  }
  if (pushed) device->PopClipPath();
}

TarvinBrushFILL::TarvinBrushFILL(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, const FillSTRUCT* fill)
    : device_(device) {
  if (device == nullptr || fill == nullptr) return;
  writeMode_ = fill->WriteMode & 7;
  if (fill->Type == FILL_SOLID) {
    colour_ = colour1;
    active_ = colour1 != kColourNone;
    return;
  }
  if (fill->Type != FILL_PATTERN) return;
  const bool whiteBack = colour2 == 0xFFFFFF;
  if (whiteBack && colour1 == kColourNone && writeMode_ == kRopAnd) return;
  const std::uint16_t flags = device->flags;
  if (!(flags & kDevFlagWindows) || (flags & kDevFlagSystemDevice)) return;
  if (device->bitsPerPixel == 1 && (flags & kDevFlagNoPalette) && !whiteBack) return;
  PatternCELL cell;
  if (!ScalePattern(device, fill->PatternNo, &cell)) return;
  static std::uint8_t fixed[kPatternRecordStatic];
  void* record = nullptr;
  if (!whiteBack || device->bitsPerPixel > 1) {
    // A colour record: the cell painted in colour 1 over colour 2, an
    // ImageRECORD of 24-bit rows.
    const std::int32_t rowBytes = (cell.width * 3 + 3) & ~3;
    const std::int32_t monoStride = (cell.width + 7) / 8;
    const std::size_t bytes = sizeof(ImageRECORD) + static_cast<std::size_t>(rowBytes) * cell.height +
                              static_cast<std::size_t>(monoStride) * cell.height;
    std::uint8_t* block = fixed;
    if (bytes > sizeof fixed) {
      block = static_cast<std::uint8_t*>(std::calloc(1, bytes));
      if (block == nullptr) return;
      buffer_ = block;
    }
    std::uint8_t* pixels = block + sizeof(ImageRECORD);
    std::uint8_t* mono = pixels + static_cast<std::size_t>(rowBytes) * cell.height;
    if (!StretchPatternCell(cell, mono, monoStride, static_cast<std::size_t>(monoStride) * cell.height)) {
      std::free(buffer_);
      buffer_ = nullptr;
      return;
    }
    for (int y = 0; y < cell.height; ++y)
      for (int x = 0; x < cell.width; ++x) {
        bool set = (mono[y * monoStride + x / 8] >> (7 - x % 8)) & 1;
        DWORD c = set ? colour1 : colour2;
        std::uint8_t* px = pixels + static_cast<std::size_t>(y) * rowBytes + x * 3;
        px[0] = static_cast<std::uint8_t>(c);
        px[1] = static_cast<std::uint8_t>(c >> 8);
        px[2] = static_cast<std::uint8_t>(c >> 16);
      }
    auto* image = reinterpret_cast<ImageRECORD*>(block);
    *image = ImageRECORD{};
    image->width = cell.width;
    image->height = cell.height;
    image->kind = kImage24;
    image->bytesPerRow = rowBytes;
    image->rows = pixels;
    record = image;
    colour_ = 0x10000000;
  } else {
    record = BuildPatternRecord(device, cell, fixed, sizeof fixed, &buffer_);
    if (record == nullptr) return;
    colour_ = colour1 | 0x10000000;
  }
  previous_ = device->fillPattern;
  device->fillPattern = record;
  replaced_ = true;
  active_ = true;
}

TarvinBrushFILL::~TarvinBrushFILL() {
  if (replaced_) device_->fillPattern = previous_;
  std::free(buffer_);
}
