// The layout-line store: every text frame owns one block of fixed-size line
// records; a laid-out text is a run of records in its frame's block, named by
// a layout handle (block << 15 | index of the run's first record).
//
// A run starts with its header, which is also the first section record. A
// record whose Flags word is 0 ends a block's contents.
#pragma once

#include "platform/win32/Types.h"

// Record kinds (Flags & 0x0C).
enum : WORD {
  LL_TEXT = 0x00,
  LL_BOX = 0x04,
  LL_PARA = 0x08,
  LL_SECTION = 0x0C,
  LL_KIND_MASK = 0x0C,
  LL_START_MASK = 0x03,   // 1 after a forced break, 2 first line of a paragraph
  LL_END_MASK = 0x70,
  LL_END_BREAK = 0x00,
  LL_END_HYPHEN = 0x10,
  LL_END_TAB = 0x20,
  LL_END_OBJECT = 0x30,
  LL_END_FORCED = 0x40,
  LL_END_PARA = 0x50,
  LL_NOTE = 0x80,
  LL_GROUP_END = 0x200,
  LL_HIGH_MARK = 0x400,
  LL_PREPASS = 0x800,
  LL_CONTINUES = 0x1000,
  LL_SPLIT = 0x2000,
  LL_EDIT_A = 0x4000,
  LL_EDIT_B = 0x8000,
};

class ParaGRAPH;
class ParaSECTION;

// One line record. The 32-bit layout kept pointers in its words; here they
// have fields of their own (Owner, Node), and the words stay numbers.
struct LayoutLINE {
  WORD Flags = 0;
  BYTE Align = 0;      // text: alignment | level << 4; box: placement; paragraph: decoration; section: vertical
  BYTE Segment = 0;
  int Slack = 0;       // text: free width; header: record count; paragraph: section number - 1
  int Amount = 0;      // text: adjustment capacity; paragraph: paragraph index
  int StartX = 0;      // text: span start; box: unit index; paragraph: records to the next one
  int Box[4] = {0, 0, 0, 0};  // text: end x, top, baseline, bottom; box: rectangle; section: band x0, top, least top, deepest bottom
  int StartUnit = 0;   // text: unit offset; section: band x1; second record of a run: the run bounds' y1
  BYTE Overhang[4] = {0, 0, 0, 0};
  int* Owner = nullptr;  // run header: the owner's handle word
  void* Node = nullptr;  // paragraph record: ParaGRAPH; section record: ParaSECTION

  int Kind() const { return Flags & LL_KIND_MASK; }
};

constexpr int kBlockRecords = 256;
constexpr int kStoreSlotStep = 40;

struct LineStoreSLOT {
  int Capacity = 0;
  LayoutLINE* Records = nullptr;
};

struct LayoutLineStore {
  int Count = 0;
  LineStoreSLOT* Slots = nullptr;
};
LayoutLineStore& TheLayoutLineStore();

void InitLayoutLineStore();
void FreeLayoutLineStore();
int NewLayoutBlock();
void FreeLayoutBlock(int block);
void FreeRun(int block, int index);
void ClearBlockRuns(int block);
int FindFreeRecord(int block);
int GrowBlock(int block, int needed);
// The records of a block (null when it has none) and its capacity.
LayoutLINE* BlockRecords(int block);
int BlockCapacity(int block);
// The first record of a handle's run, or null.
LayoutLINE* RunRecords(int handle);

int EncodeOverhang(int amount, int unit);
int DecodeOverhang(int value, int unit);

class TarvinDocINFO;
// Paragraph records get their span; decorated paragraphs are grouped and
// handed to the decoration hook.
void ComputeParagraphSpans(TarvinDocINFO* info, int handle);
using DecorationHOOK = void (*)(TarvinDocINFO* info, LayoutLINE* paragraph, LayoutLINE* first, LayoutLINE* end,
                                int vertical);
void SetDecorationHook(DecorationHOOK hook);

struct LineRECT {
  int x0, y0, x1, y1;
};
// Ink span of a text line: start and end x after its alignment.
void GetLineInkSpan(const LayoutLINE& line, int* x0, int* x1);
void GetLineInkRect(LineRECT* box, const LayoutLINE* first, const LayoutLINE* end, int leftShift);

// Editing support (kept for the authoring side).
int CopyRunToScratch(int handle);
int AppendScratchRun(int block, int* owner);
int CompareRuns(LineRECT* out, const LayoutLINE* a, int countA, const LayoutLINE* b, int countB);
void MarkEditedLines(int handle, int paragraph, int unit, int delta);
// After an insertion (delta > 0) or deletion at a unit of a paragraph
// (section 0-based): the lines are marked and moved (MarkEditedLines) and the
// frame's start and end positions kept in step.
struct FrameTxtINFO;
void AdjustEditPositions(FrameTxtINFO* holder, int section, int paragraph, int unit, int delta);
using EditHOOK = void (*)(int);
void SetEditHook(EditHOOK hook);
