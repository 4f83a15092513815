// Formula measuring: a field's source becomes one box (advance and extents
// beyond the em box), term by term, with the pair spacing of the character
// classes between pieces. The drawing pass measures each term with the same
// rules before it places it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "render/FixedPoint.h"
#include "text/formula/Formula.h"
#include "text/inline/InlineElements.h"
#include "text/layout/Typesetter.h"

namespace {

// Finds the size of a formula by walking its source with a recursive measurer whose steps follow
// the token classes. StartFormulaField loads the shared state, MeasureFormulaText joins one term
// after another, and MeasureFormula calls itself for the arguments of commands. A box carries the
// em width and size it works at, its advance v, the extents a above and d below the em box, and
// the classes of its two ends, which decide the spacing to its neighbours. The measurer also
// reports through the shared token how a term ended, so a helper that looks ahead has to restore
// both cursor and token.
TechStateINFO& G() { return TheFormulaState(); }

// The largest em width or size that a formula works with.
constexpr int kMaxBoxSize = 0x10000;

int ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

int Sqrt(long long v) { return v > 0 ? ToInt(std::sqrt(static_cast<double>(v))) : 0; }

int ClampSize(double v) { return std::clamp(ToInt(v), 0, kMaxBoxSize); }

bool IsIn(DWORD code, const WCHAR* list) {
  for (; *list; ++list)
    if (*list == code) return true;
  return false;
}

// Overhang bits of italic letters (only when each character picks its font).
int OverhangBits(DWORD code, bool last) {
  // The bits join the class number in a box's first and last. An f carries 0x80 at both ends,
  // while the letters in the lists get their bits in the last class alone.
  if (code == 'f') return 0x80;
  if (!last) return 0;
  static const WCHAR k20[] = {'C', 'E', 'F', 'H', 'I', 'J', 'K', 'N', 'S', 'T', 'U', 'V', 'W', 'Z', 'd', 'i', 'j',
                              'k', 'l', 0x388, 0x389, 0x38A, 0x38E, 0x393, 0x395, 0x396, 0x397, 0x399, 0x39A,
                              0x39D, 0x39E, 0x3A0, 0x3A3, 0x3A4, 0x3AA, 0x3AB, 0x3D2, 0x3D3, 0x3D4, 0};
  static const WCHAR kA0[] = {'M', 'X', 'Y', 0x390, 0x39C, 0x3A5, 0x3A7, 0x3A8, 0};
  if (IsIn(code, k20)) return 0x20;
  if (IsIn(code, kA0)) return 0xA0;
  return 0;
}

void SetClasses(TechBoxINFO& b, BYTE first, BYTE last) {
  b.first = first;
  b.last = last;
}

void Classes21(TechBoxINFO& b) { SetClasses(b, 21, 21); }

// ---- the glyphs of commands
const WCHAR kBigOperators[12] = {0x2211, 0x220F, 0x2210, 0x22C2, 0x22C3, 0x2294,
                                 0x22C1, 0x22C0, 0x2299, 0x2297, 0x2295, 0x228E};
const WCHAR kIntegrals[10] = {0x222B, 0x222C, 0x222D, 0x222E, 0x222F, 0x2230, 0x2231, 0x2232, 0x2233, 0x22F8};

}  // namespace

WCHAR FormulaBigOperatorGlyph(int subkind) { return kBigOperators[std::clamp(subkind, 0, 11)]; }
WCHAR FormulaIntegralGlyph(int subkind) { return kIntegrals[std::min(subkind & 127, 9)]; }

// ---- helpers -------------------------------------------------------------------

bool ReadScaleArgument(int w, int s, int* sw, int* ss) {
  TechStateINFO& g = G();
  const WCHAR* before = g.Cursor;
  NextFormulaToken(0);
  if (g.Token != FT_GROUP) {
    g.Cursor = before;
    g.Token = FT_NONE;
    return false;
  }
  double sx = 1, sy = 1;
  ReadFormulaScales(&sx, &sy);
  *sw = ClampSize(w * sx);
  *ss = ClampSize(s * sy);
  return true;
}

int RadicalSignWidth(int height, int w, int s) {
  // Beyond the em size the sign widens with the square root of its height. For w and s of 100, a
  // height of 400 becomes 200 and gives a width of 200.
  if (height > s) height = Sqrt(static_cast<long long>(height) * s);
  return FixMulDiv(height, w, s);
}

void IntegralLimits(int subkind, int W, int* lambda, int* pull) {
  // At 128 and above the scripts stand above and below the sign at 32/64 of its size. Otherwise
  // lambda is not written, so the caller must pass it in as 0.
  if (subkind >= 128) {
    *lambda = 32;
    *pull = 0;
  } else {
    // The lower script is pulled in by 36/256 of the sign's width; measuring
    // and drawing both use this.
    *pull = FixMulShift(W, 36, 8);
  }
}

int FormulaCharWidth(DWORD code, const TechBoxINFO& box, int widthOverride) {
  GlyphSPEC gs;
  gs.width = widthOverride ? widthOverride : box.w;
  gs.height = box.s;
  gs.font = box.f1;
  gs.westernFont = box.f2;
  gs.variant = box.style[0];
  gs.layoutMode = box.style[1];
  gs.orientation = box.style[2];
  const bool arrows = code >= 0x2190 && code <= 0x23FF;
  // The per-character mark is no real font id and has to be replaced before the advance is asked
  // for. Codes 0x2190 to 0x23FF take their font by code even when the box names one.
  if (box.f2 == 0xFFFFFFFFu || arrows) gs.westernFont = FormulaFontForChar(code);
  if (arrows) gs.font = 0;
  return TypesetFaceAdvance(code, &gs);
}

int FormulaClassSpacing(int w, int left, int right) {
  const TechStateINFO& g = G();
  int gap = 0;
  // The classes keep their wide flag: the punctuation tables serve full-width
  // marks, not the narrow western ones.
  constexpr int kClassAndWidth = kClassMask | kWideClass;
  if (g.Char)
    gap = PairNominalFraction(w, g.Char->Fmt.SpaceNominal, left & kClassAndWidth, right & kClassAndWidth,
                              g.Record.style[1]);
  // Bit 0x80 alone among the top three marks an overhanging edge, which needs room unless the
  // neighbour has class 18, the class given to function names. With w 160 the gap grows by 20, or
  // by 30 before class 2.
  if ((left & 0xE0) == 0x80 && (right & 31) != 18) {
    gap += w >> 3;
    if ((right & 31) == 2) gap += w >> 4;
  } else if ((right & 0xE0) == 0x80 && (left & 31) != 18) {
    gap += w >> 3;
    if ((left & 31) == 1) gap += w >> 4;
  }
  return gap;
}

void AppendFormulaBox(TechBoxINFO& b, const TechBoxINFO& p) {
  // The first piece sets the extents instead of being compared with zero, because ink extents can
  // be negative and a maximum with 0 would lose them. A first of 0 means that no classed content
  // has come yet.
  if (!b.first) {
    b.a = p.a;
    b.d = p.d;
  } else if (p.first) {
    b.a = std::max(b.a, p.a);
    b.d = std::max(b.d, p.d);
  }
  b.v += p.v;
  if (p.first) {
    if (b.first) b.v += FormulaClassSpacing(b.w, b.last, p.first);
    else b.first = p.first;
    b.last = p.last;
  }
}

// Gives distances inwards, which the caller negates: x at size 256 gets extents of -92 above and
// -51 below. Codes outside the ranges keep 0, the full em box.
void FormulaInkInsets(DWORD code, int* top, int* bottom) {
  *top = *bottom = 0;
  // Insets in 1/256 of the size from the top and the bottom of the em box
  // to the glyph's ink; the baseline stands at about 205/256.
  if (code >= 0x21 && code <= 0x7F) {
    const char c = static_cast<char>(code);
    const std::string_view descenders("gjpqy"), ascenders("bdfhklt");
    if (c >= 'a' && c <= 'z') {
      *top = ascenders.find(c) != std::string_view::npos ? 36 : (c == 'i' || c == 'j') ? 56 : 92;
      *bottom = descenders.find(c) != std::string_view::npos ? 4 : 51;
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      *top = 40;
      *bottom = c == 'Q' || c == 'J' ? 30 : 51;
    } else if (c == '-' || c == '+' || c == '=' || c == '~' || c == '*') {
      *top = 88;
      *bottom = 92;
    } else if (c == '.' || c == ',' || c == '_') {
      *top = 170;
      *bottom = c == ',' ? 20 : 40;
    } else if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}' || c == '|' || c == '/') {
      *top = 28;
      *bottom = 10;
    } else {
      *top = 40;
      *bottom = 51;
    }
  } else if (code >= 0x380 && code <= 0x3DF) {
    const bool lower = code >= 0x3B1;
    *top = lower ? 92 : 40;
    *bottom = lower && (code == 0x3B2 || code == 0x3B3 || code == 0x3B6 || code == 0x3B7 || code == 0x3BC ||
                        code == 0x3BE || code == 0x3C1 || code == 0x3C2 || code == 0x3C6 || code == 0x3C7 ||
                        code == 0x3C8)
                  ? 4
                  : 51;
  } else if (code >= 0x2190 && code <= 0x22EF) {
    *top = 72;
    *bottom = 76;
  }
}

int AlignFraction(int subkind) {
  // The result is a 24-bit fraction: subkinds 0, 1 and 2 give 0, a half and 1, as 1 << 23 is half
  // of 1 << 24. Subkind 3 reads it from braces, and {0.25} gives 4194304.
  if (subkind < 3) return subkind << 23;
  TechStateINFO& g = G();
  const WCHAR* before = g.Cursor;
  NextFormulaToken(0);
  if (g.Token != FT_GROUP) {
    g.Cursor = before;
    return 0;
  }
  const double f = std::clamp(ReadNumberToBrace(), 0.0, 1.0);
  return ToInt(f * 16777216.0);
}

int IntegralExtent(TechBoxINFO& F) {
  TechStateINFO& g = G();
  // Looks ahead past the note, right and script parts to the term that follows the sign, since the
  // sign's height depends on it. The caller's loop then reads the same source again, so cursor and
  // token are put back at the end.
  const WCHAR* start = g.Cursor;
  const DWORD token = g.Token;
  NextFormulaToken(1);
  NextFormulaToken(2);
  while (TokenCode(g.Token) == FT_RIGHT) {
    MeasureFormula(F, 1, 0);
    NextFormulaToken(2);
  }
  NextFormulaToken(3);
  while (TokenCode(g.Token) == FT_SCRIPT) {
    MeasureFormula(F, 1, 0);
    NextFormulaToken(3);
  }
  F.a = F.d = 0;
  NextFormulaToken(4);
  if (g.Token == FT_NONE) MeasureFormula(F, 5, 0);
  // Uses the smaller side, as the sign grows equally up and down: extents 60 and 40 at s 100 give
  // 40, while extents 30 and 10 give the floor of 25.
  const int e = std::max(std::min(F.a, F.d), F.s >> 2);
  g.Cursor = start;
  g.Token = token;
  return e;
}

// ---- matrices ---------------------------------------------------------------------

namespace {
constexpr int kMaxMatrixEntries = 4096;
int RoundUp16(int n) { return (n + 15) & ~15; }
}  // namespace

bool TechMatrixINFO::GrowRows(int count) {
  if (count > kMaxMatrixEntries) return false;
  if (RoundUp16(count) != RoundUp16(static_cast<int>(Rows.size()))) Rows.reserve(RoundUp16(count));
  while (static_cast<int>(Rows.size()) < count) Rows.push_back(ROW{});
  RowCount = std::max(RowCount, count);
  return true;
}

bool TechMatrixINFO::GrowColumns(int count, int gap, BYTE alignment) {
  if (count > kMaxMatrixEntries) return false;
  if (RoundUp16(count) != RoundUp16(static_cast<int>(Columns.size()))) Columns.reserve(RoundUp16(count));
  while (static_cast<int>(Columns.size()) < count) Columns.push_back(COLUMN{alignment, 0, gap});
  ColumnCount = std::max(ColumnCount, count);
  return true;
}

bool SkipToMatrixCells() {
  TechStateINFO& g = G();
  for (;;) {
    const WCHAR* before = g.Cursor;
    NextFormulaToken(0);
    if (g.Token == FT_GROUP) return true;
    if (g.Token == FT_END) return false;
    // A token of another class (a script mark, say) is left where it stands
    // by the reader; step over it here or the scan never moves.
    if (g.Cursor == before) ++g.Cursor;
  }
}

void ScanMatrix(TechMatrixINFO& m, TechBoxINFO& F, BYTE defaultAlign) {
  TechStateINFO& g = G();
  // The column list stands before the cells but is read last, when the number of columns is known.
  const WCHAR* afterKeyword = g.Cursor;
  // 1. Up to the brace of the cells.
  if (!SkipToMatrixCells()) return;
  // 2. The cells.
  int i = 0, j = 0;
  for (;;) {
    // One call measures one term, which makes one cell, so longer cells need braces. An & before
    // it is stepped over inside the call.
    MeasureFormula(F, 5, 0);
    if (TokenCode(g.Token) == FT_ROWBREAK) {
      int gap = F.s >> 1;
      if (TokenSubkind(g.Token) == 1) {
        const WCHAR* before = g.Cursor;
        NextFormulaToken(0);
        if (g.Token == FT_GROUP) gap = ClampSize(ReadNumberToBrace() * F.s);
        else g.Cursor = before;
      }
      if (m.GrowRows(i + 1)) m.Rows[i].Gap = gap;
      ++i;
      j = 0;
      if (i >= kMaxMatrixEntries) break;
      continue;
    }
    if (g.Token == FT_END) break;
    // Past the limit a cell is read and dropped, so the cursor still moves on towards the closing
    // brace.
    if (!m.GrowRows(i + 1) || !m.GrowColumns(j + 1, F.w >> 1, defaultAlign)) continue;
    // These references are taken after both tables have grown, as growing can move the entries.
    TechMatrixINFO::COLUMN& c = m.Columns[j];
    TechMatrixINFO::ROW& r = m.Rows[i];
    c.Widest = std::max(c.Widest, F.v);
    r.Ascent = std::max(r.Ascent, F.a);
    r.Descent = std::max(r.Descent, F.d);
    r.Cells = j + 1;
    r.Sum += F.v;
    ++j;
  }
  const WCHAR* stop = g.Cursor;
  const DWORD stopToken = g.Token;
  // 3. The column list before the brace.
  if (m.RowCount >= 1 && m.ColumnCount >= 1) {
    m.Rows[m.RowCount - 1].Gap = 0;
    g.Cursor = afterKeyword;
    // An entry is an &, an optional gap in em widths and a letter. In &2c&r the first column is
    // centred with a gap of 2w after it and the second is aligned right.
    for (int col = 0;; ++col) {
      NextFormulaToken(0);
      if (TokenCode(g.Token) != FT_SEPARATOR) break;
      if (NumberFollows()) {
        const int gap = ClampSize(ReadNumber() * F.w);
        if (col < m.ColumnCount) m.Columns[col].Gap = gap;
      }
      while (g.Cursor < g.End) {
        const WCHAR u = *g.Cursor;
        if (u == '{') break;
        ++g.Cursor;
        int align = -1;
        if (u == 'l' || u == 'L') align = 255;
        else if (u == 'c' || u == 'C') align = 0;
        else if (u == 'r' || u == 'R') align = 1;
        if (align >= 0) {
          if (col < m.ColumnCount) m.Columns[col].Align = static_cast<BYTE>(align);
          break;
        }
      }
    }
    g.Cursor = stop;
    g.Token = stopToken;
    m.Columns[m.ColumnCount - 1].Gap = 0;
  }
}

void MeasureMatrix(TechBoxINFO& B, TechBoxINFO& F) {
  const int kind = TokenSubkind(G().Token);
  TechMatrixINFO m;
  ScanMatrix(m, F, kind == 1 ? 255 : 0);
  const int s = B.s;
  int S = 0;
  int widest = 0;
  for (int r = 0; r < m.RowCount; ++r) {
    S += m.Rows[r].Ascent + m.Rows[r].Descent + m.Rows[r].Gap + s;
    widest = std::max(widest, m.Rows[r].Sum);
  }
  // Extents count beyond one em box, so one s comes off before halving. Two plain rows at s 100
  // with a gap of 50 make 250 and give 75 on each side.
  B.a = B.d = (S - s) >> 1;
  if (kind == 2) {
    B.v = widest;
  } else {
    int sum = 0;
    for (int c = 0; c < m.ColumnCount; ++c) sum += m.Columns[c].Widest + m.Columns[c].Gap;
    B.v = sum;
  }
  // An empty matrix still has a token of 3 that its caller must not see.
  if (G().Token == FT_END) G().Token = 0;
}

// ---- terms ------------------------------------------------------------------------

void MeasureFormula(TechBoxINFO& B, int n, int ink) {
  // Step k accepts tokens of class k: 0 is the item itself, 1 a note, 2 a right delimiter, 3
  // scripts, 4 over. With n 1 the call takes a single argument and leaves scripts for the caller;
  // with n 5 it takes a whole term. n must not exceed 5, the number of cached boxes filled here.
  TechStateINFO& g = G();
  // The request is cleared at once so that nested calls do not overwrite the cached boxes.
  const bool top = g.CacheNext;
  g.CacheNext = false;
  FormulaDEPTH depth;
  B.Clear();
  const FontID f1 = B.f1, f2 = B.f2;
  if (!depth.ok) {
    if (top)
      for (auto& c : g.Cached) c = B;
    if (top) g.CachedLimits = 0;
    return;
  }
  TechBoxINFO F = B;
  F.Clear();
  int lambda = 0;
  int pull = 0;
  const int w = B.w, s = B.s;
  int C = 0;
  int widest = 0;
  bool stop = false;
  int k = 0;
  for (; k < n && !stop; ++k) {
    // Set by tokens that may be followed by another of the same class, such as a second script.
    bool stay;
    do {
      stay = false;
      NextFormulaToken(k);
      const DWORD t = g.Token;
      const int code = TokenCode(t);
      const int sub = TokenSubkind(t);
      if (code >= 32) {
        B.v = FormulaCharWidth(static_cast<DWORD>(code), B, 0);
        int cls = CharClass(static_cast<WCHAR>(code), g.Options);
        int first = cls, last = cls;
        if (B.f2 == 0xFFFFFFFFu) {
          first |= OverhangBits(static_cast<DWORD>(code), false);
          last |= OverhangBits(static_cast<DWORD>(code), true);
        }
        SetClasses(B, static_cast<BYTE>(first), static_cast<BYTE>(last));
        if (ink) {
          int ti = 0, bi = 0;
          FormulaInkInsets(static_cast<DWORD>(code), &ti, &bi);
          B.a = -FixMulShift(s, ti, 8);
          B.d = -FixMulShift(s, bi, 8);
        } else {
          B.a = B.d = 0;
        }
        continue;
      }
      switch (code) {
        // The token is left in the shared state, where the caller sees why the term ended.
        case FT_END:
        case FT_ROWBREAK:
          stop = true;
          break;
        case FT_NONE:
        case 0:
          break;
        case FT_SEPARATOR:
          stay = true;
          break;
        case FT_GROUP: {
          do {
            MeasureFormula(F, 5, ink);
            AppendFormulaBox(B, F);
          } while (g.Token != FT_END);
          B.v = std::max(B.v, 1);
          // The brace has done its work; left as FT_END it would end the caller's term as well.
          g.Token = 0;
          break;
        }
        case FT_SCRIPT: {
          // A positive lambda sets scripts above and below, at lambda/64 of the size, and widens
          // the box to the broader one.
          if (lambda > 0) {
            F.w = FixMulShift(lambda, w, 6);
            F.s = FixMulShift(lambda, s, 6);
            MeasureFormula(F, 1, ink);
            if (sub == 1) B.d += F.H();
            else B.a += F.H();
            B.v = std::max(B.v, F.v);
          } else {
            // The second side script shares the width of the first. Widths of 40 and then 60 add
            // 40 and then 20.
            const int p = lambda == -1 ? widest : 0;
            F.w = w >> 1;
            F.s = s >> 1;
            MeasureFormula(F, 1, ink);
            int& e = sub == 1 ? B.d : B.a;
            const int fe = sub == 1 ? F.d : F.a;
            if (e < 0) e = std::max(e, fe);
            else if (fe >= 0) e += fe;
            int u = F.v;
            if (sub == 1) u -= pull;
            if ((C & 0xE0) == 0x80) {
              u += 2 * F.w / 5;
            } else {
              if (C & 0x20) u += F.w >> 3;
              if (C & 0x80) u += F.w / 10;
            }
            if (u > p) {
              B.v += u - p;
              widest = u;
            } else {
              widest = p;
            }
            lambda = -1;
          }
          F.w = w;
          F.s = s;
          if (!B.first) B.first = 21;
          B.last = 21;
          stay = true;
          break;
        }
        case FT_NOTE:
          lambda = sub == 1 ? 64 : 32;
          break;
        case FT_BIGOP:
          lambda = 32;
          B.v = FormulaCharWidth(FormulaBigOperatorGlyph(sub), B, 0);
          break;
        case FT_INTEGRAL: {
          const int e = IntegralExtent(F);
          B.a = B.d = e;
          // The sign spans the em box plus e on both sides: with e 25 and w and s of 100 it gets a
          // width of 150.
          const int W = FixMulDiv(2 * e + s, w, s);
          B.v = FormulaCharWidth(FormulaIntegralGlyph(sub), B, W);
          Classes21(B);
          IntegralLimits(sub, W, &lambda, &pull);
          break;
        }
        case FT_ROOT: {
          int p = 0;
          if (sub == 2) {
            F.w = w >> 1;
            F.s = s >> 1;
            MeasureFormula(F, 5, ink);
            F.w = w;
            F.s = s;
            p = F.v;
          }
          MeasureFormula(F, 1, ink);
          B.d = F.d;
          B.a = FixMulShift(F.s, 25, 8) + F.a;
          const int tt = RadicalSignWidth(F.s + B.a + F.d, w, s);
          // An index fits over half the sign's width; p 60 with tt 100 adds 10.
          if (2 * p > tt) B.v += p - (tt >> 1);
          B.v += 3 * tt / 4 + F.v;
          Classes21(B);
          break;
        }
        case FT_FRAC:
          // The numerator lands in B, where FT_OVER already finds the item measured at step 0, so
          // both forms share the code below.
          MeasureFormula(B, 5, ink);
          [[fallthrough]];
        case FT_OVER: {
          MeasureFormula(F, 1, ink);
          const int gap = FixMulShift(140, s, 8);
          B.a += B.d + gap;
          B.d = F.a + F.d + gap;
          B.v = std::max(B.v, F.v);
          const int tt = s + B.a + B.d;
          // A fraction taller than wide is widened to the geometric mean: height 400 and width 100
          // give 200.
          if (tt > B.v) B.v = Sqrt(static_cast<long long>(tt) * B.v);
          Classes21(B);
          break;
        }
        case FT_FUNCTION: {
          const FontID saved = F.f2;
          F.f2 = g.Record.f2;
          for (const char* q = g.KeyName; q && *q; ++q)
            B.v += FormulaCharWidth(static_cast<unsigned char>(*q), F, 0);
          F.f2 = saved;
          SetClasses(B, 18, 18);
          if (sub == 0) lambda = 32;
          break;
        }
        case FT_LEFT: {
          MeasureFormula(F, 1, ink);
          const TechBoxINFO D = F;
          MeasureFormula(B, 1, ink);
          // Subkind 1 scales the delimiter to the body: width 40 and height 100 beside a body 200
          // high give 80.
          B.v += sub == 1 ? FixMulDiv(D.v, B.H(), D.H()) : D.v;
          if (D.first && B.first) {
            B.v += FormulaClassSpacing(w, D.last, B.first);
            B.first = D.first;
          } else if (D.first) {
            SetClasses(B, D.first, D.last);
          }
          B.a = B.d = (B.a + B.d) >> 1;
          break;
        }
        case FT_RIGHT: {
          MeasureFormula(F, 1, ink);
          if (B.first && F.first) {
            B.v += FormulaClassSpacing(w, B.last, F.first);
            B.last = F.first;
          } else if (F.first) {
            SetClasses(B, F.first, F.last);
          }
          B.v += sub == 1 ? FixMulDiv(F.v, B.H(), F.H()) : F.v;
          stay = true;
          break;
        }
        case FT_MATRIX:
          MeasureMatrix(B, F);
          Classes21(B);
          break;
        case FT_DECORATION: {
          const int kind = sub & 127;
          int h = 0;
          if (kind < 2) {
            // Width and size change places because the sign is laid on its side; its advance
            // becomes the added height.
            F.w = s;
            F.s = w;
            MeasureFormula(F, 1, ink);
            F.w = w;
            F.s = s;
            h = F.v;
          } else {
            const int r = kind <= 3 ? 123 : kind == 4 ? 25 : 36;
            h = FixMulShift(r, s, 8);
          }
          MeasureFormula(B, 1, 1);
          if (kind == 1) h = FixMulDiv(h, B.v, F.a + w + F.d);
          if (sub >= 128) B.d += h;
          else B.a += h;
          if (kind == 2 || kind == 3) lambda = 32;
          break;
        }
        case FT_FONT: {
          FontID c1 = B.f1, c2 = B.f2;
          ApplyFormulaFont(&c1, &c2);
          B.f1 = c1;
          B.f2 = c2;
          MeasureFormula(B, 1, ink);
          B.f1 = f1;
          B.f2 = f2;
          break;
        }
        case FT_SPACE: {
          // Eighteenths of the em width: at w 180 these are -30, 30, -10 and 10.
          static const int q[4] = {-3, 3, -1, 1};
          B.v = FixMulDiv(q[sub & 3], w, 18);
          break;
        }
        case FT_SCALE: {
          if (!ReadScaleArgument(w, s, &B.w, &B.s)) {
            stay = true;
            break;
          }
          MeasureFormula(B, 1, ink);
          // The extents were taken from the scaled em box. Going from 100 to 200 adds 50 on both
          // sides to refer them to the unscaled one.
          B.a += (B.s - s) >> 1;
          B.d += (B.s - s) >> 1;
          B.w = w;
          B.s = s;
          break;
        }
        case FT_DIVISION: {
          MeasureFormula(B, 5, ink);
          MeasureFormula(F, 5, ink);
          B.v += FormulaCharWidth(0x23F8, B, 0) + F.v;
          B.a = std::max(B.a, FixMulShift(s, 25, 8));
          if (F.a > 0) F.d += F.a;
          B.d = std::max(B.d, F.d);
          if (!B.first) B.first = 21;
          B.last = 21;
          break;
        }
        case FT_PHANTOM:
          MeasureFormula(B, 1, ink);
          break;
        case FT_STACKED: {
          F.w = w >> 1;
          F.s = s >> 1;
          MeasureFormula(F, 1, 1);
          MeasureFormula(B, 1, 1);
          B.a = B.d = (B.a + B.d + F.s + F.a + F.d) >> 1;
          F.w = w;
          F.s = s;
          Classes21(B);
          break;
        }
        case FT_VALIGN: {
          const int f = AlignFraction(sub);
          MeasureFormula(B, 1, ink);
          const int T = B.a + B.d;
          // The total stays the same and is shared out anew: 80 with a fraction of a half gives 40
          // and 40.
          B.a = FixMulShift(T, f, 24);
          B.d = T - B.a;
          break;
        }
        default:
          break;
      }
      // An argument that ended the source leaves its end for the caller.
      if (!stop && g.Token == FT_END && code != FT_END) stop = true;
    } while (stay && !stop);
    if (k == 0) C = B.last;
    if (top) {
      g.Cached[k] = B;
      // Read here, after a note may have set it and before step 3 turns it to -1.
      if (k == 2) g.CachedLimits = lambda;
    }
  }
  if (top) {
    // A term that ended early has its final box repeated for the steps not reached.
    for (int i = k; i < 5; ++i) g.Cached[i] = B;
    if (k <= 2) g.CachedLimits = 0;
  }
  B.f1 = f1;
  B.f2 = f2;
}

void MeasureFormulaText(TechBoxINFO& box) {
  TechStateINFO& g = G();
  box.Clear();
  // Row breaks merely end a piece here; an unmatched closing brace ends the whole formula.
  do {
    TechBoxINFO F = box;
    F.Clear();
    MeasureFormula(F, 5, 0);
    AppendFormulaBox(box, F);
  } while (g.Token != FT_END);
  if (box.v < 1) box.v = 1;
}

void StartFormulaField(const TypesetSTATUS& status, const WCHAR* field, const WCHAR* textEnd) {
  TechStateINFO& g = G();
  TechBoxINFO r;
  r.w = std::clamp(status.Width, 0, kMaxBoxSize);
  r.s = std::clamp(status.Size, 0, kMaxBoxSize);
  r.f1 = status.FontId;
  r.f2 = status.WesternFontId;
  r.style[0] = status.Variant;
  r.style[1] = status.PunctMode;
  r.style[2] = status.Orientation & 1;
  r.style[3] = 0;
  g.Record = r;
  // Points into the caller's status, which must live as long as the field is being read.
  g.Char = &status.Cur;
  g.Options = status.Cur.Fmt.Options;
  g.Depth = 0;
  g.CacheNext = false;
  g.Token = 0;
  g.KeyName = nullptr;
  // An unsuitable field leaves an empty source, so the first token is FT_END.
  g.Cursor = g.End = field;
  if (!field || textEnd - field < 2 || *field != TE_FIELD) return;
  // The top six bits of the second unit count the units before the separator. For the layout of
  // MakeFormulaField that count has to be 7, and the text begins at unit 10.
  const WCHAR* content = field + (field[1] >> 10) + 3;
  const WCHAR* close = field + 2;
  while (close < textEnd && *close != TE_CLOSE) ++close;
  if (content > close) content = close;
  if (close - content > kMaxFormulaSource) close = content + kMaxFormulaSource;
  g.Cursor = content;
  g.End = close;
}

int MeasureFormulaField(const TypesetSTATUS& status, const WCHAR* field, const WCHAR* textEnd, int* ascent,
                        int* descent) {
  StartFormulaField(status, field, textEnd);
  TechStateINFO& g = G();
  TechBoxINFO box = g.Record;
  // Set in the working box alone; the record keeps the real font, which function names and digits
  // use.
  box.f2 = 0xFFFFFFFFu;
  MeasureFormulaText(box);
  if (ascent) *ascent = box.a;
  if (descent) *descent = box.d;
  g.Char = nullptr;
  return box.v;
}
