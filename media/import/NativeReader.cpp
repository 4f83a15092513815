/*
 * Holds decoded pictures within a pixel budget and serves them to the host through one record per
 * format. Open learns the size and type from the header, Start decodes the pixels and sets the
 * range of rows, and repeated ReadBand calls hand out that range from the top until they return 0.
 * A picture over the budget is kept either as the wanted part at full size or shrunk by a power of
 * two: RowREDUCER fills it from full rows and DeliverRows spreads it back. The calls on a record
 * share its NativeSTATE, so they must come in that order, and a new Open drops the picture before.
 */
#include "media/import/NativeReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "render/ModuleLoader.h"

// Width and height stay those of the whole picture; only the stored size is held to the pixel
// budget, while each side has its own limit. The size is tested before the reduction, so an empty
// picture answers kReadDamaged even when its reduction is out of range.
int RasterPICTURE::SetSize(std::int64_t w, std::int64_t h, std::int32_t pixelType, bool allocate,
                           std::int32_t reduction) {
  if (w <= 0 || h <= 0) return kReadDamaged;
  if (reduction < 0) return kReadDamaged;
  if (reduction > 3) return kReadTooLarge;
  // Stored sides round up so that a partial block at the edge keeps a pixel: 10 columns at
  // reduction 2 give (10 + 3) >> 2 = 3, the last standing for 2 columns. A part is stored at its
  // own size instead.
  const std::int64_t sw = inPart ? partWidth : (w + (1 << reduction) - 1) >> reduction;
  const std::int64_t sh = inPart ? partHeight : (h + (1 << reduction) - 1) >> reduction;
  if (w > kMaxPictureSide || h > kMaxPictureSide || static_cast<std::uint64_t>(sw * sh) > kMaxPicturePixels)
    return kReadTooLarge;
  width = static_cast<std::int32_t>(w);
  height = static_cast<std::int32_t>(h);
  shift = reduction;
  type = pixelType;
  // Zeroed because Flush reads what a stored row already holds, and rows that never arrive stay
  // zero.
  if (allocate) pixels.assign(Stride() * static_cast<std::size_t>(StoredHeight()), 0);
  return 0;
}

// Chooses how a picture is held. One within the budget keeps its own type; a larger one becomes
// blue, green, red, as the wanted part at full size if that part fits, otherwise reduced. The type
// is thus the same whether or not a part was asked for, which Start relies on when it compares
// with what Open saw.
int RasterPICTURE::SetSizeForRows(std::int64_t w, std::int64_t h, std::int32_t pixelType, bool allocate) {
  inPart = false;
  const std::int32_t reduction = ReductionFor(w, h);
  if (reduction > 0 && w > 0 && h > 0) {
    const std::int64_t l = std::max<std::int64_t>(wantLeft, 0), t = std::max<std::int64_t>(wantTop, 0);
    // The wanted corners are inclusive. The -1 that Forget leaves at right and bottom makes the
    // range empty here, so no part is taken and the picture is reduced.
    const std::int64_t r = std::min<std::int64_t>(wantRight, w - 1), b = std::min<std::int64_t>(wantBottom, h - 1);
    if (l <= r && t <= b && static_cast<std::uint64_t>((r - l + 1) * (b - t + 1)) <= kMaxPicturePixels) {
      // Must be set before SetSize, which measures the budget and the storage by the part while
      // this is on; it is taken back if SetSize fails.
      inPart = true;
      partLeft = static_cast<std::int32_t>(l);
      partTop = static_cast<std::int32_t>(t);
      partWidth = static_cast<std::int32_t>(r - l + 1);
      partHeight = static_cast<std::int32_t>(b - t + 1);
      const int result = SetSize(w, h, kPixelBgr, allocate, 0);
      if (result) inPart = false;
      return result;
    }
  }
  return SetSize(w, h, reduction ? kPixelBgr : pixelType, allocate, reduction);
}

// Finds the smallest shift that brings the stored picture within the budget. It stops at 4, one
// more than SetSize accepts, so a picture too large even at an eighth of its sides ends as
// kReadTooLarge.
std::int32_t ReductionFor(std::int64_t w, std::int64_t h) {
  std::int32_t r = 0;
  auto side = [&](std::int64_t v) { return (v + (std::int64_t{1} << r) - 1) >> r; };
  while (r < 4 && static_cast<std::uint64_t>(side(w) * side(h)) > kMaxPicturePixels) ++r;
  return r;
}

// Only a reduced picture needs the sums (three per stored column) and the count of source rows
// already merged into each stored row; otherwise rows go straight into the picture.
RowREDUCER::RowREDUCER(RasterPICTURE& picture) : m_picture(picture) {
  if (picture.shift > 0) {
    m_sums.assign(static_cast<std::size_t>(picture.StoredWidth()) * 3, 0);
    m_merged.assign(static_cast<std::size_t>(picture.StoredHeight()), 0);
  }
}

// Takes one full-width row of the picture: indices when a palette is given, else three bytes a
// pixel if the picture is reduced or in part. Rows outside the picture or the part are dropped. In
// a reduced picture the row only joins the sums, so the last block stays there until Flush is
// called once more.
void RowREDUCER::Add(std::int32_t y, const std::uint8_t* row, const std::uint32_t* palette) {
  RasterPICTURE& p = m_picture;
  if (y < 0 || y >= p.height) return;
  if (p.inPart) {
    if (y < p.partTop || y - p.partTop >= p.partHeight) return;
    std::uint8_t* out = p.Row(y - p.partTop);
    for (std::int32_t x = 0; x < p.partWidth; ++x, out += 3) {
      const std::size_t at = static_cast<std::size_t>(p.partLeft) + x;
      if (palette) {
        // Palette entries are packed with blue in the low byte, then green, then red.
        const std::uint32_t c = palette[row[at]];
        out[0] = static_cast<std::uint8_t>(c), out[1] = static_cast<std::uint8_t>(c >> 8),
        out[2] = static_cast<std::uint8_t>(c >> 16);
      } else {
        std::memcpy(out, row + at * 3, 3);
      }
    }
    return;
  }
  // At full size the row is copied as it is stored, so indices stay indices and the palette is not
  // applied.
  if (p.shift == 0) {
    std::memcpy(p.Row(y), row, p.Stride());
    return;
  }
  // A row of another block closes the current one: at shift 2, rows 4 to 7 share stored row 1, and
  // row 8 flushes it. Without the flush two blocks would mix in the same sums.
  if (y >> p.shift != m_row) {
    Flush();
    m_row = y >> p.shift;
  }
  std::uint32_t* sums = m_sums.data();
  for (std::int32_t x = 0; x < p.width; ++x) {
    std::uint32_t* cell = sums + static_cast<std::size_t>(x >> p.shift) * 3;
    if (palette) {
      const std::uint32_t c = palette[row[x]];
      cell[0] += c & 0xFF, cell[1] += c >> 8 & 0xFF, cell[2] += c >> 16 & 0xFF;
    } else {
      const std::uint8_t* bgr = row + static_cast<std::size_t>(x) * 3;
      cell[0] += bgr[0], cell[1] += bgr[1], cell[2] += bgr[2];
    }
  }
  ++m_count;
}

// Gives the result of Add for a row of one colour without needing the row itself. With no palette,
// three bytes are read at the pixel whatever the picture's type, so the caller must have that many
// there.
void RowREDUCER::AddSame(std::int32_t y, const std::uint8_t* pixel, const std::uint32_t* palette) {
  RasterPICTURE& p = m_picture;
  if (y < 0 || y >= p.height) return;
  std::uint8_t bgr[3];
  if (palette) {
    const std::uint32_t c = palette[*pixel];
    bgr[0] = static_cast<std::uint8_t>(c), bgr[1] = static_cast<std::uint8_t>(c >> 8), bgr[2] = static_cast<std::uint8_t>(c >> 16);
  } else {
    std::memcpy(bgr, pixel, 3);
  }
  if (p.inPart || p.shift == 0) {
    if (p.inPart && (y < p.partTop || y - p.partTop >= p.partHeight)) return;
    // Kept as it comes (an index or colour), or in colour when in part.
    const std::int32_t bytes = p.PixelBytes();
    const std::uint8_t* value = p.inPart ? bgr : pixel;
    std::uint8_t* out = p.Row(p.inPart ? y - p.partTop : y);
    for (std::int32_t x = 0; x < p.StoredWidth(); ++x, out += bytes) std::memcpy(out, value, static_cast<std::size_t>(bytes));
    return;
  }
  if (y >> p.shift != m_row) {
    Flush();
    m_row = y >> p.shift;
  }
  for (std::int32_t sx = 0; sx < p.StoredWidth(); ++sx) {
    // The pixel counts once for each source column under the stored one; the last block may be
    // narrower: width 10 at shift 2 gives 4, 4 and 2.
    const std::uint32_t columns = static_cast<std::uint32_t>(std::min(1 << p.shift, p.width - (sx << p.shift)));
    for (int c = 0; c < 3; ++c) m_sums[static_cast<std::size_t>(sx) * 3 + c] += bgr[c] * columns;
  }
  ++m_count;
}

// Writes the block's mean into its stored row and clears the sums for the next block. A call with
// nothing gathered does nothing, so an extra one does no harm.
void RowREDUCER::Flush() {
  if (m_row < 0 || m_count == 0) return;
  RasterPICTURE& p = m_picture;
  // Rows of a block may come apart (interlaced pictures): what the stored
  // row holds already is weighed by the rows it stands for.
  const std::uint32_t before = m_merged[static_cast<std::size_t>(m_row)];
  std::uint8_t* out = p.Row(m_row);
  const std::int32_t block = 1 << p.shift;
  for (std::int32_t sx = 0; sx < p.StoredWidth(); ++sx) {
    const std::uint32_t columns = static_cast<std::uint32_t>(std::min(block, p.width - (sx << p.shift)));
    // Weights are in source pixels. At shift 1, a stored 100 from one earlier row weighs 2; a new
    // row of two pixels of 200 sums to 400, and (100 * 2 + 400 + 2) / 4 gives 150. Adding half the
    // weight rounds to nearest.
    const std::uint32_t had = before * columns, all = had + static_cast<std::uint32_t>(m_count) * columns;
    for (int c = 0; c < 3; ++c) {
      std::uint32_t& sum = m_sums[static_cast<std::size_t>(sx) * 3 + c];
      out[sx * 3 + c] = static_cast<std::uint8_t>((out[sx * 3 + c] * had + sum + all / 2) / all);
      sum = 0;
    }
  }
  // Remembered per stored row, so that a later pass over the same block still weighs the earlier
  // rows rightly.
  m_merged[static_cast<std::size_t>(m_row)] = static_cast<std::uint8_t>(before + m_count);
  m_count = 0;
}

// Runs a decoder on a cleared picture and turns its exceptions into reader errors. The wanted
// rectangle is not cleared, since the caller sets it beforehand for SetSizeForRows. On failure the
// size is zero and the pixel memory is given back, not just emptied.
int DecodePicture(RasterDECODER decoder, const std::uint8_t* data, std::size_t size, RasterPICTURE& out,
                  bool headerOnly, std::uint64_t fileSize) {
  out.width = out.height = out.shift = 0;
  out.inPart = false;
  out.plain = PlainROWS{};
  out.pixels.clear();
  if (!decoder || !data) return kReadNotFormat;
  ByteSPAN span(data, size, fileSize);
  int result;
  try {
    result = decoder(span, out, headerOnly);
  } catch (const ShortREAD&) {
    result = kReadDamaged;
  } catch (const std::bad_alloc&) {
    result = kReadNoMemory;
  }
  if (result != 0) {
    out.width = out.height = 0;
    std::vector<std::uint8_t>().swap(out.pixels);
  }
  return result;
}

namespace {

// Ink of four channels as blue, green, red.
inline void InkToBgr(const std::uint8_t* ink, std::uint8_t* bgr) {
  // The fourth ink, black, scales the light the other three leave: ink (255, 0, 0, 0) gives blue
  // 255, green 255, red 0, and black alone at 128 gives 127 in all three.
  const int k = 255 - ink[3];
  bgr[0] = static_cast<std::uint8_t>((255 - ink[2]) * k / 255);
  bgr[1] = static_cast<std::uint8_t>((255 - ink[1]) * k / 255);
  bgr[2] = static_cast<std::uint8_t>((255 - ink[0]) * k / 255);
}

inline std::uint8_t Grey(const std::uint8_t* bgr) {
  // The weights add up to 256, so the shift by 8 divides by their sum and white stays 255: (255 *
  // 256 + 127) >> 8.
  return static_cast<std::uint8_t>((77 * bgr[2] + 151 * bgr[1] + 28 * bgr[0] + 127) >> 8);
}

}  // namespace

// Only four-channel pictures change with the output kind; other types are delivered as they are
// held. Grey and single plates take one byte a pixel.
std::int32_t DeliveredRowBytes(const RasterPICTURE& picture, int outputKind, std::int32_t width) {
  if (picture.type != kPixelCmyk) return width * picture.PixelBytes();
  switch (outputKind) {
    case kOutputAsStored: return width * 4;
    case kOutputColour: return width * 3;
    default: return width;
  }
}

// Copies or converts rows of the inclusive columns left to right into the caller's buffer,
// rowBytes apart, which must be at least the returned byte count. Coordinates are those of the
// whole picture, even when it is held reduced or in part.
std::int32_t DeliverRows(const RasterPICTURE& picture, int outputKind, std::int32_t left, std::int32_t right,
                         std::int32_t top, std::int32_t rows, std::uint8_t* out, std::int32_t rowBytes) {
  const std::int32_t width = right - left + 1;
  const std::int32_t bytes = DeliveredRowBytes(picture, outputKind, width);
  const std::int32_t pb = picture.PixelBytes();
  // A reduced picture's pixels are spread over the blocks they stand for:
  // its columns into a row of the picture's own width first.
  std::vector<std::uint8_t> spread;
  if (picture.shift > 0) spread.resize(static_cast<std::size_t>(width) * pb);
  for (std::int32_t r = 0; r < rows; ++r) {
    const std::uint8_t* src;
    if (picture.shift > 0) {
      // Shifting the picture's own coordinates, not the offset within the request, keeps blocks
      // aligned between bands: at shift 2, rows 6 and 7 repeat stored row 1 even when a band
      // starts at row 6.
      const std::uint8_t* stored = picture.pixels.data() + picture.Stride() * static_cast<std::size_t>((top + r) >> picture.shift);
      for (std::int32_t x = 0; x < width; ++x)
        std::memcpy(spread.data() + static_cast<std::size_t>(x) * pb,
                    stored + static_cast<std::size_t>((left + x) >> picture.shift) * pb, static_cast<std::size_t>(pb));
      src = spread.data();
    } else if (picture.inPart) {
      // The caller asks only for rows and columns of the part.
      src = picture.pixels.data() + picture.Stride() * static_cast<std::size_t>(top + r - picture.partTop) +
            static_cast<std::size_t>(left - picture.partLeft) * pb;
    } else {
      src = picture.pixels.data() + picture.Stride() * static_cast<std::size_t>(top + r) +
            static_cast<std::size_t>(left) * pb;
    }
    std::uint8_t* dst = out + static_cast<std::size_t>(r) * rowBytes;
    if (picture.type != kPixelCmyk || outputKind == kOutputAsStored) {
      std::memcpy(dst, src, static_cast<std::size_t>(bytes));
    } else if (outputKind == kOutputColour) {
      for (std::int32_t x = 0; x < width; ++x) InkToBgr(src + 4 * x, dst + 3 * x);
    } else if (outputKind == kOutputGrey) {
      std::uint8_t bgr[3];
      for (std::int32_t x = 0; x < width; ++x) {
        InkToBgr(src + 4 * x, bgr);
        dst[x] = Grey(bgr);
      }
    } else {
      // One plate: its ink as grey (full ink black).
      const int channel = std::clamp(outputKind - kOutputGrey, 1, 4) - 1;
      for (std::int32_t x = 0; x < width; ++x) dst[x] = static_cast<std::uint8_t>(255 - src[4 * x + channel]);
    }
  }
  return bytes;
}

// ---- the reader records -----------------------------------------------------

namespace {

// What a record keeps between calls. The rows come from one of two sources: the picture, decoded
// from the bytes in file, or the open file itself when fromFile is set, a band at a time.
struct NativeSTATE {
  RasterDECODER decoder = nullptr;
  RowLOCATOR locate = nullptr;
  std::vector<std::uint8_t> file;
  RasterPICTURE picture;
  bool decoded = false;
  // A picture whose rows are read from the file as they are drawn: the
  // open file, where the picture starts in it, and the rows of a band.
  bool fromFile = false;
  // The file as Open received it; ReadBand reads through this one and not its own argument, so it
  // must stay open until the last band.
  ReaderFILE handle = 0;
  const ReaderSERVICES* io = nullptr;
  long start = 0;
  RasterPICTURE band;
  std::vector<std::uint8_t> stored;
  RECT source{};
  int outputKind = 0;
  // The next row to deliver and the last one, inclusive. Starting at 0 and -1 makes the range
  // empty, so ReadBand returns 0 until Start has set it.
  std::int32_t next = 0, last = -1;
  std::int32_t rowsPerBand = 0;
};

// Ties a record to its state for one format. As each format has a single state, it serves one
// picture at a time.
struct NativeREADER {
  NativeREADER(const char* name, RasterDECODER decoder, RowLOCATOR locate = nullptr) : fileName(name) {
    state.decoder = decoder;
    state.locate = locate;
  }
  const char* fileName;
  ImageREADER record;
  NativeSTATE state;
};

// What is read of a file before its header has been looked at.
constexpr std::uint64_t kHeaderBytes = 64u << 10;
std::uint64_t g_headerBytes = kHeaderBytes;

NativeSTATE& StateOf(ImageREADER* self) { return *static_cast<NativeSTATE*>(self->State); }

// Swapping with an empty vector gives the memory back, which clear would not. The wanted rectangle
// is emptied too, so that it does not choose a part of the next picture.
void Forget(NativeSTATE& s) {
  std::vector<std::uint8_t>().swap(s.file);
  std::vector<std::uint8_t>().swap(s.picture.pixels);
  std::vector<std::uint8_t>().swap(s.band.pixels);
  std::vector<std::uint8_t>().swap(s.stored);
  s.picture.plain = PlainROWS{};
  s.fromFile = false;
  s.io = nullptr;
  s.picture.inPart = false;
  s.picture.wantLeft = s.picture.wantTop = 0;
  s.picture.wantRight = s.picture.wantBottom = -1;
  s.decoded = false;
  s.next = 0;
  s.last = -1;
}

// Fills the host's palette, if it gave one, which must hold 256 entries of four bytes: blue,
// green, red and a zero.
void CopyPalette(const RasterPICTURE& p, const ReaderSERVICES& io) {
  if (!io.palette) return;
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = p.palette[i];
    io.palette[4 * i] = static_cast<std::uint8_t>(c);
    io.palette[4 * i + 1] = static_cast<std::uint8_t>(c >> 8);
    io.palette[4 * i + 2] = static_cast<std::uint8_t>(c >> 16);
    io.palette[4 * i + 3] = 0;
  }
}

// Reads as little of the file as tells the picture's size and type; pixels wait for Start. Every
// failure after the first Forget leaves the record without a picture.
int NativeOpen(ImageREADER* self, ReaderFILE file, long offset, int, int) {
  NativeSTATE& s = StateOf(self);
  Forget(s);
  const ReaderSERVICES& io = self->Services;
  const long length = io.filelength ? io.filelength(file) : -1;
  if (length < 0 || offset < 0 || offset > length) return kReadDamaged;
  const auto bytes = static_cast<std::uint64_t>(length - offset);
  std::size_t got = 0;
  auto readTo = [&](std::size_t size) {
    // From where the bytes read so far end (a look into the file may have
    // moved it).
    const long at = offset + static_cast<long>(got);
    // A failed seek lowers the target to what is already held, so the loop reads nothing and the
    // decoder works with the bytes so far.
    if (io.lseek(file, at, 0) != at) size = got;
    s.file.resize(size);
    while (got < s.file.size()) {
      const long n = io.read(file, s.file.data() + got, static_cast<unsigned long>(s.file.size() - got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    // A file that ends early leaves only the bytes that came, so the decoder never sees the unread
    // tail as data.
    s.file.resize(got);
  };
  int result;
  try {
    // The header first: a picture over the pixel budget is refused before
    // the rest of a large file is read, and one whose rows lie in the file
    // as they are is read no further: its rows are read as they are drawn.
    // (Only those answers are taken from the first part; whether the rows
    // of a coded picture are there is for the whole file to say.)
    readTo(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, g_headerBytes)));
    // A file that fits whole in the first read skips this and is decoded from memory, even if its
    // rows lie plain.
    if (got < bytes) {
      result = DecodePicture(s.decoder, s.file.data(), s.file.size(), s.picture, true, bytes);
      if (result == kReadTooLarge) {
        Forget(s);
        return result;
      }
      if ((result == 0 && s.picture.plain.plain) ||
          (s.locate && s.locate(io, file, offset, bytes, s.picture) && s.picture.plain.plain)) {
        // The header bytes are no longer needed, as Start will not decode a picture read from its
        // file.
        std::vector<std::uint8_t>().swap(s.file);
        s.fromFile = true;
        s.handle = file;
        s.io = &io;
        s.start = offset;
      } else {
        // A coded picture is read whole: the bound is on the file.
        if (bytes > kMaxPictureFile) {
          Forget(s);
          return kReadTooLarge;
        }
        readTo(static_cast<std::size_t>(bytes));
      }
    }
  } catch (const std::bad_alloc&) {
    Forget(s);
    return kReadNoMemory;
  }
  if (s.fromFile) {
    RasterPICTURE& p = s.picture;
    // Nothing of it is held: its rows come at full size, as stored.
    p.type = p.plain.type;
    // The header pass may have chosen a reduction or a part for memory's sake; rows read straight
    // from the file need neither.
    p.shift = 0;
    p.inPart = false;
    self->Width = p.width;
    self->Height = p.height;
    self->PixelType = p.type;
    self->XResolution = p.xResolution;
    self->YResolution = p.yResolution;
    self->OutlineCount = 0;
    self->Result = 0;
    CopyPalette(p, io);
    return 0;
  }
  result = DecodePicture(s.decoder, s.file.data(), s.file.size(), s.picture, true);
  if (result != 0) {
    Forget(s);
    return result;
  }
  self->Width = s.picture.width;
  self->Height = s.picture.height;
  self->PixelType = s.picture.type;
  self->XResolution = s.picture.xResolution;
  self->YResolution = s.picture.yResolution;
  self->OutlineCount = 0;
  self->Result = 0;
  CopyPalette(s.picture, io);
  return 0;
}

int NativeOutline(ImageREADER*, POINT*, std::uint8_t*, std::int32_t, std::int32_t) { return 0; }

// Clips the source to the picture, makes sure its pixels are at hand and works out the bands.
// Without a source, or with one wholly outside, the picture is still decoded but no rows are
// delivered.
int NativeStart(ImageREADER* self, const RECT* source, int outputKind, int, int flag, ReaderFILE) {
  NativeSTATE& s = StateOf(self);
  s.next = 0;
  s.last = -1;
  RECT r{0, 0, -1, -1};
  if (source)
    r = RECT{std::max<LONG>(source->left, 0), std::max<LONG>(source->top, 0),
             std::min<LONG>(source->right, self->Width - 1), std::min<LONG>(source->bottom, self->Height - 1)};
  RasterPICTURE& p = s.picture;
  // A picture kept in part serves only rows and columns of that part; the
  // file is kept for another part.
  const bool inPart = r.left >= p.partLeft && r.top >= p.partTop && r.right < p.partLeft + p.partWidth &&
                      r.bottom < p.partTop + p.partHeight;
  if (s.fromFile) {
    s.decoded = true;
  } else if (!s.decoded || (p.inPart && !inPart)) {
    // Saved first, because the decoder overwrites the type in the same picture.
    const int type = p.type;
    // Set before decoding, because SetSizeForRows reads it to decide which part of an oversized
    // picture to keep at full size.
    p.wantLeft = r.left, p.wantTop = r.top, p.wantRight = r.right, p.wantBottom = r.bottom;
    const int result = DecodePicture(s.decoder, s.file.data(), s.file.size(), p, false);
    // A picture held whole or reduced can serve any later source, so its file bytes can go; one
    // held in part needs them to decode another part.
    if (!p.inPart) std::vector<std::uint8_t>().swap(s.file);
    // The rows must be what Open described.
    if (result != 0 || p.type != type || p.width != self->Width || p.height != self->Height) {
      self->Result = result != 0 ? result : kReadDamaged;
      std::vector<std::uint8_t>().swap(p.pixels);
      s.decoded = false;
      return self->Result;
    }
    s.decoded = true;
  }
  if (!source || r.left > r.right || r.top > r.bottom) return 0;
  s.source = r;
  s.outputKind = outputKind;
  self->RowBytes = DeliveredRowBytes(p, outputKind, r.right - r.left + 1);
  // As many whole rows as fit the band buffer. A row longer than the buffer gives 0, and ReadBand
  // then delivers nothing.
  std::int64_t perBand = self->RowBytes > 0 ? self->BandSize / static_cast<std::uint32_t>(self->RowBytes) : 0;
  // This bites when the source is much narrower than the picture: with a buffer of 64000, a
  // picture 6400 wide and rows of 100 bytes, 640 rows would fit but 8 * 10 = 80 are given.
  if (flag && p.width > 0) perBand = std::min<std::int64_t>(perBand, 8 * (self->BandSize / p.width));
  s.rowsPerBand = static_cast<std::int32_t>(std::min<std::int64_t>(perBand, 1 << 20));
  s.next = r.top;
  s.last = r.bottom;
  return 0;
}

// Reads the n rows from s.next, the columns of the source, from the file
// into s.band; false when the file does not give them.
bool ReadStoredRows(NativeSTATE& s, std::int32_t n) {
  const RasterPICTURE& p = s.picture;
  const PlainROWS& plain = p.plain;
  // From the byte that holds the pixel of a multiple of 8 before the first
  // column to the byte that holds the last.
  const std::int64_t base = s.source.left & ~std::int64_t{7};
  const std::int64_t first = s.source.left - base, count = std::int64_t{s.source.right} - s.source.left + 1;
  const std::uint64_t from = static_cast<std::uint64_t>(base) * plain.bits / 8;
  const std::uint64_t bytes = (static_cast<std::uint64_t>(s.source.right + 1) * plain.bits + 7) / 8 - from;
  RasterPICTURE& band = s.band;
  band.width = static_cast<std::int32_t>(count);
  band.height = n;
  band.type = p.type;
  band.shift = 0;
  band.inPart = false;
  try {
    // Stride depends on the width and type set just above, so the size is taken only after them.
    band.pixels.resize(band.Stride() * static_cast<std::size_t>(n));
    s.stored.resize(static_cast<std::size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int64_t y = s.next + k;
    // Rows count from the top here; in a file stored bottom up, row 0 is the last one, at height -
    // 1.
    const std::uint64_t at = plain.RowOffset(plain.bottomUp ? p.height - 1 - y : y) + from;
    const std::uint64_t end = at + static_cast<std::uint64_t>(s.start);
    // The offset is checked against LONG_MAX before the cast, as lseek takes a long and a larger
    // value would not survive it.
    if (end > static_cast<std::uint64_t>(LONG_MAX) || s.io->lseek(s.handle, static_cast<long>(end), 0) != static_cast<long>(end))
      return false;
    // A read may return fewer bytes than asked, so it goes on until the row is complete; a file
    // ending within a row fails the band.
    for (std::size_t got = 0; got < s.stored.size();) {
      const long r = s.io->read(s.handle, s.stored.data() + got, static_cast<unsigned long>(s.stored.size() - got));
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    plain.unpack(plain, s.stored.data(), first, count, band.Row(k));
  }
  return true;
}

// Delivers the next rows and returns their number. A 0 means the range is done or the file failed;
// in the latter case Result holds kReadDamaged. The reported rectangle is inclusive, and next
// moves on only after a band was delivered.
int NativeBand(ImageREADER* self, ReaderFILE, RECT* band) {
  NativeSTATE& s = StateOf(self);
  if (!s.decoded || !self->BandBuffer) return 0;
  const std::int32_t n = std::min(s.last - s.next + 1, s.rowsPerBand);
  if (n <= 0) return 0;
  if (s.fromFile) {
    if (!ReadStoredRows(s, n)) {
      self->Result = kReadDamaged;
      return 0;
    }
    // The band holds only the source's columns and the current rows, so both are counted from 0
    // here, unlike in the whole picture below.
    DeliverRows(s.band, s.outputKind, 0, s.source.right - s.source.left, 0, n, self->BandBuffer, self->RowBytes);
  } else {
    DeliverRows(s.picture, s.outputKind, s.source.left, s.source.right, s.next, n, self->BandBuffer, self->RowBytes);
  }
  if (band) *band = RECT{s.source.left, s.next, s.source.right, s.next + n - 1};
  s.next += n;
  return n;
}

void NativeClose(ImageREADER* self) { Forget(StateOf(self)); }

// Static, because the registered records and their State pointers refer into this array. Formats
// listed without a locator leave it null, and Open then goes by the header pass alone.
NativeREADER g_readers[] = {
    {"TIFF.IDR", DecodeTiff, LocateTiffRows}, {"JPEG.IDR", DecodeJpeg}, {"WINBMP.IDR", DecodeBmp}, {"PCX.IDR", DecodePcx},
    {"GIF.IDR", DecodeGif},   {"TGA.IDR", DecodeTga},   {"GEMIMG.IDR", DecodeGemImg},
};

}  // namespace

// Takes effect at the next Open; 0 brings back the default.
void SetNativeHeaderBytes(std::uint64_t bytes) { g_headerBytes = bytes ? bytes : kHeaderBytes; }

void RegisterNativeReaders() {
  for (NativeREADER& r : g_readers) {
    r.record.Open = NativeOpen;
    r.record.ReadOutline = NativeOutline;
    r.record.Start = NativeStart;
    r.record.ReadBand = NativeBand;
    r.record.Close = NativeClose;
    // Every call finds its state through this pointer, so it is set before the record is
    // registered.
    r.record.State = &r.state;
    RegisterNativeModule(kRasterReaderModuleKind, r.fileName, &r.record);
  }
}
