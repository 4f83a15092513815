// The EPS filter: the picture's bounding box (in points, y up) and what it
// shows. A file carrying a preview behind its binary EPS header shows the
// preview: a TIFF preview makes the filter answer that the file is to be
// drawn as a raster picture, which the host then does through the TIFF
// reader; a Windows metafile preview is played by the metafile player onto
// the box. A file without a preview is drawn by the platform's PostScript
// interpreter, at the size the box takes on the device, and handed to the
// device as a raster block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "media/import/EpsFilter.h"
#include "media/import/NativeFilter.h"
#include "platform/codecs/PostScript.h"
#include "render/ImageDraw.h"

namespace {

constexpr std::uint32_t kBinaryEpsKey = 0xC6D3D0C5;  // bytes C5 D0 D3 C6
constexpr std::int32_t kPointsPerInch = 72;

std::uint32_t Word(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// "%%BoundingBox: llx lly urx ury" in the PostScript part's comments.
bool FindBoundingBox(const char* text, std::size_t size, double box[4]) {
  static const char kKey[] = "%%BoundingBox:";
  const std::size_t keyLength = sizeof kKey - 1;
  for (std::size_t i = 0; i + keyLength <= size; ++i) {
    if ((i != 0 && text[i - 1] != '\n' && text[i - 1] != '\r') || std::memcmp(text + i, kKey, keyLength) != 0)
      continue;
    char line[128] = {};
    const std::size_t start = i + keyLength;
    std::size_t n = 0;
    while (start + n < size && n < sizeof line - 1 && text[start + n] != '\n' && text[start + n] != '\r') {
      line[n] = text[start + n];
      ++n;
    }
    if (std::sscanf(line, "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) == 4) return true;
  }
  return false;
}

// Whether a part (offset, length) of the header lies inside the file.
bool Inside(std::uint64_t at, std::uint64_t length, std::size_t size) {
  return length > 0 && at <= size && length <= size - at;
}

}  // namespace

int ParseEps(const std::uint8_t* data, std::size_t size, VectorDRAWING& out) {
  out.unitsPerInch = kPointsPerInch;
  out.yUp = true;
  const std::uint8_t* ps = data;
  std::size_t psSize = size;
  bool tiff = false;
  std::uint64_t wmfAt = 0, wmfLength = 0;
  if (size >= 30 && Word(data) == kBinaryEpsKey) {
    const std::uint64_t psAt = Word(data + 4), psLength = Word(data + 8);
    wmfAt = Word(data + 12);
    wmfLength = Word(data + 16);
    const std::uint64_t tiffAt = Word(data + 20), tiffLength = Word(data + 24);
    if (psAt > size || psLength > size - psAt) return kReadDamaged;
    ps = data + psAt;
    psSize = static_cast<std::size_t>(psLength);
    tiff = Inside(tiffAt, tiffLength, size);
    if (!Inside(wmfAt, wmfLength, size)) wmfLength = 0;
  } else if (size < 4 || std::memcmp(data, "%!PS", 4) != 0) {
    return kReadNotFormat;
  }
  double box[4];
  if (FindBoundingBox(reinterpret_cast<const char*>(ps), psSize, box)) {
    out.Include(ClampCoord(box[0]), ClampCoord(box[1]));
    out.Include(ClampCoord(box[2]), ClampCoord(box[3]));
  } else if (!tiff) {
    return kReadDamaged;
  }
  if (tiff) return kFilterDrawAsRaster;
  if (wmfLength > 0) {
    out.metafile.assign(data + wmfAt, data + wmfAt + wmfLength);
    out.Picture();
  } else if (box[2] > box[0] && box[3] > box[1]) {
    out.postscript.assign(ps, ps + psSize);
    std::copy(box, box + 4, out.postscriptBox);
    out.PostScript();
  }
  return 0;
}

namespace {

// The largest side of a rendered picture.
constexpr int kMostSide = 4096;

// The interpreter's work for one page: the processor time and the real time
// its runs may take together. The page shows when they are over; a picture
// not done by then shows the placeholder.
constexpr double kPageProcessorSeconds = 1.5;
constexpr double kPageRealSeconds = 5;

struct BUDGET {
  double cpu = kPageProcessorSeconds;
  double real = kPageRealSeconds;
};
BUDGET g_budget;

// Pictures rendered, newest first, each program once for each size it is
// drawn at (the picture cache draws a picture on white and again on black,
// and the same picture may show at several sizes). A program the interpreter
// cannot draw is kept with size 0 and its error: it is not run again. One
// stopped for time (given the page's whole budget) is kept so only while
// its page shows: a busy machine may have slowed it, and it is tried again
// when a page is entered.
struct RENDERED {
  std::vector<std::uint8_t> program;
  double box[4] = {0, 0, 0, 0};
  int width = 0, height = 0;
  int window[4] = {0, 0, 0, 0};  // the part drawn: left, top, width, height
  int result = 0;
  bool passing = false;
  CodecIMAGE image;
};
std::vector<RENDERED> g_rendered;
constexpr std::size_t kMostRendered = 8;
constexpr std::size_t kMostRenderedBytes = 64u << 20;

bool SameProgram(const RENDERED& r, const VectorDRAWING& d) {
  return r.program == d.postscript && std::equal(r.box, r.box + 4, d.postscriptBox);
}

int FromInterpreter(int r) {
  switch (r) {
    case 0: return 0;
    case kPostScriptNoMemory: return kReadNoMemory;
    case kPostScriptTooLarge: return kReadTooLarge;
    case kPostScriptStopped: return kReadStopped;
    default: return kReadDamaged;
  }
}

// Keeps a result in front, dropping the oldest beyond the bounds.
void Keep(RENDERED&& r) {
  g_rendered.insert(g_rendered.begin(), std::move(r));
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < g_rendered.size(); ++i) {
    bytes += g_rendered[i].image.pixels.size() + g_rendered[i].program.size();
    if (i >= kMostRendered || (i > 0 && bytes > kMostRenderedBytes)) {
      g_rendered.resize(i);
      break;
    }
  }
}

const RENDERED* Known(const VectorDRAWING& d, int width, int height, const int* window) {
  for (const RENDERED& r : g_rendered)
    if ((r.result != 0 || (r.width == width && r.height == height && std::equal(r.window, r.window + 4, window))) &&
        SameProgram(r, d))
      return &r;
  return nullptr;
}

// The interpreter draws nothing below a few dots per inch: a picture shown
// smaller is drawn at a whole multiple of its size that reaches this
// resolution, and each block of pixels averaged into one.
constexpr double kLeastDpi = 8;

// Draws the window (left, top, width, height) of the picture drawn at
// width x height pixels: out holds the window's pixels.
int RenderReduced(const VectorDRAWING& d, int width, int height, const int* window, CodecIMAGE& out,
                  PostScriptTIME& time) {
  const double* box = d.postscriptBox;
  const double dpi = std::min(width * 72.0 / std::max(box[2] - box[0], 1e-9),
                              height * 72.0 / std::max(box[3] - box[1], 1e-9));
  // At most kMostSide pixels a side drawn.
  const double most = std::floor(kMostSide / static_cast<double>(std::max(window[2], window[3])));
  const int k = dpi < kLeastDpi ? static_cast<int>(std::max(1.0, std::min(std::ceil(kLeastDpi / std::max(dpi, 1e-9)), most))) : 1;
  if (k == 1)
    return RenderPostScriptMemory(d.postscript.data(), d.postscript.size(), box, width, height, out,
                                  kMaxPicturePixels, time, window);
  CodecIMAGE large;
  const int largeWindow[4] = {window[0] * k, window[1] * k, window[2] * k, window[3] * k};
  const int answer = RenderPostScriptMemory(d.postscript.data(), d.postscript.size(), box, width * k, height * k,
                                            large, kMaxPicturePixels, time, largeWindow);
  if (answer != 0) return answer;
  const int w = window[2], h = window[3];
  if (large.width != w * k || large.height != h * k || large.pixels.size() < std::size_t{3} * large.width * large.height)
    return kPostScriptFailed;
  out.width = w;
  out.height = h;
  out.channels = large.channels;
  out.xResolution = large.xResolution / k;
  out.yResolution = large.yResolution / k;
  try {
    out.pixels.assign(std::size_t{3} * w * h, 0);
  } catch (const std::bad_alloc&) {
    return kPostScriptNoMemory;
  }
  const std::size_t stride = std::size_t{3} * large.width;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int j = 0; j < k; ++j) {
          const std::uint8_t* row = large.pixels.data() + (static_cast<std::size_t>(y) * k + j) * stride;
          for (int i = 0; i < k; ++i) sum += row[(static_cast<std::size_t>(x) * k + i) * 3 + c];
        }
        out.pixels[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
            static_cast<std::uint8_t>((sum + k * k / 2) / (k * k));
      }
  return 0;
}

const CodecIMAGE* Rendered(const VectorDRAWING& d, int width, int height, const int* window, int* result) {
  if (const RENDERED* known = Known(d, width, height, window)) {
    *result = known->result;
    return known->result == 0 ? &known->image : nullptr;
  }
  // A run takes what the page has left; one given the whole budget that does
  // not end in it never will.
  PostScriptTIME time;
  time.cpuSeconds = g_budget.cpu;
  time.realSeconds = g_budget.real;
  const bool wholeBudget = g_budget.cpu >= kPageProcessorSeconds && g_budget.real >= kPageRealSeconds;
  RENDERED r;
  const int answer = RenderReduced(d, width, height, window, r.image, time);
  g_budget.cpu -= time.cpuUsed;
  g_budget.real -= time.realUsed;
  *result = FromInterpreter(answer);
  // Failures for want of memory or a helper, sizes too large (no run was
  // made), and runs stopped for want of the page's time, may go another
  // time; a run stopped within the whole budget goes again on the next page.
  const bool lasting = answer == 0 || answer == kPostScriptFailed || (answer == kPostScriptStopped && wholeBudget);
  if (!lasting) return nullptr;
  r.passing = answer == kPostScriptStopped;
  try {
    r.program = d.postscript;
  } catch (const std::bad_alloc&) {
    *result = kReadNoMemory;
    return nullptr;
  }
  std::copy(d.postscriptBox, d.postscriptBox + 4, r.box);
  r.result = *result;
  if (r.result == 0) {
    r.width = width;
    r.height = height;
    std::copy(window, window + 4, r.window);
  }
  Keep(std::move(r));
  return *result == 0 ? &g_rendered.front().image : nullptr;
}

// The most pixels a side of a picture drawn in part may have.
constexpr long long kMostWholeSide = 1 << 24;

// Pixels a side of the rectangle spans on the device: its length through
// the scale of the device's transform, plus the last pixel.
int DeviceSide(double length, double scale) {
  const double pixels = std::fabs(length) * scale + 1;
  return static_cast<int>(std::clamp(std::isfinite(pixels) ? std::llround(pixels) : kMostWholeSide, 1LL, kMostWholeSide));
}

}  // namespace

void ResetPostScriptBudget() {
  g_budget = BUDGET{};
  g_rendered.erase(std::remove_if(g_rendered.begin(), g_rendered.end(), [](const RENDERED& r) { return r.passing; }),
                   g_rendered.end());
}

void ResetPostScriptPictures() {
  g_budget = BUDGET{};
  g_rendered.clear();
}

int CheckPostScript(const VectorDRAWING& d) {
  // Only a program already known to fail fails here: the interpreter runs
  // when the picture is drawn, at the size it is drawn at.
  const int none[4] = {-1, -1, -1, -1};
  const RENDERED* known = Known(d, -1, -1, none);
  return known ? known->result : 0;
}

int DrawPostScript(const VectorDRAWING& d, const RECT& rect, const FilterSERVICES& s, std::uint8_t* palette) {
  WorldXFORM w;
  // Without a device there is nothing to draw on.
  if (!palette || !s.GetTransform(&w)) return 0;
  const int width = DeviceSide(static_cast<double>(rect.right) - rect.left, std::hypot(w.m11, w.m12));
  const int height = DeviceSide(static_cast<double>(rect.bottom) - rect.top, std::hypot(w.m21, w.m22));
  RECT source{0, 0, width - 1, height - 1};
  // The host maps the box's far corner onto the centre of the last pixel of
  // the picture's rectangle, where a raster block's corners are its outer
  // pixels' edges: the block reaches one device pixel beyond the far
  // corner, so that the picture covers its rectangle to the last row and
  // column. That pixel is measured in 1/256 of the box's units (fewer where
  // the coordinates would not hold them), under a transform that takes them.
  const double perX = std::hypot(w.m11, w.m12), perY = std::hypot(w.m21, w.m22);
  if (!(perX > 0 && perY > 0)) return 0;
  const double reach = std::max({std::fabs(static_cast<double>(rect.left)), std::fabs(static_cast<double>(rect.right)),
                                 std::fabs(static_cast<double>(rect.top)), std::fabs(static_cast<double>(rect.bottom))}) +
                       1 / perX + 1 / perY + 1;
  const double fine = std::clamp(std::floor(1073741823.0 / reach), 1.0, 256.0);
  const auto beyond = [fine](LONG from, LONG to, double per) {
    return static_cast<LONG>(std::lround(to * fine + (to >= from ? fine : -fine) / per));
  };
  const RECT block{static_cast<LONG>(rect.left * fine), static_cast<LONG>(rect.top * fine),
                   beyond(rect.left, rect.right, perX), beyond(rect.top, rect.bottom, perY)};
  WorldXFORM units;
  units.m11 = units.m22 = static_cast<float>(1 / fine);
  constexpr int kLeftMultiply = 2;
  s.ModifyTransform(&units, kLeftMultiply);
  ImageBandREQUEST band;
  constexpr int kBgr = 3;
  const bool begun = s.BeginRaster(block, &source, kBgr, palette, &band) && band.buffer;
  s.SetTransform(&w);
  if (!begun) {
    s.EndRaster();
    return 0;
  }
  // The device narrows the source to what shows: only that window of the
  // picture is drawn, at the resolution it shows at; a window larger than
  // the interpreter is given (a device that shows more than a screen) is
  // drawn smaller and each of its pixels spread over the block it stands
  // for.
  source.left = std::max<LONG>(source.left, 0);
  source.top = std::max<LONG>(source.top, 0);
  source.right = std::min<LONG>(source.right, width - 1);
  source.bottom = std::min<LONG>(source.bottom, height - 1);
  const std::int32_t columns = source.right - source.left + 1, rowsShown = source.bottom - source.top + 1;
  if (columns <= 0 || rowsShown <= 0) {
    s.EndRaster();
    return 0;
  }
  const double fit = std::min(1.0, kMostSide / static_cast<double>(std::max(columns, rowsShown)));
  int drawnWidth = width, drawnHeight = height;
  int window[4] = {source.left, source.top, columns, rowsShown};
  if (fit < 1) {
    drawnWidth = std::max(1, static_cast<int>(width * fit));
    drawnHeight = std::max(1, static_cast<int>(height * fit));
    window[0] = std::min(static_cast<int>(source.left * fit), drawnWidth - 1);
    window[1] = std::min(static_cast<int>(source.top * fit), drawnHeight - 1);
    window[2] = std::clamp(static_cast<int>(std::ceil(columns * fit)), 1, drawnWidth - window[0]);
    window[3] = std::clamp(static_cast<int>(std::ceil(rowsShown * fit)), 1, drawnHeight - window[1]);
  }
  int result = 0;
  const CodecIMAGE* image = Rendered(d, drawnWidth, drawnHeight, window, &result);
  if (!image) {
    s.EndRaster();
    return result;
  }
  const std::int32_t stride = columns * 3;
  const std::int32_t perBand = static_cast<std::int32_t>(band.size / static_cast<std::uint32_t>(stride));
  for (LONG row = source.top; perBand > 0 && row <= source.bottom;) {
    const std::int32_t n = std::min<std::int32_t>(perBand, source.bottom - row + 1);
    for (std::int32_t k = 0; k < n; ++k) {
      std::uint8_t* to = band.buffer + static_cast<std::size_t>(k) * stride;
      // The drawn pixel of a shown one, from the drawn window's corner.
      auto drawn = [&](LONG at, int from, int most) {
        return std::clamp(static_cast<std::int32_t>(at * fit) - from, 0, most - 1);
      };
      const std::int32_t y = fit < 1 ? drawn(row + k, window[1], window[3]) : row + k - source.top;
      const std::uint8_t* from = image->pixels.data() + static_cast<std::size_t>(y) * window[2] * 3;
      if (fit >= 1) {
        std::memcpy(to, from, static_cast<std::size_t>(stride));
        continue;
      }
      for (std::int32_t x = 0; x < columns; ++x)
        std::memcpy(to + static_cast<std::size_t>(x) * 3,
                    from + static_cast<std::size_t>(drawn(source.left + x, window[0], window[2])) * 3, 3);
    }
    const RECT rows{source.left, row, source.right, row + n - 1};
    s.RasterRows(&rows, n, stride);
    row += n;
  }
  s.EndRaster();
  return 0;
}
