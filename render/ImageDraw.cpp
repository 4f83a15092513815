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
  std::int32_t firstCol = 0, lastCol = -1;  // image columns the bands hold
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
  std::int32_t orientation = 0;  // the device's quarter turns, 0..3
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
    std::int64_t tx = Mod(dx, j.tileW), ty = Mod(dy, j.tileH);
    switch (j.orientation) {
      case 1:  // rows reversed, then turned: device columns run up the image
        *su = static_cast<std::int32_t>(ty * j.width / j.tileH);
        *sv = static_cast<std::int32_t>(j.height - 1 - tx * j.height / j.tileW);
        break;
      case 2:
        *su = static_cast<std::int32_t>(j.width - 1 - tx * j.width / j.tileW);
        *sv = static_cast<std::int32_t>(j.height - 1 - ty * j.height / j.tileH);
        break;
      case 3:  // pixels reversed, then turned
        *su = static_cast<std::int32_t>(j.width - 1 - ty * j.width / j.tileH);
        *sv = static_cast<std::int32_t>(tx * j.height / j.tileW);
        break;
      default:
        *su = static_cast<std::int32_t>(tx * j.width / j.tileW);
        *sv = static_cast<std::int32_t>(ty * j.height / j.tileH);
        break;
    }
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
  // The mapping is affine, so the box's corners bound every visible pixel's
  // image coordinates.
  double vmin = h, vmax = -1, umin = w, umax = -1;
  for (std::int32_t y : {box.top, box.bottom})
    for (std::int32_t x : {box.left, box.right}) {
      double u, v;
      ToImage(x, y, &u, &v);
      vmin = std::min(vmin, v);
      vmax = std::max(vmax, v);
      umin = std::min(umin, u);
      umax = std::max(umax, u);
    }
  std::int32_t firstCol = static_cast<std::int32_t>(std::clamp(std::floor(umin), 0.0, w - 1.0));
  std::int32_t lastCol = static_cast<std::int32_t>(std::clamp(std::floor(umax), 0.0, w - 1.0));
  // One-bit rows stay whole bytes.
  if (pixelType == kJobMono) firstCol &= ~7;
  srcRect->left = srcRect->left + firstCol;
  srcRect->right = srcRect->left + (lastCol - firstCol);
  j.firstCol = firstCol;
  j.lastCol = lastCol;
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
  std::int32_t need = RowBytes(j.type, j.lastCol - j.firstCol + 1);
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
      bool in = u >= 0 && u < j.width && static_cast<std::int32_t>(u) >= j.firstCol &&
                static_cast<std::int32_t>(u) <= j.lastCol;
      cols[static_cast<std::size_t>(x - j.area.left)] = in ? static_cast<std::int32_t>(u) - j.firstCol : -1;
      if (in) lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (lo > hi) return;
    std::int32_t converted = -1;
    for (std::int32_t y = j.area.top; y <= j.area.bottom; ++y) {
      double u, v;
      ToImage(lo, y, &u, &v);
      if (!(v >= 0 && v < j.height)) continue;
      std::int32_t sv = static_cast<std::int32_t>(v);
      if (sv < bandFirst || sv >= bandEnd) continue;
      // An enlarged image repeats its rows: each source row is converted once.
      if (sv != converted) {
        const std::uint8_t* srow = src + static_cast<std::size_t>(sv - bandFirst) * stride;
        for (std::int32_t x = lo; x <= hi; ++x)
          FetchPixel(srow, cols[static_cast<std::size_t>(x - j.area.left)],
                     row.data() + static_cast<std::size_t>(x - lo) * 3);
        converted = sv;
      }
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
      if (x <= j.area.right && Locate(x, y, &su, &sv) && sv >= bandFirst && sv < bandEnd && su >= j.firstCol &&
          su <= j.lastCol) {
        take = true;
        if (runStart == INT32_MIN) runStart = x;
        FetchPixel(src + static_cast<std::size_t>(sv - bandFirst) * stride, su - j.firstCol,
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
  // An odd number of quarter turns exchanges the tile's axes.
  j.orientation = imageOrientation & 3;
  bool odd = (j.orientation & 1) != 0;
  j.tileW = std::max(ScaleLengthX(this, odd ? place->tileHeight : place->tileWidth), 1);
  j.tileH = std::max(ScaleLengthY(this, odd ? place->tileWidth : place->tileHeight), 1);
  auto fraction = [](std::int32_t size, std::int32_t f) {
    std::int64_t v = (static_cast<std::int64_t>(size) * f) >> 14;
    return v < 0 || v >= size ? 0 : static_cast<std::int32_t>(v);
  };
  std::int32_t ox = fraction(j.tileW, odd ? place->originY : place->originX);
  std::int32_t oy = fraction(j.tileH, odd ? place->originX : place->originY);
  j.shiftX = fraction(j.tileW, odd ? place->shiftY : place->shiftX);
  j.shiftY = fraction(j.tileH, odd ? place->shiftX : place->shiftY);
  std::int32_t left = std::min(d[0].x, d[1].x), right = std::max(d[0].x, d[1].x);
  std::int32_t top = std::min(d[0].y, d[1].y), bottom = std::max(d[0].y, d[1].y);
  // Turned tiles are laid from the far edge, so their shifts run backwards.
  if (j.orientation == 1 || j.orientation == 2) {
    j.originX = right - ox - j.tileW + 1;
    j.shiftX = j.tileW - j.shiftX;
  } else {
    j.originX = left + ox;
  }
  if (j.orientation == 2 || j.orientation == 3) {
    j.originY = bottom - oy - j.tileH + 1;
    if (j.shiftY != 0) j.shiftY = j.tileH - j.shiftY;
  } else {
    j.originY = top + oy;
  }
  j.nextRow = 0;
  j.lastRow = h - 1;
  j.firstCol = 0;
  j.lastCol = w - 1;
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

std::int32_t ImageRowBytes(std::int32_t type, std::int32_t width) { return RowBytes(type, width); }

namespace {

std::int32_t PixelBytes(std::int32_t type) {
  switch (type) {
    case kJobRgb24: return 3;
    case kJobRgb32: return 4;
    default: return 1;
  }
}

inline bool MonoBit(const std::uint8_t* row, std::int32_t x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline void SetMonoBit(std::uint8_t* row, std::int32_t x, bool on) {
  std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x & 7));
  if (on) row[x >> 3] |= m;
  else row[x >> 3] &= static_cast<std::uint8_t>(~m);
}

// Expansion of each four-bit group of a one-bit row by a whole ratio: entry
// n holds the 4 * ratio destination bits of the source nibble n, leftmost in
// the high bits. Rebuilt only when the ratio changes.
struct MonoMaskTABLE {
  std::int32_t ratio = 0;
  std::uint64_t masks[16] = {};
  void Build(std::int32_t r) {
    if (ratio == r) return;
    ratio = r;
    std::uint64_t run = (r >= 64) ? ~0ull : ((1ull << r) - 1);
    for (int n = 0; n < 16; ++n) {
      std::uint64_t m = 0;
      for (int b = 0; b < 4; ++b)
        if (n & (8 >> b)) m |= run << ((3 - b) * r);
      masks[n] = m;
    }
  }
};

MonoMaskTABLE g_monoMasks;

}  // namespace

void ReverseRowPixels(std::uint8_t* row, std::int32_t type, std::int32_t width) {
  if (row == nullptr || width <= 1) return;
  if (type == kJobMono) {
    for (std::int32_t a = 0, b = width - 1; a < b; ++a, --b) {
      bool va = MonoBit(row, a), vb = MonoBit(row, b);
      SetMonoBit(row, a, vb);
      SetMonoBit(row, b, va);
    }
    return;
  }
  std::int32_t n = PixelBytes(type);
  std::uint8_t tmp[4];
  for (std::int32_t a = 0, b = width - 1; a < b; ++a, --b) {
    std::uint8_t* pa = row + static_cast<std::size_t>(a) * n;
    std::uint8_t* pb = row + static_cast<std::size_t>(b) * n;
    std::memcpy(tmp, pa, n);
    std::memcpy(pa, pb, n);
    std::memcpy(pb, tmp, n);
  }
}

void ReverseRowOrder(std::uint8_t* band, std::int32_t stride, std::int32_t rows) {
  if (band == nullptr || stride <= 0 || rows <= 1) return;
  std::vector<std::uint8_t> tmp(static_cast<std::size_t>(stride));
  for (std::int32_t a = 0, b = rows - 1; a < b; ++a, --b) {
    std::uint8_t* ra = band + static_cast<std::size_t>(a) * stride;
    std::uint8_t* rb = band + static_cast<std::size_t>(b) * stride;
    std::memcpy(tmp.data(), ra, static_cast<std::size_t>(stride));
    std::memcpy(ra, rb, static_cast<std::size_t>(stride));
    std::memcpy(rb, tmp.data(), static_cast<std::size_t>(stride));
  }
}

void TransposeBand(std::uint8_t* dst, std::int32_t dstStride, const std::uint8_t* src, std::int32_t srcStride,
                   std::int32_t type, std::int32_t width, std::int32_t rows) {
  if (dst == nullptr || src == nullptr || width <= 0 || rows <= 0) return;
  if (type == kJobMono) {
    // Eight-by-eight blocks: the block's eight source bytes become one byte
    // of each of eight destination rows.
    for (std::int32_t by = 0; by < rows; by += 8) {
      for (std::int32_t bx = 0; bx < width; bx += 8) {
        std::uint8_t in[8] = {};
        for (std::int32_t k = 0; k < 8 && by + k < rows; ++k)
          in[k] = src[static_cast<std::size_t>(by + k) * srcStride + (bx >> 3)];
        for (std::int32_t c = 0; c < 8 && bx + c < width; ++c) {
          std::uint8_t out = 0;
          for (std::int32_t k = 0; k < 8 && by + k < rows; ++k)
            if (in[k] & (0x80 >> c)) out |= static_cast<std::uint8_t>(0x80 >> k);
          std::uint8_t* d = dst + static_cast<std::size_t>(bx + c) * dstStride + (by >> 3);
          // Bits past the band's last row keep what the row held.
          std::int32_t valid = std::min(8, rows - by);
          std::uint8_t keep = static_cast<std::uint8_t>(valid >= 8 ? 0 : (0xFF >> valid));
          *d = static_cast<std::uint8_t>((*d & keep) | out);
        }
      }
    }
    return;
  }
  std::int32_t n = PixelBytes(type);
  for (std::int32_t y = 0; y < rows; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      std::memcpy(dst + static_cast<std::size_t>(x) * dstStride + static_cast<std::size_t>(y) * n,
                  src + static_cast<std::size_t>(y) * srcStride + static_cast<std::size_t>(x) * n,
                  static_cast<std::size_t>(n));
}

void ScaleImageRow(std::uint8_t* dst, const std::uint8_t* src, std::int32_t type, std::int32_t srcWidth,
                   std::int32_t dstWidth) {
  if (dst == nullptr || src == nullptr || srcWidth <= 0 || dstWidth <= 0) return;
  if (type == kJobMono && dstWidth % srcWidth == 0 && dstWidth / srcWidth <= 16) {
    // Whole enlargement: each source nibble expands through the mask table.
    std::int32_t ratio = dstWidth / srcWidth;
    g_monoMasks.Build(ratio);
    std::memset(dst, 0, static_cast<std::size_t>(RowBytes(kJobMono, dstWidth)));
    std::int32_t out = 0;
    for (std::int32_t x = 0; x < srcWidth; x += 4) {
      std::int32_t nibble = (src[x >> 3] >> ((x & 4) ? 0 : 4)) & 0xF;
      std::int32_t count = std::min(4, srcWidth - x);
      std::uint64_t m = g_monoMasks.masks[nibble];
      for (std::int32_t b = 0; b < count * ratio; ++b, ++out)
        if (m & (1ull << (4 * ratio - 1 - b))) SetMonoBit(dst, out, true);
    }
    return;
  }
  // Source index of destination pixel i is ((2i + 1) srcWidth) / (2 dstWidth),
  // walked as a quotient and a remainder.
  std::int64_t den = 2 * static_cast<std::int64_t>(dstWidth);
  std::int64_t stepQ = (2 * static_cast<std::int64_t>(srcWidth)) / den, stepR = (2 * static_cast<std::int64_t>(srcWidth)) % den;
  std::int64_t idx = srcWidth / den, rem = srcWidth % den;
  if (type == kJobMono) {
    std::memset(dst, 0, static_cast<std::size_t>(RowBytes(kJobMono, dstWidth)));
    for (std::int32_t i = 0; i < dstWidth; ++i) {
      if (MonoBit(src, static_cast<std::int32_t>(idx))) SetMonoBit(dst, i, true);
      idx += stepQ;
      rem += stepR;
      if (rem >= den) rem -= den, ++idx;
    }
    return;
  }
  std::int32_t n = PixelBytes(type);
  for (std::int32_t i = 0; i < dstWidth; ++i) {
    std::memcpy(dst + static_cast<std::size_t>(i) * n, src + static_cast<std::size_t>(idx) * n,
                static_cast<std::size_t>(n));
    idx += stepQ;
    rem += stepR;
    if (rem >= den) rem -= den, ++idx;
  }
}
