#include "render/PolygonFill.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/Mapping.h"
#include "render/ScanConverter.h"
#include "render/ScratchArena.h"

namespace {

using i64 = std::int64_t;

// The walkers' shortcuts (steep runs, the walk ahead kept); tests turn them
// off to compare with the plain walk.
bool g_walkShortcuts = true;

inline std::int32_t Round8(std::int32_t v) { return static_cast<std::int32_t>((static_cast<i64>(v) + 128) >> 8); }

// The columns a straight edge covers, row by row from its upper end down.
class EdgeROWS {
 public:
  void Init(const POINT& a, const POINT& b) {
    const POINT& u = a.y <= b.y ? a : b;
    const POINT& l = a.y <= b.y ? b : a;
    SetupEdge(&e_, u.x, u.y, l.x, l.y);
    first_ = e_.row;
    last_ = e_.endRow;
    done_ = false;
  }
  std::int32_t FirstRow() const { return first_; }
  std::int32_t LastRow() const { return last_; }
  // Columns on row r (rows asked in increasing order); false when the edge misses it.
  bool Cols(std::int32_t r, std::int32_t* lo, std::int32_t* hi) {
    if (r < first_ || r > last_) return false;
    if (!done_ && e_.row < r - 1) SkipEdgeToRow(&e_, r);
    while (!done_ && e_.row < r) done_ = !StepEdge(&e_);
    if (e_.row != r) return false;
    // An edge steeper than 45 degrees short of its last row leaves the row
    // with its next step: one column.
    if (g_walkShortcuts && e_.yMajor && r != e_.endRow) {
      *lo = *hi = e_.col;
      return true;
    }
    std::int32_t a = e_.col, b = e_.col;
    EdgeSTEP t = e_;
    bool more;
    while ((more = StepEdge(&t)) && t.row == r) {
      if (t.col < a) a = t.col;
      if (t.col > b) b = t.col;
    }
    // The walk ahead stopped on the first pixel of a later row or at the
    // edge's end: exactly where the next row's stepping would stop.
    if (g_walkShortcuts) {
      e_ = t;
      done_ = !more;
    }
    *lo = a;
    *hi = b;
    return true;
  }
  // After Cols(r) answered row r: the rows that follow it short of the
  // edge's last row, which a steep edge reaches one step each, one column each.
  std::int32_t SteepRowsAfter(std::int32_t r) const {
    if (!e_.yMajor || done_ || e_.row != r || e_.endRow - 1 <= r) return 0;
    return e_.endRow - 1 - r;
  }
  // The column of the next of those rows.
  std::int32_t StepSteep() {
    StepEdge(&e_);
    return e_.col;
  }

 private:
  EdgeSTEP e_;
  std::int32_t first_ = 0, last_ = 0;
  bool done_ = false;
};

// A chain of edges running down one side of a convex figure.
class ChainWALK {
 public:
  void Init(const POINT* v, int n) {
    n_ = n < 2 ? 0 : (n > 8 ? 8 : n);
    for (int i = 0; i < n_; ++i) v_[i] = v[i];
    cur_ = 0;
    if (n_ >= 2) edge_.Init(v_[0], v_[1]);
  }
  // Columns of the chain on row r: the union of every edge that covers it.
  // edgeIndex receives the index of the last edge that covered the row.
  bool Cols(std::int32_t r, std::int32_t* lo, std::int32_t* hi, int* edgeIndex) {
    bool any = false;
    std::int32_t a = INT_MAX, b = INT_MIN;
    while (cur_ + 1 < n_) {
      std::int32_t l, h;
      if (edge_.Cols(r, &l, &h)) {
        any = true;
        if (l < a) a = l;
        if (h > b) b = h;
        *edgeIndex = cur_;
      }
      if (edge_.LastRow() > r || cur_ + 2 >= n_) break;
      ++cur_;
      edge_.Init(v_[cur_], v_[cur_ + 1]);
    }
    if (any) {
      *lo = a;
      *hi = b;
    }
    return any;
  }
  int Current() const { return cur_; }
  // Rows after r that only the current edge covers, one steep step each.
  std::int32_t SteepRowsAfter(std::int32_t r) const { return n_ >= 2 ? edge_.SteepRowsAfter(r) : 0; }
  std::int32_t StepSteep() { return edge_.StepSteep(); }

 private:
  POINT v_[8];
  int n_ = 0;
  int cur_ = 0;
  EdgeROWS edge_;
};

// A scratch copy of a point list and its kinds: from the free end of the
// arena when it has room (checked signed), else from the heap.
struct PathCOPY {
  POINT* points = nullptr;
  std::uint8_t* kinds = nullptr;
  void* arenaHead = nullptr;
  void* heap = nullptr;

  bool Make(const POINT* p, const std::uint8_t* k, std::int32_t count, bool maskKinds) {
    std::size_t bytes = static_cast<std::size_t>(count) * 9;
    std::uint8_t* block = nullptr;
    std::uintptr_t head = reinterpret_cast<std::uintptr_t>(ScratchNextFree());
    std::size_t pad = (8 - (head & 7)) & 7;
    if (head != 0 && ScratchRoomSigned() >= static_cast<std::int64_t>(bytes + pad)) {
      arenaHead = AdvanceScratch(static_cast<std::uint32_t>(bytes + pad));
      if (arenaHead) block = static_cast<std::uint8_t*>(arenaHead) + pad;
    }
    if (block == nullptr) {
      heap = std::malloc(bytes == 0 ? 1 : bytes);
      block = static_cast<std::uint8_t*>(heap);
    }
    if (block == nullptr) return false;
    points = reinterpret_cast<POINT*>(block);
    std::memcpy(points, p, static_cast<std::size_t>(count) * 8);
    if (k != nullptr) {
      kinds = block + static_cast<std::size_t>(count) * 8;
      for (std::int32_t i = 0; i < count; ++i) kinds[i] = maskKinds ? (k[i] & 0x0F) : k[i];
    }
    return true;
  }
  ~PathCOPY() {
    if (arenaHead) RetreatScratch(arenaHead);
    std::free(heap);
  }
};

}  // namespace

void DeviceCONTEXT::FillPolygon(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                                int op, std::uint32_t colour, int winding) {
  if (count <= 0 || points == nullptr) return;
  RECT vis;
  GetClipBox(&vis, 0);
  int outer = BeginDraw(this);
  PathCOPY copy;
  if (!copy.Make(points, kinds, count, false)) {
    EndDraw(this);
    return;
  }
  POINT* p = copy.points;
  std::uint8_t* k = copy.kinds;
  std::int32_t n = count;
  if (outer && mappingActive) {
    if (transformState != 0) TransformPoints(p, world, n);
    if (pointFilter != nullptr) n = ApplyPointFilters(pointFilter, &p, &k, n, 1, 1);
  }
  // The path reaching beyond the guard box is filled as cut there.
  DevicePATH cut;
  POINT* dp = p;
  std::uint8_t* dk = k;
  if (MapPathWithGuard(this, p, k, n, 1, cut)) {
    dp = cut.points.data();
    dk = cut.kinds.data();
    n = static_cast<std::int32_t>(cut.points.size());
  }
  RECT b;
  GetPointsBounds(&b, dp, n);
  i64 left = b.left, top = b.top, right = b.right, bottom = b.bottom;
  if (left < (static_cast<i64>(vis.left) - 1) * 256) left = (static_cast<i64>(vis.left) - 1) * 256;
  if (top < (static_cast<i64>(vis.top) - 1) * 256) top = (static_cast<i64>(vis.top) - 1) * 256;
  if (right > (static_cast<i64>(vis.right) + 1) * 256) right = (static_cast<i64>(vis.right) + 1) * 256;
  if (bottom > (static_cast<i64>(vis.bottom) + 1) * 256) bottom = (static_cast<i64>(vis.bottom) + 1) * 256;
  // Only the rows decide: a path beside the box still converts, the pixel layer drops its spans.
  (void)left;
  (void)right;
  if (top <= bottom) {
    std::int32_t row = static_cast<std::int32_t>((top + 128) >> 8);
    std::int32_t lastRow = static_cast<std::int32_t>((bottom + 128) >> 8);
    TakeSpanBuffer();
    // Curves are flattened pixel by pixel only near the visible columns;
    // beside them only the rows they cross count.
    SetScanColumns(vis.left, vis.right);
    while (row <= lastRow) {
      std::int32_t next = ScanPolygon(row, lastRow, dp, dk, n, winding);
      EmitSpans(HLine, this, row, next, op, colour);
      row = next;
    }
    SetScanColumns(INT_MIN, INT_MAX);
    ReleaseSpanBuffer();
  }
  EndDraw(this);
  if (p != copy.points) std::free(p);
}

void DeviceCONTEXT::FillPolygonAt(const POINT* points, const std::uint8_t* kinds, std::int32_t count,
                                  const FixedXFORM* xf, int op, std::uint32_t colour, int winding) {
  if (count <= 0) return;
  PathCOPY copy;
  if (!copy.Make(points, kinds, count, true)) return;
  ApplyFixedXform(copy.points, count, xf);
  FillPolygon(copy.points, copy.kinds, count, op, colour, winding);
}

void DeviceCONTEXT::StrokePolylineAt(const POINT* points, const std::uint8_t* kinds,
                                     std::int32_t count, const FixedXFORM* xf, std::int32_t width,
                                     std::uint32_t style, int op, std::uint32_t colour, int closed) {
  if (count <= 0) return;
  PathCOPY copy;
  if (!copy.Make(points, kinds, count, true)) return;
  ApplyFixedXform(copy.points, count, xf);
  StrokePolyline(copy.points, copy.kinds, count, width, style, op, colour, closed);
}

void FillConvexEitherWay(DeviceCONTEXT* dc, POINT* pts, std::int32_t count, int op, std::uint32_t colour) {
  __int128 area = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % count];
    area += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
  }
  if (area > 0) std::reverse(pts, pts + count);
  FillConvex(dc, pts, count, op, colour);
}

void SetConvexWalkShortcuts(bool on) { g_walkShortcuts = on; }

POINT* OrderQuad(POINT* quad) {
  int top = 0;
  for (int i = 1; i < 4; ++i)
    if (quad[i].y < quad[top].y) top = i;
  for (int i = 0; i < top; ++i) quad[4 + i] = quad[i];
  return quad + top;
}

void FillQuad(DeviceCONTEXT* dc, const POINT* q, int exclusive, int op, std::uint32_t colour) {
  RECT vis;
  dc->GetClipBox(&vis, 0);
  i64 bl = (static_cast<i64>(vis.left) - 1) * 256, bt = (static_cast<i64>(vis.top) - 1) * 256;
  i64 br = (static_cast<i64>(vis.right) + 1) * 256, bb = (static_cast<i64>(vis.bottom) + 1) * 256;
  if (q[2].y < bt || q[0].y > bb) return;
  if (q[0].x > br && q[1].x > br && q[2].x > br) return;
  if (q[0].x < bl && q[3].x < bl && q[2].x < bl) return;
  POINT lv[3] = {q[0], q[1], q[2]};
  POINT rv[3] = {q[0], q[3], q[2]};
  ChainWALK left, right;
  left.Init(lv, 3);
  right.Init(rv, 3);
  // Rows above the visible ones draw nothing: the walk starts at the first
  // of them (the chains jump their edges there), not at the quadrilateral's
  // top, which a far-off shape puts millions of rows up.
  std::int32_t firstRow = std::max(Round8(q[0].y), vis.top - 1);
  std::int32_t lastRow = Round8(q[2].y);
  if (lastRow > vis.bottom + 1) lastRow = vis.bottom + 1;
  std::int32_t l = Round8(q[0].x), r = l;
  for (std::int32_t row = firstRow; row < lastRow; ++row) {
    std::int32_t llo = 0, lhi = 0, rlo = 0, rhi = 0;
    int le = 0, re = 0;
    bool hasL = left.Cols(row, &llo, &lhi, &le);
    bool hasR = right.Cols(row, &rlo, &rhi, &re);
    if (!hasL || !hasR) continue;
    l = (exclusive && le == 1) ? lhi + 1 : llo;
    r = (exclusive && re == 1) ? rlo - 1 : rhi;
    if (l <= r) dc->HLine(dc, l, r, row, op, colour);
  }
  if (exclusive) return;
  // The last row: from the left chain's current column to the right chain's.
  // A chain still on its first edge stands at that edge's end vertex; on its
  // second edge it stands where that edge enters the row, widened to the
  // bottom vertex's column.
  std::int32_t p2 = Round8(q[2].x);
  auto chainColumn = [&](const POINT& side, bool leftSide) {
    if (Round8(side.y) >= lastRow) return Round8(side.x);
    EdgeSTEP e;
    SetupEdge(&e, side.x, side.y, q[2].x, q[2].y);
    SkipEdgeToRow(&e, lastRow);
    while (e.row < lastRow && StepEdge(&e)) {
    }
    std::int32_t c = e.col;
    return leftSide ? (c < p2 ? c : p2) : (c > p2 ? c : p2);
  };
  std::int32_t ll = chainColumn(q[1], true), rr = chainColumn(q[3], false);
  if (ll <= rr) dc->HLine(dc, ll, rr, lastRow, op, colour);
}

void FillConvex(DeviceCONTEXT* dc, const POINT* pts, std::int32_t count, int op, std::uint32_t colour) {
  if (count < 3) return;
  // Given the other way round (clockwise on the screen) the polygon draws nothing.
  __int128 area = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const POINT& a = pts[i];
    const POINT& b = pts[(i + 1) % count];
    area += static_cast<__int128>(a.x) * b.y - static_cast<__int128>(b.x) * a.y;
  }
  if (area > 0) return;
  RECT vis;
  dc->GetClipBox(&vis, 0);
  std::int32_t top = 0, bot = 0;
  for (std::int32_t i = 1; i < count; ++i) {
    if (pts[i].y < pts[top].y) top = i;
    if (pts[i].y > pts[bot].y) bot = i;
  }
  RECT b;
  GetPointsBounds(&b, pts, count);
  if ((static_cast<i64>(b.right) + 128) >> 8 < vis.left - 1 || (static_cast<i64>(b.left) + 128) >> 8 > vis.right + 1 ||
      (static_cast<i64>(b.bottom) + 128) >> 8 < vis.top - 1 || (static_cast<i64>(b.top) + 128) >> 8 > vis.bottom + 1)
    return;
  // Left chain: to higher indices; right chain: to lower indices; both end at
  // the lowest vertex. Together they hold count + 2 points: on the stack for
  // the usual few.
  POINT local[32];
  std::vector<POINT> heap;
  POINT* chains = local;
  if (count + 2 > 32) {
    heap.resize(static_cast<std::size_t>(count) + 2);
    chains = heap.data();
  }
  POINT* lv = chains;
  int ln = 0;
  for (std::int32_t i = top;; i = (i + 1) % count) {
    lv[ln++] = pts[i];
    if (i == bot) break;
  }
  POINT* rv = lv + ln;
  int rn = 0;
  for (std::int32_t i = top;; i = (i + count - 1) % count) {
    rv[rn++] = pts[i];
    if (i == bot) break;
  }
  // Chains walk at most 8 vertices at a time; longer chains are split.
  // As in FillQuad, the walk starts at the first visible row.
  std::int32_t firstRow = std::max(Round8(pts[top].y), vis.top - 1);
  std::int32_t bottomRow = Round8(pts[bot].y);
  std::int32_t lastRow = bottomRow < vis.bottom + 1 ? bottomRow : vis.bottom + 1;
  struct LongChain {
    const POINT* v = nullptr;
    int n = 0;
    int at = 0;
    ChainWALK w;
    void Start() { w.Init(v + at, n - at < 8 ? n - at : 8); }
    bool Cols(std::int32_t r, std::int32_t* lo, std::int32_t* hi) {
      int e = 0;
      bool any = false;
      std::int32_t a = INT_MAX, b = INT_MIN;
      while (true) {
        std::int32_t l, h;
        if (w.Cols(r, &l, &h, &e)) {
          any = true;
          if (l < a) a = l;
          if (h > b) b = h;
        }
        int seg = n - at < 8 ? n - at : 8;
        if (w.Current() + 2 >= seg && at + seg < n && Round8(v[at + seg - 1].y) <= r) {
          at += seg - 1;
          Start();
          continue;
        }
        break;
      }
      if (any) {
        *lo = a;
        *hi = b;
      }
      return any;
    }
    // Rows after r that Cols would answer from the current edge alone.
    std::int32_t SteepRowsAfter(std::int32_t r) const {
      std::int32_t k = w.SteepRowsAfter(r);
      const int seg = n - at < 8 ? n - at : 8;
      if (k > 0 && w.Current() + 2 >= seg && at + seg < n) k = std::min(k, Round8(v[at + seg - 1].y) - 1 - r);
      return k;
    }
  };
  LongChain L, R;
  L.v = lv;
  L.n = ln;
  R.v = rv;
  R.n = rn;
  L.Start();
  R.Start();
  for (std::int32_t row = firstRow; row <= lastRow; ++row) {
    std::int32_t llo = 0, lhi = 0, rlo = 0, rhi = 0;
    bool hl = L.Cols(row, &llo, &lhi);
    bool hr = R.Cols(row, &rlo, &rhi);
    if (row == lastRow) {
      // The rows above stop short of the last row, so every vertex lying on it
      // is still ahead of the chains and widens the span (a flat polygon whose
      // topmost vertex is also its lowest has no chain edges at all). On the
      // lowest vertex's own row the span therefore always holds that vertex;
      // it can only come out empty on a row cut by the box's bottom, where a
      // thin sliver's chains may cross: one pixel at the lowest vertex's
      // column stands in.
      for (std::int32_t i = 0; i < count; ++i) {
        if (Round8(pts[i].y) != row) continue;
        std::int32_t c = Round8(pts[i].x);
        if (!hl || c < llo) llo = c;
        if (!hr || c > rhi) rhi = c;
        hl = hr = true;
      }
      if (hl && hr && llo <= rhi) {
        dc->HLine(dc, llo, rhi, row, op, colour);
      } else {
        dc->HLine(dc, Round8(pts[bot].x), Round8(pts[bot].x), row, op, colour);
      }
      break;
    }
    if (hl && hr && llo <= rhi) dc->HLine(dc, llo, rhi, row, op, colour);
    // Both sides steep for a while: each further row is one step of each.
    if (hl && hr && g_walkShortcuts) {
      const std::int32_t k = std::min({L.SteepRowsAfter(row), R.SteepRowsAfter(row), lastRow - 1 - row});
      for (std::int32_t i = 0; i < k; ++i) {
        const std::int32_t a = L.w.StepSteep(), b = R.w.StepSteep();
        ++row;
        if (a <= b) dc->HLine(dc, a, b, row, op, colour);
      }
    }
  }
}

void DeviceCONTEXT::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, int op,
                             std::uint32_t colour, int exclusive) {
  if (transformState != 0 && mappingActive) {
    POINT q[7];
    bool mirror = transformState < 0;
    if (!mirror) {
      q[0] = {x1, y1}; q[1] = {x1, y2}; q[2] = {x2, y2}; q[3] = {x2, y1};
    } else {
      q[0] = {x1, y1}; q[1] = {x2, y1}; q[2] = {x2, y2}; q[3] = {x1, y2};
    }
    TransformPoints(q, world, 4);
    LPtoDPFixed(q, 4);
    POINT* o = OrderQuad(q);
    FillQuad(this, o, exclusive, op, colour);
    return;
  }
  POINT p[2] = {{x1, y1}, {x2, y2}};
  LPtoDP(p, 2);
  if (exclusive) {
    if (p[0].x >= p[1].x || p[0].y >= p[1].y) return;
    DeviceINFO::FillRect(this, p[0].x, p[0].y, p[1].x - 1, p[1].y - 1, op, colour);
  } else {
    DeviceINFO::FillRect(this, p[0].x, p[0].y, p[1].x, p[1].y, op, colour);
  }
}
