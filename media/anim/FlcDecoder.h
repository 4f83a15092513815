// FLI/FLC animation decoder: reads a FLIC file frame by frame into an 8-bit
// bottom-up DIB, keeps its 256-colour palette, optionally keeps a transparency
// mask for one colour, and times frames on timeGetTime's millisecond clock.
// The FLC device family is its only caller.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/win32/Types.h"

// Mask bytes: 1 transparent, 0 the frame's pixel shows.
struct flcFILE {
  std::uint8_t header[128];  // the file header; frame count word = count + 1

  HANDLE file = nullptr;

  BITMAPINFOHEADER* frameBitmap = nullptr;  // header, 256 colours, rows
  RGBQUAD* colourTable = nullptr;
  struct {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[256];
  } palette = {};
  std::uint8_t* pixelBits = nullptr;
  BITMAPINFOHEADER* maskBitmap = nullptr;
  std::uint8_t* maskBits = nullptr;
  DWORD transparentColour = 0xFFFFFFFFu;
  std::uint8_t transparentIndex = 0;
  int paletteLoaded = 0;
  int paletteChanged = 0;

  // Read-ahead buffer: `held` bytes taken from file position `bufferStart`
  // (the file position after the buffer is bufferStart + held); the logical
  // position is bufferStart + readPos.
  std::uint8_t* buffer = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t held = 0;
  std::uint32_t readPos = 0;
  std::uint32_t bufferStart = 0;
  std::uint32_t logicalPos = 0;

  int playing = 0;
  std::int32_t frameDelay = 0;     // milliseconds
  std::int32_t currentFrame = -1;  // the frame shown (0 for the first); -1 before it
  DWORD lastFrameTime = 0xFFFFFFFFu;
  std::uint8_t* frameIndex = nullptr;  // (count + 5) x {position u32, key u8}
  std::int32_t frameIndexEntries = 0;
  // A frame that failed to decode was reported: an animation that loops
  // meets the same frame on every pass and reports it only the first time.
  int frameErrorReported = 0;

  int Width() const { return header[8] | header[9] << 8; }
  int Height() const { return header[10] | header[11] << 8; }
  int FrameCount() const { return header[6] | header[7] << 8; }
  std::int32_t RowBytes() const { return ((Width() * 8 + 31) >> 5) << 2; }
};

flcFILE* flcOpen(const char* path, long readAhead, int hasTransparent, unsigned long transparentColour);
void flcClose(flcFILE* flc);
int flcFirstFrame(flcFILE* flc, RECT* changed);
int flcNextFrame(flcFILE* flc, long lateness, RECT* changed);
int flcSeekFirstFrame(flcFILE* flc);
int flcSeekNextFrame(flcFILE* flc);
int flcSeekToFrame(flcFILE* flc, long frame);
int flcSeekPrevFrame(flcFILE* flc);
long flcFrameTimeOut(flcFILE* flc);
unsigned long flcMostPopulorColor(flcFILE* flc);

// The file's own frame delay in ms: FLI speeds are in 1/70 s, FLC speeds in ms.
std::int32_t flcFileDelay(const flcFILE* flc);

// Frames larger than this many pixels are refused at open (the fuzz target
// lowers it).
void SetFlcPixelBudget(std::int64_t pixels);
// How a failed frame is reported (its text); the default writes it to
// standard error. Null restores the default.
void SetFlcFrameErrorReporter(void (*report)(const char* text));
