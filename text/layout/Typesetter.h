// The typesetter: paragraph status, line placement into wrap bands, the
// paragraph, section and frame layout loops, run geometry and the drawing
// pass; line filling and breaking (FillLine) and the line output are its two
// helpers.
#pragma once

#include "text/formats/TextDefaults.h"
#include "text/layout/CharClass.h"
#include "text/layout/LayoutLines.h"
#include "text/layout/TypesetContext.h"
#include "text/layout/WrapBands.h"

struct GlyphSPEC;

// The state kept for the paragraph being laid out or drawn.
struct TypesetSTATUS {
  ParaFORMAT* Format = nullptr;     // in the paragraph-format list
  ParaBLOCK Para;                   // the format with the paragraph's prefix codes
  TextFormatLIST* TextFormats = nullptr;
  TextFORMAT* Named = nullptr;      // named text format in effect
  TxtSTATUS Saved;                  // current state before the named format
  TxtSTATUS Base;                   // paragraph format + named format
  TxtSTATUS Cur;                    // base + the run's own codes
  int FirstStart = 0;               // first-line indent
  int OtherStart = 0;               // indent of the other lines
  int Derived[2] = {0, 0};          // base size times the fractions 19 and 20
  int LineGap = 0;
  int Width = 0;                    // size times the width scale
  int Size = 0;                     // base size times the size scale
  DWORD FontId = 0, WesternFontId = 0;
  BYTE Variant = 0, PunctMode = 0, Orientation = 0, Valid = 0;
  int BaselineFill = 0;

  void SetParagraph(ParaGRAPH* paragraph, ParaFormatLIST* formats, TextFormatLIST* textFormats, int vertical);
  void SetupMetrics();
  void ApplyTracking();
  const WCHAR* ApplyFormatCode(const WCHAR* p, const WCHAR* end);
  const WCHAR* ApplyFormatCodes(const WCHAR* from, const WCHAR* to);
  void InitDefault(TextFormatLIST* textFormats);
  int BaseSize() const { return Para.BaseSize; }
  // The glyph request of the current state.
  void GlyphRequest(GlyphSPEC* spec) const;
};
using DupTypesetSTATUS = TypesetSTATUS;

// Bits of the output change mask that format switches set.
extern DWORD g_OutputChangeMask;

// Glyph metrics the typesetter measures with (the glyph engine by default;
// tests install fixed advances).
using CharAdvancePROC = int (*)(DWORD code, const GlyphSPEC* spec);
using KerningPROC = int (*)(DWORD left, DWORD right, const GlyphSPEC* spec);
void SetGlyphMetrics(CharAdvancePROC advance, KerningPROC kerning);
// The advance of a character in text: its face's, but a whole em for a
// symbol that the titles' code page writes in two bytes, other than a
// Western sign (° ± × ÷ § ‰...) in a Western run.
int TypesetAdvance(DWORD code, const GlyphSPEC* spec, bool western = false);
// The plain Latin letter of a letter with an accent above or below it (a
// for ā, u for ǖ) beyond the codes of the Western faces, or 0: such a letter
// takes its plain letter's advance, its ink placed inside it.
DWORD AccentedLetterBase(DWORD code);
// Whether the character at `at` is a Western sign set among Western letters
// or digits of the text [start, end), spaces and other signs passed over.
// The text is the whole of what the character is set in (its paragraph, or
// the text of the group or reading base that holds it), never a line of it:
// the line filler, the line splitter and drawing ask the same question
// wherever the lines break.
bool InWesternRun(const WCHAR* at, const WCHAR* start, const WCHAR* end);
// The whole text a run of characters is set in, for that question.
struct TextRANGE {
  const WCHAR* Start = nullptr;
  const WCHAR* End = nullptr;
};
inline bool InWesternRun(const WCHAR* at, const TextRANGE& whole) { return InWesternRun(at, whole.Start, whole.End); }
// The base characters of the phonetic group at `group` (before `end`): those
// up to its first element.
TextRANGE PhoneticBaseText(const WCHAR* group, const WCHAR* end);
// Whether a mark of Western text that the code page writes in two bytes
// (curly quotes, dashes, the ellipsis, the bullet...) stands in a Western
// run: it is then set as its face sets it, with no punctuation mode's
// compression, like the Western marks in one byte.
bool SetAsWesternMark(DWORD code, bool western);
// The class of such a mark in a Western run is a narrow mark's (no wide
// flag): quotes keep their part in line breaking and open no compression
// gap; a dash is a Western symbol.
int ClassInRun(int cls, DWORD code, bool western);
// The advance the face gives (art text and formulas measure with it).
int TypesetFaceAdvance(DWORD code, const GlyphSPEC* spec);
// How a glyph stands in the advance the typesetter gives it: the ink of a
// two-byte symbol set in a whole em is moved along the line by Shift to the
// middle of its em, and drawn narrower, at Width (16.16) of its width, when
// it is too wide for the em.
struct GlyphFIT {
  int Shift = 0;
  int Width = 0x10000;
};
GlyphFIT TypesetGlyphFit(DWORD code, const GlyphSPEC* spec, bool upright = false, bool western = false);
int TypesetKerning(DWORD left, DWORD right, const GlyphSPEC* spec);

using LinePlacePROC = void (*)(LineSPAN* span, int height, int minWidth);

struct LinePLACER {
  int GridX = 0;        // character-grid x origin
  int LineStep = 0;     // line step, or the line-grid y origin
  int CharPitch = 0;
  int LinePitch = 0;
  int LeftLimit = 0;
  int Indent = 0;
  int RightIndent = 0;
  LinePlacePROC Place = nullptr;
  int LastParagraph = -1;
  BandSET* Bands = nullptr;   // the current band set
  int FrameX = 0, FrameY = 0; // frame origin for grids
  int FirstTrial = 0;
};
LinePLACER& ThePlacer();

void SnapToCharGrid(LineSPAN* span);
void PlaceLineFree(LineSPAN* span, int height, int minWidth);
void PlaceLineOnGrid(LineSPAN* span, int height, int minWidth);
int CheckParagraphBreak(TypesetSTATUS& status, int flags, int parity, int resume, TarvinDocINFO* info);

// The state of a fit search over trial tops and bottoms.
struct FitSEARCH {
  int First = 1;
  int Failures = 0;
  int Columns = 1;
  int TopPlusBottom = 0;
  int TrialTop = 0;
  int LowestTop = 0;
  int BottomBound = 0;
  int TrialBottom = 0;
  int Low = 0;
  int High = 0;
  int Spare = 0;
  int Distribute = 0;
  // How close two trials must come to end the search (Near), and the span
  // below which the search steps instead of halving (Far), in layout units.
  int Near = 1000;
  int Far = 20000;
  int Fitted = 0;  // some trial of the search fitted
};
void InitFitSearch(FitSEARCH& f, int columns, int top, int bottom, int near = 1000, int far = 20000);
// A length in the text defaults' own unit (info->m_nUnit to the inch) in
// layout units (pixels of a screen of dpi pixels to the inch).
int DocUnitsToLayout(const TarvinDocINFO* info, int value, int dpi);
// The keep-or-retry callback of a section's fit mode (0 balance, 1 centre,
// 2 bottom, 3 and 4 distribute): answers non-zero to keep the trial.
using FitCALLBACK = int (*)(FitSEARCH& f, int fits, int reach);
FitCALLBACK FitCallback(int mode);

class ShapeTxtFRAME;

// Line filling (results: 0 no room, 1 nothing placed, 2 break point, 3 inline
// box or before a block object, 4 tab segment, 5 forced break, 6 paragraph end).
int FillLine(TypesetCONTEXT* context, int block, int index, TypesetSTATUS& status, ParaGRAPH* paragraph,
             LinePlacePROC place, int* next, int bandX0, LineRECT* extent);
// The advance of a group element measured whole; consumed gets its length.
// A phonetic group's metrics (class, excesses) go to metrics when given.
struct PhoneticSTATE;
int MeasureGroupElement(const TypesetSTATUS& status, const WCHAR* p, const WCHAR* end, int* consumed,
                        PhoneticSTATE* phon = nullptr, ElemMETRICS* metrics = nullptr);
// Whether a character takes annotation metrics (an annotated ideograph, or
// any character under a pending ruby text).
bool AnnotatesCharacter(const PhoneticSTATE& phon, WCHAR unit);
// Runs of characters up to count or the next element, spaced as measuring
// spaces them: pre-scaled pair nominals, kerning, spaces at the western-space
// fraction. ScaleSpacing pre-scales the five nominals (2.14 of the size;
// kind 3 stays a fraction) and adds extra to the others.
void ScaleSpacing(ScaledSPACING* out, const int* nominals, int size, int extra);
using RunVisitPROC = void (*)(void* user, WCHAR unit, int x, int advance);
const WCHAR* WalkCharRun(const WCHAR* units, int count, const GlyphSPEC& spec, const ScaledSPACING& spacing,
                         int kerning, DWORD options, int* breaks, RunVisitPROC visit, void* user);
// The run's width; breaks (when given) gets its break opportunities.
int MeasureRun(const WCHAR* units, int count, const GlyphSPEC& spec, const ScaledSPACING& spacing, int kerning,
               DWORD options, int* breaks);
int ChooseJustifyLevel(const int* shrink, const int* stretch, int fill, const int* letter, int* slack, int* amount);

// How far inside the frame's text rectangle its text is laid out, on every
// side.
constexpr int kFrameTextInset = 2;
// The area the frame's text is laid out in (its text rectangle less
// kFrameTextInset), and for vertical text the top and right edges that its
// turn uses.
void FrameTextArea(ShapeTxtFRAME* frame, RECT* r);
void FrameTurnOrigin(ShapeTxtFRAME* frame, int* top, int* right);
// The band set of a frame's text area, less its margins, turned for vertical
// text.
void BuildFrameBands(BandSET* set, ShapeTxtFRAME* frame);
// The bottom of what a frame shows, in the coordinates of its band set (the
// band area reaches far below it so that text can scroll).
int FrameShownBottom(ShapeTxtFRAME* frame);
// Layout of a frame's text.
void LayoutFrameText(TypesetCONTEXT* context, ShapeTxtFRAME* frame);
void LayoutFrameSections(TypesetCONTEXT* context, ShapeTxtFRAME* frame);
// How far (pixels) the frame stands from where its lines were laid out; 0, 0
// when it has none.
POINT FrameLayoutShift(ShapeTxtFRAME* frame);
void DrawFrameText(TypesetCONTEXT* context, ShapeTxtFRAME* frame);

// Run geometry.
void GetLineBox(const LayoutLINE& line, LineRECT* box);
void OffsetLine(LayoutLINE& line, int delta, int vertical);
const LayoutLINE* NextVisualLine(const LayoutLINE* line, const LayoutLINE* end);
int CountVisualLines(const LayoutLINE* run);
const LayoutLINE* VisualLineAt(const LayoutLINE* run, int index);
void UnionBounds(LineRECT* bounds, const LineRECT& box);
// Every record of a run moved along the flow.
void OffsetRunLines(LayoutLINE* run, int delta, int vertical);
// The section record whose column area holds the point, or null.
const LayoutLINE* FindColumnAt(const LayoutLINE* run, int x, int y);
// The union of the run's line boxes, measured.
void GetRunExtent(const LayoutLINE* run, LineRECT* out);
// The bounds that the layout stored with the run.
void GetRunBounds(const LayoutLINE* run, LineRECT* out);

// The hyphenation function of a language index: positions out (unit counts
// after which a hyphen may stand), the word, its length, the room of the
// positions buffer; answers the count.
using HyphenatePROC = int (*)(int* positions, const WCHAR* word, int length, int room);
HyphenatePROC GetHyphenator(int language);
