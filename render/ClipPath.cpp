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
RECT g_lastPathBounds{0, 0, -1, -1};

// The scratch request of the mask band, kept with the first node pushed.
struct ClipEXTRA {
  GradFillINFO band;
  // The band's own block once a row needed more than the scratch block
  // holds (malloc'd; freed with the band).
  void* grown;
};

// The most a grown band takes, unless one row needs more.
constexpr std::size_t kGrownBandBytes = std::size_t{4} << 20;

inline std::int32_t Round8(i64 v) { return static_cast<std::int32_t>((v + 128) >> 8); }

}  // namespace

const std::uint8_t* ClipRectOnly(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                 std::int32_t, DeviceCONTEXT*) {
  return nullptr;
}

RECT LastClipPathBox() { return g_lastClipBox; }
RECT LastClipPathBounds() { return g_lastPathBounds; }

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
  {
    // A path reaching beyond the guard box clips as cut there.
    DevicePATH cut;
    if (MapPathWithGuard(this, p, k, n, 1, cut)) {
      const std::size_t m = cut.points.size();
      auto* made = static_cast<std::uint8_t*>(std::malloc(m * 9));
      if (made == nullptr) {
        EndDraw(this);
        std::free(block);
        std::free(node);
        return 0;
      }
      std::free(block);
      block = made;
      p = reinterpret_cast<POINT*>(block);
      k = block + m * 8;
      std::memcpy(p, cut.points.data(), m * 8);
      std::memcpy(k, cut.kinds.data(), m);
      n = static_cast<std::int32_t>(m);
    }
  }
  EndDraw(this);
  node->points = p;
  node->kinds = k;
  node->count = n;
  node->winding = winding ? 1 : 0;
  GetPathBounds(p, k, n);
  PathBOUNDS b = ScanPathBounds();
  RECT box{Round8(b.minX), Round8(b.minY), Round8(b.maxX), Round8(b.maxY)};
  g_lastPathBounds = box;
  const RECT& cur = clipRegion->box;
  if (box.left < cur.left) box.left = cur.left;
  if (box.top < cur.top) box.top = cur.top;
  if (box.right > cur.right) box.right = cur.right;
  if (box.bottom > cur.bottom) box.bottom = cur.bottom;
  // A path beside the visible box, along either axis, leaves the top-left
  // pixel of what is left: a miss in one axis alone must not keep the other
  // axis's whole extent as a row or column.
  if (box.left > box.right || box.top > box.bottom) {
    box.right = box.left;
    box.bottom = box.top;
  }
  node->box = box;
  auto* extra = reinterpret_cast<ClipEXTRA*>(node + 1);
  if (clipCount == 0) {
    extra->band.bytesWanted = 0x8000;
    void* b = extra->band.TakeScratch();
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b);
    std::uint32_t pad = static_cast<std::uint32_t>((4 - (at & 3)) & 3);
    maskBand.spans = b ? reinterpret_cast<std::int32_t*>(at + pad) : nullptr;
    maskBand.size = b && extra->band.bytesWanted > pad ? extra->band.bytesWanted - pad : 0;
    maskBand.wordsPerRow = 0;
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
      RecomputeRegionBox(clipRegion);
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
    std::free(extra->grown);
    extra->grown = nullptr;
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

inline std::int32_t* BandRow(const MaskBAND& band, std::int32_t row) {
  return band.spans + static_cast<std::size_t>(row - band.firstRow) * static_cast<std::size_t>(band.wordsPerRow);
}

// Converts one band of a path starting at row (never beyond lastRow) into the
// span buffer set; answers the band's end, or row when nothing could be
// converted (a row of the path needs more room than the buffer has).
std::int32_t ConvertBand(const ClipNODE* c, std::int32_t row, std::int32_t lastRow) {
  std::int32_t next = ScanPolygon(row, lastRow, c->points, c->kinds, c->count, c->winding);
  if (BandFirstRow() != row || BandEndRow() != next || next <= row) return row;
  return next;
}

// A band whose first row does not fit its block gets a block of its own,
// sized for the slots the converter found that row to need (as many rows
// as kGrownBandBytes holds, at least one); false when none can be had.
bool GrowMaskBand(DeviceCONTEXT* dc, std::int32_t rows) {
  if (dc->firstClip == nullptr) return false;
  auto* extra = reinterpret_cast<ClipEXTRA*>(dc->firstClip + 1);
  const std::size_t row = (static_cast<std::size_t>(ScanSlotsPerRow()) + 1) * 4;
  const std::size_t want = std::min(static_cast<std::size_t>(rows) * row, std::max(kGrownBandBytes, row)) + 4;
  if (want <= dc->maskBand.size || want > 0x7FFFFFFFu) return false;
  void* block = std::realloc(extra->grown, want);
  if (block == nullptr) return false;
  extra->grown = block;
  dc->maskBand.spans = static_cast<std::int32_t*>(block);
  dc->maskBand.size = static_cast<std::uint32_t>(want);
  return true;
}

}  // namespace

void IntersectMaskRows(MaskBAND* band, const std::int32_t* other, std::int32_t firstRow, std::int32_t endRow,
                       std::int32_t otherStride) {
  // The result of a row: at most the spans of both rows and the end mark.
  static std::vector<std::int32_t> result;
  const std::int32_t capacityWords = static_cast<std::int32_t>(band->size / 4);
  for (std::int32_t r = firstRow; r < endRow && r < band->endRow; ++r) {
    std::int32_t wpr = band->wordsPerRow;
    std::size_t cap = static_cast<std::size_t>(wpr) + static_cast<std::size_t>(otherStride) + 2;
    if (result.size() < cap) result.resize(cap);
    const std::int32_t* o = other + static_cast<std::size_t>(r - firstRow) * static_cast<std::size_t>(otherStride);
    std::int32_t n = IntersectSpanRows(result.data(), BandRow(*band, r), wpr, o, otherStride,
                                       static_cast<std::int32_t>(cap));
    std::int32_t words = SpanWords(result.data(), n);
    if (words > wpr) {
      const std::int32_t grown = words + 4;
      const std::int64_t rows = capacityWords / grown;
      if (r - band->firstRow >= rows) {
        // The row does not fit at the grown stride: the band ends before it,
        // unless it is the first row asked for here, which keeps what fits.
        if (r != firstRow) {
          band->endRow = r;
          return;
        }
        words = wpr & ~1;
      } else {
        // Repack the rows that still fit, from the last to the first.
        const std::int32_t keep =
            static_cast<std::int32_t>(std::min<std::int64_t>(rows, static_cast<std::int64_t>(band->endRow) - band->firstRow));
        for (std::int32_t i = keep - 1; i >= 0; --i) {
          std::int32_t* from = band->spans + static_cast<std::size_t>(i) * static_cast<std::size_t>(wpr);
          std::int32_t* to = band->spans + static_cast<std::size_t>(i) * static_cast<std::size_t>(grown);
          std::memmove(to, from, static_cast<std::size_t>(wpr) * 4);
          for (std::int32_t w = wpr; w < grown; ++w) to[w] = kSpanEnd;
        }
        band->wordsPerRow = wpr = grown;
        band->endRow = band->firstRow + keep;
      }
    }
    std::int32_t* dst = BandRow(*band, r);
    std::memcpy(dst, result.data(), static_cast<std::size_t>(words) * 4);
    if (words < wpr) dst[words] = kSpanEnd;
  }
}

std::int32_t BuildMaskRows(DeviceCONTEXT* dc, std::int32_t firstRow, std::int32_t lastRow) {
  MaskBAND& band = dc->maskBand;
  if (dc->clipCount == 0 || dc->firstClip == nullptr) return lastRow;
  band.endRow = -1;
  if (band.spans == nullptr || lastRow < firstRow) return firstRow;
  // A fill may be converting when the pixel layer asks for mask rows.
  ScanSAVE saved;
  SaveScanState(&saved);
  // Mask rows are read only within the device's box: edges beside its
  // columns are only counted there (the saved state puts the columns back).
  RECT vis;
  dc->GetClipBox(&vis, 0);
  SetScanColumns(vis.left, vis.right);
  // The first path is converted straight into the band buffer, which then
  // holds its rows at the converter's stride.
  const ClipNODE* c = dc->firstClip;
  SetSpanBuffer(band.spans, band.size);
  std::int32_t end = ConvertBand(c, firstRow, lastRow);
  if (end <= firstRow && lastRow >= firstRow && GrowMaskBand(dc, lastRow - firstRow + 1)) {
    SetSpanBuffer(band.spans, band.size);
    end = ConvertBand(c, firstRow, lastRow);
  }
  if (end > firstRow) {
    band.wordsPerRow = ResolveSpans();
    band.firstRow = firstRow;
    band.endRow = end;
    // Every further path is converted over the cached rows and cuts them.
    for (c = c->next; c != nullptr && band.endRow > firstRow; c = c->next) {
      TakeSpanBuffer();
      std::int32_t row = firstRow;
      while (row < band.endRow) {
        std::int32_t next = ConvertBand(c, row, band.endRow - 1);
        if (next <= row) {
          band.endRow = row;
          break;
        }
        std::int32_t stride = ResolveSpans();
        IntersectMaskRows(&band, ScanBandRows(), row, next, stride);
        row = next;
      }
      ReleaseSpanBuffer();
    }
    end = band.endRow;
  }
  if (end <= firstRow) band.endRow = -1;
  SetSpanBuffer(nullptr, 0);
  RestoreScanState(&saved);
  return end > firstRow ? end : firstRow;
}

const std::int32_t* MaskBandRow(DeviceCONTEXT* dc, std::int32_t row, std::int32_t bottom) {
  MaskBAND& band = dc->maskBand;
  if (band.endRow < 0 || row < band.firstRow || row >= band.endRow) {
    if (BuildMaskRows(dc, row, bottom) <= row) return nullptr;
  }
  return BandRow(band, row);
}

void SetMaskBits(std::uint8_t* out, std::int32_t from, std::int32_t to) {
  if (from > to) return;
  std::int32_t a = from >> 3, b = to >> 3;
  const std::uint8_t head = static_cast<std::uint8_t>(0xFFu >> (from & 7));
  const std::uint8_t tail = static_cast<std::uint8_t>(0xFF00u >> ((to & 7) + 1));
  if (a == b) {
    out[a] = static_cast<std::uint8_t>(out[a] | (head & tail));
    return;
  }
  out[a] = static_cast<std::uint8_t>(out[a] | head);
  if (b > a + 1) std::memset(out + a + 1, 0xFF, static_cast<std::size_t>(b - a - 1));
  out[b] = static_cast<std::uint8_t>(out[b] | tail);
}

const std::uint8_t* MaskRow(std::int32_t, std::int32_t, std::int32_t first, std::int32_t last,
                            std::int32_t row, std::int32_t kind, DeviceCONTEXT* dc) {
  std::uint8_t* out = dc->rowMaskBuffer;
  if (out == nullptr) return nullptr;
  const i64 bytes = static_cast<i64>(last) - first + 1;
  if (bytes <= 0) return out;
  std::memset(out, 0, static_cast<std::size_t>(bytes));
  if (dc->lastClip == nullptr || row < dc->lastClip->box.top || row > dc->lastClip->box.bottom) return out;
  const std::int32_t* spans = MaskBandRow(dc, row, dc->lastClip->box.bottom);
  if (spans == nullptr) return out;
  // Bytes per pixel of the byte kinds; 0 for one bit a pixel.
  const int size = kind == 1 ? 0 : (kind == 8 ? 1 : (kind == 16 ? 2 : 3));
  for (std::int32_t i = 0; i + 1 < dc->maskBand.wordsPerRow && spans[i] != kSpanEnd; i += 2) {
    const i64 x1 = spans[i], x2 = spans[i + 1];
    if (size == 0) {
      const i64 from = std::max<i64>(x1 - 8 * static_cast<i64>(first), 0);
      const i64 to = std::min<i64>(x2 - 8 * static_cast<i64>(first), 8 * (bytes - 1) + 7);
      if (from <= to) SetMaskBits(out, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to));
      continue;
    }
    const i64 from = std::max<i64>(size * x1 - first, 0);
    const i64 to = std::min<i64>(size * x2 - first + size - 1, bytes - 1);
    if (from <= to) std::memset(out + from, 0xFF, static_cast<std::size_t>(to - from + 1));
  }
  return out;
}

RECT WithinClipBox(const DeviceCONTEXT* dc, RECT r) {
  RECT current;
  dc->GetClipBox(&current, 3);
  if (current.right > current.left && current.bottom > current.top) {
    r.left = std::max(r.left, current.left);
    r.top = std::max(r.top, current.top);
    r.right = std::min(r.right, current.right);
    r.bottom = std::min(r.bottom, current.bottom);
  }
  return r;
}
