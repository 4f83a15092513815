// GIF decoding for animation: the reader, the LZW image decoder and the
// composition of images into the screen DIB.
#include "media/anim/GifDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Dib.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Palettes.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/System.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"

namespace {

// The buffer size also caps a single Take, since TakeRefilling refuses a request larger than the
// capacity. The largest piece asked for below is a colour table of 3 * 256 = 768 bytes, and a data
// sub-block is at most 255.
constexpr std::uint32_t kReaderBytes = 32768;
// The header's 40 bytes and the 256 RGBQUADs end at 1064, so the rows do not follow the table
// directly. Rows must be reached through frameBits or maskBits, not computed from the header.
constexpr std::size_t kRowsOffset = 2088;  // the pixel rows' start in a frame block
// Codes are at most 12 bits wide, so 4096 entries cover every code that can be read.
constexpr int kTableSize = 4096;

// The default of 67108864 pixels just admits a screen of 8192 by 8192, as Open refuses only what
// exceeds it.
std::int64_t g_pixelBudget = 64ll << 20;

// GIF words are little-endian whatever the host: bytes 0x2C 0x01 give 0x012C, or 300.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Zero or a negative count restores the default. The budget is shared by all decoders and read
// only in Open, so a change leaves files already open as they are.
void SetGifPixelBudget(std::int64_t pixels) { g_pixelBudget = pixels > 0 ? pixels : (64ll << 20); }

// ---- reader ----

bool GifREADER::Refill(std::uint32_t pos) {
  // The buffer is marked empty at the new position before the seek, so a failed seek or read
  // leaves no stale bytes to be taken. Reading zero bytes at the end of the file still succeeds
  // here; the next take reports the end of data.
  bufferStart = pos;
  readPos = 0;
  held = 0;
  logicalPos = pos;
  if (SetFilePointer(file, static_cast<LONG>(pos), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    error = kGifSeekFailed;
    return false;
  }
  DWORD got = 0;
  if (!ReadFile(file, buffer, capacity, &got, nullptr)) {
    error = kGifReadFailed;
    return false;
  }
  held = got;
  return true;
}

// Returns a pointer into the buffer itself, which the next refill overwrites. Callers must copy or
// use up the bytes before taking again.
const std::uint8_t* GifREADER::TakeRefilling(std::uint32_t n) {
  if (n > capacity) {
    error = kGifEndOfData;
    return nullptr;
  }
  // Unread bytes slide to the front and the rest of the buffer is filled behind them. With held
  // 32768, readPos 32766 and n 3, two bytes move, bufferStart grows by 32766 and up to 32766 more
  // are read. If too few arrive, readPos and logicalPos consume nothing, so the leftover bytes can
  // still be taken.
  if (held - readPos < n) {
    std::uint32_t rest = held - readPos;
    std::memmove(buffer, buffer + readPos, rest);
    bufferStart += readPos;
    readPos = 0;
    held = rest;
    if (SetFilePointer(file, static_cast<LONG>(bufferStart + rest), nullptr, FILE_BEGIN) ==
        INVALID_SET_FILE_POINTER) {
      error = kGifSeekFailed;
      return nullptr;
    }
    DWORD got = 0;
    if (!ReadFile(file, buffer + rest, capacity - rest, &got, nullptr)) {
      error = kGifReadFailed;
      return nullptr;
    }
    held += got;
    if (held < n) {
      error = kGifEndOfData;
      return nullptr;
    }
  }
  const std::uint8_t* p = buffer + readPos;
  readPos += n;
  logicalPos += n;
  return p;
}

bool GifREADER::MoveTo(std::uint32_t pos) { return Refill(pos); }

// ---- LZW ----

GifDECODER::~GifDECODER() {
  delete[] prefix;
  delete[] suffix;
  delete[] stack;
}

// The table's entries are not wiped: lowering nextFree is enough, because DecodeImage rejects
// codes above it. For a minimum code size of 8, codes start 9 bits wide, 256 clears, 257 ends and
// 258 is the first free entry.
void GifDECODER::ResetTable() {
  codeWidth = minCodeSize + 1;
  codeLimit = 1 << codeWidth;
  nextFree = clearCode + 2;
  previous = -1;
}

// Returns the next byte of image data with the sub-block lengths removed, -1 once the zero-length
// block has been met and -2 on a read failure, whose cause is kept in readFailure. The -1 is
// sticky through dataEnded, so nothing past the terminator is consumed.
inline int GifDECODER::NextByte() {
  if (dataEnded) return -1;
  if (blockUsed == blockSize) {
    const std::uint8_t* len = reader->Take(1);
    if (!len) {
      readFailure = reader->error;
      return -2;
    }
    blockSize = *len;
    blockUsed = 0;
    if (blockSize == 0) {
      dataEnded = true;
      return -1;
    }
  }
  const std::uint8_t* b = reader->Take(1);
  if (!b) {
    readFailure = reader->error;
    return -2;
  }
  ++blockUsed;
  return *b;
}

// The next code, least significant bit first; -1 at the end of the data,
// -2 on a read failure.
inline int GifDECODER::NextCode() {
  // At most 11 bits are waiting when a byte is added, so the 32-bit buffer cannot overflow. With
  // 3-bit codes, byte 0x4C (binary 01001100) yields code 4 first and leaves 01001 for the codes
  // after it.
  while (bitCount < codeWidth) {
    int b = NextByte();
    if (b < 0) return b;
    bitBuffer |= static_cast<std::uint32_t>(b) << bitCount;
    bitCount += 8;
  }
  int code = static_cast<int>(bitBuffer & ((1u << codeWidth) - 1));
  bitBuffer >>= codeWidth;
  bitCount -= codeWidth;
  return code;
}

// Where the pixels of the current row go: the frame's row (and the mask's),
// or the staged row; null where the row lies below the screen. Pixels at
// visibleWidth and past it lie right of the screen.
void GifDECODER::StartRow() {
  column = 0;
  frameRow = maskRow = nullptr;
  stagedRow = nullptr;
  visibleWidth = std::max(0, std::min(width, screenWidth - left));
  const int y = top + row;
  // With these pointers null, PutString still counts pixels but writes none, which keeps the
  // decoder in step with the data. The test on y also keeps staged writes inside the buffer, which
  // has rows only for the part of the image on the screen.
  if (row >= height || y >= screenHeight || visibleWidth == 0) return;
  if (staged) {
    stagedRow = staged + static_cast<std::size_t>(row) * stagedWidth;
    return;
  }
  // The DIB is bottom-up: on a screen 10 rows high, y = 0 is the tenth row in memory and y = 9 the
  // first.
  const std::size_t at = static_cast<std::size_t>(screenHeight - 1 - y) * rowBytes + left;
  frameRow = frameBits + at;
  if (maskBits) maskRow = maskBits + at;
}

// Places a code's string, held last pixel first in stack[0, depth), a run
// of the current row at a time.
inline void GifDECODER::PutString(int depth) {
  const bool transparent = (transparency & 0x100) != 0;
  const std::uint8_t clear = static_cast<std::uint8_t>(transparency & 0xFF);
  while (depth > 0) {
    if (row >= height) return;  // the image is full: further pixels are dropped
    // A string may cross the image's right edge, so each pass stops there and the remainder
    // continues on the next row. For an image 10 wide with 6 columns visible, column 4 and depth 5
    // give n = 5 but shown = 2; column still moves on to 9.
    const int n = std::min(depth, width - column);
    const std::uint8_t* from = stack + depth;  // pixel i of the run is from[-1 - i]
    const int shown = std::min(n, visibleWidth - column);
    if (shown > 0) {
      if (frameRow && !transparent && !maskRow) {
        std::uint8_t* to = frameRow + column;
        for (int i = 0; i < shown; ++i) to[i] = from[-1 - i];
      } else if (frameRow) {
        std::uint8_t* to = frameRow + column;
        for (int i = 0; i < shown; ++i) {
          const std::uint8_t v = from[-1 - i];
          if (!transparent || v != clear) to[i] = v;
          // The mask is taken from the pixel now in the frame, not from the decoded value, so a
          // skipped transparent pixel keeps a mask matching what was already there.
          if (maskRow) maskRow[column + i] = to[i] == maskIndex ? 1 : 0;
        }
      } else if (stagedRow) {
        std::uint16_t* to = stagedRow + column;
        for (int i = 0; i < shown; ++i) {
          const std::uint8_t v = from[-1 - i];
          // A skipped pixel keeps the 0xFFFF that DecodeInto filled in. The staged cells are 16
          // bits wide because all 256 byte values are valid indices and none is free to mean no
          // pixel.
          if (!transparent || v != clear) to[i] = v;
        }
      }
    }
    depth -= n;
    column += n;
    if (column == width) NextRow();
  }
}

void GifDECODER::NextRow() {
  if (!interlaced) {
    ++row;
  } else {
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    // The four passes cover every eighth row from 0, every eighth from 4, every fourth from 2 and
    // every second from 1.
    row += kStep[pass];
    // A loop, because a low image can have no rows at all in a pass. For height 3 the rows come as
    // 0, 2, 1: pass 1 would start at row 4 and is skipped. After the last pass row stays at or
    // above height, which PutString reads as a full image.
    while (row >= height && pass < 3) {
      ++pass;
      row = kStart[pass];
    }
  }
  StartRow();
}

// Decodes one image's data from its code size byte to the end of its sub-blocks, leaving the
// reader at the next block. The caller must have set the image's position, size, interlacing,
// transparency and staging beforehand; the code table and bit state are set up afresh here.
int GifDECODER::DecodeImage() {
  const std::uint8_t* size = reader->Take(1);
  if (!size) return reader->error;
  // Code sizes above 11 cannot leave room in the 12-bit table.
  minCodeSize = std::min<int>(*size, 11);
  clearCode = 1 << minCodeSize;
  endCode = clearCode + 1;
  // The tables are allocated at the first image and reused for later ones; the destructor frees
  // them.
  if (!prefix) {
    prefix = new std::uint16_t[kTableSize];
    suffix = new std::uint8_t[kTableSize];
    stack = new std::uint8_t[kTableSize];
  }
  for (int i = 0; i < kTableSize; ++i) {
    prefix[i] = 0;
    suffix[i] = static_cast<std::uint8_t>(i < clearCode ? i : 0);
  }
  ResetTable();
  bitBuffer = 0;
  bitCount = 0;
  blockSize = blockUsed = 0;
  dataEnded = false;
  readFailure = 0;
  row = pass = 0;
  // PutString then drops every pixel, while the data is still read through so that the reader ends
  // up at the next block.
  if (width <= 0 || height <= 0) row = height;  // nothing to place
  StartRow();

  for (;;) {
    int code = NextCode();
    if (code == -2) return readFailure;
    if (code == -1) return kGifOk;  // a zero-length block ends the data
    if (code == clearCode) {
      ResetTable();
      continue;
    }
    if (code == endCode) {
      // The rest of this sub-block, then the block terminator, which must be there.
      while (blockUsed < blockSize) {
        if (!reader->Take(1)) return reader->error;
        ++blockUsed;
      }
      if (dataEnded) return kGifOk;
      const std::uint8_t* term = reader->Take(1);
      if (!term) return kGifBadVersion;
      std::uint32_t len = *term;
      while (len != 0) {  // stray sub-blocks after the end code are passed over
        if (!reader->Take(len)) return reader->error;
        const std::uint8_t* next = reader->Take(1);
        if (!next) return reader->error;
        len = *next;
      }
      return kGifOk;
    }
    // A code may be at most the entry about to be made, and that one needs a previous code to be
    // built from. This check keeps the walk below inside entries defined since the last clear.
    if (code > nextFree || (code == nextFree && previous < 0)) return kGifBadCode;
    // The code's string, last byte first, onto the stack.
    int depth = 0;
    int c = code;
    // The code names the entry this very step will add: the previous string followed by its own
    // first byte. With minimum code size 2, codes 1 then 6 show it: 6 is still free, so firstByte
    // 1 goes on the stack, then the string of code 1, and the pixels are 1, 1.
    if (code == nextFree) {
      stack[depth++] = static_cast<std::uint8_t>(firstByte);
      c = previous;
    }
    // Each entry's prefix is an older code, so the walk ends at a literal below clearCode. The
    // depth limit leaves room for that last byte in the stack.
    while (c >= clearCode && depth < kTableSize - 1) {
      stack[depth++] = suffix[c];
      c = prefix[c];
    }
    stack[depth++] = static_cast<std::uint8_t>(c);
    int first = c;
    PutString(depth);
    // The first code after a clear has no predecessor and adds nothing. Once all 4096 entries
    // exist the table stays frozen and decoding goes on with it until a clear code arrives.
    if (previous >= 0 && nextFree < kTableSize) {
      prefix[nextFree] = static_cast<std::uint16_t>(previous);
      suffix[nextFree] = static_cast<std::uint8_t>(first);
      ++nextFree;
      // The width grows as soon as the next free entry no longer fits: with 3-bit codes, filling
      // entry 7 makes nextFree 8 and the next code is read as 4 bits. At 12 bits it stays put.
      if (nextFree >= codeLimit && codeWidth < 12) {
        ++codeWidth;
        codeLimit = 1 << codeWidth;
      }
    }
    previous = code;
    firstByte = first;
  }
}

// ---- GifFILE ----

GifFILE::GifFILE() { reader.file = INVALID_HANDLE_VALUE; }

GifFILE::~GifFILE() { Close(); }

// Releases everything and resets each pointer, so it can be called repeatedly and before a new
// Open. The header and bits pointers lie inside the two blocks and are cleared, not freed.
void GifFILE::Close() {
  if (reader.file != INVALID_HANDLE_VALUE && reader.file) CloseHandle(reader.file);
  reader.file = INVALID_HANDLE_VALUE;
  std::free(reader.buffer);
  reader.buffer = nullptr;
  std::free(frameBlock);
  std::free(maskBlock);
  frameBlock = maskBlock = nullptr;
  frameHeader = maskHeader = nullptr;
  frameBits = maskBits = nullptr;
  if (palette) DeleteObject(palette);
  palette = nullptr;
  delete decoder;
  decoder = nullptr;
}

// Rows are padded to a multiple of four bytes, as a DIB requires: a width of 5 gives 8 bytes a
// row, so 3 rows take 24.
std::size_t GifFILE::ImageBytes() const {
  return static_cast<std::size_t>(((ScreenWidth() * 8 + 31) >> 5) << 2) * ScreenHeight();
}

// Writes the table that follows the 40-byte header in the frame block; entries past count are left
// alone. The triples run red, green, blue while RGBQUAD starts with blue, hence the reversed
// subscripts. A null table selects default colours for counts of 2, 16 and 256, and other counts
// change nothing.
void GifFILE::SetColourTable(const std::uint8_t* triples, int count) {
  auto* colours = reinterpret_cast<RGBQUAD*>(frameBlock + 40);
  if (triples) {
    for (int i = 0; i < count && i < 256; ++i)
      colours[i] = RGBQUAD{triples[3 * i + 2], triples[3 * i + 1], triples[3 * i], 0};
    return;
  }
  static const std::uint8_t kSixteen[16][3] = {
      {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
      {128, 128, 0},   {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0},   {0, 255, 255},
      {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
  if (count == 2) {
    colours[0] = RGBQUAD{0, 0, 0, 0};
    colours[1] = RGBQUAD{255, 255, 255, 0};
  } else if (count == 16) {
    for (int i = 0; i < 16; ++i) colours[i] = RGBQUAD{kSixteen[i][2], kSixteen[i][1], kSixteen[i][0], 0};
  } else if (count == 256) {
    PALETTEENTRY system[256] = {};
    HDC screenDc = GetDC(nullptr);
    GetSystemPaletteEntries(screenDc, 0, 256, system);
    ReleaseDC(nullptr, screenDc);
    for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{system[i].peBlue, system[i].peGreen, system[i].peRed, 0};
  }
}

// Builds the GDI palette from the frame's colour table, so it must be called after each change to
// that table. The old handle is deleted, which ends the validity of one obtained earlier from
// GetPalette.
void GifFILE::MakePalette() {
  struct {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
  } log{};
  log.palVersion = 0x300;
  log.palNumEntries = 256;
  const auto* colours = reinterpret_cast<const RGBQUAD*>(frameBlock + 40);
  for (int i = 0; i < 256; ++i)
    log.palPalEntry[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
  if (palette) DeleteObject(palette);
  palette = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&log));
}

void GifFILE::FindMaskIndex() {
  const auto* colours = reinterpret_cast<const RGBQUAD*>(frameBlock + 40);
  // Index 255 stands when no entry has the colour. Otherwise the first match wins, compared with
  // red in the low byte: red 255, green 0, blue 255 is 0xFF00FF.
  maskIndex = 255;
  for (int i = 0; i < 256; ++i) {
    DWORD c = colours[i].rgbRed | colours[i].rgbGreen << 8 | colours[i].rgbBlue << 16;
    if (c == transparentColour) {
      maskIndex = static_cast<std::uint8_t>(i);
      return;
    }
  }
}

// Opens the file and prepares the screen, palette, mask and decoder, but decodes no image. On
// failure what was acquired stays with the object until the next Close; since the decoder is
// created last, NextImage and Rewind refuse to run after a failed Open.
int GifFILE::Open(const char* path, int hasTransparent, DWORD colour) {
  Close();
  reader.file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (reader.file == INVALID_HANDLE_VALUE) return kGifOpenFailed;
  std::uint8_t sig[6];
  DWORD got = 0;
  if (!ReadFile(reader.file, sig, 6, &got, nullptr) || got != 6) return kGifNotGif;
  auto upper = [](std::uint8_t c) { return static_cast<char>(std::toupper(c)); };
  if (upper(sig[0]) != 'G' || upper(sig[1]) != 'I' || upper(sig[2]) != 'F') return kGifNotGif;
  bool v87 = sig[3] == '8' && sig[4] == '7' && upper(sig[5]) == 'A';
  bool v89 = sig[3] == '8' && sig[4] == '9' && upper(sig[5]) == 'A';
  if (!v87 && !v89) return kGifBadVersion;

  end = false;
  reader.buffer = static_cast<std::uint8_t*>(std::malloc(kReaderBytes));
  if (!reader.buffer) return kGifNoFrame;
  reader.capacity = kReaderBytes;
  if (!reader.Refill(6)) return reader.error;

  const std::uint8_t* sd = reader.Take(7);
  if (!sd) return reader.error;
  std::memcpy(screen, sd, 7);
  reader.width = ScreenWidth();
  reader.height = ScreenHeight();
  reader.bitsPerPixel = (screen[4] & 7) + 1;
  reader.rowBytes = ((reader.width * 8 + 31) >> 5) << 2;
  // Checked before any allocation and multiplied in 64 bits, since two 16-bit sides can reach
  // about 4.29 billion pixels.
  if (static_cast<std::int64_t>(reader.width) * reader.height > g_pixelBudget) return kGifNoFrame;

  std::size_t imageBytes = ImageBytes();
  frameBlock = static_cast<std::uint8_t*>(std::calloc(1, 2 * imageBytes + kRowsOffset));
  if (!frameBlock) return kGifNoFrame;
  frameHeader = reinterpret_cast<BITMAPINFOHEADER*>(frameBlock);
  frameHeader->biSize = 40;
  frameHeader->biWidth = ScreenWidth();
  frameHeader->biHeight = ScreenHeight();
  frameHeader->biPlanes = 1;
  frameHeader->biBitCount = 8;
  frameHeader->biSizeImage = static_cast<DWORD>(imageBytes);
  frameHeader->biClrUsed = 256;
  frameBits = frameBlock + kRowsOffset;

  std::memset(globalColours, 0, sizeof globalColours);
  int entries = 1 << reader.bitsPerPixel;
  if (screen[4] & 0x80) {
    const std::uint8_t* table = reader.Take(static_cast<std::uint32_t>(3 * entries));
    if (!table) return reader.error;
    std::memcpy(globalColours, table, static_cast<std::size_t>(3 * entries));
    SetColourTable(globalColours, entries);
  } else {
    SetColourTable(nullptr, entries);
  }
  MakePalette();
  // PlaceStaged may later rewrite the frame's table, so the file's colours are kept apart. Rewind
  // restores them, and images without a table of their own are read against them.
  std::memcpy(baseColours, frameBlock + 40, sizeof baseColours);

  if (hasTransparent) {
    maskBlock = static_cast<std::uint8_t*>(std::calloc(1, 2 * imageBytes + kRowsOffset));
    if (!maskBlock) return kGifNoFrame;
    maskHeader = reinterpret_cast<BITMAPINFOHEADER*>(maskBlock);
    *maskHeader = *frameHeader;
    auto* mc = reinterpret_cast<RGBQUAD*>(maskBlock + 40);
    // Mask value 0 is black and 1 is white, which is what the AND step in Draw relies on.
    mc[1] = RGBQUAD{255, 255, 255, 0};
    maskBits = maskBlock + kRowsOffset;
    // Everything starts out transparent until an image is drawn over it. The length must stay in
    // step with the allocation above, as Rewind repeats the same fill.
    std::memset(maskBits, 1, 2 * imageBytes);
    // The top byte is dropped because FindMaskIndex builds its colours with that byte zero.
    transparentColour = colour & 0x00FFFFFFu;
    FindMaskIndex();
  } else {
    transparentColour = 0xFFFFFFFFu;
  }

  // The position just past the screen descriptor and global colour table, where Rewind starts
  // reading again.
  dataStart = reader.logicalPos;
  decoder = new GifDECODER();
  // The decoder keeps the address of this object's reader and pointers into its blocks, so the
  // object must stay in place while the decoder lives, and the blocks must not be replaced without
  // updating it.
  decoder->reader = &reader;
  decoder->frameBits = frameBits;
  decoder->maskBits = maskBits;
  decoder->rowBytes = reader.rowBytes;
  decoder->screenWidth = ScreenWidth();
  decoder->screenHeight = ScreenHeight();
  return kGifOk;
}

// The area of the image descriptor held (the previous image), clipped to the
// screen, filled with the background index; the mask there becomes
// transparent when the background is the mask colour or the disposal asks
// for the previous picture.
void GifFILE::Dispose(RECT* changed) {
  int disposal = (control[1] >> 2) & 7;
  if (disposal != 2 && disposal != 3) return;
  int l = U16(image), t = U16(image + 2);
  // Clipping keeps the fill inside the rows: left 90 and width 20 on a screen 100 wide cover
  // columns 90 to 99. An image wholly off the screen gives empty loops.
  int r = std::min(l + U16(image + 4), ScreenWidth());
  int b = std::min(t + U16(image + 6), ScreenHeight());
  std::uint8_t background = screen[5];
  bool clearMask = maskBits && (background == maskIndex || disposal == 3);
  for (int y = t; y < b; ++y) {
    std::size_t at = static_cast<std::size_t>(ScreenHeight() - 1 - y) * reader.rowBytes;
    for (int x = l; x < r; ++x) {
      frameBits[at + x] = background;
      if (clearMask) maskBits[at + x] = 1;
    }
  }
  if (changed) *changed = RECT{U16(image), U16(image + 2), U16(image) + U16(image + 4), U16(image + 2) + U16(image + 6)};
}

// Skips data sub-blocks, the first of which has the given length.
int GifFILE::SkipSubBlocks(int firstLength) {
  std::uint32_t len = static_cast<std::uint32_t>(firstLength);
  while (len != 0) {
    if (!reader.Take(len)) return reader.error;
    const std::uint8_t* next = reader.Take(1);
    if (!next) return reader.error;
    len = *next;
  }
  return kGifOk;
}

// Reads blocks until one image has been decoded into the frame, then returns; extensions on the
// way are applied or skipped. Running out of data sets end and returns kGifEndOfData. The changed
// area is in screen coordinates but is not clipped to the screen.
int GifFILE::NextImage(long lateness, RECT* changed) {
  if (!frameBlock || !decoder) return kGifNoFrame;
  if (changed) *changed = RECT{0, 0, 0, 0};
  // The clock of the image shown: reading on to the end of the file shows
  // nothing new, so the last image's time is kept and its time-out still
  // stands for the end (a loop starts again on time).
  const DWORD shownSince = lastFrameTime;
  // The lateness is subtracted so that delays do not pile up. At time 1030 with 30 ms of lateness
  // the image counts as shown at 1000, and a 100 ms delay then ends at 1100 rather than 1130.
  lastFrameTime = timeGetTime() - static_cast<DWORD>(lateness);
  auto fail = [&](int result) {
    if (result == kGifEndOfData) {
      end = true;
      lastFrameTime = shownSince;
    }
    return result;
  };
  for (;;) {
    const std::uint8_t* b = reader.Take(1);
    if (!b) return fail(reader.error);
    if (*b == 0x2C) {
      const std::uint8_t* desc = reader.Take(9);
      if (!desc) return fail(reader.error);
      std::memcpy(image, desc, 9);
      reader.width = U16(image + 4);
      reader.height = U16(image + 6);
      // The table the image's indices refer to: its own, else the file's.
      RGBQUAD local[256];
      const RGBQUAD* source = baseColours;
      int count = 256;
      // The low three bits give the table's size: a value of 3 means 1 << 4 = 16 entries, or 48
      // bytes.
      if (image[8] & 0x80) {
        int n = 1 << ((image[8] & 7) + 1);
        const std::uint8_t* table = reader.Take(static_cast<std::uint32_t>(3 * n));
        if (!table) return fail(reader.error);
        // Indices past the table keep the frame's colours.
        std::memcpy(local, frameBlock + 40, sizeof local);
        for (int i = 0; i < n; ++i) local[i] = RGBQUAD{table[3 * i + 2], table[3 * i + 1], table[3 * i], 0};
        source = local;
        count = n;
      }
      interlaced = (image[8] & 0x40) != 0;
      decoder->left = U16(image);
      decoder->top = U16(image + 2);
      decoder->width = reader.width;
      decoder->height = reader.height;
      decoder->interlaced = interlaced;
      // Bit 0x100 says that a transparent index applies and the low byte holds it: 0x105 makes
      // PutString skip index 5, while plain 5 skips nothing.
      decoder->transparency = (control[1] & 1) ? 0x100 | control[4] : control[4];
      decoder->maskIndex = maskIndex;
      int r = DecodeInto(source, count);
      if (r != kGifOk) return fail(r);
      if (changed) {
        RECT area{decoder->left, decoder->top, decoder->left + decoder->width, decoder->top + decoder->height};
        // The rectangle may already hold an area cleared by Dispose during this call, so the two
        // are joined: (0,0)-(10,10) and (20,5)-(30,15) become (0,0)-(30,15). An empty one is
        // replaced, as joining it would wrongly stretch the area to the origin.
        if (changed->right <= changed->left || changed->bottom <= changed->top)
          *changed = area;
        else
          *changed = RECT{std::min(changed->left, area.left), std::min(changed->top, area.top),
                          std::max(changed->right, area.right), std::max(changed->bottom, area.bottom)};
      }
      return kGifOk;
    }
    if (*b != 0x21) continue;  // the trailer and stray bytes are passed over
    const std::uint8_t* label = reader.Take(1);
    if (!label) return fail(reader.error);
    int first = 0;
    switch (*label) {
      case 0x01: {
        const std::uint8_t* p = reader.Take(13);
        if (!p) return fail(reader.error);
        std::memcpy(plainText, p, 13);
        break;
      }
      case 0xF9: {
        // Six bytes cover the block's size, its flags, the two-byte delay, the transparent index
        // and the terminator. FrameTimeOut later reads the delay from this copy.
        const std::uint8_t* p = reader.Take(6);
        if (!p) return fail(reader.error);
        std::memcpy(control, p, 6);
        Dispose(changed);
        // The block's own terminator was among the six bytes; only a
        // malformed block has further sub-blocks.
        if (control[5] != 0) {
          int r = SkipSubBlocks(control[5]);
          if (r != kGifOk) return fail(r);
        }
        continue;
      }
      case 0xFF: {
        const std::uint8_t* p = reader.Take(12);
        if (!p) return fail(reader.error);
        std::memcpy(application, p, 12);
        break;
      }
      // Comments and unknown extensions have no fixed part read here; their sub-blocks are skipped
      // below by length alone.
      default:
        break;
    }
    const std::uint8_t* len = reader.Take(1);
    if (!len) return fail(reader.error);
    first = *len;
    int r = SkipSubBlocks(first);
    if (r != kGifOk) return fail(r);
  }
}

// Decodes the image at the reader into the frame. The frame keeps one colour
// table for all its pixels, so an image whose table gives other colours to
// the indices it brings is decoded aside and its colours are placed in the
// frame's table without changing a colour that a pixel of the frame shows.
int GifFILE::DecodeInto(const RGBQUAD* source, int count) {
  const auto* colours = reinterpret_cast<const RGBQUAD*>(frameBlock + 40);
  bool same = true;
  for (int i = 0; i < count && same; ++i)
    same = colours[i].rgbRed == source[i].rgbRed && colours[i].rgbGreen == source[i].rgbGreen &&
           colours[i].rgbBlue == source[i].rgbBlue;
  const int clipWidth = std::min(decoder->width, ScreenWidth() - decoder->left);
  const int clipHeight = std::min(decoder->height, ScreenHeight() - decoder->top);
  // An image with no visible part also takes the direct route: nothing would be written, but its
  // data must still be consumed.
  if (same || clipWidth <= 0 || clipHeight <= 0) {
    decoder->staged = nullptr;
    return decoder->DecodeImage();
  }
  stagedPixels.assign(static_cast<std::size_t>(clipWidth) * clipHeight, 0xFFFF);
  decoder->staged = stagedPixels.data();
  decoder->stagedWidth = clipWidth;
  int r = decoder->DecodeImage();
  decoder->staged = nullptr;
  // A staged image that fails leaves the frame untouched, whereas the direct route may already
  // have written part of its pixels.
  if (r != kGifOk) return r;
  PlaceStaged(source, clipWidth, clipHeight);
  return kGifOk;
}

// Gives each colour the staged pixels use an entry of the frame's table (one
// holding that colour, else one no pixel of the frame keeps, else the nearest
// colour) and writes the pixels with those entries.
void GifFILE::PlaceStaged(const RGBQUAD* source, int clipWidth, int clipHeight) {
  auto* colours = reinterpret_cast<RGBQUAD*>(frameBlock + 40);
  const int left = decoder->left, top = decoder->top;
  const int height = ScreenHeight();
  auto rowAt = [&](int y) { return static_cast<std::size_t>(height - 1 - y) * reader.rowBytes; };
  bool used[256] = {};
  for (std::uint16_t v : stagedPixels)
    if (v != 0xFFFF) used[v] = true;
  // Entries the frame keeps: every pixel but those the image covers. The
  // background entry stays for disposals.
  std::uint32_t kept[256] = {};
  // Counts how many surviving pixels use each entry. Pixels the image will overwrite do not count,
  // so entries used only beneath it become free for new colours.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = frameBits + rowAt(y);
    const bool crossed = y >= top && y < top + clipHeight;
    for (int x = 0; x < ScreenWidth(); ++x) {
      if (crossed && x >= left && x < left + clipWidth &&
          stagedPixels[static_cast<std::size_t>(y - top) * clipWidth + (x - left)] != 0xFFFF)
        continue;
      ++kept[row[x]];
    }
  }
  ++kept[screen[5]];
  auto equal = [](const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
  };
  std::uint8_t entry[256] = {};
  for (int v = 0; v < 256; ++v) {
    if (!used[v]) continue;
    const RGBQUAD& c = source[v];
    // Keeping the same index is tried first, then any entry with the same colour. If index 5 is in
    // use with another colour and entry 0 is free, entry 0 takes the new colour and staged 5s are
    // written as 0.
    int found = equal(colours[v], c) ? v : -1;
    for (int j = 0; j < 256 && found < 0; ++j)
      if (equal(colours[j], c)) found = j;
    for (int j = 0; j < 256 && found < 0; ++j)
      if (kept[j] == 0) {
        found = j;
        colours[j] = RGBQUAD{c.rgbBlue, c.rgbGreen, c.rgbRed, 0};
      }
    if (found < 0) {
      long best = -1;
      for (int j = 0; j < 256; ++j) {
        const long dr = colours[j].rgbRed - c.rgbRed, dg = colours[j].rgbGreen - c.rgbGreen,
                   db = colours[j].rgbBlue - c.rgbBlue;
        // Squared distance over the three channels, at most 3 * 255 * 255 = 195075; on a tie the
        // lower index stays.
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
          best = d;
          found = j;
        }
      }
    }
    entry[v] = static_cast<std::uint8_t>(found);
    // Marks the entry as taken, so a later colour in this loop cannot overwrite it.
    ++kept[found];
  }
  MakePalette();
  // Entries may have been recoloured, so the mask colour can now sit at another index. This must
  // come before the loop below, which compares pixels with maskIndex.
  if (maskBits) FindMaskIndex();
  for (int y = 0; y < clipHeight; ++y) {
    const std::size_t at = rowAt(top + y) + left;
    const std::uint16_t* from = stagedPixels.data() + static_cast<std::size_t>(y) * clipWidth;
    for (int x = 0; x < clipWidth; ++x) {
      if (from[x] != 0xFFFF) frameBits[at + x] = entry[from[x]];
      if (maskBits) maskBits[at + x] = frameBits[at + x] == maskIndex ? 1 : 0;
    }
  }
}

// Returns the table, palette, picture and mask to their starting state, then decodes the first
// image. The whole screen is reported as changed because all of it was refilled, not just the
// image's area.
int GifFILE::Rewind(RECT* changed) {
  if (!frameBlock || !decoder) return kGifNoFrame;
  end = false;
  std::memcpy(frameBlock + 40, baseColours, sizeof baseColours);
  MakePalette();
  std::memset(frameBits, screen[5], ImageBytes());
  if (maskBits) {
    std::memset(maskBits, 1, 2 * ImageBytes());
    FindMaskIndex();
  }
  if (!reader.MoveTo(dataStart)) return reader.error;
  int r = NextImage(0, nullptr);
  if (changed) *changed = RECT{0, 0, ScreenWidth(), ScreenHeight()};
  return r;
}

// Negative while the picture still has time left, otherwise the milliseconds by which it is
// overdue. Shown at 1000 with a 50 ms delay, it gives -10 at 1040 and 10 at 1060. The unsigned
// subtraction keeps this right when the clock wraps.
long GifFILE::FrameTimeOut() const {
  int delay = U16(control + 2);
  // The file's delay is in hundredths of a second, so 10 becomes 100 ms; 0, 1 and 2 all become 20
  // ms.
  delay = delay < 3 ? 20 : delay * 10;
  // Speed is a percentage: 200 turns 100 ms into 50. Zero is treated as normal speed, which also
  // keeps it out of the division.
  if (speed != 0 && speed != 100) delay = MulDiv(delay, 100, speed);
  // A picture stays at least a millisecond, however fast the speed: a loop
  // of pictures with no delay would never let the clock move.
  delay = std::max(delay, 1);
  return static_cast<std::int32_t>(timeGetTime() - lastFrameTime - static_cast<DWORD>(delay));
}

int GifFILE::Draw(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int useMask) {
  if (!frameBlock) return kGifNoFrame;
  HPALETTE old = SelectPalette(dc, palette, FALSE);
  RealizePalette(dc);
  SetStretchBltMode(dc, COLORONCOLOR);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(frameBlock);
  if (useMask && maskBits) {
    const auto* maskInfo = reinterpret_cast<const BITMAPINFO*>(maskBlock);
    // Three passes draw through the mask. The first XORs the frame in; the AND keeps that mix
    // where the mask is white and blacks it out elsewhere; the last XOR then restores the old
    // background under white and leaves the frame's pixel under black. All three need the same
    // rectangles.
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, frameBits, info, DIB_RGB_COLORS, SRCINVERT);
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, maskBits, maskInfo, DIB_RGB_COLORS, SRCAND);
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, frameBits, info, DIB_RGB_COLORS, SRCINVERT);
  } else {
    StretchDIBits(dc, x, y, w, h, sx, sy, sw, sh, frameBits, info, DIB_RGB_COLORS, SRCCOPY);
  }
  if (old) SelectPalette(dc, old, TRUE);
  return kGifOk;
}

int GifFILE::GetSize(int* width, int* height) const {
  if (!frameBlock) return kGifNoFrame;
  if (width) *width = ScreenWidth();
  if (height) *height = ScreenHeight();
  return kGifOk;
}

// Hands out the handle this object owns, not a copy. The caller must not delete it, and should ask
// again after NextImage or Rewind, either of which may replace it.
int GifFILE::GetPalette(HPALETTE* out) const {
  if (!palette) return kGifNoFrame;
  if (out) *out = palette;
  return kGifOk;
}

int GifFILE::MostPopularColor(DWORD* colour) const {
  if (!frameBlock) return kGifNoFrame;
  std::uint32_t counts[256] = {};
  std::size_t bytes = ImageBytes();
  for (std::size_t i = 0; i < bytes; ++i) ++counts[frameBits[i]];
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (counts[i] > counts[best]) best = i;
  const auto* colours = reinterpret_cast<const RGBQUAD*>(frameBlock + 40);
  if (colour) *colour = colours[best].rgbRed | colours[best].rgbGreen << 8 | colours[best].rgbBlue << 16;
  return kGifOk;
}
