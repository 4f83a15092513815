#include "render/WinDC.h"

#include <cstring>
#include <iterator>
#include <new>
#include <typeinfo>
#include <vector>

#include "render/ClipPath.h"
#include "render/DisplaySetup.h"
#include "render/ImageDraw.h"
#include "render/KeptItems.h"
#include "render/Region.h"
#include "render/ScanConverter.h"

const DWORD kBrushRop[8] = {0xA50065, 0xA000C9, 0xFA0089, 0xF00021,
                            0x0F0001, 0x5A0049, 0x0A0329, 0xAF0229};
const DWORD kSourceRop[8] = {0x990066, 0x8800C6, 0xEE0086, 0xCC0020,
                             0x330008, 0x660046, 0x220326, 0xBB0226};
// Glyph pixels (source 0) take the brush op, the others keep the destination:
// index = (brush op & ~S) | (S & D). Ops 4 to 7 follow the same rule as 0 to 3,
// so they never paint the glyph's background.
const DWORD kMonoRop[8] = {0xA90189, 0xA803A9, 0xBA0B09, 0xB8074A,
                           0x8B0000, 0x9A0000, 0x8A0000, 0xAB0000};

int GlyphEdgeSmoothing = 0;
int ImageTransparentOn = 0;
int ImageTransparentOp = 0;
std::uint8_t ImageKeyByte = 0;

// Called by the destructor when the text engine installed it.
void (*WinDcReleaseHook)(WinDC* dc) = nullptr;

namespace {

constexpr std::int32_t kClampLo = -7936;
constexpr std::int32_t kClampHi = 24320;
constexpr std::size_t kBandBytes = 32768;

enum ScreenFormat { kFormatDefault, kFormatMono, kFormat16, kFormat8 };

struct WinShared {
  std::vector<std::uint8_t> band;
  std::uint8_t* Band(std::size_t need) {
    if (band.size() < need) band.resize(need < kBandBytes ? kBandBytes : need);
    return band.data();
  }
};
WinShared& Shared() {
  static WinShared s;
  return s;
}

// A plain clone of a WinDC copies this pixel layer but not the window fields
// it works on; such a device draws nothing instead of reading fields it lacks.
inline WinDC* AsWin(DeviceINFO* d) {
  auto* dc = static_cast<DeviceCONTEXT*>(d);
  return dc->windowDevice ? static_cast<WinDC*>(dc) : nullptr;
}

int FormatOf(const WinDC* dc) {
  if (dc->MapColors == MapColorsMono) return kFormatMono;
  if (dc->MapColors == MapColors16) return kFormat16;
  if (dc->MapColors == MapColors8) return kFormat8;
  return kFormatDefault;
}

// ---- unclipped GDI routines ----

void BlitPlain(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
               std::int32_t sx, std::int32_t sy, DWORD rop) {
  BitBlt(dc->Dc(), x, y, w, h, src, sx, sy, rop);
}

void StretchPlain(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                  std::int32_t sx, std::int32_t sy, const void* bits, const BITMAPINFO* info, UINT usage) {
  int full = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  // Bottom-up DIBs count the source row from the bottom.
  int sy0 = info->bmiHeader.biHeight > 0 ? full - sy - h : sy;
  int old = SetStretchBltMode(dc->Dc(), COLORONCOLOR);
  StretchDIBits(dc->Dc(), x, y, w, h, sx, sy0, w, h, bits, info, usage, SRCCOPY);
  SetStretchBltMode(dc->Dc(), old);
}

// Ops other than a copy and an inverted black go out a PatBlt a rectangle.
inline bool PaintsByPatBlt(int op, std::uint32_t colour) {
  return op != kRopCopy && !(op == kRopXnor && colour == 0);
}

}  // namespace

// What a drawing call paints while it is kept for its repeats: the
// rectangles each batch of one op and colour hands GDI, in order.
class WinPaintRECORD {
 public:
  struct PAINT {
    int op;
    std::uint32_t colour;
    std::uint32_t first, count;  // into rects
  };
  // Past this many rectangles a call is painted, not kept.
  static constexpr std::size_t kMostRects = 4096;

  void Add(int op, std::uint32_t colour, const RECT* rects, int n) {
    if (n <= 0 || full) return;
    if (this->rects.size() + static_cast<std::size_t>(n) > kMostRects) {
      full = true;
      return;
    }
    paints.push_back(PAINT{op, colour, static_cast<std::uint32_t>(this->rects.size()), static_cast<std::uint32_t>(n)});
    this->rects.insert(this->rects.end(), rects, rects + n);
  }

  std::vector<PAINT> paints;
  std::vector<RECT> rects;
  bool full = false;
};

namespace {

// Device rectangles of one op and colour, as the batch below hands them over
// (exclusive right and bottom edges): a copy or an inversion is one GDI call
// for the lot, the pixels those of a FillRect or InvertRect a rectangle.
void PaintRects(WinDC* dc, int op, std::uint32_t colour, const RECT* rects, int n) {
  if (dc->paintRecord != nullptr) dc->paintRecord->Add(op, colour, rects, n);
  HDC hdc = dc->Dc();
  if (op == kRopCopy) {
    const DisplayGLOBALS& g = TheDisplay();
    HBRUSH brush = nullptr;
    if (colour == 0) {
      brush = g.blackBrush ? g.blackBrush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    } else if (colour == 0xffffff) {
      brush = g.whiteBrush ? g.whiteBrush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    } else {
      dc->ChooseBrush(colour);
      brush = dc->brush;
    }
    GdiFillRects(hdc, rects, n, brush, PATCOPY);
    return;
  }
  if (!PaintsByPatBlt(op, colour)) {
    GdiFillRects(hdc, rects, n, nullptr, DSTINVERT);
    return;
  }
  dc->ChooseBrush(colour);
  dc->SelectBrush();
  for (int i = 0; i < n; ++i) {
    const RECT& r = rects[i];
    PatBlt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, kBrushRop[op]);
  }
}

// Device rectangles of one op and colour (both ends inclusive), painted
// together when the batch is full or ends: a copy or an inversion is one GDI
// call for the lot, the pixels those of a FillRect or InvertRect a rectangle.
class RectBATCH {
 public:
  RectBATCH(WinDC* dc, int op, std::uint32_t colour) : dc_(dc), op_(op & 7), colour_(colour) {}
  // The rectangles still held are painted; when memory runs out for that
  // they are left out (a destructor must not throw).
  ~RectBATCH() {
    try {
      Flush();
    } catch (const std::bad_alloc&) {
    }
  }
  RectBATCH(const RectBATCH&) = delete;
  RectBATCH& operator=(const RectBATCH&) = delete;

  void Add(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (!(dc_->flags & kDevFlagNoPalette)) {
      if (x2 < kClampLo || y2 < kClampLo || x1 > kClampHi || y1 > kClampHi) return;
      auto clamp = [](std::int32_t v) { return v < kClampLo ? kClampLo : (v > kClampHi ? kClampHi : v); };
      x1 = clamp(x1);
      x2 = clamp(x2);
      y1 = clamp(y1);
      y2 = clamp(y2);
    }
    if (x1 > x2 || y1 > y2) return;
    // Rows running straight down one column span (a steep line's pixels)
    // join the rectangle above them, where one GDI call takes the lot (a
    // PatBlt's extent would clamp differently far off the surface).
    if (count_ > 0 && !PatBlts()) {
      RECT& last = rects_[count_ - 1];
      if (last.left == x1 && last.right == x2 + 1 && last.bottom == y1) {
        last.bottom = y2 + 1;
        return;
      }
    }
    if (count_ == kRects) Flush();
    rects_[count_++] = RECT{x1, y1, x2 + 1, y2 + 1};
  }

  void Flush() {
    if (count_ == 0) return;
    const int n = count_;
    count_ = 0;
    PaintRects(dc_, op_, colour_, rects_, n);
  }

 private:
  bool PatBlts() const { return PaintsByPatBlt(op_, colour_); }

  static constexpr int kRects = 128;
  WinDC* dc_;
  int op_;
  std::uint32_t colour_;
  int count_ = 0;
  RECT rects_[kRects];
};

// The clipped variants cut by the newest clip node's box, then by mask rows.
template <typename F>
void ForClipSpans(WinDC* dc, std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2, F work) {
  if (dc->lastClip == nullptr) {
    work(x1, x2, y1, y2);
    return;
  }
  const RECT& box = dc->lastClip->box;
  if (y1 < box.top) y1 = box.top;
  if (y2 > box.bottom) y2 = box.bottom;
  if (dc->rectClip) {
    if (x1 < box.left) x1 = box.left;
    if (x2 > box.right) x2 = box.right;
    if (x1 <= x2 && y1 <= y2) work(x1, x2, y1, y2);
    return;
  }
  for (std::int32_t y = y1; y <= y2; ++y) {
    const std::int32_t* spans = MaskBandRow(dc, y, box.bottom);
    if (spans == nullptr) continue;
    for (std::int32_t i = 0; i + 1 < dc->maskBand.wordsPerRow && spans[i] != kSpanEnd; i += 2) {
      std::int32_t a = spans[i] > x1 ? spans[i] : x1;
      std::int32_t b = spans[i + 1] < x2 ? spans[i + 1] : x2;
      if (a <= b) work(a, b, y, y);
    }
  }
}

}  // namespace

// The runs a drawing call of the shared rasterizer hands a window device's
// pixel layer while it runs (WinDC::StrokePolyline and the others), kept in
// order and painted a batch of one op and colour at a time, each run as the
// layer would have painted it when handed: a pixel-run routine put in front
// of the layer (the thin outline's joint guard) still sees every run first.
// What else reaches the device (rectangles, bitmaps, images, clip changes)
// paints the kept runs before it. The calls a batched call makes add to its
// batch.
class WinRunBATCH {
 public:
  explicit WinRunBATCH(WinDC* dc) : dc_(dc->runBatch == nullptr ? dc : nullptr) {
    if (dc_ != nullptr) dc_->runBatch = this;
  }
  ~WinRunBATCH() {
    if (dc_ == nullptr) return;
    Flush();
    dc_->runBatch = nullptr;
  }
  WinRunBATCH(const WinRunBATCH&) = delete;
  WinRunBATCH& operator=(const WinRunBATCH&) = delete;

  void Add(bool clipped, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t colour) {
    if (count_ > 0 && (clipped != clipped_ || op != op_ || colour != colour_)) Flush();
    if (count_ == kRuns) Flush();
    clipped_ = clipped;
    op_ = op;
    colour_ = colour;
    runs_[count_++] = RUN{x1, x2, y};
  }

  void Flush() {
    if (count_ == 0) return;
    const int n = count_;
    count_ = 0;
    RectBATCH rects(dc_, op_, colour_);
    for (int i = 0; i < n; ++i) {
      const RUN& r = runs_[i];
      if (!clipped_) {
        rects.Add(r.x1, r.y, r.x2, r.y);
        continue;
      }
      ForClipSpans(dc_, r.x1, r.x2, r.y, r.y, [&](std::int32_t a, std::int32_t b, std::int32_t t, std::int32_t u) {
        rects.Add(a, t, b, u);
      });
    }
  }

 private:
  struct RUN {
    std::int32_t x1, x2, y;
  };
  static constexpr int kRuns = 256;
  WinDC* dc_;
  bool clipped_ = false;
  int op_ = 0;
  std::uint32_t colour_ = 0;
  int count_ = 0;
  RUN runs_[kRuns];
};

namespace {

// Paints the runs kept so far, before anything else reaches the device.
inline void FlushRuns(WinDC* dc) {
  if (dc->runBatch != nullptr) dc->runBatch->Flush();
}

// A rectangle of the layer's, painted at once: what a batched call kept goes
// first, then the rectangles work adds for the op and colour.
template <typename F>
void PaintNow(DeviceINFO* d, int op, std::uint32_t colour, F work) {
  WinDC* dc = AsWin(d);
  if (dc == nullptr) return;
  FlushRuns(dc);
  RectBATCH batch(dc, op, colour);
  work(dc, batch);
}

void FillRectPlain(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                   int op, std::uint32_t colour) {
  PaintNow(d, op, colour, [&](WinDC*, RectBATCH& batch) { batch.Add(x1, y1, x2, y2); });
}

// A run handed to the layer while a batched call runs goes to the batch
// (true); otherwise the caller paints it.
bool KeepRun(DeviceINFO* d, bool clipped, std::int32_t x1, std::int32_t x2, std::int32_t y, int op,
             std::uint32_t colour) {
  WinDC* dc = AsWin(d);
  if (dc == nullptr || dc->runBatch == nullptr) return false;
  dc->runBatch->Add(clipped, x1, x2, y, op, colour);
  return true;
}

void HLinePlain(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t colour) {
  if (!(d->flags & kDevFlagNoPalette) && (y < kClampLo || y > kClampHi)) return;
  if (!KeepRun(d, false, x1, x2, y, op, colour)) FillRectPlain(d, x1, y, x2, y, op, colour);
}

void PutPixelPlain(DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t colour) {
  d->HLine(d, x, x, y, op, colour);
}

// ---- output kept for its repeats ----
//
// A page repaint draws the same outlines with the same pens in the same
// places frame after frame. The output of the last few strokes, and of the
// fills cut by one clip path, is kept with everything it depends on (the key:
// the call's arguments and the device state the rasterizer reads), and a
// call of the same key paints the kept rectangles instead of rasterizing its
// outline again. Besides its key the rasterizer reads only its scratch
// memory, which it always gets, and the converter's mode, which must be at
// rest (no conversion under way, the fill mode, every column walked).

struct KeptOUTPUT {
  std::uint64_t digest = 0;
  std::vector<std::int32_t> key;
  WinPaintRECORD record;
  std::uint64_t lastUse = 0;
};

constexpr std::size_t kKeptOutputs = 64;
// Longer keys (outlines of more than about two thousand points) are not kept.
constexpr std::size_t kMostKeyWords = 4096;

struct KeptOUTPUTS {
  std::vector<KeptOUTPUT> entries;
  // The key of the call being painted; no kept call runs inside another.
  std::vector<std::int32_t> key;
  std::uint64_t clock = 0;
  std::uint64_t uses = 0;
  bool on = true;
  void Drop() {
    std::vector<KeptOUTPUT>().swap(entries);
    std::vector<std::int32_t>().swap(key);
    clock = 0;
    uses = 0;
  }
};

KeptOUTPUTS& Kept() {
  static KeptOUTPUTS kept;
  return kept;
}

// The words of a key, the kinds four to a word.
void PutWords(std::vector<std::int32_t>& key, const POINT* points, std::int32_t count) {
  const std::size_t at = key.size();
  key.resize(at + static_cast<std::size_t>(count) * 2);
  std::memcpy(key.data() + at, points, static_cast<std::size_t>(count) * sizeof(POINT));
}

void PutKinds(std::vector<std::int32_t>& key, const std::uint8_t* kinds, std::int32_t count) {
  const std::size_t at = key.size();
  key.resize(at + (static_cast<std::size_t>(count) + 3) / 4, 0);
  std::memcpy(key.data() + at, kinds, static_cast<std::size_t>(count));
}

// The device state a stroke or a fill's rows depend on: the format flags
// (which decide the coordinate clamp), the size and clip box, the mapping and
// the wide-line modes.
void PutDeviceState(std::vector<std::int32_t>& key, const WinDC* dc) {
  RECT clip;
  dc->GetClipBox(&clip, 0);
  const std::int32_t words[] = {dc->flags,           dc->width,          dc->height,         clip.left,
                                clip.top,            clip.right,         clip.bottom,        dc->mappingActive,
                                dc->originX,         dc->originY,        dc->windowOrgX,     dc->windowOrgY,
                                dc->windowExtX,      dc->windowExtY,     dc->viewportOrgX,   dc->viewportOrgY,
                                dc->viewportExtX,    dc->viewportExtY,   dc->penUnit,        dc->wideLineMode,
                                dc->defaultWideLineMode, dc->curveFlattenWord, dc->detailLevel};
  key.insert(key.end(), std::begin(words), std::end(words));
}

std::uint64_t DigestOf(const std::vector<std::int32_t>& key) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::int32_t w : key) h = (h ^ static_cast<std::uint32_t>(w)) * 0x100000001B3ull;
  return h;
}

// A window device whose output can be kept: nothing kept is being recorded,
// the device is none of the drivers' (whose drawing calls tell the driver)
// and the converter is at rest.
bool CanKeep(const WinDC* dc) {
  return Kept().on && dc->paintRecord == nullptr && (dc->flags & kDevFlagKnownDevice) != 0 && ScanAtRest();
}

// Paints the call whose key Kept().key holds: from what was kept for the
// key, or through draw, keeping what it paints.
template <typename F>
void PaintKept(WinDC* dc, F draw) {
  KeptOUTPUTS& kept = Kept();
  if (kept.key.size() > kMostKeyWords) {
    draw();
    return;
  }
  const std::uint64_t digest = DigestOf(kept.key);
  for (KeptOUTPUT& k : kept.entries) {
    if (k.digest != digest || k.key != kept.key) continue;
    k.lastUse = ++kept.clock;
    ++kept.uses;
    for (const WinPaintRECORD::PAINT& p : k.record.paints)
      PaintRects(dc, p.op, p.colour, k.record.rects.data() + p.first, static_cast<int>(p.count));
    return;
  }
  WinPaintRECORD record;
  {
    // The device records for as long as the call draws, however it ends.
    struct RECORDING {
      WinDC* dc;
      ~RECORDING() { dc->paintRecord = nullptr; }
    } recording{dc};
    dc->paintRecord = &record;
    draw();
  }
  if (record.full) return;
  KeptOUTPUT* slot = &SlotForNewItem(kept.entries, kKeptOutputs);
  slot->digest = digest;
  slot->key = kept.key;
  slot->record = std::move(record);
  slot->lastUse = ++kept.clock;
}

void FillRectClippedAnew(WinDC* dc, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                         std::uint32_t colour) {
  RectBATCH batch(dc, op, colour);
  ForClipSpans(dc, x1, x2, y1, y2, [&](std::int32_t a, std::int32_t b, std::int32_t t, std::int32_t u) {
    batch.Add(a, t, b, u);
  });
}

// A rectangle cut by one clip path (the fill of a path's inside) is kept: its
// rows depend on the path's device points, its rule and box, and the band
// buffer the mask rows are converted into.
void FillRectClipped(DeviceINFO* d, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     int op, std::uint32_t colour) {
  WinDC* dc = AsWin(d);
  if (dc == nullptr) return;
  FlushRuns(dc);
  const ClipNODE* clip = dc->lastClip;
  if (clip == nullptr || dc->rectClip || dc->clipCount != 1 || clip != dc->firstClip ||
      dc->maskBand.spans == nullptr || static_cast<std::size_t>(clip->count) > kMostKeyWords || !CanKeep(dc)) {
    FillRectClippedAnew(dc, x1, y1, x2, y2, op, colour);
    return;
  }
  std::vector<std::int32_t>& key = Kept().key;
  key.clear();
  const std::int32_t words[] = {1,         x1,         y1,         x2,         y2,
                                op & 7,    static_cast<std::int32_t>(colour),
                                static_cast<std::int32_t>(dc->maskBand.size),
                                clip->box.left, clip->box.top, clip->box.right, clip->box.bottom,
                                clip->winding, clip->count};
  key.insert(key.end(), std::begin(words), std::end(words));
  PutDeviceState(key, dc);
  PutWords(key, clip->points, clip->count);
  PutKinds(key, clip->kinds, clip->count);
  PaintKept(dc, [&] { FillRectClippedAnew(dc, x1, y1, x2, y2, op, colour); });
}

void HLineClipped(DeviceINFO* d, std::int32_t x1, std::int32_t x2, std::int32_t y, int op, std::uint32_t colour) {
  if (!KeepRun(d, true, x1, x2, y, op, colour)) FillRectClipped(d, x1, y, x2, y, op, colour);
}

void PutPixelClipped(DeviceINFO* d, std::int32_t x, std::int32_t y, int op, std::uint32_t colour) {
  HLineClipped(d, x, x, y, op, colour);
}

void BlitClipped(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
                 std::int32_t sx, std::int32_t sy, DWORD rop) {
  ForClipSpans(dc, x, x + w - 1, y, y + h - 1, [&](std::int32_t a, std::int32_t b, std::int32_t t, std::int32_t u) {
    BitBlt(dc->Dc(), a, t, b - a + 1, u - t + 1, src, sx + (a - x), sy + (t - y), rop);
  });
}

void StretchClipped(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                    std::int32_t sx, std::int32_t sy, const void* bits, const BITMAPINFO* info, UINT usage) {
  ForClipSpans(dc, x, x + w - 1, y, y + h - 1, [&](std::int32_t a, std::int32_t b, std::int32_t t, std::int32_t u) {
    StretchPlain(dc, a, t, b - a + 1, u - t + 1, sx + (a - x), sy + (t - y), bits, info, usage);
  });
}

// Copies each row of a band without its leading and trailing key pixels.
void TransparentRows(WinDC* dc, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                     std::int32_t sx, std::int32_t sy, const void* bits, const BITMAPINFO* info, UINT usage) {
  int bpp = info->bmiHeader.biBitCount;
  int full = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  std::size_t stride = ((static_cast<std::size_t>(info->bmiHeader.biWidth) * bpp + 31) / 32) * 4;
  std::uint8_t key = ImageKeyByte;
  if (FormatOf(dc) == kFormatMono) key = 0xFF;
  if (FormatOf(dc) == kFormat8) key = 0xD7;
  const auto* base = static_cast<const std::uint8_t*>(bits);
  auto isKey = [&](const std::uint8_t* row, int px) {
    if (bpp == 1) return (((row[px >> 3] >> (7 - (px & 7))) & 1) != 0) == ((key & 1) != 0);
    if (bpp == 8) return row[px] == key;
    return row[px * 3] == key && row[px * 3 + 1] == key && row[px * 3 + 2] == key;
  };
  for (std::int32_t r = 0; r < h; ++r) {
    int srcRow = sy + r;
    int mem = info->bmiHeader.biHeight > 0 ? full - 1 - srcRow : srcRow;
    const std::uint8_t* row = base + static_cast<std::size_t>(mem) * stride;
    std::int32_t first = sx, last = sx + w - 1;
    while (first <= last && isKey(row, first)) ++first;
    while (last >= first && isKey(row, last)) --last;
    if (first > last) continue;
    dc->stretch(dc, x + (first - sx), y + r, last - first + 1, 1, first, srcRow, bits, info, usage);
  }
}

// ---- glyph bitmaps ----

struct CornerREC {
  std::uint8_t x, y, kind;  // kind: 0 single pixel, 1 up-left, 2 up-right, 3 down-left, 4 down-right
};

}  // namespace

std::uint32_t SmoothStep(std::uint32_t c, std::uint32_t target) {
  std::uint32_t out = 0;
  for (int s = 0; s < 24; s += 8) {
    int v = static_cast<int>((c >> s) & 0xFF), t = static_cast<int>((target >> s) & 0xFF);
    v += (t - v) / 3;
    out |= static_cast<std::uint32_t>(v & 0xFF) << s;
  }
  return out;
}

namespace {

// Blends the stepped edges of a glyph band with the colours already on screen.
void SmoothGlyphBand(WinDC* dc, std::int32_t ox, std::int32_t oy, const std::uint8_t* bits, std::int32_t stride,
                     std::int32_t w, std::int32_t h, COLORREF glyph) {
  auto px = [&](std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    return ((bits[static_cast<std::size_t>(y) * stride + (x >> 3)] >> (7 - (x & 7))) & 1) != 0;
  };
  static CornerREC corners[2000];
  int nc = 0;
  for (std::int32_t y = 0; y < h && nc < 2000; ++y)
    for (std::int32_t x = 0; x < w && nc < 2000; ++x) {
      bool q[4] = {px(x, y), px(x + 1, y), px(x, y + 1), px(x + 1, y + 1)};
      int n = q[0] + q[1] + q[2] + q[3];
      if (n == 1) {
        int i = q[0] ? 0 : q[1] ? 1 : q[2] ? 2 : 3;
        corners[nc++] = CornerREC{static_cast<std::uint8_t>(x + (i & 1)), static_cast<std::uint8_t>(y + (i >> 1)), 0};
      } else if (n == 3) {
        int b = !q[0] ? 0 : !q[1] ? 1 : !q[2] ? 2 : 3;  // the background pixel
        int p = 3 - b;                                  // diagonal to it
        // Orientation: where B lies seen from P.
        std::uint8_t kind = b == 0 ? 1 : b == 1 ? 2 : b == 2 ? 3 : 4;
        corners[nc++] = CornerREC{static_cast<std::uint8_t>(x + (p & 1)), static_cast<std::uint8_t>(y + (p >> 1)), kind};
      }
    }
  std::int32_t cw = (w - 25) * 13 / 236 + 3, ch = (h - 25) * 13 / 236 + 3;
  std::int32_t lw = (w - 25) * 15 / 236 + 1, lh = (h - 25) * 15 / 236 + 1;
  HDC hdc = dc->Dc();
  auto screen = [&](std::int32_t x, std::int32_t y) { return GetPixel(hdc, ox + x, oy + y) & 0xFFFFFF; };
  auto paint = [&](std::int32_t x, std::int32_t y, std::uint32_t c) { SetPixelV(hdc, ox + x, oy + y, c); };
  for (int i = 0; i < nc; ++i) {
    const CornerREC& c = corners[i];
    if (c.kind == 0) continue;
    std::int32_t x0 = c.x, y0 = c.y;
    std::int32_t dx = (c.kind == 1 || c.kind == 3) ? -1 : 1;
    std::int32_t dy = (c.kind == 1 || c.kind == 2) ? -1 : 1;
    std::int32_t bx = x0 + dx, by = y0 + dy;
    std::int32_t gy = y0;
    while (px(x0, gy) && (gy == y0 || !px(bx, gy))) gy += dy;
    std::int32_t hx = x0;
    while (px(hx, y0) && (hx == x0 || !px(hx, by))) hx += dx;
    std::int32_t v = gy > y0 ? gy - y0 : y0 - gy;
    std::int32_t hl = hx > x0 ? hx - x0 : x0 - hx;
    std::int32_t n = (v + 1) / 2 < lh ? (v + 1) / 2 : lh;
    std::int32_t m = (hl + 1) / 2 < lw ? (hl + 1) / 2 : lw;
    bool colPass = hl <= cw, rowPass = v <= ch;
    if (!colPass && !rowPass) continue;
    std::uint32_t s1 = 0, s2 = 0;
    switch (c.kind) {
      case 1:
        s1 = screen(hx, y0 - n);
        s2 = colPass ? screen(x0 - m, y0 - n) : screen(x0 - m, gy);
        break;
      case 2:
        s1 = screen(x0, gy);
        s2 = screen(x0 + m, y0 - 1);
        break;
      case 3:
        s1 = screen(x0 - 1, y0 + n);
        s2 = screen(hx, y0);
        break;
      default:
        s1 = screen(x0, gy);
        s2 = screen(hx, y0);
        break;
    }
    std::uint32_t g = glyph & 0xFFFFFF;
    std::uint32_t ended = g;
    auto pass = [&](std::int32_t count, std::int32_t sxp, std::int32_t syp, std::int32_t stepx, std::int32_t stepy,
                    std::uint32_t from, std::uint32_t to, std::uint32_t sample) {
      if (sample == g) return false;
      std::uint32_t col = from;
      for (std::int32_t k = 0; k < count; ++k) {
        col = SmoothStep(col, to);
        paint(sxp + k * stepx, syp + k * stepy, col);
      }
      ended = col;
      return count > 0;
    };
    switch (c.kind) {
      case 1:
        if (colPass) pass(n, x0 - 1, y0 - 1, 0, -1, g, s1, s1);
        if (rowPass) pass(m, x0 - 1, y0 - 1, -1, 0, g, s2, s2);
        break;
      case 2: {
        bool painted = colPass && pass(n, x0, gy + 1, 0, 1, s1, g, s1);
        if (rowPass) pass(m - 1, x0 + 1, y0 - 1, 1, 0, painted ? ended : g, s2, s2);
        break;
      }
      case 3: {
        std::int32_t k = (hl + 1) / 2 < lh ? (hl + 1) / 2 : lh;
        if (colPass) pass(n - 1, x0 - 1, y0 + 1, 0, 1, g, s1, s1);
        if (rowPass) pass(k - 1, hx + 1, y0, 1, 0, s2, g, s2);
        break;
      }
      default:
        if (colPass) pass(n, x0, gy - 1, 0, -1, s1, g, s1);
        if (rowPass) pass(hl - (hl + 1) / 2, hx - 1, y0, -1, 0, s2, g, s2);
        break;
    }
  }
}

void DrawMonoBitmapGdi(DeviceINFO* d, std::int32_t x, std::int32_t y, const MonoBITMAP* bm, int op,
                       std::uint32_t colour) {
  WinDC* dc = AsWin(d);
  if (dc == nullptr || bm == nullptr || bm->width <= 0 || bm->height <= 0 || bm->bits == nullptr) return;
  FlushRuns(dc);
  dc->SetTextColour(0);
  dc->SetBackColour(0xffffff);
  dc->ChooseBrush(colour);
  dc->SelectBrush();
  std::int32_t srcStride = bm->Stride();
  std::int32_t rowBytes = (bm->width + 7) / 8;
  if (srcStride < rowBytes) return;
  std::int32_t stride = (rowBytes + 1) & ~1;
  // At least one row a band, however wide the bitmap.
  std::int32_t rowsPerBand = static_cast<std::int32_t>(kBandBytes) / stride;
  if (rowsPerBand < 1) rowsPerBand = 1;
  HDC mem = CreateCompatibleDC(dc->Dc());
  COLORREF glyph = PaletteRelative(colour) & 0xFFFFFF;
  for (std::int32_t top = 0; top < bm->height; top += rowsPerBand) {
    std::int32_t bandH = bm->height - top < rowsPerBand ? bm->height - top : rowsPerBand;
    std::uint8_t* buf = Shared().Band(static_cast<std::size_t>(stride) * bandH);
    for (std::int32_t r = 0; r < bandH; ++r) {
      const std::uint8_t* src = bm->bits + static_cast<std::size_t>(top + r) * srcStride;
      std::uint8_t* dst = buf + static_cast<std::size_t>(r) * stride;
      for (std::int32_t i = 0; i < stride; ++i) dst[i] = static_cast<std::uint8_t>(i < rowBytes ? ~src[i] : 0xFF);
    }
    HBITMAP bmp = CreateBitmap(bm->width, bandH, 1, 1, buf);
    HGDIOBJ old = SelectObject(mem, bmp);
    dc->blit(dc, x, y + top, bm->width, bandH, mem, 0, 0, kMonoRop[op & 7]);
    SelectObject(mem, old);
    DeleteObject(bmp);
    if (GlyphEdgeSmoothing && bm->width <= 255 && bandH <= 255 && (bm->width >= 25 || bandH >= 25)) {
      // The band's own bits, glyph bits set.
      SmoothGlyphBand(dc, x, y + top, bm->bits + static_cast<std::size_t>(top) * srcStride, srcStride, bm->width,
                      bandH, glyph);
    }
  }
  DeleteDC(mem);
}

// ---- colour rows ----

struct DibINFO {
  BITMAPINFOHEADER h;
  RGBQUAD colours[256];
};

RGBQUAD Quad(std::uint32_t rgb) {
  return RGBQUAD{static_cast<BYTE>(rgb & 0xFF), static_cast<BYTE>((rgb >> 8) & 0xFF),
                 static_cast<BYTE>((rgb >> 16) & 0xFF), 0};
}

void DrawImageGdi(DeviceINFO* d, std::int32_t x, std::int32_t y, const ImageRECORD* img, int op,
                  std::uint32_t colour) {
  WinDC* dc = AsWin(d);
  if (dc == nullptr || img == nullptr || img->width <= 0 || img->height <= 0 || img->rows == nullptr) return;
  FlushRuns(dc);
  int format = FormatOf(dc);
  bool convert = format != kFormatDefault && (img->kind == kImage8 || img->kind == kImage24);
  // The image code never sends 32-bit rows with its key op.
  bool transparent = ImageTransparentOn && op == ImageTransparentOp && dc->transparentRow != nullptr &&
                     img->kind != kImage4 && img->kind != kImage32;
  // Colour rows copied onto a true-colour screen go out as 32-bit rows, which
  // the surface takes word for word: widened here by the row converters.
  const bool wide = format == kFormatDefault && !transparent && (op & 7) == kRopCopy &&
                    (img->kind == kImage8 || img->kind == kImage24 || img->kind == kImage32);
  DibINFO info{};
  info.h.biSize = 40;
  info.h.biWidth = img->width;
  info.h.biPlanes = 1;
  int bpp = 24;
  UINT usage = DIB_RGB_COLORS;
  if (convert) {
    if (format == kFormatMono) {
      bpp = 1;
      info.colours[0] = Quad(0);
      info.colours[1] = Quad(0xffffff);
      info.h.biClrUsed = 2;
    } else if (format == kFormat16) {
      // Converted rows hold indices of the 16-colour palette selected into the DC.
      bpp = 4;
      usage = DIB_PAL_COLORS;
      for (WORD i = 0; i < 16; ++i) std::memcpy(reinterpret_cast<std::uint8_t*>(info.colours) + 2 * i, &i, 2);
      info.h.biClrUsed = 16;
    } else {
      // Converted rows hold cube indices of the dither palette selected into the DC.
      bpp = 8;
      usage = DIB_PAL_COLORS;
      for (WORD i = 0; i < 216; ++i) std::memcpy(reinterpret_cast<std::uint8_t*>(info.colours) + 2 * i, &i, 2);
      info.h.biClrUsed = 216;
      info.h.biXPelsPerMeter = info.h.biYPelsPerMeter = 4000;
    }
  } else if (wide) {
    bpp = 32;
  } else {
    switch (img->kind) {
      case kImage32:
        bpp = 32;
        break;
      case kImageMono:
        bpp = 1;
        info.colours[0] = Quad(colour);
        info.colours[1] = Quad(0xffffff);
        info.h.biClrUsed = 2;
        break;
      case kImage4:
        bpp = 4;
        for (int i = 0; i < 16; ++i) info.colours[i] = Quad(img->palette ? img->palette[i] : 0);
        info.h.biClrUsed = 16;
        break;
      case kImage8:
        bpp = 8;
        for (int i = 0; i < 256; ++i) info.colours[i] = Quad(img->palette ? img->palette[i] : 0);
        info.h.biClrUsed = 256;
        break;
      default:
        bpp = 24;
        break;
    }
  }
  info.h.biBitCount = static_cast<WORD>(bpp);
  std::int32_t stride = ((img->width * bpp + 31) / 32) * 4;
  std::int32_t srcRowBytes = (img->width * (img->kind == kImage32   ? 32
                                            : img->kind == kImage24 ? 24
                                            : img->kind == kImage8  ? 8
                                            : img->kind == kImage4  ? 4
                                                                    : 1) + 7) / 8;
  std::int32_t srcStride = img->bytesPerRow > 0 ? img->bytesPerRow : srcRowBytes;
  if (srcStride < srcRowBytes) return;  // rows shorter than their pixels: nothing safe to draw
  if (wide && img->kind != kImage8 && srcStride % 4 == 0) {
    // Three- and four-byte rows a whole number of words apart are a top-down
    // DIB as they stand (a DIB as wide as the stride holds, of which the
    // image's columns are drawn): the surface widens them as it copies, and
    // nothing is copied here first.
    const int pixelBytes = img->kind == kImage24 ? 3 : 4;
    info.h.biBitCount = static_cast<WORD>(8 * pixelBytes);
    info.h.biWidth = srcStride / pixelBytes;
    info.h.biHeight = -img->height;
    dc->stretch(dc, x, y, img->width, img->height, 0, 0, img->rows, reinterpret_cast<const BITMAPINFO*>(&info),
                DIB_RGB_COLORS);
    return;
  }
  std::int32_t rowsPerBand = static_cast<std::int32_t>(kBandBytes) / stride;
  if (rowsPerBand < 1) rowsPerBand = 1;
  static const std::uint32_t kNoColours[256] = {};
  const std::uint32_t* colours = img->palette != nullptr ? img->palette : kNoColours;
  for (std::int32_t top = 0; top < img->height; top += rowsPerBand) {
    std::int32_t bandH = img->height - top < rowsPerBand ? img->height - top : rowsPerBand;
    std::uint8_t* buf = Shared().Band(static_cast<std::size_t>(stride) * bandH);
    for (std::int32_t r = 0; r < bandH; ++r) {
      const std::uint8_t* src = img->rows + static_cast<std::size_t>(top + r) * srcStride;
      std::uint8_t* dst = buf + static_cast<std::size_t>(bandH - 1 - r) * stride;
      if (wide) {
        auto* words = reinterpret_cast<std::uint32_t*>(dst);
        if (img->kind == kImage24) Rgb24RowToRgb32(words, src, img->width);
        else if (img->kind == kImage8) Palette8RowToRgb32(words, src, colours, img->width);
        else std::memcpy(dst, src, static_cast<std::size_t>(img->width) * 4);
        continue;
      }
      std::memset(dst, 0, static_cast<std::size_t>(stride));
      int phase = y + top + r - dc->viewportOrgY;
      if (!convert) std::memcpy(dst, src, static_cast<std::size_t>(srcRowBytes < stride ? srcRowBytes : stride));
      else if (format == kFormatMono) ConvertRowMono(dst, *img, src, phase);
      else if (format == kFormat16) ConvertRow16(dst, *img, src, phase);
      else ConvertRow8(dst, *img, src, phase);
    }
    info.h.biHeight = bandH;
    const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
    if (transparent) {
      dc->transparentRow(dc, x, y + top, img->width, bandH, 0, 0, buf, bi, usage);
    } else if ((op & 7) == kRopCopy) {
      dc->stretch(dc, x, y + top, img->width, bandH, 0, 0, buf, bi, usage);
    } else {
      HBITMAP ddb = CreateDIBitmap(dc->Dc(), &info.h, CBM_INIT, buf, bi, usage);
      HDC mem = CreateCompatibleDC(dc->Dc());
      HGDIOBJ old = SelectObject(mem, ddb);
      dc->blit(dc, x, y + top, img->width, bandH, mem, 0, 0, kSourceRop[op & 7]);
      SelectObject(mem, old);
      DeleteDC(mem);
      DeleteObject(ddb);
    }
  }
}

}  // namespace

WinDC::WinDC(HDC hdc, int paletteSetup) : textHooker(hdc, this) {
  windowDevice = true;
  handle = hdc;
  int bpp = GetDeviceCaps(hdc, BITSPIXEL);
  int pl = GetDeviceCaps(hdc, PLANES);
  int caps = GetDeviceCaps(hdc, RASTERCAPS);
  width = GetDeviceCaps(hdc, HORZRES);
  height = GetDeviceCaps(hdc, VERTRES);
  dpiX = static_cast<std::uint16_t>(GetDeviceCaps(hdc, LOGPIXELSX));
  dpiY = static_cast<std::uint16_t>(GetDeviceCaps(hdc, LOGPIXELSY));
  flags = kDevFlagSystemDevice | kDevFlagWindows;
  if (caps & RC_BITBLT) flags |= kDevFlagBitBlt;
  clipRegion = nullptr;
  SetBkMode(hdc, TRANSPARENT);
  SetBkColor(hdc, PaletteRelative(0xffffff));
  SetTextColor(hdc, PaletteRelative(0));
  textColour = 0;
  backColour = 0xffffff;
  ResetDrawState(this);
  mappingActive = 1;
  PutPixel = PutPixelPlain;
  HLine = HLinePlain;
  DeviceINFO::FillRect = FillRectPlain;
  DrawMonoBitmap = DrawMonoBitmapGdi;
  CreateBitmap = nullptr;
  blit = BlitPlain;
  stretch = StretchPlain;
  SetupFormat(bpp, pl, paletteSetup);
  // The hook was built before the device knew its resolution.
  textHooker.dpiX = dpiX != 0 ? dpiX : 96;
  textHooker.dpiY = dpiY != 0 ? dpiY : 96;
  textHook = &textHooker;
}

void WinDC::SetupFormat(int bpp, int pl, int paletteSetup) {
  bitsPerPixel = static_cast<std::uint8_t>(bpp);
  planes = static_cast<std::uint8_t>(pl);
  ditherBrushMaker = nullptr;
  MapColors = CopyMapColors;
  DrawImage = DrawImageGdi;
  // 32-bit rows on true-colour screens; the palette screens convert the
  // narrow ones to their own pixels.
  image32Records = !(paletteSetup && ((bpp == 1 && (pl == 4 || pl == 1)) || (bpp == 8 && pl == 1)));
  transparentRow = nullptr;
  flags = static_cast<std::uint16_t>(flags & ~kDevFlagNoPalette);
  if (!paletteSetup) {
    flags |= kDevFlagNoPalette;
    transparentRow = TransparentRows;
    return;
  }
  HDC hdc = Dc();
  if (bpp == 1 && pl == 4) {
    SelectPalette(hdc, CreateVgaPalette(), FALSE);
    RealizePalette(hdc);
    MapColors = MapColors16;
  } else if (bpp == 8 && pl == 1) {
    ditherBrushMaker = MakeDitherBrush;
    SelectPalette(hdc, CreateDitherPalette(), TRUE);
    RealizePalette(hdc);
    MapColors = MapColors8;
  } else if (bpp == 1 && pl == 1) {
    MapColors = MapColorsMono;
  }
}

WinDC::~WinDC() {
  while (clipCount > 0) PopClipPath();
  if (clipRegion) DeleteRegion(clipRegion);
  clipRegion = nullptr;
  if (WinDcReleaseHook) WinDcReleaseHook(this);
  textHooker.ReleaseFont();
  textHook = nullptr;
  if (originalBrush) SelectObject(Dc(), originalBrush);
  if (brush) DeleteObject(brush);
  brush = nullptr;
}

void WinDC::SetTextColour(std::uint32_t rgb) {
  if (rgb == textColour) return;
  textColour = rgb;
  SetTextColor(Dc(), PaletteRelative(rgb));
}

void WinDC::SetBackColour(std::uint32_t rgb) {
  if (rgb == backColour) return;
  backColour = rgb;
  SetBkColor(Dc(), PaletteRelative(rgb));
}

void WinDC::ChooseBrush(std::uint32_t colour) {
  if (colour == brushColour) return;
  HBRUSH made = nullptr;
  std::uint32_t hl = TheDisplay().highlight;
  std::uint32_t hlRgb = ((hl & 0xFF) << 16) | (hl & 0xFF00) | ((hl >> 16) & 0xFF);
  if (ditherBrushMaker && colour != 0 && colour != 0x808080 && colour != 0xc0c0c0 && colour != 0xffffff &&
      colour != hlRgb)
    made = ditherBrushMaker(colour);
  else
    made = CreateSolidBrush(PaletteRelative(colour));
  // A brush that cannot be made (memory ran out) paints nothing: the fill
  // is left out rather than painted in the colour before, and the next
  // choice tries again.
  const bool none = made == nullptr;
  if (none) made = static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  if (brushSelected) SelectObject(Dc(), made);
  if (brush) DeleteObject(brush);
  brush = made;
  brushColour = none ? 0xFFFFFFFFu : colour;
}

void WinDC::SelectBrush() {
  if (brushSelected || brush == nullptr) return;
  HGDIOBJ old = SelectObject(Dc(), brush);
  if (originalBrush == nullptr) originalBrush = static_cast<HBRUSH>(old);
  brushSelected = 1;
}

void WinDC::SetClipRect(const RECT& r) {
  if (clipRegion) DeleteRegion(clipRegion);
  clipRegion = NewRectRegion(r);
}

void WinDC::SetPatternBrush(const std::uint8_t* packed) {
  const auto* colours = reinterpret_cast<const RGBQUAD*>(packed + 40);
  auto rgb = [](const RGBQUAD& q) { return (static_cast<std::uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue; };
  SetTextColour(rgb(colours[0]));
  SetBackColour(rgb(colours[1]));
  HBRUSH made = CreateDIBPatternBrushPt(packed, DIB_RGB_COLORS);
  if (brushSelected) SelectObject(Dc(), made);
  if (brush) DeleteObject(brush);
  brush = made;
  brushColour = 0x10000000;
  SetBrushOrgEx(Dc(), viewportOrgX & 7, viewportOrgY & 7, nullptr);
}

void WinDC::FillPatternRect(const RECT& r, const std::uint8_t* bits, std::int32_t cellW, std::int32_t cellH,
                            int op, std::uint32_t fore, std::uint32_t back) {
  if (cellW <= 0 || cellH <= 0 || bits == nullptr) return;
  FlushRuns(this);
  SetTextColour(fore);
  SetBackColour(back);
  HBITMAP cell = ::CreateBitmap(cellW, cellH, 1, 1, bits);
  HDC mem = CreateCompatibleDC(Dc());
  HGDIOBJ old = SelectObject(mem, cell);
  auto floorDiv = [](std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
  };
  std::int64_t x0 = viewportOrgX + cellW * floorDiv(static_cast<std::int64_t>(r.left) - viewportOrgX, cellW);
  std::int64_t y0 = viewportOrgY + cellH * floorDiv(static_cast<std::int64_t>(r.top) - viewportOrgY, cellH);
  for (std::int64_t y = y0; y <= r.bottom; y += cellH)
    for (std::int64_t x = x0; x <= r.right; x += cellW)
      blit(this, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), cellW, cellH, mem, 0, 0,
           kSourceRop[op & 7]);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(cell);
}

int WinDC::PushClipPath(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                        std::int32_t winding, const FixedXFORM* xf) {
  FlushRuns(this);
  if (!DeviceCONTEXT::PushClipPath(points, kinds, count, winding, xf)) return 0;
  rectClip = clipRegion && clipRegion->rowMask == ClipRectOnly ? 1 : 0;
  if (clipCount == 1) InstallClippedLayer();
  return 1;
}

void WinDC::PopClipPath() {
  FlushRuns(this);
  DeviceCONTEXT::PopClipPath();
  if (clipCount > 0) rectClip = clipRegion && clipRegion->rowMask == ClipRectOnly ? 1 : 0;
  else InstallUnclippedLayer();
}

void WinDC::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                     std::uint32_t colour, int devicePoints) {
  WinRunBATCH batch(this);
  DeviceCONTEXT::DrawLine(x1, y1, x2, y2, op, colour, devicePoints);
}

// A stroke on the device's own unclipped layer, the points mapped without a
// world transform or point filters, is kept.
void WinDC::StrokePolyline(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                           std::int32_t width, std::uint32_t style, int op, std::uint32_t colour, int closed) {
  auto stroke = [&] {
    WinRunBATCH batch(this);
    DeviceCONTEXT::StrokePolyline(points, kinds, count, width, style, op, colour, closed);
  };
  // No pen (a width below one, other than the forced thin -1) strokes nothing.
  if (points == nullptr || count <= 0 || (width < 1 && width != -1) ||
      static_cast<std::size_t>(count) > kMostKeyWords || runBatch != nullptr ||
      clipCount != 0 || lastClip != nullptr || transformState != 0 || pointFilter != nullptr || drawDepth != 0 ||
      HLine != HLinePlain || PutPixel != PutPixelPlain || DeviceINFO::FillRect != FillRectPlain || !CanKeep(this)) {
    stroke();
    return;
  }
  std::vector<std::int32_t>& key = Kept().key;
  key.clear();
  // The stroke calls the device's own lines, polygons, ellipses and wide
  // segments, which a device class may draw its own way: the class is part
  // of the key.
  const auto type = reinterpret_cast<std::uintptr_t>(&typeid(*this));
  const std::int32_t words[] = {2,
                                static_cast<std::int32_t>(type & 0xFFFFFFFFu),
                                static_cast<std::int32_t>(static_cast<std::uint64_t>(type) >> 32),
                                count,
                                width,
                                static_cast<std::int32_t>(style),
                                op,
                                static_cast<std::int32_t>(colour),
                                closed,
                                kinds != nullptr ? 1 : 0};
  key.insert(key.end(), std::begin(words), std::end(words));
  PutDeviceState(key, this);
  PutWords(key, points, count);
  if (kinds != nullptr) PutKinds(key, kinds, count);
  PaintKept(this, stroke);
}

void WinDC::FillPolygon(const POINT* points, const std::uint8_t* kinds, std::int32_t count, int op,
                        std::uint32_t colour, int winding) {
  WinRunBATCH batch(this);
  DeviceCONTEXT::FillPolygon(points, kinds, count, op, colour, winding);
}

void WinDC::FillEllipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                        std::uint32_t colour) {
  WinRunBATCH batch(this);
  DeviceCONTEXT::FillEllipse(x1, y1, x2, y2, op, colour);
}

void WinDC::InstallClippedLayer() {
  plainPutPixel_ = PutPixel;
  plainHLine_ = HLine;
  plainFillRect_ = DeviceINFO::FillRect;
  PutPixel = PutPixelClipped;
  HLine = HLineClipped;
  DeviceINFO::FillRect = FillRectClipped;
  blit = BlitClipped;
  stretch = StretchClipped;
}

void WinDC::InstallUnclippedLayer() {
  if (plainPutPixel_) PutPixel = plainPutPixel_;
  if (plainHLine_) HLine = plainHLine_;
  if (plainFillRect_) DeviceINFO::FillRect = plainFillRect_;
  blit = BlitPlain;
  stretch = StretchPlain;
  rectClip = 0;
}

void ResetWinDCShared() {
  Shared().band.clear();
  Shared().band.shrink_to_fit();
  Kept().Drop();
  Kept().on = true;
  GlyphEdgeSmoothing = 0;
  WinDcReleaseHook = nullptr;
  ImageTransparentOn = 0;
  ImageTransparentOp = 0;
  ImageKeyByte = 0;
}

void SetWinKeptOutput(bool on) { Kept().on = on; }

std::uint64_t WinKeptOutputUses() { return Kept().uses; }
