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

int PrepareSplitItems(SplitSET& set, const WCHAR* text, int count, int limit, const TypesetSTATUS& status);
// Items with given advances and break rules (tests and callers that measured
// already): cumulative fields are built here.
void SetSplitItems(SplitSET& set, const int* advances, const BYTE* rules, int count);
int FindBreakFrom(const SplitSET& set, int width, int first, int end);
int SegmentWidth(const SplitSET& set, int from, int to);
int BalancedSplit(const SplitSET& set, int* ends, int from, int to, int n);
int FallbackSplit(const SplitSET& set, int* ends, int count, int n, int width);
