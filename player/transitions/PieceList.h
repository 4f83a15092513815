// Piece lists: what the builders of kind 3 hand the painters. Each piece is
// copied in order from the picture's source rectangle (origin at the
// transition rectangle's top-left) to a destination in client coordinates,
// stretched when the sizes differ, mirrored when a width or height is
// negative, and clipped to the piece's region when it has one.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/win32/Types.h"

// Destination x and y holding this value mean the rectangle's left or top.
constexpr std::int32_t kPieceAtRect = INT_MAX;
// A width or height holding this value means the rectangle's.
constexpr std::int32_t kPieceRectSize = INT_MIN;

struct TransitionPIECE {
  HRGN region = nullptr;  // clip region in client coordinates, or none
  std::int32_t x = kPieceAtRect;
  std::int32_t y = kPieceAtRect;
  std::int32_t w = kPieceRectSize;
  std::int32_t h = kPieceRectSize;
  std::int32_t sx = 0;
  std::int32_t sy = 0;
  std::int32_t sw = kPieceRectSize;
  std::int32_t sh = kPieceRectSize;
};

struct PieceLIST {
  std::vector<TransitionPIECE> pieces;
  int Count() const { return static_cast<int>(pieces.size()); }
};

// A list of count default pieces (each one the whole picture).
PieceLIST* NewPieceList(int count);
// Deletes every piece's region, then the list; null is ignored.
void FreePieceList(PieceLIST* list);
// A new list with the same count, destinations and copies of the regions;
// the sources keep their defaults.
PieceLIST* CopyPieceList(const PieceLIST* list);

// A piece with its defaults resolved against the rectangle.
struct ResolvedPIECE {
  HRGN region;
  int x, y, w, h, sx, sy, sw, sh;
};
ResolvedPIECE ResolvePiece(const TransitionPIECE& piece, const RECT& rect);
