// Formula drawing: every term is measured first and its positions are then
// placed from the measured boxes; glyphs go through the device's text
// operations, rules and radicals through its stroke operations. Vertical
// text maps each point of the horizontal layout onto the column.
#include <algorithm>
#include <cmath>

#include "render/Arcs.h"
#include "render/DeviceContext.h"
#include "render/FixedPoint.h"
#include "render/GlyphLookup.h"
#include "text/formula/Formula.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"

namespace {

// The functions below hand the source position and the device's text settings to one another
// through this record, not through arguments. Reading a term moves Cursor and Token, so a term
// that was measured must have its cursor put back before it can be drawn.
TechStateINFO& G() { return TheFormulaState(); }

// Glyph extents are clamped to this before they are multiplied by the device unit.
constexpr int kMaxGlyphSize = 0x10000;

// A vertical formula is laid out as a horizontal one and mapped onto the
// column point by point, unless the device already carries the turn of its
// vertical line (then the layout is drawn as it stands).
bool Vertical() { return G().MapVertical; }

int U(int v) { return v * G().Unit; }

// A point of the horizontal layout in device units.
POINT Map(int x, int y) {
  const TechStateINFO& g = G();
  // The column's x runs against the layout's y, and its y follows the layout's x. With a field at
  // y 100, Y2 is 200; with R 50 the point (110, 130) lands at (70, 160) before scaling by Unit.
  if (Vertical()) return POINT{U(g.Y2 - y), U(g.R + x)};
  return POINT{U(x), U(y)};
}

// The pen is w * num / 2000 in layout units, taken to device units with the transform's scale and
// rounded. With w 2000 and num 63, at scale and unit 1, it is 63. The cap keeps the cast within
// int, and the floor of 1 keeps thin rules visible.
int PenWidth(int w, int num) {
  const double width = FixMulDiv(w, num, 2000) * G().Scale * G().Unit + 0.5;
  const int pen = width >= 1e9 ? 1000000000 : static_cast<int>(width);
  return pen > 1 ? pen : 1;
}

TechBoxINFO Scratch(int w, int s, FontID f1, FontID f2) {
  // Starting from the field's record carries the style bytes over; the extents and classes are
  // then cleared, since a measure adds to the box.
  TechBoxINFO b = G().Record;
  b.w = w;
  b.s = s;
  b.f1 = f1;
  b.f2 = f2;
  b.Clear();
  return b;
}

// Measures ahead: the cursor and the token are put back afterwards so that
// the same source is then drawn. Answers the token the measure ended with.
DWORD MeasureAhead(TechBoxINFO& b, int positions, int ink) {
  TechStateINFO& g = G();
  const WCHAR* cursor = g.Cursor;
  const DWORD token = g.Token;
  MeasureFormula(b, positions, ink);
  const DWORD ended = g.Token;
  // Just the cursor and the token are put back. Whatever else the measure changed, such as the
  // cache, stays changed.
  g.Cursor = cursor;
  g.Token = token;
  return ended;
}

bool InList(DWORD code, const DWORD* list, int n) {
  for (int i = 0; i < n; ++i)
    if (list[i] == code) return true;
  return false;
}

}  // namespace

// ---- glyphs -----------------------------------------------------------------------

void FormulaStretchWords(DWORD code, int gw, int gh, int* horizontal, int* vertical) {
  *horizontal = *vertical = 0;
  if (code >= 0x23F2 && code <= 0x23F7) {
    // Brackets stretch only when taller than wide: gw 100 and gh 150 give 150 * 128 / 100 - 128 =
    // 64. The test on gw also keeps a zero width out of the division.
    if (gw > 0 && gw < gh) {
      *vertical = FixShiftDiv(gh, 7, gw) - 128;
      // These two are the glyphs that DrawFormula passes to DrawTurned for decorations 2 and 3;
      // their stretch word carries the opposite sign.
      if (code == 0x23F6 || code == 0x23F7) *vertical = -*vertical;
    }
    return;
  }
  if (gw == gh || code < 0x2190 || code > 0x222F) return;
  static const DWORD kHorizontal[] = {0x2190, 0x2192, 0x2194, 0x219E, 0x21A0, 0x21A2, 0x21A4, 0x21A6,
                                      0x21A9, 0x21AA, 0x21AB, 0x21AC, 0x21B4, 0x21B5, 0x21BC, 0x21BD,
                                      0x21C0, 0x21C1, 0x21C4, 0x21C6, 0x21C7, 0x21C9, 0x21CB, 0x21CC,
                                      0x21D0, 0x21D2, 0x21D4, 0x21DA, 0x21DB, 0x21E4, 0x21E5};
  static const DWORD kVertical[] = {0x2191, 0x2193, 0x2195, 0x219F, 0x21A1, 0x21A3, 0x21A5, 0x21A7, 0x21B0,
                                    0x21B1, 0x21B2, 0x21B3, 0x21BE, 0x21BF, 0x21C2, 0x21C3, 0x21C5, 0x21C8,
                                    0x21CA, 0x21D1, 0x21D3, 0x21D5, 0x21F0, 0x21F1, 0x21F2, 0x21F3, 0x2223,
                                    0x2225};
  // An arrow stretches along its own direction and never shrinks: a horizontal one 200 wide and
  // 100 high gets 128, but one that is higher than wide gets 0. Codes of the range in neither list
  // keep their natural shape.
  if (InList(code, kHorizontal, sizeof kHorizontal / sizeof *kHorizontal)) {
    if (gh > 0 && gh < gw) *horizontal = FixShiftDiv(gw, 7, gh) - 128;
  } else if (InList(code, kVertical, sizeof kVertical / sizeof *kVertical)) {
    if (gw > 0 && gw < gh) *vertical = FixShiftDiv(gh, 7, gw) - 128;
  }
}

void DrawFormulaGlyph(int x, int y, DWORD code, int gw, int gh, FontID f1, FontID f2) {
  TechStateINFO& g = G();
  DeviceCONTEXT* d = g.Device;
  // Without a device nothing is painted, yet callers still walk the source and advance as usual.
  if (!d) return;
  gw = std::clamp(gw, 0, kMaxGlyphSize);
  gh = std::clamp(gh, 0, kMaxGlyphSize);
  // Arrows, operators and the engine's own signs take the font chosen for their code, whatever
  // fonts the caller passed.
  if (code >= 0x2190 && code <= 0x23FF) {
    f2 = FormulaFontForChar(code);
    f1 = 0;
  } else if (f2 == 0xFFFFFFFFu) {
    f2 = FormulaFontForChar(code);
  }
  auto setFonts = [&]() {
    d->SetTextFonts(f1, f2);
    g.TextF1 = f1;
    g.TextF2 = f2;
    if (g.Char)
      for (int i = 0; i < 4; ++i) d->text.params[i] = g.Char->Fmt.CharBytes[i];
  };
  // The text state is set again only when the cell size changes, which saves work for runs of
  // equal glyphs. Code that disturbs the device state sets TextW to -1; a clamped width can't
  // equal that, so the next glyph sets everything up afresh.
  if (gw != g.TextW || gh != g.TextH) {
    // On a turned vertical line the glyphs take the line's upright text
    // state, as a mapped vertical formula does: its cell across the column
    // by along it, anchored at the top right where the turned point lands.
    d->SetTextAngle(g.OnTurnedLine ? 900000 : 0, 0, 0);
    d->SetTextStyle(g.Record.style[2], g.Record.style[1], g.Record.style[0]);
    g.TextW = gw;
    g.TextH = gh;
    // Along a column the cell's height lies across and its width runs down, so the two extents
    // change places.
    if (Vertical() || g.OnTurnedLine) d->SetTextSize(U(gh), U(gw));
    else d->SetTextSize(U(gw), U(gh));
    d->SetTextAnchor(g.OnTurnedLine ? 1 : 0, 0, 0, 0);
    d->SetTextColors(g.Colour, 0xFFFFFF, 0, 0xFFFFFF);
    d->SetTextEffect(1, 1, 0, 0, 3);
    setFonts();
  } else if (f1 != g.TextF1 || f2 != g.TextF2) {
    setFonts();
  }
  int sh = 0, sv = 0;
  FormulaStretchWords(code, gw, gh, &sh, &sv);
  SetGlyphStretch(sh, sv);
  // Mirroring y turns the cell's lower edge into its left edge, hence gh is subtracted as well to
  // reach the top left corner.
  if (Vertical()) d->DrawChar(U(g.Y2 - y - gh), U(g.R + x), code);
  else d->DrawChar(U(x), U(y), code);
  // The stretch is not part of the text state cached above, so it is cleared here or it would
  // carry over to the next text drawn.
  SetGlyphStretch(0, 0);
}

void DrawRadical(int x, int top, int w, int t, int V, int v) {
  TechStateINFO& g = G();
  if (!g.Device) return;
  // Outline points as fractions of t in 1/262144. Points 0 to 4 form the first stroke, from the
  // bar's right end down and up again; points 5 to 8 form the second. Point 0 lies at 196608 /
  // 262144 = 3/4 of t, which is where the radicand starts.
  static const int X[9] = {196608, 194257, 92674, 87095, 34950, 34950, 8656, 39618, 91798};
  static const int Y[9] = {4113, 4113, 258031, 258031, 155885, 155885, 168480, 151480, 258031};
  int px[9], py[9];
  for (int i = 0; i < 9; ++i) {
    px[i] = FixMulShift(X[i], t, 18);
    py[i] = FixMulShift(Y[i], t, 18);
  }
  // The small offsets between neighbouring points are recomputed from the em width w instead of t,
  // so the strokes keep their weight when the sign grows. Points 4 and 5 stay equal, which joins
  // the two strokes.
  px[3] = px[2] + FixMulShift(X[3] - X[2], w, 18);
  px[8] = px[2] + FixMulShift(X[8] - X[2], w, 18);
  for (int i : {4, 5}) {
    px[i] = px[7] + FixMulShift(X[4] - X[7], w, 18);
    py[i] = py[7] + FixMulShift(Y[4] - Y[7], w, 18);
  }
  // All but the bar moves down by V - t, so the foot reaches the bottom of a tall radicand while
  // the bar stays at the top. The bar is then lengthened by the radicand's advance v.
  for (int i = 2; i <= 8; ++i) py[i] += V - t;
  px[0] += v;
  POINT p[9];
  for (int i = 0; i < 9; ++i) p[i] = Map(x + px[i], top + py[i]);
  static const BYTE kKinds1[5] = {6, 2, 2, 2, 2};
  static const BYTE kKinds2[4] = {6, 2, 2, 2};
  g.Device->StrokePolyline(p, kKinds1, 5, PenWidth(w, 63), 0, kRopCopy, g.Colour, 0);
  g.Device->StrokePolyline(p + 5, kKinds2, 4, PenWidth(w, 52), 0, kRopCopy, g.Colour, 0);
}

void DrawTurned(int x, int y, int gw, int gh, FontID f1, FontID f2, DWORD code) {
  TechStateINFO& g = G();
  if (!g.Device) return;
  WorldXFORM turn;
  turn.m11 = 0;
  turn.m12 = 1;
  turn.m21 = -1;
  turn.m22 = 0;
  // The offsets make (x, y) the fixed point of the quarter turn: a point a to the right and b
  // below it goes to b left and a below. The box therefore ends up to the left of x, and callers
  // pass its right edge.
  turn.dx = static_cast<float>(U(x + y));
  turn.dy = static_cast<float>(U(y - x));
  WorldXFORM saved;
  g.Device->SaveAndModifyTransform(turn, 2, &saved);
  // The text state was set under the other transform, so it is made invalid on entering the turn
  // and again on leaving it.
  g.TextW = -1;
  if (code) {
    DrawFormulaGlyph(x, y, code, gw, gh, f1, f2);
  } else {
    // Code 0 means that the mark is a term of the source: the atom at the cursor is drawn and the
    // cursor moves past it.
    int c = 0;
    DrawFormula(x, y, gw, gh, f1, f2, 1, &c);
  }
  g.Device->SetWorldTransform(saved);
  g.TextW = -1;
}

void DrawFormulaDot(int cx, int cy, int rx, int ry) {
  TechStateINFO& g = G();
  if (!g.Device) return;
  POINT p[16];
  BYTE kinds[16];
  const POINT c = Map(cx, cy);
  // The mapping swaps the axes, so the radii swap too; otherwise an oval dot would lie the wrong
  // way in a column.
  const int ux = U(Vertical() ? ry : rx), uy = U(Vertical() ? rx : ry);
  const int n = MakeRoundRectPath(p, kinds, c.x - ux, c.y - uy, c.x + ux, c.y + uy, -1);
  g.Device->FillPolygon(p, kinds, n, kRopCopy, g.Colour, 1);
}

// ---- matrices -------------------------------------------------------------------

void DrawMatrix(TechBoxINFO& B, int x, int y, int w, int s, FontID f1, FontID f2) {
  TechStateINFO& g = G();
  // The subkind is read first because ScanMatrix moves on through the source and replaces the
  // token. The scan gives the sizes; the cells are then read a second time from afterKeyword to be
  // drawn.
  const int kind = TokenSubkind(g.Token);
  const WCHAR* afterKeyword = g.Cursor;
  TechMatrixINFO m;
  ScanMatrix(m, B, kind == 1 ? 255 : 0);
  const WCHAR* stop = g.Cursor;
  g.Cursor = afterKeyword;
  if (!SkipToMatrixCells() || m.RowCount == 0) {
    g.Cursor = stop;
    // Token 0 keeps the caller from taking the end of the matrix for the end of its own term.
    g.Token = 0;
    return;
  }
  int S = 0, M = 0;
  for (const auto& r : m.Rows) {
    S += r.Ascent + r.Descent + r.Gap + s;
    M = std::max(M, r.Sum);
  }
  // Half of the height beyond one em box goes above it, which centres the matrix on the line: S
  // 240 with s 100 raises the first row by 70.
  y -= (S - s) >> 1;
  int i = 0, j = 0, pen = x, spread = 0;
  bool rowStart = true;
  // Every round reads at least one token, and there are no more cells than
  // units in the source.
  for (int guard = 0; guard < kMaxFormulaSource * 2; ++guard) {
    const TechMatrixINFO::ROW* row = i < m.RowCount ? &m.Rows[i] : nullptr;
    if (rowStart) {
      if (row) {
        y += row->Ascent;
        if (kind == 2) {
          // Rows of kind 2 ignore columns: a single cell is centred, and several share the spare
          // width between them. With M 300, a row of three cells with Sum 180 gets 60 between
          // cells.
          if (row->Cells == 1) pen = x + ((M - row->Sum) >> 1);
          else if (row->Cells > 1) spread = (M - row->Sum) / (row->Cells - 1);
        }
      }
      rowStart = false;
    }
    TechBoxINFO cell = Scratch(w, s, f1, f2);
    const DWORD ended = MeasureAhead(cell, 5, 0);
    int at = pen;
    if (kind != 2 && row && j < row->Cells && j < m.ColumnCount && m.Columns[j].Align != 255)
      at = pen + ((m.Columns[j].Widest - cell.v) >> 1);
    int c = 0;
    const int endX = DrawFormula(at, y, w, s, f1, f2, 5, &c);
    // The number after this kind of row break is read to step over it and its value is dropped, as
    // the spacing comes from row->Gap. When no group follows, the cursor goes back so that the
    // token is left to the next cell.
    if (TokenCode(ended) == FT_ROWBREAK && TokenCode(g.Token) == FT_ROWBREAK) {
      if (TokenSubkind(g.Token) == 1) {
        const WCHAR* before = g.Cursor;
        NextFormulaToken(0);
        if (g.Token == FT_GROUP) ReadNumberToBrace();
        else g.Cursor = before;
      }
      pen = x;
      // The next row's Ascent is added when that row starts, so the steps add up to the total S.
      if (row) y += s + row->Descent + row->Gap;
      ++i;
      j = 0;
      rowStart = true;
      continue;
    }
    if (g.Token == FT_END || g.Cursor >= g.End) break;
    if (kind == 2) {
      pen = endX + spread;
    } else if (row && j < row->Cells && j < m.ColumnCount) {
      // The pen moves by the column's measured width and not by the drawn cell, which keeps the
      // columns aligned.
      pen += m.Columns[j].Widest + m.Columns[j].Gap;
    } else {
      pen = endX;
    }
    ++j;
  }
  g.Token = 0;
}

// ---- terms --------------------------------------------------------------------------

int DrawFormula(int x, int y, int w, int s, FontID f1, FontID f2, int n, int* classByte) {
  TechStateINFO& g = G();
  FormulaDEPTH depth;
  // The guard has set Token to FT_END, so the callers' loops over terms stop here too.
  if (!depth.ok) return x;
  // 1. The term is measured as the top-level term, filling the cache.
  TechBoxINFO T = Scratch(w, s, f1, f2);
  // The measure enters this same term, so the level is given back meanwhile. Counted twice, the
  // term would reach the depth limit sooner in measuring than in drawing.
  --g.Depth;
  g.CacheNext = true;
  MeasureAhead(T, n, 0);
  g.CacheNext = false;
  ++g.Depth;
  // Copied out because every nested DrawFormula fills the shared cache again.
  const TechBoxINFO cached[5] = {g.Cached[0], g.Cached[1], g.Cached[2], g.Cached[3], g.Cached[4]};
  const int cachedLimits = g.CachedLimits;
  const int A = T.v;
  // 2.-6.
  int Ak[4] = {0, 0, 0, 0};
  for (int k = 0; k < std::min(n, 4); ++k) Ak[k] = cached[k].v;
  // N is the term without its denominator, and with limits also without its scripts. The nucleus
  // is centred by this width within the whole: A 100 and N.v 60 move it 20 to the right.
  const TechBoxINFO N = n == 5 ? (cachedLimits > 0 ? cached[2] : cached[3]) : T;
  if (T.first) {
    if (*classByte) x += FormulaClassSpacing(w, *classByte, T.first);
    *classByte = T.last;
  }
  const int x0 = x + ((A - N.v) >> 1);
  int xc = x0;
  // A denominator makes the term reach higher, and the numerator rises by that difference: T.a 80
  // against 10 without "over" gives yt = y - 70.
  const int yt = y - T.a + (n == 5 ? cached[3].a : T.a);
  int yc = yt;
  const int C = cached[0].last;
  int above = cached[0].a, below = cached[0].d;
  int rho = cached[2].first ? cached[2].first : cached[2].last;
  // A lambda above 0 makes scripts limits, centred above and below, at lambda/64 of the size; 0
  // puts them at the side. pull moves side scripts left after an integral.
  int lambda = 0, pull = 0;
  const FontID f1Start = f1, f2Start = f2;
  for (int k = 0; k < n; ++k) {
    bool stay;
    do {
      stay = false;
      int gc = 0;
      NextFormulaToken(k);
      const DWORD t = g.Token;
      const int code = TokenCode(t);
      const int sub = TokenSubkind(t);
      TechBoxINFO B = Scratch(w, s, f1, f2);
      if (code >= 32) {
        DrawFormulaGlyph(xc, yc, static_cast<DWORD>(code), w, s, f1, f2);
        // This goes to the loop's test with stay false, so the position ends and the next one
        // begins.
        continue;
      }
      switch (code) {
        case FT_END:
        case FT_ROWBREAK:
          return x + A;
        case FT_SEPARATOR:
          stay = true;
          break;
        case FT_GROUP: {
          int own = 0;
          do {
            xc = DrawFormula(xc, yc, w, s, f1, f2, 5, &own);
          } while (g.Token != FT_END);
          // The group's closing token is used up here; left standing, it would end this term
          // before its scripts were read.
          g.Token = 0;
          break;
        }
        case FT_SCRIPT: {
          if (lambda > 0) {
            B.w = FixMulShift(lambda, w, 6);
            B.s = FixMulShift(lambda, s, 6);
            xc = x + (A >> 1);
            MeasureAhead(B, 1, 0);
            if (sub == 1) {
              DrawFormula(xc - (B.v >> 1), yc + s + below + B.a, B.w, B.s, f1, f2, 1, &gc);
              // A further limit on the same side stacks outside this one, because above and below
              // grow by its full height.
              below += B.a + B.s + B.d;
            } else {
              DrawFormula(xc - (B.v >> 1), yc - above - B.d - B.s, B.w, B.s, f1, f2, 1, &gc);
              above += B.a + B.s + B.d;
            }
          } else {
            B.w = w >> 1;
            B.s = s >> 1;
            MeasureAhead(B, 1, 0);
            if (sub == 1) {
              // The half-size box starts at the middle of the em box, lowered by what the nucleus
              // reaches below. The pen stays put, so upper and lower scripts start from the same
              // place.
              DrawFormula(xc - pull, yc + B.s + std::max(below, 0), B.w, B.s, f1, f2, 1, &gc);
            } else {
              int kappa;
              // The shift of an upper script follows the class bits of the nucleus' last element.
              // For B.w 500 it is 200 in the first case; otherwise bit 0x20 adds 62 and bit 0x80
              // adds 50.
              if ((C & 0xE0) == 0x80) kappa = 2 * B.w / 5;
              else kappa = ((C & 0x20) ? B.w >> 3 : 0) + ((C & 0x80) ? B.w / 10 : 0);
              DrawFormula(xc - (pull >> 2) + kappa, yc - std::max(above, 0), B.w, B.s, f1, f2, 1, &gc);
            }
          }
          stay = true;
          break;
        }
        case FT_NOTE:
          lambda = sub == 1 ? 64 : 32;
          break;
        case FT_BIGOP:
          lambda = 32;
          DrawFormulaGlyph(xc, yc, FormulaBigOperatorGlyph(sub), w, s, f1, f2);
          break;
        case FT_INTEGRAL: {
          const int e = IntegralExtent(B);
          const int V = 2 * e + s;
          // The width grows in proportion to the height: e 50 with w and s 100 gives a sign of 200
          // by 200.
          const int W = FixMulDiv(V, w, s);
          DrawFormulaGlyph(xc, yc - e + FixMulShift(V, 5, 8), FormulaIntegralGlyph(sub), W, V, f1, f2);
          IntegralLimits(sub, W, &lambda, &pull);
          break;
        }
        case FT_ROOT: {
          // The index comes first in the source but is placed from the sign.
          int p = 0;
          const WCHAR* indexStart = g.Cursor;
          const DWORD indexToken = g.Token;
          if (sub == 2) {
            TechBoxINFO index = Scratch(w >> 1, s >> 1, f1, f2);
            // Measured without putting the cursor back, so that the radicand comes next;
            // indexStart leads back here for the drawing.
            MeasureFormula(index, 5, 0);
            p = index.v;
          }
          MeasureAhead(B, 1, 0);
          B.a += FixMulShift(s, 25, 8);
          const int V = s + B.a + B.d;
          const int top = yc - B.a;
          const int tt = RadicalSignWidth(V, w, s);
          if (sub == 2) {
            const WCHAR* radicand = g.Cursor;
            g.Cursor = indexStart;
            g.Token = indexToken;
            int ic = 0;
            // The index ends at the middle of the sign. With tt 80 an index 30 wide starts 10 in;
            // one 60 wide starts at xc and the sign moves right by 20 instead.
            const int ix = 2 * p > tt ? xc : xc + (tt >> 1) - p;
            DrawFormula(ix, std::min(top, yc), w >> 1, s >> 1, f1, f2, 5, &ic);
            if (2 * p > tt) xc += p - (tt >> 1);
            g.Cursor = radicand;
          }
          DrawRadical(xc, top, w, tt, V, B.v);
          DrawFormula(xc + 3 * tt / 4, yc, w, s, f1, f2, 1, &gc);
          break;
        }
        case FT_FRAC: {
          MeasureAhead(B, 5, 0);
          // Drawing the numerator moves the cursor on to the denominator, so the denominator can
          // be measured only after this. With s 256 the bar's box lies 124 below yc and the
          // denominator's em box 140, plus its own reach above.
          DrawFormula(xc + ((N.v - B.v) >> 1), yc - above + B.a, w, s, f1, f2, 5, &gc);
          DrawFormulaGlyph(xc, yc + FixMulShift(124, s, 8), 0x23F1, N.v, s, f1, 0xFFFFFFFFu);
          TechBoxINFO D = Scratch(w, s, f1, f2);
          MeasureAhead(D, 1, 0);
          int dc = 0;
          DrawFormula(xc + ((N.v - D.v) >> 1), yc + FixMulShift(140, s, 8) + D.a, w, s, f1, f2, 1, &dc);
          break;
        }
        case FT_OVER: {
          // The bar starts from x and y, not from the raised and centred nucleus, and spans the
          // full width A of the term.
          DrawFormulaGlyph(x, y + FixMulShift(124, s, 8), 0x23F1, A, s, f1, 0xFFFFFFFFu);
          MeasureAhead(B, 1, 0);
          DrawFormula(x + ((A - B.v) >> 1), y + FixMulShift(140, s, 8) + B.a, w, s, f1, f2, 1, &gc);
          break;
        }
        case FT_FUNCTION: {
          TechBoxINFO F = Scratch(w, s, f1, g.Record.f2);
          for (const char* q = g.KeyName; q && *q; ++q) {
            const DWORD letter = static_cast<unsigned char>(*q);
            DrawFormulaGlyph(xc, yc, letter, w, s, f1, g.Record.f2);
            xc += FormulaCharWidth(letter, F, 0);
          }
          if (sub == 0) lambda = 32;
          break;
        }
        case FT_LEFT: {
          TechBoxINFO D = Scratch(w, s, f1, f2);
          const WCHAR* start = g.Cursor;
          // The delimiter is stepped over to measure the content behind it, as its height depends
          // on that content. The cursor then returns to start and both are drawn in source order.
          MeasureFormula(D, 1, 0);
          const int dc = D.first ? D.last : 0;
          const int HD = D.H();
          TechBoxINFO K = Scratch(w, s, f1, f2);
          MeasureAhead(K, 1, 0);
          const int HK = K.H();
          g.Cursor = start;
          // The content is centred on the em box: K.a 30 and K.d 10 lower it by 10, so it reaches
          // 20 beyond the box at both ends. The delimiter is scaled by HK / HD and covers the same
          // span.
          const int yD = FixMulDiv(D.a, HK, HD) + yc - ((K.a + K.d) >> 1);
          int c1 = 0;
          if (sub == 1) {
            DrawFormula(xc, yD, FixMulDiv(w, HK, HD), FixMulDiv(s, HK, HD), f1, f2, 1, &c1);
            xc += FixMulDiv(D.v, HK, HD);
          } else {
            DrawFormula(xc, yD, w, FixMulDiv(s, HK, HD), f1, f2, 1, &c1);
            xc += D.v;
          }
          // The content is spaced as following the delimiter's last class.
          int c2 = dc;
          xc = DrawFormula(xc, yc + ((K.a - K.d) >> 1), w, s, f1, f2, 1, &c2);
          break;
        }
        case FT_RIGHT: {
          MeasureAhead(B, 1, 0);
          if (B.first) {
            if (rho) xc += FormulaClassSpacing(w, rho, B.first);
            rho = B.first;
          }
          // The delimiter spans what the nucleus covers, from yt - above down; subkind 1 also
          // widens it in proportion. rho then passes to the next delimiter.
          const int HT = above + s + below;
          const int HD = B.H();
          const int yD = FixMulDiv(B.a, HT, HD) + yt - above;
          int c1 = 0;
          if (sub == 1) {
            DrawFormula(xc, yD, FixMulDiv(w, HT, HD), FixMulDiv(s, HT, HD), f1, f2, 1, &c1);
            xc += FixMulDiv(B.v, HT, HD);
          } else {
            DrawFormula(xc, yD, w, FixMulDiv(s, HT, HD), f1, f2, 1, &c1);
            xc += B.v;
          }
          stay = true;
          break;
        }
        case FT_MATRIX:
          DrawMatrix(B, xc, yc, w, s, f1, f2);
          break;
        case FT_DECORATION: {
          const int m = sub & 127;
          const bool below2 = sub >= 128;
          const WCHAR* start = g.Cursor;
          int Dw, Dh, Da;
          if (m < 2) {
            // The mark will be drawn turned, so it is measured with em width and size exchanged:
            // its total height becomes the width over the base, its advance the height.
            TechBoxINFO D = Scratch(s, w, f1, f2);
            MeasureFormula(D, 1, 0);
            Dw = D.H();
            Dh = D.v;
            Da = D.a;
          } else {
            Dw = w;
            Da = 0;
            const int r = m <= 3 ? 123 : m == 4 ? 25 : 36;
            Dh = FixMulShift(r, s, 8);
          }
          MeasureFormula(B, 1, 1);
          // Back to the mark: for m below 2 DrawTurned reads it from the source and leaves the
          // cursor at the base, which is drawn last.
          g.Cursor = start;
          g.Token = t;
          if (m < 4) {
            // The turn sends the mark's reach above to the right, so its em box starts that much,
            // scaled, left of the base's right edge.
            const int xd = xc + B.v - FixMulDiv(Da, B.v, Dw);
            int h = s;
            if (m == 1) {
              h = FixMulDiv(s, B.v, Dw);
              Dh = FixMulDiv(Dh, B.v, Dw);
            }
            const int L = FixMulDiv(w, B.v, Dw);
            const DWORD glyph = m < 2 ? 0 : m == 2 ? 0x23F6 : 0x23F7;
            DrawTurned(xd, below2 ? yc + s + B.d : yc - B.a - Dh, h, L, f1, f2, glyph);
          } else {
            const int yd = below2 ? yc + s + B.d + (Dh >> 1) : yc - B.a - (Dh >> 1);
            if (m == 4) {
              if (g.Device) {
                const POINT a = Map(xc, yd), b = Map(xc + B.v - 1, yd);
                double pw = FixMulShift(s, 29, 10) * g.Scale * g.Unit + 0.5;
                int pen = pw >= 1e9 ? 1000000000 : static_cast<int>(pw);
                if (pen <= 1) pen = 1;
                g.Device->DrawWideLine(a.x, a.y, b.x, b.y, pen, nullptr, 0, kRopCopy, g.Colour);
              }
            } else {
              const int rx = FixMulShift(w, 4, 6), ry = FixMulShift(s, 4, 6);
              const int cx = xc + (B.v >> 1);
              if (m == 5) {
                DrawFormulaDot(cx, yd, rx, ry);
              } else {
                // Centres 1.5 radii either side of the middle leave a gap of one radius: rx 16
                // puts them 24 away with 16 between the dots.
                DrawFormulaDot(cx - rx - (rx >> 1), yd, rx, ry);
                DrawFormulaDot(cx + rx + (rx >> 1), yd, rx, ry);
              }
            }
          }
          DrawFormula(xc, yc, w, s, f1, f2, 1, &gc);
          if (m == 2 || m == 3) lambda = 32;
          break;
        }
        case FT_FONT: {
          FontID c1 = f1, c2 = f2;
          // The copies confine the new fonts to this command's argument.
          ApplyFormulaFont(&c1, &c2);
          DrawFormula(xc, yc, w, s, c1, c2, 1, &gc);
          f1 = f1Start;
          f2 = f2Start;
          break;
        }
        case FT_PHANTOM:
          // Measuring alone moves the cursor past the argument without painting it; the room it
          // takes comes from the cached advance below.
          MeasureFormula(B, 1, 0);
          break;
        case FT_SCALE: {
          if (!ReadScaleArgument(w, s, &B.w, &B.s)) {
            // Without an argument the command counts for nothing, and the same position is read
            // again.
            stay = true;
            break;
          }
          MeasureAhead(B, 1, 0);
          // The scaled box stays centred on the em box: s 100 scaled to 200 starts 50 higher.
          DrawFormula(xc, yc - ((B.s - s) >> 1), B.w, B.s, f1, f2, 1, &gc);
          break;
        }
        case FT_DIVISION: {
          xc = DrawFormula(xc, yc, w, s, f1, f2, 5, &gc);
          // The sign starts 25/256 of s higher and is taller by the same amount, so its foot stays
          // level with the em box while its top meets the bar over the second argument.
          const int yb = yc - FixMulShift(s, 25, 8);
          DrawFormulaGlyph(xc, yb, 0x23F8, w, s + FixMulShift(s, 25, 8), f1, f2);
          xc += FormulaCharWidth(0x23F8, Scratch(w, s, f1, f2), 0);
          MeasureAhead(B, 5, 0);
          DrawFormulaGlyph(xc, yb, 0x23F1, B.v, s, f1, f2);
          int dc = 0;
          DrawFormula(xc, yc + std::max(B.a, 0), w, s, f1, f2, 5, &dc);
          break;
        }
        case FT_STACKED: {
          TechBoxINFO up = Scratch(w >> 1, s >> 1, f1, f2);
          MeasureAhead(up, 1, 1);
          DrawFormula(xc + ((N.v - up.v) >> 1), yc - above + up.a, w >> 1, s >> 1, f1, f2, 1, &gc);
          MeasureAhead(B, 1, 1);
          int bc = 0;
          DrawFormula(xc + ((N.v - B.v) >> 1), yc + below - B.d, w, s, f1, f2, 1, &bc);
          break;
        }
        case FT_VALIGN: {
          const int f = AlignFraction(sub);
          MeasureAhead(B, 1, 0);
          // f is a fraction of 1 << 24. For B.a 40 and B.d 20, f 0 lowers the argument by 40 so
          // that its top meets the em box, the full fraction raises it by 20 to meet the bottom,
          // and one half lowers it by 10 to centre it.
          DrawFormula(xc, yc + FixMulSubShift(B.a, (1 << 24) - f, B.d, f, 24), w, s, f1, f2, 1, &gc);
          break;
        }
        default:
          break;
      }
      // An argument that ended the source ends the term, as when measuring.
      if (g.Token == FT_END) return x + A;
    } while (stay);
    if (k != 4) {
      // The next position starts from the measured advance and not from the pen, so the drawing
      // can't drift from the layout.
      xc = x0 + Ak[std::min(k, 3)];
      yc = yt;
    }
  }
  return x + A;
}

int DrawFormulaText(int x, int y, int w, int s, FontID f1, FontID f2) {
  int c = 0;
  do {
    // One class byte runs through the loop, which gives each term its spacing from the one before;
    // the first starts at 0 and gets none.
    x = DrawFormula(x, y, w, s, f1, f2, 5, &c);
  } while (G().Token != FT_END);
  return x;
}

int DrawFormulaField(TypesetCONTEXT* ctx, const TypesetSTATUS& status, int x, int y, int r, const WCHAR* field,
                     const WCHAR* textEnd) {
  TechStateINFO& g = G();
  StartFormulaField(status, field, textEnd);
  g.Scale = 1.0;
  g.Device = ctx ? ctx->Device : nullptr;
  g.Unit = ctx && ctx->Scale > 0 ? ctx->Scale : 1;
  if (g.Device && g.Device->transformState != 0) {
    const WorldXFORM& m = g.Device->world;
    // The root of the determinant is the transform's mean scale: doubling both axes gives 2, and a
    // pure rotation leaves 1.
    g.Scale = std::sqrt(std::fabs(static_cast<double>(m.m11) * m.m22 - static_cast<double>(m.m12) * m.m21));
  }
  // The mask pass draws in colour 0.
  g.Colour = ColorWordOf(ctx, status.Cur.Fmt.Effects[0].Colors[0]);
  g.TextW = g.TextH = -1;
  // Twice y, so that Y2 - y in the mapping mirrors points about the field's own y.
  g.Y2 = 2 * y;
  g.R = r;
  // A vertical field is turned in one place: by mapping its points here, or by the device when the
  // context is already turned. The two flags can't both be set.
  g.MapVertical = (g.Record.style[2] & 1) != 0 && !(ctx && ctx->Turned);
  g.OnTurnedLine = (g.Record.style[2] & 1) != 0 && ctx && ctx->Turned;
  const int start = x;
  int c = 0;
  do {
    x = DrawFormula(x, y, g.Record.w, g.Record.s, g.Record.f1, 0xFFFFFFFFu, 5, &c);
  } while (g.Token != FT_END);
  // The engine's state outlives this call, so its pointers to the caller's device and character
  // state are dropped.
  g.Device = nullptr;
  g.Char = nullptr;
  // An empty formula measures 1 wide; the drawing keeps to the measure.
  return std::max(x, start + 1);
}
