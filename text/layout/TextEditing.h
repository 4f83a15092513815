// Editing support of text frames, kept for the authoring side: stepping and
// placing positions, the caret box, key mapping of vertical text and
// undoable changes of a paragraph's text.
#pragma once

#include <vector>

#include "text/layout/TypeOut.h"

class ShapeTxtFRAME;

// Steps a position back over the format switches before it.
void StepPositionBack(const ParaGRAPH* paragraph, LayoutPOS* pos);
// Arrow keys of vertical text: left goes down, up goes left, right goes up,
// down goes right. The characters '%', '&', '\'' and '(' share the codes of
// the four keys and map the same way. Other codes stay.
int MapVerticalKey(int key);
int MapVerticalChar(int ch, int vertical);
// The unit offset after a paragraph's leading paragraph controls.
int SkipParagraphHead(const ParaGRAPH* paragraph);

// The text line of a laid-out run that holds a unit position (section from
// 0); null when the position is not laid out.
const LayoutLINE* FindLineOfPosition(const LayoutLINE* run, int section, int paragraph, int unit);
// The x of a unit position in a line (status at the line's start).
int MeasureToPosition(const LayoutLINE& line, const TypesetSTATUS& status, ParaGRAPH* paragraph, int end, int unit);
// The unit nearest x in a line (status at the line's start): a character's
// start when x lies left of its middle, else its end; the hot-text id of the
// last character left of x goes to hotId (-1 when no character starts left
// of x).
int PositionFromLineX(const LayoutLINE& line, const TypesetSTATUS& status, ParaGRAPH* paragraph, int end, int x,
                      int* hotId);
// The caret of a position (section from 0): one unit wide over its line's
// height. False when the position is not laid out.
bool GetCaretBox(ShapeTxtFRAME* frame, const LayoutPOS& pos, TarvinDocINFO* info, RECT* out);

// One undoable change: where it was made, the units it removed and how many
// it inserted.
struct TextUNDO {
  ShapeTxtFRAME* Frame = nullptr;
  LayoutPOS Position;
  std::vector<WCHAR> Replaced;
  int Inserted = 0;
};
// Each change is a group of its own, kept from the oldest to the newest.
std::vector<std::vector<TextUNDO>>& TextUndoGroups();
// Replaces count units at pos (section from 0) by n units, recording the
// change; the frame's layout is dropped and its positions kept in step.
// False when the position is not in the text or memory runs out.
bool ReplaceTextUndoable(ShapeTxtFRAME* frame, const LayoutPOS& pos, int count, const WCHAR* units, int n);
bool InsertTextUndoable(ShapeTxtFRAME* frame, const LayoutPOS& pos, const WCHAR* units, int n);
