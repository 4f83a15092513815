// What the native picture readers share: a checked reader over the file's
// bytes, the decoded picture every format decoder fills, and the record that
// serves a decoder through the reader interface (the file is read whole,
// decoded at Start and handed out band by band; a picture whose rows lie
// in the file as they are is read row by row, only the rows and columns
// drawn).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/import/ImageReader.h"

// The largest picture a reader keeps: 40 million pixels, no side above
// 32767. A larger picture is decoded reduced (by 2, 4 or 8 each way: JPEG
// through the decoder's scaled transform, the others averaged band by band
// as their rows are decoded) so that what is kept stays within the bound;
// one that cannot be, or whose data could not back it, is refused before
// anything is allocated.
constexpr std::uint64_t kMaxPicturePixels = 40000000;
constexpr std::int32_t kMaxPictureSide = 32767;
// The largest picture file read whole (a coded one: the rows of one stored
// as they are are read from the file as they are drawn, whatever its size).
constexpr std::uint64_t kMaxPictureFile = 256u << 20;

// The readers' own answers.
enum : int {
  kReadNotFormat = -20,  // the file is not of the reader's format
  kReadDamaged = -21,    // the file ends early or holds values out of range
  kReadTooLarge = -22,   // over the pixel budget
  kReadNoMemory = -23,
  kReadUnsupported = -24,  // a variant of the format this reader does not decode
  kReadStopped = -25,      // the work was stopped at its time limit: it may end another time
};

// Whether a reader's answer may be different another time (the machine was
// busy or short of memory), so that what it made is not to be kept.
inline bool IsPassingReadFailure(int result) { return result == kReadStopped || result == kReadNoMemory; }

// Thrown by ByteSPAN on a read past its end; the decoders catch it at their
// entry and answer kReadDamaged.
struct ShortREAD {};

class ByteSPAN {
 public:
  ByteSPAN(const std::uint8_t* data, std::size_t size, std::uint64_t fileSize = 0)
      : m_data(data), m_size(size), m_fileSize(std::max<std::uint64_t>(fileSize, size)) {}
  std::size_t Size() const { return m_size; }
  // The length of the whole file, of which the span may hold only the
  // first part (its header).
  std::uint64_t FileSize() const { return m_fileSize; }
  std::size_t Pos() const { return m_at; }
  std::size_t Left() const { return m_size - m_at; }
  bool AtEnd() const { return m_at >= m_size; }
  void Seek(std::uint64_t at) {
    if (at > m_size) throw ShortREAD{};
    m_at = static_cast<std::size_t>(at);
  }
  void Skip(std::uint64_t n) { Seek(m_at + n); }
  const std::uint8_t* Take(std::uint64_t n) {
    if (n > Left()) throw ShortREAD{};
    const std::uint8_t* p = m_data + m_at;
    m_at += static_cast<std::size_t>(n);
    return p;
  }
  // n bytes at a position, without moving.
  const std::uint8_t* Peek(std::uint64_t at, std::uint64_t n) const {
    if (at > m_size || n > m_size - at) throw ShortREAD{};
    return m_data + at;
  }
  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  std::uint16_t U16BE() {
    const std::uint8_t* p = Take(2);
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
  }
  std::uint32_t U32() {
    const std::uint8_t* p = Take(4);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::uint64_t m_fileSize;
  std::size_t m_at = 0;
};

// Where a picture's rows lie in its file when they are stored as they are
// (no code to undo): each row at its own place, the pixels of a row side by
// side. A decoder fills it from the header, so that rows can be read from
// the file as they are drawn, never the whole file.
struct PlainROWS {
  bool plain = false;
  std::uint64_t offset = 0;  // the first stored row, from the picture's start
  std::uint64_t stride = 0;  // bytes from one stored row to the next
  bool bottomUp = false;     // the first stored row is the picture's last
  std::int32_t bits = 0;     // bits a stored pixel
  std::int32_t type = 0;     // the pixel type a row is unpacked to (palette index or blue, green, red)
  std::uint32_t words[4] = {};  // the format's own values for its unpacking (channel masks, byte order)
  // Rows in blocks (strips) of rowsPerBlock, each at its own offset; none:
  // all rows from `offset`.
  std::vector<std::uint64_t> blocks;
  std::int32_t rowsPerBlock = 0;
  // Unpacks `count` pixels from pixel `first` of the stored bytes at s
  // (whose first byte holds pixel 0; 0 is a multiple of 8 pixels) into d.
  void (*unpack)(const PlainROWS& rows, const std::uint8_t* s, std::int64_t first, std::int64_t count,
                 std::uint8_t* d) = nullptr;

  // The offset of stored row n (0 the first stored).
  std::uint64_t RowOffset(std::int64_t n) const {
    if (blocks.empty() || rowsPerBlock <= 0) return offset + stride * static_cast<std::uint64_t>(n);
    return blocks[static_cast<std::size_t>(n / rowsPerBlock)] + stride * static_cast<std::uint64_t>(n % rowsPerBlock);
  }
};

// A decoded picture. Palette pictures keep one byte (an index) a pixel,
// four-channel pictures four bytes (cyan, magenta, yellow, black ink),
// colour pictures three (blue, green, red); rows top first, no padding.
// Width and height are the picture's own; a picture decoded reduced keeps
// its rows reduced by 2^shift each way (the sides rounded up), and each of
// its pixels stands for a block of the picture.
struct RasterPICTURE {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t shift = 0;
  std::int32_t type = kPixel256;
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
  std::uint32_t palette[256] = {};  // 0x00RRGGBB
  std::vector<std::uint8_t> pixels;

  // The part of the picture a device shows (picture pixels, inclusive; empty
  // when all of it is wanted), set before the picture is decoded: a picture
  // over the bound whose wanted part is within it keeps that part at full
  // size, in colour, in place of the whole reduced. Decoders that hand their
  // rows to a RowREDUCER honour it (SetSizeForRows).
  std::int32_t wantLeft = 0, wantTop = 0, wantRight = -1, wantBottom = -1;
  PlainROWS plain;
  bool inPart = false;
  std::int32_t partLeft = 0, partTop = 0, partWidth = 0, partHeight = 0;

  std::int32_t PixelBytes() const { return type == kPixelBgr ? 3 : type == kPixelCmyk ? 4 : 1; }
  std::int32_t StoredWidth() const {
    return inPart ? partWidth : static_cast<std::int32_t>((static_cast<std::int64_t>(width) + (1 << shift) - 1) >> shift);
  }
  std::int32_t StoredHeight() const {
    return inPart ? partHeight : static_cast<std::int32_t>((static_cast<std::int64_t>(height) + (1 << shift) - 1) >> shift);
  }
  std::size_t Stride() const { return static_cast<std::size_t>(StoredWidth()) * PixelBytes(); }
  std::uint8_t* Row(std::int32_t y) { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
  // Checks the size, as kept reduced by 2^reduction, against the budget;
  // with allocate, makes the zeroed pixel rows. 0 or a reader error.
  int SetSize(std::int64_t w, std::int64_t h, std::int32_t pixelType, bool allocate, std::int32_t reduction = 0);
  // The same for a decoder whose rows go through a RowREDUCER: a picture
  // over the bound is kept reduced (in colour), or only its wanted part.
  int SetSizeForRows(std::int64_t w, std::int64_t h, std::int32_t pixelType, bool allocate);
};

// The least reduction (2^0 to 2^3 each way) that keeps a picture of w x h
// within the pixel bound; 4 when none does.
std::int32_t ReductionFor(std::int64_t w, std::int64_t h);

// Takes a picture's rows as they are decoded, each at the picture's own
// width and in any order, and keeps them as the picture holds them: as they
// are, only the part kept, or, for a picture kept reduced, averaged into the
// stored row of the block each stands for, so the picture is never held
// whole. Palette rows
// (an index a pixel) come with their palette; a reduced picture is colour.
class RowREDUCER {
 public:
  // The picture is sized and allocated.
  explicit RowREDUCER(RasterPICTURE& picture);
  void Add(std::int32_t y, const std::uint8_t* row, const std::uint32_t* palette = nullptr);
  // A row all of one pixel (an index, or blue, green, red), at the cost of
  // the stored row: the rows a run-length code skips.
  void AddSame(std::int32_t y, const std::uint8_t* pixel, const std::uint32_t* palette = nullptr);
  // Stores the rows still summed.
  void Finish() { Flush(); }

 private:
  void Flush();
  RasterPICTURE& m_picture;
  std::vector<std::uint32_t> m_sums;   // the current stored row's block, a sum a channel
  std::vector<std::uint8_t> m_merged;  // rows of each stored row's block averaged in so far
  std::int32_t m_row = -1;             // the stored row m_sums belongs to
  std::int32_t m_count = 0;            // rows in m_sums
};

// A format decoder: with headerOnly only the size, type and resolution (and
// the palette where the header holds it) are filled. 0 or a reader error.
using RasterDECODER = int (*)(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);

// Finds where the rows of a picture stored as it is lie, reading the file
// from `start` (its `bytes` bytes) through the services, where the first
// part of the file cannot say (a directory at the file's end): size, type,
// resolution and out.plain filled. false when the rows are not so stored.
using RowLOCATOR = bool (*)(const ReaderSERVICES& io, ReaderFILE file, long start, std::uint64_t bytes,
                            RasterPICTURE& out);
bool LocateTiffRows(const ReaderSERVICES& io, ReaderFILE file, long start, std::uint64_t bytes, RasterPICTURE& out);

int DecodeBmp(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodePcx(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodeTga(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodeGif(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodeGemImg(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodeTiff(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);
int DecodeJpeg(ByteSPAN& file, RasterPICTURE& out, bool headerOnly);

// Runs a decoder over bytes in memory, turning a short read into
// kReadDamaged and a failed allocation into kReadNoMemory.
// fileSize, when larger than size, is the length of the whole file of which
// data holds the first part (a header decoded before the rest is read).
int DecodePicture(RasterDECODER decoder, const std::uint8_t* data, std::size_t size, RasterPICTURE& out,
                  bool headerOnly, std::uint64_t fileSize = 0);

// Builds rows of one output kind from a decoded picture: the columns left to
// right (inclusive) of `rows` rows from `top`, `rowBytes` apart. Answers the
// bytes of one row written.
std::int32_t DeliverRows(const RasterPICTURE& picture, int outputKind, std::int32_t left, std::int32_t right,
                         std::int32_t top, std::int32_t rows, std::uint8_t* out, std::int32_t rowBytes);
// The bytes of one delivered row of `width` pixels.
std::int32_t DeliveredRowBytes(const RasterPICTURE& picture, int outputKind, std::int32_t width);

// Test entry: how much of a file is read before its header is looked at
// (0: the usual 64 KB), so that small files take the ways of large ones.
void SetNativeHeaderBytes(std::uint64_t bytes);

// Registers the native readers with the module loader under the reader
// file names; calling it again registers them anew.
void RegisterNativeReaders();
