// Bounded reading of metafile bytes (see the header).
#include "media/metafile/MetaBits.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/gdi/Gdi.h"

namespace {
// The largest width or height ReadPackedDIB takes. At 32 bits a pixel a row is then at most 131072
// bytes and a whole bitmap 2^32, so the 64-bit size products there cannot overflow.
constexpr std::int64_t kMaxSide = 1 << 15;
}

bool MetaBrushPaints(UINT style) { return style != BS_NULL; }

bool MetaPenPaints(UINT style) { return (style & PS_STYLE_MASK) != PS_NULL; }

LOGBRUSH MetaMaskBrush(const LOGBRUSH& brush) {
  if (!MetaBrushPaints(brush.lbStyle)) return LOGBRUSH{BS_NULL, 0, 0};
  // A hatch index past HS_DIAGCROSS falls through to solid black, matching ValueBrush, which draws
  // such a brush solid in the picture.
  if (brush.lbStyle == BS_HATCHED && brush.lbHatch <= HS_DIAGCROSS) return LOGBRUSH{BS_HATCHED, 0, brush.lbHatch};
  return LOGBRUSH{BS_SOLID, 0, 0};
}

LOGBRUSH ValueBrush(const LOGBRUSH& recorded, bool black) {
  LOGBRUSH lb = recorded;
  // The hatch index is tested whatever the style, so a hatched brush with an index out of range
  // turns solid in its own colour, while a hollow one stays hollow.
  if ((lb.lbStyle != BS_NULL && lb.lbStyle != BS_HATCHED) || lb.lbHatch > HS_DIAGCROSS)
    lb = LOGBRUSH{lb.lbStyle == BS_NULL ? UINT{BS_NULL} : UINT{BS_SOLID}, lb.lbColor, 0};
  return black ? MetaMaskBrush(lb) : lb;
}

HGDIOBJ MetaMaskStockObject(int index) {
  HGDIOBJ object = GetStockObject(index);
  if (!object) return nullptr;
  switch (GetObjectType(object)) {
    case OBJ_BRUSH: {
      LOGBRUSH lb{};
      GetObjectA(object, sizeof lb, &lb);
      // The replacement is a stock object too, so there is nothing to delete.
      return GetStockObject(MetaBrushPaints(lb.lbStyle) ? BLACK_BRUSH : NULL_BRUSH);
    }
    case OBJ_PEN: {
      LOGPEN lp{};
      GetObjectA(object, sizeof lp, &lp);
      return GetStockObject(MetaPenPaints(lp.lopnStyle) ? BLACK_PEN : NULL_PEN);
    }
    default:
      return object;
  }
}

int MetaMaskRop2(int mode) {
  // With the mask's black pen, R2_NOTCOPYPEN or R2_WHITE would paint white and leave a hole in the
  // mask where the picture paints.
  return mode == R2_BLACK || mode == R2_NOTCOPYPEN || mode == R2_COPYPEN || mode == R2_WHITE ? R2_COPYPEN : mode;
}

namespace {
// The edges, first and last, of a run of `extent` from `at` whichever way it
// runs.
std::pair<LONG, LONG> Edges(LONG at, LONG extent) {
  // Summed in 64 bits, as a 32-bit sum could overflow. A run of -30 from 100 gives the edges 70
  // and 100.
  const std::int64_t a = at, b = a + extent;
  return {static_cast<LONG>(std::clamp<std::int64_t>(std::min(a, b), INT32_MIN, INT32_MAX)),
          static_cast<LONG>(std::clamp<std::int64_t>(std::max(a, b), INT32_MIN, INT32_MAX))};
}
}  // namespace

void MetaFillMaskBox(HDC dc, LONG x, LONG y, LONG w, LONG h) {
  const auto [left, right] = Edges(x, w);
  const auto [top, bottom] = Edges(y, h);
  const RECT box{left, top, right, bottom};
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void MetaUprightBox(LONG* x, LONG* y, LONG* w, LONG* h) {
  // A box at x = 100 with w = -30 becomes x = 70, w = 30. Edges at both ends of the 32-bit range
  // lie further apart than a LONG can hold, so the width and height are capped at INT32_MAX.
  const auto [left, right] = Edges(*x, *w);
  const auto [top, bottom] = Edges(*y, *h);
  *x = left;
  *y = top;
  *w = static_cast<LONG>(std::min<std::int64_t>(std::int64_t{right} - left, INT32_MAX));
  *h = static_cast<LONG>(std::min<std::int64_t>(std::int64_t{bottom} - top, INT32_MAX));
}

void MetaMaskPatBlt(HDC dc, LONG x, LONG y, LONG w, LONG h, DWORD rop) {
  // The operation's result depends on the pattern where its code differs
  // between pattern bits set and clear.
  const bool usesPattern = (((rop >> 4) ^ rop) & 0x000F0000u) != 0;
  // Starts hollow, so that if no brush can be read, an operation that needs the pattern paints
  // nothing. PATCOPY (0x00F00021) needs it, as its code's high and low halves, F and 0, differ;
  // BLACKNESS (0x00000042) does not, and fills its box even under a hollow brush.
  LOGBRUSH lb{BS_NULL, 0, 0};
  if (HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH)) GetObjectA(brush, sizeof lb, &lb);
  if (usesPattern && !MetaBrushPaints(lb.lbStyle)) return;
  MetaFillMaskBox(dc, x, y, w, h);
}

DWORD MetaMaskBlitRop(DWORD rop) {
  // The operation reads the source where its code differs between source
  // bits set and clear.
  const bool usesSource = (((rop >> 2) ^ rop) & 0x00330000u) != 0;
  // For SRCCOPY (0x00CC0020) the shifted code 0x33 differs from 0xCC in the masked bits, so it
  // reads the source; for PATCOPY (0xF0 against 0x3C) those bits agree and the result is 0.
  return usesSource ? SRCCOPY : 0;
}

void MetaBlackenSource(HDC memory) {
  BITMAP bm{};
  HGDIOBJ bitmap = GetCurrentObject(memory, OBJ_BITMAP);
  if (bitmap && GetObjectA(bitmap, sizeof bm, &bm)) PatBlt(memory, 0, 0, bm.bmWidth, bm.bmHeight, BLACKNESS);
}

PackedDIB MetaBlackDib(const PackedDIB& dib) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = dib.Header()->biWidth;
  // The sign is kept, since a negative height means rows stored from the top down; only the size
  // computed below uses the absolute value.
  h.biHeight = dib.Header()->biHeight;
  h.biPlanes = 1;
  h.biBitCount = 1;
  h.biCompression = BI_RGB;
  h.biClrUsed = 2;
  const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  // Rows are padded to 4 bytes: at one bit a pixel, 33 pixels take 8 bytes. The width must be
  // positive, as ReadPackedDIB ensures.
  const std::size_t stride = (static_cast<std::size_t>(h.biWidth) + 31) / 32 * 4;
  PackedDIB black;
  black.bitsOffset = sizeof h + 2 * sizeof(RGBQUAD);
  // Header, two black colours, rows of index 0 (and room for a whole
  // BITMAPINFO, as a read bitmap has).
  black.bytes.assign(black.bitsOffset + stride * static_cast<std::size_t>(height) + sizeof(BITMAPINFO), 0);
  std::memcpy(black.bytes.data(), &h, sizeof h);
  return black;
}

void MetaStartPass(HDC dc, bool black) {
  if (black) SetBkColor(dc, 0);
}

long DibColourBytes(const BITMAPINFOHEADER& h, unsigned usage) {
  if (h.biSize < 40 || h.biSize > 1024) return -1;
  const unsigned bits = h.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  std::int64_t colours = h.biClrUsed;
  // No count given means the full table for the depth: 8 bits give 256 colours, so 1024 bytes as
  // RGB quads or 512 as palette indexes. A larger count than the depth can index is cut to that
  // number.
  if (colours == 0 && bits <= 8) colours = 1 << bits;
  if (bits <= 8 && colours > (1 << bits)) colours = 1 << bits;
  if (colours > 256) colours = 256;
  std::int64_t bytes = colours * (usage == DIB_PAL_COLORS ? 2 : 4);
  if (h.biCompression == BI_BITFIELDS) bytes += 12;
  return static_cast<long>(bytes);
}

bool ReadPackedDIB(const std::uint8_t* info, std::size_t infoSize, const std::uint8_t* bits,
                   std::size_t bitsSize, unsigned usage, PackedDIB* out) {
  if (!info || infoSize < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  // Copied out because the record's bytes need not be aligned for the structure.
  std::memcpy(&h, info, sizeof h);
  const long colourBytes = DibColourBytes(h, usage);
  if (colourBytes < 0) return false;
  // Run-length and other compressed bits are refused, as the size computed from the stride would
  // not describe them.
  if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) return false;
  const std::int64_t width = h.biWidth;
  const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  if (width <= 0 || width > kMaxSide || height == 0 || height > kMaxSide || h.biPlanes != 1) return false;
  const std::size_t headerBytes = h.biSize + static_cast<std::size_t>(colourBytes);
  if (headerBytes > infoSize) return false;
  // Five pixels of 24 bits are 120 bits, rounded up to 128, so 16 bytes a row.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * h.biBitCount + 31) / 32) * 4;
  const std::uint64_t bitsBytes = stride * static_cast<std::uint64_t>(height);
  if (!bits) {
    bits = info + headerBytes;
    bitsSize = infoSize - headerBytes;
  }
  if (bitsBytes > bitsSize) return false;
  // Reached only after each check has passed, so on failure *out is left as it was. The extra
  // BITMAPINFO keeps a read of the whole structure through Info() inside the buffer.
  out->bytes.assign(headerBytes + bitsBytes + sizeof(BITMAPINFO), 0);
  std::memcpy(out->bytes.data(), info, headerBytes);
  std::memcpy(out->bytes.data() + headerBytes, bits, bitsBytes);
  out->bitsOffset = headerBytes;
  return true;
}

// Deletes without asking whether the DC still has an object selected, so the DC's own objects must
// be selected back first. Kept objects have already left their entries, so none is deleted twice.
MetaObjectTable::~MetaObjectTable() {
  for (SIZED& sized : m_sized)
    if (sized.copy) DeleteObject(sized.copy);
  for (HGDIOBJ& object : m_objects)
    if (object) DeleteObject(object);
  for (HGDIOBJ object : m_kept) DeleteObject(object);
}

void MetaObjectTable::Keep(HGDIOBJ object, MetaMAKER maker) {
  // A handle value can be used again after its object is deleted; a copy left under it would be
  // taken by Sized for one of the new object.
  for (SIZED& sized : m_sized)
    if (sized.source == object) {
      DeleteObject(sized.copy);
      sized = SIZED{};
    }
  if (maker) m_makers[object] = std::move(maker);
  else m_makers.erase(object);
}

void MetaObjectTable::Destroy(HGDIOBJ object) {
  Sweep();
  // A pen or font the DC draws with draws on, at its size, until the DC
  // lets it go (deleted now, the DC would drop it when a sized copy is
  // selected in its place).
  if (m_makers.count(object) != 0 && Selected(object)) {
    m_kept.push_back(object);
    return;
  }
  DeleteObject(object);
  Keep(object, {});
}

bool MetaObjectTable::Selected(HGDIOBJ object) const {
  return GetCurrentObject(m_dc, OBJ_PEN) == object || GetCurrentObject(m_dc, OBJ_FONT) == object;
}

void MetaObjectTable::Sweep() {
  // The predicate deletes as it filters. Keep changes m_makers and m_sized but not m_kept, so it
  // can be called from within erase_if.
  std::erase_if(m_kept, [this](HGDIOBJ object) {
    if (Selected(object)) return false;
    DeleteObject(object);
    Keep(object, {});
    return true;
  });
}

// Takes ownership of the object in every case; a null one leaves the entry as it was.
void MetaObjectTable::Set(std::size_t index, HGDIOBJ object, MetaMAKER maker) {
  if (!object) return;
  if (index >= m_objects.size()) {
    DeleteObject(object);
    return;
  }
  if (m_objects[index]) Destroy(m_objects[index]);
  m_objects[index] = object;
  Keep(object, std::move(maker));
}

void MetaObjectTable::AddGdiHandle(HGDIOBJ object, MetaMAKER maker) {
  if (!object) return;
  // The lowest free entry is taken, because the records of a Windows metafile refer to objects by
  // that position: with entries 0 and 2 in use, the next object becomes 1.
  for (HGDIOBJ& slot : m_objects)
    if (!slot) {
      slot = object;
      Keep(object, std::move(maker));
      return;
    }
  DeleteObject(object);
}

void MetaObjectTable::Delete(std::size_t index) {
  if (index < m_objects.size() && m_objects[index]) {
    Destroy(m_objects[index]);
    // Cleared even when Destroy only put the object among the kept ones, so that the entry can be
    // filled again.
    m_objects[index] = nullptr;
  }
}

HGDIOBJ MetaObjectTable::Sized(HGDIOBJ object, double x, double y) {
  Sweep();
  const auto maker = m_makers.find(object);
  if (maker == m_makers.end()) return nullptr;
  SIZED& sized = m_sized[GetObjectType(object) == OBJ_FONT ? 1 : 0];
  // Exact comparison is enough: an unchanged mapping yields the same scales again. A maker's
  // failure is remembered too, and null returned without another try.
  if (sized.source == object && sized.x == x && sized.y == y) return sized.copy;
  if (sized.copy) DeleteObject(sized.copy);
  sized = SIZED{object, maker->second(x, y), x, y};
  return sized.copy;
}

bool MetaObjectTable::Made(HGDIOBJ object) const {
  // Empty entries and unused copies are null and would otherwise match.
  if (!object) return false;
  // Kept objects have left m_objects but are still found by their makers; objects without a maker,
  // such as brushes, are found in the entries.
  if (m_makers.count(object) != 0 || std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end())
    return true;
  // While MetaSizedDrawing has a sized font selected, MetaTextCodePage sees the copy's handle, and
  // must still treat it as the picture's font to use its charset.
  return std::any_of(std::begin(m_sized), std::end(m_sized), [object](const SIZED& s) { return s.copy == object; });
}
