#include "render/ClipPath.h"

#include <algorithm>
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
  // A path beside the visible box leaves its top-left pixel.
  if (box.left > box.right) box.right = box.left;
  if (box.top > box.bottom) box.bottom = box.top;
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
  if (maskBand.spans != nullptr) maskBand.wordsPerRow = kMaskWordsPerRow;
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
    if (lo <= hi) {
      // A span starting at most a pixel after the previous one extends it.
      if (n >= 2 && static_cast<i64>(lo) <= static_cast<i64>(out[n - 1]) + 1) {
        if (hi > out[n - 1]) out[n - 1] = hi;
      } else if (n + 2 <= capOut) {
        out[n++] = lo;
        out[n++] = hi;
      } else {
        break;  // the output is full: later spans are dropped
      }
    }
    if (a[i + 1] < b[j + 1]) i += 2;
    else j += 2;
  }
  if (n < capOut) out[n++] = kSpanEnd;
  return n;
}

namespace {

// The words a span row uses before its end mark.
std::int32_t SpanWords(const std::int32_t* s, std::int32_t cap) {
  std::int32_t n = 0;
  while (n + 1 < cap && s[n] != kSpanEnd) n += 2;
  return n;
}

// The cached band of a device being built: rows of `wpr` words in the band
// buffer. A row that needs more words grows the stride; rows that no longer
// fit in the buffer at the new stride end the band early.
struct BandBUILD {
  MaskBAND& band;
  std::int32_t firstRow;
  std::int32_t end;
  std::int32_t capacityWords;

  std::int32_t* Row(std::int32_t r) const {
    return band.spans + static_cast<std::size_t>(r - firstRow) * static_cast<std::size_t>(band.wordsPerRow);
  }
  // Makes room for `words` span words (and the end mark) in row r; answers the
  // words that row may hold, 0 when the band now ends before r.
  std::int32_t Fit(std::int32_t r, std::int32_t words) {
    std::int32_t wpr = band.wordsPerRow;
    if (words < wpr) return wpr;
    std::int32_t grown = words + 4;
    std::int64_t rows = capacityWords / grown;
    if (rows < 1) {
      // Not even one row of that length fits: the first row is cut.
      return r == firstRow ? wpr : 0;
    }
    if (r - firstRow >= rows) {
      if (r == firstRow) return wpr;
      end = r;
      return 0;
    }
    std::int32_t keep = static_cast<std::int32_t>(std::min<std::int64_t>(rows, static_cast<std::int64_t>(end) - firstRow));
    for (std::int32_t i = keep - 1; i >= 0; --i) {
      std::int32_t* from = band.spans + static_cast<std::size_t>(i) * wpr;
      std::int32_t* to = band.spans + static_cast<std::size_t>(i) * grown;
      std::memmove(to, from, static_cast<std::size_t>(wpr) * 4);
      for (std::int32_t w = wpr; w < grown; ++w) to[w] = kSpanEnd;
    }
    band.wordsPerRow = grown;
    end = firstRow + keep;
    return grown;
  }
  void Store(std::int32_t r, const std::int32_t* s, std::int32_t words) {
    std::int32_t room = Fit(r, words);
    if (room == 0) return;
    std::int32_t n = words < room ? words : (room - 1) & ~1;
    std::int32_t* dst = Row(r);
    std::memmove(dst, s, static_cast<std::size_t>(n) * 4);
    if (n < room) dst[n] = kSpanEnd;
  }
};

}  // namespace

std::int32_t BuildMaskRows(DeviceCONTEXT* dc, std::int32_t firstRow, std::int32_t lastRow) {
  MaskBAND& band = dc->maskBand;
  if (dc->clipCount == 0 || dc->firstClip == nullptr) return lastRow;
  if (band.spans == nullptr || band.wordsPerRow <= 0 || lastRow < firstRow) return firstRow;
  std::int32_t capacity = static_cast<std::int32_t>(band.size / 4);
  std::int64_t rows = capacity / band.wordsPerRow;
  if (rows > static_cast<std::int64_t>(lastRow) - firstRow + 1) rows = static_cast<std::int64_t>(lastRow) - firstRow + 1;
  if (rows <= 0) return firstRow;
  BandBUILD build{band, firstRow, static_cast<std::int32_t>(firstRow + rows), capacity};
  // A fill may be converting when the pixel layer asks for mask rows.
  ScanSAVE saved;
  SaveScanState(&saved);
  std::vector<std::int32_t> tmp;
  std::vector<std::uint8_t> buffer(0x8000);
  bool first = true;
  for (ClipNODE* c = dc->firstClip; c != nullptr; c = c->next) {
    SetSpanBuffer(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    std::int32_t row = firstRow;
    while (row < build.end) {
      std::int32_t next = ScanPolygon(row, build.end - 1, c->points, c->kinds, c->count, c->winding);
      if (next <= row) break;
      std::int32_t stride = ResolveSpans();
      const std::int32_t* src = ScanBandRows();
      for (std::int32_t r = row; r < next && r < build.end; ++r) {
        const std::int32_t* s = src + static_cast<std::size_t>(r - row) * stride;
        if (first) {
          build.Store(r, s, SpanWords(s, stride));
        } else {
          std::int32_t wpr = band.wordsPerRow;
          tmp.assign(static_cast<std::size_t>(wpr + stride + 2), kSpanEnd);
          std::int32_t n = IntersectSpanRows(tmp.data(), build.Row(r), wpr, s, stride,
                                             static_cast<std::int32_t>(tmp.size()));
          build.Store(r, tmp.data(), SpanWords(tmp.data(), n));
        }
      }
      row = next;
    }
    first = false;
  }
  SetSpanBuffer(nullptr, 0);
  RestoreScanState(&saved);
  band.firstRow = firstRow;
  band.endRow = build.end;
  return build.end;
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
