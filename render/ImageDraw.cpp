// The mapped image. BeginMappedImage maps the image rectangle's corners to a
// device parallelogram; MappedImageRows takes the source rows band by band
// (the caller hands them in order from the top of the visible rows) and draws
// every destination pixel whose source pixel lies in the band, so a band
// never draws over another; EndMappedImage gives the scratch block back.
#include "render/ImageDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/Mapping.h"
#include "render/ScratchArena.h"
#include "render/WinDC.h"

namespace {

using i64 = std::int64_t;

constexpr std::uint32_t kImageScratch = 0x100000;

struct ImageJOB {
  bool active = false;
  std::int32_t code = -2;
  std::int32_t type = 0;
  std::int32_t width = 0, height = 0;  // of the whole image
  std::int32_t nextRow = 0;            // image row the next band starts with
  std::int32_t lastRow = 0;
  double c0x = 0, c0y = 0;             // first corner, device pixels
  double inv[4] = {0, 0, 0, 0};        // device offset -> unit image coordinates
  RECT area{0, 0, -1, -1};             // parallelogram box within the clip box
  std::uint32_t palette[256] = {};
  GradFillINFO scratch;
  ImageBandREQUEST* band = nullptr;
  std::uint32_t bandBytes = 0;
  // Scaled images: the tile grid in device pixels.
  bool scaled = false;
  std::int32_t originX = 0, originY = 0, tileW = 1, tileH = 1, shiftX = 0, shiftY = 0;
};

ImageJOB g_job;

// Image coordinates of a device pixel's centre.
void ToImage(std::int32_t x, std::int32_t y, double* u, double* v) {
  double dx = x - g_job.c0x, dy = y - g_job.c0y;
  *u = (g_job.inv[0] * dx + g_job.inv[1] * dy) * g_job.width;
  *v = (g_job.inv[2] * dx + g_job.inv[3] * dy) * g_job.height;
}

bool InsideImage(double u, double v) { return u >= 0 && v >= 0 && u < g_job.width && v < g_job.height; }

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline std::int64_t Mod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// The image pixel a device pixel shows, or false when it shows none.
bool Locate(std::int32_t x, std::int32_t y, std::int32_t* su, std::int32_t* sv) {
  if (g_job.scaled) {
    const ImageJOB& j = g_job;
    std::int64_t dx = static_cast<std::int64_t>(x) - j.originX, dy = static_cast<std::int64_t>(y) - j.originY;
    if (j.shiftY == 0) dx -= FloorDiv(dy, j.tileH) * j.shiftX;
    else dy -= FloorDiv(dx, j.tileW) * j.shiftY;
    *su = static_cast<std::int32_t>(Mod(dx, j.tileW) * j.width / j.tileW);
    *sv = static_cast<std::int32_t>(Mod(dy, j.tileH) * j.height / j.tileH);
    return true;
  }
  double u, v;
  ToImage(x, y, &u, &v);
  if (!InsideImage(u, v)) return false;
  *su = static_cast<std::int32_t>(u);
  *sv = static_cast<std::int32_t>(v);
  return true;
}

std::int32_t RowBytes(std::int32_t type, std::int32_t width) {
  switch (type) {
    case kJobMono: return (width + 7) / 8;
    case kJobGrey8:
    case kJobPalette8: return width;
    case kJobRgb24: return width * 3;
    default: return width * 4;
  }
}

// One source pixel as blue, green, red bytes.
void FetchPixel(const std::uint8_t* row, std::int32_t x, std::uint8_t* out) {
  switch (g_job.type) {
    case kJobMono: {
      std::uint8_t v = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0;
      out[0] = out[1] = out[2] = v;
      return;
    }
    case kJobGrey8:
      out[0] = out[1] = out[2] = row[x];
      return;
    case kJobPalette8: {
      std::uint32_t c = g_job.palette[row[x]];
      out[0] = static_cast<std::uint8_t>(c);
      out[1] = static_cast<std::uint8_t>(c >> 8);
      out[2] = static_cast<std::uint8_t>(c >> 16);
      return;
    }
    case kJobRgb24:
      std::memcpy(out, row + static_cast<std::size_t>(x) * 3, 3);
      return;
    default:
      std::memcpy(out, row + static_cast<std::size_t>(x) * 4, 3);
      return;
  }
}

void EndJob() {
  if (g_job.active && g_job.scratch.block != nullptr) ReleaseScratch(g_job.scratch.block);
  g_job = ImageJOB{};
}

}  // namespace

std::int32_t ImageJobPlacement() { return g_job.active ? g_job.code : -2; }

void ResetImageJob() { EndJob(); }

void RgbRowsToGrey(std::uint8_t* dst, const std::uint8_t* src, std::int32_t width, std::int32_t srcSkip,
                   std::int32_t dstSkip, std::int32_t rows) {
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = src + static_cast<std::size_t>(x) * 3;
      dst[x] = static_cast<std::uint8_t>((77 * p[2] + 151 * p[1] + 28 * p[0] + 127) >> 8);
    }
    src += srcSkip;
    dst += dstSkip;
  }
}

int DeviceCONTEXT::BeginMappedImage(const RECT* rect, RECT* srcRect, const FixedXFORM* xf, std::int32_t pixelType,
                                    const std::uint32_t* palette, void* bandRequest) {
  EndJob();
  if (rect == nullptr || srcRect == nullptr || pixelType < kJobMono || pixelType > kJobRgb32) return 0;
  if (pixelType == kJobPalette8 && palette == nullptr) return 0;
  std::int32_t w = srcRect->right - srcRect->left + 1, h = srcRect->bottom - srcRect->top + 1;
  if (w <= 0 || h <= 0 || srcRect->left < 0 || srcRect->top < 0) return 0;
  // The rectangle's corners: first, second (along the image's x), fourth (along its y).
  POINT c[3] = {{rect->left, rect->top}, {rect->right, rect->top}, {rect->left, rect->bottom}};
  ApplyFixedXform(c, 3, xf);
  int outer = BeginDraw(this);
  if (outer && transformState != 0 && mappingActive) TransformPoints(c, world, 3);
  LPtoDPFixed(c, 3);
  EndDraw(this);
  // Pixel centres lie on whole 24.8 values; an edge starts half a pixel before.
  double x0 = c[0].x / 256.0 - 0.5, y0 = c[0].y / 256.0 - 0.5;
  double e1x = (c[1].x - c[0].x) / 256.0, e1y = (c[1].y - c[0].y) / 256.0;
  double e2x = (c[2].x - c[0].x) / 256.0, e2y = (c[2].y - c[0].y) / 256.0;
  double det = e1x * e2y - e2x * e1y;
  if (std::fabs(det) < 1e-9) return 0;
  double xs[4] = {x0, x0 + e1x, x0 + e2x, x0 + e1x + e2x}, ys[4] = {y0, y0 + e1y, y0 + e2y, y0 + e1y + e2y};
  RECT vis;
  GetClipBox(&vis, 0);
  RECT box{static_cast<LONG>(std::max<double>(std::floor(*std::min_element(xs, xs + 4)), vis.left)),
           static_cast<LONG>(std::max<double>(std::floor(*std::min_element(ys, ys + 4)), vis.top)),
           static_cast<LONG>(std::min<double>(std::ceil(*std::max_element(xs, xs + 4)), vis.right)),
           static_cast<LONG>(std::min<double>(std::ceil(*std::max_element(ys, ys + 4)), vis.bottom))};
  if (box.left > box.right || box.top > box.bottom) return 0;

  ImageJOB& j = g_job;
  j.type = pixelType;
  j.width = w;
  j.height = h;
  j.c0x = x0;
  j.c0y = y0;
  j.inv[0] = e2y / det;
  j.inv[1] = -e2x / det;
  j.inv[2] = -e1y / det;
  j.inv[3] = e1x / det;
  j.area = box;
  if (e1y == 0 && e2x == 0) j.code = (e1x < 0 ? 1 : 0) | (e2y < 0 ? 2 : 0);
  else if (e1x == 0 && e2y == 0) j.code = 4 | (e1y < 0 ? 1 : 0) | (e2x < 0 ? 2 : 0);
  else j.code = -1;
  if (pixelType == kJobPalette8) {
    std::memcpy(j.palette, palette, sizeof j.palette);
    if (j.code == -1) {
      // The brightest entry stands for the background the image leaves.
      int best = 0, bestSum = -1;
      for (int i = 0; i < 256; ++i) {
        int sum = ((j.palette[i] >> 16) & 0xFF) + ((j.palette[i] >> 8) & 0xFF) + (j.palette[i] & 0xFF);
        if (sum > bestSum) bestSum = sum, best = i;
      }
      j.palette[best] = 0xFFFFFF;
    }
  }

  // The image rows that can be visible: those of the box's corners' images.
  double vmin = h, vmax = -1;
  for (std::int32_t y : {box.top, box.bottom})
    for (std::int32_t x : {box.left, box.right}) {
      double u, v;
      ToImage(x, y, &u, &v);
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
    }
  std::int32_t firstRow = static_cast<std::int32_t>(std::clamp(std::floor(vmin), 0.0, h - 1.0));
  std::int32_t lastRow = static_cast<std::int32_t>(std::clamp(std::floor(vmax), 0.0, h - 1.0));
  srcRect->top = srcRect->top + firstRow;
  srcRect->bottom = srcRect->top + (lastRow - firstRow);
  j.nextRow = firstRow;
  j.lastRow = lastRow;

  j.scratch.bytesWanted = kImageScratch;
  void* block = j.scratch.TakeScratch();
  if (block == nullptr) {
    g_job = ImageJOB{};
    return 0;
  }
  j.active = true;
  j.bandBytes = j.scratch.bytesWanted / 2;
  j.band = static_cast<ImageBandREQUEST*>(bandRequest);
  if (j.band != nullptr) {
    j.band->buffer = static_cast<std::uint8_t*>(block);
    j.band->size = j.bandBytes;
    j.band->one = 1;
    j.band->mode = j.code == -1 ? 1 : (j.code >= 4 ? 2 : 0);
  }
  if (j.code == -1) {
    // A turned image leaves background inside its parallelogram (the key
    // colour): clear it to white first.
    std::uint32_t white = (bitsPerPixel == 1 && (flags & 0x0009) == 0x0009) ? 0xFFFFFFFFu : 0xFFFFFFu;
    for (std::int32_t y = box.top; y <= box.bottom; ++y) {
      std::int32_t runStart = INT32_MIN;
      for (std::int32_t x = box.left; x <= box.right + 1; ++x) {
        double u, v;
        bool in = false;
        if (x <= box.right) {
          ToImage(x, y, &u, &v);
          in = InsideImage(u, v);
        }
        if (in && runStart == INT32_MIN) runStart = x;
        if (!in && runStart != INT32_MIN) {
          HLine(this, runStart, x - 1, y, kRopCopy, white);
          runStart = INT32_MIN;
        }
      }
    }
  }
  return 1;
}

namespace {

void DrawBand(DeviceCONTEXT* dc, std::int32_t rowsHeld, std::int32_t stride) {
  ImageJOB& j = g_job;
  if (!j.active || rowsHeld <= 0 || j.nextRow > j.lastRow) return;
  std::int32_t need = RowBytes(j.type, j.width);
  if (stride < need) return;
  // Never read past the band buffer the caller was given.
  std::int64_t fit = stride > 0 ? static_cast<std::int64_t>(j.bandBytes) / stride : 0;
  if (rowsHeld > fit) rowsHeld = static_cast<std::int32_t>(fit);
  if (rowsHeld <= 0) return;
  const std::uint8_t* src = static_cast<const std::uint8_t*>(j.scratch.block);
  std::int32_t bandFirst = j.nextRow, bandEnd = j.nextRow + rowsHeld;
  j.nextRow = bandEnd;
  bool general = j.code == -1;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(j.area.right - j.area.left + 1) * 3);
  if (general) {
    ImageTransparentOp = 1;
    ImageKeyByte = 0xFF;
  }
  if (j.code >= 0 && j.code <= 3 && !j.scaled) {
    // Axis-aligned: the image column of every device column once, the image
    // row once per device row; each row goes out as one run.
    std::vector<std::int32_t> cols(static_cast<std::size_t>(j.area.right - j.area.left + 1));
    std::int32_t lo = INT32_MAX, hi = INT32_MIN;
    for (std::int32_t x = j.area.left; x <= j.area.right; ++x) {
      double u, v;
      ToImage(x, j.area.top, &u, &v);
      bool in = u >= 0 && u < j.width;
      cols[static_cast<std::size_t>(x - j.area.left)] = in ? static_cast<std::int32_t>(u) : -1;
      if (in) lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (lo > hi) return;
    for (std::int32_t y = j.area.top; y <= j.area.bottom; ++y) {
      double u, v;
      ToImage(lo, y, &u, &v);
      if (!(v >= 0 && v < j.height)) continue;
      std::int32_t sv = static_cast<std::int32_t>(v);
      if (sv < bandFirst || sv >= bandEnd) continue;
      const std::uint8_t* srow = src + static_cast<std::size_t>(sv - bandFirst) * stride;
      for (std::int32_t x = lo; x <= hi; ++x)
        FetchPixel(srow, cols[static_cast<std::size_t>(x - j.area.left)], row.data() + static_cast<std::size_t>(x - lo) * 3);
      ImageRECORD rec;
      rec.width = hi - lo + 1;
      rec.height = 1;
      rec.kind = kImage24;
      rec.bytesPerRow = rec.width * 3;
      rec.rows = row.data();
      dc->DrawImage(dc, lo, y, &rec, kRopCopy, 0);
    }
    return;
  }
  for (std::int32_t y = j.area.top; y <= j.area.bottom; ++y) {
    std::int32_t runStart = INT32_MIN;
    for (std::int32_t x = j.area.left; x <= j.area.right + 1; ++x) {
      bool take = false;
      std::int32_t su, sv;
      if (x <= j.area.right && Locate(x, y, &su, &sv) && sv >= bandFirst && sv < bandEnd) {
        take = true;
        if (runStart == INT32_MIN) runStart = x;
        FetchPixel(src + static_cast<std::size_t>(sv - bandFirst) * stride, su,
                   row.data() + static_cast<std::size_t>(x - runStart) * 3);
      }
      if (!take && runStart != INT32_MIN) {
        ImageRECORD rec;
        rec.width = x - runStart;
        rec.height = 1;
        rec.kind = kImage24;
        rec.bytesPerRow = rec.width * 3;
        rec.rows = row.data();
        dc->DrawImage(dc, runStart, y, &rec, general ? 1 : kRopCopy, 0);
        runStart = INT32_MIN;
      }
    }
  }
  if (general) {
    ImageTransparentOp = 0;
    ImageKeyByte = 0;
  }
}

}  // namespace

void DeviceCONTEXT::MappedImageRows(std::int32_t rowsHeld, std::int32_t stride) { DrawBand(this, rowsHeld, stride); }

int DeviceCONTEXT::BeginScaledImage(const void* placement, RECT* image, std::int32_t pixelType,
                                    const std::uint32_t* palette, void* bandRequest) {
  EndJob();
  if (placement == nullptr || image == nullptr || pixelType < kJobMono || pixelType > kJobRgb32) return 0;
  if (pixelType == kJobPalette8 && palette == nullptr) return 0;
  const auto* place = static_cast<const TilePLACEMENT*>(placement);
  std::int32_t w = image->right + 1, h = image->bottom + 1;
  if (w <= 0 || h <= 0) return 0;
  POINT d[2] = {{place->dest.left, place->dest.top}, {place->dest.right, place->dest.bottom}};
  LPtoDP(d, 2);
  RECT vis;
  GetClipBox(&vis, 0);
  RECT box{std::max(std::min(d[0].x, d[1].x), vis.left), std::max(std::min(d[0].y, d[1].y), vis.top),
           std::min(std::max(d[0].x, d[1].x), vis.right), std::min(std::max(d[0].y, d[1].y), vis.bottom)};
  if (box.left > box.right || box.top > box.bottom) return 0;
  ImageJOB& j = g_job;
  j.scaled = true;
  j.code = 0;
  j.type = pixelType;
  j.width = w;
  j.height = h;
  j.area = box;
  if (pixelType == kJobPalette8) std::memcpy(j.palette, palette, sizeof j.palette);
  j.tileW = std::max(ScaleLengthX(this, place->tileWidth), 1);
  j.tileH = std::max(ScaleLengthY(this, place->tileHeight), 1);
  auto fraction = [](std::int32_t size, std::int32_t f) {
    std::int64_t v = (static_cast<std::int64_t>(size) * f) >> 14;
    return v < 0 || v >= size ? 0 : static_cast<std::int32_t>(v);
  };
  j.originX = std::min(d[0].x, d[1].x) + fraction(j.tileW, place->originX);
  j.originY = std::min(d[0].y, d[1].y) + fraction(j.tileH, place->originY);
  j.shiftX = fraction(j.tileW, place->shiftX);
  j.shiftY = fraction(j.tileH, place->shiftY);
  j.nextRow = 0;
  j.lastRow = h - 1;
  j.scratch.bytesWanted = kImageScratch;
  void* block = j.scratch.TakeScratch();
  if (block == nullptr) {
    g_job = ImageJOB{};
    return 0;
  }
  j.active = true;
  j.bandBytes = j.scratch.bytesWanted / 2;
  j.band = static_cast<ImageBandREQUEST*>(bandRequest);
  if (j.band != nullptr) {
    j.band->buffer = static_cast<std::uint8_t*>(block);
    j.band->size = j.bandBytes;
    j.band->one = 1;
    j.band->mode = 0;
  }
  return 1;
}

void DeviceCONTEXT::ScaledImageRows(std::int32_t rowsHeld, std::int32_t stride) { DrawBand(this, rowsHeld, stride); }

void DeviceCONTEXT::EndMappedImage() { EndJob(); }

void DeviceCONTEXT::TilePicture(const RECT* area, const RECT* srcRect, TileCallbackFn callback, void* user) {
  if (area == nullptr || srcRect == nullptr || callback == nullptr) return;
  const auto* place = reinterpret_cast<const TilePLACEMENT*>(area);
  RECT bound;
  if (bitsPerPixel != 0) {
    POINT d[2] = {{area->left, area->top}, {area->right, area->bottom}};
    LPtoDP(d, 2);
    RECT vis;
    GetClipBox(&vis, 0);
    std::int32_t l = std::min(d[0].x, d[1].x), r = std::max(d[0].x, d[1].x);
    std::int32_t t = std::min(d[0].y, d[1].y), b = std::max(d[0].y, d[1].y);
    if (r < vis.left || l > vis.right || b < vis.top || t > vis.bottom) return;
    std::uint32_t white = (bitsPerPixel == 1 && (flags & 0x0009) == 0x0009) ? 0xFFFFFFFFu : 0xFFFFFFu;
    DeviceINFO::FillRect(this, vis.left, vis.top, vis.right, vis.bottom, kRopCopy, white);
    GetClipBox(&bound, 3);
  } else {
    std::uint32_t white = 0xFFFFFFu;
    FillRect(area->left, area->top, area->right, area->bottom, kRopCopy, white, 0);
    bound = *area;
  }
  std::int32_t tw = std::max(place->tileWidth, 1), th = std::max(place->tileHeight, 1);
  // A source of no width or height counts as one unit.
  double sw = std::max<std::int64_t>(static_cast<std::int64_t>(srcRect->right) - srcRect->left, 1);
  double sh = std::max<std::int64_t>(static_cast<std::int64_t>(srcRect->bottom) - srcRect->top, 1);
  auto fraction = [](std::int32_t size, std::int32_t f) {
    std::int64_t v = (static_cast<std::int64_t>(size) * f) >> 14;
    return v < 0 || v >= size ? 0 : static_cast<std::int32_t>(v);
  };
  std::int32_t ox = fraction(tw, place->originX), oy = fraction(th, place->originY);
  std::int32_t shx = fraction(tw, place->shiftX), shy = fraction(th, place->shiftY);
  WorldXFORM saved;
  GetWorldTransform(&saved);
  PointFilterNODE* filters = pointFilter;
  pointFilter = nullptr;
  WorldXFORM tile;
  tile.m11 = static_cast<float>(tw / sw);
  tile.m22 = static_cast<float>(th / sh);
  auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  std::int64_t x0 = static_cast<std::int64_t>(area->left) + ox, y0 = static_cast<std::int64_t>(area->top) + oy;
  std::int64_t rowFirst = floorDiv(bound.top - y0, th), rowLast = floorDiv(bound.bottom - y0, th);
  std::int64_t colFirst = floorDiv(bound.left - x0, tw) - 1, colLast = floorDiv(bound.right - x0, tw) + 1;
  for (std::int64_t row = rowFirst; row <= rowLast; ++row) {
    std::int64_t rowShift = shy == 0 ? (row * shx) % tw : 0;
    for (std::int64_t col = colFirst; col <= colLast; ++col) {
      std::int64_t colShift = shy != 0 ? (col * shy) % th : 0;
      std::int64_t left = x0 + col * tw + rowShift, top = y0 + row * th + colShift;
      RECT cell{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + tw - 1),
                static_cast<LONG>(top + th - 1)};
      if (cell.right < bound.left || cell.left > bound.right || cell.bottom < bound.top || cell.top > bound.bottom)
        continue;
      tile.dx = static_cast<float>(left - srcRect->left * (tw / sw));
      tile.dy = static_cast<float>(top - srcRect->top * (th / sh));
      SetWorldTransform(tile);
      callback(this, &cell, user);
    }
  }
  SetWorldTransform(saved);
  pointFilter = filters;
}
