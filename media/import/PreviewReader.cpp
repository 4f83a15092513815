// Preview file, little-endian, from the offset handed to Open:
//   0 signature ">=B2" (or "?=B2" with an outline)
//   4 offset of the first pixel row from the header (256, 1280 with a palette)
//   8 width, 12 height, 16 pixel type of the rows (0 one bit, 2 palette, 3 BGR)
//  20 bytes per row (no padding), 24 palette bytes (1024 for type 2)
//  28 pixel type, 36 width, 40 height, 44/48 resolutions of the full picture
//  52 outline point count and 56 its file position ("?=B2" only)
// 256 palette (blue, green, red, 0), then the rows, top row first.
// The outline is count kind bytes followed by count points of two 32-bit
// integers.
#include "media/import/PreviewReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/import/RasterImport.h"
#include "render/FixedPoint.h"

namespace {

constexpr int kBadPreview = -2;
constexpr std::int32_t kMaxPreviewSide = 32767;
constexpr std::int32_t kMaxOutlinePoints = 1024;

// The cast holds only because these functions are installed by the PreviewREADER constructor, so
// self is always the base of such a record.
PreviewREADER& Reader(ImageREADER* self) { return *static_cast<PreviewREADER*>(self); }

// Each byte is widened to unsigned before its shift, as moving a high byte up 24 bits could
// overflow an int. The result is signed: FF FF FF FF gives -1, so callers must check for negative
// values.
std::int32_t Word(const std::uint8_t* h, int at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(h[at]) | static_cast<std::uint32_t>(h[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(h[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(h[at + 3]) << 24);
}

// A short read counts as failure. The sign is tested first because a negative n would turn into a
// huge unsigned length.
bool ReadAll(const ReaderSERVICES& io, ReaderFILE file, void* buffer, long n) {
  return n >= 0 && io.read(file, buffer, static_cast<unsigned long>(n)) == n;
}

int PreviewOpen(ImageREADER* self, ReaderFILE file, long offset, int, int) {
  const ReaderSERVICES& io = self->Services;
  PreviewREADER& state = Reader(self);
  // The record is reused between files, so the last one's positions are cleared first. With last
  // at -1 and no rows a band, PreviewBand answers 0 until PreviewStart has run.
  state.dataPos = state.outlinePos = 0;
  state.next = 0;
  state.last = -1;
  state.rowsPerBand = 0;
  state.file = file;
  std::uint8_t h[64];
  if (offset < 0 || io.lseek(file, offset, 0) != offset || !ReadAll(io, file, h, sizeof h)) return kBadPreview;
  const auto signature = static_cast<std::uint32_t>(Word(h, 0));
  if (signature != kPreviewSignature && signature != kOutlinePreviewSignature) return kBadPreview;
  const bool outline = signature == kOutlinePreviewSignature;
  const std::int32_t dataOffset = Word(h, 4), width = Word(h, 8), height = Word(h, 12), type = Word(h, 16);
  const std::int32_t rowBytes = Word(h, 20), paletteBytes = Word(h, 24);
  // Without the outline signature words 52 and 56 are ignored, and the picture has no outline.
  const std::int32_t count = outline ? Word(h, 52) : 0, outlinePos = outline ? Word(h, 56) : 0;
  // Everything the header names must lie in the file.
  const long length = io.filelength(file);
  if (width <= 0 || height <= 0 || width > kMaxPreviewSide || height > kMaxPreviewSide) return kBadPreview;
  if (type != kPixelMono && type != kPixel256 && type != kPixelBgr) return kBadPreview;
  // The least bytes a row can take: 10 pixels need 2 bytes at one bit, 10 with a palette and 30 in
  // BGR. The 2-byte row may be stored in up to 12 bytes.
  const std::int64_t minRow = type == kPixelMono ? (width + 7) / 8 : type == kPixel256 ? width : 3LL * width;
  if (rowBytes < minRow || rowBytes > 4 * minRow + 4) return kBadPreview;
  if (paletteBytes < 0 || dataOffset < 64) return kBadPreview;
  // Summed in 64 bits, since height times rowBytes can exceed 32. Once end is within length, the
  // row positions computed later fit a long.
  const std::int64_t end = static_cast<std::int64_t>(offset) + dataOffset + static_cast<std::int64_t>(height) * rowBytes;
  if (length < 0 || end > length) return kBadPreview;
  // The count may be negative; its size gives the number of points, while the signed value is
  // passed on to the caller.
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(count));
  if (magnitude > kMaxOutlinePoints) return kBadPreview;
  // Each point takes 9 bytes, one for its kind and eight for its coordinates, so 100 points need
  // 900 bytes.
  if (magnitude > 0 && (outlinePos < 0 || outlinePos + magnitude * 9 > length)) return kBadPreview;
  self->Width = width;
  self->Height = height;
  self->PixelType = type;
  self->RowBytes = rowBytes;
  self->XResolution = Word(h, 44);
  self->YResolution = Word(h, 48);
  self->OutlineCount = count;
  self->Result = 0;
  state.outlinePos = outlinePos;
  state.dataPos = static_cast<long>(offset + dataOffset);
  // At most 1024 bytes, 256 entries of four, are written to the services' palette, however many
  // the header claims.
  const long paletteTake = std::min(paletteBytes, 1024);
  if (paletteTake > 0) {
    if (offset + 256 + paletteTake > length || io.lseek(file, offset + 256, 0) != offset + 256 ||
        !ReadAll(io, file, io.palette, paletteTake))
      return kBadPreview;
  }
  return 0;
}

// With either array null this only answers the signed count, so a caller can size both arrays to
// its magnitude before asking for the points.
int PreviewOutline(ImageREADER* self, POINT* points, std::uint8_t* kinds, std::int32_t xFactor,
                   std::int32_t yFactor) {
  const ReaderSERVICES& io = self->Services;
  if (points && kinds && self->OutlineCount != 0) {
    const long count = std::labs(self->OutlineCount);
    const PreviewREADER& state = Reader(self);
    const ReaderFILE file = state.file;
    const long back = io.lseek(file, 0, 1);
    if (io.lseek(file, state.outlinePos, 0) == state.outlinePos && ReadAll(io, file, kinds, count)) {
      for (long i = 0; i < count; ++i) {
        std::uint8_t xy[8];
        if (!ReadAll(io, file, xy, 8)) break;
        points[i].x = FixMulShift(Word(xy, 0), xFactor, 24);
        points[i].y = FixMulShift(Word(xy, 4), yFactor, 24);
      }
    }
    // The caller's file position, saved above, is put back whether or not the outline could be
    // read.
    io.lseek(file, back, 0);
  }
  return self->OutlineCount;
}

// Sets the inclusive row range, clipped to the picture, and the rows a band holds; PreviewBand
// then walks that range.
int PreviewStart(ImageREADER* self, const RECT* source, int, int, int flag, ReaderFILE file) {
  PreviewREADER& state = Reader(self);
  state.file = file;
  state.next = std::max<std::int32_t>(source ? source->top : 0, 0);
  state.last = std::min<std::int32_t>(source ? source->bottom : self->Height - 1, self->Height - 1);
  std::int64_t perBand = self->RowBytes > 0 ? self->BandSize / static_cast<std::uint32_t>(self->RowBytes) : 0;
  // The quotient is cut to a whole number before the multiplication: with a 1000-byte band, width
  // 800 and 100-byte rows, 10 rows fit but 8 are taken.
  if (flag && self->Width > 0) perBand = std::min<std::int64_t>(perBand, 8 * (self->BandSize / self->Width));
  state.rowsPerBand = static_cast<std::int32_t>(std::min<std::int64_t>(perBand, 1 << 20));
  return 0;
}

// Rows 0 to 99 at 40 a band come as 40, 40, 20, then 0. A failed read also answers 0 and leaves
// next where it was.
int PreviewBand(ImageREADER* self, ReaderFILE file, RECT* band) {
  const ReaderSERVICES& io = self->Services;
  PreviewREADER& state = Reader(self);
  const std::int32_t n = std::min(state.last - state.next + 1, state.rowsPerBand);
  if (n <= 0 || !self->BandBuffer) return 0;
  // The position is computed afresh for each band, so other reads may move the file between calls.
  const long at = state.dataPos + static_cast<long>(state.next) * self->RowBytes;
  if (io.lseek(file, at, 0) != at || !ReadAll(io, file, self->BandBuffer, static_cast<long>(n) * self->RowBytes))
    return 0;
  if (band) *band = RECT{0, state.next, self->Width - 1, state.next + n - 1};
  state.next += n;
  return n;
}

// Nothing to release: the reader allocates nothing, and the file handle came from the caller.
void PreviewClose(ImageREADER*) {}

}  // namespace

PreviewREADER::PreviewREADER() {
  Reserved11 = 1000;
  Open = PreviewOpen;
  ReadOutline = PreviewOutline;
  Start = PreviewStart;
  ReadBand = PreviewBand;
  Close = PreviewClose;
}

// One record serves every caller, so opening a second preview replaces the state of the first. The
// caller must not delete it.
PreviewREADER* PreviewREADER::Instance() {
  static PreviewREADER record;
  return &record;
}
