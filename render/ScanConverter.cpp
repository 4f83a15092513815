#include "render/ScanConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <type_traits>
#include <vector>

#include "render/KeptItems.h"
#include "render/ScratchArena.h"

namespace {

using i64 = std::int64_t;

constexpr std::uint32_t kBias = 0x40000000u;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// A run of columns on a row, added to the band by the rule in use.
using RunFn = void (*)(std::int32_t x1, std::int32_t x2, std::int32_t row);
// Called before the pen's row changes; the current direction is that of the change.
using RowChangeFn = void (*)();

void AddRunParity(std::int32_t x1, std::int32_t x2, std::int32_t row);
void AddRunWinding(std::int32_t x1, std::int32_t x2, std::int32_t row);
void FirstRowChange();
void FlushRunParity();
void FlushRunWinding();

struct ScanSTATE {
  std::uint32_t* buffer = nullptr;
  std::uint32_t bufferSize = 0;
  GradFillINFO request;  // when the buffer came from the arena
  bool ownsRequest = false;

  std::int32_t slots = 16;
  std::int32_t stride = 64;
  std::uint8_t overflow = 0;
  std::uint8_t orientation = 0;
  std::uint32_t* counts = nullptr;

  std::int32_t bandFirst = 0, bandEnd = 0;
  std::int32_t topLimit = 0, bottomLimit = 0;
  std::int32_t touchedFirst = 0, touchedLast = 0, touchedEnd = 0;

  std::int32_t penX = 0, penY = 0;
  std::int32_t penCol = 0, penRow = 0;

  std::int32_t runLo = 0, runHi = 0;
  std::int8_t curDir = 0, prevDir = 0, firstDir = 0;
  std::int32_t firstLo = 0, firstHi = 0;

  std::uint8_t windingRule = 0;
  RunFn runHandler = AddRunParity;
  RowChangeFn rowChange = FirstRowChange;
  std::uint8_t curvePending = 0;
  std::uint8_t straddle = 0;
  std::uint8_t exact = 0;  // crossing mode

  // Crossing mode: the exact x (24.8) of the pen.
  PathBOUNDS bounds{0, 0, 0, 0};

  // Curve pieces wholly left of colLeft or right of colRight (24.8) are
  // traced as straight lines: no column of theirs can reach the device.
  std::int32_t colLeft = INT_MIN, colRight = INT_MAX;

  // While a thin curve is traced, row changes go here instead of the band;
  // the span mode to go back to afterwards.
  ThinRowFn thinRow = nullptr;
  std::uint8_t thinSavedMode = 1;

  // While a path is traced for the row walk, its entries go to the walk's
  // lists instead of the band.
  std::uint8_t logRuns = 0;

  // A buffer taken from the arena may be replaced by a larger block of the
  // converter's own when one row needs more than it holds; the index of
  // that block among the grown blocks, -1 for none.
  std::uint8_t mayGrow = 0;
  std::int32_t grownAt = -1;
};

ScanSTATE g;
// The grown blocks, one for each conversion that needed one: a conversion
// made in the middle of another (its state saved and restored around it)
// has a block of its own after the outer one's, which stays where it is.
std::vector<std::vector<std::uint32_t>> g_grown;
// The fill mode's shortcuts (tests compare with the plain walk).
bool g_shortcuts = true;
// Tracing passes the last band took (tests).
std::int32_t g_passes = 0;
std::uint64_t g_orderWork = 0;
static_assert(sizeof(ScanSTATE) <= sizeof(ScanSAVE::bytes), "save record too small");
static_assert(std::is_trivially_copyable_v<PathBOUNDS>);

// A grown block holds rows of the fullest row's words for at most this many
// bytes, and never fewer than one such row.
constexpr std::size_t kGrownBytes = std::size_t{4} << 20;

// Makes the buffer hold at least `words` words (up to `wanted` when that
// stays within kGrownBytes): false when it cannot grow.
bool GrowSpanBuffer(std::size_t words, std::size_t wanted) {
  if (!g.mayGrow) return false;
  // The byte size is kept in 32 bits, with room for the arithmetic on it.
  constexpr std::size_t kMostWords = (std::size_t{1} << 29) - 1;
  if (words > kMostWords) return false;
  words = std::max(words, std::min({wanted, kGrownBytes / 4, kMostWords}));
  if (g.grownAt < 0) {
    g.grownAt = static_cast<std::int32_t>(g_grown.size());
    g_grown.emplace_back();
  }
  std::vector<std::uint32_t>& block = g_grown[static_cast<std::size_t>(g.grownAt)];
  if (block.size() < words) {
    // Nothing of the band is kept: it is made again in the larger block.
    std::vector<std::uint32_t>().swap(block);
    block.resize(words);
  }
  g.buffer = block.data();
  g.bufferSize = static_cast<std::uint32_t>(block.size() * 4);
  return true;
}

// Gives back the grown block of the conversion in hand; the blocks of the
// conversions it was made inside stay.
void DropGrownBlock() {
  if (g.grownAt >= 0 && static_cast<std::size_t>(g.grownAt) < g_grown.size()) {
    std::vector<std::uint32_t>().swap(g_grown[static_cast<std::size_t>(g.grownAt)]);
    while (!g_grown.empty() && g_grown.back().empty()) g_grown.pop_back();
  }
  g.grownAt = -1;
}

inline std::int32_t Round8(std::int32_t v) { return static_cast<std::int32_t>((static_cast<i64>(v) + 128) >> 8); }
inline std::uint32_t* RowPtr(std::int32_t row) {
  return g.buffer + static_cast<std::size_t>(row - g.bandFirst) * static_cast<std::size_t>(g.slots);
}
inline std::uint32_t& RowCount(std::int32_t row) { return g.counts[row - g.bandFirst]; }

inline void NoteScanRow(std::int32_t row) {
  if (row < g.bandFirst) row = g.bandFirst;
  else if (row >= g.bandEnd) row = g.bandEnd - 1;
  if (row < g.touchedFirst) g.touchedFirst = row;
  if (row > g.touchedLast) g.touchedLast = row;
}

// Inserts n entries before the first entry that is not smaller than the key.
// A row without room only counts them: the pass goes on to the end, so that
// the band is redone once, with as many slots as its fullest row needs.
void LogEntries(std::int32_t row, const std::uint32_t* entries, int n);

inline void InsertEntries(std::int32_t row, const std::uint32_t* entries, int n) {
  if (g.logRuns) {
    LogEntries(row, entries, n);
    return;
  }
  std::uint32_t& cnt = RowCount(row);
  const std::int64_t have = static_cast<std::int64_t>(cnt) - 1;
  if (have + n > g.slots) {
    g.overflow = 1;
    cnt += static_cast<std::uint32_t>(n);
    return;
  }
  std::uint32_t* r = RowPtr(row);
  std::int64_t at = 0;
  while (at < have && r[at] < entries[0]) ++at;
  // Rows hold a few entries: moved up one by one.
  for (std::int64_t k = have - 1; k >= at; --k) r[k + n] = r[k];
  for (int i = 0; i < n; ++i) r[at + i] = entries[i];
  cnt += static_cast<std::uint32_t>(n);
  NoteScanRow(row);
}

[[gnu::always_inline]] inline void AddRunParity(std::int32_t x1, std::int32_t x2, std::int32_t row) {
  if (row < g.bandFirst || row >= g.bandEnd) return;
  std::uint32_t e[2] = {(static_cast<std::uint32_t>(x1) + kBias) | 0x80000000u,
                        static_cast<std::uint32_t>(x2) + kBias};
  InsertEntries(row, e, x1 == x2 ? 1 : 2);
}

// One entry for the run: its left column going down (after the orientation),
// its right column going up.
[[gnu::always_inline]] inline void AddRunWinding(std::int32_t x1, std::int32_t x2, std::int32_t row) {
  if (row < g.bandFirst || row >= g.bandEnd) return;
  std::uint32_t d = ((static_cast<std::uint8_t>(g.curDir) >> 1) & 1u) ^ g.orientation;
  std::int32_t x = d ? x2 : x1;
  std::uint32_t e = ((static_cast<std::uint32_t>(x) + kBias) << 1) | d;
  InsertEntries(row, &e, 1);
}

// AddRunWinding as if the outline ran in the direction dir.
void AddRunWindingAs(std::int32_t x1, std::int32_t x2, std::int32_t row, std::int8_t dir) {
  const std::int8_t cur = g.curDir;
  g.curDir = dir;
  AddRunWinding(x1, x2, row);
  g.curDir = cur;
}

inline void AddRun(std::int32_t x1, std::int32_t x2, std::int32_t row) {
  if (x1 > x2) std::swap(x1, x2);
  if (g.runHandler == AddRunWinding) AddRunWinding(x1, x2, row);
  else AddRunParity(x1, x2, row);
}

// The runs of the rows between an edge's ends, stored straight into their
// rows: the same entries at the same places as AddRun, found from the row's
// end (runs tend to arrive in order) without a library call, and the touched
// rows widened once for the whole edge. Fill mode only: its columns stay far
// inside the biased range, so a word without the top bit is always an end
// entry riding behind its start.
class MiddleRUNS {
 public:
  // The band's words are copied in: stores into the rows could otherwise
  // alias the global state and force it to be read again on every row.
  explicit MiddleRUNS(std::int8_t dir)
      : buffer_(g.buffer),
        counts_(g.counts),
        bandFirst_(g.bandFirst),
        bandEnd_(g.bandEnd),
        slots_(g.slots),
        winding_(g.windingRule != 0),
        d_(((static_cast<std::uint8_t>(dir) >> 1) & 1u) ^ g.orientation) {}
  ~MiddleRUNS() {
    if (overflow_) g.overflow = 1;
    if (first_ <= last_) {
      NoteScanRow(first_);
      NoteScanRow(last_);
    }
  }
  void Add(std::int32_t lo, std::int32_t hi, std::int32_t row) {
    if (row < bandFirst_ || row >= bandEnd_) return;
    const std::size_t at = static_cast<std::size_t>(row - bandFirst_);
    std::uint32_t* r = buffer_ + at * static_cast<std::size_t>(slots_);
    if (winding_) {
      Store(r, counts_ + at, ((static_cast<std::uint32_t>(d_ ? hi : lo) + kBias) << 1) | d_, 0, 1);
    } else {
      Store(r, counts_ + at, (static_cast<std::uint32_t>(lo) + kBias) | 0x80000000u,
            static_cast<std::uint32_t>(hi) + kBias, lo == hi ? 1 : 2);
    }
    if (row < first_) first_ = row;
    if (row > last_) last_ = row;
  }
  std::int32_t BandFirst() const { return bandFirst_; }
  std::int32_t BandEnd() const { return bandEnd_; }
  // One-column runs on the band's rows [from, to), the column of each row
  // from nextCol(); the same entries as Add.
  template <typename Next>
  void PutColumns(std::int32_t from, std::int32_t to, Next nextCol) {
    const std::size_t at = static_cast<std::size_t>(from - bandFirst_);
    std::uint32_t* cnt = counts_ + at;
    std::uint32_t* r = buffer_ + at * static_cast<std::size_t>(slots_);
    const std::uint32_t top = winding_ ? d_ : 0x80000000u;
    const int shift = winding_ ? 1 : 0;
    for (std::int32_t row = from; row < to; ++row, ++cnt, r += slots_)
      Store(r, cnt, ((static_cast<std::uint32_t>(nextCol()) + kBias) << shift) | top, 0, 1);
    if (from < first_) first_ = from;
    if (to - 1 > last_) last_ = to - 1;
  }

 private:
  // Puts a winding entry, or an even-odd run (its start alone when n is 1),
  // before the first run whose start is not smaller, moving the rest up.
  void Store(std::uint32_t* r, std::uint32_t* cnt, std::uint32_t start, std::uint32_t end, int n) {
    const std::int64_t have = static_cast<std::int64_t>(*cnt) - 1;
    if (have + n > slots_) {
      overflow_ = true;
      *cnt += static_cast<std::uint32_t>(n);
      return;
    }
    int i = static_cast<int>(have);
    if (winding_) {
      while (i > 0 && r[i - 1] >= start) {
        r[i] = r[i - 1];
        --i;
      }
    } else {
      while (i > 0) {
        int u = i - 1;
        if (!(r[u] & 0x80000000u) && u > 0) --u;
        if (r[u] < start) break;
        r[i - 1 + n] = r[i - 1];
        if (u != i - 1) r[u + n] = r[u];
        i = u;
      }
    }
    r[i] = start;
    if (n == 2) r[i + 1] = end;
    *cnt = static_cast<std::uint32_t>(have + 1 + n);
  }

 private:
  std::uint32_t* buffer_;
  std::uint32_t* counts_;
  std::int32_t bandFirst_, bandEnd_, slots_;
  bool winding_;
  bool overflow_ = false;
  std::uint32_t d_;
  std::int32_t first_ = INT_MAX, last_ = INT_MIN;
};

// A shallow edge running down keeps its row while the error stays below 0:
// the columns up to the row's last one (short of the end column) at once,
// widening the run. Answers false when there is no such column to pass.
inline bool RunAlongRow(EdgeSTEP& e, std::int32_t& lo, std::int32_t& hi) {
  if (e.error >= 0 || e.incMajor <= 0) return false;
  const i64 k = std::min<i64>((-e.error + e.incMajor - 1) / e.incMajor,
                              static_cast<i64>(e.endCol - e.col) * e.xStep - 1);
  if (k <= 0) return false;
  e.col += static_cast<std::int32_t>(k * e.xStep);
  e.error += k * e.incMajor;
  if (e.col < lo) lo = e.col;
  if (e.col > hi) hi = e.col;
  return true;
}

// A steep edge running down, short of its end row: every step moves down a
// row, the column stepping while the error allows (ties step only towards
// the right) and never past the end column. Plain values, so that loops keep
// them in registers.
struct SteepWALK {
  std::int32_t col, row, endCol, xStep;
  i64 err, tie, incMinor, incMajor;
  explicit SteepWALK(const EdgeSTEP& e)
      : col(e.col), row(e.row), endCol(e.endCol), xStep(e.xStep), err(e.error), tie(e.xStep > 0 ? 0 : 1),
        incMinor(e.incMinor), incMajor(e.incMajor) {}
  void Step() {
    const bool minor = err >= tie && col != endCol;
    col += minor ? xStep : 0;
    err += minor ? incMinor : incMajor;
    ++row;
  }
  void Put(EdgeSTEP& e) const {
    e.col = col;
    e.row = row;
    e.error = err;
  }
};

// An edge running down, at the first pixel of a row short of its end row:
// the row's run of columns, the edge left at the first pixel of the next row.
inline void NextRowRun(EdgeSTEP& e, std::int32_t& lo, std::int32_t& hi) {
  lo = hi = e.col;
  if (e.yMajor) {
    SteepWALK w(e);
    w.Step();
    w.Put(e);
    return;
  }
  const std::int32_t row = e.row;
  while (true) {
    if (RunAlongRow(e, lo, hi)) continue;
    StepEdge(&e);  // short of the end row, a step always moves
    if (e.row != row) return;
    if (e.col < lo) lo = e.col;
    if (e.col > hi) hi = e.col;
  }
}

// Walks an edge running down through the rows between its ends, from the
// current row's run (row, lo, hi) on, each finished row's run stored at once.
// Answers true on entering the bottom row (the run then holds the entering
// pixel), false on reaching a row below the band (the walk may stop).
bool WalkMiddleRows(EdgeSTEP& e, std::int32_t bottomRow, std::int8_t dir, std::int32_t& row,
                    std::int32_t& lo, std::int32_t& hi) {
  MiddleRUNS runs(dir);
  if (e.yMajor) {
    SteepWALK w(e);
    w.row = row;
    // Rows above the band, then the band's rows one after another, then at
    // most the row at the band's end, below which the walk may stop.
    while (w.row != bottomRow && w.row < runs.BandFirst()) w.Step();
    const std::int32_t bandRowsEnd = bottomRow < runs.BandEnd() ? bottomRow : runs.BandEnd();
    if (w.row < bandRowsEnd) runs.PutColumns(w.row, bandRowsEnd, [&] {
      const std::int32_t c = w.col;
      w.Step();
      return c;
    });
    bool reached = true;
    while (w.row != bottomRow) {
      if (w.row > runs.BandEnd()) {
        reached = false;
        break;
      }
      w.Step();
    }
    w.Put(e);
    row = w.row;
    lo = hi = w.col;
    return reached;
  }
  while (row != bottomRow) {
    if (row > runs.BandEnd()) {
      lo = hi = e.col;
      return false;
    }
    NextRowRun(e, lo, hi);
    runs.Add(lo, hi, row);
    row = e.row;
  }
  lo = hi = e.col;
  return true;
}

// ---- the row-ordered walk ----
//
// A path with many crossings on a row is traced once for a whole range of
// rows instead of once per band: the rows between a straight edge's ends are
// not walked there but kept as the edge, and every other entry (the rows of
// the figure's corners, curves, level runs) goes to a list. The rows are then
// made one after another from the edges crossing them, stepped a row at a
// time and kept in order, and the listed entries of the row. A row holds the
// same entries in the same order as when each is put into the band as it
// comes (by its first word, a later entry before an earlier equal one): each
// carries the place in the trace where it arose.

// An entry of a row: its first word above the complement of its arrival, so
// that entries compare as the band orders them.
inline std::uint64_t RowKey(std::uint32_t word, std::uint32_t arrival) {
  return (static_cast<std::uint64_t>(word) << 32) | static_cast<std::uint32_t>(~arrival);
}

struct ListedENTRY {
  std::uint64_t key;
  std::uint32_t end;  // the even-odd run's end word, 0 for none (end words never are 0)
  std::int32_t row;
};

// The rows between a straight edge's ends: the edge at the first pixel of
// its next row, the row where it stops, its direction bit and arrival.
struct KeptEDGE {
  EdgeSTEP e;
  std::int32_t stop;
  std::uint32_t d;
  std::uint32_t arrival;
  std::uint32_t weight;  // words it may put on a row
};

// An edge crossing the row being made: its entry there, the row where it
// stops, and whether its run stays the same to there (a steep edge at its
// end column, never to leave it), so that it needs no more stepping.
struct ActiveRUN {
  std::uint64_t key;
  std::uint32_t end;
  std::uint32_t edge;
  std::int32_t stop;
  std::uint32_t fixed;
};

// Entries and edges past these counts leave the path to the band walk,
// which needs no memory beyond the band.
constexpr std::size_t kMaxListed = std::size_t{1} << 22;
constexpr std::size_t kMaxKept = std::size_t{1} << 21;
// Rows traced at once.
constexpr std::int32_t kWalkRows = 8192;

struct RowWALK {
  bool live = false, failed = false;
  // What the walk was made from.
  const POINT* points = nullptr;
  const std::uint8_t* kinds = nullptr;
  std::int32_t count = 0, winding = 0, lastRow = 0;
  std::int32_t colLeft = 0, colRight = 0;
  bool shortcuts = true;
  std::uint64_t digest = 0;
  // Rows [first, end) traced; the next band starts at nextRow.
  std::int32_t first = 0, end = 0, nextRow = 0;
  std::uint32_t arrivals = 0;
  std::vector<ListedENTRY> listed;  // in arrival order, then by row and key
  std::vector<std::uint32_t> rowStart;  // the listed entries of each row
  std::vector<std::uint32_t> bound;     // the most words each row can hold
  i64 most = 0;                         // and the most of any row
  std::vector<KeptEDGE> edges;          // by the row they start at, once traced
  std::size_t nextEdge = 0;
  std::vector<ActiveRUN> active;
  // Edges wholly beside the columns that reach the device (beyond the
  // margin columns sideCol[0] and sideCol[1]) change no pixel there but by
  // how they count: they are not kept, only counted on each row they cross
  // (winding: the sum of their directions, +1 for the direction bit, -1
  // without; even-odd: their number), and each row gets that count's entries
  // at the margin column instead. A row then holds about as many entries as
  // edges cross the device's columns, with the same spans there: the winding
  // sum left of any column there stays that of all the edges, and even-odd
  // runs pair from the left, every run starting within the columns with the
  // same partner as before or with one beyond them either way. Left of the
  // columns the even-odd rule keeps its edges: a run reaching in from there
  // pairs by where it starts among theirs.
  bool sides = false;
  std::int32_t sideCol[2] = {0, 0};
  std::vector<std::int32_t> sideNet[2];  // by row: first the changes, once traced the counts
  void Drop() {
    live = false;
    for (std::vector<std::int32_t>& v : sideNet) std::vector<std::int32_t>().swap(v);
    std::vector<ListedENTRY>().swap(listed);
    std::vector<std::uint32_t>().swap(rowStart);
    std::vector<std::uint32_t>().swap(bound);
    std::vector<KeptEDGE>().swap(edges);
    std::vector<ActiveRUN>().swap(active);
  }
};

RowWALK g_walk;
// Test entry: -1 chooses by the crossings, 0 never, 1 always.
int g_rowWalkMode = -1;

void LogEntries(std::int32_t row, const std::uint32_t* entries, int n) {
  RowWALK& w = g_walk;
  if (w.failed) return;
  if (w.listed.size() >= kMaxListed) {
    w.failed = true;
    return;
  }
  w.listed.push_back({RowKey(entries[0], w.arrivals++), n == 2 ? entries[1] : 0u, row});
}

// Takes the place of WalkMiddleRows while a path is traced for the row walk:
// the rows between the ends are kept as the edge, and the edge is left where
// WalkMiddleRows leaves it, found by jumping rather than walking.
[[gnu::noinline]] bool KeepMiddleRows(EdgeSTEP& e, std::int32_t bottomRow, std::int8_t dir, std::int32_t& row,
                    std::int32_t& lo, std::int32_t& hi) {
  RowWALK& w = g_walk;
  const std::int32_t stopRow =
      static_cast<std::int32_t>(std::min<i64>(bottomRow, static_cast<i64>(g.bandEnd) + 1));
  KeptEDGE k{e, std::min(stopRow, g.bandEnd), ((static_cast<std::uint8_t>(dir) >> 1) & 1u) ^ g.orientation,
             w.arrivals++, g.windingRule || e.yMajor ? 1u : 2u};
  std::int32_t l, h;
  while (k.e.row < g.bandFirst && k.e.row < k.stop) NextRowRun(k.e, l, h);
  if (k.e.row < k.stop && !w.failed) {
    // The edge's columns from here to its stop lie between its column now
    // and its end column.
    const std::int32_t near = std::min(k.e.col, k.e.endCol), far = std::max(k.e.col, k.e.endCol);
    const int side = !w.sides ? -1 : far < w.sideCol[0] && g.windingRule ? 0 : near > w.sideCol[1] ? 1 : -1;
    if (side >= 0) {
      const std::int32_t count = g.windingRule ? (k.d ? 1 : -1) : 1;
      w.sideNet[side][static_cast<std::size_t>(k.e.row - w.first)] += count;
      w.sideNet[side][static_cast<std::size_t>(k.stop - w.first)] -= count;
    } else if (w.edges.size() >= kMaxKept) {
      w.failed = true;
    } else {
      w.edges.push_back(k);
    }
  }
  // The first pixel of the row where the walk would have stopped.
  if (stopRow - e.row > 2) SkipEdgeToRow(&e, stopRow);
  while (e.row < stopRow) {
    if (!e.yMajor && RunAlongRow(e, l, h)) continue;
    StepEdge(&e);
  }
  row = e.row;
  lo = hi = e.col;
  return stopRow == bottomRow;
}

// A figure's first row change: the run on its first row is kept for the
// closing run to merge with, and the flushing handler of the rule takes over.
void FirstRowChange() {
  g.firstLo = g.runLo;
  g.firstHi = g.runHi;
  g.prevDir = g.firstDir = g.curDir;
  g.rowChange = g.windingRule ? FlushRunWinding : FlushRunParity;
}

// Where the outline turns on the pen's row (it came in one way and leaves the
// other), the row gets a one-column run at the pen as well.
[[gnu::always_inline]] inline void FlushRunParity() {
  AddRunParity(g.runLo, g.runHi, g.penRow);
  if (g.prevDir != 0 && g.prevDir != g.curDir) {
    std::int32_t c = g.exact ? g.penX : g.penCol;
    AddRunParity(c, c, g.penRow);
    NoteScanRow(g.penRow);
  }
  g.prevDir = g.curDir;
}

// At a turn the run is added a second time, the other way.
[[gnu::always_inline]] inline void FlushRunWinding() {
  AddRunWinding(g.runLo, g.runHi, g.penRow);
  if (g.prevDir != 0 && g.prevDir != g.curDir)
    AddRunWindingAs(g.runLo, g.runHi, g.penRow, static_cast<std::int8_t>(-g.curDir));
  g.prevDir = g.curDir;
}

void RowChangeHandler() {
  if (g.thinRow != nullptr) {
    g.thinRow(g.runLo, g.runHi, g.penRow);
    return;
  }
  // The flushing handlers are called by name so that they inline here.
  if (g.rowChange == FlushRunParity) FlushRunParity();
  else if (g.rowChange == FlushRunWinding) FlushRunWinding();
  else g.rowChange();
}

inline void Widen(std::int32_t v) {
  if (v < g.runLo) g.runLo = v;
  if (v > g.runHi) g.runHi = v;
}

// A pixel of the outline met by a curve piece.
void RecordPixel(std::int32_t col, std::int32_t row) {
  if (row == g.penRow) {
    Widen(col);
    g.penCol = col;
    return;
  }
  g.curDir = row > g.penRow ? 1 : -1;
  RowChangeHandler();
  g.penRow = row;
  g.penCol = col;
  g.runLo = g.runHi = col;
}

void FinishCurvePoint() {
  g.curvePending = 0;
  RecordPixel(Round8(g.penX), Round8(g.penY));
}

bool WhollyOutside(std::int32_t y0, std::int32_t y1) {
  return (y0 < g.topLimit && y1 < g.topLimit) || (y0 >= g.bottomLimit && y1 >= g.bottomLimit);
}

// Points all on one side of the columns that can reach the device (fill
// mode only). A straight step there, walked as a line, enters and leaves the
// same rows the same way as walked pixel by pixel; a curve there whose hull
// lies beside them needs only its rows: from end to end through the points
// where it turns in y, it is as many straight lines, each running through
// the same rows in the same direction as its piece of the curve.
template <typename... X>
bool BesideColumns(X... xs) {
  if (g.exact) return false;
  return ((xs < g.colLeft) && ...) || ((xs > g.colRight) && ...);
}

void ScanLineTo(std::int32_t x, std::int32_t y);

// A line from the pen's own pixel (a diagonal curve step may have moved the
// pen without recording it).
void LineFromPenPixel(std::int32_t x, std::int32_t y) {
  RecordPixel(Round8(g.penX), Round8(g.penY));
  ScanLineTo(x, y);
}

// A curve beside the columns (a quadratic with one control, a cubic with
// two) as lines through the points where y turns.
void CurveByItsTurns(const std::int32_t* xs, const std::int32_t* ys, int controls) {
  const double p[4] = {static_cast<double>(g.penY), static_cast<double>(ys[0]), static_cast<double>(ys[1]),
                       static_cast<double>(ys[2])};
  const double px[4] = {static_cast<double>(g.penX), static_cast<double>(xs[0]), static_cast<double>(xs[1]),
                        static_cast<double>(xs[2])};
  double turns[2];
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) turns[n++] = t;
  };
  if (controls == 1) {
    const double den = p[0] - 2 * p[1] + p[2];
    if (den != 0) keep((p[0] - p[1]) / den);
  } else {
    // y'(t) / 3 = a t^2 + 2 b t + c
    const double d0 = p[1] - p[0], d1 = p[2] - p[1], d2 = p[3] - p[2];
    const double a = d0 - 2 * d1 + d2, b = d1 - d0, c = d0;
    if (a == 0) {
      if (b != 0) keep(-c / (2 * b));
    } else {
      const double disc = b * b - a * c;
      if (disc > 0) {
        const double r = std::sqrt(disc);
        double t1 = (-b - r) / a, t2 = (-b + r) / a;
        if (t1 > t2) std::swap(t1, t2);
        keep(t1);
        keep(t2);
      }
    }
  }
  for (int i = 0; i < n; ++i) {
    const double t = turns[i], u = 1 - t;
    double x, y;
    if (controls == 1) {
      x = u * u * px[0] + 2 * u * t * px[1] + t * t * px[2];
      y = u * u * p[0] + 2 * u * t * p[1] + t * t * p[2];
    } else {
      x = u * u * u * px[0] + 3 * u * u * t * px[1] + 3 * u * t * t * px[2] + t * t * t * px[3];
      y = u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] + t * t * t * p[3];
    }
    LineFromPenPixel(static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y)));
  }
  LineFromPenPixel(xs[controls], ys[controls]);
}

// A segment that cannot reach the band: it only moves the pen and tracks the direction.
void MovePenOutside(std::int32_t x, std::int32_t y) {
  std::int32_t row = Round8(y);
  if (row != Round8(g.penY)) g.curDir = row >= Round8(g.penY) ? 1 : -1;
  g.penX = x;
  g.penY = y;
  if (g.exact) {
    g.penRow = row;
    g.runLo = g.runHi = x;
  } else {
    g.penRow = row;
    g.penCol = Round8(x);
    g.runLo = g.runHi = g.penCol;
  }
}

// ---- fill mode ----

void ScanMoveTo(std::int32_t x, std::int32_t y) {
  g.penX = x;
  g.penY = y;
  g.penCol = Round8(x);
  g.penRow = Round8(y);
  g.prevDir = g.firstDir = 0;
  g.runLo = g.runHi = g.firstLo = g.firstHi = g.penCol;
  g.rowChange = FirstRowChange;
  g.curvePending = 0;
  NoteScanRow(g.penRow);
}

void ScanLineTo(std::int32_t x, std::int32_t y) {
  if (WhollyOutside(g.penY, y)) {
    MovePenOutside(x, y);
    return;
  }
  if (g.curvePending) FinishCurvePoint();
  std::int32_t endCol = Round8(x), endRow = Round8(y);
  if (endRow == g.penRow) {
    Widen(endCol);
    g.penCol = endCol;
    g.penX = x;
    g.penY = y;
    return;
  }
  // The edge is walked from its upper end (the left one on a level), so an
  // outline traced the other way round covers the same pixels.
  g.curDir = endRow > g.penRow ? 1 : -1;
  bool down = g.curDir > 0;
  EdgeSTEP e;
  if (down) SetupEdge(&e, g.penX, g.penY, x, y);
  else SetupEdge(&e, x, y, g.penX, g.penY);
  std::int32_t topRow = e.row, bottomRow = e.endRow;
  std::int32_t topLo = e.col, topHi = e.col, botLo = e.endCol, botHi = e.endCol;
  std::int32_t topLeave = e.col, botEnter = e.endCol;
  std::int32_t row = e.row, lo = e.col, hi = e.col;
  bool stopped = false;
  bool firstGroup = true;
  auto finishGroup = [&](std::int32_t r, std::int32_t l, std::int32_t h, std::int32_t lastCol) {
    if (firstGroup) {
      topLo = l;
      topHi = h;
      topLeave = lastCol;
      firstGroup = false;
    } else if (r != bottomRow) {
      AddRun(l, h, r);
    }
  };
  if (e.row < g.bandFirst - 1) {
    // Rows above the band do not matter: jump close to it.
    SkipEdgeToRow(&e, g.bandFirst - 1);
    if (e.row != row) {
      firstGroup = false;
      row = e.row;
      lo = hi = e.col;
      botEnter = e.col;
    }
  }
  std::int32_t lastCol = e.col;
  while (true) {
    if (row > g.bandEnd && row != bottomRow && row > topRow) {
      // Rows below the band cannot matter; the bottom row lies beyond it too.
      stopped = true;
      break;
    }
    if (g_shortcuts && !firstGroup && row != bottomRow) {
      const bool reached = g.logRuns ? KeepMiddleRows(e, bottomRow, g.curDir, row, lo, hi)
                                     : WalkMiddleRows(e, bottomRow, g.curDir, row, lo, hi);
      botEnter = lastCol = e.col;
      if (!reached) {
        stopped = true;
        break;
      }
      continue;
    }
    if (!e.yMajor && g_shortcuts && RunAlongRow(e, lo, hi)) {
      lastCol = e.col;
      continue;
    }
    if (!StepEdge(&e)) break;
    if (e.row != row) {
      finishGroup(row, lo, hi, lastCol);
      row = e.row;
      lo = hi = e.col;
      botEnter = e.col;
    } else {
      if (e.col < lo) lo = e.col;
      if (e.col > hi) hi = e.col;
    }
    lastCol = e.col;
  }
  if (!stopped) {
    botLo = lo;
    botHi = hi;
    if (firstGroup) {
      topLo = lo;
      topHi = hi;
    }
  }
  // Pen row: its run takes the edge's columns there; the pen column becomes
  // the one where the edge leaves the row.
  std::int32_t penLo = down ? topLo : botLo, penHi = down ? topHi : botHi;
  Widen(penLo);
  Widen(penHi);
  g.penCol = down ? topLeave : botEnter;
  RowChangeHandler();
  g.penRow = endRow;
  g.penCol = endCol;
  g.runLo = down ? botLo : topLo;
  g.runHi = down ? botHi : topHi;
  if (endCol < g.runLo) g.runLo = endCol;
  if (endCol > g.runHi) g.runHi = endCol;
  (void)bottomRow;
  g.penX = x;
  g.penY = y;
}

// The halving of ScanCurvePiece from the pen to (x, y). Every point it halves
// to lies between the pen and (x, y) on each axis, so a piece whose columns
// all lie within colLeft .. colRight (or any piece in crossing mode) has no
// part beside them: kWatchColumns false leaves that test out of the loop.
template <bool kWatchColumns>
void HalveCurvePiece(std::int32_t x, std::int32_t y) {
  struct Seg {
    std::int32_t x, y;
  };
  Seg stack[40];
  int sp = 0;
  stack[sp++] = {x, y};
  while (sp > 0) {
    Seg end = stack[sp - 1];
    if (kWatchColumns && BesideColumns(g.penX, end.x)) {
      --sp;
      LineFromPenPixel(end.x, end.y);
      continue;
    }
    // Both within one cell between centre lines, or on its far line: the
    // distance from the lower one's line, as an unsigned word, is exact.
    auto near = [](std::int32_t a, std::int32_t b) {
      std::int32_t lo = a < b ? a : b, hi = a < b ? b : a;
      return static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo & ~255) <= 256u;
    };
    // The midpoint rounded down, without a wider sum.
    auto half = [](std::int32_t a, std::int32_t b) { return (a & b) + ((a ^ b) >> 1); };
    if ((!near(g.penX, end.x) || !near(g.penY, end.y)) && sp < 40) {
      std::int32_t mx = half(g.penX, end.x);
      std::int32_t my = half(g.penY, end.y);
      if (mx != end.x || my != end.y) {
        stack[sp++] = {mx, my};
        continue;
      }
    }
    --sp;
    std::int32_t px = g.penX, py = g.penY;
    g.penX = end.x;
    g.penY = end.y;
    if ((end.x & 255) == 0 || (end.y & 255) == 0) {
      RecordPixel(Round8(end.x), Round8(end.y));
      continue;
    }
    bool colMoves = Round8(px) != Round8(end.x), rowMoves = Round8(py) != Round8(end.y);
    if (colMoves == rowMoves) continue;
    // The piece crosses a pixel boundary in one axis only, inside one cell
    // between two centre lines: the pixel entered is where it crosses that boundary.
    std::int32_t pa = colMoves ? px : py, ea = colMoves ? end.x : end.y;
    std::int32_t pb = colMoves ? py : px, eb = colMoves ? end.y : end.x;
    if ((pa >> 8) != (ea >> 8)) continue;
    std::int32_t cross = (pa & ~255) + 128 - (ea < pa ? 1 : 0);
    auto db = static_cast<std::int16_t>(eb - pb);
    auto dc = static_cast<std::int16_t>(cross - pa);
    auto da = static_cast<std::int16_t>(ea - pa);
    std::int32_t b = pb + static_cast<std::int16_t>((static_cast<std::int32_t>(db) * dc) / da);
    if (colMoves) RecordPixel(Round8(cross), Round8(b));
    else RecordPixel(Round8(b), Round8(cross));
  }
}

// Both coordinates in the same pixel (Round8 alike), in 32-bit words: past
// the top of the range both sums wrap alike.
inline bool SamePixel(std::int32_t a, std::int32_t b) {
  return ((static_cast<std::uint32_t>(a) + 128u) ^ (static_cast<std::uint32_t>(b) + 128u)) < 256u;
}

// What a part of a curve piece's halving records, found without halving it,
// where that is known: the pen pixel's record answers false when it is not.
//
// Every step the halving ends records, if anything, the pixel that step ends
// in: on a centre line that pixel, and where the step enters a pixel along
// one axis only, the pixel it crosses into is the one it ends in. And a part
// that is not within one cell on an axis straddles a centre line there,
// which its halving can only pass by ending a step on it. So:
// - a part within one pixel that is still to be halved records its end pixel;
// - a part within one row (column), from the pixel the pen was last recorded
//   in, records every column (row) it enters, one after another: each pixel
//   it passes it passes across its centre line, and each it enters it enters
//   along that axis alone, from within the cell (which records, except a step
//   backwards from the far line of the cell, so the last pixel is known only
//   when the part ends on or beyond its centre line, or on the other axis's).
bool RecordPartAtOnce(std::int32_t px, std::int32_t py, std::int32_t ex, std::int32_t ey) {
  const bool oneCol = SamePixel(px, ex), oneRow = SamePixel(py, ey);
  const std::int32_t endCol = Round8(ex), endRow = Round8(ey);
  if (oneCol && oneRow) {
    RecordPixel(endCol, endRow);
    return true;
  }
  if (!oneCol && !oneRow) return false;
  const std::int32_t col = Round8(px), row = Round8(py);
  if (col != g.penCol || row != g.penRow) return false;
  if (oneRow) {
    const bool known = ex > px || ex <= static_cast<i64>(endCol) * 256 || (ey & 255) == 0;
    if (known) RecordPixel(endCol, row);
    return known;
  }
  if (ey < py && ey > static_cast<i64>(endRow) * 256 && (ex & 255) != 0) return false;
  const std::int32_t step = ey > py ? 1 : -1;
  for (std::int32_t r = row; r != endRow;) {
    r += step;
    RecordPixel(col, r);
  }
  return true;
}

// HalveCurvePiece<false> with the pen and the step's end held in registers,
// and the parts RecordPartAtOnce knows taken at once. (Nothing is ever halved
// deeper than 33 times: a halving leaves at most half the distance, rounded
// up, and a distance of one is within one cell.)
void HalveCurvePieceByPixels(std::int32_t x, std::int32_t y) {
  struct Seg {
    std::int32_t x, y;
  };
  Seg stack[40];  // the ends still to reach beyond the current one
  int sp = 0;
  std::int32_t px = g.penX, py = g.penY, ex = x, ey = y;
  auto near = [](std::int32_t a, std::int32_t b) {
    std::int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo & ~255) <= 256u;
  };
  while (true) {
    if ((!near(px, ex) || !near(py, ey)) && sp < 39) {
      g.penX = px;
      g.penY = py;
      if (!RecordPartAtOnce(px, py, ex, ey)) {
        stack[sp++] = {ex, ey};
        ex = (px & ex) + ((px ^ ex) >> 1);
        ey = (py & ey) + ((py ^ ey) >> 1);
        continue;
      }
      px = ex;
      py = ey;
    } else {
      bool record = (ex & 255) == 0 || (ey & 255) == 0;
      if (!record) {
        // A step along one axis only, within one cell there.
        const bool colMoves = !SamePixel(px, ex), rowMoves = !SamePixel(py, ey);
        record = colMoves != rowMoves && (colMoves ? (px >> 8) == (ex >> 8) : (py >> 8) == (ey >> 8));
      }
      px = ex;
      py = ey;
      if (record) {
        g.penX = px;
        g.penY = py;
        RecordPixel(Round8(px), Round8(py));
      }
    }
    if (sp == 0) break;
    --sp;
    ex = stack[sp].x;
    ey = stack[sp].y;
  }
  g.penX = px;
  g.penY = py;
}

// A straight piece of a flattened curve, halved until each step moves at most
// one pixel per axis. A step ending on a pixel-centre line records its pixel;
// a step that only changes column (or only row) without reaching a centre
// line records the pixel where it crosses the boundary; a diagonal step
// between centre lines only moves the pen.
void ScanCurvePiece(std::int32_t x, std::int32_t y) {
  if (g.straddle && WhollyOutside(g.penY, y)) {
    ScanLineTo(x, y);
    return;
  }
  if (BesideColumns(g.penX, x)) {
    LineFromPenPixel(x, y);
    return;
  }
  const std::int32_t lo = g.penX < x ? g.penX : x, hi = g.penX < x ? x : g.penX;
  if (g.exact || (lo >= g.colLeft && hi <= g.colRight)) {
    if (g_shortcuts) HalveCurvePieceByPixels(x, y);
    else HalveCurvePiece<false>(x, y);
  } else {
    HalveCurvePiece<true>(x, y);
  }
}

void ScanQuadTo(std::int32_t cx, std::int32_t cy, std::int32_t ex, std::int32_t ey);
void ScanCubicPiece(const std::int32_t* xs, const std::int32_t* ys);

// ---- crossing mode ----

void ScanMoveToExact(std::int32_t x, std::int32_t y) {
  g.penX = x;
  g.penY = y;
  g.penRow = Round8(y);
  g.penCol = x;
  g.prevDir = g.firstDir = 0;
  g.runLo = g.runHi = g.firstLo = g.firstHi = x;
  g.rowChange = FirstRowChange;
  g.curvePending = 0;
  NoteScanRow(g.penRow);
}

void ScanLineToExact(std::int32_t x, std::int32_t y) {
  if (WhollyOutside(g.penY, y)) {
    MovePenOutside(x, y);
    return;
  }
  std::int32_t endRow = Round8(y);
  if (endRow == g.penRow) {
    Widen(x);
    g.penX = x;
    g.penY = y;
    g.penCol = x;
    return;
  }
  std::int8_t dir = endRow > g.penRow ? 1 : -1;
  g.curDir = dir;
  RowChangeHandler();
  i64 x0 = g.penX, y0 = g.penY;
  i64 dx = static_cast<i64>(x) - x0, dy = static_cast<i64>(y) - y0;
  for (std::int32_t row = g.penRow + dir; row != endRow; row += dir) {
    if ((dir > 0 && row >= g.bandEnd) || (dir < 0 && row < g.bandFirst)) break;
    if ((dir > 0 && row < g.bandFirst) || (dir < 0 && row >= g.bandEnd)) {
      // Jump straight to the band edge.
      std::int32_t target = dir > 0 ? g.bandFirst : g.bandEnd - 1;
      if ((dir > 0 && target >= endRow) || (dir < 0 && target <= endRow)) break;
      row = target;
    }
    std::int32_t cx;
    if (dx == 0) {
      cx = static_cast<std::int32_t>(x0);
    } else {
      __int128 num = static_cast<__int128>(dx) * (static_cast<i64>(row) * 256 - y0);
      cx = static_cast<std::int32_t>(x0 + static_cast<i64>(num / dy));
    }
    AddRun(cx, cx, row);
  }
  g.penRow = endRow;
  g.penX = x;
  g.penY = y;
  g.penCol = x;
  g.runLo = g.runHi = x;
}

using MoveFn = void (*)(std::int32_t, std::int32_t);
MoveFn g_move = ScanMoveTo;
MoveFn g_line = ScanLineTo;
MoveFn g_piece = ScanCurvePiece;

void ScanQuadTo(std::int32_t cx, std::int32_t cy, std::int32_t ex, std::int32_t ey) {
  bool above = g.penY < g.topLimit && cy < g.topLimit && ey < g.topLimit;
  bool below = g.penY >= g.bottomLimit && cy >= g.bottomLimit && ey >= g.bottomLimit;
  if (above || below) {
    g_line(cx, cy);
    g_line(ex, ey);
    return;
  }
  auto inside = [](std::int32_t v) { return v >= g.topLimit && v < g.bottomLimit; };
  if (!(inside(g.penY) && inside(cy) && inside(ey))) g.straddle = 1;
  struct Q {
    std::int32_t cx, cy, ex, ey;
  };
  Q stack[34];
  int sp = 0;
  stack[sp++] = {cx, cy, ex, ey};
  while (sp > 0) {
    Q q = stack[--sp];
    std::int32_t p0x = g.penX, p0y = g.penY;
    if (BesideColumns(p0x, q.cx, q.ex)) {
      const std::int32_t xs[3] = {q.cx, q.ex, 0}, ys[3] = {q.cy, q.ey, 0};
      CurveByItsTurns(xs, ys, 1);
      continue;
    }
    std::int32_t mx = static_cast<std::int32_t>(((((static_cast<i64>(p0x) + q.ex + 1) >> 1) + q.cx)) >> 1);
    std::int32_t my = static_cast<std::int32_t>(((((static_cast<i64>(p0y) + q.ey + 1) >> 1) + q.cy)) >> 1);
    i64 ddx = static_cast<i64>(q.cx) - mx, ddy = static_cast<i64>(q.cy) - my;
    if ((ddx <= 64 && ddx >= -64 && ddy <= 64 && ddy >= -64) || sp >= 32) {
      g_piece(q.cx, q.cy);
      g_piece(q.ex, q.ey);
      continue;
    }
    // Second half first on the stack so the first half runs first.
    stack[sp++] = {static_cast<std::int32_t>((static_cast<i64>(q.cx) + q.ex) >> 1),
                   static_cast<std::int32_t>((static_cast<i64>(q.cy) + q.ey) >> 1), q.ex, q.ey};
    stack[sp++] = {static_cast<std::int32_t>((static_cast<i64>(p0x) + q.cx) >> 1),
                   static_cast<std::int32_t>((static_cast<i64>(p0y) + q.cy) >> 1), mx, my};
  }
  g.curvePending = 1;
  g.straddle = 1;
}

// xs, ys: c1, c2, e of a cubic from the pen.
void ScanCubicPiece(const std::int32_t* xs, const std::int32_t* ys) {
  auto inside = [](std::int32_t v) { return v >= g.topLimit && v < g.bottomLimit; };
  if (!(inside(g.penY) && inside(ys[0]) && inside(ys[1]) && inside(ys[2]))) g.straddle = 1;
  struct C {
    std::int32_t x[3], y[3];
  };
  C stack[34];
  int sp = 0;
  stack[sp++] = {{xs[0], xs[1], xs[2]}, {ys[0], ys[1], ys[2]}};
  while (sp > 0) {
    C c = stack[--sp];
    std::int32_t p0[2] = {g.penX, g.penY};
    if (BesideColumns(p0[0], c.x[0], c.x[1], c.x[2])) {
      CurveByItsTurns(c.x, c.y, 2);
      continue;
    }
    bool flat = true;
    std::int32_t h1[2][2], h2[2][2], mid[2];
    for (int a = 0; a < 2; ++a) {
      const std::int32_t* v = a == 0 ? c.x : c.y;
      i64 s = static_cast<i64>(v[0]) + v[1];
      i64 m2 = (static_cast<i64>(p0[a]) + v[2] + 3 * s) >> 2;
      i64 d = s - m2;
      if (d > 64 || d < -64) flat = false;
      mid[a] = static_cast<std::int32_t>((static_cast<i64>(p0[a]) + v[2] + 3 * s) >> 3);
      h1[a][0] = static_cast<std::int32_t>((static_cast<i64>(p0[a]) + v[0]) >> 1);
      h1[a][1] = static_cast<std::int32_t>((((static_cast<i64>(p0[a]) + v[1] + 1) >> 1) + v[0]) >> 1);
      h2[a][0] = static_cast<std::int32_t>((((static_cast<i64>(v[2]) + v[0] + 1) >> 1) + v[1]) >> 1);
      h2[a][1] = static_cast<std::int32_t>((static_cast<i64>(v[1]) + v[2]) >> 1);
    }
    if (flat || sp >= 32) {
      g_piece(c.x[0], c.y[0]);
      g_piece(c.x[1], c.y[1]);
      g_piece(c.x[2], c.y[2]);
      continue;
    }
    stack[sp++] = {{h2[0][0], h2[0][1], c.x[2]}, {h2[1][0], h2[1][1], c.y[2]}};
    stack[sp++] = {{h1[0][0], h1[0][1], mid[0]}, {h1[1][0], h1[1][1], mid[1]}};
  }
  g.curvePending = 1;
}

void ScanCubicTo(std::int32_t c1x, std::int32_t c1y, std::int32_t c2x, std::int32_t c2y,
                 std::int32_t ex, std::int32_t ey) {
  auto allAbove = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return a < g.topLimit && b < g.topLimit && c < g.topLimit && d < g.topLimit;
  };
  auto allBelow = [](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return a >= g.bottomLimit && b >= g.bottomLimit && c >= g.bottomLimit && d >= g.bottomLimit;
  };
  if (allAbove(g.penY, c1y, c2y, ey) || allBelow(g.penY, c1y, c2y, ey)) {
    g_line(c1x, c1y);
    g_line(c2x, c2y);
    g_line(ex, ey);
    return;
  }
  std::int32_t tx[10], ty[10];
  SplitCubicThirds(tx, g.penX, c1x, c2x, ex);
  SplitCubicThirds(ty, g.penY, c1y, c2y, ey);
  for (int p = 0; p < 3; ++p) {
    const std::int32_t* px = tx + 3 * p;
    const std::int32_t* py = ty + 3 * p;
    if (allAbove(py[0], py[1], py[2], py[3]) || allBelow(py[0], py[1], py[2], py[3])) {
      g_line(px[1], py[1]);
      g_line(px[2], py[2]);
      g_line(px[3], py[3]);
    } else {
      ScanCubicPiece(px + 1, py + 1);
    }
  }
}

// Closes the figure: the first run merges with the run the outline ends on.
void CloseFigure(std::int32_t fx, std::int32_t fy) {
  g_line(fx, fy);
  if (g.curvePending && !g.exact) FinishCurvePoint();
  if (g.firstLo < g.runLo) g.runLo = g.firstLo;
  if (g.firstHi > g.runHi) g.runHi = g.firstHi;
  if (g.rowChange == FirstRowChange) g.firstDir = 0;
  bool differ = g.prevDir != 0 && g.firstDir != 0 && g.prevDir != g.firstDir;
  if (g.windingRule) {
    if (g.firstDir == 0) {
      AddRunWindingAs(g.runLo, g.runHi, g.penRow, 1);
      AddRunWindingAs(g.runLo, g.runHi, g.penRow, -1);
    } else {
      AddRunWinding(g.runLo, g.runHi, g.penRow);
      if (differ) AddRunWindingAs(g.runLo, g.runHi, g.penRow, g.firstDir);
    }
  } else {
    AddRunParity(g.runLo, g.runHi, g.penRow);
    if (g.firstDir == 0 || differ) AddRunParity(g.runHi, g.runHi, g.penRow);
  }
}

inline std::uint8_t Kind(const std::uint8_t* kinds, std::int32_t i) {
  return kinds ? static_cast<std::uint8_t>(kinds[i] & 0x0E) : kPtLine;
}

void TracePath(const POINT* pts, const std::uint8_t* kinds, std::int32_t count) {
  std::int32_t i = 0;
  while (i < count) {
    std::int32_t fx = pts[i].x, fy = pts[i].y;
    g.straddle = 0;
    g_move(fx, fy);
    ++i;
    while (i < count) {
      std::uint8_t k = Kind(kinds, i);
      if (k == kPtStart) break;
      if (k == kPtCubic && i + 2 < count && Kind(kinds, i + 1) != kPtStart &&
          Kind(kinds, i + 2) != kPtStart) {
        ScanCubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
        i += 3;
      } else if ((k == kPtQuad || k == kPtQuadFirst) && i + 1 < count && Kind(kinds, i + 1) == kPtQuad) {
        while (i + 2 < count && Kind(kinds, i + 2) == kPtQuad) {
          std::int32_t mx = static_cast<std::int32_t>((static_cast<i64>(pts[i].x) + pts[i + 1].x) >> 1);
          std::int32_t my = static_cast<std::int32_t>((static_cast<i64>(pts[i].y) + pts[i + 1].y) >> 1);
          ScanQuadTo(pts[i].x, pts[i].y, mx, my);
          ++i;
        }
        ScanQuadTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y);
        i += 2;
      } else {
        g_line(pts[i].x, pts[i].y);
        ++i;
      }
    }
    CloseFigure(fx, fy);
  }
}

void FindOrientation(const POINT* pts, const std::uint8_t* kinds, std::int32_t count) {
  bool have = false;
  i64 bestX = 0, bestDx = 0, bestDy = 0;
  auto consider = [&](const POINT& a, const POINT& b) {
    i64 dy = static_cast<i64>(b.y) - a.y;
    if (dy == 0) return;
    i64 dx = static_cast<i64>(b.x) - a.x;
    i64 left = a.x < b.x ? a.x : b.x;
    bool better = !have || left < bestX;
    if (have && left == bestX) {
      // steeper wins: |dy| / |dx| > |bestDy| / |bestDx|
      __int128 lhs = static_cast<__int128>(dy < 0 ? -dy : dy) * (bestDx < 0 ? -bestDx : bestDx);
      __int128 rhs = static_cast<__int128>(bestDy < 0 ? -bestDy : bestDy) * (dx < 0 ? -dx : dx);
      better = lhs > rhs;
    }
    if (better) {
      have = true;
      bestX = left;
      bestDx = dx;
      bestDy = dy;
    }
  };
  std::int32_t start = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    bool endFigure = i == count || Kind(kinds, i) == kPtStart;
    if (endFigure) {
      if (i - 1 > start) consider(pts[i - 1], pts[start]);
      start = i;
      continue;
    }
    consider(pts[i - 1], pts[i]);
  }
  g.orientation = (have && bestDy <= 0) ? 1 : 0;
}

// ---- the row-ordered walk: choosing it, tracing for it, making its bands ----

// The entries the outline puts on the rows asked for (curves by their
// control points: a row for each row a segment crosses, and one for each
// point on them) against those rows: the row walk pays where rows hold many
// entries, the band walk where few (it needs no lists). The band walk puts
// each entry into its row in order, looking for its place from the row's
// start: rows of many entries, whether crossed by many edges or holding many
// corners (the ends of a comb's teeth), would cost it the square of theirs.
constexpr std::int32_t kWalkMinPoints = 24;
constexpr i64 kWalkCrossingsPerRow = 8;
// Points on one row past which the row walk pays whatever the other rows
// hold: the band walk would spend the square of them on that row.
constexpr std::uint32_t kWalkPointsOnARow = 256;

bool RowWalkPays(const POINT* pts, const std::uint8_t* kinds, std::int32_t count, std::int32_t firstRow,
                 std::int32_t lastRow) {
  if (g_rowWalkMode >= 0) return g_rowWalkMode == 1;
  if (count < kWalkMinPoints) return false;
  auto rowOf = [&](std::int32_t y) { return std::clamp<i64>(Round8(y), firstRow, static_cast<i64>(lastRow) + 1); };
  i64 crossed = 0;
  std::int32_t start = 0;
  // The points on each of the first rows a walk would take.
  const i64 rows = std::min<i64>(static_cast<i64>(lastRow) - firstRow + 1, kWalkRows);
  std::vector<std::uint32_t> onRow(static_cast<std::size_t>(rows), 0);
  bool busyRow = false;
  for (std::int32_t i = 1; i <= count; ++i) {
    const bool endFigure = i == count || Kind(kinds, i) == kPtStart;
    const POINT& b = endFigure ? pts[start] : pts[i];
    const i64 from = rowOf(pts[i - 1].y), d = rowOf(b.y) - from;
    const i64 at = static_cast<i64>(Round8(pts[i - 1].y)) - firstRow;
    const bool on = at >= 0 && at < rows;
    crossed += (d < 0 ? -d : d) + (on ? 1 : 0);
    if (on) busyRow |= ++onRow[static_cast<std::size_t>(at)] >= kWalkPointsOnARow;
    if (endFigure) start = i;
  }
  if (busyRow) return true;
  return crossed >= kWalkCrossingsPerRow * (static_cast<i64>(lastRow) - firstRow + 1);
}

std::uint64_t PathDigest(const POINT* pts, const std::uint8_t* kinds, std::int32_t count) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(count);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint64_t v = static_cast<std::uint32_t>(pts[i].x) |
                            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(pts[i].y)) << 32);
    h = (h ^ v) * 0x100000001B3ull;
    h ^= h >> 29;
    if (kinds) h += kinds[i];
  }
  return h;
}

bool WalkContinues(std::int32_t firstRow, std::int32_t lastRow, const POINT* pts, const std::uint8_t* kinds,
                   std::int32_t count, int winding) {
  const RowWALK& w = g_walk;
  return w.live && w.points == pts && w.kinds == kinds && w.count == count &&
         w.winding == winding && w.lastRow == lastRow && w.nextRow == firstRow && firstRow < w.end &&
         w.colLeft == g.colLeft && w.colRight == g.colRight && w.shortcuts == g_shortcuts &&
         w.digest == PathDigest(pts, kinds, count);
}

// The entries standing in for the edges beside the columns on a row, from
// their count there.
inline std::int32_t SideEntries(std::int32_t net) {
  return g.windingRule ? (net < 0 ? -net : net) : (net & 1);
}

// Traces the path once for rows [firstRow, lastRow] (at most kWalkRows of
// them): the kept edges by the row they start at, the listed entries by row
// and key, and the most words each row can hold.
bool BuildRowWalk(std::int32_t firstRow, std::int32_t lastRow, const POINT* pts, const std::uint8_t* kinds,
                  std::int32_t count, int winding) {
  RowWALK& w = g_walk;
  w.live = w.failed = false;
  w.listed.clear();
  w.edges.clear();
  w.active.clear();
  w.nextEdge = 0;
  w.arrivals = 0;
  w.first = firstRow;
  w.end = static_cast<std::int32_t>(std::min<i64>(static_cast<i64>(lastRow) + 1, static_cast<i64>(firstRow) + kWalkRows));
  g.bandFirst = w.first;
  g.bandEnd = w.end;
  g.topLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandFirst) - 1) * 256);
  g.bottomLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandEnd) + 1) * 256);
  g.touchedFirst = g.bandEnd;
  g.touchedLast = g.bandFirst;
  const std::size_t rows = static_cast<std::size_t>(w.end - w.first);
  // Columns are given in 24.8: colLeft is the left side of the margin column
  // left of the device's, colRight the right side of the one right of them.
  w.sides = g.colLeft != INT_MIN || g.colRight != INT_MAX;
  w.sideCol[0] = g.colLeft == INT_MIN ? INT_MIN : static_cast<std::int32_t>((static_cast<i64>(g.colLeft) + 128) >> 8);
  w.sideCol[1] = g.colRight == INT_MAX ? INT_MAX : static_cast<std::int32_t>((static_cast<i64>(g.colRight) - 127) >> 8);
  for (std::vector<std::int32_t>& v : w.sideNet) v.assign(w.sides ? rows + 1 : 0, 0);
  g.logRuns = 1;
  TracePath(pts, kinds, count);
  g.logRuns = 0;
  if (w.failed) return false;
  // Listed entries by row, in arrival order, then by key within each row.
  w.rowStart.assign(rows + 1, 0);
  for (const ListedENTRY& l : w.listed) ++w.rowStart[static_cast<std::size_t>(l.row - w.first) + 1];
  for (std::size_t r = 0; r < rows; ++r) w.rowStart[r + 1] += w.rowStart[r];
  {
    std::vector<ListedENTRY> byRow(w.listed.size());
    std::vector<std::uint32_t> at(w.rowStart.begin(), w.rowStart.end() - 1);
    for (const ListedENTRY& l : w.listed) byRow[at[static_cast<std::size_t>(l.row - w.first)]++] = l;
    w.listed.swap(byRow);
  }
  for (std::size_t r = 0; r < rows; ++r)
    if (w.rowStart[r + 1] - w.rowStart[r] > 1)
      std::sort(w.listed.begin() + w.rowStart[r], w.listed.begin() + w.rowStart[r + 1],
                [](const ListedENTRY& a, const ListedENTRY& b) { return a.key < b.key; });
  // The words of a row: its listed entries and every edge crossing it.
  w.bound.assign(rows + 1, 0);
  for (const ListedENTRY& l : w.listed) w.bound[static_cast<std::size_t>(l.row - w.first)] += l.end ? 2 : 1;
  std::vector<i64> change(rows + 1, 0);
  for (const KeptEDGE& k : w.edges) {
    change[static_cast<std::size_t>(k.e.row - w.first)] += k.weight;
    change[static_cast<std::size_t>(k.stop - w.first)] -= k.weight;
  }
  i64 crossing = 0;
  std::int32_t net[2] = {0, 0};
  w.most = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    crossing += change[r];
    i64 beside = 0;
    if (w.sides)
      for (int side = 0; side < 2; ++side) {
        net[side] += w.sideNet[side][r];
        w.sideNet[side][r] = net[side];
        beside += SideEntries(net[side]);
      }
    w.bound[r] = static_cast<std::uint32_t>(std::min<i64>(w.bound[r] + crossing + beside, INT_MAX / 8));
    w.most = std::max<i64>(w.most, w.bound[r]);
  }
  std::stable_sort(w.edges.begin(), w.edges.end(),
                   [](const KeptEDGE& a, const KeptEDGE& b) { return a.e.row < b.e.row; });
  w.points = pts;
  w.kinds = kinds;
  w.count = count;
  w.winding = winding;
  w.lastRow = lastRow;
  w.colLeft = g.colLeft;
  w.colRight = g.colRight;
  w.shortcuts = g_shortcuts;
  w.digest = PathDigest(pts, kinds, count);
  w.nextRow = w.first;
  w.live = true;
  return true;
}

// An edge's run on its row as the row's entry, the edge stepped to the next
// row; answers whether the run stays the same on every row to the edge's stop.
[[gnu::noinline]] bool StepKeptEdge(KeptEDGE& k, ActiveRUN& a, bool winding) {
  std::int32_t lo, hi;
  NextRowRun(k.e, lo, hi);
  if (winding) {
    a.key = RowKey(((static_cast<std::uint32_t>(k.d ? hi : lo) + kBias) << 1) | k.d, k.arrival);
  } else {
    a.key = RowKey((static_cast<std::uint32_t>(lo) + kBias) | 0x80000000u, k.arrival);
    a.end = lo == hi ? 0u : static_cast<std::uint32_t>(hi) + kBias;
  }
  return k.e.yMajor && lo == k.e.endCol;
}

// Puts the runs back in order of their keys (all different). From one row to
// the next few edges pass one another, and moving each back to its place
// costs what they moved; where many did (edges that cross one another all
// over, as in a star of many points) the moves are bounded by a few for
// each run and the rest is sorted outright, so that a row never costs the
// square of its edges.
void SortActive(std::vector<ActiveRUN>& active) {
  const std::size_t n = active.size();
  std::size_t budget = 8 * n;
  for (std::size_t i = 1; i < n; ++i) {
    if (active[i - 1].key < active[i].key) continue;
    const ActiveRUN a = active[i];
    std::size_t j = i;
    for (; j > 0 && active[j - 1].key > a.key; --j) active[j] = active[j - 1];
    active[j] = a;
    const std::size_t moved = i - j;
    g_orderWork += moved;
    if (moved >= budget) {
      std::sort(active.begin(), active.end(), [](const ActiveRUN& x, const ActiveRUN& y) { return x.key < y.key; });
      g_orderWork += n;
      return;
    }
    budget -= moved;
  }
}

// Makes the band from firstRow (the walk's next row) on, as many rows as the
// buffer holds at the stride of their fullest. False, leaving the rows to
// the band walk, when a row of the walk might not fit on its own: the band
// walk then converts nothing more from the band where such a row turns up.
bool WalkBand(std::int32_t firstRow) {
  RowWALK& w = g_walk;
  if (g.buffer == nullptr || g.bufferSize < 4) return false;
  if (w.most + 2 > g.bufferSize / 4) {
    // The fullest row does not fit: the buffer grows to hold it, with as
    // many rows more as a grown block holds.
    const std::size_t row = static_cast<std::size_t>(w.most) + 1;
    const std::size_t rows = static_cast<std::size_t>(w.end - firstRow);
    if (!GrowSpanBuffer(2 * row + 1, rows * row + 1)) return false;
  }
  const i64 capacity = g.bufferSize / 4;
  if (w.most + 2 > capacity) return false;
  i64 slots = 4, h = 0;
  for (std::int32_t r = firstRow; r < w.end; ++r) {
    const i64 most = std::max<i64>(slots, w.bound[static_cast<std::size_t>(r - w.first)]);
    if ((h + 1) * (most + 1) + 1 > capacity) break;
    slots = most;
    ++h;
  }
  if (h == 0) return false;
  g.slots = static_cast<std::int32_t>(slots);
  g.stride = g.slots * 4;
  g.bandFirst = firstRow;
  g.bandEnd = static_cast<std::int32_t>(firstRow + h);
  const std::size_t words = static_cast<std::size_t>(h) * g.slots + 1;
  g.buffer[words - 1] = kEmpty;
  g.counts = g.buffer + words;
  const bool winding = g.windingRule != 0;
  std::uint32_t* out = g.buffer;
  // Whether the row before differs from its own row before in more than its
  // edges' runs: edges left after it, or it had listed entries.
  bool lastMoved = true;
  for (std::int32_t row = g.bandFirst; row < g.bandEnd; ++row, out += g.slots) {
    bool moved = lastMoved || row == g.bandFirst;
    while (w.nextEdge < w.edges.size() && w.edges[w.nextEdge].e.row == row) {
      w.active.push_back({0, 0, static_cast<std::uint32_t>(w.nextEdge), w.edges[w.nextEdge].stop, 0});
      ++w.nextEdge;
      moved = true;
    }
    // Every edge crossing the row gives its run; the runs keep the order of
    // the row before but where edges passed one another.
    bool inOrder = true, leaving = false;
    std::uint64_t last = 0;
    for (ActiveRUN& a : w.active) {
      if (!a.fixed) {
        const std::uint64_t key = a.key;
        const std::uint32_t end = a.end;
        a.fixed = StepKeptEdge(w.edges[a.edge], a, winding);
        moved |= a.key != key || a.end != end;
      }
      inOrder &= last < a.key;
      last = a.key;
      leaving |= row + 1 >= a.stop;
    }
    const std::size_t rel = static_cast<std::size_t>(row - w.first);
    const ListedENTRY* l = w.listed.data() + w.rowStart[rel];
    const ListedENTRY* lEnd = w.listed.data() + w.rowStart[rel + 1];
    // The entries standing in for the edges beside the columns, by side.
    std::int32_t beside[2] = {0, 0};
    if (w.sides)
      for (int side = 0; side < 2; ++side) {
        beside[side] = w.sideNet[side][rel];
        moved |= row > w.first && beside[side] != w.sideNet[side][rel - 1];
      }
    if (!moved && l == lEnd) {
      // The same entries as the row before.
      g.counts[row - g.bandFirst] = g.counts[row - 1 - g.bandFirst];
      std::memcpy(out, out - g.slots, static_cast<std::size_t>(g.counts[row - g.bandFirst] - 1) * 4);
    } else {
      if (!inOrder) SortActive(w.active);
      // The edges' runs and the listed entries, merged by key.
      const ActiveRUN* a = w.active.data();
      const ActiveRUN* aEnd = a + w.active.size();
      std::uint32_t n = 0;
      // The side entries go in before the first entry not below them.
      int side = 0;
      std::uint64_t sideKey = ~std::uint64_t{0};
      auto nextSide = [&] {
        while (side < 2 && SideEntries(beside[side]) == 0) ++side;
        if (side == 2) {
          sideKey = ~std::uint64_t{0};
          return;
        }
        const std::uint32_t col = static_cast<std::uint32_t>(w.sideCol[side]) + kBias;
        const std::uint32_t word = winding ? (col << 1) | (beside[side] > 0 ? 1u : 0u) : col | 0x80000000u;
        sideKey = RowKey(word, 0);
      };
      nextSide();
      auto put = [&](std::uint64_t key, std::uint32_t end) {
        while (side < 2 && sideKey <= key) {
          for (std::int32_t i = SideEntries(beside[side]); i > 0; --i) out[n++] = static_cast<std::uint32_t>(sideKey >> 32);
          ++side;
          nextSide();
        }
        if (key == ~std::uint64_t{0}) return;
        out[n++] = static_cast<std::uint32_t>(key >> 32);
        if (end) out[n++] = end;
      };
      while (a != aEnd && l != lEnd) {
        if (a->key < l->key) {
          put(a->key, a->end);
          ++a;
        } else {
          put(l->key, l->end);
          ++l;
        }
      }
      for (; a != aEnd; ++a) put(a->key, a->end);
      for (; l != lEnd; ++l) put(l->key, l->end);
      put(~std::uint64_t{0}, 0);
      g.counts[row - g.bandFirst] = n + 1;
    }
    lastMoved = leaving || w.rowStart[rel] != w.rowStart[rel + 1];
    // Edges that reached their stop leave.
    if (leaving) {
      std::size_t kept = 0;
      for (const ActiveRUN& r : w.active)
        if (row + 1 < r.stop) w.active[kept++] = r;
      w.active.resize(kept);
    }
  }
  g.touchedFirst = g.bandFirst;
  g.touchedLast = g.bandEnd - 1;
  g.touchedEnd = g.bandEnd;
  w.nextRow = g.bandEnd;
  return true;
}

// ---- bands kept for their repeats ----
//
// A page repaint converts the same curved outlines into the same bands frame
// after frame. The last few band-walk conversions of outlines with curves are
// kept, each with everything its band depends on: the points and kinds, the
// rule, the rows asked for, the buffer's size, the columns stepped and the
// mode; a conversion equal in all of them copies the kept band instead of
// tracing the outline.

// What a band depends on besides the outline.
struct BandKEY {
  std::int32_t firstRow, lastRow, winding;
  std::uint32_t bufferSize;
  std::int32_t colLeft, colRight;
  std::uint8_t exact;
  bool operator==(const BandKEY&) const = default;
};

BandKEY KeyOfBand(std::int32_t firstRow, std::int32_t lastRow, int winding) {
  return {firstRow, lastRow, winding, g.bufferSize, g.colLeft, g.colRight, g.exact};
}

// Where a band lies, and its rows' layout.
struct BandSHAPE {
  std::int32_t slots, first, end, touchedFirst, touchedLast, touchedEnd;
};

struct KeptBAND {
  std::uint64_t digest = 0;
  std::vector<POINT> points;
  std::vector<std::uint8_t> kinds;
  bool hasKinds = false;
  BandKEY key{};
  // The band: its rows of slots, the end mark and the row counts.
  std::vector<std::uint32_t> words;
  BandSHAPE shape{};
  std::size_t size = 0;  // in words: the band's, the points' and the kinds'
  std::uint64_t lastUse = 0;
  void Drop() {
    std::vector<POINT>().swap(points);
    std::vector<std::uint8_t>().swap(kinds);
    std::vector<std::uint32_t>().swap(words);
    digest = 0;
    size = 0;
  }
};

constexpr std::size_t kKeptBands = 48;
// The words one kept band may take, and all of them together.
constexpr std::size_t kKeptBandWords = std::size_t{1} << 14;
constexpr std::size_t kKeptWords = std::size_t{1} << 18;

struct KeptBANDS {
  std::vector<KeptBAND> bands;
  std::size_t words = 0;
  std::uint64_t uses = 0;
  void Drop() {
    std::vector<KeptBAND>().swap(bands);
    words = 0;
  }
};
KeptBANDS g_kept;

bool HasCurves(const std::uint8_t* kinds, std::int32_t count) {
  if (kinds == nullptr) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t k = Kind(kinds, i);
    if (k == kPtCubic || k == kPtQuad || k == kPtQuadFirst) return true;
  }
  return false;
}

bool KeptFor(const KeptBAND& b, std::uint64_t digest, const BandKEY& key, const POINT* pts,
             const std::uint8_t* kinds, std::int32_t count) {
  return b.digest == digest && b.key == key && b.points.size() == static_cast<std::size_t>(count) &&
         b.hasKinds == (kinds != nullptr) &&
         std::memcmp(b.points.data(), pts, static_cast<std::size_t>(count) * sizeof(POINT)) == 0 &&
         (kinds == nullptr || std::memcmp(b.kinds.data(), kinds, static_cast<std::size_t>(count)) == 0);
}

// Puts the kept band of this conversion into the buffer, as the band walk
// would have left it; false when none is kept.
bool UseKeptBand(std::uint64_t digest, const BandKEY& key, const POINT* pts, const std::uint8_t* kinds,
                 std::int32_t count) {
  for (KeptBAND& b : g_kept.bands) {
    if (!KeptFor(b, digest, key, pts, kinds, count)) continue;
    b.lastUse = ++g_kept.uses;
    std::memcpy(g.buffer, b.words.data(), b.words.size() * 4);
    const BandSHAPE& s = b.shape;
    g.slots = s.slots;
    g.stride = g.slots * 4;
    g.bandFirst = s.first;
    g.bandEnd = s.end;
    g.topLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandFirst) - 1) * 256);
    g.bottomLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandEnd) + 1) * 256);
    g.counts = g.buffer + static_cast<std::size_t>(s.end - s.first) * static_cast<std::size_t>(s.slots) + 1;
    g.touchedFirst = s.touchedFirst;
    g.touchedLast = s.touchedLast;
    g.touchedEnd = s.touchedEnd;
    g.overflow = 0;
    return true;
  }
  return false;
}

// Keeps the band just converted, in place of the one least recently used.
void KeepBand(std::uint64_t digest, const BandKEY& key, const POINT* pts, const std::uint8_t* kinds,
              std::int32_t count) {
  const std::size_t rows = static_cast<std::size_t>(g.bandEnd - g.bandFirst);
  const std::size_t words = rows * static_cast<std::size_t>(g.slots) + 1 + rows;
  const std::size_t size = words + static_cast<std::size_t>(count) * 2 + (kinds ? (static_cast<std::size_t>(count) + 3) / 4 : 0);
  if (size > kKeptBandWords) return;
  KeptBAND* b = &SlotForNewItem(g_kept.bands, kKeptBands);
  g_kept.words -= b->size;
  b->Drop();
  // Past the words kept in all, the least recently used bands give theirs up.
  while (g_kept.words + size > kKeptWords) {
    KeptBAND* oldest = nullptr;
    for (KeptBAND& o : g_kept.bands)
      if (o.size != 0 && (oldest == nullptr || o.lastUse < oldest->lastUse)) oldest = &o;
    if (oldest == nullptr) break;
    g_kept.words -= oldest->size;
    oldest->Drop();
  }
  b->digest = digest;
  b->points.assign(pts, pts + count);
  b->hasKinds = kinds != nullptr;
  if (kinds) b->kinds.assign(kinds, kinds + count);
  b->key = key;
  b->words.assign(g.buffer, g.buffer + words);
  b->shape = {g.slots, g.bandFirst, g.bandEnd, g.touchedFirst, g.touchedLast, g.touchedEnd};
  b->size = size;
  g_kept.words += size;
  b->lastUse = ++g_kept.uses;
}

}  // namespace

void SetupEdge(EdgeSTEP* e, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  i64 dx = static_cast<i64>(x1) - x0, dy = static_cast<i64>(y1) - y0;
  i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  e->yMajor = ady >= adx ? 1 : 0;
  e->xStep = dx >= 0 ? 1 : -1;
  e->yStep = dy >= 0 ? 1 : -1;
  e->col = Round8(x0);
  e->row = Round8(y0);
  e->endCol = Round8(x1);
  e->endRow = Round8(y1);
  i64 M = e->yMajor ? ady : adx, m = e->yMajor ? adx : ady;
  i64 majStart = e->yMajor ? y0 : x0, minStart = e->yMajor ? x0 : y0;
  i64 majRound = static_cast<i64>(e->yMajor ? e->row : e->col) * 256;
  i64 minRound = static_cast<i64>(e->yMajor ? e->col : e->row) * 256;
  int majStep = e->yMajor ? e->yStep : e->xStep;
  int minStep = e->yMajor ? e->xStep : e->yStep;
  i64 d = majStep > 0 ? 256 + (majRound - majStart) : 256 - (majRound - majStart);
  i64 o = minStep > 0 ? (minStart - minRound) - 128 : -(minStart - minRound) - 128;
  __int128 sum = static_cast<__int128>(d) * m + static_cast<__int128>(o) * M;
  i64 err = static_cast<i64>(sum >> 6);
  if ((static_cast<std::uint64_t>(static_cast<i64>(sum)) & 0x7F) != 0) err |= 1;
  e->error = err;
  e->incMajor = 4 * m;
  e->incMinor = 4 * m - 4 * M;
}

bool JumpEdge(EdgeSTEP* e, std::int64_t k) {
  if (k <= 0) return k == 0;
  auto [maj, mnr, majEnd, minEnd, majStep, minStep] = EdgeAXES(e);
  // Must stay strictly before the end in the major direction.
  std::int64_t room = (static_cast<std::int64_t>(majEnd) - maj) * majStep;
  if (k >= room) return false;
  using i128 = __int128;
  const i128 a = e->incMajor;                 // 4m
  const i128 b = e->incMajor - e->incMinor;   // 4M
  // With a negative minor step a tie does not step: test e - 1 >= 0 instead.
  const i128 t = minStep > 0 ? 0 : 1;
  i128 err = static_cast<i128>(e->error) - t;
  i128 steps = k, minor = 0;
  if (b <= 0) return false;
  // Below the steady range: major steps alone until the error reaches a - b.
  if (err < a - b) {
    if (a <= 0) {
      minor = 0;
      err += a * steps;
      steps = 0;
    } else {
      i128 n = (a - b - err + a - 1) / a;
      if (n > steps) n = steps;
      err += a * n;
      steps -= n;
    }
  }
  // Above it: diagonal steps until the error falls below a.
  if (steps > 0 && err >= a) {
    i128 n = a == b ? steps : (err - a) / (b - a) + 1;
    if (n > steps) n = steps;
    err += (a - b) * n;
    minor += n;
    steps -= n;
  }
  if (steps > 0) {
    // Steady range [a - b, a): s(k) = floor((err + a k - a + b) / b).
    i128 num = err + a * steps - a + b;
    i128 s = num >= 0 ? num / b : -((-num + b - 1) / b);
    err += a * steps - b * s;
    minor += s;
  }
  // A jump that wants to pass the minor end would have met the clamp on the
  // way; one that reaches it at most never asked for the step the clamp holds
  // back (a vertical edge, minor end already reached, jumps too).
  std::int64_t minorLeft = (static_cast<std::int64_t>(minEnd) - mnr) * minStep;
  if (minor > minorLeft) return false;
  maj = static_cast<std::int32_t>(maj + majStep * k);
  mnr = static_cast<std::int32_t>(mnr + minStep * static_cast<std::int64_t>(minor));
  e->error = static_cast<std::int64_t>(err + t);
  return true;
}

void SkipEdgeToRow(EdgeSTEP* e, std::int32_t row) {
  if (e->yStep < 0 || static_cast<std::int64_t>(e->row) >= static_cast<std::int64_t>(row) - 1) return;
  if (e->yMajor) {
    JumpEdge(e, static_cast<std::int64_t>(row) - 1 - e->row);
    return;
  }
  // Rows are the minor coordinate: find the longest jump that stays above the row.
  std::int64_t lo = 0, hi = (static_cast<std::int64_t>(e->endCol) - e->col) * e->xStep;
  while (lo < hi) {
    std::int64_t mid = lo + (hi - lo + 1) / 2;
    EdgeSTEP c = *e;
    if (JumpEdge(&c, mid) && c.row < row) lo = mid;
    else hi = mid - 1;
  }
  JumpEdge(e, lo);
}

void SetScanShortcuts(bool on) { g_shortcuts = on; }

void SetScanRowWalk(int mode) { g_rowWalkMode = mode < 0 ? -1 : (mode ? 1 : 0); }

void SetScanColumns(std::int32_t firstCol, std::int32_t lastCol) {
  auto clamp = [](i64 v) { return static_cast<std::int32_t>(std::clamp<i64>(v, INT_MIN, INT_MAX)); };
  // A column c covers 256 c - 128 up to 256 c + 127; one more column of
  // margin on each side.
  g.colLeft = firstCol == INT_MIN ? INT_MIN : clamp((static_cast<i64>(firstCol) - 1) * 256 - 128);
  g.colRight = lastCol == INT_MAX ? INT_MAX : clamp((static_cast<i64>(lastCol) + 1) * 256 + 127);
}

void SetSpanHandlers(int mode) {
  if (mode == 0) {
    g.exact = 1;
    g_move = ScanMoveToExact;
    g_line = ScanLineToExact;
    g_piece = ScanLineToExact;
  } else {
    g.exact = 0;
    g_move = ScanMoveTo;
    g_line = ScanLineTo;
    g_piece = ScanCurvePiece;
  }
}

void SetSpanBuffer(void* buffer, std::uint32_t size) {
  // A buffer handed in is read in place by its owner: it never grows. The
  // grown block (of a conversion this one may be made inside) stays.
  g.buffer = static_cast<std::uint32_t*>(buffer);
  g.bufferSize = size;
  g.ownsRequest = false;
  g.mayGrow = 0;
  g.grownAt = -1;
}

void TakeSpanBuffer() {
  g.request = GradFillINFO{};
  g.request.bytesWanted = 0x100000;
  void* b = g.request.TakeScratch();
  // Blocks follow hand-advanced copies of any length: start on a word boundary.
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(b);
  std::uint32_t pad = static_cast<std::uint32_t>((4 - (at & 3)) & 3);
  std::uint32_t given = b ? g.request.bytesWanted : 0;
  g.buffer = given > pad ? reinterpret_cast<std::uint32_t*>(at + pad) : nullptr;
  g.bufferSize = given > pad ? given - pad : 0;
  g.ownsRequest = true;
  g.mayGrow = 1;
  g.grownAt = -1;
}

void ReleaseSpanBuffer() {
  // A walk's lists stay for the next busy fill, but for more than a busy
  // page needs. (A band continues a walk only for the path it was made from,
  // unchanged, from the row where it left off, so a walk left live is safe.)
  {
    const std::size_t bytes = g_walk.listed.capacity() * sizeof(ListedENTRY) +
                              g_walk.edges.capacity() * sizeof(KeptEDGE) +
                              g_walk.active.capacity() * sizeof(ActiveRUN) +
                              (g_walk.rowStart.capacity() + g_walk.bound.capacity()) * 4;
    if (bytes > (std::size_t{4} << 20)) g_walk.Drop();
  }
  if (g.ownsRequest) ReleaseScratch(g.request.block);
  DropGrownBlock();
  g.ownsRequest = false;
  g.mayGrow = 0;
  g.buffer = nullptr;
  g.bufferSize = 0;
}

std::uint32_t SpanBufferSize() { return g.bufferSize; }

bool ScanAtRest() { return g.buffer == nullptr && g.exact == 0 && g.colLeft == INT_MIN && g.colRight == INT_MAX; }

// Which walk converts a band, and why:
// - the row walk (WalkBand) when the band's rows hold many entries
//   (RowWalkPays): the path is traced once for up to kWalkRows rows, and
//   each row is made from the edges crossing it, kept in order, its listed
//   entries and the counts of the edges beside the columns. Its cost grows
//   with the entries the rows hold, not with their square;
// - the band walk (the loop below) otherwise: the path is traced once for
//   each band and every entry put into its row as it comes, which needs no
//   lists and is quickest where rows hold few entries;
// - the band walk too where the row walk cannot be had: in crossing mode, when
//   its lists would pass kMaxListed entries or kMaxKept edges (a bound on
//   its memory, reached by paths of millions of points), or when a row of it
//   does not fit even a grown buffer.
std::int32_t ScanPolygon(std::int32_t firstRow, std::int32_t lastRow, const POINT* points,
                         const std::uint8_t* kinds, std::int32_t count, int winding) {
  // Nothing converted: an empty band at the first row, so that the band an
  // earlier conversion (or an attempt at a smaller slot count) left behind is
  // never read.
  auto nothing = [&] {
    g.bandFirst = g.bandEnd = g.touchedFirst = g.touchedLast = g.touchedEnd = firstRow;
    return lastRow + 1;
  };
  if (count <= 0 || points == nullptr || lastRow < firstRow) return nothing();
  // A fill converting in the middle of a thin curve (the mask rows of a
  // clipped pixel layer) records its runs in the band; the caller's saved
  // state brings the curve's hook back.
  g.thinRow = nullptr;
  g.slots = count < 4 ? 4 : (count < 9 ? ((count + 1) / 2) * 2 + 4 : 16);
  g.windingRule = winding ? 1 : 0;
  g.runHandler = g.windingRule ? AddRunWinding : AddRunParity;
  g_passes = 0;
  if (g.windingRule) FindOrientation(points, kinds, count);
  else g.orientation = 0;
  if (!g.exact && RowWalkPays(points, kinds, count, firstRow, lastRow)) {
    const bool ready = WalkContinues(firstRow, lastRow, points, kinds, count, winding) ||
                       BuildRowWalk(firstRow, lastRow, points, kinds, count, winding);
    if (ready && WalkBand(firstRow)) {
      g_passes = 1;
      return g.bandEnd;
    }
    g.logRuns = 0;
  }
  // The band walk's band is kept for outlines with curves, and taken again
  // for the same conversion.
  const bool keep = g_shortcuts && g.buffer != nullptr && HasCurves(kinds, count);
  const std::uint64_t digest = keep ? PathDigest(points, kinds, count) : 0;
  const BandKEY key = KeyOfBand(firstRow, lastRow, winding);
  if (keep && UseKeptBand(digest, key, points, kinds, count)) return g.bandEnd;
  while (true) {
    g.stride = g.slots * 4;
    if (g.buffer == nullptr || g.bufferSize < 4) return nothing();
    // Rows of slots, the end mark, then one count word per row.
    std::int64_t h = (static_cast<std::int64_t>(g.bufferSize) - 4) / (g.stride + 4);
    std::int64_t wanted = static_cast<std::int64_t>(lastRow) - firstRow + 1;
    if (h <= 0) {
      // Not one row fits: the buffer grows rather than the rows being lost.
      const std::size_t row = static_cast<std::size_t>(g.slots) + 1;
      if (GrowSpanBuffer(row + 1, static_cast<std::size_t>(wanted) * row + 1))
        h = (static_cast<std::int64_t>(g.bufferSize) - 4) / (g.stride + 4);
    }
    if (h > wanted) h = wanted;
    if (h <= 0) return nothing();
    g.bandFirst = firstRow;
    g.bandEnd = static_cast<std::int32_t>(firstRow + h);
    g.topLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandFirst) - 1) * 256);
    g.bottomLimit = static_cast<std::int32_t>((static_cast<i64>(g.bandEnd) + 1) * 256);
    g.touchedFirst = g.bandEnd;
    g.touchedLast = g.bandFirst;
    std::size_t words = static_cast<std::size_t>(h) * g.slots + 1;
    // Only a row's first count - 1 entries are ever read, so the rows need no
    // clearing: the counts say where each one ends.
    g.buffer[words - 1] = kEmpty;
    g.counts = g.buffer + words;
    for (std::int64_t r = 0; r < h; ++r) g.counts[r] = 1;
    g.overflow = 0;
    ++g_passes;
    TracePath(points, kinds, count);
    if (!g.overflow) break;
    // The pass counted every row's entries: the band is redone once, with
    // the slots its fullest row needs (a shorter band needs no more).
    std::uint32_t most = 0;
    for (std::int64_t r = 0; r < h; ++r) most = std::max(most, g.counts[r] - 1);
    g.slots = static_cast<std::int32_t>(std::min<std::uint32_t>(most, INT_MAX / 8));
  }
  if (g.touchedFirst < g.bandFirst) g.touchedFirst = g.bandFirst;
  std::int32_t end = g.touchedLast + 1;
  if (end > g.bandEnd) end = g.bandEnd;
  g.touchedEnd = end;
  if (keep) KeepBand(digest, key, points, kinds, count);
  return g.bandEnd;
}

namespace {

// Walks one row's entries and calls out(x1, x2) for every span: the winding
// rule's entries, then the even-odd rule's runs.
template <typename Out>
void DecodeWinding(const std::uint32_t* r, int n, Out out) {
  int sum = 0;
  std::int32_t start = 0;
  for (int i = 0; i < n && r[i] != kEmpty; ++i) {
    const std::int32_t x = static_cast<std::int32_t>((r[i] >> 1) - kBias);
    // A span starts where the sum leaves 0 and ends where it comes back.
    if (sum == 0) start = x;
    sum += static_cast<int>(r[i] & 1) * 2 - 1;
    if (sum == 0) out(start, x);
  }
}

template <typename Out>
void DecodeParity(const std::uint32_t* r, int n, Out out) {
  int i = 0;
  while (i < n && r[i] != kEmpty) {
    std::int32_t s1 = static_cast<std::int32_t>((r[i] & 0x7FFFFFFFu) - kBias);
    std::int32_t e1 = s1;
    ++i;
    if (i < n && r[i] != kEmpty && !(r[i] & 0x80000000u)) e1 = static_cast<std::int32_t>(r[i++] - kBias);
    if (i >= n || r[i] == kEmpty) {
      out(s1, e1);
      break;
    }
    std::int32_t s2 = static_cast<std::int32_t>((r[i] & 0x7FFFFFFFu) - kBias);
    std::int32_t e2 = s2;
    ++i;
    if (i < n && r[i] != kEmpty && !(r[i] & 0x80000000u)) e2 = static_cast<std::int32_t>(r[i++] - kBias);
    out(s1, e1 > e2 ? e1 : e2);
  }
}

template <typename Out>
void DecodeRow(const std::uint32_t* r, int n, Out out) {
  if (g.windingRule) DecodeWinding(r, n, out);
  else DecodeParity(r, n, out);
}

}  // namespace

std::int32_t ResolveSpans() {
  for (std::int32_t row = g.bandFirst; row < g.bandEnd; ++row) {
    std::uint32_t* r = RowPtr(row);
    auto* w = reinterpret_cast<std::int32_t*>(r);
    if (row < g.touchedFirst || row >= g.touchedEnd) {
      w[0] = kSpanEnd;
      continue;
    }
    int n = RowCount(row) - 1;
    int at = 0;
    DecodeRow(r, n, [&](std::int32_t a, std::int32_t b) {
      w[at++] = a;
      w[at++] = b;
    });
    if (at < g.slots) w[at] = kSpanEnd;
  }
  return g.slots;
}

void EmitSpans(SpanFn fn, DeviceINFO* device, std::int32_t firstRow, std::int32_t endRow, int op,
               std::uint32_t colour) {
  std::int32_t from = firstRow > g.touchedFirst ? firstRow : g.touchedFirst;
  std::int32_t to = endRow < g.touchedEnd ? endRow : g.touchedEnd;
  if (from >= to) return;
  // The band's words are read once: the span function may touch anything.
  const std::uint32_t* r = RowPtr(from);
  const std::uint32_t* cnt = &RowCount(from);
  const std::size_t slots = static_cast<std::size_t>(g.slots);
  const bool winding = g.windingRule != 0;
  for (std::int32_t row = from; row < to; ++row, r += slots, ++cnt) {
    auto span = [&](std::int32_t a, std::int32_t b) { fn(device, a, b, row, op, colour); };
    if (winding) DecodeWinding(r, *cnt - 1, span);
    else DecodeParity(r, *cnt - 1, span);
  }
}

std::int32_t* ScanBandRows() { return reinterpret_cast<std::int32_t*>(g.buffer); }
std::int32_t BandFirstRow() { return g.bandFirst; }
std::int32_t BandEndRow() { return g.bandEnd; }
std::int32_t ScanSlotsPerRow() { return g.slots; }
std::uint64_t ScanOrderWork(bool clear) {
  const std::uint64_t work = g_orderWork;
  if (clear) g_orderWork = 0;
  return work;
}

std::int32_t ScanPassesOfLastBand() { return g_passes; }

void SplitCubicThirds(std::int32_t* out, std::int32_t p0, std::int32_t p1, std::int32_t p2,
                      std::int32_t p3) {
  auto div = [](i64 n, i64 d) {
    // nearest, halves upward
    i64 q = 2 * n + d;
    i64 dd = 2 * d;
    i64 r = q / dd;
    if ((q % dd) != 0 && q < 0) --r;
    return static_cast<std::int32_t>(r);
  };
  i64 a = p0, b = p1, c = p2, d = p3;
  out[0] = p0;
  out[1] = div(2 * a + b, 3);
  out[2] = div(4 * a + 4 * b + c, 9);
  out[3] = div(8 * a + 12 * b + 6 * c + d, 27);
  out[4] = div(4 * a + 12 * b + 9 * c + 2 * d, 27);
  out[5] = div(2 * a + 9 * b + 12 * c + 4 * d, 27);
  out[6] = div(a + 6 * b + 12 * c + 8 * d, 27);
  out[7] = div(b + 4 * c + 4 * d, 9);
  out[8] = div(c + 2 * d, 3);
  out[9] = p3;
}

void GetPathBounds(const POINT* points, const std::uint8_t* kinds, std::int32_t count) {
  if (count <= 0) {
    g.bounds = {0, 0, 0, 0};
    return;
  }
  PathBOUNDS b{points[0].x, points[0].x, points[0].y, points[0].y};
  auto widen = [&](std::int32_t x, std::int32_t y) {
    if (x < b.minX) b.minX = x;
    if (x > b.maxX) b.maxX = x;
    if (y < b.minY) b.minY = y;
    if (y > b.maxY) b.maxY = y;
  };
  for (std::int32_t i = 1; i < count; ++i) {
    if (kinds && (kinds[i] & 0x0E) == kPtCubic && i + 2 < count) {
      std::int32_t tx[10], ty[10];
      SplitCubicThirds(tx, points[i - 1].x, points[i].x, points[i + 1].x, points[i + 2].x);
      SplitCubicThirds(ty, points[i - 1].y, points[i].y, points[i + 1].y, points[i + 2].y);
      for (int k = 1; k < 10; ++k) widen(tx[k], ty[k]);
      i += 2;
    } else {
      widen(points[i].x, points[i].y);
    }
  }
  g.bounds = b;
}

PathBOUNDS ScanPathBounds() { return g.bounds; }

void SaveScanState(ScanSAVE* save) {
  static_assert(std::is_trivially_copyable_v<GradFillINFO>);
  std::memcpy(save->bytes, static_cast<const void*>(&g), sizeof g);
  std::memcpy(save->bytes + sizeof g, &g_move, sizeof g_move);
  std::memcpy(save->bytes + sizeof g + sizeof g_move, &g_line, sizeof g_line);
  std::memcpy(save->bytes + sizeof g + 2 * sizeof g_move, &g_piece, sizeof g_piece);
}

void RestoreScanState(const ScanSAVE* save) {
  std::memcpy(static_cast<void*>(&g), save->bytes, sizeof g);
  std::memcpy(&g_move, save->bytes + sizeof g, sizeof g_move);
  std::memcpy(&g_line, save->bytes + sizeof g + sizeof g_move, sizeof g_line);
  std::memcpy(&g_piece, save->bytes + sizeof g + 2 * sizeof g_move, sizeof g_piece);
}

void SetScanRows(std::int32_t topRow, std::int32_t bottomRow) {
  g.topLimit = static_cast<std::int32_t>((static_cast<i64>(topRow & 0xFFFFFF) - 1) * 256);
  g.bottomLimit = static_cast<std::int32_t>((static_cast<i64>(bottomRow) + 1) * 256);
}

void BeginThinTrace(std::int32_t x, std::int32_t y, ThinRowFn rowChange) {
  // The thin tracer needs pixel runs, whatever mode the fills left selected.
  g.thinSavedMode = g.exact ? 0 : 1;
  SetSpanHandlers(1);
  g.thinRow = rowChange;
  g.straddle = 0;
  ScanMoveTo(x, y);
}

void ThinQuadTo(std::int32_t cx, std::int32_t cy, std::int32_t ex, std::int32_t ey) { ScanQuadTo(cx, cy, ex, ey); }

void ThinCubicTo(std::int32_t c1x, std::int32_t c1y, std::int32_t c2x, std::int32_t c2y, std::int32_t ex,
                 std::int32_t ey) {
  ScanCubicTo(c1x, c1y, c2x, c2y, ex, ey);
}

void EndThinTrace() {
  if (g.curvePending) FinishCurvePoint();
  if (g.thinRow != nullptr) g.thinRow(g.runLo, g.runHi, g.penRow);
  g.thinRow = nullptr;
  SetSpanHandlers(g.thinSavedMode);
}

void ResetScanState() {
  g_walk.Drop();
  g_kept.Drop();
  g_rowWalkMode = -1;
  if (g.ownsRequest) ReleaseScratch(g.request.block);
  std::vector<std::vector<std::uint32_t>>().swap(g_grown);
  g = ScanSTATE{};
  SetSpanHandlers(1);
}
