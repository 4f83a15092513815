/*
 * Renders gradient fills in two ways: the Paint functions compute a ramp entry for every visible
 * pixel and give the device 8-bit indexed images, while the Hook functions reduce the fill to two
 * vectors, a centre and a stop list for a device that paints it itself. A raster painter derives
 * its geometry from the box, takes a GradientBANDS, tests Ok(), calls Prepare() for palette and
 * ramp, and then Paint() with a function that writes one row. Angle and centre are first turned to
 * the device's orientation. The palette and the stop list both use the table from
 * FillScratchTable(), so neither outlasts the next gradient.
 */
#include "shapes/GradientFills.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "render/DeviceContext.h"
#include "render/ScratchArena.h"
#include "shapes/FillPainter.h"
#include "shapes/FillRecords.h"

// The smallest of three limits wins, and a zero or negative wanted still gives 1. Three stops give
// 256 entries just as two do, four give (4 - 2) * 256 = 512, and ten or more reach 2048.
int GradientRampLength(int stopCount, int wanted) {
  int byStops = stopCount < 3 ? 256 : std::min(stopCount - 2, kMaxRampLength / 256) * 256;
  return std::max(1, std::min({byStops, kMaxRampLength, wanted}));
}

namespace {

// A stop converted to ramp units: position is an entry index from 0 to n - 1, level a blend table
// index from 0 to 255.
struct RampSTOP {
  int position;
  int level;
};

// A stop of the array as the ramp uses it. Entries that are no stops (a
// damaged file's other objects) count as a default stop; positions and
// levels outside their ranges are taken at the nearest end so that every
// stop lands inside the ramp.
RampSTOP StopAt(const ScriptARRAY* stops, int i, int n) {
  int pos = 0, color = 0;
  if (auto* stop = dynamic_cast<const CustomColorStruct*>(stops->GetObjectAt(i))) {
    pos = std::clamp(stop->Pos, 0, kFillUnit);
    color = std::clamp(stop->Color, 0, kFillUnit);
  }
  // The first stop is pinned to entry 0 so that no entry before it stays unwritten. For n = 257 a
  // later stop at 8192 lands on 8192 * 256 >> 14 = 128, and a colour of 8192 becomes level 127.
  return {i == 0 ? 0 : pos * (n - 1) >> 14, color * 255 >> 14};
}

}  // namespace

void BuildGradientRamp(int stopCount, const ScriptARRAY* stops, int n, BYTE* ramp) {
  // Leaves before the even ramp below, which divides by n - 1.
  if (n <= 1) {
    ramp[0] = 128;
    return;
  }
  // The count given by the caller may exceed the array, so the array's own size limits it. An
  // empty array then takes the same path as a missing one.
  if (stops) stopCount = std::min(stopCount, static_cast<int>(stops->GetSize()));
  if (!stops || stopCount <= 0) {
    for (int i = 0; i < n; ++i) ramp[i] = static_cast<BYTE>(i * 255 / (n - 1));
    return;
  }
  RampSTOP prev = StopAt(stops, 0, n);
  ramp[0] = static_cast<BYTE>(prev.level);
  int reached = 0;  // the highest entry written
  for (int i = 1; i < stopCount; ++i) {
    RampSTOP next = StopAt(stops, i, n);
    // The division cannot meet zero, because the loop body runs only when next lies beyond prev.
    // From level 0 at entry 0 to level 255 at entry 128, entry 64 gets 64 * 255 / 128 = 127.
    for (int j = prev.position; j < next.position; ++j)
      ramp[j] = static_cast<BYTE>(prev.level + (j - prev.position) * (next.level - prev.level) /
                                                   (next.position - prev.position));
    // Written outside the loop, so it also happens when next lies at or before prev. Two stops at
    // one position thus make a hard edge with the later level at that entry, and a stop that steps
    // back overwrites just its own entry until the following stop runs forward again.
    ramp[next.position] = static_cast<BYTE>(next.level);
    reached = std::max(reached, next.position);
    prev = next;
  }
  // Starts behind the highest entry written, not behind the last stop, so that stops running
  // backwards do not erase spans already filled. For a single stop this loop fills everything
  // after entry 0.
  for (int j = reached + 1; j < n; ++j) ramp[j] = static_cast<BYTE>(prev.level);
}

namespace {

// Offsets come from title files as any 32-bit value; the centre saturates
// instead of wrapping.
int CentreFraction(long long offset) {
  // 8192 is half of 16384, so an offset of 0 puts the centre in the middle of the box.
  return static_cast<int>(std::clamp<long long>(8192 + offset, INT_MIN, INT_MAX));
}

}  // namespace

void FillCentreFraction(int q, int ox, int oy, int& fx, int& fy) {
  // Widened before the negations below, since -INT_MIN does not fit an int. Unturned, offsets of
  // 4096 and 4096 give fx = 12288 and fy = 4096: right of the middle and above it, as fy counts
  // down from the top.
  const long long x = ox, y = oy;
  switch (q & 3) {
    case 0: fx = CentreFraction(x); fy = CentreFraction(-y); break;
    case 1: fx = CentreFraction(y); fy = CentreFraction(x); break;
    case 2: fx = CentreFraction(-x); fy = CentreFraction(y); break;
    default: fx = CentreFraction(-y); fy = CentreFraction(-x); break;
  }
}

void AngleSinCos(double& sine, double& cosine, int angle) {
  angle %= 3600000;
  if (angle < 0) angle += 3600000;
  // Computed values would leave tiny residues such as a cosine of about 6e-17 at 90 degrees. Exact
  // zeros keep the slope across a horizontal or vertical gradient at 0 and let the linear painter
  // recognise a box without extent along its direction.
  switch (angle) {
    case 0: sine = 0; cosine = 1; return;
    case 900000: sine = 1; cosine = 0; return;
    case 1800000: sine = 0; cosine = -1; return;
    case 2700000: sine = -1; cosine = 0; return;
    default: break;
  }
  double radians = angle * std::numbers::pi / 1800000;
  sine = std::sin(radians);
  cosine = std::cos(radians);
}

// ---------------------------------------------------------------------------
// The painters.

void BuildBlendTable(DeviceCONTEXT* device, DWORD colour1, DWORD colour2, std::uint32_t* colourTable,
                     DWORD* work) {
  for (int i = 0; i < 256; ++i) {
    DWORD out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int c1 = (colour1 >> shift) & 0xFF, c2 = (colour2 >> shift) & 0xFF;
      // The numerator stays between c1 * 255 and c2 * 255, so it is never negative and the channel
      // fits its byte. From 200 to 100, entry 51 is (51000 - 5100) / 255 = 180.
      out |= static_cast<DWORD>((c1 * 255 + i * (c2 - c1)) / 255) << shift;
    }
    work[i] = out;
  }
  const bool maps = device != nullptr && device->MapColors != nullptr;
  // The first call passes no output and only asks how many bytes the mapping needs. The result is
  // written only if it fits kFillScratchBytes, so a colourTable passed with a mapping device must
  // have that much room.
  const std::int32_t need = maps ? device->MapColors(device, 256, work, nullptr) : 0;
  if (maps && need > 0 && static_cast<std::size_t>(need) <= kFillScratchBytes)
    device->MapColors(device, 256, work, colourTable);
  else
    std::memcpy(colourTable, work, 256 * sizeof(DWORD));
}

int TurnedFillAngle(int angle, int quarterTurns) {
  // Done in 64 bits because an angle near INT_MIN would overflow on the subtraction. 450000 on a
  // device turned once gives -450000, which wraps to 3150000.
  long long a = (static_cast<long long>(angle) - static_cast<long long>(quarterTurns & 3) * 900000) % 3600000;
  if (a < 0) a += 3600000;
  return static_cast<int>(a);
}

namespace {

using i64 = long long;

// Layout of the band block: blend table and ramp at the front, the pixel rows
// behind the image record's place.
constexpr std::uint32_t kBandRampBytes = 2052;
// Lies behind both the 1024 bytes of blend work and the ramp, so writing rows cannot disturb the
// ramp they are read from. The ramp's 2052 bytes cover the conical painter's longest request, 2 *
// 1024 + 1 = 2049.
constexpr std::uint32_t kBandRowsAt = 2072;
constexpr std::uint32_t kBandRequest = 16u << 20;

// Centre offsets of a file may be any value; past these the centre lies far
// outside any box and the products below stay inside 64 bits.
constexpr int kCentreLimit = 1 << 20;
// The pixel aspect factor of the radial and conical painters, likewise.
constexpr i64 kAspectLimit = 64;

int Quarter(const DeviceCONTEXT* dc) { return dc->imageOrientation & 3; }

// The distance from the point (a, b) of a w by h box to the box corner
// farthest from it.
double FarCornerReach(i64 w, i64 h, i64 a, i64 b) {
  const double ex = static_cast<double>(std::max(w - a, a)), hy = static_cast<double>(std::max(h - b, b));
  return std::sqrt(ex * ex + hy * hy);
}

void CentreOf(const DeviceCONTEXT* dc, const FillSTRUCT* fill, int& fx, int& fy) {
  FillCentreFraction(Quarter(dc), fill->OX, fill->OY, fx, fy);
  // The limit of 1 << 20 equals 64 box sizes in units of 16384.
  fx = std::clamp(fx, -kCentreLimit, kCentreLimit);
  fy = std::clamp(fy, -kCentreLimit, kCentreLimit);
}

// Horizontal over vertical resolution, rounded to a whole number and at least 1. 600 by 300 gives
// (1200 + 300) / 600 = 2; 300 by 600 gives 1, so only devices finer across than down are
// corrected.
i64 PixelAspect(const DeviceCONTEXT* dc) {
  const i64 dx = dc->dpiX, dy = dc->dpiY > 0 ? dc->dpiY : 1;
  return std::clamp<i64>((2 * dx + dy) / (2 * dy), 1, kAspectLimit);
}

// The array stays owned by the fill. Null is a valid answer and leads BuildGradientRamp to its
// even ramp.
const ScriptARRAY* StopsOf(const FillSTRUCT* fill) { return fill->CustomColor.get(); }

// The band block of one raster painter and the output of its rows.
class GradientBANDS {
 public:
  explicit GradientBANDS(DeviceCONTEXT* dc) : dc_(dc) {
    info_.bytesWanted = kBandRequest;
    block_ = static_cast<std::uint8_t*>(info_.TakeScratch());
    // bytesWanted is read again after TakeScratch() and is from here on the size of the block;
    // without a block it counts as 0.
    bytes_ = block_ ? info_.bytesWanted : 0;
  }
  ~GradientBANDS() { ReleaseScratch(block_); }
  // A copy would release the same block a second time.
  GradientBANDS(const GradientBANDS&) = delete;
  GradientBANDS& operator=(const GradientBANDS&) = delete;

  // Demands room for one row of four bytes behind the ramp, the least Paint() can work with.
  // Prepare() and Paint() use the block without testing it, so callers must ask here first.
  bool Ok() const { return block_ != nullptr && bytes_ >= kBandRowsAt + 4; }

  // Builds the blend table, maps it into the painters' colour table and
  // builds a ramp of n levels over it (n cut to the room in the block).
  // Answers the ramp's length.
  int Prepare(DWORD colour1, DWORD colour2, int stopCount, const ScriptARRAY* stops, i64 n) {
    palette_ = reinterpret_cast<std::uint32_t*>(FillScratchTable());
    BuildBlendTable(dc_, colour1 & 0xFFFFFF, colour2 & 0xFFFFFF, palette_, reinterpret_cast<DWORD*>(block_));
    // The ramp reuses the bytes that BuildBlendTable just had as its work area, so the palette
    // must be finished before the ramp is built.
    ramp_ = block_;
    rampLength_ = static_cast<int>(std::clamp<i64>(n, 1, kBandRampBytes));
    BuildGradientRamp(stopCount, stops, rampLength_, ramp_);
    return rampLength_;
  }
  const BYTE* Ramp() const { return ramp_; }

  // Calls row(y, x0, x1, out) for every visible row, in pieces of columns
  // narrow enough that a band holds at least one row, and draws the bands.
  template <class RowFn>
  void Paint(const RECT& visible, RowFn row) {
    const std::uint32_t room = bytes_ - kBandRowsAt;
    // A multiple of four, so that rounding a piece's width up to its stride never exceeds the room
    // and perBand is at least 1.
    const i64 widest = static_cast<i64>(room & ~3u);
    std::uint8_t* rows = block_ + kBandRowsAt;
    for (i64 left = visible.left; left <= visible.right; left += widest) {
      const i64 right = std::min<i64>(visible.right, left + widest - 1);
      const std::int32_t width = static_cast<std::int32_t>(right - left + 1);
      // Rows are padded to four bytes; the row function writes only the width, and the padding
      // keeps whatever the block held. A piece 1001 wide has a stride of 1004.
      const std::int32_t stride = (width + 3) & ~3;
      const std::int32_t perBand = static_cast<std::int32_t>(room / static_cast<std::uint32_t>(stride));
      ImageRECORD image;
      image.width = width;
      image.kind = kImage8;
      image.bytesPerRow = stride;
      image.palette = palette_;
      image.rows = rows;
      std::int32_t bandTop = visible.top, held = 0;
      for (i64 y = visible.top; y <= visible.bottom; ++y) {
        row(static_cast<std::int32_t>(y), static_cast<std::int32_t>(left), static_cast<std::int32_t>(right),
            rows + static_cast<std::size_t>(held) * stride);
        // Draws when the block is full or the last row is reached, so a final short band is not
        // lost. bandTop keeps the first row of the band until then.
        if (++held == perBand || y == visible.bottom) {
          image.height = held;
          if (dc_->DrawImage) dc_->DrawImage(dc_, static_cast<std::int32_t>(left), bandTop, &image, kRopCopy, 0);
          bandTop = static_cast<std::int32_t>(y + 1);
          held = 0;
        }
      }
    }
  }

 private:
  DeviceCONTEXT* dc_;
  GradFillINFO info_;
  std::uint8_t* block_ = nullptr;
  std::uint32_t bytes_ = 0;
  std::uint32_t* palette_ = nullptr;
  BYTE* ramp_ = nullptr;
  int rampLength_ = 1;
};

// n / d as floor quotient and remainder 0 <= r < d.
struct ExactRATIO {
  // C++ division rounds toward zero, so a negative remainder is moved up by d. -7 / 4 starts as -1
  // rest -3 and ends as -2 rest 1. d must be positive.
  ExactRATIO(i64 n, i64 d) : q(n / d), r(n % d) {
    if (r < 0) {
      r += d;
      --q;
    }
  }
  // Both ratios must have been made with this same d. Their remainders are then below d each,
  // their sum below 2d, and a single carry is enough.
  void Add(const ExactRATIO& o, i64 d) {
    q += o.q;
    r += o.r;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
  i64 q, r;
};

// A box of one pixel has no direction: one run of colour 1.
bool PaintDegenerate(DeviceCONTEXT* dc, DWORD colour1, const RECT& box, const RECT& visible) {
  // Corners are inclusive, so equal edges mean a single pixel. True tells the painter that it is
  // done.
  if (box.right != box.left || box.bottom != box.top) return false;
  if (dc->HLine) dc->HLine(dc, visible.left, visible.right, visible.top, kRopCopy, colour1);
  return true;
}

// Rounded 13.19 position to a ramp index inside the ramp.
inline int RampIndex(i64 v, int last) {
  // Adding half of 1 << 19 rounds to the nearest entry: a position of 1.5 becomes 2. The clamp
  // catches values that truncated slopes or rows outside the box push past either end.
  i64 i = (v + (1 << 18)) >> 19;
  return static_cast<int>(std::clamp<i64>(i, 0, last));
}

}  // namespace

// Projects each pixel onto the gradient's direction and uses the result as ramp position. The
// slopes xs and ys are ramp entries per column and per row upward in 19-bit fixed point, so a row
// needs only one addition per pixel.
void PaintLinearGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                         const RECT* visible) {
  if (PaintDegenerate(dc, colour1, *box, *visible)) return;
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  const int alpha = TurnedFillAngle(fill->Angle, Quarter(dc));
  double s, c;
  AngleSinCos(s, c, alpha);
  const int stopCount = fill->GetStopCount();
  const i64 wanted = static_cast<i64>(std::fabs(c) * (w + 1) + std::fabs(s) * (h + 1) + 0.5);
  const int n = GradientRampLength(stopCount, static_cast<int>(std::min<i64>(wanted, kMaxRampLength)));
  const double cp = c * dc->dpiY, sp = s * dc->dpiX;
  const double d = std::fabs(cp) * w + std::fabs(sp) * h;
  i64 xs = 0, ys = 0;
  // d is the box's extent along the direction, weighted by resolution. It is 0 for a box one pixel
  // wide at angle 0; the slopes then stay 0, the ramp has one entry and the box gets the flat
  // level 128.
  if (d > 0) {
    xs = static_cast<i64>((n - 1) * 524288.0 * cp / d);
    ys = static_cast<i64>((n - 1) * 524288.0 * sp / d);
  }
  i64 o = 0, p = 0;
  // o is the lowest value among the box corners and p the span up to the highest; which corner is
  // lowest depends on the signs of the slopes, hence on the quadrant. Between 90 and 180 degrees
  // xs is not positive and ys not negative, so the minimum lies at the bottom right, xs * w.
  switch (alpha / 900000) {
    case 0: o = 0; p = xs * w + ys * h; break;
    case 1: o = xs * w; p = ys * h - xs * w; break;
    case 2: o = xs * w + ys * h; p = -o; break;
    default: o = ys * h; p = xs * w - ys * h; break;
  }
  if (p < 0) {
    xs = -xs;
    ys = -ys;
    o = -o;
    p = -p;
  }
  GradientBANDS bands(dc);
  if (!bands.Ok()) return;
  // The length comes from the span really reached, not from n, because truncating the slopes can
  // shorten it. With w = 99, n = 100 and angle 0, xs is 524288, p is 99 << 19 and the length is
  // 100.
  const int length = bands.Prepare(colour1, colour2, stopCount, StopsOf(fill), ((p + (1 << 18)) >> 19) + 1);
  const BYTE* ramp = bands.Ramp();
  const int last = length - 1;
  bands.Paint(*visible, [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t* out) {
    // Rows count upward from the bottom edge, so an angle of 90 degrees runs from bottom to top.
    i64 v = (static_cast<i64>(x0) - box->left) * xs + (static_cast<i64>(box->bottom) - y) * ys - o;
    for (std::int32_t x = x0; x <= x1; ++x, v += xs) *out++ = ramp[RampIndex(v, last)];
  });
}

// Maps the distance from the centre to a ramp entry, with the last entry at the centre and the
// first at the farthest corner of a reference square. Distances are compared as squares in
// integers, so no root is needed per pixel.
void PaintRadialGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                         const RECT* visible) {
  if (PaintDegenerate(dc, colour1, *box, *visible)) return;
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  const i64 r = PixelAspect(dc);
  // The reference square: the box's longer side, the other side widened or
  // narrowed to the same length in pixels of the device's aspect.
  i64 left, top, e, v;
  // With r = 2, a box of 200 by 50 pixels gives e = 199 and v = 99: a square of 200 columns and
  // 100 rows, centred on the box and reaching beyond it above and below.
  if (w + 1 > (h + 1) * r) {
    left = box->left;
    e = w;
    v = (e + 1) / r - 1;
    top = (static_cast<i64>(box->top) + box->bottom - v) >> 1;
  } else {
    top = box->top;
    v = h;
    e = (v + 1) * r - 1;
    left = (static_cast<i64>(box->left) + box->right - e) >> 1;
  }
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 a = (e * fx) >> 14, b = (v * fy) >> 14;
  const i64 cx = left + a, cy = top + b;
  const i64 ex = std::max(e - a, a), hy = std::max(v - b, b);
  // T below is built from these two reaches and divides, so it must not become 0.
  if (ex == 0 && hy == 0) {
    if (dc->HLine) dc->HLine(dc, visible->left, visible->right, visible->top, kRopCopy, colour1);
    return;
  }
  const i64 reach = std::max(ex, hy * r);
  const int stopCount = fill->GetStopCount();
  const int n = GradientRampLength(stopCount, static_cast<int>(std::min<i64>(reach, kMaxRampLength)));
  GradientBANDS bands(dc);
  if (!bands.Ok()) return;
  bands.Prepare(colour1, colour2, stopCount, StopsOf(fill), n);
  const BYTE* ramp = bands.Ramp();
  const i64 big = n - 1;
  // Keeps the shifted reach at 28672 or less, so that the squares times scale stay well inside 64
  // bits. A reach of 57000 needs a shift of 1, and neighbouring pixels then share a distance.
  int shift = 0;
  while ((reach >> shift) > 0x7000) ++shift;
  const i64 t = (ex >> shift) * (ex >> shift) + ((hy * r) >> shift) * ((hy * r) >> shift);
  const i64 scale = 4 * big * big;
  // m is the index with (2m - 1)^2 <= A < (2m + 1)^2, A = distance^2 * 4R^2 / T
  // (a tie goes outward on both sides of the centre, so equal distances
  // get equal levels).
  auto settle = [](i64 area, i64& m) {
    while (m > 0 && area < (2 * m - 1) * (2 * m - 1)) --m;
    while (area >= (2 * m + 1) * (2 * m + 1)) ++m;
  };
  // Along a row A changes by (2dx + 1) * 4R^2 / T as dx steps by one, and
  // that step by 2 * 4R^2 / T: both carried as exact quotient and remainder.
  bands.Paint(*visible, [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t* out) {
    const i64 dy = ((y - cy) >> shift) * r;
    i64 dx = (x0 - cx) >> shift;
    ExactRATIO area((dx * dx + dy * dy) * scale, t);
    ExactRATIO step((2 * dx + 1) * scale, t);
    const ExactRATIO bend(2 * scale, t);
    // The root only gives a starting point; settle() corrects any rounding. The whole quotient
    // suffices because the bounds are integers. At half the full distance with big = 255, A is
    // 65025 and m is 128, which selects entry 127.
    i64 m = static_cast<i64>(std::sqrt(static_cast<double>(area.q) / 4) + 0.5);
    settle(area.q, m);
    for (std::int32_t x = x0; x <= x1; ++x) {
      // With a shift, dx changes only every 1 << shift pixels, and the sums must advance exactly
      // then.
      if (((x - cx) >> shift) != dx) {
        ++dx;
        area.Add(step, t);
        step.Add(bend, t);
        settle(area.q, m);
      }
      *out++ = ramp[std::max<i64>(0, big - m)];
    }
  });
}

namespace {

// Folds a position of the full turn (4o steps) into the ramp of 2o + 1.
inline int FoldTurn(i64 v, i64 o) {
  // The second half of the turn mirrors the first, so the colours meet without a seam. For o = 4,
  // position 10 folds to 16 - 10 = 6. Dropping the sign is harmless because the mirror is
  // symmetric about 0.
  i64 f = (v < 0 ? -v : v) % (4 * o);
  if (f > 2 * o) f = 4 * o - f;
  return static_cast<int>(f);
}

inline i64 FloorDiv(i64 a, i64 b) {
  i64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

// Gives each pixel a level by its direction from the centre, with 4 * o steps to the turn. The
// direction is found by comparing the tangent against a table of step boundaries, and as x only
// grows along a row, the step index i only falls and is followed instead of searched anew.
void PaintConicalGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                          const RECT* visible) {
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 cx = box->left + ((w * fx) >> 14), cy = box->top + ((h * fy) >> 14);
  const int stopCount = fill->GetStopCount();
  const int n = GradientRampLength(stopCount, static_cast<int>(std::min<i64>(w + h + 2, kMaxRampLength)));
  const i64 o = std::max(1, n / 2);
  // Tangents of the half-step boundaries of one quarter turn, 16.16.
  GradFillINFO tangentInfo;
  // The table has its own block besides the one GradientBANDS takes, and is released on each way
  // out of the function.
  tangentInfo.bytesWanted = static_cast<std::uint32_t>(o * sizeof(std::int64_t));
  auto* table = static_cast<std::int64_t*>(tangentInfo.TakeScratch());
  if (table == nullptr || tangentInfo.bytesWanted < o * sizeof(std::int64_t)) {
    ReleaseScratch(table);
    return;
  }
  for (i64 j = 0; j < o; ++j)
    table[j] = static_cast<i64>(std::tan((2 * j + 1) * std::numbers::pi / (4 * o)) * 65536);
  {
    // The start angle in steps, rounded to the nearest. 45 degrees with o = 128 gives (128 * 4500
    // + 4500) / 9000 = 64, half of a quarter turn.
    const i64 f = (o * (TurnedFillAngle(fill->Angle, Quarter(dc)) / 100) + 4500) / 9000;
    GradientBANDS bands(dc);
    if (bands.Ok()) {
      bands.Prepare(colour1, colour2, stopCount, StopsOf(fill), 2 * o + 1);
      const BYTE* ramp = bands.Ramp();
      const BYTE leftValue = ramp[FoldTurn(f, o)], rightValue = ramp[FoldTurn(2 * o + f, o)];
      const i64 aspect = PixelAspect(dc);
      bands.Paint(*visible, [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t* out) {
        const i64 dy = aspect * (y - cy);
        // On the centre's own row the tangent would divide by zero, so the row is split at cx into
        // the two horizontal directions.
        if (dy == 0) {
          for (i64 x = x0; x <= x1; ++x) *out++ = x <= cx ? leftValue : rightValue;
          return;
        }
        const i64 ady = dy < 0 ? -dy : dy;
        i64 spanLeft = x0, spanRight = x1;
        // This close to the centre's row, pixels more than 0x100000 columns away lie within about
        // 0.23 degrees of the horizontal and take the side levels directly. If the whole row lies
        // outside the span, one of the two fill loops writes it all.
        if (ady < 4096) {
          spanLeft = std::max<i64>(spanLeft, cx - 0x100000);
          spanRight = std::min<i64>(spanRight, cx + 0x100000);
        }
        i64 x = x0;
        for (; x <= x1 && x < spanLeft; ++x) *out++ = leftValue;
        if (x <= spanRight) {
          // Tangent (x - cx) / |dy| in 16.16, carried as quotient and remainder.
          const i64 stepQ = 65536 / ady, stepR = 65536 % ady;
          i64 num = (x - cx) * 65536;
          i64 tq = FloorDiv(num, ady), tr = num - tq * ady;
          i64 i;
          // i is 0 toward the right, o straight up or down and 2 * o toward the left. The table is
          // ascending, as the binary searches need. With o = 128 and x - cx equal to |dy|, 64
          // boundaries lie below the tangent, so i = 64.
          if (x - cx > 0) {
            i64 below = std::lower_bound(table, table + o, tq) - table;
            i = o - below;
          } else {
            i64 atMost = std::upper_bound(table, table + o, -tq) - table;
            i = o + atMost;
          }
          for (; x <= spanRight; ++x) {
            if (x - cx > 0) {
              // Crossing the centre column switches to the other side's formula; without this cap
              // o - i could be negative and index before the table.
              if (i > o) i = o;
              while (i >= 1 && table[o - i] < tq) --i;
            } else {
              while (i > o && table[i - o - 1] > -tq) --i;
            }
            // Rows above the centre mirror those below it, so they count the turn from the other
            // end.
            const i64 q = dy >= 0 ? i : 4 * o - i;
            *out++ = ramp[FoldTurn(q + 2 * o + f, o)];
            tq += stepQ;
            tr += stepR;
            if (tr >= ady) {
              tr -= ady;
              ++tq;
            }
          }
        }
        for (; x <= x1; ++x) *out++ = rightValue;
      });
    }
  }
  ReleaseScratch(table);
}

// Takes the larger of a pixel's distances along two perpendicular turned axes, which makes the
// levels form squares around the centre. The last ramp entry lies at the centre and the first at
// the farthest box corner.
void PaintSquareGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                         const RECT* visible) {
  if (PaintDegenerate(dc, colour1, *box, *visible)) return;
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 cx = box->left + ((w * fx) >> 14), cy = box->top + ((h * fy) >> 14);
  double s, c;
  AngleSinCos(s, c, TurnedFillAngle(fill->Angle, Quarter(dc)));
  const double k = dc->dpiY > 0 ? static_cast<double>(dc->dpiX) / dc->dpiY : 1.0;
  const i64 cornerX[2] = {box->left - cx, box->right - cx};
  // Measured upward, like dy in the row function, so the same slopes serve for corners and pixels.
  const i64 cornerY[2] = {cy - box->top, cy - box->bottom};
  double m = 0;
  for (i64 x : cornerX)
    for (i64 y : cornerY)
      m = std::max({m, std::fabs(x * c + y * s * k), std::fabs(x * s - y * c * k)});
  // m divides the slopes below.
  if (m <= 0) m = 1;
  const int stopCount = fill->GetStopCount();
  const int n = GradientRampLength(stopCount, static_cast<int>(std::min<double>(m + 1.5, kMaxRampLength)));
  const double big = static_cast<double>(static_cast<i64>(n - 1) << 19);
  const i64 ux = static_cast<i64>(big * c / m), uy = static_cast<i64>(k * big * s / m);
  const i64 vx = static_cast<i64>(big * s / m), vy = static_cast<i64>(-k * big * c / m);
  // Finds the highest entry a corner reaches with the truncated slopes, so the ramp ends there.
  // For a centred box of 201 by 201 pixels at angle 0 and equal resolutions, m and top are 100,
  // and a pixel 30 columns and 70 rows off the centre takes entry 30.
  i64 top = 0;
  for (i64 x : cornerX)
    for (i64 y : cornerY) {
      const i64 u = x * ux + y * uy, v = x * vx + y * vy;
      top = std::max({top, ((u < 0 ? -u : u) + (1 << 18)) >> 19, ((v < 0 ? -v : v) + (1 << 18)) >> 19});
    }
  GradientBANDS bands(dc);
  if (!bands.Ok()) return;
  const int length = bands.Prepare(colour1, colour2, stopCount, StopsOf(fill), top + 1);
  const i64 peak = length - 1;
  const BYTE* ramp = bands.Ramp();
  bands.Paint(*visible, [&](std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint8_t* out) {
    const i64 dx = x0 - cx, dy = cy - y;
    i64 u = dx * ux + dy * uy, v = dx * vx + dy * vy;
    for (std::int32_t x = x0; x <= x1; ++x, u += ux, v += vx) {
      const i64 far = std::max(u < 0 ? -u : u, v < 0 ? -v : v);
      *out++ = ramp[std::clamp<i64>(peak - ((far + (1 << 18)) >> 19), 0, peak)];
    }
  });
}

// ---------------------------------------------------------------------------
// The request forms.

void CallDeviceGradientFill(DeviceCONTEXT* dc, int kind, DWORD colour1, DWORD colour2, const float record[6],
                            int length, const FillSTRUCT* fill, const RECT* visible) {
  auto* stops = reinterpret_cast<GradientHookSTOP*>(FillScratchTable());
  constexpr int kRoom = static_cast<int>(kFillScratchBytes / sizeof(GradientHookSTOP));
  GradientHOOK hook{};
  hook.colours[0] = colour1;
  hook.colours[1] = colour2;
  hook.kind = kind;
  std::memcpy(hook.record, record, sizeof hook.record);
  hook.length = length;
  hook.stops = stops;
  const int k = std::min(fill->GetStopCount(), kRoom);
  // Without stops, a single span of full length, 0x1000000 being 1.0 in 8.24, runs from colour 1
  // to colour 2.
  if (k == 0) {
    stops[0] = GradientHookSTOP{0x1000000, 0, 0};
    stops[1] = GradientHookSTOP{0, 0, 0x4000};
    hook.count = 1;
  } else {
    auto posOf = [&](int i) {
      const CustomColorStruct* stop = fill->GetStop(i);
      return stop ? stop->Pos : 0;
    };
    for (int i = 0; i < k; ++i) {
      const CustomColorStruct* stop = fill->GetStop(i);
      stops[i] = GradientHookSTOP{0, 0, static_cast<std::uint16_t>(stop ? stop->Color : 0)};
      // A stop's length is known only once the next one is read, so it is filled in afterwards and
      // the last stop keeps 0. Positions 4096 and 12288 give 8192 << 10 = 0x800000, one half. The
      // shift is done unsigned because stops that step back make the difference negative.
      if (i > 0)
        stops[i - 1].length =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(posOf(i) - posOf(i - 1)) << 10);
    }
    hook.count = k - 1;
  }
  dc->DeviceGradientFill(visible, &hook);
}

void HookLinearGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                        const RECT* visible) {
  double s, c;
  AngleSinCos(s, c, TurnedFillAngle(fill->Angle, Quarter(dc)));
  const double w = static_cast<double>(box->right) - box->left, h = static_cast<double>(box->bottom) - box->top;
  // Half the box's extent along the direction; across is the same at right angles to it. The first
  // vector negates the sine because device rows grow downward. A box from 0, 0 to 200, 100 at
  // angle 0 gives vectors (100, 0) and (0, 50.5), centre (100, 50) and length 200.
  const double half = (std::fabs(c) * w + std::fabs(s) * h) * 0.5;
  const double across = (std::fabs(s) * w + std::fabs(c) * h + 1) * 0.5;
  const float record[6] = {static_cast<float>(half * c),
                           static_cast<float>(-half * s),
                           static_cast<float>(across * s),
                           static_cast<float>(across * c),
                           static_cast<float>((static_cast<double>(box->left) + box->right) * 0.5),
                           static_cast<float>((static_cast<double>(box->top) + box->bottom) * 0.5)};
  CallDeviceGradientFill(dc, 0, colour1, colour2, record, static_cast<int>(2 * half + 0.5), fill, visible);
}

void HookRadialGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                        const RECT* visible) {
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  // Uses the square around the box's longer side, centred on the box, and measures the radius to
  // its farthest corner. A side of 200 with the centre in the middle gives rho of about 141.4 and
  // a length of 141.
  const i64 side = std::max(w, h);
  const i64 left = (static_cast<i64>(box->left) + box->right - side) >> 1;
  const i64 top = (static_cast<i64>(box->top) + box->bottom - side) >> 1;
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 a = (side * fx) >> 14, b = (side * fy) >> 14;
  const double rho = FarCornerReach(side, side, a, b);
  const float record[6] = {static_cast<float>(rho), 0, 0, static_cast<float>(rho), static_cast<float>(left + a),
                           static_cast<float>(top + b)};
  CallDeviceGradientFill(dc, 1, colour1, colour2, record, static_cast<int>(rho + 0.5), fill, visible);
}

void HookConicalGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                         const RECT* visible) {
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 a = (w * fx) >> 14, b = (h * fy) >> 14;
  double s, c;
  AngleSinCos(s, c, TurnedFillAngle(fill->Angle, Quarter(dc)));
  // Both vectors get the distance to the farthest corner as length, so the turned frame reaches
  // past the whole box; the angle sets only their direction.
  const double rho = FarCornerReach(w, h, a, b);
  const float record[6] = {static_cast<float>(rho * c), static_cast<float>(-rho * s),
                           static_cast<float>(rho * s), static_cast<float>(rho * c),
                           static_cast<float>(box->left + a), static_cast<float>(box->top + b)};
  CallDeviceGradientFill(dc, 2, colour1, colour2, record, static_cast<int>(rho + 0.5), fill, visible);
}

void HookSquareGradient(DeviceCONTEXT* dc, DWORD colour1, DWORD colour2, FillSTRUCT* fill, const RECT* box,
                        const RECT* visible) {
  const i64 w = static_cast<i64>(box->right) - box->left, h = static_cast<i64>(box->bottom) - box->top;
  int fx, fy;
  CentreOf(dc, fill, fx, fy);
  const i64 cx = box->left + ((w * fx) >> 14), cy = box->top + ((h * fy) >> 14);
  double s, c;
  AngleSinCos(s, c, TurnedFillAngle(fill->Angle, Quarter(dc)));
  // The largest distance of a corner along either turned axis, that is, half the side of the
  // smallest turned square around the centre that holds the box. Here y grows downward, hence the
  // signs opposite to those in PaintSquareGradient.
  double m = 0;
  for (i64 x : {box->left - cx, box->right - cx})
    for (i64 y : {box->top - cy, box->bottom - cy})
      m = std::max({m, std::fabs(x * s + y * c), std::fabs(x * c - y * s)});
  const float record[6] = {static_cast<float>(m * c), static_cast<float>(-m * s), static_cast<float>(m * s),
                           static_cast<float>(m * c), static_cast<float>(cx), static_cast<float>(cy)};
  CallDeviceGradientFill(dc, 3, colour1, colour2, record, static_cast<int>(m + 0.5), fill, visible);
}
