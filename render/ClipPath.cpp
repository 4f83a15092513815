#include "render/ClipPath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "render/Mapping.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"

namespace {

using i64 = std::int64_t;

RECT g_lastClipBox{0, 0, -1, -1};

// The region box before the first push, restored by the last pop.
struct ClipEXTRA {
  RECT regionBefore;
  GradFillINFO band;
};

constexpr std::int32_t kMaskWordsPerRow = 64;

inline std::int32_t Round8(i64 v) { return static_cast<std::int32_t>((v + 128) >> 8); }

}  // namespace

const std::uint8_t* ClipRectOnly(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, DeviceCONTEXT*) {
  return nullptr;
}

RECT LastClipPathBox() { return g_lastClipBox; }

bool IsAxisRect(const POINT* p, const std::uint8_t* kinds, std::int32_t count) {
  if (count != 4) return false;
  if (kinds != nullptr)
    for (int i = 1; i < 4; ++i)
      if ((kinds[i] & 0x0E) != kPtLine) return false;
  return (p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x) ||
         (p[0].x == p[1].x && p[2].x == p[3].x && p[0].y == p[3].y && p[1].y == p[2].y);
}

void FreeClipNode(ClipNODE* node, int flags) {
  if (node == nullptr) return;
  std::free(node->points);
  node->points = nullptr;
  node->kinds = nullptr;
  node->count = 0;
  node->next = node->prev = nullptr;
  if (flags & 1) std::free(node);
}

int DeviceCONTEXT::PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                                std::int32_t winding, const FixedXFORM* xf) {
  if (clipRegion == nullptr || points == nullptr || count <= 0) return 0;
  auto* node = static_cast<ClipNODE*>(std::calloc(1, sizeof(ClipNODE) + sizeof(ClipEXTRA)));
  if (node == nullptr) return 0;
  auto* block = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(count) * 9));
  if (block == nullptr) {
    std::free(node);
    return 0;
  }
  POINT* p = reinterpret_cast<POINT*>(block);
  std::uint8_t* k = block + static_cast<std::size_t>(count) * 8;
  std::memcpy(p, points, static_cast<std::size_t>(count) * 8);
  for (std::int32_t i = 0; i < count; ++i) k[i] = kinds ? (kinds[i] & 0x0E) : (i == 0 ? kPtStart : kPtLine);
  ApplyFixedXform(p, count, xf);
  std::int32_t n = count;
  int outer = BeginDraw(this);
  if (outer && mappingActive) {
    if (transformState != 0) TransformPoints(p, world, n);
    if (pointFilter != nullptr) {
      POINT* fp = p;
      std::uint8_t* fk = k;
      n = ApplyPointFilters(pointFilter, &fp, &fk, n, 1, 1);
      if (fp != p) {
        std::free(block);
        block = reinterpret_cast<std::uint8_t*>(fp);
        p = fp;
        k = fk;
      }
    }
  }
  LPtoDPFixed(p, n);
  EndDraw(this);
  node->points = p;
  node->kinds = k;
  node->count = n;
  node->winding = winding ? 1 : 0;
  GetPathBounds(p, k, n);
  PathBOUNDS b = ScanPathBounds();
  RECT box{Round8(b.minX), Round8(b.minY), Round8(b.maxX), Round8(b.maxY)};
  const RECT& cur = clipRegion->box;
  if (box.left < cur.left) box.left = cur.left;
  if (box.top < cur.top) box.top = cur.top;
  if (box.right > cur.right) box.right = cur.right;
  if (box.bottom > cur.bottom) box.bottom = cur.bottom;
  node->box = box;
  auto* extra = reinterpret_cast<ClipEXTRA*>(node + 1);
  extra->regionBefore = cur;
  if (clipCount == 0) {
    extra->band.bytesWanted = 0x8000;
    void* b = extra->band.TakeScratch();
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b);
    std::uint32_t pad = static_cast<std::uint32_t>((4 - (at & 3)) & 3);
    maskBand.spans = b ? reinterpret_cast<std::int32_t*>(at + pad) : nullptr;
    maskBand.size = b && extra->band.bytesWanted > pad ? extra->band.bytesWanted - pad : 0;
    maskBand.wordsPerRow = kMaskWordsPerRow;
    clipRegion->rowMask = ClipRectOnly;
  }
  if (!IsAxisRect(p, k, n)) clipRegion->rowMask = MaskRow;
  maskBand.endRow = -1;
  clipRegion->box = box;
  g_lastClipBox = box;
  node->prev = lastClip;
  if (lastClip) lastClip->next = node;
  else firstClip = node;
  lastClip = node;
  ++clipCount;
  return 1;
}

void DeviceCONTEXT::PopClipPath() {
  ClipNODE* node = lastClip;
  if (node == nullptr || clipCount == 0) return;
  auto* extra = reinterpret_cast<ClipEXTRA*>(node + 1);
  lastClip = node->prev;
  if (lastClip) lastClip->next = nullptr;
  else firstClip = nullptr;
  --clipCount;
  maskBand.endRow = -1;
  if (clipRegion != nullptr) {
    if (clipCount == 0) {
      clipRegion->box = extra->regionBefore;
      clipRegion->rowMask = nullptr;
    } else {
      clipRegion->box = lastClip->box;
      bool rect = true;
      for (ClipNODE* c = firstClip; c != nullptr; c = c->next)
        rect = rect && IsAxisRect(c->points, c->kinds, c->count);
      clipRegion->rowMask = rect ? ClipRectOnly : MaskRow;
    }
  }
  if (clipCount == 0) {
    if (extra->band.block != nullptr) ReleaseScratch(extra->band.block);
    maskBand.spans = nullptr;
  }
  FreeClipNode(node, 1);
}

std::int32_t IntersectSpanRows(std::int32_t* out, const std::int32_t* a, std::int32_t capA,
                               const std::int32_t* b, std::int32_t capB, std::int32_t capOut) {
  std::int32_t i = 0, j = 0, n = 0;
  while (i + 1 < capA && a[i] != kSpanEnd && j + 1 < capB && b[j] != kSpanEnd) {
    std::int32_t lo = a[i] > b[j] ? a[i] : b[j];
    std::int32_t hi = a[i + 1] < b[j + 1] ? a[i + 1] : b[j + 1];
    if (lo <= hi && n + 2 <= capOut) {
      out[n++] = lo;
      out[n++] = hi;
    }
    if (a[i + 1] < b[j + 1]) i += 2;
    else j += 2;
  }
  if (n < capOut) out[n++] = kSpanEnd;
  return n;
}

std::int32_t BuildMaskRows(DeviceCONTEXT* dc, std::int32_t firstRow, std::int32_t lastRow) {
  MaskBAND& band = dc->maskBand;
  if (band.spans == nullptr || band.wordsPerRow <= 0 || lastRow < firstRow) return firstRow;
  std::int32_t wpr = band.wordsPerRow;
  std::int64_t rows = static_cast<std::int64_t>(band.size / 4) / wpr;
  if (rows > static_cast<std::int64_t>(lastRow) - firstRow + 1) rows = static_cast<std::int64_t>(lastRow) - firstRow + 1;
  if (rows <= 0) return firstRow;
  std::int32_t end = static_cast<std::int32_t>(firstRow + rows);
  // A fill may be converting when the pixel layer asks for mask rows.
  ScanSAVE saved;
  SaveScanState(&saved);
  std::vector<std::int32_t> tmp(static_cast<std::size_t>(wpr));
  bool first = true;
  for (ClipNODE* c = dc->firstClip; c != nullptr; c = c->next) {
    std::vector<std::uint8_t> buffer(0x8000);
    SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    std::int32_t row = firstRow;
    while (row < end) {
      std::int32_t next = ScanPolygon(row, end - 1, c->points, c->kinds, c->count, c->winding);
      if (next <= row) break;
      std::int32_t stride = ResolveSpans();
      const std::int32_t* src = ScanBandRows();
      for (std::int32_t r = row; r < next; ++r) {
        const std::int32_t* s = src + static_cast<std::size_t>(r - row) * stride;
        std::int32_t* dst = band.spans + static_cast<std::size_t>(r - firstRow) * wpr;
        if (first) {
          std::int32_t n = 0;
          for (std::int32_t i = 0; i + 1 < stride && s[i] != kSpanEnd && n + 2 <= wpr; i += 2) {
            dst[n++] = s[i];
            dst[n++] = s[i + 1];
          }
          if (n < wpr) dst[n] = kSpanEnd;
        } else {
          IntersectSpanRows(tmp.data(), dst, wpr, s, stride, wpr);
          std::memcpy(dst, tmp.data(), static_cast<std::size_t>(wpr) * 4);
        }
      }
      row = next;
    }
    first = false;
  }
  SetSpanBuffer(nullptr, 0);
  RestoreScanState(&saved);
  band.firstRow = firstRow;
  band.endRow = end;
  return end;
}

const std::int32_t* MaskBandRow(DeviceCONTEXT* dc, std::int32_t row, std::int32_t bottom) {
  MaskBAND& band = dc->maskBand;
  if (band.endRow < 0 || row < band.firstRow || row >= band.endRow) {
    if (BuildMaskRows(dc, row, bottom) <= row) return nullptr;
  }
  return band.spans + static_cast<std::size_t>(row - band.firstRow) * band.wordsPerRow;
}

const std::uint8_t* MaskRow(std::int32_t, std::int32_t, std::int32_t first, std::int32_t last,
                            std::int32_t row, std::int32_t kind, DeviceCONTEXT* dc) {
  std::uint8_t* out = dc->rowMaskBuffer;
  if (out == nullptr) return nullptr;
  std::int32_t bytes = last - first + 1;
  if (bytes <= 0) return out;
  std::memset(out, 0, static_cast<std::size_t>(bytes));
  if (dc->lastClip == nullptr || row < dc->lastClip->box.top || row > dc->lastClip->box.bottom) return out;
  const std::int32_t* spans = MaskBandRow(dc, row, dc->lastClip->box.bottom);
  if (spans == nullptr) return out;
  int bpp = kind == 1 ? 1 : (kind == 8 ? 8 : (kind == 16 ? 16 : 24));
  for (std::int32_t i = 0; i + 1 < dc->maskBand.wordsPerRow && spans[i] != kSpanEnd; i += 2) {
    for (std::int32_t x = spans[i]; x <= spans[i + 1]; ++x) {
      i64 bit = static_cast<i64>(x) * bpp;
      i64 byte = bit / 8 - first;
      if (byte < 0 || byte >= bytes) continue;
      if (bpp == 1) out[byte] = static_cast<std::uint8_t>(out[byte] | (0x80 >> (bit & 7)));
      else
        for (int b = 0; b < bpp / 8 && byte + b < bytes; ++b) out[byte + b] = 0xFF;
    }
  }
  return out;
}
