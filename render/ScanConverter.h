// The scan converter: a path in 24.8 device coordinates becomes horizontal
// spans, band by band. One global machine; a caller that must convert another
// path in the middle of a conversion saves and restores the whole state.
//
// Point kinds (bits 0x0E): 6 starts a figure, 2 a line to the point, 4 a cubic
// point (two controls and the end follow an on-curve point), 8 a quadratic
// spline point (in a run every point but the last is a control point and
// consecutive controls imply an on-curve point midway), 10 the first point of
// a quadratic run. Without a kind list every point after the first is a line.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/win32/Types.h"
#include "render/DeviceContext.h"

constexpr std::uint8_t kPtStart = 6;
constexpr std::uint8_t kPtLine = 2;
constexpr std::uint8_t kPtCubic = 4;
constexpr std::uint8_t kPtQuad = 8;
constexpr std::uint8_t kPtQuadFirst = 10;

constexpr std::int32_t kSpanEnd = INT_MAX;

// The stepping record of one straight edge (Bresenham in 24.8).
struct EdgeSTEP {
  std::uint8_t yMajor = 0;
  std::int32_t col = 0, row = 0;   // current pixel (starts at the start pixel)
  std::int32_t xStep = 1, yStep = 1;
  std::int32_t endCol = 0, endRow = 0;
  std::int64_t error = 0;
  std::int64_t incMinor = 0;   // added when the minor coordinate steps
  std::int64_t incMajor = 0;   // added when it does not
};

void SetupEdge(EdgeSTEP* e, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
// One major step; answers false when the edge had already reached its end pixel.
// An edge's coordinates by role: the major one, which steps every time, and
// the minor one.
struct EdgeAXES {
  std::int32_t& maj;
  std::int32_t& mnr;
  std::int32_t majEnd, minEnd;
  int majStep, minStep;
  explicit EdgeAXES(EdgeSTEP* e)
      : maj(e->yMajor ? e->row : e->col),
        mnr(e->yMajor ? e->col : e->row),
        majEnd(e->yMajor ? e->endRow : e->endCol),
        minEnd(e->yMajor ? e->endCol : e->endRow),
        majStep(e->yMajor ? e->yStep : e->xStep),
        minStep(e->yMajor ? e->xStep : e->yStep) {}
};

inline bool StepEdge(EdgeSTEP* e) {
  auto [maj, mnr, majEnd, minEnd, majStep, minStep] = EdgeAXES(e);
  if (maj == majEnd) {
    // The walk never passes the end pixel: a minor coordinate still short of it steps alone.
    if (mnr == minEnd) return false;
    mnr += minStep;
    return true;
  }
  // A line exactly on a pixel boundary belongs to the pixel to its right (below),
  // whichever way the edge runs, so a reversed outline covers the same pixels.
  bool stepMinor = minStep > 0 ? e->error >= 0 : e->error > 0;
  if (stepMinor && mnr != minEnd) {
    mnr += minStep;
    e->error += e->incMinor;
  } else {
    e->error += e->incMajor;
  }
  maj += majStep;
  return true;
}
// Advances by k major steps at once, exactly as k calls of StepEdge would,
// when that stays clear of the end pixel; answers false (nothing changed)
// otherwise. Edges far outside a band cost no walk through it.
bool JumpEdge(EdgeSTEP* e, std::int64_t k);
// For an edge running down: jumps as far as it can while staying above row.
void SkipEdgeToRow(EdgeSTEP* e, std::int32_t row);

// Saved state of the machine; its layout is private to the converter.
struct ScanSAVE {
  alignas(8) std::uint8_t bytes[320];
};

void SetSpanHandlers(int mode);  // 1 fill (the default), 0 crossing mode
// Test entry: the fill mode's shortcuts (shallow edges walked a row's run at
// a time, the rows between an edge's ends stepped and stored by a tight
// loop, the parts of a curve piece whose pixels are known taken without
// halving them, the band of an outline with curves converted again for the
// same rows taken from the last few kept), on unless turned off, which must
// give exactly the plain walk's rows.
void SetScanShortcuts(bool on);
// Test entry: how a fill's rows are gathered. A path crossing its rows many
// times is traced once for many rows, the rows between its edges' ends then
// made row after row from the edges crossing them (mode -1, the default,
// chooses by the crossings; 1 always, 0 never: one trace per band, each
// entry put into its row as it comes). Both give the same rows.
void SetScanRowWalk(int mode);
// The columns whose pixels can reach the device (INT_MIN, INT_MAX: all, the
// default). The straight steps of a flattened curve are walked pixel by pixel
// only near these columns; beside them each is walked as a line, which enters
// and leaves the same rows the same way, so the spans within the columns stay
// the same.
void SetScanColumns(std::int32_t firstCol, std::int32_t lastCol);
void SetSpanBuffer(void* buffer, std::uint32_t size);
void TakeSpanBuffer();
void ReleaseSpanBuffer();
std::uint32_t SpanBufferSize();
// True while no conversion holds a buffer and the fill mode is selected with
// every column walked pixel by pixel: what a conversion started now gives
// depends on its path, rows and buffer alone.
bool ScanAtRest();

// Converts the rows of one band starting at firstRow (never beyond lastRow);
// answers the row at which the next band starts.
std::int32_t ScanPolygon(std::int32_t firstRow, std::int32_t lastRow, const POINT* points,
                         const std::uint8_t* kinds, std::int32_t count, int winding);
// Rewrites the band in place as rows of (x1, x2) pairs ended by kSpanEnd;
// answers the row stride in words.
std::int32_t ResolveSpans();
using SpanFn = void (*)(DeviceINFO*, std::int32_t x1, std::int32_t x2, std::int32_t row, int op,
                        std::uint32_t colour);
void EmitSpans(SpanFn fn, DeviceINFO* device, std::int32_t firstRow, std::int32_t endRow, int op,
               std::uint32_t colour);

// The band just converted (rows of ResolveSpans output start at BandFirstRow).
std::int32_t* ScanBandRows();
std::int32_t BandFirstRow();
std::int32_t BandEndRow();
std::int32_t ScanSlotsPerRow();
// Test entry: how many times the last band was traced (a second pass when a
// row overflowed its first slots; none when it was a kept band).
std::int32_t ScanPassesOfLastBand();
// Test entry: the runs the row walk has moved or sorted putting its rows'
// edges back in order since the count was last cleared (with clear).
std::uint64_t ScanOrderWork(bool clear);

struct PathBOUNDS {
  std::int32_t minX, maxX, minY, maxY;
};
void GetPathBounds(const POINT* points, const std::uint8_t* kinds, std::int32_t count);
PathBOUNDS ScanPathBounds();

// One coordinate of a cubic cut into thirds: p0, then control, control, end of
// each piece (10 values), rounded to the nearest.
void SplitCubicThirds(std::int32_t* out, std::int32_t p0, std::int32_t p1, std::int32_t p2,
                      std::int32_t p3);

void SaveScanState(ScanSAVE* save);
void RestoreScanState(const ScanSAVE* save);
// Band limits alone, for thin strokes.
void SetScanRows(std::int32_t topRow, std::int32_t bottomRow);

// Thin curves: the curve tracer with each finished row's run (columns lo to
// hi of the pen's row) handed to rowChange instead of the band. Begin moves
// the pen to the start in fill mode; End settles the last curve point and
// hands over the last row's run. Never while a fill is converting.
using ThinRowFn = void (*)(std::int32_t lo, std::int32_t hi, std::int32_t row);
void BeginThinTrace(std::int32_t x, std::int32_t y, ThinRowFn rowChange);
void ThinQuadTo(std::int32_t cx, std::int32_t cy, std::int32_t ex, std::int32_t ey);
void ThinCubicTo(std::int32_t c1x, std::int32_t c1y, std::int32_t c2x, std::int32_t c2y, std::int32_t ex,
                 std::int32_t ey);
void EndThinTrace();

// Test entry: back to fill mode, no buffer.
void ResetScanState();
