// Inline elements: packed numbers, fields, inline objects and block elements
// for the line filler and the line output.
#include "text/inline/InlineElements.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "media/import/RasterImport.h"
#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "render/DeviceContext.h"
#include "render/DisplaySetup.h"
#include "render/FixedPoint.h"
#include "shapes/OutlinePaint.h"
#include "text/ExtMBCS.h"
#include "text/formats/TextDefaults.h"
#include "text/formula/Formula.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"
#include "text/layout/WrapBands.h"
#include "title/PageTree.h"
#include "title/TitleArchive.h"
#include "title/VelmoraDoc.h"

namespace {

// Numbers are split into two digits of base 65504, and 32 is added to each, so the packed units
// stay at 32 or above and can't be mistaken for element codes inside a text. The bias makes
// negative numbers positive before the split.
constexpr std::uint32_t kPackBias = 0x7FE00000u;
constexpr std::uint32_t kPackBase = 65504u;

// Borrowed pointer: nothing here deletes it, so whoever sets it must reset it before the document
// goes away. While it is null, picture names are used as paths unchanged.
VelmoraDoc* g_PictureDoc = nullptr;

// ---- the live inline objects, by handle
struct REGISTRY {
  // Owns the objects through raw pointers. The text itself carries a number, so copying text
  // copies a handle and not an object; an entry is deleted in FreeInlineObjects.
  std::unordered_map<DWORD, TxtInlineOBJ*> Objects;
  DWORD Next = 1;
};
REGISTRY& Registry() {
  static REGISTRY r;
  return r;
}

// An inline-object element {18, n, payload, n, 18} whose payload reaches the
// handle units (6-7); its length, or 0.
int ObjectElementLength(const WCHAR* e, const WCHAR* end) {
  // The length unit is trusted once the whole n + 4 units fit before the end; the repeated n and
  // the closing 18 are not compared. Example: n = 6 gives 10 units, the shortest element that has
  // handle units.
  if (!e || e >= end || *e != TE_OBJECT || end - e < 2) return 0;
  const int n = e[1];
  if (end - e < n + 4) return 0;
  return n + 4;
}
bool HasHandleUnits(const WCHAR* e) { return e[1] >= 6; }
// The halves are raw 16-bit values, low half first, not packed numbers. They may therefore be
// below 32, so a walk through the text has to step over the element as a whole.
DWORD HandleOf(const WCHAR* e) { return static_cast<DWORD>(e[6]) | static_cast<DWORD>(e[7]) << 16; }
void SetHandle(WCHAR* e, DWORD h) {
  e[6] = static_cast<WCHAR>(h & 0xFFFF);
  e[7] = static_cast<WCHAR>(h >> 16);
}

// The field's kind, or 0 when the element is no whole field; content start
// and the position of the closing 21 (or end) come out.
WORD FieldKind(const WCHAR* f, const WCHAR* end, const WCHAR** content, const WCHAR** close) {
  if (!f || end - f < 2 || *f != TE_FIELD) return 0;
  const WORD kind = f[1];
  // The upper bits of the kind give the header's length: for kind 6720, 6720 >> 10 is 6, so the
  // content starts at unit 9.
  const WCHAR* c = f + (kind >> 10) + 3;
  // The search starts inside the header. That works for packed numbers because their units are
  // never below 32 and so never look like the closing code.
  const WCHAR* q = f + 2;
  while (q < end && *q != TE_CLOSE) ++q;
  // In a field that closes within its header the content becomes empty instead of starting behind
  // the close.
  if (c > q) c = q;
  if (content) *content = c;
  if (close) *close = q;
  return kind;
}
// The packed numbers of a field's header (units 2.. or 3..).
bool FieldNumbers(const WCHAR* f, const WCHAR* close, int first, int* numbers, int n) {
  // On a header that is too short the numbers stay untouched. Callers preset them to zero and
  // mostly ignore the result, so such a field reads as all zeros.
  if (close - f < first + 2 * n) return false;
  UnpackNumbers(numbers, f + first, n);
  return true;
}

// The unit that tells a block from an element in the line; 0 means in the line. Values from 0x1000
// up make a block, and GetBlockMetrics splits them into a floating range below 0x6000 and an
// aligned range from there on.
int Placement(const WCHAR* e, const WCHAR* end) {
  if (*e == TE_FIELD) {
    if (end - e < 3) return 0;
    const WORD kind = e[1];
    if (kind & kFieldNeverBlock) return 0;
    if (kind != kFieldFormula && kind != kFieldPicture) return 0;
    return e[2];
  }
  if (*e == TE_OBJECT && ObjectElementLength(e, end) && e[1] >= 2) return e[3];
  return 0;
}

// A raw 32-bit ratio with 14 fraction bits, low half first, that says which part of the object
// meets the same part of the line. A payload too short to hold it gives 0, which lines up the
// tops.
int ObjectRatio(const WCHAR* e) {
  if (e[1] < 4) return 0;
  return static_cast<int>(static_cast<DWORD>(e[4]) | static_cast<DWORD>(e[5]) << 16);
}

// The font and spacing of a text field (6720): the current size and width,
// scaled, with the pair spacing of the character state scaled for that width
// and the field's tracking added to every pair, so that the field is spaced
// as ordinary text of its size would be.
struct TEXTFIELD {
  GlyphSPEC Spec;
  ScaledSPACING Spacing;
  int Kerning = 0;
  DWORD Options = 0;
  int Width = 0, Height = 0, Scaled = 0;
};
// The three header numbers are a scale for both sizes, a width as a part of the height, and a
// tracking as a part of the width; 0 leaves the value alone. Example: size 1000 with 0x2000 and
// 0x3000 gives height 500 and width 375.
TEXTFIELD TextFieldFont(const TypesetSTATUS& status, const WCHAR* f, const WCHAR* close) {
  TEXTFIELD t;
  int n[3] = {0, 0, 0};
  FieldNumbers(f, close, 2, n, 3);
  status.GlyphRequest(&t.Spec);
  t.Width = status.Width;
  t.Height = status.Size;
  if (n[0] != 0) {
    t.Width = FixMul14(t.Width, n[0]);
    t.Height = FixMul14(t.Height, n[0]);
    t.Scaled = 1;
  }
  // Must follow the scaling, since the width is derived from the height already scaled. It does
  // not set Scaled, so such a field can still be squeezed in vertical text.
  if (n[1] != 0) t.Width = FixMul14(t.Height, n[1]);
  t.Width = std::clamp(t.Width, 0, 0x100000);
  t.Height = std::clamp(t.Height, 0, 0x100000);
  t.Spec.width = t.Width;
  t.Spec.height = t.Height;
  // In vertical text the run is set across the column: it is measured and
  // drawn as horizontal text.
  t.Spec.orientation = static_cast<BYTE>(t.Spec.orientation & ~1);
  ScaleSpacing(&t.Spacing, status.Cur.Fmt.SpaceNominal, t.Width, FixMul14(t.Width, n[2]));
  t.Kerning = status.Cur.Fmt.Kerning() ? 1 : 0;
  t.Options = status.Cur.Fmt.Options;
  return t;
}
// The same field at another scale (num / den): glyphs and spacing.
void ScaleTextField(TEXTFIELD* t, int num, int den) {
  t->Spec.width = FixMulDiv(t->Spec.width, num, den);
  t->Spec.height = FixMulDiv(t->Spec.height, num, den);
  for (int k : {0, 1, 2, 4}) t->Spacing.Kind[k] = FixMulDiv(t->Spacing.Kind[k], num, den);
  t->Spacing.Size = FixMulDiv(t->Spacing.Size, num, den);
}
int TextFieldWidth(const TEXTFIELD& t, const WCHAR* content, const WCHAR* close) {
  return MeasureRun(content, static_cast<int>(close - content), t.Spec, t.Spacing, t.Kerning, t.Options, nullptr);
}

}  // namespace

// ---- packed numbers ----------------------------------------------------------

void PackNumbers(WCHAR* units, const int* numbers, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t u = static_cast<std::uint32_t>(numbers[i]) + kPackBias;
    units[2 * i] = static_cast<WCHAR>(u % kPackBase + 32);
    units[2 * i + 1] = static_cast<WCHAR>(u / kPackBase + 32);
  }
}

void UnpackNumbers(int* numbers, const WCHAR* units, int n) {
  for (int i = 0; i < n; ++i) {
    // Unsigned arithmetic on purpose: the subtraction of the bias wraps for negative numbers, and
    // the cast then yields the signed value.
    const std::uint32_t u = (static_cast<std::uint32_t>(units[2 * i + 1]) - 32u) * kPackBase +
                            static_cast<std::uint32_t>(units[2 * i]) - 32u - kPackBias;
    numbers[i] = static_cast<int>(u);
  }
}

// ---- blocks ---------------------------------------------------------------------

int IsBlockElement(const WCHAR* e, const WCHAR* end) {
  if (!e || e >= end) return 0;
  return Placement(e, end) > 4095 ? 1 : 0;
}

// Fills the box and returns 1, or returns 0 and leaves the box untouched when the element is no
// block. It may write to the text: a formula's measured ascent is kept in its header for drawing.
int GetBlockMetrics(WCHAR* e, const WCHAR* end, BlockMETRICS* box, const TypesetSTATUS& status, int) {
  if (!IsBlockElement(e, end)) return 0;
  const int word = Placement(e, end);
  BlockMETRICS b;
  int ratio = 0;
  const int vertical = status.Orientation & 1;
  if (*e == TE_FIELD) {
    const WCHAR *content = nullptr, *close = nullptr;
    const WORD kind = FieldKind(e, end, &content, &close);
    if (kind == kFieldFormula) {
      int n[3] = {0, 0, 0};
      FieldNumbers(e, close, 3, n, 3);
      ratio = n[0];
      int a = 0, d = 0;
      b.Width = MeasureFormulaField(status, e, end, &a, &d);
      b.Height = status.Size + std::max(0, a) + std::max(0, d);
      // DrawBlockElement reads this number as the distance from the box's top to the formula, so a
      // block has to be measured before it is drawn. The same three slots hold other values for a
      // formula in a line, see MeasureInlineElement.
      n[1] = a;
      if (close - e >= 9) PackNumbers(e + 3, n, 3);
    } else if (kind == kFieldPicture) {
      // A picture's numbers are: kind, vertical ratio, width, height, the left, top, right and
      // bottom gaps, and gamma. The box includes the gaps, and in vertical text its two sides
      // change places.
      int n[9] = {};
      FieldNumbers(e, close, 3, n, 9);
      ratio = n[1];
      b.Width = n[2] + n[4] + n[6];
      b.Height = n[3] + n[5] + n[7];
      if (vertical) std::swap(b.Width, b.Height);
    }
  } else {
    ratio = ObjectRatio(e);
    if (TxtInlineOBJ* obj = InlineObjectOf(e, end)) {
      InlineSIZE size, gaps;
      obj->GetExtent(&size, &gaps, vertical);
      b.Width = size.cx;
      // GetExtent has already put the gaps along the line into cx; those across it come separately
      // and are added here.
      b.Height = size.cy + gaps.cx + gaps.cy;
    }
  }
  // The fraction is the horizontal place in the free width, from 0 at the left to 0x4000 at the
  // right. Example: 0x3000 floats at fraction 0x2000, the middle; 0xA000 is aligned at 0x4000, the
  // right edge.
  if (word < 0x6000) {
    b.Floating = 1;
    b.Fraction = word - 0x1000;
  } else {
    b.Fraction = word - 0x6000;
    b.RelHeight = FixMul14(status.Para.BaseSize, std::max(0, ratio));
  }
  *box = b;
  return 1;
}

void MakeBoxRecord(LayoutLINE* r, const BlockMETRICS& box, const LineSPAN& span, int unit) {
  r->Flags = static_cast<WORD>((r->Flags & ~(LL_KIND_MASK | LL_END_MASK)) | LL_BOX);
  // Align works as two bits for CutBlockFromBands: bit 0 closes the space left of the box to text,
  // bit 1 the space right of it. A floating box closes both, one at neither edge leaves both open.
  if (box.Floating) r->Align = 3;
  else if (box.Fraction <= 0) r->Align = 1;
  else if (box.Fraction < 0x4000) r->Align = 0;
  else r->Align = 2;
  // The fraction shares out the free width. Example: a box 4000 wide in a span from 0 to 10000 at
  // fraction 0x2000 starts at 0 + 6000 / 2 = 3000 and ends at 7000.
  const int x = span.x0 + FixMul14(span.x1 - span.x0 - box.Width, std::clamp(box.Fraction, 0, 0x4000));
  // In a box record this field holds the element's unit position in the text, not a coordinate.
  r->StartX = unit;
  r->Box[0] = x;
  r->Box[1] = span.Top;
  r->Box[2] = x + box.Width;
  r->Box[3] = span.Top + box.Height;
  r->Slack = 0;
  r->Amount = 0;
}

// Returns 3 when the box has been placed and 1 when the element is no block or the span is too
// narrow. On 1 the record, the status, next and extent are unchanged, so the caller can go on from
// the same state. The box is measured with the state at the element, while status is the one at
// the line's start.
int PlaceBlockLine(LayoutLINE* r, TypesetSTATUS& status, const TypesetSTATUS& current, WCHAR* text, int start,
                   int at, int length, void (*place)(LineSPAN*, int, int), int* next, LineRECT* extent) {
  BlockMETRICS box;
  if (!GetBlockMetrics(text + at, text + length, &box, current, 1)) return 1;
  box.Width = std::max(0, box.Width);
  // A height of at least 1 keeps the box from being empty, and keeps the negated height handed to
  // place below zero.
  box.Height = std::max(1, box.Height);
  LineSPAN span;
  // The span goes in with the wished offset as its top; the callback sets the final top and the
  // sides that are read below.
  span.Top = box.RelHeight;
  place(&span, -box.Height, box.Width);
  if (span.x1 - span.x0 < box.Width) return 1;
  MakeBoxRecord(r, box, span, at);
  if (ElementAsksToBeNoted(text + at, text + length)) r->Flags |= LL_NOTE;
  *next = at + std::max(1, ElementLength(text + at, text + length));
  // Covers the switches before the element as well as the element itself, so status stands where
  // the next line starts.
  status.ApplyFormatCodes(text + start, text + *next);
  if (extent) *extent = LineRECT{r->Box[0], r->Box[1], r->Box[2], r->Box[3]};
  return 3;
}

// Takes the box out of the space for text. On a closed side the cut is widened to the edge of the
// band set, so no narrow strip is left for text there.
void CutBlockFromBands(BandSET* set, const LayoutLINE& r) {
  if (!set) return;
  const int x0 = (r.Align & 1) ? std::min(set->x0, r.Box[0]) : r.Box[0];
  const int x1 = (r.Align & 2) ? std::max(set->x1, r.Box[2]) : r.Box[2];
  CutBoxFromBands(set, x0, r.Box[1], x1, r.Box[3]);
  // The cut may have changed the bands, so the current one is entered again before its position is
  // corrected.
  EnterBand(set, set->CurBand);
  // The band is entered at its top, which may lie above the lines before
  // the box: the text goes on no higher than the box.
  set->CurY = std::max(set->CurY, r.Box[1]);
}

// ---- measuring in a line -----------------------------------------------------------

int MeasureInlineElement(const WCHAR* element, const WCHAR* end, const TypesetSTATUS& status, int inLayout,
                         InlineMEASURE* out) {
  // A layout pass hands in the paragraph's own (writable) text.
  WCHAR* e = const_cast<WCHAR*>(element);
  InlineMEASURE m;
  m.Class = *e == 16 ? 0 : CC_OBJECT;
  const int length = std::max(1, ElementLength(e, end));
  const int Sp = status.Para.BaseSize;
  const int Sc = status.Cur.Fmt.BaseSize;
  const int F = status.BaselineFill;
  const int vertical = status.Orientation & 1;
  int A = 0, Ea = 0, Eb = 0;
  bool extents = false;
  if (*e == TE_FIELD) {
    const WCHAR *content = nullptr, *close = nullptr;
    const WORD kind = FieldKind(e, end, &content, &close);
    if (kind == kFieldFormula) {
      m.Class = CC_SYMBOL;
      int n[3] = {0, 0, 0};
      const bool room = FieldNumbers(e, close, 3, n, 3);
      // The layout pass measures the formula and stores ascent, advance and lower extent in its
      // header; later passes read them back without measuring. Outside layout the text is not
      // written to. Without room in the header the numbers serve this call alone.
      if (inLayout) {
        int a = 0, d = 0;
        const int W = MeasureFormulaField(status, e, end, &a, &d);
        n[0] = a;
        n[1] = W;
        n[2] = status.Size + d;
        if (room) PackNumbers(e + 3, n, 3);
      }
      Ea = n[0];
      A = n[1];
      Eb = n[2];
      extents = true;
    } else if (kind == kFieldText) {
      const TEXTFIELD t = TextFieldFont(status, e, close);
      const int W = TextFieldWidth(t, content, close);
      if (!vertical) {
        // Extents count from the top of the em box, which lies F below the line's top. Example:
        // height 1500, Sc 1000, F 200 and Sp 1200 give Ea 500 and Eb 1000, so Above is 300 and
        // Below is max(0, 200 + 1000 - 1200) = 0.
        A = W;
        Ea = t.Height - Sc;
        Eb = Sc;
      } else {
        // Across the column the field font's size and width exchange
        // places: its advance along the column is its size.
        const int entry = t.Height;
        // A run that fits the em, or has its own scale, keeps its size and is centred; a wider one
        // is squeezed to the em, which shortens its advance too. Example: Sc 1000, W 2000 and size
        // 1000 give an advance of 500. DrawField makes the same choice, and the two must stay in
        // step.
        if (Sc >= W || t.Scaled) {
          A = entry;
          Ea = (W - Sc) / 2;
          Eb = Sc + (W - Sc) / 2;
        } else {
          A = FixMulDiv(entry, Sc, W);
          Ea = 0;
          Eb = Sc;
        }
      }
      extents = true;
    } else if (kind == kFieldPicture) {
      int n[9] = {};
      FieldNumbers(e, close, 3, n, 9);
      int w = n[2], h = n[3], gl = n[4], gt = n[5], gr = n[6], gb = n[7];
      // From here on w and the first gaps run along the column and h across it, so the formulas
      // below serve both directions.
      if (vertical) {
        std::swap(w, h);
        std::swap(gl, gt);
        std::swap(gr, gb);
      }
      A = gl + w + gr;
      const int b = FixMul14(Sp, n[1]);
      const int c = FixMul14(h, n[1]);
      Ea = c + gt - b;
      Eb = b + h + gb - c;
      extents = true;
    }
  } else if (*e == TE_OBJECT) {
    if (TxtInlineOBJ* obj = InlineObjectOf(e, end)) {
      InlineSIZE size, gaps;
      obj->GetExtent(&size, &gaps, vertical);
      const int rho = ObjectRatio(e);
      const int b = FixMul14(Sp, rho);
      const int c = FixMul14(size.cy, rho);
      m.Advance = size.cx;
      // The object sets its results directly and leaves extents false, because the common step
      // below would overwrite them.
      m.Above = std::max(0, c + gaps.cx - b - F);
      m.Below = std::max(0, b + gaps.cy + F + size.cy - c - Sp);
    }
  }
  if (extents) {
    m.Advance = A;
    m.Above = std::max(0, Ea - F);
    m.Below = std::max(0, F + Eb - Sp);
  }
  if (m.Advance < 0) m.Advance = 0;
  if (out) *out = m;
  return length;
}

// ---- drawing in a line ---------------------------------------------------------------

namespace {

// The frame rectangle of a layout rectangle of a vertical line (see
// VerticalToFrame), in device units.
RECT UprightRect(const TypesetCONTEXT* ctx, int x0, int y0, int x1, int y1, int k) {
  const POINT a = VerticalToFrame(ctx, x0, y1), b = VerticalToFrame(ctx, x1, y0);
  return RECT{a.x * k, a.y * k, b.x * k, b.y * k};
}

void DrawPictureField(TypesetCONTEXT* ctx, const RECT& rect, const int* n, const WCHAR* content,
                      const WCHAR* close) {
  DrawInlinePicture(ctx->Device, rect, n[0], n[8], content, close);
}

}  // namespace

// Draws a field that stands in a line; x and y are the layout position of the element and the
// line's top. Text and pictures are multiplied by the context's scale here, while a formula is
// handed on in layout units.
void DrawField(TypesetCONTEXT* ctx, const WCHAR* f, const WCHAR* end, const TypesetSTATUS& status, int x, int y,
               int lineHeight) {
  const WCHAR *content = nullptr, *close = nullptr;
  const WORD kind = FieldKind(f, end, &content, &close);
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  if (!d) return;
  const int k = ctx->Scale > 0 ? ctx->Scale : 1;
  const int vertical = status.Orientation & 1;
  const int top = y + status.BaselineFill;
  if (kind == kFieldFormula) {
    // The em box of the formula shares the baseline of the characters.
    DrawFormulaField(ctx, status, x, top, lineHeight, f, end);
  } else if (kind == kFieldText) {
    TEXTFIELD t = TextFieldFont(status, f, close);
    const int count = static_cast<int>(close - content);
    if (!vertical) {
      // The run stands on the bottom of the em box.
      SetupTextOutput(ctx, status, y, 0);
      ScaleTextField(&t, k, 1);
      d->SetTextSize(t.Spec.width, t.Spec.height);
      // The start is lowered by the difference in size. Example: a field 500 high in text of size
      // 1000 starts 500 below the em's top.
      DrawCharRun(d, x * k, (top + status.Size - t.Height) * k, content, count, t.Spec, t.Spacing, t.Kerning,
                  t.Options);
    } else {
      // Set across the column, upright, centred on the em box; a run wider
      // than the em is squeezed into it unless the field has its own scale.
      const int Sc = status.Cur.Fmt.BaseSize;
      const int W = TextFieldWidth(t, content, close);
      // The distance from the em's top to the far edge of the centred run, which is where the
      // upright run begins in the frame. Example: Sc 1000 and W 600 give 800, so the run covers
      // 200 to 800.
      int reach = Sc + (W - Sc) / 2;
      if (!t.Scaled && Sc < W && W > 0) {
        ScaleTextField(&t, Sc, W);
        reach = Sc;
      }
      // The position is converted and kept before the upright scope opens; the other vertical
      // branches keep this order too.
      const POINT at = VerticalToFrame(ctx, x, top + reach);
      ScaleTextField(&t, k, 1);
      UprightDRAWING upright(ctx);
      SetupTextOutput(ctx, status, y, 0);
      d->SetTextStyle(static_cast<BYTE>(status.Orientation & ~1), status.PunctMode, status.Variant);
      d->SetTextSize(t.Spec.width, t.Spec.height);
      DrawCharRun(d, at.x * k, at.y * k, content, count, t.Spec, t.Spacing, t.Kerning, t.Options);
    }
    // The field has changed the text size, and in vertical text the style. The line's own setup is
    // restored for the characters after it, once the upright scope has ended.
    SetupTextOutput(ctx, status, y, 0);
  } else if (kind == kFieldPicture) {
    int n[9] = {};
    FieldNumbers(f, close, 3, n, 9);
    const int Sp = status.Para.BaseSize;
    if (!vertical) {
      // The same part of the picture and of the line meet. Example: a line of 1000, a picture of
      // 3000 and ratio 0x2000 give y + 500 - 1500, so it reaches 1000 above and 1000 below the
      // line. Ratio 0 joins the tops, 0x4000 the bottoms.
      const int t0 = y + FixMul14(Sp, n[1]) - FixMul14(n[3], n[1]);
      DrawPictureField(ctx, RECT{(x + n[4]) * k, t0 * k, (x + n[4] + n[2]) * k, (t0 + n[3]) * k}, n, content,
                       close);
    } else {
      // Along the column the picture's height with its top and bottom gaps,
      // across it its width; the picture itself stands upright.
      const int x0 = x + n[5];
      const int y0 = y + FixMul14(Sp, n[1]) - FixMul14(n[2], n[1]);
      const RECT r = UprightRect(ctx, x0, y0, x0 + n[3], y0 + n[2], k);
      UprightDRAWING upright(ctx);
      DrawPictureField(ctx, r, n, content, close);
    }
  }
}

void DrawInlineObject(TypesetCONTEXT* ctx, const WCHAR* e, const WCHAR* end, const TypesetSTATUS& status, int x, int y,
                      int) {
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  TxtInlineOBJ* obj = InlineObjectOf(e, end);
  if (!d || !obj) return;
  const int vertical = status.Orientation & 1;
  InlineSIZE size, gaps;
  obj->GetExtent(&size, &gaps, vertical);
  const int rho = ObjectRatio(e);
  // Draw expects the outer corner with the gaps included, so the gap on the upper side is taken
  // off after the object itself has been aligned.
  const int y0 = y + FixMul14(status.Para.BaseSize, rho) - FixMul14(size.cy, rho) - gaps.cx;
  if (!vertical) {
    obj->Draw(d, x, y0, vertical);
    return;
  }
  // The object's box across the column runs from y0 over the right gap, its
  // width and the left gap; it is drawn upright at the box's corner.
  const POINT at = VerticalToFrame(ctx, x, y0 + gaps.cx + size.cy + gaps.cy);
  UprightDRAWING upright(ctx);
  obj->Draw(d, at.x, at.y, vertical);
}

// Draws the element into the box recorded by MakeBoxRecord and carries status from start to
// endUnit. The switches are applied even without a device, so the state after the line does not
// depend on whether anything was drawn.
void DrawBlockElement(TypesetCONTEXT* ctx, const LayoutLINE& line, ParaGRAPH* paragraph, TypesetSTATUS& status,
                      int start, int endUnit, int) {
  if (!paragraph || !paragraph->m_pText) return;
  WCHAR* text = paragraph->m_pText;
  const int length = static_cast<int>(paragraph->m_nLength);
  start = std::clamp(start, 0, length);
  endUnit = std::clamp(endUnit, start, length);
  // The element is the first one at or after the start that is no switch.
  const WCHAR* e = SkipFormatCodes(text + start, text + length);
  // Must come before the orientation is read below, since a switch ahead of the element may change
  // it.
  status.ApplyFormatCodes(text + start, e);
  const WCHAR* end = text + length;
  DeviceCONTEXT* d = ctx ? ctx->Device : nullptr;
  const int k = ctx && ctx->Scale > 0 ? ctx->Scale : 1;
  const int vertical = status.Orientation & 1;
  if (d && e < end) {
    // The box stands in the turned layout of a vertical frame like its lines.
    VerticalTURN turn(ctx, vertical);
    const WCHAR *content = nullptr, *close = nullptr;
    if (*e == TE_FIELD) {
      const WORD kind = FieldKind(e, end, &content, &close);
      if (kind == kFieldFormula) {
        int n[3] = {0, 0, 0};
        FieldNumbers(e, close, 3, n, 3);
        // The offset is the ascent that GetBlockMetrics left in the header.
        DrawFormulaField(ctx, status, line.Box[0], line.Box[1] + n[1], line.Box[3] - line.Box[1], e, end);
      } else if (kind == kFieldPicture) {
        int n[9] = {};
        FieldNumbers(e, close, 3, n, 9);
        if (!vertical) {
          DrawPictureField(ctx,
                           RECT{(line.Box[0] + n[4]) * k, (line.Box[1] + n[5]) * k, (line.Box[0] + n[4] + n[2]) * k,
                                (line.Box[1] + n[5] + n[3]) * k},
                           n, content, close);
        } else {
          // Across the column the left gap counts from the box's far side.
          const int x0 = line.Box[0] + n[5];
          const int y1 = line.Box[3] - n[4];
          const RECT r = UprightRect(ctx, x0, y1 - n[2], x0 + n[3], y1, k);
          UprightDRAWING upright(ctx);
          DrawPictureField(ctx, r, n, content, close);
        }
      }
    } else if (*e == TE_OBJECT) {
      if (TxtInlineOBJ* obj = InlineObjectOf(e, end)) {
        if (!vertical) {
          obj->Draw(d, line.Box[0], line.Box[1], vertical);
        } else {
          const POINT at = VerticalToFrame(ctx, line.Box[0], line.Box[3]);
          UprightDRAWING upright(ctx);
          obj->Draw(d, at.x, at.y, vertical);
        }
      }
    }
  }
  if (e < end) e = NextElementConst(e, end);
  status.ApplyFormatCodes(e, text + endUnit);
}

void SetInlinePictureDocument(VelmoraDoc* document) { g_PictureDoc = document; }

VelmoraDoc* InlinePictureDocument() { return g_PictureDoc; }

int DrawInlinePicture(DeviceCONTEXT* device, const RECT& rect, int kind, int gamma, const WCHAR* name,
                      const WCHAR* end) {
  if (!device) return 0;
  // The name up to the first unit below 32, in the title encoding. A name
  // that does not fit 300 bytes fails rather than open a shorter one.
  constexpr int kNameBytes = 300;
  WCHAR units[kNameBytes + 2];
  int n = 0;
  bool tooLong = false;
  for (const WCHAR* p = name; p && p < end && *p >= 32; ++p) {
    if (n >= kNameBytes) {
      tooLong = true;
      break;
    }
    units[n++] = *p;
  }
  units[n] = 0;
  char mb[2 * kNameBytes + 4];
  TextToMultiByte(mb, units, sizeof mb);
  // Both limits are needed: the loop counts units, but one unit may take two bytes. Example: 150
  // double-byte characters pass the loop and fail here with 300 bytes.
  if (std::strlen(mb) >= static_cast<std::size_t>(kNameBytes)) tooLong = true;
  int drawn = 0;
  if (kind == 0x10005) return 1;
  if (!tooLong && n > 0) {
    const char* path = g_PictureDoc ? g_PictureDoc->GetMediaPath(0, mb) : mb;
    // Kinds from 0x10000 go straight to the picture file drawing; 50 is played as a WMF and 51 as
    // an EMF. A metafile that loads counts as drawn even where there is no Windows device to play
    // it on.
    if (kind >= 0x10000) {
      drawn = DrawPictureFile(device, &rect, kind, path) == 0;
    } else if (kind == 50 || kind == 51) {
      CMetaFile* player = kind == 51 ? static_cast<CMetaFile*>(new CEmfFile) : new CWmfFile;
      if (player->Load(path)) {
        if ((device->flags & kDevFlagWindows) && device->handle)
          player->Play(static_cast<HDC>(device->handle), &rect, GetMaskPass() ? TRUE : FALSE);
        drawn = 1;
      }
      // The player is made anew for each drawing and deleted whether or not it loaded.
      delete player;
    } else if (GetMaskPass()) {
      // The mask needs the covered area and not the picture, so the rectangle is filled and the
      // file is not opened.
      device->DrawRect(rect.left, rect.top, rect.right, rect.bottom, 0, 0, 0, kRopCopy, 0, 1, kRopCopy, 0);
      return 1;
    } else {
      SetGamma(gamma);
      drawn = DrawPictureFile(device, &rect, kind, path) == 0;
      // Gamma is a global setting; it is put back to 16384 so that later drawing is not affected.
      SetGamma(16384);
    }
  }
  if (!drawn && !(device->flags & kDevFlagMask))
    device->DrawRect(rect.left, rect.top, rect.right, rect.bottom, 0, 0, 0, kRopCopy, 0xC0C0C0, 1, kRopCopy,
                     0xC0C0C0);
  return drawn;
}

// ---- inline objects ---------------------------------------------------------------------

TxtInlineGMF::TxtInlineGMF() : Objects(new LayoutLIST) {}
TxtInlineGMF::~TxtInlineGMF() { delete Objects; }

namespace {
void TransferBlock(TitleARCHIVE& ar, TxtInlineGMF& g) {
  // The order of this array is the order in the archive. Storing and loading share it, so they
  // can't drift apart; moving or inserting an entry makes existing archives unreadable.
  int* fields[11] = {&g.Reserved, &g.Width,  &g.Height, &g.GapLeft, &g.GapTop, &g.GapRight,
                     &g.GapBottom, &g.X0, &g.Y0, &g.X1, &g.Y1};
  for (int* f : fields) {
    if (ar.IsStoring()) ar.WriteInt(*f);
    else *f = ar.ReadInt();
  }
}
}  // namespace

void TxtInlineGMF::Load(TitleARCHIVE& ar) { TransferBlock(ar, *this); }
void TxtInlineGMF::Store(TitleARCHIVE& ar) { TransferBlock(ar, *this); }

// Size.cx runs along the line and includes the gaps there; size.cy runs across it without gaps,
// which come out as the one above and the one below. In vertical text the line's upper side is the
// object's right, hence the right gap first.
void TxtInlineGMF::GetExtent(InlineSIZE* size, InlineSIZE* gaps, int vertical) {
  if (!vertical) {
    *size = {GapLeft + Width + GapRight, Height};
    *gaps = {GapTop, GapBottom};
  } else {
    *size = {GapTop + Height + GapBottom, Width};
    *gaps = {GapRight, GapLeft};
  }
}

void TxtInlineGMF::Draw(DeviceCONTEXT* device, int x, int y, int) {
  if (!device) return;
  // Maps the source rectangle X0..X1, Y0..Y1 onto the object's area inside its gaps. Example: X0
  // 100, X1 300 and Width 400 give a scale of 2; with the target at 50, dx is 50 - 200 = -150, and
  // 100 lands on 50. An empty source side gets scale 1 to avoid dividing by zero.
  const float sx = X1 != X0 ? static_cast<float>(Width) / static_cast<float>(X1 - X0) : 1.0f;
  const float sy = Y1 != Y0 ? static_cast<float>(Height) / static_cast<float>(Y1 - Y0) : 1.0f;
  WorldXFORM xf;
  xf.m11 = sx;
  xf.m22 = sy;
  xf.dx = static_cast<float>(x + GapLeft) - static_cast<float>(X0) * sx;
  xf.dy = static_cast<float>(y + GapTop) - static_cast<float>(Y0) * sy;
  WorldXFORM saved;
  // The old transform is saved here and put back after the hook, so the device leaves as it came.
  device->SaveAndModifyTransform(xf, 2, &saved);
  TextDeviceHook(device);
  device->SetWorldTransform(saved);
}

// A deep copy: the list nodes are cloned, so both objects can be deleted independently. The caller
// owns the result.
TxtInlineOBJ* TxtInlineGMF::Clone() {
  auto* copy = new TxtInlineGMF;
  copy->Reserved = Reserved;
  copy->Width = Width;
  copy->Height = Height;
  copy->GapLeft = GapLeft;
  copy->GapTop = GapTop;
  copy->GapRight = GapRight;
  copy->GapBottom = GapBottom;
  copy->X0 = X0;
  copy->Y0 = Y0;
  copy->X1 = X1;
  copy->Y1 = Y1;
  for (ListNODE* n = Objects->GetHead(); n; n = n->m_pNext)
    if (ListNODE* c = n->Clone()) copy->Objects->Append(c);
  return copy;
}

// Null for an incomplete element, one without handle units, handle 0 or a handle no longer
// registered. The pointer still belongs to the registry and must not be deleted by the caller.
TxtInlineOBJ* InlineObjectOf(const WCHAR* e, const WCHAR* end) {
  if (!ObjectElementLength(e, end) || !HasHandleUnits(e)) return nullptr;
  const DWORD h = HandleOf(e);
  if (!h) return nullptr;
  auto& objects = Registry().Objects;
  auto it = objects.find(h);
  return it == objects.end() ? nullptr : it->second;
}

// Takes ownership in every case: on failure the object is deleted, so the caller must not touch it
// after false. An object already attached to the element is not freed here.
bool AttachInlineObject(WCHAR* e, const WCHAR* end, TxtInlineOBJ* obj) {
  if (!obj) return false;
  if (!ObjectElementLength(e, end) || !HasHandleUnits(e)) {
    delete obj;
    return false;
  }
  REGISTRY& r = Registry();
  DWORD h = r.Next++;
  // Handle 0 means no object, so it is skipped when the counter wraps around.
  if (!h) h = r.Next++;
  r.Objects[h] = obj;
  SetHandle(e, h);
  return true;
}

int LiveInlineObjectCount() { return static_cast<int>(Registry().Objects.size()); }

namespace {
template <class FN>
void ForEachObjectElement(const WCHAR* from, const WCHAR* to, FN fn) {
  const WCHAR* p = from;
  while (p && p < to) {
    if (*p == TE_OBJECT && ObjectElementLength(p, to)) fn(p);
    // Plain characters advance by one unit; anything below 32 is stepped over as an element, so
    // payload units are not taken for codes. The step is made after fn, so fn may change the
    // handle but not the element's length.
    p = *p >= 32 ? p + 1 : NextElementConst(p, to);
  }
}
}  // namespace

int ElementAsksToBeNoted(const WCHAR* e, const WCHAR* end) {
  return e && e < end && *e == TE_OBJECT && InlineObjectOf(e, end) ? 1 : 0;
}

int RangeHoldsNotedElement(const WCHAR* from, const WCHAR* to) {
  int noted = 0;
  ForEachObjectElement(from, to, [&](const WCHAR* e) { noted |= ElementAsksToBeNoted(e, to); });
  return noted;
}

// Writes the objects in text order, with no count and no handle from this function. Loading
// therefore matches them to elements by order alone, and the text must be the same on both sides.
void StoreInlineObjects(TitleARCHIVE& ar, const WCHAR* from, const WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* e) {
    if (TxtInlineOBJ* obj = InlineObjectOf(e, to)) obj->Store(ar);
  });
}

void LoadInlineObjects(TitleARCHIVE& ar, WCHAR* from, WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* c) {
    WCHAR* e = const_cast<WCHAR*>(c);
    // Elements without handle units, or with a non-zero unit 2 or 3, take nothing from the
    // archive. Unit 3 is the placement, so block objects are among those passed over.
    if (!HasHandleUnits(e) || e[2] != 0 || e[3] != 0) return;
    // A handle that came with the text was given out by the registry that stored it and may name a
    // different object here.
    SetHandle(e, 0);
    auto* obj = new TxtInlineGMF;
    obj->Load(ar);
    AttachInlineObject(e, to, obj);
  });
}

// Deletes the objects of a range and zeroes their handles, so a second call does nothing. Another
// copy of the text with the same handle then finds no object in the registry.
void FreeInlineObjects(WCHAR* from, WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* c) {
    WCHAR* e = const_cast<WCHAR*>(c);
    if (!HasHandleUnits(e)) return;
    auto& objects = Registry().Objects;
    auto it = objects.find(HandleOf(e));
    if (it != objects.end()) {
      delete it->second;
      objects.erase(it);
    }
    SetHandle(e, 0);
  });
}

// Drops the handles without deleting anything. It suits a raw copy of text whose objects still
// belong to the original; on the owning text the objects would stay registered with nothing
// referring to them.
void ClearInlineObjects(WCHAR* from, WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* c) {
    WCHAR* e = const_cast<WCHAR*>(c);
    if (HasHandleUnits(e)) SetHandle(e, 0);
  });
}

// Dest must already hold a unit-for-unit copy of the range, since targets are found by the same
// offset. It must be a separate buffer: the target's handle is zeroed before the source's is
// looked up.
void CloneInlineObjects(WCHAR* dest, const WCHAR* from, const WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* e) {
    WCHAR* target = dest + (e - from);
    const WCHAR* targetEnd = dest + (to - from);
    if (!HasHandleUnits(target)) return;
    // Leaves the copy without an object when the source has none, instead of sharing the source's
    // handle, which would let either text free the other's object.
    SetHandle(target, 0);
    if (TxtInlineOBJ* obj = InlineObjectOf(e, to)) AttachInlineObject(target, targetEnd, obj->Clone());
  });
}

void PrepareInlineObjects(WCHAR* from, WCHAR* to) {
  ForEachObjectElement(from, to, [&](const WCHAR* e) {
    if (TxtInlineOBJ* obj = InlineObjectOf(e, to)) obj->Prepare();
  });
}
