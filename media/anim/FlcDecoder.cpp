// FLI/FLC decoding: one frame at a time from a read-ahead buffer into the
// frame DIB (rows bottom-up) and, with a transparent colour, its mask.
#include "media/anim/FlcDecoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Palettes.h"
#include "platform/kernel/FileApi.h"
#include "platform/user/Metrics.h"
#include "platform/user/Paint.h"
#include "render/DisplaySetup.h"

namespace {

constexpr std::uint16_t kTypeFli = 0xAF11;
constexpr std::uint16_t kTypeFlc = 0xAF12;
constexpr std::uint16_t kPrefixFrame = 0xF100;
constexpr std::uint32_t kBitmapHeaderBytes = 40 + 256 * 4;  // header and colour table

std::int64_t g_pixelBudget = 64ll << 20;
void (*g_reportFrameError)(const char*) = nullptr;

// A failed read or chunk: -1, or -4 when the data ended.
struct FlcFAIL {
  int code;
};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// ---- read-ahead buffer ----

void FillFrom(flcFILE* f, std::uint32_t filePos, std::uint32_t bufferOffset) {
  DWORD got = 0;
  if (SetFilePointer(f->file, static_cast<LONG>(filePos), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !ReadFile(f->file, f->buffer + bufferOffset, f->capacity - bufferOffset, &got, nullptr))
    got = 0;
  f->held = bufferOffset + got;
}

void Refill(flcFILE* f, std::uint32_t pos) {
  f->bufferStart = pos;
  f->readPos = 0;
  f->logicalPos = pos;
  FillFrom(f, pos, 0);
}

// Tops the buffer up so that n bytes are held at the read position; the
// rare path of Take, kept out of line so that taking held bytes stays cheap.
[[gnu::noinline]] void TopUp(flcFILE* f, std::uint32_t n) {
  if (n > f->capacity) throw FlcFAIL{-1};
  std::uint32_t rest = f->held - f->readPos;
  std::memmove(f->buffer, f->buffer + f->readPos, rest);
  f->bufferStart += f->readPos;
  f->readPos = 0;
  FillFrom(f, f->bufferStart + rest, rest);
  if (f->held < n) throw FlcFAIL{-4};
}

inline const std::uint8_t* Take(flcFILE* f, std::uint32_t n) {
  if (f->held - f->readPos < n) [[unlikely]] TopUp(f, n);
  const std::uint8_t* p = f->buffer + f->readPos;
  f->readPos += n;
  f->logicalPos += n;
  return p;
}

std::uint8_t TakeByte(flcFILE* f) { return *Take(f, 1); }
std::uint16_t TakeWord(flcFILE* f) { return U16(Take(f, 2)); }

// Moves the logical position. Bytes already held are reused; anything else
// empties the buffer so the next take reads at the new position.
void MoveTo(flcFILE* f, std::uint32_t pos) {
  if (pos >= f->bufferStart && pos - f->bufferStart <= f->held) {
    f->readPos = pos - f->bufferStart;
  } else {
    f->bufferStart = pos;
    f->readPos = 0;
    f->held = 0;
  }
  f->logicalPos = pos;
}

// ---- pixels ----

// Mask byte of each palette index: transparent when it is the transparent
// index or, once colours are loaded, has the same colour.
struct MaskTABLE {
  std::uint8_t of[256];
};

MaskTABLE MaskTableOf(const flcFILE* f) {
  MaskTABLE t{};
  const PALETTEENTRY& key = f->palette.palPalEntry[f->transparentIndex];
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = f->palette.palPalEntry[i];
    bool same = e.peRed == key.peRed && e.peGreen == key.peGreen && e.peBlue == key.peBlue;
    t.of[i] = (i == f->transparentIndex || (f->paletteLoaded && same)) ? 1 : 0;
  }
  return t;
}

struct FrameWRITER {
  flcFILE* f;
  int width, height;
  std::int32_t rowBytes;
  MaskTABLE mask;

  explicit FrameWRITER(flcFILE* file)
      : f(file), width(file->Width()), height(file->Height()), rowBytes(file->RowBytes()), mask(MaskTableOf(file)) {}

  void Put(int x, int y, std::uint8_t v) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    std::size_t at = static_cast<std::size_t>(height - 1 - y) * rowBytes + x;
    f->pixelBits[at] = v;
    if (f->maskBits) f->maskBits[at] = mask.of[v];
  }

  // n pixels of row y from x on, pixel k taken from pattern[k % period]
  // (period 1 or 2: a run) or from pattern[k] (period 0: literal bytes);
  // what lies outside the frame is dropped.
  void PutRun(int x, int y, const std::uint8_t* pattern, int n, int period) const {
    if (y < 0 || y >= height || n <= 0) return;
    const int from = std::max(0, -x), to = std::min(n, width - x);
    if (from >= to) return;
    std::uint8_t* row = f->pixelBits + static_cast<std::size_t>(height - 1 - y) * rowBytes + x;
    if (period == 0) {
      std::memcpy(row + from, pattern + from, static_cast<std::size_t>(to - from));
    } else if (period == 1) {
      std::memset(row + from, pattern[0], static_cast<std::size_t>(to - from));
    } else {
      for (int k = from; k < to; ++k) row[k] = pattern[k & 1];
    }
    if (!f->maskBits) return;
    std::uint8_t* maskRow = f->maskBits + (row - f->pixelBits);
    for (int k = from; k < to; ++k) maskRow[k] = mask.of[row[k]];
  }
};

struct SPAN {
  int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
  void Add(const SPAN& s) {
    left = std::min(left, s.left);
    top = std::min(top, s.top);
    right = std::max(right, s.right);
    bottom = std::max(bottom, s.bottom);
  }
};

void StoreColours(flcFILE* f, int scale) {
  int packets = TakeWord(f);
  int index = 0;
  for (int p = 0; p < packets; ++p) {
    index += TakeByte(f);
    int count = TakeByte(f);
    if (count == 0) count = 256;
    for (int k = 0; k < count; ++k, ++index) {
      const std::uint8_t* rgb = Take(f, 3);
      if (index > 255) continue;  // a run past the last entry is read and dropped
      std::uint8_t r = static_cast<std::uint8_t>(std::min(rgb[0] * scale, 255));
      std::uint8_t g = static_cast<std::uint8_t>(std::min(rgb[1] * scale, 255));
      std::uint8_t b = static_cast<std::uint8_t>(std::min(rgb[2] * scale, 255));
      f->palette.palPalEntry[index] = PALETTEENTRY{r, g, b, 0};
      f->colourTable[index] = RGBQUAD{b, g, r, 0};
    }
  }
  f->paletteLoaded = 1;
  f->paletteChanged = 1;
  if (f->maskBits) f->transparentIndex = static_cast<std::uint8_t>(NearestPaletteIndex(f->palette.palPalEntry, f->transparentColour));
}

void WordDelta(flcFILE* f, SPAN& span) {
  FrameWRITER w(f);
  int lines = TakeWord(f);
  int y = 0;
  for (int line = 0; line < lines; ++line) {
    int last = -1;
    int packets = 0;
    for (;;) {
      std::uint16_t word = TakeWord(f);
      if ((word & 0xC000) == 0xC000) {
        y -= static_cast<std::int16_t>(word);
      } else if ((word & 0xC000) == 0x8000) {
        last = word & 0xFF;
      } else {
        packets = word;
        break;
      }
      if (y > w.height) return;  // skipped past the frame: nothing more can show
    }
    span.top = std::min(span.top, y);
    if (y > span.bottom) span.bottom = y + 1;
    int x = 0;
    for (int p = 0; p < packets; ++p) {
      x += TakeByte(f);
      int start = x;
      int count = static_cast<std::int8_t>(TakeByte(f));
      if (count > 0) {
        const std::uint8_t* px = Take(f, static_cast<std::uint32_t>(count) * 2);
        w.PutRun(x, y, px, count * 2, 0);
        x += count * 2;
      } else if (count < 0) {
        const std::uint8_t* px = Take(f, 2);
        w.PutRun(x, y, px, -count * 2, 2);
        x += -count * 2;
      }
      span.left = std::min(span.left, start);
      span.right = std::max(span.right, x);
      if (last >= 0) w.Put(w.width - 1, y, static_cast<std::uint8_t>(last));
    }
    ++y;
  }
}

void ByteDelta(flcFILE* f, SPAN& span) {
  FrameWRITER w(f);
  int first = TakeWord(f);
  int lines = TakeWord(f);
  span.top = first;
  span.bottom = first + lines;
  for (int line = 0; line < lines; ++line) {
    int y = first + line;
    int packets = TakeByte(f);
    int x = 0;
    for (int p = 0; p < packets; ++p) {
      x += TakeByte(f);
      int start = x;
      int count = static_cast<std::int8_t>(TakeByte(f));
      if (count < 0) {
        const std::uint8_t* v = Take(f, 1);
        w.PutRun(x, y, v, -count, 1);
        x += -count;
      } else {
        const std::uint8_t* px = Take(f, static_cast<std::uint32_t>(count));
        w.PutRun(x, y, px, count, 0);
        x += count;
      }
      span.left = std::min(span.left, start);
      span.right = std::max(span.right, x);
    }
  }
}

// Every pixel becomes index 0, and its mask byte is index 0's like that of
// any pixel written: marking the whole frame transparent would hide a black
// frame whatever the transparent colour is.
void Black(flcFILE* f, SPAN& span) {
  FrameWRITER w(f);
  std::size_t bytes = static_cast<std::size_t>(w.rowBytes) * w.height;
  std::memset(f->pixelBits, 0, bytes);
  if (f->maskBits) {
    std::memset(f->maskBits, 0, bytes);
    for (int row = 0; row < w.height; ++row)
      std::memset(f->maskBits + static_cast<std::size_t>(row) * w.rowBytes, w.mask.of[0], w.width);
  }
  // The whole frame changed, whatever the mask says.
  span.left = 0;
  span.top = 0;
  span.right = w.width;
  span.bottom = w.height;
}

void ByteRun(flcFILE* f, SPAN& span) {
  FrameWRITER w(f);
  for (int y = 0; y < w.height; ++y) {
    int packets = TakeByte(f);
    int x = 0;
    for (int n = 0; n < packets || x < w.width; ++n) {
      int count = static_cast<std::int8_t>(TakeByte(f));
      if (count < 0) {
        const std::uint8_t* px = Take(f, static_cast<std::uint32_t>(-count));
        w.PutRun(x, y, px, -count, 0);
        x += -count;
      } else {
        const std::uint8_t* v = Take(f, 1);
        w.PutRun(x, y, v, count, 1);
        x += count;
      }
    }
    span.right = std::max(span.right, std::min(x, w.width));
  }
  span.left = 0;
  span.top = 0;
  span.bottom = w.height;
}

void Copy(flcFILE* f, SPAN& span) {
  FrameWRITER w(f);
  for (int y = 0; y < w.height; ++y) {
    const std::uint8_t* px = Take(f, static_cast<std::uint32_t>(w.width));
    w.PutRun(0, y, px, w.width, 0);
  }
  span = SPAN{0, 0, w.width, w.height};
}

// Names the frame being decoded, the one after the frame shown; once for
// the animation.
void ReportFrameError(flcFILE* f, int chunk) {
  if (f->frameErrorReported) return;
  f->frameErrorReported = 1;
  char text[96];
  std::snprintf(text, sizeof text, "CurFrame = %d\nCurChunk = %d\nCurToken = %d\n", f->currentFrame + 1, chunk,
                static_cast<int>(f->readPos));
  if (g_reportFrameError)
    g_reportFrameError(text);
  else
    std::fprintf(stderr, "flc: %s", text);
}

// Decodes one chunk of a frame; false for an unknown type.
bool DecodeChunk(flcFILE* f, int type, SPAN& span) {
  switch (type) {
    case 4: StoreColours(f, 1); return true;
    case 11: StoreColours(f, 4); return true;
    case 7: WordDelta(f, span); return true;
    case 12: ByteDelta(f, span); return true;
    case 13: Black(f, span); return true;
    case 15: ByteRun(f, span); return true;
    case 16: Copy(f, span); return true;
    case 18: return true;  // postage stamp
    default: return false;
  }
}

// A frame was decoded: it is the one after the frame shown so far, its index
// entry takes its header's position, and it becomes the frame shown.
void StoreIndex(flcFILE* f, std::uint32_t pos, std::uint8_t key) {
  const std::int32_t frame = f->currentFrame + 1;
  if (frame >= 0 && frame < f->frameIndexEntries) {
    std::uint8_t* e = f->frameIndex + static_cast<std::size_t>(frame) * 5;
    std::memcpy(e, &pos, 4);
    e[4] = key;
  }
  f->currentFrame = frame;
}

struct FrameHEADER {
  std::uint32_t start, size;
  std::uint16_t type, chunks;
};

// Takes a frame header at the logical position; a frame too short to hold
// its own header is refused.
FrameHEADER TakeFrameHeader(flcFILE* f) {
  FrameHEADER h{};
  h.start = f->logicalPos;
  const std::uint8_t* p = Take(f, 16);
  h.size = U32(p);
  h.type = U16(p + 4);
  h.chunks = U16(p + 6);
  if (h.size < 16) throw FlcFAIL{-1};
  return h;
}

// Reading goes on at a chunk's end unless the frame is used up exactly.
void EndChunk(flcFILE* f, const FrameHEADER& h, std::uint32_t chunkStart, std::uint32_t chunkSize) {
  if (f->logicalPos != h.start + h.size) MoveTo(f, chunkStart + chunkSize);
}

// The body of flcNextFrame once its header is taken: 0 or -1.
int DecodeFrame(flcFILE* f, const FrameHEADER& h, RECT* changed) {
  if (h.type == kPrefixFrame) {
    MoveTo(f, h.start + h.size);
    return 0;
  }
  SPAN frame;
  for (int c = 0; c < h.chunks; ++c) {
    std::uint32_t chunkStart = f->logicalPos;
    std::uint32_t chunkSize = 0;
    bool ok = false;
    SPAN span;
    try {
      const std::uint8_t* p = Take(f, 6);
      chunkSize = U32(p);
      ok = chunkSize >= 6 && DecodeChunk(f, U16(p + 4), span);
    } catch (const FlcFAIL&) {
      ok = false;
    }
    if (!ok) {
      ReportFrameError(f, c);
      return -1;
    }
    frame.Add(span);
    EndChunk(f, h, chunkStart, chunkSize);
  }
  MoveTo(f, h.start + h.size);
  if (changed) {
    if (frame.right < frame.left || frame.bottom < frame.top)
      *changed = RECT{0, 0, 0, 0};
    else
      *changed = RECT{frame.left, frame.top, frame.right + 1, frame.bottom + 1};
  }
  return 0;
}

void FreeFlc(flcFILE* f) {
  if (f->file && f->file != INVALID_HANDLE_VALUE) CloseHandle(f->file);
  std::free(f->frameBitmap);
  std::free(f->maskBitmap);
  std::free(f->buffer);
  std::free(f->frameIndex);
  delete f;
}

BITMAPINFOHEADER* NewFrameBitmap(int width, int height, std::size_t pixelBytes) {
  auto* bmp = static_cast<BITMAPINFOHEADER*>(std::calloc(1, kBitmapHeaderBytes + pixelBytes));
  if (!bmp) return nullptr;
  bmp->biSize = 40;
  bmp->biWidth = width;
  bmp->biHeight = height;
  bmp->biPlanes = 1;
  bmp->biBitCount = 8;
  return bmp;
}

RGBQUAD* ColoursOf(BITMAPINFOHEADER* bmp) { return reinterpret_cast<RGBQUAD*>(reinterpret_cast<std::uint8_t*>(bmp) + 40); }
std::uint8_t* BitsOf(BITMAPINFOHEADER* bmp) { return reinterpret_cast<std::uint8_t*>(bmp) + kBitmapHeaderBytes; }

}  // namespace

std::int32_t flcFileDelay(const flcFILE* f) {
  std::uint32_t speed = U32(f->header + 16);
  std::int64_t delay = U16(f->header + 4) == kTypeFli ? static_cast<std::int64_t>(speed) * 1000 / 70 : speed;
  return static_cast<std::int32_t>(std::min<std::int64_t>(delay, INT_MAX));
}

void SetFlcPixelBudget(std::int64_t pixels) { g_pixelBudget = pixels > 0 ? pixels : (64ll << 20); }
void SetFlcFrameErrorReporter(void (*report)(const char*)) { g_reportFrameError = report; }

flcFILE* flcOpen(const char* path, long readAhead, int hasTransparent, unsigned long transparentColour) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto* f = new flcFILE();
  f->file = h;
  DWORD got = 0;
  if (!ReadFile(h, f->header, 128, &got, nullptr) || got != 128) return FreeFlc(f), nullptr;
  std::uint16_t type = U16(f->header + 4);
  if (type != kTypeFli && type != kTypeFlc) return FreeFlc(f), nullptr;
  int width = f->Width(), height = f->Height();
  if (static_cast<std::int64_t>(width) * height > g_pixelBudget) return FreeFlc(f), nullptr;
  std::size_t pixelBytes = static_cast<std::size_t>(f->RowBytes()) * height;

  f->frameBitmap = NewFrameBitmap(width, height, pixelBytes);
  if (!f->frameBitmap) return FreeFlc(f), nullptr;
  f->colourTable = ColoursOf(f->frameBitmap);
  f->pixelBits = BitsOf(f->frameBitmap);

  if (hasTransparent) {
    f->maskBitmap = NewFrameBitmap(width, height, pixelBytes);
    if (!f->maskBitmap) return FreeFlc(f), nullptr;
    ColoursOf(f->maskBitmap)[1] = RGBQUAD{255, 255, 255, 0};
    f->maskBits = BitsOf(f->maskBitmap);
    f->transparentColour = static_cast<DWORD>(transparentColour);
    // Every colour is still zero here, so this is index 0 until the first
    // colour chunk recomputes it.
    f->transparentIndex = static_cast<std::uint8_t>(NearestPaletteIndex(f->palette.palPalEntry, f->transparentColour));
    std::memset(f->maskBits, 1, pixelBytes);
  }

  f->palette.palVersion = 0x300;
  f->palette.palNumEntries = 256;
  HDC screen = GetDC(nullptr);
  GetSystemPaletteEntries(screen, 0, 10, f->palette.palPalEntry);
  GetSystemPaletteEntries(screen, 246, 10, f->palette.palPalEntry + 246);
  ReleaseDC(nullptr, screen);

  DWORD length = GetFileSize(h, nullptr);
  long want = readAhead > 0 ? readAhead : 0;
  f->capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(want), length));
  f->buffer = static_cast<std::uint8_t*>(std::malloc(std::max<std::uint32_t>(f->capacity, 1)));
  if (!f->buffer) return FreeFlc(f), nullptr;

  f->frameDelay = flcFileDelay(f);

  int frames = U16(f->header + 6) + 1;
  f->header[6] = static_cast<std::uint8_t>(frames);
  f->header[7] = static_cast<std::uint8_t>(frames >> 8);
  f->frameIndexEntries = frames + 5;
  f->frameIndex = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(f->frameIndexEntries), 5));
  if (!f->frameIndex) return FreeFlc(f), nullptr;
  f->currentFrame = -1;
  f->lastFrameTime = 0xFFFFFFFFu;
  return f;
}

void flcClose(flcFILE* f) {
  if (f) FreeFlc(f);
}

int flcNextFrame(flcFILE* f, long lateness, RECT* changed) {
  if (!f) return -1;
  FrameHEADER h;
  try {
    h = TakeFrameHeader(f);
  } catch (const FlcFAIL& e) {
    return e.code == -4 ? -4 : -1;
  }
  f->lastFrameTime = timeGetTime() - static_cast<DWORD>(lateness);
  int r = 0;
  try {
    r = DecodeFrame(f, h, changed);
  } catch (const FlcFAIL&) {
    r = -1;
  }
  if (r != 0) return r;
  StoreIndex(f, h.start, 0);
  return 0;
}

int flcFirstFrame(flcFILE* f, RECT* changed) {
  if (!f) return -1;
  Refill(f, 128);
  f->currentFrame = -1;  // nothing shown: the frame decoded next is frame 0
  f->lastFrameTime = timeGetTime();
  return flcNextFrame(f, 0, changed);
}

int flcSeekNextFrame(flcFILE* f) {
  if (!f) return -1;
  f->lastFrameTime = timeGetTime();
  try {
    FrameHEADER h = TakeFrameHeader(f);
    std::uint8_t key = 0;
    if (h.type == kPrefixFrame) {
      MoveTo(f, h.start + h.size);
    } else {
      for (int c = 0; c < h.chunks; ++c) {
        std::uint32_t chunkStart = f->logicalPos;
        const std::uint8_t* p = Take(f, 6);
        std::uint32_t chunkSize = U32(p);
        int type = U16(p + 4);
        if (chunkSize < 6) throw FlcFAIL{-1};
        if (type == 13 || type == 16) {
          SPAN ignored;
          DecodeChunk(f, type, ignored);
          key = 1;
        }
        EndChunk(f, h, chunkStart, chunkSize);
      }
      MoveTo(f, h.start + h.size);
    }
    StoreIndex(f, h.start, key);
  } catch (const FlcFAIL&) {
    return -1;
  }
  return 0;
}

int flcSeekFirstFrame(flcFILE* f) {
  if (!f) return -1;
  Refill(f, 128);
  f->currentFrame = -1;
  return flcSeekNextFrame(f);
}

int flcSeekToFrame(flcFILE* f, long frame) {
  if (!f) return -1;
  if (frame == f->currentFrame) return 0;
  if (frame < 0 || frame >= f->frameIndexEntries) return -1;
  int from = 0;
  std::uint32_t pos = 128;
  for (long k = frame; k >= 1; --k) {
    const std::uint8_t* e = f->frameIndex + k * 5;
    std::uint32_t at;
    std::memcpy(&at, e, 4);
    if (at != 0 && e[4]) {
      from = static_cast<int>(k);
      pos = at;
      break;
    }
  }
  // Decoding goes on from frame `from`, so the frame before it counts as shown.
  Refill(f, pos);
  f->currentFrame = from - 1;
  for (long k = from; k <= frame; ++k)
    if (flcNextFrame(f, 0, nullptr) != 0) return -1;
  return 0;
}

int flcSeekPrevFrame(flcFILE* f) {
  if (!f) return -1;
  return flcSeekToFrame(f, f->currentFrame - 1);
}

long flcFrameTimeOut(flcFILE* f) {
  if (!f) return 0;
  // A picture stays at least a millisecond, however fast the file or its
  // speed: a loop of pictures with no delay would never let the clock move.
  const std::int32_t delay = std::max<std::int32_t>(f->frameDelay, 1);
  return static_cast<std::int32_t>(timeGetTime() - f->lastFrameTime - static_cast<DWORD>(delay));
}

unsigned long flcMostPopulorColor(flcFILE* f) {
  if (!f) return 0;
  std::uint32_t counts[256] = {};
  std::size_t bytes = static_cast<std::size_t>(f->RowBytes()) * f->Height();
  for (std::size_t i = 0; i < bytes; ++i) ++counts[f->pixelBits[i]];
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (counts[i] > counts[best]) best = i;
  const RGBQUAD& c = f->colourTable[best];
  return static_cast<unsigned long>(c.rgbRed | c.rgbGreen << 8 | c.rgbBlue << 16);
}
