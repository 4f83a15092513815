#include "render/GlyphRaster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/BitmapFont.h"
#include "render/Extrusion.h"
#include "render/FontMBCS.h"
#include "render/GlyphLookup.h"
#include "render/Mapping.h"
#include "render/ScratchArena.h"

const BYTE kGlyphLayerTable[18][4] = {
    {0x04}, {0x04}, {0x42}, {0x66}, {0x46}, {0x47}, {0x04}, {0x47}, {0x47, 0x42},
    {0x47, 0x66}, {0x43}, {0x43, 0x25}, {0x43, 0x25, 0x04}, {0x82}, {0xC2}, {0x86}, {0xC6},
    {0x82, 0xF6}};

namespace {

GlyphCACHE g_cache;
// The cache keeps its own copy of the last band, so no later user of the
// scratch space can change what it redraws; a scratch request still drops it.
std::vector<BYTE> g_cacheBits;
std::int32_t g_cacheRowBytes = 0;
// The cache is valid while neither the arena nor NoteScratchRequest counted a
// request since it was filled.
std::uint32_t g_noteCount = 0;
std::uint32_t g_cacheGeneration = 0;
std::uint32_t g_cacheNotes = 0;
// What the cached bits were drawn for, beyond the code.
struct CacheKEY {
  const DeviceCONTEXT* dc = nullptr;
  GlyphSPEC spec;
  std::uint32_t effect = 0;
  std::int32_t geometry[6] = {};
  std::int32_t fine[2] = {};
  std::int32_t anchor = 0, anchorX = 0, anchorY = 0;
};
CacheKEY g_cacheKey;
// Set while a band is drawn for a glyph the cache may keep.
bool g_cacheCandidate = false;
// Columns converted beyond those that can reach the clip box, each side.
std::int32_t g_columnMargin = kGlyphColumnMargin;

// Band buffer when no scratch arena exists.
alignas(8) BYTE g_ownBand[kScratchBlockSize];

constexpr std::int32_t kMaxCachedBytes = 1 << 20;

std::int32_t RoundPx(std::int32_t v) { return static_cast<std::int32_t>((static_cast<std::int64_t>(v) + 128) >> 8); }
std::int32_t FloorPx(std::int32_t v) { return v >> 8; }
std::int32_t CeilPx(std::int32_t v) { return static_cast<std::int32_t>((static_cast<std::int64_t>(v) + 255) >> 8); }

std::uint32_t SlotColour(const DeviceCONTEXT* dc, int slot) { return dc->colourSlots[slot & 3]; }

bool LayerSkipped(const DeviceCONTEXT* dc, int kind, std::uint32_t colour) {
  return colour == kColourNone && kind != 7 && (dc->flags & kDevFlagDrawNoneLayers) == 0;
}

CacheKEY KeyOf(const DeviceCONTEXT* dc) {
  CacheKEY k;
  k.dc = dc;
  k.spec = dc->text;
  k.spec.flags = 0;
  k.effect = dc->effectKind;
  std::memcpy(k.geometry, dc->effectGeometry, sizeof k.geometry);
  k.fine[0] = dc->fineTextSize[0];
  k.fine[1] = dc->fineTextSize[1];
  k.anchor = dc->textAnchor;
  k.anchorX = dc->anchorOffsetX;
  k.anchorY = dc->anchorOffsetY;
  return k;
}

bool SameKey(const CacheKEY& a, const CacheKEY& b) {
  return a.dc == b.dc && std::memcmp(&a.spec, &b.spec, sizeof a.spec) == 0 && a.effect == b.effect &&
         std::memcmp(a.geometry, b.geometry, sizeof a.geometry) == 0 && a.fine[0] == b.fine[0] &&
         a.fine[1] == b.fine[1] && a.anchor == b.anchor && a.anchorX == b.anchorX &&
         a.anchorY == b.anchorY;
}

// The free scratch space as a band buffer.
struct BandBUFFER {
  BYTE* bits = nullptr;
  std::int64_t bytes = 0;
  void* head = nullptr;
  BandBUFFER() {
    const std::int64_t room = ScratchRoomSigned();
    if (ScratchNextFree() != nullptr && room >= 64) {
      head = AdvanceScratch(static_cast<std::uint32_t>(room));
      if (head != nullptr) {
        bits = static_cast<BYTE*>(head);
        bytes = room;
        return;
      }
    }
    bits = g_ownBand;
    bytes = sizeof g_ownBand;
  }
  ~BandBUFFER() {
    if (head != nullptr) RetreatScratch(head);
  }
  BandBUFFER(const BandBUFFER&) = delete;
  BandBUFFER& operator=(const BandBUFFER&) = delete;
};

// The rows glyph effects are built in, rowBytes wide: the caller's band when
// it has bits, else our own buffer; four bytes are kept spare.
struct EffectBAND {
  EffectBAND(const MonoBITMAP* band, std::int32_t rowBytes) {
    std::int64_t bytes = own.bytes;
    bits = own.bits;
    if (band != nullptr && band->bits != nullptr) {
      bits = band->bits;
      bytes = static_cast<std::int64_t>(band->height) * band->Stride();
    }
    rowsPerBand = (bytes - 4) / rowBytes;
  }
  BandBUFFER own;
  BYTE* bits = nullptr;
  std::int64_t rowsPerBand = 0;
};

void DrawBand(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t rows,
              std::int32_t rowBytes, BYTE* bits, std::uint32_t colour) {
  if (dc->DrawMonoBitmap == nullptr) return;
  MonoBITMAP bm;
  bm.width = width;
  bm.height = rows;
  bm.bytesPerRow = rowBytes;
  bm.bits = bits;
  dc->DrawMonoBitmap(dc, x, y, &bm, kRopCopy, colour);
}

void KeepBand(std::int32_t firstRow, std::int32_t endRow, std::int32_t rowBytes, const BYTE* bits) {
  g_cache.firstRow = firstRow;
  g_cache.endRow = endRow;
  if (!g_cacheCandidate) return;
  const std::int64_t n = static_cast<std::int64_t>(endRow - firstRow) * rowBytes;
  if (n <= 0 || n > kMaxCachedBytes) {
    g_cache.firstRow = g_cache.endRow = 0;
    return;
  }
  g_cacheBits.assign(bits, bits + n);
  g_cacheRowBytes = rowBytes;
}

// Glyph box and effect extents of the text state (dirty bit 0x02).
void ComputeGlyphBox(DeviceCONTEXT* dc) {
  std::int32_t ext[4] = {0, 0, 0, 0};
  dc->flags = static_cast<std::uint16_t>(dc->flags & ~kDevFlagGlyphLayers);
  const std::int32_t* m = dc->text.matrix;
  if (std::abs(m[0]) <= 0x10000 && std::abs(m[1]) <= 0x10000 && std::abs(m[2]) <= 0x10000 &&
      std::abs(m[3]) <= 0x10000) {
    dc->fineTextSize[0] = dc->fineTextSize[1] = 0;
  }
  const std::int64_t w1 = dc->effectGeometry[0], h1 = dc->effectGeometry[1];
  const std::int64_t dx = dc->effectGeometry[2], dy = dc->effectGeometry[3];
  const std::int64_t w2 = dc->effectGeometry[4], h2 = dc->effectGeometry[5];
  auto grow = [&](std::int64_t minX, std::int64_t minY, std::int64_t maxX, std::int64_t maxY) {
    ext[0] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(ext[0], minX), INT32_MIN / 2, 0));
    ext[1] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min<std::int64_t>(ext[1], minY), INT32_MIN / 2, 0));
    ext[2] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max<std::int64_t>(ext[2], maxX), 0, INT32_MAX / 2));
    ext[3] = static_cast<std::int32_t>(std::clamp<std::int64_t>(std::max<std::int64_t>(ext[3], maxY), 0, INT32_MAX / 2));
  };
  for (int i = 0; i < 4; ++i) {
    const int byte = (dc->effectKind >> (8 * i)) & 0xFF;
    if (byte == 0) break;
    const int kind = byte & 0x1F;
    if (kind <= 1) continue;
    if (kind >= 5 && kind <= 12) {
      grow(-w1 * 256 + std::min<std::int64_t>(dx, 0), -h1 * 256 + std::min<std::int64_t>(dy, 0),
           w1 * 256 + std::max<std::int64_t>(dx, 0), h1 * 256 + std::max<std::int64_t>(dy, 0));
      if (kind == 6 || kind == 7) dc->flags |= kDevFlagGlyphLayers;
    } else {
      const std::int64_t ex = (w1 + (kind >= 13 ? w2 : 0)) * 256;
      const std::int64_t ey = (h1 + (kind >= 13 ? h2 : 0)) * 256;
      grow(-ex, -ey, ex, ey);
    }
  }
  std::memcpy(dc->effectExtents, ext, sizeof ext);

  const std::int64_t w = dc->text.width, h = dc->text.height;
  const std::int64_t left = ((dc->textAnchor + 1) & 2) ? -2 * w : -w;
  const std::int64_t top = (dc->textAnchor == 2 || dc->textAnchor == 3) ? -2 * h : -h;
  std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
  const std::int64_t cx[4] = {left, left + 3 * w, left + 3 * w, left};
  const std::int64_t cy[4] = {top, top, top + 3 * h, top + 3 * h};
  for (int i = 0; i < 4; ++i) {
    const std::int64_t X = (cx[i] * m[0] + cy[i] * m[2]) >> 16;
    const std::int64_t Y = (cx[i] * m[1] + cy[i] * m[3]) >> 16;
    minX = std::min(minX, X);
    minY = std::min(minY, Y);
    maxX = std::max(maxX, X);
    maxY = std::max(maxY, Y);
  }
  auto c32 = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  dc->charBox.left = c32(minX - 1 + FloorPx(ext[0]) + dc->anchorOffsetX);
  dc->charBox.top = c32(minY - 1 + FloorPx(ext[1]) + dc->anchorOffsetY);
  dc->charBox.right = c32(maxX + 1 + CeilPx(ext[2]) + dc->anchorOffsetX);
  dc->charBox.bottom = c32(maxY + 1 + CeilPx(ext[3]) + dc->anchorOffsetY);
  dc->text.flags = static_cast<std::uint8_t>(dc->text.flags & ~kGlyphFlagBoxDirty);
}

void DecideSmallBitmap(DeviceCONTEXT* dc) {
  const int largest = LargestUnifontSize();
  const GlyphSPEC& t = dc->text;
  const bool fontOk = t.width < 7 || ((t.font >> 24) == 0x40 && ((t.font >> 20) & 15) <= 6);
  const bool small = largest > 0 && t.width <= largest && t.height <= largest &&
                     (t.flags & kGlyphFlagRotated) == 0 && dc->pointFilter == nullptr &&
                     dc->effectKind <= 1 && fontOk && (t.orientation & 0x40) == 0;
  std::uint8_t f = static_cast<std::uint8_t>(t.flags & ~(kGlyphFlagSmallBitmap | kGlyphFlagFontDirty));
  if (small) f |= kGlyphFlagSmallBitmap;
  dc->text.flags = f;
  InvalidateGlyphCache();
}

bool SmallBitmapTakes(DWORD code) {
  return (code >= 0x2000 && code <= 0x206F) || (code >= 0x20A0 && code <= 0x20FF) ||
         (code >= 0x3000 && code <= 0xDFFF) || (code >= 0xF900 && code <= 0xFFFF);
}

// The unifont size nearest to the wanted one, among the sizes up to the
// largest file open (the reader scales from the nearest file it has).
int NearestUnifontSize(int wanted) {
  static constexpr int kSizes[4] = {13, 16, 20, 24};
  const int largest = LargestUnifontSize();
  if (largest <= 0) return 0;
  int chosen = 0;
  for (int i = 0; i < 4 && kSizes[i] <= largest; ++i)
    if (i == 0 || (kSizes[i - 1] + kSizes[i]) / 2 <= wanted) chosen = kSizes[i];
  return chosen != 0 ? chosen : largest;
}

BYTE g_unifontGlyph[24 * 3];

// The bitmap glyph of a two-byte font code from the unifont file nearest the
// wanted size, or null; *size is that file's size (0 when none is open) and
// stays so when its glyph is blank, which is answered as null too.
const BYTE* UnifontGlyphOf(DWORD fontCode, int wanted, int* size) {
  const int lead = static_cast<int>(fontCode >> 8), trail = static_cast<int>(fontCode & 0xFF);
  const int index = (lead - 128) * 223 + trail - 128 - (lead >= 0x88 ? 669 : 0);
  *size = NearestUnifontSize(wanted);
  const BYTE* g = *size > 0 && index >= 0 ? GetUnifontGlyph(index, *size) : nullptr;
  if (g == nullptr) {
    *size = 0;
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(*size) * ((*size + 7) / 8);
  return std::all_of(g, g + bytes, [](BYTE b) { return b == 0; }) ? nullptr : g;
}

// The ink box of a bitmap glyph (sourceSize square) as it is drawn: scaled
// to width x height and turned by `turn` quarter turns. False when it has no
// ink or is too large to look at whole.
bool ScaledInkBox(const BYTE* bits, int sourceSize, std::int32_t width, std::int32_t height, int turn, RECT* ink) {
  constexpr std::int32_t kLargest = 1024;
  if (bits == nullptr || sourceSize <= 0 || width <= 0 || height <= 0 || width > kLargest || height > kLargest)
    return false;
  const std::int32_t rowBytes = (width + 7) / 8;
  std::vector<BYTE> scaled(static_cast<std::size_t>(rowBytes) * height);
  if (ScaleGlyphBits(scaled.data(), bits, sourceSize, sourceSize, (sourceSize + 7) / 8, width, height, rowBytes, 0,
                     height, turn & 3) <= 0)
    return false;
  *ink = RECT{width, height, -1, -1};
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      if (scaled[static_cast<std::size_t>(y) * rowBytes + (x >> 3)] & (0x80 >> (x & 7))) {
        ink->left = std::min(ink->left, x);
        ink->top = std::min(ink->top, y);
        ink->right = std::max(ink->right, x);
        ink->bottom = std::max(ink->bottom, y);
      }
  return ink->right >= 0;
}

// The missing-glyph box: a square outline inside a square glyph, scaled to
// the character's cell like the bitmap glyphs.
constexpr int kMissingGlyphSize = 16;

const BYTE* MissingGlyphBox() {
  static BYTE box[kMissingGlyphSize * 2];
  static bool made = false;
  if (!made) {
    constexpr int kFirst = 2, kLast = kMissingGlyphSize - 3;
    for (int y = kFirst; y <= kLast; ++y)
      for (int x = kFirst; x <= kLast; ++x)
        if (y == kFirst || y == kLast || x == kFirst || x == kLast)
          box[y * 2 + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
    made = true;
  }
  return box;
}

}  // namespace

bool MeantBlank(DWORD code) {
  return (code >= 0x80 && code <= 0xA0) || code == 0xAD || code == 0x034F || code == 0x061C || code == 0x115F || code == 0x1160 ||
         (code >= 0x180B && code <= 0x180E) || (code >= 0x2000 && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202F) || (code >= 0x205F && code <= 0x206F) || code == 0x2800 ||
         code == 0x3000 || code == 0x3164 || (code >= 0xFE00 && code <= 0xFE0F) || code == 0xFEFF ||
         code == 0xFFA0 || (code >= 0xFFF9 && code <= 0xFFFB);
}

namespace {

// The private-use area: a title's own characters, which only a font of its
// own can show (a reader who sees a box there takes it for damage).
bool PrivateUse(DWORD code) { return code >= 0xE000 && code <= 0xF8FF; }

// Codes that stand for a character of their own: not the second half of a
// surrogate pair (the first half shows the pair's box), nor a character
// meant to show nothing.
bool ShowsMissingGlyph(DWORD code) {
  return code >= 0x100 && !MeantBlank(code) && !(code >= 0xDC00 && code <= 0xDFFF) && !PrivateUse(code);
}

// Runs a glyph through the device's point filters: its 24.8 device points
// (relative to ref) go back to logical units, through the filters, and to
// 24.8 device units again; the placement box is that of the result. A filter
// that needs more points hands back a new block (points, then kinds) that
// the caller frees.
int FilterGlyphPoints(DeviceCONTEXT* dc, POINT ref, POINT** points, BYTE** kinds, int count,
                      POINT placement[6]) {
  auto back = [](std::int64_t v, std::int64_t vOrg, std::int64_t wExt, std::int64_t vExt, std::int64_t wOrg) {
    if (vExt == 0) return wOrg;
    const std::int64_t n = (v - vOrg * 256) * wExt;
    const std::int64_t d = vExt * 256;
    const std::int64_t q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
    return q + wOrg;
  };
  POINT* p = *points;
  for (int i = 0; i < count; ++i) {
    const std::int64_t ax = static_cast<std::int64_t>(ref.x) * 256 + p[i].x;
    const std::int64_t ay = static_cast<std::int64_t>(ref.y) * 256 + p[i].y;
    p[i].x = static_cast<LONG>(std::clamp<std::int64_t>(
        back(ax, static_cast<std::int64_t>(dc->viewportOrgX) + dc->originX, dc->windowExtX, dc->viewportExtX, dc->windowOrgX),
        INT32_MIN, INT32_MAX));
    p[i].y = static_cast<LONG>(std::clamp<std::int64_t>(
        back(ay, static_cast<std::int64_t>(dc->viewportOrgY) + dc->originY, dc->windowExtY, dc->viewportExtY, dc->windowOrgY),
        INT32_MIN, INT32_MAX));
  }
  std::uint8_t* k = *kinds;
  const std::int32_t n = ApplyPointFilters(dc->pointFilter, points, &k, count, 1, 1);
  *kinds = k;
  if (n <= 0) return 0;
  dc->LPtoDPFixed(*points, n);
  RECT box;
  GetPointsBounds(&box, *points, n);
  placement[0] = POINT{box.left, box.top};
  placement[1] = POINT{box.right, box.bottom};
  return n;
}

}  // namespace

const GlyphCACHE& TheGlyphCache() { return g_cache; }

bool GlyphDrawnFromBitmap(DeviceCONTEXT* dc, DWORD code) {
  code &= 0xFFFF;
  if (dc->text.flags & kGlyphFlagFontDirty) DecideSmallBitmap(dc);
  if ((dc->text.flags & kGlyphFlagSmallBitmap) == 0 || !SmallBitmapTakes(code)) return false;
  // A character without a code of the bitmap files has only its outline,
  // whatever the size; a blank bitmap glyph gives way to the outline.
  const DWORD fontCode = CharToFontCode(code);
  int size = 0;
  return fontCode >= 0x8000 && fontCode <= 0xFFFF &&
         UnifontGlyphOf(fontCode, (dc->text.width + dc->text.height) / 2, &size) != nullptr;
}

bool BitmapGlyphInkAcross(DeviceCONTEXT* dc, DWORD code, std::int32_t* left, std::int32_t* right) {
  if (!GlyphDrawnFromBitmap(dc, code)) return false;
  int size = 0;
  const BYTE* bits = UnifontGlyphOf(CharToFontCode(code & 0xFFFF), (dc->text.width + dc->text.height) / 2, &size);
  RECT ink;
  if (bits == nullptr || !ScaledInkBox(bits, size, dc->text.width, dc->text.height, 0, &ink)) return false;
  *left = ink.left;
  *right = ink.right;
  return true;
}

const BYTE* MissingGlyphFor(DWORD code, int* size) {
  if (!ShowsMissingGlyph(code)) return nullptr;
  *size = kMissingGlyphSize;
  return MissingGlyphBox();
}

void SetGlyphColumnMargin(std::int32_t pixels) { g_columnMargin = std::max(pixels, 0); }

void InvalidateGlyphCache() { g_cache.code = 0xFFFFFFFFu; }

void NoteScratchRequest() { ++g_noteCount; }

void ResetGlyphRaster() {
  g_cache = GlyphCACHE{};
  g_cacheBits.clear();
  g_cacheRowBytes = 0;
  g_cacheCandidate = false;
  g_cacheKey = CacheKEY{};
}

int GetTextEffectFlags(int kind) {
  if (kind < 0 || kind > 17) return 0;
  int f = kind == 6 ? 2 : 0;
  for (BYTE b : kGlyphLayerTable[kind]) {
    if (b == 0) break;
    if (b & 0x40) f |= 1;
    if (b & 0x01) f |= 2;
    if (b & 0x80) f |= 4;
  }
  return f;
}

int SetupEffectLayers(const DeviceCONTEXT* dc, GlyphLAYER* layers, int kind, int colourSlot, int layerIndex) {
  int n = 0;
  if (kind >= 0 && kind <= 17) {
    const std::int32_t w1 = dc->effectGeometry[0], h1 = dc->effectGeometry[1];
    const std::int32_t w2 = dc->effectGeometry[4], h2 = dc->effectGeometry[5];
    for (BYTE b : kGlyphLayerTable[kind]) {
      if (b == 0) break;
      GlyphLAYER& l = layers[n++];
      l.flags = b & 0x37;
      l.offsetX = (b & 0x01) ? dc->effectGeometry[2] : 0;
      l.offsetY = (b & 0x01) ? dc->effectGeometry[3] : 0;
      switch (b >> 6) {
        case 1:
          if (kind == 5 && colourSlot == 1) {
            l.penWidth = l.penHeight = 1;
          } else {
            l.penWidth = 2 * w1 + 1;
            l.penHeight = 2 * h1 + 1;
          }
          break;
        case 2: l.penWidth = 2 * w2 + w1; l.penHeight = 2 * h2 + h1; break;
        case 3: l.penWidth = 2 * w2 - w1; l.penHeight = 2 * h2 - h1; break;
        default: l.penWidth = l.penHeight = 0; break;
      }
      l.penWidth = std::max(l.penWidth, 0);
      l.penHeight = std::max(l.penHeight, 0);
    }
  }
  if (n > 0 && layerIndex > 0 && kind == 1) {
    layers[0].flags |= kLayerPen;
    layers[0].penWidth = layers[0].penHeight = 1;
  }
  layers[n].flags = -1;
  return n;
}

void GlyphDrawEffects(DeviceCONTEXT* dc, const MonoBITMAP* band, std::uint32_t effectWord,
                      const POINT* points, const BYTE* kinds, std::int32_t count, std::int32_t width,
                      std::int32_t height, std::int32_t firstRow, std::int32_t x, std::int32_t y,
                      std::uint32_t fillFlags) {
  if (width <= 0 || height <= 0) return;
  const std::int32_t fullRowBytes = (width + 7) / 8;
  // Only the columns that can reach the clip box are converted: those of the
  // box itself, moved back by any layer offset, with a margin.
  std::int32_t firstByte = 0, rowBytes = fullRowBytes;
  {
    RECT vis;
    dc->GetClipBox(&vis, 0);
    const std::int64_t reach = g_columnMargin + CeilPx(static_cast<std::int32_t>(std::min<std::int64_t>(
                                                    std::llabs(dc->effectGeometry[2]), INT32_MAX / 2)));
    const std::int64_t lo = std::max<std::int64_t>((static_cast<std::int64_t>(vis.left) - x - reach) >> 3, 0);
    const std::int64_t hi =
        std::min<std::int64_t>((static_cast<std::int64_t>(vis.right) - x + reach) >> 3, fullRowBytes - 1);
    if (hi < lo) return;
    if (hi - lo + 1 < fullRowBytes) {
      firstByte = static_cast<std::int32_t>(lo);
      rowBytes = static_cast<std::int32_t>(hi - lo + 1);
      // The cache keeps whole rows only.
      g_cacheCandidate = false;
    }
  }
  const std::int32_t bandX = x + firstByte * 8;
  const std::int32_t bandWidth = std::min(width - firstByte * 8, rowBytes * 8);
  const EffectBAND work(band, rowBytes);
  BYTE* const bits = work.bits;
  const std::int64_t rowsPerBand = work.rowsPerBand;
  if (rowsPerBand <= 0) return;
  const std::int32_t rdx = RoundPx(dc->effectGeometry[2]), rdy = RoundPx(dc->effectGeometry[3]);

  for (int i = 0; i < 4; ++i) {
    const int byte = (effectWord >> (8 * i)) & 0xFF;
    if (byte == 0) break;
    const int kind = byte & 0x1F, slot = byte >> 5;
    const std::uint32_t colour = SlotColour(dc, slot);
    if (LayerSkipped(dc, kind, colour)) continue;
    std::int64_t bandRows = rowsPerBand;
    if (count > 0 && kind < 5) bandRows = std::min<std::int64_t>(bandRows, 455);
    GlyphLAYER layers[5];
    SetupEffectLayers(dc, layers, kind > 17 ? 0 : kind, slot, i);

    // Extrusion: each copy sweeps one step of the offset, drawn far to near.
    std::int32_t steps = 0;
    std::int32_t running[4] = {}, increments[4] = {};
    bool kcmy = false;
    const std::int64_t dx = dc->effectGeometry[2], dy = dc->effectGeometry[3];
    if (kind == 7) {
      steps = DrawColorSteps(dc, colour, SlotColour(dc, slot + 1), static_cast<std::int32_t>(dx),
                             static_cast<std::int32_t>(dy), running, increments);
      if (steps < 0) {
        steps = -steps;
        kcmy = true;
      }
      if (steps > 0) {
        const std::int64_t l = std::max(std::llabs(dx), std::llabs(dy));
        const std::int64_t s = ((l + (steps + 1) * 256 - 1) / ((steps + 1) * 256)) * 256;
        if (l > 0) {
          layers[0].offsetX = static_cast<std::int32_t>(dx * s / l);
          layers[0].offsetY = static_cast<std::int32_t>(dy * s / l);
        }
      }
    }

    const bool upward = kind == 7 && steps > 0 && dy < 0;
    // A driver device is told around the stepped colours of an extrusion.
    if (kind == 7 && steps > 0) DriverColourSteps(dc, -256);
    std::vector<std::int32_t> bandStarts;
    for (std::int64_t row = firstRow; row < height; row += bandRows) bandStarts.push_back(static_cast<std::int32_t>(row));
    if (upward) std::reverse(bandStarts.begin(), bandStarts.end());
    for (std::int32_t row : bandStarts) {
      const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(bandRows, height - row));
      std::memset(bits, 0, static_cast<std::size_t>(n) * rowBytes);
      RasterizeOutlineColumns(bits, rowBytes, row, row + n, firstByte, fullRowBytes, points, kinds, count,
                              static_cast<int>(fillFlags), layers);
      if (kind == 7 && steps > 0) {
        std::int32_t sums[4];
        std::memcpy(sums, running, sizeof sums);
        for (std::int32_t k = steps; k >= 0; --k) {
          std::uint32_t c = 0;
          for (int ch = 0; ch < 4; ++ch) {
            const std::int32_t v = std::clamp(sums[ch] / steps, 0, kcmy ? 127 : 255);
            c |= static_cast<std::uint32_t>(v) << (kcmy ? 7 * ch : 8 * ch);
            sums[ch] += increments[ch];
          }
          if (kcmy) c |= 0x80000000u;
          const std::int32_t ox = static_cast<std::int32_t>((dx * k / (steps + 1) + 128) >> 8);
          const std::int32_t oy = static_cast<std::int32_t>((dy * k / (steps + 1) + 128) >> 8);
          DrawBand(dc, bandX + ox, y + row + oy, bandWidth, n, rowBytes, bits, c);
        }
      } else if (kind == 6) {
        DrawBand(dc, bandX + rdx, y + row + rdy, bandWidth, n, rowBytes, bits, colour);
      } else {
        DrawBand(dc, bandX, y + row, bandWidth, n, rowBytes, bits, colour);
      }
      KeepBand(row, row + n, rowBytes, bits);
    }
    if (kind == 7 && steps > 0) DriverColourSteps(dc, -255);
  }
}

void GlyphDrawBitmap(DeviceCONTEXT* dc, const MonoBITMAP* band, std::uint32_t effectWord,
                     const BYTE* glyphBits, std::int32_t width, std::int32_t height,
                     std::int32_t firstRow, std::int32_t x, std::int32_t y, std::int32_t sourceSize,
                     std::int32_t targetWidth, std::int32_t targetHeight, std::int32_t turn) {
  if (glyphBits == nullptr || width <= 0 || height <= 0 || sourceSize <= 0) return;
  const std::int32_t rowBytes = (width + 7) / 8;
  const EffectBAND work(band, rowBytes);
  BYTE* const bits = work.bits;
  const std::int64_t rowsPerBand = work.rowsPerBand;
  if (rowsPerBand <= 0) return;
  const std::int32_t rdx = RoundPx(dc->effectGeometry[2]), rdy = RoundPx(dc->effectGeometry[3]);
  const int inStride = (sourceSize + 7) / 8;
  for (int i = 0; i < 4; ++i) {
    const int byte = (effectWord >> (8 * i)) & 0xFF;
    if (byte == 0) break;
    const int kind = byte & 0x1F;
    const std::uint32_t colour = SlotColour(dc, byte >> 5);
    if (LayerSkipped(dc, kind, colour)) continue;
    for (std::int64_t row = firstRow; row < height; row += rowsPerBand) {
      const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(rowsPerBand, height - row));
      std::memset(bits, 0, static_cast<std::size_t>(n) * rowBytes);
      const int got = ScaleGlyphBits(bits, glyphBits, sourceSize, sourceSize, inStride, targetWidth,
                                      targetHeight, rowBytes, static_cast<int>(row), n, turn & 3);
      if (got <= 0) break;
      const std::int32_t ox = kind == 6 ? rdx : 0, oy = kind == 6 ? rdy : 0;
      DrawBand(dc, x + ox, y + static_cast<std::int32_t>(row) + oy, width, got, rowBytes, bits, colour);
      KeepBand(static_cast<std::int32_t>(row), static_cast<std::int32_t>(row) + got, rowBytes, bits);
    }
  }
}

void GlyphDrawChar(DeviceCONTEXT* dc, std::int32_t x, std::int32_t y, std::uint32_t rawCode) {
  DWORD code = rawCode & 0xFFFF;
  // 1. Spaces and the other characters meant to show nothing draw nothing
  // and change nothing (the bitmap fonts hold pictures of some of the
  // format characters, dotted boxes naming them, which are no text).
  if (code == 0x20 || MeantBlank(code)) return;
  // 2. Ideograph variants.
  if (code >= 0x4E00 && code <= 0x9FA5 && (dc->text.variant & 0xF0) != 0)
    code = MapCJKVariant(code, dc->text.variant & 0xF0, nullptr, 0) & 0xFFFF;

  // 3. The reference point in device pixels.
  POINT ref{x, y};
  if (BeginDraw(dc) && dc->transformState != 0 && dc->mappingActive) TransformPoints(&ref, dc->world, 1);
  dc->LPtoDP(&ref, 1);
  // The cache keeps its band's place against this point: the anchor corner
  // and the fallback's adjustments move ref below, the same way every time.
  const POINT refPoint = ref;

  // 4. Nothing shows in the plain effect without a colour.
  if (dc->effectKind == 1 && dc->colourSlots[0] == kColourNone && (dc->flags & kDevFlagDrawNoneLayers) == 0) {
    EndDraw(dc);
    return;
  }
  const std::uint8_t stateFlags = dc->text.flags;
  // 5. and 6. Lazy recomputations of the text state.
  if (dc->text.flags & kGlyphFlagBoxDirty) ComputeGlyphBox(dc);
  if (dc->text.flags & kGlyphFlagFontDirty) DecideSmallBitmap(dc);

  // 7. Visible box, widened where a shadow or extrusion reaches in.
  RECT vis;
  dc->GetClipBox(&vis, 0);
  const std::int32_t edx = dc->effectGeometry[2], edy = dc->effectGeometry[3];
  if (dc->flags & kDevFlagGlyphLayers) {
    if (edx < 0) vis.right += CeilPx(-edx);
    else vis.left -= CeilPx(edx);
    if (edy < 0) vis.bottom += CeilPx(-edy);
    else vis.top -= CeilPx(edy);
  }

  // 8. The text hook draws characters of installed faces itself.
  if (dc->textHook != nullptr) {
    DcTextSTATE state;
    state.spec = dc->text;
    state.anchor = dc->textAnchor;
    state.effectKind = dc->effectKind;
    state.colour = dc->colourSlots[0];
    if (dc->pointFilter != nullptr) {
      dc->textHook->Flush();
    } else {
      const RECT& b = dc->charBox;
      const bool outside = ref.x + b.right < vis.left || ref.x + b.left > vis.right ||
                           ref.y + b.bottom < vis.top || ref.y + b.top > vis.bottom;
      if (outside) {
        EndDraw(dc);
        dc->textHook->DrawChar(ref.x, ref.y, &state, 0, stateFlags);
        return;
      }
      if (dc->textHook->DrawChar(ref.x, ref.y, &state, code, stateFlags) != 0) {
        EndDraw(dc);
        return;
      }
      dc->textHook->Flush();
    }
  }

  // 9. The one-glyph cache.
  const bool filtered = dc->pointFilter != nullptr && dc->mappingActive;
  if (g_cache.code == code && g_cacheGeneration == ScratchGeneration() && g_cacheNotes == g_noteCount && dc->effectKind < 256 &&
      !filtered && SameKey(g_cacheKey, KeyOf(dc)) && !g_cacheBits.empty()) {
    const std::int32_t bx = refPoint.x + g_cache.offsetX, by = refPoint.y + g_cache.offsetY;
    const std::int32_t visFirst = std::max(vis.top - by, 0);
    const std::int32_t visEnd = std::min(vis.bottom - by + 1, g_cache.height);
    if (visEnd <= visFirst) {
      EndDraw(dc);
      return;
    }
    if (g_cache.firstRow <= visFirst && g_cache.endRow >= visEnd) {
      const int kind = dc->effectKind & 0x1F;
      const std::uint32_t colour = SlotColour(dc, (dc->effectKind & 0xFF) >> 5);
      if (!LayerSkipped(dc, kind, colour)) {
        const std::int32_t ox = kind == 6 ? RoundPx(edx) : 0, oy = kind == 6 ? RoundPx(edy) : 0;
        DrawBand(dc, bx + ox, by + g_cache.firstRow + oy, g_cache.width, g_cache.endRow - g_cache.firstRow,
                 g_cacheRowBytes, g_cacheBits.data(), colour);
      }
      EndDraw(dc);
      return;
    }
  }
  InvalidateGlyphCache();

  // 10. The outline.
  POINT* points = GlyphPointBuffer();
  BYTE* kinds = GlyphKindBuffer();
  POINT placement[6] = {};
  BYTE fillFlags = 0;
  int count = 0;
  const DWORD fontCode = code >= 0x100 ? CharToFontCode(code) : 0;
  if (!GlyphDrawnFromBitmap(dc, code)) {
    count = RenderGlyph(points, kinds, code, &dc->text, placement, &fillFlags, dc->fineTextSize[0],
                        dc->fineTextSize[1]);
  }
  POINT* filteredBlock = nullptr;
  std::int32_t bx, by, bw, bh;
  const BYTE* glyphBits = nullptr;
  int sourceSize = 0, turn = 0;
  if (count > 0) {
    const POINT corner = placement[2 + (dc->textAnchor & 3)];
    ref.x += dc->anchorOffsetX - RoundPx(corner.x);
    ref.y += dc->anchorOffsetY - RoundPx(corner.y);
    if (filtered) {
      count = FilterGlyphPoints(dc, ref, &points, &kinds, count, placement);
      filteredBlock = points != GlyphPointBuffer() ? points : nullptr;
      ref = POINT{0, 0};
      if (count <= 0) {
        std::free(filteredBlock);
        EndDraw(dc);
        return;
      }
    }
    std::int32_t minX = placement[0].x + dc->effectExtents[0];
    std::int32_t minY = placement[0].y + dc->effectExtents[1];
    std::int32_t maxX = placement[1].x + dc->effectExtents[2];
    std::int32_t maxY = placement[1].y + dc->effectExtents[3];
    bx = ref.x + FloorPx(minX);
    by = ref.y + FloorPx(minY);
    bw = RoundPx(maxX) - FloorPx(minX) + 1;
    bh = RoundPx(maxY) - FloorPx(minY) + 1;
    const std::int32_t sx = FloorPx(minX) * 256, sy = FloorPx(minY) * 256;
    for (int i = 0; i < count; ++i) {
      points[i].x -= sx;
      points[i].y -= sy;
    }
  } else {
    // 11. Bitmap fallback from the unifont files; a character that no font
    // has (no outline, no code of the bitmap files) shows the missing-glyph
    // box in its cell, so that the reader sees that something stands there.
    const DWORD fc = fontCode;
    const std::int32_t w0 = dc->text.width, h0 = dc->text.height;
    const BYTE* box = fc > 0xFFFF ? MissingGlyphFor(code, &sourceSize) : nullptr;
    bool missing = box != nullptr;
    if (box != nullptr) {
      glyphBits = box;
    } else {
      if (LargestUnifontSize() == 0 || code < 0x100) {
        EndDraw(dc);
        return;
      }
      if (fc == CharToFontCode(0x3000) || fc > 0xFFFF || fc < 0x8000) {
        EndDraw(dc);
        return;
      }
      const BYTE* g = UnifontGlyphOf(fc, (w0 + h0) / 2, &sourceSize);
      if (g != nullptr) {
        std::memcpy(g_unifontGlyph, g, static_cast<std::size_t>(sourceSize) * ((sourceSize + 7) / 8));
        glyphBits = g_unifontGlyph;
      } else if (sourceSize > 0) {
        // A blank bitmap where no outline drew either: the character is one
        // that no font has, and shows the missing-glyph box unless it is
        // meant to show nothing.
        glyphBits = MissingGlyphFor(code, &sourceSize);
        missing = true;
      }
      if (glyphBits == nullptr) {
        EndDraw(dc);
        return;
      }
    }
    vis.left += FloorPx(dc->effectExtents[0]);
    vis.top += FloorPx(dc->effectExtents[1]);
    vis.right += CeilPx(dc->effectExtents[2]);
    vis.bottom += CeilPx(dc->effectExtents[3]);
    const int matrixQuadrant = (dc->text.flags & kGlyphFlagQuadrantMask) >> kGlyphQuadrantShift;
    int q = matrixQuadrant;
    std::int64_t w = w0, h = h0;
    std::int32_t adj[2];
    if (GetPunctuationAdjust(code, &dc->text, adj) != 0) {
      q = (q + 3) & 3;
      std::swap(w, h);
    }
    // The cell as the text lays it out; the adjustment below moves the
    // glyph within it.
    const POINT cell = ref;
    const std::int64_t ax = adj[0];
    const std::int64_t ay = dc->dpiX != 0 ? static_cast<std::int64_t>(adj[1]) * dc->dpiY / dc->dpiX : adj[1];
    const std::int64_t axY = dc->dpiX != 0 ? ax * dc->dpiY / dc->dpiX : ax;
    switch (((dc->text.orientation >> 4) + q) & 3) {
      case 0: ref.x += static_cast<std::int32_t>(w * ax >> 16); ref.y += static_cast<std::int32_t>(h * ay >> 16); break;
      case 1: ref.x += static_cast<std::int32_t>(w * adj[1] >> 16); ref.y -= static_cast<std::int32_t>(h * axY >> 16); break;
      case 2: ref.x -= static_cast<std::int32_t>(w * ax >> 16); ref.y -= static_cast<std::int32_t>(h * ay >> 16); break;
      default: ref.x -= static_cast<std::int32_t>(w * adj[1] >> 16); ref.y += static_cast<std::int32_t>(h * axY >> 16); break;
    }
    const std::int32_t* m = dc->text.matrix;
    std::int64_t tw = w * std::max(std::abs(m[0]), std::abs(m[1])) >> 16;
    std::int64_t th = h * std::max(std::abs(m[2]), std::abs(m[3])) >> 16;
    if (q & 1) std::swap(tw, th);
    bw = static_cast<std::int32_t>(std::min<std::int64_t>(tw, 1 << 16));
    bh = static_cast<std::int32_t>(std::min<std::int64_t>(th, 1 << 16));
    // The glyph moved within its cell (small kana and stops in a column)
    // keeps its ink inside the cell: the bitmaps put it close to the cell's
    // edges, which the adjustment would carry it past at some sizes.
    // The missing-glyph box stands in the cell itself, whatever class the
    // table of marks gives its code.
    RECT ink;
    if (missing) {
      ref = cell;
    } else if (ScaledInkBox(glyphBits, sourceSize, bw, bh, q, &ink)) {
      ref.x = cell.x + std::clamp(ref.x - cell.x, -ink.left, bw - 1 - ink.right);
      ref.y = cell.y + std::clamp(ref.y - cell.y, -ink.top, bh - 1 - ink.bottom);
    }
    bx = ref.x;
    by = ref.y;
    // The anchor names a corner of the character's cell as the text runs;
    // only a turned text matrix moves it to another corner of the device.
    // Punctuation turned within its cell (a bracket in a vertical column)
    // keeps the cell where it is, as the outline path places it.
    const int a = (dc->textAnchor - matrixQuadrant) & 3;
    if (a == 1 || a == 2) bx -= bw - 1;
    if (a == 2 || a == 3) by -= bh - 1;
    turn = q;
    // The missing-glyph box is a square no wider than the character's
    // advance, at the start of its cell along the text and in the middle
    // across it: a character that takes half an em shows it in that half,
    // not over the character after it.
    if (missing) {
      const bool column = (dc->text.orientation & 1) != 0;
      const std::int32_t along = column ? bh : bw, across = column ? bw : bh;
      const std::int32_t side =
          std::max(1, std::min({along, across, static_cast<std::int32_t>(GetCharAdvance(code, &dc->text))}));
      if (column) {
        bx += (across - side) / 2;
        if (a == 2 || a == 3) by += bh - side;
      } else {
        by += (across - side) / 2;
        if (a == 1 || a == 2) bx += bw - side;
      }
      bw = bh = side;
    }
  }

  // 12. Draw what is visible.
  if (bw < 1 || bh < 1 || bx > vis.right || by > vis.bottom || bx + bw - 1 < vis.left ||
      by + bh - 1 < vis.top) {
    std::free(filteredBlock);
    EndDraw(dc);
    return;
  }
  const std::int32_t height = std::min(bh, vis.bottom - by + 1);
  const std::int32_t firstRow = std::max(vis.top - by - 2, 0);
  g_cache.firstRow = g_cache.endRow = 0;
  g_cacheCandidate = dc->effectKind < 256 && (dc->effectKind & 0x1F) != 7 && !filtered;
  if (count > 0) {
    dc->DrawGlyphEffects(nullptr, dc->effectKind, points, kinds, count, bw, height, firstRow, bx, by, fillFlags);
  } else {
    dc->DrawGlyphBitmap(nullptr, dc->effectKind, glyphBits, bw, height, firstRow, bx, by, sourceSize, bw, bh, turn);
  }

  // 13. A plain glyph stays in the cache.
  if (g_cacheCandidate && g_cache.firstRow < g_cache.endRow) {
    g_cache.code = code;
    g_cache.offsetX = bx - refPoint.x;
    g_cache.offsetY = by - refPoint.y;
    g_cache.width = bw;
    g_cache.height = height;
    g_cacheKey = KeyOf(dc);
    g_cacheGeneration = ScratchGeneration();
    g_cacheNotes = g_noteCount;
  }
  g_cacheCandidate = false;
  std::free(filteredBlock);
  EndDraw(dc);
}

int RenderGlyphBitmap(MonoBITMAP* bitmap, POINT* origin, int bufferSize, DWORD code, const GlyphSPEC* spec) {
  bitmap->width = bitmap->height = 0;
  POINT* points = GlyphPointBuffer();
  BYTE* kinds = GlyphKindBuffer();
  POINT placement[6] = {};
  BYTE fillFlags = 0;
  const int count = RenderGlyph(points, kinds, code, spec, placement, &fillFlags, 0, 0);
  if (count <= 0 || bitmap->bits == nullptr) return 0;
  const std::int32_t minX = FloorPx(placement[0].x), minY = FloorPx(placement[0].y);
  const std::int32_t width = RoundPx(placement[1].x) - minX + 1;
  std::int32_t height = RoundPx(placement[1].y) - minY + 1;
  if (width <= 0 || height <= 0) return 0;
  const std::int32_t rowBytes = (width + 7) / 8;
  height = static_cast<std::int32_t>(std::min<std::int64_t>(height, std::max(bufferSize - 8, 0) / rowBytes));
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bytesPerRow = 0;
  if (height <= 0) return 0;
  if (origin != nullptr) {
    origin->x = minX - RoundPx(placement[2].x);
    origin->y = minY - RoundPx(placement[2].y);
  }
  for (int i = 0; i < count; ++i) {
    points[i].x -= minX * 256;
    points[i].y -= minY * 256;
  }
  std::memset(bitmap->bits, 0, static_cast<std::size_t>(height) * rowBytes);
  GlyphLAYER layers[2];
  layers[0].flags = kLayerFill;
  layers[1].flags = -1;
  RasterizeOutline(bitmap->bits, rowBytes, 0, height, points, kinds, count, fillFlags, layers);
  return height;
}

int RenderGlyphBitmapAtHeight(MonoBITMAP* bitmap, POINT* origin, int bufferSize, DWORD code, int height) {
  GlyphSPEC spec;
  spec.width = spec.height = std::max(height, 1);
  spec.font = 0;
  spec.westernFont = kNoFontId;
  return RenderGlyphBitmap(bitmap, origin, bufferSize, code, &spec);
}
