// Piece lists and the builders of kind 3: strips, slides, zooms, doors, page
// turns and the block families.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/gdi/Gdi.h"
#include "player/transitions/TransitionBuilders.h"

// A negative count gives an empty list. The caller owns the result and must end it with
// FreePieceList, since plain delete would leak the clip regions.
PieceLIST* NewPieceList(int count) {
  auto* list = new PieceLIST;
  list->pieces.resize(static_cast<size_t>(std::max(count, 0)));
  return list;
}

void FreePieceList(PieceLIST* list) {
  if (!list) return;
  // Each list owns its regions outright, so a region handle may stand in one piece only; a shared
  // one would be deleted twice.
  for (TransitionPIECE& piece : list->pieces)
    if (piece.region) DeleteObject(piece.region);
  delete list;
}

PieceLIST* CopyPieceList(const PieceLIST* list) {
  if (!list) return nullptr;
  PieceLIST* copy = NewPieceList(list->Count());
  for (size_t i = 0; i < list->pieces.size(); ++i) {
    const TransitionPIECE& from = list->pieces[i];
    TransitionPIECE& to = copy->pieces[i];
    to.x = from.x;
    to.y = from.y;
    to.w = from.w;
    to.h = from.h;
    if (from.region) {
      // CombineRgn needs an existing region as its target, so an empty one is made first. The copy
      // gets handles of its own, and both lists can be freed independently.
      to.region = CreateRectRgn(0, 0, 0, 0);
      CombineRgn(to.region, from.region, nullptr, RGN_COPY);
    }
  }
  return copy;
}

// The region handle is passed on, not duplicated: it still belongs to the piece and dies with its
// list.
ResolvedPIECE ResolvePiece(const TransitionPIECE& p, const RECT& r) {
  int w = r.right - r.left, h = r.bottom - r.top;
  return ResolvedPIECE{p.region,
                       p.x == kPieceAtRect ? r.left : p.x,
                       p.y == kPieceAtRect ? r.top : p.y,
                       p.w == kPieceRectSize ? w : p.w,
                       p.h == kPieceRectSize ? h : p.h,
                       p.sx,
                       p.sy,
                       p.sw == kPieceRectSize ? w : p.sw,
                       p.sh == kPieceRectSize ? h : p.sh};
}

namespace {

void Place(TransitionPIECE& piece, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  piece.x = ToInt(x);
  piece.y = ToInt(y);
  piece.w = ToInt(w);
  piece.h = ToInt(h);
}

void Source(TransitionPIECE& piece, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  piece.sx = ToInt(x);
  piece.sy = ToInt(y);
  piece.sw = ToInt(w);
  piece.sh = ToInt(h);
}

PieceLIST* Whole() { return NewPieceList(1); }

// A grid of c columns of blocks about as high as they are wide.
struct BlockGRID {
  // Example: W = 640, H = 480 and 10 columns give bw = 64, rows = 480 / 64 = 7 and bh = 68. When
  // bw is 0 the division by it is skipped and rows becomes 1, so bh can still be computed; Usable
  // then reports false.
  BlockGRID(const TransitionBOX& box, int columns) : b(box), c(columns) {
    bw = b.W / c;
    rows = bw > 0 && b.H / bw >= 2 ? static_cast<int>(std::min<std::int64_t>(b.H / bw, 0x7FFF)) : 1;
    bh = b.H / rows;
  }
  bool Usable() const { return bw > 0 && bh > 0; }
  int Count() const { return c * rows; }
  std::int64_t X(int col) const { return MulDiv(col, b.W, c); }
  std::int64_t Y(int row) const { return MulDiv(row, b.H, rows); }
  std::int64_t Width(int col) const { return X(col + 1) - X(col); }
  std::int64_t Height(int row) const { return Y(row + 1) - Y(row); }

  // A piece copying block (col, row) to its own place unstretched; its size
  // goes to w and h.
  void PlaceBlock(TransitionPIECE& piece, int col, int row, std::int64_t* w, std::int64_t* h) const;

  // Held by reference: the box must outlive the grid.
  const TransitionBOX& b;
  int c;
  std::int64_t bw = 0, bh = 0;
  int rows = 1;
};

void BlockGRID::PlaceBlock(TransitionPIECE& piece, int col, int row, std::int64_t* w, std::int64_t* h) const {
  *w = Width(col);
  *h = Height(row);
  Place(piece, b.L + X(col), b.T + Y(row), *w, *h);
  Source(piece, X(col), Y(row), *w, *h);
}

// The card-flip order, kept until a call with another grid.
struct CardORDER {
  int columns = 0;
  int rows = 0;
  std::vector<int> order;
};
// Kept across calls because each step builds its list afresh: a new shuffle at every step would
// make cards already turned jump to other blocks.
CardORDER g_cards;

// 0 .. total - 1, each entry swapped with a random later one.
std::vector<int> ShuffleOrder(int total) {
  std::vector<int> v(static_cast<size_t>(std::max(total, 0)));
  for (int i = 0; i < total; ++i) v[static_cast<size_t>(i)] = i;
  for (int a = 0; a + 1 < total; ++a)
    std::swap(v[static_cast<size_t>(a)], v[static_cast<size_t>(a + 1 + TransitionRand() % (total - a - 1))]);
  return v;
}

}  // namespace

PieceLIST* SqueezePieces(int id, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  PieceLIST* list = NewPieceList(1);
  TransitionPIECE& piece = list->pieces[0];
  // The whole picture is squeezed into a strip that grows from one edge: W = 400, t = 5, n = 20
  // gives w = 100, at the left for id 3 and against the right edge for id 5.
  std::int64_t w = MulDiv(t, b.W, n), h = MulDiv(t, b.H, n);
  switch (id) {
    case 3: Place(piece, b.L, b.T, w, b.H); break;
    case 5: Place(piece, b.R - w, b.T, w, b.H); break;
    case 7: Place(piece, b.L, b.T, b.W, h); break;
    default: Place(piece, b.L, b.B - h, b.W, h); break;
  }
  Source(piece, 0, 0, b.W, b.H);
  return list;
}

PieceLIST* SlidePieces(int id, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  PieceLIST* list = NewPieceList(1);
  TransitionPIECE& piece = list->pieces[0];
  std::int64_t e = MulDiv(t, b.W, n), f = MulDiv(t, b.H, n);
  switch (id) {
    case 65: {
      // rest is the part still hidden: W = 400, t = 5, n = 20 gives 300, so columns 300 to 399 of
      // the picture stand at the left edge and it slides in from the left.
      std::int64_t rest = MulDiv(b.W, n - static_cast<std::int64_t>(t), n);
      Place(piece, b.L, b.T, b.W - rest, b.H);
      Source(piece, rest, 0, b.W - rest, b.H);
      break;
    }
    case 66:
      Place(piece, b.R - e, b.T, e, b.H);
      Source(piece, 0, 0, e, b.H);
      break;
    case 67: {
      std::int64_t rest = MulDiv(b.H, n - static_cast<std::int64_t>(t), n);
      Place(piece, b.L, b.T, b.W, b.H - rest);
      Source(piece, 0, rest, b.W, b.H - rest);
      break;
    }
    case 68:
      Place(piece, b.L, b.B - f, b.W, f);
      Source(piece, 0, 0, b.W, f);
      break;
    case 69:
      Place(piece, b.L, b.T, e, f);
      Source(piece, b.W - e, b.H - f, e, f);
      break;
    case 70:
      Place(piece, b.R - e, b.B - f, e, f);
      Source(piece, 0, 0, e, f);
      break;
    case 71:
      Place(piece, b.R - e, b.T, e, f);
      Source(piece, 0, b.H - f, e, f);
      break;
    default:
      Place(piece, b.L, b.B - f, e, f);
      Source(piece, b.W - e, 0, e, f);
      break;
  }
  return list;
}

PieceLIST* ZoomPieces(int, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  std::int64_t w = MulDiv(t, b.W, n), h = MulDiv(t, b.H, n);
  PieceLIST* list = NewPieceList(1);
  Place(list->pieces[0], (b.L + b.R) / 2 - w / 2, (b.T + b.B) / 2 - h / 2, w, h);
  Source(list->pieces[0], 0, 0, b.W, b.H);
  return list;
}

PieceLIST* CornerCopyPieces(int, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  std::int64_t g = MulDiv(t, b.W, n), o = MulDiv(t, b.H, n), m = b.W / 2, rr = b.H / 2;
  // Four copies of the picture slide in from the corners, each limited to its own quarter, hence
  // the cap at half the width and height.
  std::int64_t a = std::min(m, g), bb = std::min(rr, o);
  bool first = t < n / 2;
  PieceLIST* list = NewPieceList(4);
  auto& p = list->pieces;
  std::int64_t rightX = first ? b.R - g : b.cx, bottomY = first ? b.B - o : b.cy;
  // Once a right-hand copy has passed the middle its start stays there and the source skips what
  // lies beyond: W = 400, g = 300 skips 300 - 200 = 100 columns.
  std::int64_t rightSx = first ? 0 : g - m, bottomSy = first ? 0 : o - rr;
  Place(p[0], b.L, b.T, a, bb);
  Source(p[0], b.W - g, b.H - o, a, bb);
  Place(p[1], rightX, b.T, a, bb);
  Source(p[1], rightSx, b.H - o, a, bb);
  Place(p[2], b.L, bottomY, a, bb);
  Source(p[2], b.W - g, bottomSy, a, bb);
  Place(p[3], rightX, bottomY, a, bb);
  Source(p[3], rightSx, bottomSy, a, bb);
  return list;
}

PieceLIST* QuarterPieces(int, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  std::int64_t g = b.W / 2, h = MulDiv(t, g, n), l = b.H / 2, m = MulDiv(t, l, n);
  PieceLIST* list = NewPieceList(4);
  auto& p = list->pieces;
  // Each quarter of the picture enters from its own corner, inner part first: W = 400, t = 5, n =
  // 20 shows source columns 150 to 199 at the left edge.
  Place(p[0], b.L, b.T, h, m);
  Source(p[0], g - h, l - m, h, m);
  Place(p[1], b.R - h, b.T, h, m);
  Source(p[1], g, l - m, h, m);
  Place(p[2], b.L, b.B - m, h, m);
  Source(p[2], g - h, l, h, m);
  Place(p[3], b.R - h, b.B - m, h, m);
  Source(p[3], g, l, h, m);
  return list;
}

PieceLIST* DoorPieces(int, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  std::int64_t c = b.W / 2;
  std::int64_t g = (MulDiv(t, c, n) + 1) & ~static_cast<std::int64_t>(1);
  PieceLIST* list = NewPieceList(2);
  auto& p = list->pieces;
  // x and y keep their defaults, which ResolvePiece turns into the rectangle's left and top. Each
  // half of the picture is scaled to width g, so it widens from its outer edge.
  p[0].w = ToInt(g);
  p[0].h = ToInt(b.H);
  Source(p[0], 0, 0, c, b.H);
  Place(p[1], b.R - g, b.T, g, b.H);
  Source(p[1], c, 0, c, b.H);
  return list;
}

PieceLIST* PageTurnPieces(int id, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  bool across = id == 55;
  std::int64_t side = across ? b.W : b.H;
  std::int64_t g = MulDiv(t, side, n), flap = side / TurnDivisorOf(parameter);
  // The flap is no wider than the part already turned or the part still to come, which also keeps
  // its source inside the picture. Side 400 with a flap of 50: g = 20 gives 20, g = 200 gives 50,
  // g = 390 gives 10.
  std::int64_t h = std::min(g, side - g);
  if (h >= flap) h = flap;
  PieceLIST* list = NewPieceList(2);
  auto& p = list->pieces;
  if (across) {
    Place(p[0], b.L, b.T, g, b.H);
    Source(p[0], 0, 0, g, b.H);
    // The next strip, mirrored: the back of the turning page.
    Place(p[1], b.L + g, b.T, -h, b.H);
    Source(p[1], g, 0, h, b.H);
  } else {
    Place(p[0], b.L, b.T, b.W, g);
    Source(p[0], 0, 0, b.W, g);
    Place(p[1], b.L, b.T + g, b.W, -h);
    Source(p[1], 0, g, b.W, h);
  }
  return list;
}

PieceLIST* CornerTurnPieces(int, int t, int n, const RECT& r, int) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  // The fold is the line through p and q, whose offsets from the top-left corner each add up to d.
  // With W = 400, H = 300, d = 500, p is 100 down the right edge and q is 200 along the bottom.
  std::int64_t d = MulDiv(t, b.W + b.H, n);
  POINT p = d < b.W ? POINT{ToInt(b.L + d), ToInt(b.T)} : POINT{ToInt(b.R), ToInt(b.T + d - b.W)};
  POINT q = d < b.H ? POINT{ToInt(b.L), ToInt(b.T + d)} : POINT{ToInt(b.L + d - b.H), ToInt(b.B)};
  PointLIST uncovered;
  uncovered.Add(b.L, b.T);
  if (d >= b.W) uncovered.Add(b.R, b.T);
  uncovered.points.push_back(p);
  uncovered.points.push_back(q);
  if (d > b.H) uncovered.Add(b.L, b.B);
  uncovered.Add(b.L, b.T);
  PointLIST fold;
  fold.Add(q.x, p.y);
  fold.Add(p.x, p.y);
  fold.Add(q.x, q.y);
  fold.Add(q.x, p.y);
  PieceLIST* list = NewPieceList(2);
  auto& pieces = list->pieces;
  pieces[0].region = PolygonRegion(uncovered);
  Place(pieces[0], b.L, b.T, p.x - b.L, b.H);
  Source(pieces[0], 0, 0, p.x - b.L, b.H);
  // A copy mirrored both ways: the back of the folded corner.
  pieces[1].region = PolygonRegion(fold);
  Place(pieces[1], q.x, p.y, static_cast<std::int64_t>(p.x) - q.x, static_cast<std::int64_t>(q.y) - p.y);
  // The negative sizes read the picture backwards from p.x and q.y; the caps keep the start on the
  // last column and row once p or q has reached the far edge.
  Source(pieces[1], std::min<std::int64_t>(p.x - b.L, b.W - 1), std::min<std::int64_t>(q.y - b.T, b.H - 1),
         static_cast<std::int64_t>(q.x) - p.x, static_cast<std::int64_t>(p.y) - q.y);
  return list;
}

PieceLIST* SpiralBlockPieces(int, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  BlockGRID grid(b, ColumnCountOf(parameter));
  if (!grid.Usable()) return Whole();
  // Two full turns over n steps, so towards the end the rotation fades out and the blocks settle
  // in their own places. One eighth of the way in, the angle is a quarter turn and a block right
  // of the centre is seen below it.
  double angle = n ? static_cast<double>(t) * 4.0 * std::numbers::pi / n : 0.0;
  double c = std::cos(angle), s = std::sin(angle);
  std::int64_t w = MulDiv(t, grid.bw, n), h = MulDiv(t, grid.bh, n);
  PieceLIST* list = NewPieceList(grid.Count());
  int i = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int col = 0; col < grid.c; ++col) {
      double ex = static_cast<double>(MulDiv(grid.bw / 2 + grid.X(col) - b.W / 2, t, n));
      double ey = static_cast<double>(MulDiv(grid.bh / 2 + grid.Y(row) - b.H / 2, t, n));
      std::int64_t x = b.cx + ToInt(c * ex - s * ey + 0.5) - w / 2;
      std::int64_t y = b.cy + ToInt(c * ey + s * ex + 0.5) - h / 2;
      std::int64_t x1 = std::clamp(x, b.L, b.R), x2 = std::clamp(x + w, b.L, b.R);
      std::int64_t y1 = std::clamp(y, b.T, b.B), y2 = std::clamp(y + h, b.T, b.B);
      TransitionPIECE& piece = list->pieces[static_cast<size_t>(i++)];
      Place(piece, x1, y1, x2 - x1, y2 - y1);
      Source(piece, grid.X(col), grid.Y(row), grid.bw, grid.bh);
    }
  }
  return list;
}

PieceLIST* SweepBlockPieces(int, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  BlockGRID grid(b, ColumnCountOf(parameter));
  if (!grid.Usable()) return Whole();
  PieceLIST* list = NewPieceList(grid.Count());
  int i = 0;
  for (int row = 0; row < grid.rows; ++row) {
    for (int col = 0; col < grid.c; ++col) {
      std::int64_t x = b.L + grid.X(col), y = b.T + grid.Y(row);
      RECT block{ToInt(x), ToInt(y), ToInt(x + grid.bw), ToInt(y + grid.bh)};
      TransitionPIECE& piece = list->pieces[static_cast<size_t>(i++)];
      // The region is built from the block's client rectangle, so every block runs the same sweep
      // at the same step; the list takes ownership of it.
      piece.region = SweepRegion(24, t, n, block);
      Place(piece, x, y, grid.bw, grid.bh);
      Source(piece, grid.X(col), grid.Y(row), grid.bw, grid.bh);
    }
  }
  return list;
}

PieceLIST* FlyingBlockPieces(int, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  BlockGRID grid(b, ColumnCountOf(parameter));
  if (!grid.Usable()) return Whole();
  std::int64_t total = grid.Count();
  std::int64_t v = std::clamp<std::int64_t>(MulDiv(t, static_cast<std::int64_t>(grid.rows) * grid.c, n), 0, total);
  PieceLIST* list = NewPieceList(static_cast<int>(std::min(v + 1, total)));
  std::int64_t w = grid.bw, h = grid.bh;
  for (std::int64_t k = 0; k < v; ++k)
    grid.PlaceBlock(list->pieces[static_cast<size_t>(k)], static_cast<int>(k % grid.c), static_cast<int>(k / grid.c),
                    &w, &h);
  if (v < total) {
    // One block flies at a time, growing as it comes from the bottom-right corner. With 20 blocks,
    // n = 200, t = 54: v = 5 have landed, slot = 10 and q = 4, so the sixth is 4/10 of the way at
    // 4/10 of its size.
    std::int64_t slot = n / total, q = t - slot * v;
    int col = static_cast<int>(v % grid.c), row = static_cast<int>(v / grid.c);
    std::int64_t bx = grid.X(col), by = grid.Y(row);
    TransitionPIECE& piece = list->pieces[static_cast<size_t>(v)];
    Place(piece, b.R - MulDiv(q, b.R - (b.L + bx), slot), b.B - MulDiv(q, b.B - (b.T + by), slot),
          MulDiv(w, q, slot), MulDiv(h, q, slot));
    Source(piece, bx, by, w, h);
  }
  return list;
}

PieceLIST* ShakePieces(int, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  int s = GridSizeOf(parameter);
  // The swing shrinks fast in the first third and slower after, and the two formulas meet: H = n =
  // 300 gives 200 at t = 0, 66 at t = 100 by either one, and 33 at t = 200.
  std::int64_t g = t < n / 3 ? (b.H - MulDiv(t, 2 * b.H, n)) * 2 / 3 : (b.H / 2 - MulDiv(t, b.H, n) / 2) * 2 / 3;
  double x = std::sin(static_cast<double>(t) * 2.0 * std::numbers::pi * 0.001);
  PieceLIST* list = NewPieceList(s);
  for (int i = 0; i < s; ++i) {
    std::int64_t x1 = b.L + MulDiv(i, b.W, s), width = b.L + MulDiv(i + 1, b.W, s) - x1;
    std::int64_t o = ToInt(x * static_cast<double>(g));
    if (i % 2 == 0) o = -o;
    TransitionPIECE& piece = list->pieces[static_cast<size_t>(i)];
    // A shifted strip is cut, not squeezed: moved up it loses its top rows, moved down its bottom
    // ones. From t = 0 on the swing stays within two thirds of H, so some height is left.
    if (o < 0) {
      Place(piece, x1, b.T, width, b.H + o);
      Source(piece, x1 - b.L, -o, width, b.H + o);
    } else {
      Place(piece, x1, b.T + o, width, b.H - o);
      Source(piece, x1 - b.L, 0, width, b.H - o);
    }
  }
  return list;
}

PieceLIST* CardPieces(int, int t, int n, const RECT& r, int parameter) {
  if (t >= n) return Whole();
  TransitionBOX b(r);
  BlockGRID grid(b, ColumnCountOf(parameter));
  if (!grid.Usable()) return Whole();
  int total = grid.Count();
  if (g_cards.columns != grid.c || g_cards.rows != grid.rows || static_cast<int>(g_cards.order.size()) != total) {
    g_cards = CardORDER{grid.c, grid.rows, ShuffleOrder(total)};
  }
  std::int64_t shown = std::clamp<std::int64_t>(MulDiv(t, total, n), 0, total);
  PieceLIST* list = NewPieceList(static_cast<int>(std::min<std::int64_t>(shown + 1, total)));
  std::int64_t w = grid.bw, h = grid.bh;
  for (std::int64_t k = 0; k < shown; ++k) {
    int block = g_cards.order[static_cast<size_t>(k)];
    grid.PlaceBlock(list->pieces[static_cast<size_t>(k)], block % grid.c, block / grid.c, &w, &h);
  }
  if (shown < total) {
    // The next card grows from its middle line upside down, then upright.
    int block = g_cards.order[static_cast<size_t>(shown)];
    int col = block % grid.c, row = block / grid.c;
    std::int64_t slot = n / total, q = t - shown * slot;
    // dh runs from -h to h. With h = 60 and slot = 10, q = 2 gives -36, upside down; q = 5 gives
    // 0, the card edge on; q = 8 gives 36, upright. Adding half of h - dh to the top keeps it
    // centred on the block's middle line.
    std::int64_t dh = Quot(q * h * 2, slot) - h;
    TransitionPIECE& piece = list->pieces[static_cast<size_t>(shown)];
    Place(piece, b.L + grid.X(col), b.T + grid.Y(row) + (h - dh) / 2, w, dh);
    Source(piece, grid.X(col), grid.Y(row), w, h);
  }
  return list;
}

// Without this a later run on the same grid would turn the cards in the same order again.
void ResetPieceCaches() { g_cards = CardORDER{}; }
