#include "render/GlyphScan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/Extrusion.h"

namespace {

constexpr int kCrossingSlots = 16384;
constexpr int kFirstCapacity = 36;
constexpr int kMaxCapacity = 251;
constexpr int kMaxThinSpans = 455;
constexpr std::uint16_t kEvenOdd = 0x8000;
constexpr std::int32_t kFlatness = 65;

struct FPOINT {
  std::int32_t x, y;
};

// Outline cut into closed polygons, one per figure.
struct FLAT {
  std::vector<FPOINT> points;
  std::vector<int> starts;  // index of each figure's first point; ends with points.size()
};

LONG Mid(LONG a, LONG b) { return static_cast<LONG>((static_cast<std::int64_t>(a) + b) >> 1); }

void FlattenQuad(FLAT& f, FPOINT p0, FPOINT c, FPOINT p2, int depth) {
  const FPOINT m{Mid(Mid(p0.x, c.x), Mid(c.x, p2.x)), Mid(Mid(p0.y, c.y), Mid(c.y, p2.y))};
  if (depth >= 16 || (std::abs(c.x - m.x) < kFlatness && std::abs(c.y - m.y) < kFlatness)) {
    f.points.push_back(p2);
    return;
  }
  FlattenQuad(f, p0, {Mid(p0.x, c.x), Mid(p0.y, c.y)}, m, depth + 1);
  FlattenQuad(f, m, {Mid(c.x, p2.x), Mid(c.y, p2.y)}, p2, depth + 1);
}

void FlattenCubic(FLAT& f, FPOINT p0, FPOINT c1, FPOINT c2, FPOINT p3, int depth) {
  const FPOINT a{Mid(p0.x, c1.x), Mid(p0.y, c1.y)}, b{Mid(c1.x, c2.x), Mid(c1.y, c2.y)},
      c{Mid(c2.x, p3.x), Mid(c2.y, p3.y)};
  const FPOINT ab{Mid(a.x, b.x), Mid(a.y, b.y)}, bc{Mid(b.x, c.x), Mid(b.y, c.y)};
  const FPOINT m{Mid(ab.x, bc.x), Mid(ab.y, bc.y)};
  auto near = [&](FPOINT q) {
    return std::abs(q.x - m.x) < kFlatness && std::abs(q.y - m.y) < kFlatness;
  };
  if (depth >= 16 || (near(c1) && near(c2))) {
    f.points.push_back(p3);
    return;
  }
  FlattenCubic(f, p0, a, ab, m, depth + 1);
  FlattenCubic(f, m, bc, c, p3, depth + 1);
}

// Walks an outline piece by piece: lines, quadratic pieces (a run of kind-8
// points after an on-curve point, or after a kind-10 point, with on-curve
// points implied midway between consecutive controls) and cubic pieces. Each
// figure ends at the next kind-6 point; its closing edge is not walked.
template <typename SINK>
void WalkPieces(const POINT* pts, const BYTE* kinds, int count, SINK& sink) {
  int i = 0;
  while (i < count) {
    int figureStart = i;
    sink.Start(pts[i]);
    POINT last = pts[i];
    ++i;
    while (i < count && kinds[i] != 6) {
      const BYTE k = kinds[i];
      if (k == 10 || k == 8) {
        int end = i + 1;
        while (end < count && kinds[end] == 8) ++end;
        if (end == i + 1) {
          sink.Line(last, pts[i]);
          last = pts[i];
        }
        POINT from = last;
        for (int j = i; j < end - 1; ++j) {
          const POINT to = j + 1 == end - 1 ? pts[j + 1] : POINT{Mid(pts[j].x, pts[j + 1].x), Mid(pts[j].y, pts[j + 1].y)};
          sink.Quad(from, pts[j], to);
          from = to;
        }
        last = pts[end - 1];
        i = end;
      } else if ((k & 0x0E) == 4 && i + 2 < count) {
        sink.Cubic(last, pts[i], pts[i + 1], pts[i + 2]);
        last = pts[i + 2];
        i += 3;
      } else {
        sink.Line(last, pts[i]);
        last = pts[i];
        ++i;
      }
    }
    sink.End(pts[figureStart], last);
  }
}

// Fills a FLAT with the figures of an outline, curves cut into lines. The
// FLAT keeps its storage between calls.
struct FlattenSINK {
  FLAT& f;
  void Start(POINT p) {
    f.starts.push_back(static_cast<int>(f.points.size()));
    f.points.push_back({p.x, p.y});
  }
  void Line(POINT, POINT q) { f.points.push_back({q.x, q.y}); }
  void Quad(POINT a, POINT c, POINT e) { FlattenQuad(f, {a.x, a.y}, {c.x, c.y}, {e.x, e.y}, 0); }
  void Cubic(POINT a, POINT c1, POINT c2, POINT e) {
    FlattenCubic(f, {a.x, a.y}, {c1.x, c1.y}, {c2.x, c2.y}, {e.x, e.y}, 0);
  }
  void End(POINT, POINT) {}
};

void Flatten(FLAT& f, const POINT* pts, const BYTE* kinds, int count) {
  f.points.clear();
  f.starts.clear();
  FlattenSINK sink{f};
  WalkPieces(pts, kinds, count, sink);
  f.starts.push_back(static_cast<int>(f.points.size()));
}

}  // namespace

void FlattenOutlinePath(const POINT* pts, const BYTE* kinds, int count, std::vector<POINT>& outPoints,
                        std::vector<BYTE>& outKinds) {
  outPoints.clear();
  outKinds.clear();
  if (!pts || count <= 0) return;
  std::vector<BYTE> own;
  if (!kinds) {
    own.assign(static_cast<std::size_t>(count), 2);
    own[0] = 6;
    kinds = own.data();
  }
  FLAT f;
  Flatten(f, pts, kinds, count);
  for (std::size_t figure = 0; figure + 1 < f.starts.size(); ++figure)
    for (int i = f.starts[figure]; i < f.starts[figure + 1]; ++i) {
      outPoints.push_back({f.points[static_cast<std::size_t>(i)].x, f.points[static_cast<std::size_t>(i)].y});
      outKinds.push_back(i == f.starts[figure] ? 6 : 2);
    }
}

namespace {

// The flattened outline of the glyph and of one swept piece: process-wide,
// so their storage is kept from call to call.
FLAT& OutlineFlat() {
  static FLAT f;
  return f;
}
FLAT& PieceFlat() {
  static FLAT f;
  return f;
}

bool OnCentre(std::int32_t y) { return (y & 0xFF) == 128; }
int RowOf(std::int32_t y) { return y >> 8; }

// Receives what the edge walk finds; a sink has
//   Crossing(row, x, down): x in 24.8; down: the edge runs down the rows;
//   Stretch(row, xa, xb, cameDown, leftDown): a stretch of the outline on a
//     row centre, the direction the outline came from and the one it left in;
//   Span(row, x1, x2): a thin-stroke span;
//   Gap(): stands for the spans of rows the walk skipped (rows outside those
//     asked for);
//   Leave(): the outline went on to other rows without spans there (an edge
//     crossed a row centre giving none, or a new figure began), so a span
//     that comes later on the same row belongs to another stroke.
struct WalkSINK {
  void Gap() {}
  void Leave() {}
};

// Walks every figure of a polygon set, row centre by row centre; an edge's
// crossings of rows outside rowLo .. rowHi are skipped, each run of them
// standing as one Gap where it would have given spans.
template <typename SINK>
void WalkOutline(const FPOINT* p, const int* starts, int figures, bool allEdgesSpan, SINK& sink,
                 int rowLo = INT_MIN, int rowHi = INT_MAX) {
  for (int fig = 0; fig < figures; ++fig) {
    const int base = starts[fig];
    const int n = starts[fig + 1] - base;
    if (n < 2) continue;
    // i from -1 to 2n - 1.
    auto at = [&](int i) { return p[base + (i < 0 ? i + n : i >= n ? i - n : i)]; };
    // Start at a vertex off the row centres, or else where a stretch begins.
    int s = -1;
    for (int i = 0; i < n && s < 0; ++i)
      if (!OnCentre(at(i).y)) s = i;
    bool pending = false;
    std::int32_t xa = 0, xb = 0;
    bool cameDown = false;
    if (s < 0) {
      for (int i = 0; i < n && s < 0; ++i)
        if (at(i - 1).y != at(i).y) s = i;
      if (s < 0) continue;  // flat on one centre: nothing to fill
      pending = true;
      xa = xb = at(s).x;
      cameDown = at(s).y > at(s - 1).y;
    }
    sink.Leave();
    FPOINT next = at(s);
    for (int e = 0; e < n; ++e) {
      const FPOINT a = next, b = at(s + e + 1);
      next = b;
      const bool closing = e == n - 1;
      if (a.y == b.y) {
        if (pending) {
          xa = std::min(xa, b.x);
          xb = std::max(xb, b.x);
        } else {
          sink.Span(RowOf(a.y), std::min(a.x, b.x), std::max(a.x, b.x));
        }
        continue;
      }
      const bool down = b.y > a.y;
      if (pending) {
        sink.Stretch(RowOf(a.y), xa, xb, cameDown, down);
        pending = false;
      }
      // Row centres strictly between the ends.
      const std::int32_t y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
      int r0 = (y0 - 128) >> 8;
      if (((r0 << 8) + 128) <= y0) ++r0;
      int r1 = (y1 - 128) >> 8;
      if (((r1 << 8) + 128) >= y1) --r1;
      const std::int64_t dx = static_cast<std::int64_t>(b.x) - a.x;
      const std::int64_t dy = static_cast<std::int64_t>(b.y) - a.y;
      auto xAt = [&](std::int64_t c) {
        std::int64_t num = (c - a.y) * dx;
        std::int64_t q = num / dy;
        if ((num % dy != 0) && ((num < 0) != (dy < 0))) --q;
        return static_cast<std::int32_t>(a.x + q);
      };
      const bool spans = allEdgesSpan || dx < 0;
      // x change per row down, truncated; needed by edges that cross a row
      // centre and give spans or cross more than one.
      const std::int64_t slope = r0 < r1 || (r0 == r1 && spans) ? dx * 256 / dy : 0;
      const std::int64_t step = std::llabs(slope);
      const std::int32_t lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
      auto spanAround = [&](int row, std::int64_t x) {
        std::int64_t x1 = x - (step - step / 2 - 1), x2 = x + step / 2;
        x1 = std::clamp<std::int64_t>(x1, lo, hi);
        x2 = std::clamp<std::int64_t>(x2, lo, hi);
        sink.Span(row, static_cast<std::int32_t>(x1), static_cast<std::int32_t>(x2));
      };
      if (r0 > r1) {
        if (spans) sink.Span((a.y + b.y) >> 9, lo, hi);
      } else {
        const int first = down ? r0 : r1, last = down ? r1 : r0, dir = down ? 1 : -1;
        const std::int64_t sx = slope * dir;  // x change per row step
        if (spans && step > 256 && RowOf(a.y) != first)
          spanAround(first - dir, xAt((first << 8) + 128) - sx);
        // The rows of the edge within rowLo .. rowHi, in walking order.
        const int inFirst = down ? std::max(first, rowLo) : std::min(first, rowHi);
        const int inLast = down ? std::min(last, rowHi) : std::max(last, rowLo);
        const bool any = down ? inFirst <= inLast : inFirst >= inLast;
        const bool spansRows = spans && step > 256;
        if (!spansRows) sink.Leave();
        if (spansRows && (!any || inFirst != first)) sink.Gap();
        if (any) {
          // x at each row centre stepped exactly: with the divisor made
          // positive (the edge runs down the rows when dy is positive, so
          // the numerator moves by 256 dx a row either way), the floor
          // quotient and its remainder advance by those of 256 dx.
          const std::int64_t d = down ? dy : -dy;
          const std::int64_t num0 = (static_cast<std::int64_t>((inFirst << 8) + 128) - a.y) * dx * dir;
          std::int64_t q = num0 / d, rem = num0 % d;
          if (rem < 0) rem += d, --q;
          // 256 dx / d truncated is sx.
          std::int64_t qStep = sx, remStep = 256 * dx - sx * d;
          if (remStep < 0) remStep += d, --qStep;
          for (int r = inFirst;; r += dir) {
            const std::int32_t x = static_cast<std::int32_t>(a.x + q);
            sink.Crossing(r, x, down);
            if (spansRows) spanAround(r, x);
            if (r == inLast) break;
            q += qStep;
            rem += remStep;
            if (rem >= d) rem -= d, ++q;
          }
          if (spansRows && inLast != last) sink.Gap();
        }
        if (spans && step > 256 && !OnCentre(b.y) && RowOf(b.y) == last + dir)
          spanAround(last + dir, xAt((last << 8) + 128) + sx);
      }
      if (OnCentre(b.y) && !closing) {
        pending = true;
        xa = xb = b.x;
        cameDown = down;
      }
    }
  }
}

// Crossing lists of the current band.
std::uint16_t gCrossings[kCrossingSlots];
BYTE gCounts[kCrossingSlots / kFirstCapacity + 1];

struct BandSINK : WalkSINK {
  int bandFirst = 0, bandEnd = 0, capacity = kFirstCapacity;
  int shift = 8;
  // Crossings are kept as x - origin, x clamped to origin .. maxX (units of
  // the crossings' precision).
  std::int32_t origin = 0;
  std::int32_t maxX = 0;
  bool nonZero = false;
  bool overflow = false;
  bool keepThin = false;
  bool allEdgesSpan = false;
  // Thin spans: merged per row, then listed.
  struct THIN {
    std::int32_t x1, x2;
    int row;
  };
  THIN thin[kMaxThinSpans];
  int thinCount = 0;
  bool haveMerged = false;
  THIN merged{};

  std::uint16_t* Row(int r) { return gCrossings + (r - bandFirst) * capacity; }
  std::uint16_t Px(std::int32_t x) const {
    std::int32_t v = std::clamp<std::int32_t>(x >> shift, origin, maxX);
    return static_cast<std::uint16_t>(v - origin);
  }
  bool Room(int r, int n) {
    if (gCounts[r - bandFirst] + n > capacity) {
      overflow = true;
      return false;
    }
    return true;
  }
  // Entries are appended in the order they come; SortRow puts a row in
  // ascending order of the opening entries before it is filled, a stretch's
  // right end (no bit 15 under even-odd) staying behind its left end.
  void Insert(int r, std::uint16_t v, int extra, std::uint16_t tail) {
    std::uint16_t* row = Row(r);
    const int n = gCounts[r - bandFirst];
    row[n] = v;
    if (extra) row[n + 1] = tail;
    gCounts[r - bandFirst] = static_cast<BYTE>(n + 1 + extra);
  }
  void Crossing(int r, std::int32_t x, bool down) {
    if (r < bandFirst || r >= bandEnd) return;
    BYTE& count = gCounts[r - bandFirst];
    if (count >= capacity) {
      overflow = true;
      return;
    }
    Row(r)[count] = nonZero ? static_cast<std::uint16_t>(Px(x) * 2 + (down ? 1 : 0))
                            : static_cast<std::uint16_t>(Px(x) | kEvenOdd);
    ++count;
  }
  void Stretch(int r, std::int32_t xa, std::int32_t xb, bool cameDown, bool leftDown) {
    if (r < bandFirst || r >= bandEnd) return;
    const bool turns = cameDown != leftDown;
    if (nonZero) {
      if (!Room(r, turns ? 2 : 1)) return;
      Insert(r, static_cast<std::uint16_t>((cameDown ? Px(xb) : Px(xa)) * 2 + (cameDown ? 1 : 0)), 0,
             0);
      if (turns)
        Insert(r, static_cast<std::uint16_t>((cameDown ? Px(xa) : Px(xb)) * 2 + (leftDown ? 1 : 0)),
               0, 0);
    } else {
      if (!Room(r, turns ? 3 : 2)) return;
      Insert(r, static_cast<std::uint16_t>(Px(xa) | kEvenOdd), 1, Px(xb));
      if (turns) Insert(r, static_cast<std::uint16_t>(Px(xa) | kEvenOdd), 0, 0);
    }
  }
  void Span(int r, std::int32_t x1, std::int32_t x2) {
    if (!keepThin) return;
    if (haveMerged && merged.row == r) {
      merged.x1 = std::min(merged.x1, x1);
      merged.x2 = std::max(merged.x2, x2);
      return;
    }
    FlushThin();
    merged = {x1, x2, r};
    haveMerged = true;
  }
  void Gap() { FlushThin(); }
  // Spans of one row are merged only along one stretch of the outline: two
  // strokes standing on the same row with the outline leaving the row between
  // them (the feet of a letter joined by straight edges) keep the gap between
  // them.
  void Leave() { FlushThin(); }
  void FlushThin() {
    if (!haveMerged) return;
    haveMerged = false;
    if (merged.row < bandFirst || merged.row >= bandEnd || thinCount >= kMaxThinSpans) return;
    thin[thinCount++] = merged;
  }
};

// The glyph's bitmap, of which only columns base .. base + 8 rowBytes - 1 are
// stored (base a multiple of 8); pixels beyond them are dropped and read as
// clear.
struct BITMAP1 {
  BYTE* bits;
  int rowBytes;
  int firstRow, endRow;
  int base = 0;
  int width = rowBytes * 8;
  int Width() const { return width; }
  BYTE* Line(int row) const { return bits + (row - firstRow) * rowBytes; }
  // Pixels x1 .. x2 of a stored row: the partial bytes at either end by
  // mask, whole bytes between them at once.
  void FillLine(BYTE* line, int x1, int x2, bool set) const {
    x1 = std::max(x1, base) - base;
    x2 = std::min({x2, Width() - 1, base + rowBytes * 8 - 1}) - base;
    if (x1 > x2) return;
    const int b1 = x1 >> 3, b2 = x2 >> 3;
    const BYTE head = static_cast<BYTE>(0xFF >> (x1 & 7)), tail = static_cast<BYTE>(0xFF << (7 - (x2 & 7)));
    auto apply = [set](BYTE& b, BYTE mask) { b = set ? static_cast<BYTE>(b | mask) : static_cast<BYTE>(b & ~mask); };
    if (b1 == b2) {
      apply(line[b1], static_cast<BYTE>(head & tail));
      return;
    }
    apply(line[b1], head);
    if (b2 > b1 + 1) std::memset(line + b1 + 1, set ? 0xFF : 0, static_cast<std::size_t>(b2 - b1 - 1));
    apply(line[b2], tail);
  }
  void Fill(int row, int x1, int x2, bool set) {
    if (row >= firstRow && row < endRow) FillLine(Line(row), x1, x2, set);
  }
};

// Fills one row's span [a, b] in the precision of the crossings.
void FillSpan(const BITMAP1& bm, BYTE* line, int a, int b, bool fine, bool set) {
  if (b < a) return;
  if (!fine) {
    bm.FillLine(line, a, b, set);
  } else if (b - a >= 7) {
    bm.FillLine(line, (a + 3) >> 3, (b - 4) >> 3, set);
  } else {
    bm.FillLine(line, (a + b) >> 4, (a + b) >> 4, set);
  }
}

// Sorts a row's entries as inserting each in turn after every entry with an
// opening not above its own would: under the non-zero rule plain ascending
// order; under even-odd, a stretch (its left end and the right end behind
// it) moves as one and equal openings keep the order they came in.
void SortRow(std::uint16_t* row, int n, bool nonZero) {
  if (nonZero) {
    for (int i = 1; i < n; ++i) {
      const std::uint16_t v = row[i];
      int j = i;
      for (; j > 0 && row[j - 1] > v; --j) row[j] = row[j - 1];
      row[j] = v;
    }
    return;
  }
  int i = 0;
  while (i < n) {
    const int size = i + 1 < n && !(row[i + 1] & kEvenOdd) ? 2 : 1;
    const std::uint16_t v = row[i], tail = size == 2 ? row[i + 1] : 0;
    // Units before i are in order; find where this one goes among them.
    int at = i;
    while (at > 0) {
      const int prev = at >= 2 && !(row[at - 1] & kEvenOdd) ? at - 2 : at - 1;
      if (row[prev] <= v) break;
      at = prev;
    }
    if (at != i) {
      for (int k = i - 1; k >= at; --k) row[k + size] = row[k];
      row[at] = v;
      if (size == 2) row[at + 1] = tail;
    }
    i += size;
  }
}

template <bool kNonZero, bool kFine, bool kSet>
void FillRows(const BITMAP1& bm, const BandSINK& band) {
  const bool fine = kFine, set = kSet;
  for (int r = band.bandFirst; r < band.bandEnd; ++r) {
    std::uint16_t* row = gCrossings + (r - band.bandFirst) * band.capacity;
    const int n = gCounts[r - band.bandFirst];
    BYTE* line = bm.Line(r);
    if (kNonZero && n == 2) {
      // The commonest row: one crossing each way fills between them.
      const int a = std::min(row[0], row[1]), b = std::max(row[0], row[1]);
      if ((a ^ b) & 1) FillSpan(bm, line, (a >> 1) + band.origin, (b >> 1) + band.origin, fine, set);
      continue;
    }
    SortRow(row, n, kNonZero);
    if (kNonZero) {
      int sum = 0, from = 0;
      for (int i = 0; i < n; ++i) {
        const int x = (row[i] >> 1) + band.origin;
        const int was = sum;
        sum += (row[i] & 1) ? -1 : 1;
        if (was == 0 && sum != 0) from = x;
        if (was != 0 && sum == 0) FillSpan(bm, line, from, x, fine, set);
      }
    } else {
      // Entries: a plain crossing, or a stretch (left end then right end).
      int i = 0;
      while (i < n) {
        const int openL = (row[i] & 0x7FFF) + band.origin;
        int openR = openL;
        ++i;
        if (i < n && !(row[i] & kEvenOdd)) openR = row[i++] + band.origin;
        if (i >= n) {
          if (openR > openL) FillSpan(bm, line, openL, openR, fine, set);
          break;
        }
        int closeL = (row[i] & 0x7FFF) + band.origin;
        int closeR = closeL;
        ++i;
        if (i < n && !(row[i] & kEvenOdd)) closeR = row[i++] + band.origin;
        FillSpan(bm, line, openL, std::max(closeR, openR), fine, set);
        (void)closeL;
      }
    }
  }
}

void FillBand(const BITMAP1& bm, const BandSINK& band, bool fine, bool set) {
  using FILL = void (*)(const BITMAP1&, const BandSINK&);
  static constexpr FILL kFill[8] = {FillRows<false, false, false>, FillRows<false, false, true>,
                                    FillRows<false, true, false>,  FillRows<false, true, true>,
                                    FillRows<true, false, false>,  FillRows<true, false, true>,
                                    FillRows<true, true, false>,   FillRows<true, true, true>};
  kFill[(band.nonZero ? 4 : 0) + (fine ? 2 : 0) + (set ? 1 : 0)](bm, band);
}

int PixelsIn(BYTE b) {
  b = static_cast<BYTE>(b - ((b >> 1) & 0x55));
  b = static_cast<BYTE>((b & 0x33) + ((b >> 2) & 0x33));
  return (b + (b >> 4)) & 0x0F;
}

// Pixels of a byte of the stored columns within lo .. hi (stored
// coordinates).
BYTE ByteMask(int k, int lo, int hi) {
  const int first = std::max(lo - k * 8, 0), last = std::min(hi - k * 8, 7);
  return static_cast<BYTE>((0xFF >> first) & (0xFF << (7 - last)));
}

void ApplyThin(BITMAP1& bm, const BandSINK& band, bool lookBelow, bool set) {
  const int stored = bm.rowBytes * 8;
  for (int i = 0; i < band.thinCount; ++i) {
    const auto& s = band.thin[i];
    if (s.row < bm.firstRow || (s.row == bm.firstRow && bm.firstRow != 0)) continue;
    int p1 = (s.x1 + 127) >> 8;
    int p2 = std::min((s.x2 - 128) >> 8, bm.Width() - 1);
    p1 = std::max(p1, 0);
    if (p2 < p1 || s.row >= bm.endRow) continue;  // nothing of the row is stored
    const bool below = lookBelow && s.row != band.bandEnd - 1;
    BYTE* line = bm.Line(s.row);
    const BYTE* up = s.row - 1 >= bm.firstRow ? line - bm.rowBytes : nullptr;
    const BYTE* down = below && s.row + 1 < bm.endRow ? line + bm.rowBytes : nullptr;
    // The stored part of the span; pixels beyond it read as clear.
    const int lo = std::max(p1 - bm.base, 0), hi = std::min(p2 - bm.base, stored - 1);
    const int length = p2 - p1 + 1;
    int n = 0;
    if (lo <= hi) {
      // A pixel with a set pixel directly above or below is left in set
      // mode and cleared in clear mode.
      for (int k = lo >> 3; k <= hi >> 3; ++k) {
        const BYTE mask = ByteMask(k, lo, hi);
        const BYTE neighbour = static_cast<BYTE>((up ? up[k] : 0) | (down ? down[k] : 0));
        line[k] = set ? static_cast<BYTE>(line[k] | (mask & ~neighbour)) : static_cast<BYTE>(line[k] & ~(mask & neighbour));
        n += PixelsIn(static_cast<BYTE>((set ? line[k] : ~line[k]) & mask));
      }
    }
    if (!set) n += length - (lo <= hi ? hi - lo + 1 : 0);
    if (length >= 4 && (length + 1) / 2 < n && n < length) bm.Fill(s.row, p1, p2, set);
  }
}

// The elliptical pen: full widths per row from the top.
// One pen is in use at a time: its widths live in a process-wide table that
// keeps its storage from call to call.
struct PEN {
  int w = 0, h = 0;
  void Make(int pw, int ph) {
    w = pw;
    h = std::min(ph, 1 << 20);
    std::vector<int>& widths = Widths();
    widths.assign((h + 1) / 2, 0);
    for (int i = 0; i <= (h - 1) / 2; ++i) {
      double c = std::sqrt(static_cast<double>(2 * i + 1) * (2 * h - 2 * i - 1)) * w / h + 0.5;
      widths[i] = static_cast<int>(std::floor(c));
    }
  }
  int WidthAt(int k) const { return Widths()[std::min(k, h - 1 - k)]; }
  static std::vector<int>& Widths() {
    static std::vector<int> widths;
    return widths;
  }
};

// Stamps crossings and spans with the pen, row by row.
struct PenSINK : WalkSINK {
  BITMAP1* bm;
  const PEN* pen;
  bool set;
  bool haveRow = false;
  int row = 0;
  std::int32_t x1 = 0, x2 = 0;
  bool haveFirst = false;
  int firstRow = 0;
  std::int32_t fx1 = 0, fx2 = 0;

  void Lay(int r, std::int32_t a, std::int32_t b) {
    const int top = -(pen->h >> 1);
    if (r + top >= bm->endRow || r + top + pen->h <= bm->firstRow) return;
    for (int k = 0; k < pen->h; ++k) {
      const int c = pen->WidthAt(k);
      bm->Fill(r + top + k, (a >> 8) - (c >> 1), (b >> 8) + ((c - 1) >> 1), set);
    }
  }
  void Add(int r, std::int32_t a, std::int32_t b) {
    if (haveRow && r == row) {
      x1 = std::min(x1, a);
      x2 = std::max(x2, b);
      return;
    }
    Flush();
    haveRow = true;
    row = r;
    x1 = a;
    x2 = b;
  }
  void Flush() {
    if (!haveRow) return;
    haveRow = false;
    if (!haveFirst) {
      haveFirst = true;
      firstRow = row;
      fx1 = x1;
      fx2 = x2;
      return;
    }
    Lay(row, x1, x2);
  }
  // A figure's first span is merged with its last when the figure closes.
  void EndFigure() {
    if (haveRow && haveFirst && row == firstRow) {
      x1 = std::min(x1, fx1);
      x2 = std::max(x2, fx2);
      haveFirst = false;
    }
    Flush();
    if (haveFirst) Lay(firstRow, fx1, fx2);
    if (haveRow) Lay(row, x1, x2);
    haveRow = haveFirst = false;
  }
  void Crossing(int r, std::int32_t x, bool) { Add(r, x, x); }
  void Stretch(int r, std::int32_t a, std::int32_t b, bool, bool) { Add(r, a, b); }
  void Span(int r, std::int32_t a, std::int32_t b) { Add(r, a, b); }
};

struct LAYERSTATE {
  bool fine = false;
  bool nonZero = false;
  bool fill = false;
  bool fillSet = true;
  bool penOn = false;
  bool penSet = true;
  bool allEdgesSpan = false;
  PEN pen;
};

// Rasterizes one polygon set into the bitmap: crossings and thin spans band
// by band, then the pen strokes.
void RasterizePolygons(BITMAP1& bm, const FPOINT* pts, const int* starts, int figures,
                       const LAYERSTATE& ls, int rowFrom, int rowTo) {
  rowFrom = std::max(rowFrom, bm.firstRow);
  rowTo = std::min(rowTo, bm.endRow);
  if (ls.fill && rowFrom < rowTo) {
    static BandSINK band;
    band.shift = ls.fine ? 5 : 8;
    // Crossings beyond the stored columns keep 16 pixels of margin: the spans
    // they close end outside the stored columns all the same.
    const int unit = ls.fine ? 8 : 1;
    band.origin = std::max(bm.base - 16, 0) * unit;
    band.maxX = std::min({ls.fine ? bm.Width() * 8 + 8 : bm.Width() + 1, (bm.base + bm.rowBytes * 8 + 16) * unit,
                          band.origin + 0x7FFE});
    band.nonZero = ls.nonZero;
    band.allEdgesSpan = ls.allEdgesSpan;
    band.keepThin = !ls.penOn;
    int capacity = kFirstCapacity;
    int r = rowFrom;
    while (r < rowTo) {
      const int rows = std::min(kCrossingSlots / capacity, rowTo - r);
      band.bandFirst = r;
      band.bandEnd = r + rows;
      band.capacity = capacity;
      band.overflow = false;
      band.thinCount = 0;
      band.haveMerged = false;
      std::fill(gCounts, gCounts + rows, 0);
      WalkOutline(pts, starts, figures, ls.allEdgesSpan, band, band.bandFirst, band.bandEnd - 1);
      band.FlushThin();
      if (band.overflow) {
        capacity += 10;
        if (capacity > kMaxCapacity) return;
        continue;
      }
      FillBand(bm, band, ls.fine, ls.fillSet);
      if (band.keepThin)
        ApplyThin(bm, band, ls.nonZero ? ls.penOn : true, ls.fillSet);
      r += rows;
    }
  }
  if (ls.penOn) {
    PenSINK ps;
    ps.bm = &bm;
    ps.pen = &ls.pen;
    ps.set = ls.penSet;
    for (int f = 0; f < figures; ++f) {
      WalkOutline(pts, starts + f, 1, true, ps);
      ps.EndFigure();
    }
  }
}

// Sweeps each piece of an outline along the layer offset: a line as the
// quadrilateral between it and its moved copy, quadratic and cubic pieces as
// the closed outlines of their sweeps, each rasterized alone over the rows it
// can touch (widened by the pen).
struct SweepSINK {
  BITMAP1& bm;
  const LAYERSTATE& ls;
  std::int32_t dx, dy;
  int penUp, penDown;

  void Rasterize(const FPOINT* pts, const int* starts, int figures) {
    std::int32_t y0 = pts[starts[0]].y, y1 = y0;
    for (int i = starts[0]; i < starts[figures]; ++i) {
      y0 = std::min(y0, pts[i].y);
      y1 = std::max(y1, pts[i].y);
    }
    RasterizePolygons(bm, pts, starts, figures, ls, (y0 >> 8) - penUp - 1, (y1 >> 8) + penDown + 2);
  }
  // One closed outline of a sweep, curves cut into lines first.
  void Outline(const POINT* pts, const BYTE* kinds, int n) {
    FLAT& f = PieceFlat();
    Flatten(f, pts, kinds, n);
    Rasterize(f.points.data(), f.starts.data(), 1);
  }
  void Start(POINT) {}
  void Line(POINT a, POINT b) {
    const FPOINT quad[4] = {{a.x + dx, a.y + dy}, {b.x + dx, b.y + dy}, {b.x, b.y}, {a.x, a.y}};
    const int starts[2] = {0, 4};
    Rasterize(quad, starts, 1);
  }
  void Quad(POINT a, POINT c, POINT e) {
    POINT out[12];
    BYTE k[12];
    const std::int32_t n = SweepQuadratic(out, k, a, c, e, dx, dy);
    for (std::int32_t i = 0; i < n; i += 6) Outline(out + i, k + i, 6);
  }
  void Cubic(POINT a, POINT c1, POINT c2, POINT e) {
    POINT out[24];
    BYTE k[24];
    const std::int32_t n = SweepCubic(out, k, a, c1, c2, e, dx, dy);
    for (std::int32_t i = 0; i < n; i += 8) Outline(out + i, k + i, 8);
  }
  // The closing edge of the figure sweeps as a line.
  void End(POINT first, POINT last) { Line(last, first); }
};

}  // namespace

int RasterizeOutline(BYTE* bits, int rowBytes, int firstRow, int endRow, const POINT* points,
                     const BYTE* kinds, int count, int fillFlags, const GlyphLAYER* layers) {
  return RasterizeOutlineColumns(bits, rowBytes, firstRow, endRow, 0, rowBytes, points, kinds, count, fillFlags,
                                 layers);
}

int RasterizeOutlineColumns(BYTE* bits, int rowBytes, int firstRow, int endRow, int firstByte, int fullRowBytes,
                            const POINT* points, const BYTE* kinds, int count, int fillFlags,
                            const GlyphLAYER* layers) {
  if (!bits || !points || !kinds || !layers || count <= 0 || rowBytes <= 0 || endRow <= firstRow || firstByte < 0 ||
      fullRowBytes < firstByte + rowBytes || fullRowBytes > (1 << 27))
    return 1;
  BITMAP1 bm{bits, rowBytes, firstRow, endRow, firstByte * 8, fullRowBytes * 8};
  FLAT& flat = OutlineFlat();
  Flatten(flat, points, kinds, count);
  const int figures = static_cast<int>(flat.starts.size()) - 1;
  const bool oneLayer = layers[0].flags != -1 && layers[1].flags == -1;
  const bool fine = oneLayer && !(layers[0].flags & (kLayerSweep | kLayerPen)) && fullRowBytes < 17;

  for (const GlyphLAYER* layer = layers; layer->flags != -1; ++layer) {
    LAYERSTATE ls;
    ls.fine = fine;
    ls.fill = layer->flags & kLayerFill;
    ls.fillSet = !(layer->flags & kLayerFillClears);
    ls.penSet = !(layer->flags & kLayerPenClears);
    if ((layer->flags & kLayerPen) && layer->penWidth >= 1 && layer->penHeight >= 1) {
      ls.penOn = true;
      ls.pen.Make(layer->penWidth, layer->penHeight);
    }
    if (layer->flags & kLayerSweep) {
      // Each piece of the outline sweeps its own area along the offset.
      ls.nonZero = false;
      ls.allEdgesSpan = ls.penOn;
      SweepSINK sweep{bm, ls, layer->offsetX, layer->offsetY, ls.penOn ? ls.pen.h >> 1 : 0,
                      ls.penOn ? (ls.pen.h - 1) >> 1 : 0};
      WalkPieces(points, kinds, count, sweep);
      // The faces alone leave a hole where the outline stood: a filling
      // sweep covers the outline's own interior too.
      if (ls.fill) {
        LAYERSTATE inside = ls;
        inside.penOn = false;
        inside.allEdgesSpan = false;
        inside.nonZero = fillFlags & kFillNonZero;
        RasterizePolygons(bm, flat.points.data(), flat.starts.data(), figures, inside, firstRow, endRow);
      }
      continue;
    }
    ls.nonZero = fillFlags & kFillNonZero;
    const bool protect = fillFlags & kFillThinProtect;
    ls.allEdgesSpan = ls.penOn || protect;
    if (!ls.penOn && protect) {
      ls.penOn = true;
      ls.pen.Make(1, 1);
    }
    RasterizePolygons(bm, flat.points.data(), flat.starts.data(), figures, ls, firstRow, endRow);
  }
  return 1;
}
