// Elements of paragraph text that stand as one character each but are no
// glyph of the text font: fields (code 20), inline objects (code 18) and
// number fields (code 16). This file holds the packed-number coding, the
// three field kinds, the inline-object classes, the rule that makes an
// element a block of its own, and how each is measured and drawn for the
// line filler and the line output.
//
// Field {20, kind, header units, 22, content units, 21}: the content begins
// at unit (kind >> 10) + 3; unit (kind >> 10) + 2 is the separator.
//   6720  text at its own size: three packed numbers (scale 2.14, width ratio
//         2.14, tracking), then the text
//   7200  formula: placement word, three packed numbers (the cached extents),
//         then the source
//   19504 picture: placement word, nine packed numbers (kind, baseline ratio,
//         width, height, gaps left, top, right, bottom, raster gamma), then
//         the file name relative to the title's image folder
// Inline object {18, n, payload of n units, n, 18}: unit 2 the object kind,
// unit 3 the placement word, units 4-5 the baseline ratio, units 6-7 the
// object's handle (see InlineObjectOf).
//
// Placement word: up to 4095 the element sits in the line; 0x1000-0x5FFF a
// floating block, 0x6000 and above a block with a relative height; the low
// part is the horizontal position fraction (2.14).
#pragma once

#include "platform/win32/Types.h"

struct TypesetSTATUS;
struct TypesetCONTEXT;
struct DeviceCONTEXT;
struct LayoutLINE;
class ParaGRAPH;
class TitleARCHIVE;
class VelmoraDoc;
class LayoutLIST;

constexpr WORD kFieldText = 6720;
constexpr WORD kFieldFormula = 7200;
constexpr WORD kFieldPicture = 19504;
constexpr WORD kFieldNeverBlock = 0x200;

// ---- packed numbers: a signed 32-bit value in two units of at least 32
void PackNumbers(WCHAR* units, const int* numbers, int n);
void UnpackNumbers(int* numbers, const WCHAR* units, int n);

// ---- block elements
// 1 for a field or inline object that stands as a block of its own.
int IsBlockElement(const WCHAR* element, const WCHAR* end);
struct BlockMETRICS {
  int Floating = 0;     // 1: a floating block (placement 0x1000-0x5FFF)
  int RelHeight = 0;    // the block's relative height (placement 0x6000 and above)
  int Fraction = 0;     // horizontal position fraction, 2.14
  int Width = 0;
  int Height = 0;
};
// 0 for a non-block; otherwise fills box and answers 1. A formula stores its
// ascent into the element when measured in a layout pass.
int GetBlockMetrics(WCHAR* element, const WCHAR* end, BlockMETRICS* box, const TypesetSTATUS& status, int inLayout);

// The record of an inline-box line (kind 4): placement 3 for a floating
// block, 1 at the left (fraction 0 or less), 0 inside, 2 at the right; the
// box stands in the placed span at its fraction of the free width.
struct LineSPAN;
void MakeBoxRecord(LayoutLINE* record, const BlockMETRICS& box, const LineSPAN& span, int unit);
// A block element at unit `at` placed as a line of its own through the
// placement callback: 1 when it does not fit, else 3 with the record made,
// next set past the element and the status advanced over the line's codes.
int PlaceBlockLine(LayoutLINE* record, TypesetSTATUS& status, const TypesetSTATUS& current, WCHAR* text, int start,
                   int at, int length, void (*place)(LineSPAN*, int, int), int* next, struct LineRECT* extent);
// Cuts a block's box out of the band set (open to the left for placement
// bit 1, to the right for bit 2) and enters the current band again.
struct BandSET;
void CutBlockFromBands(BandSET* set, const LayoutLINE& record);

// ---- in-line measuring and drawing
struct InlineMEASURE {
  int Advance = 0;
  int Above = 0;   // height above the line's baseline beyond the em box
  int Below = 0;   // depth below the em box
  int Class = 0;   // 21 for a formula, 26 otherwise
};
// Measures a field, inline object or number field that sits in a line. In a
// layout pass (inLayout) a formula is measured and its cached extents are
// rewritten; otherwise they are read back. Answers the element's length.
// The element's units are written only in a layout pass.
int MeasureInlineElement(const WCHAR* element, const WCHAR* end, const TypesetSTATUS& status, int inLayout,
                         InlineMEASURE* out);
// x, y: the element's start and the line's baseline (the top of the em box).
void DrawField(TypesetCONTEXT* context, const WCHAR* field, const WCHAR* end, const TypesetSTATUS& status, int x,
               int y, int lineHeight);
void DrawInlineObject(TypesetCONTEXT* context, const WCHAR* element, const WCHAR* end, const TypesetSTATUS& status,
                      int x, int y, int lineHeight);
// Draws the element of an inline-box line (the element at unit `start`).
void DrawBlockElement(TypesetCONTEXT* context, const LayoutLINE& line, ParaGRAPH* paragraph, TypesetSTATUS& status,
                      int start, int end, int segment);
// Answers 1 when the picture was drawn.
int DrawInlinePicture(DeviceCONTEXT* device, const RECT& rect, int kind, int gamma, const WCHAR* name,
                      const WCHAR* end);
// The document whose image folder inline pictures are found in.
void SetInlinePictureDocument(VelmoraDoc* document);
VelmoraDoc* InlinePictureDocument();

// ---- inline objects
struct InlineSIZE {
  int cx = 0, cy = 0;
};
class TxtInlineOBJ {
 public:
  virtual void Load(TitleARCHIVE& ar) = 0;
  virtual void Store(TitleARCHIVE& ar) = 0;
  // Size (advance, height) and gaps (above, below).
  virtual void GetExtent(InlineSIZE* size, InlineSIZE* gaps, int vertical) = 0;
  virtual void Draw(DeviceCONTEXT* device, int x, int y, int vertical) = 0;
  virtual void Prepare() = 0;
  virtual TxtInlineOBJ* Clone() = 0;
  virtual ~TxtInlineOBJ() = default;
};

// A picture made of drawing objects.
class TxtInlineGMF final : public TxtInlineOBJ {
 public:
  TxtInlineGMF();
  ~TxtInlineGMF() override;
  TxtInlineGMF(const TxtInlineGMF&) = delete;
  TxtInlineGMF& operator=(const TxtInlineGMF&) = delete;
  void Load(TitleARCHIVE& ar) override;
  void Store(TitleARCHIVE& ar) override;
  void GetExtent(InlineSIZE* size, InlineSIZE* gaps, int vertical) override;
  void Draw(DeviceCONTEXT* device, int x, int y, int vertical) override;
  void Prepare() override {}
  TxtInlineOBJ* Clone() override;

  int Reserved = 0;
  int Width = 40000, Height = 40000;
  int GapLeft = 0, GapTop = 0, GapRight = 0, GapBottom = 0;
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  LayoutLIST* Objects;
};

// The object of a code-18 element: its handle is looked up among the live
// objects, so a stale or forged handle finds nothing.
TxtInlineOBJ* InlineObjectOf(const WCHAR* element, const WCHAR* end);
// Registers obj and writes its handle into the element (which must have room
// for it); deletes obj and answers false when it has none.
bool AttachInlineObject(WCHAR* element, const WCHAR* end, TxtInlineOBJ* obj);
int LiveInlineObjectCount();

// An inline object asks to be noted when a live object stands behind it:
// the line that holds it carries flag 0x80, and so does the run header of a
// layout with such a line. Answers 1 for such an element.
int ElementAsksToBeNoted(const WCHAR* element, const WCHAR* end);
// 1 when some element of [from, to) asks to be noted.
int RangeHoldsNotedElement(const WCHAR* from, const WCHAR* to);

void StoreInlineObjects(TitleARCHIVE& ar, const WCHAR* from, const WCHAR* to);
void LoadInlineObjects(TitleARCHIVE& ar, WCHAR* from, WCHAR* to);
void FreeInlineObjects(WCHAR* from, WCHAR* to);
void ClearInlineObjects(WCHAR* from, WCHAR* to);
// For each code-18 element of [from, to) with an object, a clone is attached
// to the element at the same offset of dest.
void CloneInlineObjects(WCHAR* dest, const WCHAR* from, const WCHAR* to);
// Hands every object of the range to its slot-4 operation (recolouring).
void PrepareInlineObjects(WCHAR* from, WCHAR* to);

// ---- numbers as text
// Writes n in a numbering style; answers the units written (the output ends
// with a 0 unit that is not counted). out needs room for 16 units.
int NumberToText(WCHAR* out, int n, int style);
