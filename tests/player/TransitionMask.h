// What a transition shows at one step, as a mask over its rectangle: a
// pixel is set when some part of the new picture is drawn there. Regions are
// read pixel by pixel, callback pieces and piece lists as the rectangles the
// painter would fill (a piece clipped to its region).
#pragma once

#include <algorithm>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "player/transitions/PieceList.h"
#include "player/transitions/TransitionTable.h"

namespace qztest {

struct TransitionMASK {
  RECT rect{};
  std::vector<char> bits;
  int W() const { return rect.right - rect.left; }
  int H() const { return rect.bottom - rect.top; }
  bool At(int x, int y) const { return bits[static_cast<size_t>((y - rect.top) * W() + (x - rect.left))] != 0; }
  int Area() const { return static_cast<int>(std::count(bits.begin(), bits.end(), 1)); }
  void Fill(int l, int t, int r, int b, HRGN clip) {
    l = std::max(l, static_cast<int>(rect.left));
    t = std::max(t, static_cast<int>(rect.top));
    r = std::min(r, static_cast<int>(rect.right));
    b = std::min(b, static_cast<int>(rect.bottom));
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (!clip || PtInRegion(clip, x, y)) bits[static_cast<size_t>((y - rect.top) * W() + (x - rect.left))] = 1;
  }
};

inline TransitionMASK* g_collecting = nullptr;

inline void CollectPiece(int x, int y, int w, int h) {
  if (g_collecting) g_collecting->Fill(x, y, x + w, y + h, nullptr);
}

// The mask of the transition id at step t of n (t >= n or kind none: whole).
inline TransitionMASK MaskOf(int id, int t, int n, const RECT& r, int parameter = 0) {
  TransitionMASK m;
  m.rect = r;
  m.bits.assign(static_cast<size_t>(std::max(0, m.W()) * std::max(0, m.H())), 0);
  const TransitionROW& row = TransitionRowOf(id);
  int kind = static_cast<int>(row.kind & 0xFF);
  if (kind == TRK_NONE || t >= n) {
    m.Fill(r.left, r.top, r.right, r.bottom, nullptr);
  } else if (kind == TRK_REGION) {
    HRGN region = row.region(t, n, r, parameter);
    m.Fill(r.left, r.top, r.right, r.bottom, region);
    if (region) DeleteObject(region);
  } else if (kind == TRK_PIECES) {
    g_collecting = &m;
    row.pieces(t, n, r, parameter, &CollectPiece);
    g_collecting = nullptr;
  } else if (kind == TRK_PIECE_LIST) {
    PieceLIST* list = row.pieceList(t, n, r, parameter);
    for (const TransitionPIECE& piece : list->pieces) {
      ResolvedPIECE p = ResolvePiece(piece, r);
      int x1 = std::min(p.x, p.x + p.w), x2 = std::max(p.x, p.x + p.w);
      int y1 = std::min(p.y, p.y + p.h), y2 = std::max(p.y, p.y + p.h);
      m.Fill(x1, y1, x2, y2, p.region);
    }
    FreePieceList(list);
  }
  return m;
}

// Pixels where a and b (mirrored left-right and/or top-bottom) differ.
inline int MirrorDifference(const TransitionMASK& a, const TransitionMASK& b, bool leftRight, bool topBottom) {
  int differ = 0;
  for (int y = a.rect.top; y < a.rect.bottom; ++y)
    for (int x = a.rect.left; x < a.rect.right; ++x) {
      int mx = leftRight ? a.rect.left + a.rect.right - 1 - x : x;
      int my = topBottom ? a.rect.top + a.rect.bottom - 1 - y : y;
      differ += a.At(x, y) != b.At(mx, my);
    }
  return differ;
}

inline int Difference(const TransitionMASK& a, const TransitionMASK& b) { return MirrorDifference(a, b, false, false); }

}  // namespace qztest
