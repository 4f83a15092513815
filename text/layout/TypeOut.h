// Typeset output: drawing laid-out lines onto a device, and the walker that
// drawing and hit testing share so that both see the same positions.
#pragma once

#include "text/layout/Phonetics.h"
#include "text/layout/Typesetter.h"

// What the walker reports for each character of a line.
struct TypeOutCHAR {
  WCHAR Unit = 0;
  int Offset = 0;      // unit offset in the paragraph text
  int EndOffset = 0;   // offset after it
  int X = 0;           // start along the line
  int Advance = 0;
  int Baseline = 0;
  const TypesetSTATUS* Status = nullptr;
  const PhoneticSTATE* Phonetic = nullptr;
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
void DrawTabLeader(DeviceCONTEXT* device, int x, int y, int width, const TypesetSTATUS& status, WCHAR leader,
                   int gapFraction, int* count = nullptr);
bool LineVisible(TypesetCONTEXT* context, const LayoutLINE& line, int frameX0, int frameX1, int vertical);

struct EffectBOX {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
EffectBOX EffectExtent(DWORD kind, int width, int dx, int dy, int width2);
int TextEffectSize(DWORD kind);
TextEFFECT CopyTextEffect(const TextEFFECT& effect);
// A device colour word (0x00RRGGBB) of a colour record.
DWORD ColorWordOf(TypesetCONTEXT* context, const ColorSPEC& spec);
