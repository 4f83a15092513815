// The transition table: 88 rows (ids 0-87, the last only ends the table),
// the map from transition id to row, the grid parameters of the builders,
// the cell orders made at start-up and the caches builders keep between
// calls. The builders themselves are in RegionBuilders*.cpp (kind 1),
// CellBuilders.cpp (kind 2) and PieceLists.cpp (kind 3).
#pragma once

#include <cstdint>

#include "platform/win32/Types.h"

struct PieceLIST;

// Kinds of transitions: what the painters ask of a transition's builder.
enum : int {
  TRK_END = 0,       // the row that ends the table
  TRK_NONE = 0xFF,   // drawn whole at once
  TRK_REGION = 1,    // a clip region inside which the picture shows
  TRK_PIECES = 2,    // pieces handed to a callback
  TRK_PIECE_LIST = 3,
};

constexpr int kTransitionRows = 88;
constexpr int kLastTransitionId = 86;

// Builders of each kind, for step t of total n inside the rectangle.
// Kind 1: the region in client coordinates in which the picture shows, or
// null for the whole rectangle; the caller deletes it.
using RegionBUILDER = HRGN (*)(int t, int n, const RECT& rect, int parameter);
// Kind 2: hands every area of the picture to show to the callback, in client
// coordinates.
using PieceCALLBACK = void (*)(int x, int y, int w, int h);
using PieceBUILDER = void (*)(int t, int n, const RECT& rect, int parameter, PieceCALLBACK piece);
// Kind 3: a list of pieces the caller frees with FreePieceList.
using PieceListBUILDER = PieceLIST* (*)(int t, int n, const RECT& rect, int parameter);

struct TransitionROW {
  std::uint32_t id;
  std::uint32_t kind;  // only the low byte counts
  RegionBUILDER region;
  PieceBUILDER pieces;
  PieceListBUILDER pieceList;
  const char* showName;  // GBK texts, never displayed by the player
  const char* hideName;
};

// The static table in row order.
const TransitionROW* TransitionTable();
// The row of a transition id. An id outside 0-86 (and 87, the end row)
// is taken as id 0: drawn at once, never reaching a builder.
const TransitionROW& TransitionRowOf(int id);
// The row index of an id through the id map, -1 for ids outside 0-87.
int TransitionRowIndex(int id);
// The low byte of the row's kind for the id (TRK_NONE for id 0 and for ids
// taken as id 0).
int TransitionKindOf(int id);

// Grid parameters: the builder parameter 0-9 (others are held to that range)
// picks a grid size, a column count or a page-turn divisor.
int GridSizeOf(int parameter);
int ColumnCountOf(int parameter);
int TurnDivisorOf(int parameter);
constexpr int kGridSizes = 10;
extern const int kGridSizeTable[kGridSizes];

// The transitions' random numbers: 0 to 32767 from a seeded generator.
int TransitionRand();
void SeedTransitionRand(std::uint32_t seed);
// A random number in [0, a) strongly biased towards 0; 0 when a <= 0.
int BiasedRandom(int a);
// The length of the diagonal of an s x s grid that holds cell number j when
// the cells are counted diagonal by diagonal.
int DiagonalLength(int j, int s);
// Cell (x, y) of cell number g counted diagonal by diagonal from the
// top-left corner of an s x s grid.
POINT DiagonalCell(int g, int s);

// The three cell orders of each grid size (made by InitTransitionOrders).
enum : int { ORDER_RANDOM = 0, ORDER_COMET = 1, ORDER_DIAGONAL = 2 };
// The order of the kind for grid size s (one of the ten sizes), s * s cell
// numbers; null before InitTransitionOrders or for another size.
const std::uint16_t* CellOrder(int kind, int s);
// Makes the cell orders of the ten grid sizes; FreeTransitionOrders frees
// them and every cache of the builders.
void InitTransitionOrders();
void FreeTransitionOrders();
// The slots of the set-up kept by transition id (0-87; other ids are held to
// that range): one region and one piece list per id, deleted when the
// orders are freed. The spiral keeps its accumulated region in the region
// slot of its id; nothing fills the piece-list slots.
HRGN& TransitionRegionSlot(int id);
PieceLIST*& TransitionPieceListSlot(int id);
// Forgets every per-rectangle cache of the builders (they are rebuilt on the
// next call) and seeds the generator again (tests).
void ResetTransitionCaches();
