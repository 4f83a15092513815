/*
 * Creates bitmaps and moves pixels between them and device-independent bitmaps in caller memory.
 * Incoming headers pass one check before their sizes are used, then a view is laid over the
 * caller's bits with a resolved colour table, and pixels are either converted row by row or handed
 * to the blitter. Most of the arithmetic turns scan numbers, which count from the bottom in a DIB
 * of positive height, into rows counted from the top. New bitmaps come from one factory and become
 * handles only when registered.
 */
#include "platform/gdi/Dib.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Palettes.h"
#include "platform/gdi/PixelView.h"
#include "platform/gdi/Raster.h"

namespace {

// With both sides at most 32767, the largest stride is 131068 bytes, and stride times height still
// fits in 32 bits. The check against kMaxBytes therefore never sees a wrapped product.
constexpr int kMaxSide = 32767;
constexpr std::size_t kMaxBytes = std::size_t{1} << 28;

bool SupportedBpp(int bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// A header the GDI can read: uncompressed (or bit fields at 16 and 32 bits).
bool ReadableHeader(const BITMAPINFOHEADER& h) {
  // Larger headers are accepted because the fields used here come first. The colour table is found
  // by adding biSize, so the size is bounded before it is used as an offset.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024) return false;
  // A negative height marks a top-down picture. Its lower bound is checked here, so callers can
  // negate an accepted height without overflow.
  if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide ||
      h.biHeight > kMaxSide)
    return false;
  if (!SupportedBpp(h.biBitCount)) return false;
  if (h.biCompression == BI_BITFIELDS) return h.biBitCount == 16 || h.biBitCount == 32;
  return h.biCompression == BI_RGB;
}

// Colours for bitmaps that bring no table: black and white, the VGA set or the halftone set. Above
// 8 bits the table stays empty, since pixels hold colours themselves.
std::vector<RGBQUAD> DefaultColours(int bpp) {
  std::vector<RGBQUAD> out;
  if (bpp == 1) {
    out = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4 || bpp == 8) {
    for (const PALETTEENTRY& e : bpp == 4 ? GdiVgaPaletteEntries() : GdiHalftoneEntries()) {
      out.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
    }
  }
  return out;
}

// The colour table of a BITMAPINFO as RGB, resolving palette indices through
// the DC's palette.
std::vector<RGBQUAD> ColourTable(HDC__* dc, const BITMAPINFO* info, UINT usage) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int n = GdiDibColourCount(h);
  std::vector<RGBQUAD> out;
  const auto* base = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
  for (int i = 0; i < n; ++i) {
    if (usage == DIB_PAL_COLORS) {
      // In this mode the table holds 16-bit palette indices, not colours. They are copied out
      // bytewise because the header size need not leave them aligned.
      WORD index;
      std::memcpy(&index, base + 2 * i, 2);
      std::uint32_t rgb = GdiResolveColour(dc, PALETTEINDEX(index));
      out.push_back(RGBQUAD{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                            static_cast<BYTE>(rgb >> 16), 0});
    } else {
      RGBQUAD q;
      std::memcpy(&q, base + 4 * i, 4);
      // Convert compares colour tables byte by byte, so a stray reserved byte would make equal
      // tables look different.
      q.rgbReserved = 0;
      out.push_back(q);
    }
  }
  return out;
}

// Offset of the bits in a packed DIB.
std::size_t PackedBitsOffset(const BITMAPINFOHEADER& h, UINT usage) {
  // Deeper pictures may still carry a colour table (biClrUsed entries).
  std::size_t entries = h.biBitCount <= 8 ? static_cast<std::size_t>(GdiDibColourCount(h))
                                          : std::min<std::size_t>(h.biClrUsed, 256);
  // An 8-bit picture with biClrUsed 0 and a 40-byte header has its bits at 40 + 256 * 4 = 1064, or
  // at 40 + 256 * 2 = 552 with palette indices.
  std::size_t off = h.biSize + entries * (usage == DIB_PAL_COLORS ? 2u : 4u);
  // Three masks of 4 bytes follow a plain 40-byte header; a longer header has them inside biSize
  // already. A 16-bit picture with masks and no colours thus starts at 52.
  if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) off += 12;
  return off;
}

// The masks lie at byte 40 in both layouts, behind a short header or within a longer one. The read
// goes past the end of BITMAPINFOHEADER, so h must be the caller's header in place and never a
// local copy. Without bit fields the masks are 0.
void ReadMasks(const BITMAPINFOHEADER& h, DWORD masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  if (h.biCompression != BI_BITFIELDS) return;
  std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(&h) + 40, 12);
}

// Copies pixels between two views of the same size, converting formats.
// Values are kept as they are when both sides read them alike (the same
// indexed format and colours, or both direct colour).
void Convert(const PixelView& from, const PixelView& to, int rows, int fromRow0, int toRow0) {
  // Two 8-bit pictures with equal tables keep index 7 as 7, even if another entry has the same
  // colour. With different tables the index becomes RGB and then the target's nearest form. 16-bit
  // pixels always take the route through RGB, as their masks may differ.
  bool same = (from.bpp >= 24 && to.bpp >= 24) ||
              (from.bpp == to.bpp && from.bpp <= 8 && from.colourCount == to.colourCount &&
               (from.colourCount == 0 ||
                std::memcmp(from.colours, to.colours, sizeof(RGBQUAD) * from.colourCount) == 0));
  RgbToNative toNative(to);
  for (int r = 0; r < rows; ++r) {
    // The width is bounded by both views, but the rows are not: callers must pass a row range that
    // lies inside both.
    for (int x = 0; x < to.width && x < from.width; ++x) {
      std::uint32_t v = from.Get(x, fromRow0 + r);
      if (!same) v = toNative(from.ToRgb(v));
      to.Set(x, toRow0 + r, v);
    }
  }
}

}  // namespace

int GdiDibColourCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int full = 1 << h.biBitCount;
  // For 8 bits, a biClrUsed of 0 or 300 gives 256 and 16 gives 16, so the count never exceeds what
  // a pixel can index.
  if (h.biClrUsed == 0 || h.biClrUsed > static_cast<DWORD>(full)) return full;
  return static_cast<int>(h.biClrUsed);
}

std::unique_ptr<GdiBitmap> GdiMakeBitmap(int width, int height, int bpp, bool isDib,
                                         bool topDown) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !SupportedBpp(bpp))
    return nullptr;
  // DIB rows are padded to 4 bytes, other bitmaps to 2. Ten pixels at 1 bit take 4 bytes in a DIB
  // and 2 otherwise.
  std::size_t stride = isDib ? DibStride(width, bpp)
                             : ((static_cast<std::size_t>(width) * bpp + 15) / 16) * 2;
  if (stride * height > kMaxBytes) return nullptr;
  auto bm = std::make_unique<GdiBitmap>();
  bm->width = width;
  bm->height = height;
  bm->bpp = bpp;
  bm->stride = static_cast<int>(stride);
  bm->isDib = isDib;
  bm->topDown = isDib ? topDown : true;
  // Pixels start as zero, which is black in direct colour and entry 0 in indexed formats. The
  // bitmap is not registered yet, so the caller owns it.
  bm->store.assign(stride * height, 0);
  bm->colours = DefaultColours(bpp);
  return bm;
}

std::unique_ptr<GdiBitmap> GdiBitmapFromPackedDib(const BITMAPINFO* info, UINT usage,
                                                  std::vector<WORD>* indices) {
  // info must not be null, and the full table and bits must follow the header, since no length is
  // passed to check against.
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (!ReadableHeader(h)) return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto bm = GdiMakeBitmap(h.biWidth, height, h.biBitCount, true, h.biHeight < 0);
  if (!bm) return nullptr;
  bm->dibHeader = h;
  ReadMasks(h, bm->masks);
  int n = GdiDibColourCount(h);
  const auto* table = reinterpret_cast<const std::uint8_t*>(info) + h.biSize;
  bm->colours.clear();
  for (int i = 0; i < n; ++i) {
    if (usage == DIB_PAL_COLORS) {
      WORD index;
      std::memcpy(&index, table + 2 * i, 2);
      // Palette indices are handed to the caller for resolving later, and black entries hold their
      // places so that the table keeps its size.
      if (indices) indices->push_back(index);
      bm->colours.push_back(RGBQUAD{0, 0, 0, 0});
    } else {
      RGBQUAD q;
      std::memcpy(&q, table + 4 * i, 4);
      bm->colours.push_back(q);
    }
  }
  const auto* bits = reinterpret_cast<const std::uint8_t*>(info) + PackedBitsOffset(h, usage);
  // One raw copy is enough because the bitmap was made with the DIB's own stride, depth and row
  // direction.
  std::memcpy(bm->Bits(), bits, bm->store.size());
  return bm;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE,
                         DWORD) {
  return GdiUnlessOutOfMemory<HBITMAP>(nullptr, [&]() -> HBITMAP {
    // Cleared first, so a refused header does not leave the caller's old pointer in place.
    if (bits) *bits = nullptr;
    if (!info || !ReadableHeader(info->bmiHeader)) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    auto bm = GdiMakeBitmap(h.biWidth, height, h.biBitCount, true, h.biHeight < 0);
    if (!bm) return nullptr;
    bm->dibHeader = h;
    // The stored header is cut to the plain 40-byte form whatever size the caller used; the masks
    // are kept apart in the bitmap.
    bm->dibHeader.biSize = sizeof(BITMAPINFOHEADER);
    bm->dibHeader.biSizeImage = static_cast<DWORD>(bm->store.size());
    bm->compression = h.biCompression;
    ReadMasks(h, bm->masks);
    // The handle may be null; palette indices then resolve through the default palette.
    if (h.biBitCount <= 8) bm->colours = ColourTable(GdiAsDC(hdc), info, usage);
    // The pointer stays good after the move below, which passes on ownership without moving the
    // bitmap itself.
    if (bits) *bits = bm->Bits();
    return GdiRegister(std::move(bm));
  });
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  return GdiUnlessOutOfMemory<HBITMAP>(nullptr, [&]() -> HBITMAP {
    // An empty size gives the shared stock bitmap instead of failing; negative sizes are refused.
    if (width == 0 || height == 0) return GdiStockBitmap();
    if (planes != 1 || width < 0 || height < 0) return nullptr;
    auto bm = GdiMakeBitmap(width, height, static_cast<int>(bpp), false);
    if (!bm) return nullptr;
    // The caller's rows must be padded to 2 bytes like the stored ones, since the whole store is
    // filled in one copy.
    if (bits) std::memcpy(bm->Bits(), bits, bm->store.size());
    return GdiRegister(std::move(bm));
  });
}

HBITMAP CreateBitmapIndirect(const BITMAP* b) {
  if (!b) return nullptr;
  return CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  return GdiUnlessOutOfMemory<HBITMAP>(nullptr, [&]() -> HBITMAP {
    HDC__* dc = GdiAsDC(hdc);
    if (!dc) return nullptr;
    if (width == 0 || height == 0) return GdiStockBitmap();
    // A memory DC holding a monochrome bitmap makes monochrome bitmaps;
    // everything else is the 32-bit screen format.
    bool mono = dc->memory && dc->state.bitmap && dc->state.bitmap->bpp == 1;
    auto bm = GdiMakeBitmap(width, height, mono ? 1 : 32, false);
    if (!bm) return nullptr;
    return GdiRegister(std::move(bm));
  });
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  return GdiUnlessOutOfMemory<HBITMAP>(nullptr, [&]() -> HBITMAP {
    if (!header) return nullptr;
    HDC__* dc = GdiAsDC(hdc);
    int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // Without a DC the header's depth decides, with one the selected bitmap does. Any other depth
    // in the header still gives a 32-bit bitmap.
    bool mono = (!dc && header->biBitCount == 1) ||
                (dc && dc->memory && dc->state.bitmap && dc->state.bitmap->bpp == 1);
    auto bm = GdiMakeBitmap(header->biWidth, height, mono ? 1 : 32, false);
    if (!bm) return nullptr;
    // Registered before the pixels are set because SetDIBits works on a handle. Its result is not
    // looked at: if the bits cannot be read, the bitmap is still returned, filled with zeros.
    HBITMAP h = GdiRegister(std::move(bm));
    if ((init & CBM_INIT) && bits && info) SetDIBits(hdc, h, 0, height, bits, info, usage);
    return h;
  });
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  GdiBitmap* bm = GdiAsBitmap(hbm);
  if (!bm || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // A bit count of 0 asks for the format alone. Otherwise null bits fill in the header and colour
  // table, and a buffer receives the scans as well.
  if (h.biBitCount == 0) {
    // Only describe the bitmap.
    h.biWidth = bm->width;
    h.biHeight = bm->isDib && bm->topDown ? -bm->height : bm->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bm->bpp);
    h.biCompression = bm->bpp == 16 || bm->bpp == 32 ? bm->compression : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibStride(bm->width, bm->bpp) * bm->height);
    h.biClrUsed = 0;
    return 1;
  }
  if (h.biWidth <= 0) h.biWidth = bm->width;
  if (h.biHeight == 0) h.biHeight = bm->height;
  h.biPlanes = 1;
  // The size must match the bitmap exactly; only the depth and the row direction may differ.
  if (!ReadableHeader(h) || h.biWidth != bm->width) return 0;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (height != bm->height) return 0;
  h.biSizeImage = static_cast<DWORD>(DibStride(h.biWidth, h.biBitCount) * height);

  // The colour table of the answer: the bitmap's own when the depth matches.
  std::vector<RGBQUAD> table;
  if (h.biBitCount <= 8) {
    table = bm->bpp == h.biBitCount && !bm->colours.empty() ? bm->colours
                                                            : DefaultColours(h.biBitCount);
    // The table is padded to its full length and biClrUsed is set to 0 to match, so info needs
    // room for 256 entries at 8 bits. With DIB_PAL_COLORS the caller's table is left untouched.
    table.resize(static_cast<std::size_t>(1) << h.biBitCount, RGBQUAD{0, 0, 0, 0});
    h.biClrUsed = 0;
    if (usage == DIB_RGB_COLORS) std::memcpy(info->bmiColors, table.data(), table.size() * 4);
  }
  if (!bits) return height;
  if (start >= static_cast<UINT>(height)) return 0;
  // With a height of 100, start 90 and 20 lines asked for, 10 are copied. Testing start first
  // keeps the unsigned subtraction from wrapping.
  int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height) - start));
  if (count <= 0) return 0;

  // Describes just the requested scans, so the view covers no more than the caller's buffer. The
  // caller's header keeps the full height, and the masks are read from it, not from this copy.
  BITMAPINFOHEADER part = h;
  part.biHeight = h.biHeight < 0 ? -count : count;
  PixelView to = ViewOfDibBits(part, bits);
  if (!to.Valid()) return 0;
  to.colours = table.data();
  to.colourCount = static_cast<int>(table.size());
  if (h.biBitCount == 16) ReadMasks(h, to.masks);
  PixelView from = ViewOfBitmap(*bm);
  // Scan line k of the buffer is scan start + k; bottom-up scans count from
  // the bottom row.
  int fromRow0 = h.biHeight < 0 ? static_cast<int>(start)
                                : bm->height - static_cast<int>(start) - count;
  // For 10 scans of a bottom-up picture 100 high, start 0 reads rows 90 to 99 and start 20 reads
  // rows 70 to 79.
  Convert(from, to, count, fromRow0, 0);
  return count;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  GdiBitmap* bm = GdiAsBitmap(hbm);
  if (!bm || !info || !bits || !ReadableHeader(info->bmiHeader)) return 0;
  bm->writeStamp = GdiNextWriteStamp();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (start >= static_cast<UINT>(height)) return 0;
  int count = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(height) - start));
  std::vector<RGBQUAD> table = ColourTable(GdiAsDC(hdc), info, usage);
  BITMAPINFOHEADER part = h;
  part.biHeight = h.biHeight < 0 ? -count : count;
  PixelView from = ViewOfDibBits(part, bits);
  if (!from.Valid()) return 0;
  from.colours = table.data();
  from.colourCount = static_cast<int>(table.size());
  if (h.biBitCount == 16) ReadMasks(h, from.masks);
  PixelView to = ViewOfBitmap(*bm);
  // Counted from the height in the DIB's header, not the bitmap's. With 100 rows in the DIB and 60
  // in the bitmap, a full bottom-up copy begins at row 0 and keeps the top 60 rows.
  int toRow0 = h.biHeight < 0 ? static_cast<int>(start) : height - static_cast<int>(start) - count;
  // Rows of the DIB that fall outside the bitmap are dropped.
  int rows = count;
  if (toRow0 < 0) return 0;
  rows = std::min(rows, bm->height - toRow0);
  if (rows <= 0) return 0;
  PixelView clipped = from;
  clipped.width = std::min(from.width, to.width);
  Convert(clipped, to, rows, 0, toRow0);
  // Counts the scans taken from the buffer, including rows dropped below the bitmap's edge.
  return count;
}

namespace {

// A view of caller DIB bits with its colour table resolved; height is the
// number of rows the buffer holds.
bool DibSource(HDC__* dc, const BITMAPINFO* info, UINT usage, const void* bits, int rows,
               std::vector<RGBQUAD>& table, PixelView& out) {
  if (!info || !bits || !ReadableHeader(info->bmiHeader) || rows <= 0) return false;
  BITMAPINFOHEADER part = info->bmiHeader;
  // The buffer may hold only a band of the picture, so the view gets that many rows and keeps the
  // original direction.
  part.biHeight = part.biHeight < 0 ? -rows : rows;
  out = ViewOfDibBits(part, bits);
  if (!out.Valid()) return false;
  table = ColourTable(dc, info, usage);
  // The view points into the caller's table, which must live, unchanged in size, as long as the
  // view is used.
  out.colours = table.data();
  out.colourCount = static_cast<int>(table.size());
  if (part.biBitCount == 16) ReadMasks(info->bmiHeader, out.masks);
  out.monoDdb = false;
  return true;
}

}  // namespace

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !info) return 0;
  int full = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  int rows = static_cast<int>(std::min<UINT>(lines, static_cast<UINT>(std::max(full, 0))));
  std::vector<RGBQUAD> table;
  PixelView src;
  if (!DibSource(dc, info, usage, bits, rows, table, src)) return 0;
  bool bottomUp = info->bmiHeader.biHeight > 0;
  // Top row of the source rectangle in the whole picture, then in the rows
  // the buffer holds (bottom-up pictures count sy and scans from the bottom).
  int top = bottomUp ? full - sy - static_cast<int>(h) : sy;
  // With a bottom-up picture 100 high, startScan 20 and 10 lines, the buffer holds rows 70 to 79.
  // A source with sy 20 and height 10 also has its top at 70, so the blit starts at row 0 of the
  // buffer.
  int bufferTop = bottomUp ? full - static_cast<int>(startScan) - rows : static_cast<int>(startScan);
  // The picture's pixels land one to one on device pixels.
  GdiBlitFromView(dc, x, y, static_cast<int>(w), static_cast<int>(h), src, sx, top - bufferTop,
                  static_cast<int>(w), static_cast<int>(h), SRCCOPY, true);
  return rows;
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !info) return 0;
  int full = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  std::vector<RGBQUAD> table;
  PixelView src;
  // The buffer must hold the whole picture here, as there is no scan range.
  if (!DibSource(dc, info, usage, bits, full, table, src)) return 0;
  // Bottom-up pictures count sy from the bottom row: the source rows
  // sy .. sy + sh from the bottom are rows full - sy - sh .. full - sy from
  // the top, in the opposite order.
  int top = info->bmiHeader.biHeight > 0 ? full - sy - sh : sy;
  // A negative sh passes through with its sign: at full 100, sy 30 and sh -20 give top 90 and a
  // span running back to row 70. The result is the number of source rows without the sign.
  GdiBlitFromView(dc, x, y, w, h, src, sx, top, sw, sh, rop);
  return sh < 0 ? -sh : sh;
}

LONG GetBitmapBits(HBITMAP hbm, LONG size, void* bits) {
  GdiBitmap* bm = GdiAsBitmap(hbm);
  if (!bm || size < 0) return 0;
  // Callers exchange rows padded to 2 bytes whatever the stored stride is. Three pixels at 24 bits
  // take 10 bytes here but 12 in a DIB.
  std::size_t rowBytes = ((static_cast<std::size_t>(bm->width) * bm->bpp + 15) / 16) * 2;
  std::size_t total = rowBytes * bm->height;
  if (!bits) return static_cast<LONG>(total);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), total);
  auto* out = static_cast<std::uint8_t*>(bits);
  if (bm->topDown && static_cast<std::size_t>(bm->stride) == rowBytes) {
    // Rows stored one after another, top first, as the caller wants them.
    if (n) std::memcpy(out, bm->Row(0), n);
    return static_cast<LONG>(n);
  }
  // Copies row by row from the top, which drops DIB padding and undoes bottom-up storage. The last
  // row may be partial: 25 bytes with 10-byte rows copy as 10, 10 and 5.
  for (std::size_t off = 0, y = 0; off < n; off += rowBytes, ++y) {
    std::memcpy(out + off, bm->Row(static_cast<int>(y)), std::min(rowBytes, n - off));
  }
  return static_cast<LONG>(n);
}

LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void* bits) {
  GdiBitmap* bm = GdiAsBitmap(hbm);
  // The stock bitmap is shared, so writing into it is refused.
  if (!bm || !bits || bm->stock) return 0;
  bm->writeStamp = GdiNextWriteStamp();
  std::size_t rowBytes = ((static_cast<std::size_t>(bm->width) * bm->bpp + 15) / 16) * 2;
  // Extra input is ignored, and with less than a full picture the remaining pixels keep their
  // values.
  std::size_t n = std::min<std::size_t>(size, rowBytes * bm->height);
  const auto* in = static_cast<const std::uint8_t*>(bits);
  for (std::size_t off = 0, y = 0; off < n; off += rowBytes, ++y) {
    std::memcpy(bm->Row(static_cast<int>(y)), in + off, std::min(rowBytes, n - off));
  }
  return static_cast<LONG>(n);
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !dc->state.bitmap || !dc->state.bitmap->isDib || !colours) return 0;
  const auto& table = dc->state.bitmap->colours;
  UINT n = 0;
  // Stops at the end of the table: from entry 250 of 256, a request for 10 yields 6. Bitmaps above
  // 8 bits have no entries and yield 0.
  for (UINT i = start; i < table.size() && n < count; ++i, ++n) colours[n] = table[i];
  return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colours) {
  HDC__* dc = GdiAsDC(hdc);
  if (!dc || !dc->state.bitmap || !dc->state.bitmap->isDib || !colours) return 0;
  auto& table = dc->state.bitmap->colours;
  UINT n = 0;
  // Only the table changes. Pixels keep their indices, so what is already drawn takes on the new
  // colours when it is next read.
  for (UINT i = start; i < table.size() && n < count; ++i, ++n) table[i] = colours[n];
  return n;
}
