// Editing support of text frames.
#include "text/layout/TextEditing.h"

#include <algorithm>
#include <climits>

#include "text/layout/TextFrame.h"

void StepPositionBack(const ParaGRAPH* paragraph, LayoutPOS* pos) {
  if (!paragraph || !pos) return;
  WCHAR* text = paragraph->m_pText;
  const DWORD unit = std::min(pos->Unit, paragraph->m_nLength);
  pos->Unit = static_cast<DWORD>(SkipFormatCodesBack(text + unit, text) - text);
}

int MapVerticalKey(int key) {
  switch (key) {
    case 37: return 40;  // left: down the column
    case 38: return 37;  // up: towards the previous column
    case 39: return 38;
    case 40: return 39;
    default: return key;
  }
}

int MapVerticalChar(int ch, int vertical) { return vertical ? MapVerticalKey(ch) : ch; }

int SkipParagraphHead(const ParaGRAPH* paragraph) {
  if (!paragraph) return 0;
  WCHAR* text = paragraph->m_pText;
  return static_cast<int>(SkipParaCodes(text, text + paragraph->m_nLength) - text);
}

const LayoutLINE* FindLineOfPosition(const LayoutLINE* run, int section, int paragraph, int unit) {
  if (!run) return nullptr;
  const LayoutLINE* end = run + run->Slack;
  const LayoutLINE* found = nullptr;
  int inSection = -1, inParagraph = -1;
  for (const LayoutLINE* r = run; r < end; ++r) {
    if (r->Kind() == LL_PARA) {
      inSection = r->Slack;
      inParagraph = r->Amount;
      continue;
    }
    if (r->Kind() != LL_TEXT || inSection != section || inParagraph != paragraph) continue;
    // The last line that starts at or before the unit holds it.
    if (r->StartUnit <= unit) found = r;
    else break;
  }
  return found;
}

namespace {

struct PLACE {
  int X;
  int Unit;
  int Position;
  int HotId;
  int CellEnd = INT_MIN;  // where the cell of the last character walked ends
  bool Stopped = false;   // the point lies before the middle of a character
};

int MeasureChar(const TypeOutCHAR& c, void* user) {
  auto* p = static_cast<PLACE*>(user);
  if (c.Element == TE_TAB) return 0;
  if (c.Offset >= p->Unit) return 1;
  p->X = c.X + c.Advance;
  return 0;
}

int PlaceChar(const TypeOutCHAR& c, void* user) {
  auto* h = static_cast<PLACE*>(user);
  if (c.Element == TE_TAB) return 0;
  // The second half of a surrogate pair has no cell: a position never falls
  // between the halves.
  if (c.Unit >= 0xDC00 && c.Unit <= 0xDFFF) {
    if (h->Position == c.Offset) h->Position = c.EndOffset;
    return 0;
  }
  // A character's first pixel is its own: the walk stops only before a
  // character that starts after the point.
  if (c.X > h->X) {
    h->Stopped = true;
    return 1;
  }
  const TxtSTATUS& s = c.Status->Cur;
  h->HotId = (s.MarkBits & 0x80000000u) ? s.Mark31 : -1;
  h->CellEnd = c.X + c.Advance;
  if (h->X < c.X + c.Advance / 2) {
    h->Position = c.Offset;
    h->Stopped = true;
    return 1;
  }
  h->Position = c.EndOffset;
  return 0;
}

}  // namespace

int MeasureToPosition(const LayoutLINE& line, const TypesetSTATUS& status, ParaGRAPH* paragraph, int end, int unit) {
  TypesetSTATUS walk = status;
  int x0, x1;
  GetLineInkSpan(line, &x0, &x1);
  PLACE p{x0, unit, 0, -1};
  const int last = TypeOutLine(line, walk, paragraph, end, MeasureChar, &p);
  return unit >= end ? last : p.X;
}

int PositionFromLineX(const LayoutLINE& line, const TypesetSTATUS& status, ParaGRAPH* paragraph, int end, int x,
                      int* hotId) {
  TypesetSTATUS walk = status;
  PLACE p{x, 0, line.StartUnit, -1};
  TypeOutLine(line, walk, paragraph, end, PlaceChar, &p);
  // A point before the line's first character is over no hot text: an id
  // kept from an earlier hit, perhaps in another frame, would name the
  // wrong one. Nor is a point past the cell of the line's last character
  // (a gap between two characters belongs to the one before it).
  if (hotId) *hotId = p.Stopped || x < p.CellEnd ? p.HotId : -1;
  return p.Position;
}

bool GetCaretBox(ShapeTxtFRAME* frame, const LayoutPOS& pos, TarvinDocINFO* info, RECT* out) {
  FrameTxtINFO* holder = frame ? frame->TextInfo() : nullptr;
  const LayoutLINE* run = holder ? RunRecords(holder->m_nLayout) : nullptr;
  const LayoutLINE* line = FindLineOfPosition(run, static_cast<int>(pos.Section), static_cast<int>(pos.Paragraph),
                                              static_cast<int>(pos.Unit));
  if (!line) return false;
  const LayoutLINE* paraRecord = line;
  while (paraRecord > run && paraRecord->Kind() != LL_PARA) --paraRecord;
  auto* paragraph = static_cast<ParaGRAPH*>(paraRecord->Node);
  if (!paragraph) return false;
  TypesetSTATUS status;
  status.SetParagraph(paragraph, info ? &info->m_ParaFormats : nullptr, info ? &info->m_TextFormats : nullptr,
                      frame->IsVertical() ? 1 : 0);
  WCHAR* text = paragraph->m_pText;
  status.ApplyFormatCodes(text, text + std::min<int>(line->StartUnit, paragraph->m_nLength));
  int end = static_cast<int>(paragraph->m_nLength);
  for (const LayoutLINE* q = line + 1; q < run + run->Slack; ++q) {
    if (q->Kind() == LL_TEXT) {
      end = q->StartUnit;
      break;
    }
    if (q->Kind() == LL_PARA || q->Kind() == LL_SECTION) break;
  }
  const int x = MeasureToPosition(*line, status, paragraph, end, static_cast<int>(pos.Unit));
  *out = RECT{x, line->Box[1], x + 1, line->Box[3]};
  return true;
}

std::vector<std::vector<TextUNDO>>& TextUndoGroups() {
  static std::vector<std::vector<TextUNDO>> groups;
  return groups;
}

bool ReplaceTextUndoable(ShapeTxtFRAME* frame, const LayoutPOS& pos, int count, const WCHAR* units, int n) {
  FrameTxtINFO* holder = frame ? frame->TextInfo() : nullptr;
  if (!holder || !holder->m_pText || count < 0 || n < 0) return false;
  auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.GetAt(static_cast<int>(pos.Section)));
  auto* paragraph = section ? static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(static_cast<int>(pos.Paragraph)))
                            : nullptr;
  if (!paragraph || pos.Unit > paragraph->m_nLength) return false;
  const int at = static_cast<int>(pos.Unit);
  count = std::min(count, static_cast<int>(paragraph->m_nLength) - at);
  TextUNDO undo;
  undo.Frame = frame;
  undo.Position = pos;
  undo.Replaced.assign(paragraph->m_pText + at, paragraph->m_pText + at + count);
  undo.Inserted = n;
  if (!paragraph->ReplaceText(at, count, units, n)) return false;
  TextUndoGroups().push_back({std::move(undo)});
  AdjustEditPositions(holder, static_cast<int>(pos.Section), static_cast<int>(pos.Paragraph), at, n - count);
  frame->DropLayout();
  return true;
}

bool InsertTextUndoable(ShapeTxtFRAME* frame, const LayoutPOS& pos, const WCHAR* units, int n) {
  return ReplaceTextUndoable(frame, pos, 0, units, n);
}
