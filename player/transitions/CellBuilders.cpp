// The builders of kind 2: they hand the painter one rectangle of the picture
// after another (client coordinates: x, y, width, height).
#include <algorithm>

#include "player/transitions/TransitionBuilders.h"

namespace {

void Call(PieceCALLBACK piece, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  piece(ToInt(x), ToInt(y), ToInt(w), ToInt(h));
}

void Whole(const TransitionBOX& b, PieceCALLBACK piece) { Call(piece, b.L, b.T, b.W, b.H); }

// Cell (col, row) of an s x s grid over the rectangle.
void CallCell(const TransitionBOX& b, int s, std::int64_t col, std::int64_t row, PieceCALLBACK piece) {
  // The size is the distance to the next cell's edge, found with the same formula, so neighbours
  // share an edge exactly; a fixed width of W / s would leave gaps when W is no multiple of s.
  std::int64_t x = b.L + MulDiv(col, b.W, s), y = b.T + MulDiv(row, b.H, s);
  Call(piece, x, y, b.L + MulDiv(col + 1, b.W, s) - x, b.T + MulDiv(row + 1, b.H, s) - y);
}

const std::uint16_t* OrderOf(int kind, int s) {
  const std::uint16_t* order = CellOrder(kind, s);
  if (!order) {
    InitTransitionOrders();
    order = CellOrder(kind, s);
  }
  return order;
}

// The cells shown at step t of n: the first t * s * s / n of the order.
std::int64_t CellsShown(int t, int n, int s) {
  return std::clamp<std::int64_t>(MulDiv(t, static_cast<std::int64_t>(s) * s, n), 0,
                                  static_cast<std::int64_t>(s) * s);
}

// The cells of an order shown at step t: none at the start, the whole
// rectangle at the end, else the first cells of the order, each turned into
// a (column, row) by cellOf.
template <typename F>
void ShowOrderedCells(int orderKind, int t, int n, const RECT& r, int p, PieceCALLBACK piece, F cellOf) {
  if (t <= 0) return;
  TransitionBOX b(r);
  if (t >= n) return Whole(b, piece);
  int s = GridSizeOf(p);
  const std::uint16_t* order = OrderOf(orderKind, s);
  std::int64_t k = CellsShown(t, n, s);
  // Each step hands over the order again from its first entry, so nothing has to be remembered
  // between steps.
  for (std::int64_t i = 0; i < k; ++i) {
    POINT c = cellOf(order[i], s);
    CallCell(b, s, c.x, c.y, piece);
  }
}

}  // namespace

void BarCells(int, int t, int n, const RECT& r, int, PieceCALLBACK piece) {
  if (t <= 0) return;
  TransitionBOX b(r);
  if (t >= n) Whole(b, piece);
  // Half the thickness of the vertical bar: W = 400, t = 5, n = 20 gives 2000 / 40 = 50, a bar 100
  // wide.
  std::int64_t wh = Quot(t * b.W, 2 * static_cast<std::int64_t>(n));
  std::int64_t hh = Quot(t * b.H, 2 * static_cast<std::int64_t>(n));
  if (wh < 2) wh = 1;
  if (hh < 2) hh = 1;
  Call(piece, b.cx - wh, b.T, 2 * wh, b.cy - hh - b.T);
  Call(piece, b.L, b.cy - hh, b.W, 2 * hh);
  Call(piece, b.cx - wh, b.cy + hh, 2 * wh, b.B - b.cy - hh);
}

void RowCells(int, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  TransitionBOX b(r);
  int s = GridSizeOf(p);
  // g counts pixels as if the s rows lay end to end. W = 100, s = 8, t = 5, n = 16: g = 250, so h
  // = 2 rows are full and the third shows 50 pixels.
  std::int64_t g = MulDiv(t, b.W * s, n), h = Quot(g, b.W);
  Call(piece, b.L, b.T, b.W, h * b.H / s);
  // One pixel more than H / s, because the truncated row edges can lie that much further apart.
  Call(piece, b.L, b.T + h * b.H / s, g - b.W * h, b.H / s + 1);
}

void ColumnCells(int, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  TransitionBOX b(r);
  int s = GridSizeOf(p);
  std::int64_t g = MulDiv(t, s * b.H, n), h = Quot(g, b.H);
  Call(piece, b.L, b.T, h * b.W / s, b.H);
  Call(piece, b.L + h * b.W / s, b.T, b.W / s + 1, g - b.H * h);
}

void BlindCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  TransitionBOX b(r);
  int s = GridSizeOf(p);
  bool vertical = id == 31;
  std::int64_t side = vertical ? b.W : b.H;
  std::int64_t slat = side / s;
  if (slat <= 0) return;  // narrower than the grid: shown whole at the end
  // Rounded up so that the pixels left over by side / s get a slat too: side = 103, s = 10 gives
  // slats of 10 and a count of 11.
  std::int64_t count = (side + slat - 1) / slat;
  std::int64_t f = MulDiv(t, slat, n);
  if (f <= 0) return;
  for (std::int64_t i = 0; i < count; ++i) {
    if (vertical) {
      Call(piece, b.L + slat * i, b.T, f, b.H);
    } else {
      Call(piece, b.L, b.T + slat * i, b.W, f);
    }
  }
}

void BrickCells(int, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  if (t <= 0) return;
  TransitionBOX b(r);
  if (t >= n) return Whole(b, piece);
  int s = GridSizeOf(p);
  int cols = (s + 1) / 2 * 2;
  int rows = (s / 2 + 1) / 2 * 2;
  std::int64_t half = b.H / rows / 2;
  std::int64_t band = ((MulDiv(t, b.H, n) + rows - 1) * 3 / rows) / 2;
  // One row more than fits: odd columns sit half a brick lower, and the extra row fills the half
  // left open at their top.
  for (int i = 0; i <= rows; ++i) {
    for (int j = 0; j < cols; ++j) {
      std::int64_t x1 = b.L + MulDiv(b.W, j, cols), x2 = b.L + MulDiv(b.W, j + 1, cols);
      std::int64_t bottom = b.B - MulDiv(b.H, i, rows) + (j % 2 ? half : 0);
      Call(piece, x1, bottom - band, x2 - x1, band);
    }
  }
}

void RandomCells(int, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  // Entries number the cells row by row: 23 on a grid of 10 is column 3, row 2.
  ShowOrderedCells(ORDER_RANDOM, t, n, r, p, piece, [](int g, int s) { return POINT{g % s, g / s}; });
}

void StripCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  TransitionBOX b(r);
  int s = GridSizeOf(p);
  bool across = id == 35;
  std::int64_t g = MulDiv(t, across ? b.W : b.H, n);
  if (g <= 0) return;
  for (int i = 0; i < s; ++i) {
    if (across) {
      std::int64_t y1 = b.T + MulDiv(i, b.H, s), y2 = b.T + MulDiv(i + 1, b.H, s);
      // Odd strips open from the left edge and even ones from the right, so neighbours run towards
      // each other.
      Call(piece, i % 2 ? b.L : b.R - g, y1, g, y2 - y1);
    } else {
      std::int64_t x1 = b.L + MulDiv(i, b.W, s), x2 = b.L + MulDiv(i + 1, b.W, s);
      Call(piece, x1, i % 2 ? b.T : b.B - g, x2 - x1, g);
    }
  }
}

void CometCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  // Comet cells are numbered by their leading index.
  ShowOrderedCells(ORDER_COMET, t, n, r, p, piece, [id](int g, int s) {
    // One order serves four directions: with s = 10, entry 37 has lead 3 and cross 7, which is
    // cell (3, 7) for id 37 and (6, 7) for id 38.
    int lead = g / s, cross = g % s;
    switch (id) {
      case 37: return POINT{lead, cross};
      case 38: return POINT{s - 1 - lead, cross};
      case 39: return POINT{cross, lead};
      default: return POINT{cross, s - 1 - lead};
    }
  });
}

void DiagonalCells(int id, int t, int n, const RECT& r, int p, PieceCALLBACK piece) {
  ShowOrderedCells(ORDER_DIAGONAL, t, n, r, p, piece, [id](int g, int s) {
    POINT c = DiagonalCell(g, s);
    // Flipping a coordinate as s - 1 - c keeps it in 0 to s - 1; id 42 flips both, 43 rows only,
    // 44 columns only.
    if (id == 42 || id == 44) c.x = s - 1 - c.x;
    if (id == 42 || id == 43) c.y = s - 1 - c.y;
    return c;
  });
}
