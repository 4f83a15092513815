// Typeset output: drawing laid-out lines onto a device, and the walker that
// drawing and hit testing share so that both see the same positions.
#pragma once

#include "render/DeviceContext.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TextCursor.h"
#include "text/layout/Typesetter.h"

// The state of one walk over a line: where it stands, the element it is at
// and the one before (as the line filler measured them), and the state that
// the line filler kept beside them.
struct TypeOutSTATE {
  PhoneticSTATE Phonetic;
  TypesetSTATUS* Status = nullptr;   // the paragraph's status, advanced over the line
  ElemMETRICS Cur, Prev;
  int X = 0;                         // where the current element starts along the line
  int Cursor = 0;                    // its unit offset in the paragraph text
  const WCHAR* TextStart = nullptr;
  const WCHAR* TextEnd = nullptr;
  const WCHAR* Group = nullptr;      // the opener of a split group the line goes on with
  int SegmentX = 0, SegmentWidth = 0;
  WCHAR (*Substitute)(WCHAR unit, DWORD options, int vertical) = PunctuationSubstitute;
};

// What the walker reports for each character of a line.
struct TypeOutCHAR {
  WCHAR Unit = 0;      // the character (0 for an element)
  WCHAR Element = 0;   // the element's first unit (0 for a character)
  const WCHAR* At = nullptr;       // the character or element in the text
  const WCHAR* TextEnd = nullptr;  // end of the walked range
  const ElemMETRICS* Metrics = nullptr;
  GroupPART Part;      // a multi-line group split by the line: the part it holds
  int Offset = 0;      // unit offset in the paragraph text
  int EndOffset = 0;   // offset after it
  int X = 0;           // start along the line
  int Advance = 0;
  int Baseline = 0;
  const TypesetSTATUS* Status = nullptr;
  const PhoneticSTATE* Phonetic = nullptr;
  const TypeOutSTATE* Walk = nullptr;
  bool Switched = false;  // format switches were applied since the last one
};
// Answers non-zero to stop the walk.
using TypeOutPROC = int (*)(const TypeOutCHAR& c, void* user);

// Walks a text line from its start unit to end (exclusive), applying format
// codes to status as the line filler did. Answers the x after the last
// character.
int TypeOutLine(const LayoutLINE& line, TypesetSTATUS& status, ParaGRAPH* paragraph, int end, TypeOutPROC callback,
                void* user);
int GapWidthByLevel(int level, const PairSPACING& ps);

void DrawTextLine(TypesetCONTEXT* context, const LayoutLINE& line, TypesetSTATUS& status, ParaGRAPH* paragraph,
                  int end, int frameX0, int frameX1);
void SetupTextOutput(TypesetCONTEXT* context, const TypesetSTATUS& status, int baseline, int annotation);
// Leaders stand at the multiples of their step, so that they line up from
// line to line; scale turns layout units into the device's.
void DrawTabLeader(DeviceCONTEXT* device, int x, int y, int width, const TypesetSTATUS& status, WCHAR leader,
                   int gapFraction, int* count = nullptr, int scale = 1);
// Multiplies the device's world transform from the left by the quarter turn
// that stands vertical lines in their frame (top and right of the text area,
// device logical units).
void TurnForVertical(DeviceCONTEXT* device, int top, int right);
// Vertical lines are laid out turned: a layout point (x, y) of a vertical
// line stands at (top + right - y, top - right + x) of the frame (layout
// units). Pictures, inline objects and runs set across the column stand
// upright: they are placed at their turned box and drawn while the turn is
// taken off the device again.
POINT VerticalToFrame(const TypesetCONTEXT* context, int x, int y);
// While the device carries a line's turn, characters are set with an upright
// text matrix (the turn taken back out of the glyphs' axes): the vertical
// forms of the text style then stand ideographs, kana and full-width forms
// upright in the column and lay Latin letters along it. Their cell is given
// across the column by along it and anchored at its top right, where the
// turned line's top left lands. SetLineTextAngle sets the matrix for the
// context's state, SetLineTextSize a cell of the given size along the line
// and across it (layout units).
void SetLineTextAngle(TypesetCONTEXT* context);
void SetLineTextSize(TypesetCONTEXT* context, int along, int across);
class UprightDRAWING {
 public:
  explicit UprightDRAWING(TypesetCONTEXT* context);
  ~UprightDRAWING();
  UprightDRAWING(const UprightDRAWING&) = delete;
  UprightDRAWING& operator=(const UprightDRAWING&) = delete;

 private:
  TypesetCONTEXT* Context;
  WorldXFORM Saved;
  bool Active = false;
};
// Turns the device for a vertical line (when the frame is vertical and the
// turn is not in force yet) and gives the transform back at the end.
class VerticalTURN {
 public:
  VerticalTURN(TypesetCONTEXT* context, int vertical);
  ~VerticalTURN();
  VerticalTURN(const VerticalTURN&) = delete;
  VerticalTURN& operator=(const VerticalTURN&) = delete;

 private:
  TypesetCONTEXT* Context;
  WorldXFORM Saved;
  bool Active = false;
};
// Draws a run of characters (up to count or the next element) as measuring
// spaces them; answers the position after the run.
const WCHAR* DrawCharRun(DeviceCONTEXT* device, int x, int y, const WCHAR* text, int count, const GlyphSPEC& spec,
                         const ScaledSPACING& spacing, int kerning, DWORD options);
// A short string with its own text state, turned about (x, y) by angle.
void DrawMarkString(DeviceCONTEXT* device, int x, int y, int size, const WCHAR* text, DWORD font, DWORD western,
                    int angle, DWORD colour);
// The square that marks a control element.
void DrawControlBox(DeviceCONTEXT* device, int x, int y, int size);
// The base text of a phonetic group (c.At at its element 4), the spread of
// its annotations shared out over its gaps.
void DrawPhoneticBase(TypesetCONTEXT* context, int x, int y, const WCHAR* group, const WCHAR* end,
                      const TypesetSTATUS& status, const ElemMETRICS& metrics, SplitCharPROC draw, void* user);
// An annotation text above (or below) the element c at a fraction of its
// size, placed over the element's advance: 0 and 5 spread over the gaps, 2
// centred, 3 flush end, 4 spread with the rest halved, others flush start.
void DrawAnnotationText(TypesetCONTEXT* context, const WCHAR* text, int count, const TypeOutCHAR& c, int below,
                        int fraction, int placement, bool grey);
void DrawZhuyinAbove(TypesetCONTEXT* context, const TypeOutCHAR& c, WORD code);
void DrawZhuyinRight(TypesetCONTEXT* context, const TypeOutCHAR& c, WORD code);
// The annotation pass: the walker's per-element handler (user: the context
// wrapper of DrawTextLine).
int DrawAnnotation(const TypeOutCHAR& c, void* user);
// Emphasis mark of mark bit 16-30 at the character's centre (device units).
void DrawEmphasisMark(DeviceCONTEXT* device, int cx, int cy, int size, int bit, int vertical, DWORD colour);
// An underline of style 0-15 under the run [x0, x1) whose cell top is y.
void DrawUnderlineRun(TypesetCONTEXT* context, int style, int vertical, int x0, int x1, int y, int size,
                      DWORD colour);
bool LineVisible(TypesetCONTEXT* context, const LayoutLINE& line, int frameX0, int frameX1, int vertical);

struct EffectBOX {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
EffectBOX EffectExtent(DWORD kind, int width, int dx, int dy, int width2);
// An effect record's widths and offsets at a cell size; with the fit flag
// glyph and effect are shrunk together to fit the cell (the glyph shifted).
struct EffectSCALE {
  int Width1 = 0, Width2 = 0, OffsetX = 0, OffsetY = 0;
  int ShiftX = 0, ShiftY = 0;
  int CellW = 0, CellH = 0;
  int GapRight = 0;  // from the shrunk cell's right edge to the whole cell's
};
EffectSCALE ScaleEffect(int cellW, int cellH, int fit, const TextEFFECT& effect);
// Hands a scaled effect and its colours to the device; answers the kind
// (1 for a plain colour).
DWORD ApplyEffectColours(TypesetCONTEXT* context, const TextEFFECT* effect, const EffectSCALE& scaled);
// The paragraph's bullet, indented before the line start x, with the
// paragraph format's own character state.
void DrawBullet(TypesetCONTEXT* context, int x, int y, const TypesetSTATUS& status);
int TextEffectSize(DWORD kind);
TextEFFECT CopyTextEffect(const TextEFFECT& effect);
// A device colour word (0x00RRGGBB) of a colour record.
DWORD ColorWordOf(TypesetCONTEXT* context, const ColorSPEC& spec);

// The walker over a laid-out run while it is drawn.
class OutLinesSTATE {
 public:
  OutLinesSTATE(FrameTxtINFO* holder, int vertical);
  // The end unit of the current text record: the next record's start unit,
  // its paragraph's end, or for the frame's last line where the text ends.
  int GetLineEnd() const;
  // A paragraph record: the status is set up and brought to the paragraph's
  // first laid-out unit.
  void EnterParagraph(const LayoutLINE* record, TarvinDocINFO* info);

  BYTE Mode = 0;  // 1: vertical
  TypesetSTATUS Status;
  ParaGRAPH* Paragraph = nullptr;
  const LayoutLINE* Record = nullptr;
  const LayoutLINE* End = nullptr;
  int FirstX = 0, Top = 0;  // the run's first x and top
  int EndSection = 0;       // where the frame's text ends
  int FrameEnd = 0;
};
// The end of a decorated paragraph's group of lines: a line flagged 0x200,
// the next paragraph or section record, or the run's end.
const LayoutLINE* FindDecorationGroupEnd(const LayoutLINE* line, const LayoutLINE* end);
void DrawParagraphDecoration(TypesetCONTEXT* context, const LayoutLINE* paragraph, const LayoutLINE* first,
                             const LayoutLINE* end, int vertical);
void DrawSectionDecoration(TypesetCONTEXT* context, const LayoutLINE* section, int vertical);
