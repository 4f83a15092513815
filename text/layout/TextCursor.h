// Text cursors (a place in a frame's text, with a second level inside a group
// or field) and the balanced splitting of inline multi-line groups.
#pragma once

#include <vector>

#include "text/layout/Typesetter.h"

class ShapeTxtFRAME;

struct TextCURSOR {
  BYTE Flags = 0;                 // bit 0: inside a group or field, the second level counts
  ShapeTxtFRAME* Frame = nullptr;
  FrameTxtINFO* Info = nullptr;
  int Section = 0, Paragraph = 0, Unit = 0;
  int Extra[3] = {0, 0, 0};
  int SubSection = 0, SubParagraph = 0, SubUnit = 0;
};

int ComparePosToCursor(const TextCURSOR& cursor, const LayoutPOS& pos);
int CompareCursors(const TextCURSOR& a, const TextCURSOR& b);
bool CursorsEqual(const TextCURSOR& a, const TextCURSOR& b);
void FillCursorHolder(TextCURSOR& cursor);
ParaGRAPH* CursorParagraph(const TextCURSOR& cursor);
int CursorSection(const TextCURSOR& cursor);
int ListLength(const VirLIST& list);
// The first node of a name list whose name equals name, skipping nodes whose
// id is negative.
NameIdNODE* FindNodeByName(const NameIdLIST& list, const WCHAR* name);

// One character of a group's text.
struct SplitITEM {
  BYTE Rule = 0;     // break before it: 0 none, 1 break, 2 hyphenation point
  BYTE Hang = 0;     // a full stop that may hang
  int Advance = 0;   // cumulative after preparation
  int Nominal = 0;   // gap before it, cumulative
  int Minimum = 0;   // minimum gap before it, cumulative
};

constexpr int kMaxSplitItems = 2047;

struct SplitSET {
  std::vector<SplitITEM> Items;
  int Count = 0;
  int HangAmount = 0;
  int HyphenNominal = 0;
  int HyphenMinimum = 0;
  int Stretch = 0;
};

// Items of the `count` characters from `text`, a part of the group text
// `whole`.
int PrepareSplitItems(SplitSET& set, const WCHAR* text, int count, int limit, const TypesetSTATUS& status,
                      const TextRANGE& whole);
// Items with given advances and break rules (tests and callers that measured
// already): cumulative fields are built here.
void SetSplitItems(SplitSET& set, const int* advances, const BYTE* rules, int count);
int FindBreakFrom(const SplitSET& set, int width, int first, int end);
int SegmentWidth(const SplitSET& set, int from, int to);
int BalancedSplit(const SplitSET& set, int* ends, int from, int to, int n);
int FallbackSplit(const SplitSET& set, int* ends, int count, int n, int width);

// ---- multi-line groups {19, 256 + n, ..., 22, U+F8F1, text, 21} ----

// The text of a group element at p: its first unit, and in textEnd the unit
// after its last; lines gets the number of small lines (1 for kinds 256 and
// 257, kind - 256 above). Answers null when p is no text group.
const WCHAR* GroupText(const WCHAR* p, const WCHAR* end, const WCHAR** textEnd, int* lines);
// The glyph request of one small line: size and width divided by n, the ruby
// fonts of the character state when it has them.
void ScaleForSplit(TypesetSTATUS& status, int n);

// One small line of a split group: its characters [From, To), natural width
// and the spacing sums that justification spreads.
struct SplitLINE {
  int From = 0, To = 0;
  int Width = 0;
  int Hyphen = 0;      // ends at a hyphenation point: a hyphen is drawn
  int Shrink[5] = {0, 0, 0, 0, 0};
  int Stretch[5] = {0, 0, 0, 0, 0};
  int Fill = 0;
  int Letter[2] = {0, 0};
};
constexpr int kMaxGroupLines = 255;

// A part of a group's text: From where a continuation line starts inside it,
// To where a line that splits it ends (null: the group's own ends).
struct GroupPART {
  const WCHAR* From = nullptr;
  const WCHAR* To = nullptr;
};
// Walks a text group {19, kind, ..., 22, text, 21} unit by unit: at its
// opener (group null) a multi-line group (kinds 256-511) is stepped over whole
// and answers 25; another group is entered. Inside, each call gives the next
// text unit and its class; at the group's end the cursor goes past it, group
// becomes null and the answer is 0.
int NextGroupUnit(const WCHAR** cursor, WCHAR* unit, const WCHAR** group, DWORD options, const WCHAR* end);
// The opener (unit 19) of the group whose text holds p, or null.
const WCHAR* FindGroupOpener(const WCHAR* p, const WCHAR* start);

// Splits the text of a group (already prepared in set) into n lines of the
// given ends and measures each; answers the index of the widest.
int MeasureSplitLines(SplitLINE* lines, const WCHAR* text, const int* ends, int n, const TypesetSTATUS& scaled,
                      const TextRANGE& whole);
// The sums of one small line, the characters first to last (exclusive), and
// the hyphen it ends with when `hyphen` is 1.
void MeasureSplitLine(SplitLINE* sums, const WCHAR* text, int first, int last, const TypesetSTATUS& scaled,
                      const TextRANGE& whole, int hyphen = 0);
// Where the line breaks inside the group when only room is left on the line
// (at a line end the group is always narrowed below its widest split): the
// position after the placed characters, or the group start (p) with *width 0
// when nothing is placed. *width gets the group's width as placed.
const WCHAR* SplitGroup(const WCHAR* p, const WCHAR* end, int* width, const TypesetSTATUS& status, int atLineEnd,
                        const WCHAR* from = nullptr);
// The width of the whole group as its lines stand; answers the position after
// the group element.
const WCHAR* MeasureSplitGroup(const WCHAR* p, const WCHAR* end, int* width, const TypesetSTATUS& status,
                               const GroupPART& part = GroupPART{});
// Draws the group's lines, justified to the width of the widest, stacked
// from top (one small size per line). A drawing function gets each
// character, and whether it is a sign of a Western run (set at its face's
// advance); answers the position after the group element.
using SplitCharPROC = void (*)(void* user, const TypesetSTATUS& scaled, int x, int top, WCHAR unit, bool western);
const WCHAR* DrawSplitGroup(const WCHAR* p, const WCHAR* end, const TypesetSTATUS& status, int x, int top,
                            SplitCharPROC draw, void* user, const GroupPART& part = GroupPART{});
