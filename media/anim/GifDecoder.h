// GIF87a/GIF89a animation decoder: composes each image of a file into one
// 8-bit bottom-up DIB of the logical screen, with the file's transparency and
// disposal, the images' delays, and optionally a mask for one caller colour.
// Used by the GIF device family only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// Results of the decoder's operations.
constexpr int kGifOk = 0;
constexpr int kGifEndOfData = 1;
constexpr int kGifOpenFailed = -1;
constexpr int kGifNotGif = -2;
constexpr int kGifBadVersion = -3;  // also: the end code without a following byte
constexpr int kGifReadFailed = -5;
constexpr int kGifSeekFailed = -6;
constexpr int kGifNoFrame = -7;
constexpr int kGifBadCode = -8;

// Buffered reads of one file; width, height, bits per pixel and row bytes
// describe the image being decoded.
struct GifREADER {
  HANDLE file = nullptr;
  std::uint8_t* buffer = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t held = 0;
  std::uint32_t readPos = 0;
  std::uint32_t bufferStart = 0;
  std::uint32_t logicalPos = 0;
  int error = 0;  // the failure of the last take that answered none
  int width = 0, height = 0, bitsPerPixel = 0;
  std::int32_t rowBytes = 0;

  bool Refill(std::uint32_t pos);
  // N bytes, or null (error then holds 1, -5 or -6).
  const std::uint8_t* Take(std::uint32_t n) {
    if (held - readPos < n) return TakeRefilling(n);
    const std::uint8_t* p = buffer + readPos;
    readPos += n;
    logicalPos += n;
    return p;
  }
  bool MoveTo(std::uint32_t pos);

 private:
  const std::uint8_t* TakeRefilling(std::uint32_t n);
};

// LZW state of one image decode.
struct GifDECODER {
  GifREADER* reader = nullptr;
  std::uint8_t* frameBits = nullptr;
  std::uint8_t* maskBits = nullptr;
  std::int32_t rowBytes = 0;
  int screenWidth = 0, screenHeight = 0;
  int left = 0, top = 0, width = 0, height = 0;
  int transparency = 0;  // 0x100 | index when the transparency bit is set
  int maskIndex = 255;
  // When set, pixels are held here (the image's part on the screen, rows
  // top-down, stagedWidth across) as indices of the image's own table, 0xFFFF
  // where the image leaves the frame's pixel; the frame is not touched.
  std::uint16_t* staged = nullptr;
  int stagedWidth = 0;
  int minCodeSize = 0, clearCode = 0, endCode = 0, nextFree = 0, codeWidth = 0, codeLimit = 0;
  int previous = -1, firstByte = 0;
  std::uint32_t bitBuffer = 0;
  int bitCount = 0;
  int blockSize = 0, blockUsed = 0;
  bool dataEnded = false;
  std::uint16_t* prefix = nullptr;
  std::uint8_t* suffix = nullptr;
  std::uint8_t* stack = nullptr;
  int column = 0, row = 0, pass = 0;
  bool interlaced = false;
  // The current row's destination (StartRow).
  std::uint8_t* frameRow = nullptr;
  std::uint8_t* maskRow = nullptr;
  std::uint16_t* stagedRow = nullptr;
  int visibleWidth = 0;

  ~GifDECODER();
  // Decodes one image's data at the reader's position; a GIF_ result.
  int DecodeImage();

 private:
  void ResetTable();
  int NextByte();  // -1 when the data sub-blocks ended; -2 on a read failure
  int NextCode();
  void StartRow();
  void PutString(int depth);
  void NextRow();  // the column ran past the image's width
  int readFailure = 0;
};

class GifFILE {
 public:
  GifFILE();
  ~GifFILE();

  int Open(const char* path, int hasTransparent, DWORD colour);
  void Close();
  int Rewind(RECT* changed);
  int NextImage(long lateness, RECT* changed);
  long FrameTimeOut() const;
  int Draw(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int useMask);
  int GetSize(int* width, int* height) const;
  int GetPalette(HPALETTE* palette) const;
  int MostPopularColor(DWORD* colour) const;

  std::uint8_t screen[7] = {};
  std::uint8_t image[9] = {};
  std::uint8_t control[6] = {};
  std::uint8_t plainText[13] = {};
  std::uint8_t application[12] = {};
  std::uint8_t globalColours[768] = {};
  std::uint8_t maskIndex = 255;
  DWORD transparentColour = 0xFFFFFFFFu;
  HPALETTE palette = nullptr;
  GifDECODER* decoder = nullptr;
  GifREADER reader;
  bool interlaced = false;
  std::uint32_t dataStart = 0;
  std::uint8_t* frameBlock = nullptr;
  BITMAPINFOHEADER* frameHeader = nullptr;
  std::uint8_t* frameBits = nullptr;
  std::uint8_t* maskBlock = nullptr;
  BITMAPINFOHEADER* maskHeader = nullptr;
  std::uint8_t* maskBits = nullptr;
  std::int32_t speed = 100;
  DWORD lastFrameTime = 0;
  bool end = false;
  RGBQUAD baseColours[256] = {};  // the frame's table as the file starts it
  std::vector<std::uint16_t> stagedPixels;

  int ScreenWidth() const { return screen[0] | screen[1] << 8; }
  int ScreenHeight() const { return screen[2] | screen[3] << 8; }

 private:
  void SetColourTable(const std::uint8_t* triples, int count);
  void MakePalette();
  void FindMaskIndex();
  void Dispose(RECT* changed);
  int DecodeInto(const RGBQUAD* source, int count);
  void PlaceStaged(const RGBQUAD* source, int clipWidth, int clipHeight);
  int SkipSubBlocks(int firstLength);
  std::size_t ImageBytes() const;
};

// Screens larger than this many pixels are refused at open (-7); the fuzz
// target lowers it.
void SetGifPixelBudget(std::int64_t pixels);
