// The builder families of the transition table and the arithmetic they
// share. A family takes the transition id and serves the ids that differ
// only by a direction or a mirror; the table reaches each id through the
// adaptors below.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "player/transitions/PieceList.h"
#include "player/transitions/TransitionTable.h"

// ---- arithmetic: every product is taken in 64 bits and a division by zero
// gives 0, so thin rectangles and long durations neither trap nor wrap.
inline std::int64_t Quot(std::int64_t a, std::int64_t b) { return b ? a / b : 0; }
// a * b / c, left to right as written.
inline std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) { return Quot(a * b, c); }
inline int ToInt(std::int64_t v) {
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}
inline int ToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(v < INT_MIN ? static_cast<double>(INT_MIN) : v > INT_MAX ? static_cast<double>(INT_MAX) : v);
}

// The rectangle of a call in the builders' notation.
struct TransitionBOX {
  explicit TransitionBOX(const RECT& r)
      : L(r.left), T(r.top), R(r.right), B(r.bottom), W(R - L), H(B - T), cx((L + R) / 2), cy((T + B) / 2) {}
  std::int64_t L, T, R, B, W, H, cx, cy;
  bool Empty() const { return W <= 0 || H <= 0; }
};

// ---- regions
HRGN EmptyRegion();
HRGN RectRegion(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
struct PointLIST {
  std::vector<POINT> points;
  void Add(std::int64_t x, std::int64_t y) { points.push_back(POINT{ToInt(x), ToInt(y)}); }
  // Every x becomes L + R - x (left-right) and every y T + B - y.
  void Mirror(const TransitionBOX& box, bool leftRight, bool topBottom);
};
// A polygon region, WINDING unless told; fewer than three points is empty.
HRGN PolygonRegion(const PointLIST& polygon, int fillMode = 2);
// into |= add; add is deleted. A null into takes add over.
void UniteRegion(HRGN& into, HRGN add);
// The rectangle's region minus the given one (deleted).
HRGN RectMinus(const TransitionBOX& box, HRGN cut);

// ---- kind 1 families: (id, t, n, rectangle) -> region or null
HRGN WholeRegion(int id, int t, int n, const RECT& r);
HRGN WipeRegion(int id, int t, int n, const RECT& r);
HRGN EllipseRegion(int id, int t, int n, const RECT& r);
HRGN FanRegion(int id, int t, int n, const RECT& r);
HRGN DoubleFanRegion(int id, int t, int n, const RECT& r);
HRGN SweepRegion(int id, int t, int n, const RECT& r);
HRGN CrackRegion(int id, int t, int n, const RECT& r);
HRGN SpiralRegion(int id, int t, int n, const RECT& r);
// The second spiral builder: unmirrored, with its own rectangle, angle and
// accumulated region; no row of the table names it.
HRGN PlainSpiralRegion(int t, int n, const RECT& r, int parameter);
HRGN WindmillRegion(int id, int t, int n, const RECT& r);
HRGN BladesRegion(int id, int t, int n, const RECT& r);
HRGN StarRegion(int id, int t, int n, const RECT& r);
HRGN CrossRegion(int id, int t, int n, const RECT& r);
HRGN DiamondRegion(int id, int t, int n, const RECT& r);
HRGN DiamondsRegion(int id, int t, int n, const RECT& r);
HRGN ArchRegion(int id, int t, int n, const RECT& r);
HRGN PeakRegion(int id, int t, int n, const RECT& r);
HRGN GlassRegion(int id, int t, int n, const RECT& r);
// Caches of the region families, dropped by ResetTransitionCaches.
void ResetRegionCaches();
void ResetShapeCaches();  // the crack points and the star's scale

// ---- kind 2 families: (id, t, n, rectangle, parameter, callback)
void BarCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void RowCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void ColumnCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void BlindCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void BrickCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void RandomCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void StripCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void CometCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);
void DiagonalCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece);

// ---- kind 3 families: (id, t, n, rectangle, parameter) -> piece list
PieceLIST* SqueezePieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* SlidePieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* ZoomPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* CornerCopyPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* QuarterPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* DoorPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* PageTurnPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* CornerTurnPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* SpiralBlockPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* SweepBlockPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* FlyingBlockPieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* ShakePieces(int id, int t, int n, const RECT& r, int p);
PieceLIST* CardPieces(int id, int t, int n, const RECT& r, int p);
// The card-flip order, dropped by ResetTransitionCaches.
void ResetPieceCaches();

// Adaptors from a family to the builder of one id.
template <HRGN (*F)(int, int, int, const RECT&), int ID>
HRGN Region(int t, int n, const RECT& r, int) {
  return F(ID, t, n, r);
}
template <void (*F)(int, int, int, const RECT&, int, PieceCALLBACK), int ID>
void Cells(int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  F(ID, t, n, r, p, piece);
}
template <PieceLIST* (*F)(int, int, int, const RECT&, int), int ID>
PieceLIST* Pieces(int t, int n, const RECT& r, int p) {
  return F(ID, t, n, r, p);
}
