// Text frames and hot text.
#include "text/layout/TextFrame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Blit.h"
#include "platform/gdi/Clip.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/lexica/Resources.h"
#include "platform/user/Input.h"
#include "render/ClipPath.h"
#include "render/DeviceContext.h"
#include "shapes/ColorRecords.h"
#include "shapes/OutlinePaint.h"
#include "text/formats/TextDefaults.h"
#include "text/layout/ArtText.h"
#include "text/layout/Phonetics.h"
#include "text/layout/TextEditing.h"
#include "text/layout/TypeOut.h"
#include "text/layout/Typesetter.h"
#include "title/PageTree.h"
#include "title/TitleArchive.h"

// Gives titles a shape that holds laid-out text: it stores and loads the text with its hot-text
// records, paints it with an optional scroll bar, scrolls it and turns a point into a text
// position. The lines live in a run of records reached through the holder's m_nLayout, and
// scrolling, paging and hit testing read that run. Changes to properties or size free the run
// through DropLayout, and the typesetting that Draw starts works from the holder again. StartLine
// and TotalLines tie the scroll bar to the lines.
DWORD g_TextOptionWord = 0;

namespace {

// Second result of TextPosFromPoint, read through GetHitHotTextId. It is 0 until the first test.
// Each test sets it to -1 before it can return, so an id lasts only until the next test.
int g_hitHotText = 0;
// Strip of cells kBar wide in two rows. Columns 0 and 1 are the buttons of an upright bar, 2 and 3
// those of the bar under vertical text, and column 4 is the thumb.
HBITMAP g_barCells = nullptr;
HBRUSH g_barGround = nullptr;
HBRUSH g_hatch = nullptr;

// Lets the property table reach a field of the embedded Frame struct, which is not a direct member
// of the shape. The cast is unchecked, so the object must be a ShapeTxtFRAME.
template <auto Member>
void* FrameField(ScriptBASE* object) {
  return &(static_cast<ShapeTxtFRAME*>(object)->Frame.*Member);
}

constexpr int kBar = 18;
// A button (18) plus half a thumb (9). With the thumb's centre at this distance from the end of
// the bar, the thumb just touches the button.
constexpr int kTrackEnd = 27;

}  // namespace

// ---- HotTXT ---------------------------------------------------------------------

const PropertyRow HotTXT::PropertyTable[] = {
    QZ_ROW(HotTXT, ID, PT_INT, 0),
    QZ_ROW(HotTXT, ParaID, PT_INT, 0),
    QZ_ROW(HotTXT, TxtFrom, PT_INT, 0),
    QZ_ROW(HotTXT, TxtTo, PT_INT, 0),
    {"______", 0, PT_INT, &PropertyField<HotTXT, &HotTXT::Reserved>, 0},
    QZ_OWNED_ROW(HotTXT, Feedback, CLS_FEEDBACKSCRIPT, 0),
    QZ_END_ROWS};

HotTXT::~HotTXT() = default;

ScriptBASE* CreateHotTXT() { return new HotTXT; }

// ---- ShapeTxtFRAME --------------------------------------------------------------

const PropertyRow ShapeTxtFRAME::PropertyTable[] = {
    QZ_ROW(ShapeTxtFRAME, Attr, PT_INT, 0),
    {"FrameFlag", 0, PT_INT, &FrameField<&FrameINFO::FrameFlag>, 0},
    {"MarginLeft", 0, PT_INT, &FrameField<&FrameINFO::MarginLeft>, 0},
    {"MarginTop", 0, PT_INT, &FrameField<&FrameINFO::MarginTop>, 0},
    {"MarginRight", 0, PT_INT, &FrameField<&FrameINFO::MarginRight>, 0},
    {"MarginBottom", 0, PT_INT, &FrameField<&FrameINFO::MarginBottom>, 0},
    QZ_ROW(ShapeTxtFRAME, StartLine, PT_INT, 0),
    QZ_ROW(ShapeTxtFRAME, TotalLines, PT_INT, 0),
    QZ_ROW(ShapeTxtFRAME, ScrollBar, PT_INT, 0),
    {"HotTxtArray", 0, PT_SCRIPTARRAY, &PropertyField<ShapeTxtFRAME, &ShapeTxtFRAME::HotTxtArray>, 0},
    QZ_END_ROWS};

ShapeTxtFRAME::ShapeTxtFRAME() {
  BrushColor1 = 0xFFFFFF;
  // Each frame holds a layout block of its own, handed to the typesetter through
  // InitTypesetContext. The destructor gives back only a number above 0.
  Block = NewLayoutBlock();
  HotTxtArray = new ScriptARRAY(CLS_HOTTXT);
}

ShapeTxtFRAME::ShapeTxtFRAME(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
    : PropertyCLASS(left, top, right, bottom) {
  BrushColor1 = 0xFFFFFF;
  Block = NewLayoutBlock();
  HotTxtArray = new ScriptARRAY(CLS_HOTTXT);
}

ShapeTxtFRAME::~ShapeTxtFRAME() {
  delete HotTxtArray;
  HotTxtArray = nullptr;
  FreeHolder();
  if (Block > 0) FreeLayoutBlock(Block);
}

ScriptBASE* CreateShapeTxtFRAME() { return new ShapeTxtFRAME; }

namespace {
ScriptBASE* CreateTextObject(int code) {
  return code == CLS_HOTTXT ? CreateHotTXT() : code == CLS_SHAPETXTFRAME ? CreateShapeTxtFRAME() : nullptr;
}
void* TextBlockOf(DrawOBJ* object) { return object ? object->GetTextFrameInfo() : nullptr; }
}  // namespace

void RegisterTextClasses() {
  RegisterTitleClasses(CLS_HOTTXT, CLS_HOTTXT, &CreateTextObject);
  RegisterTitleClasses(CLS_SHAPETXTFRAME, CLS_SHAPETXTFRAME, &CreateTextObject);
  RegisterArtTextClass();
  SetTextBlockFinder(&TextBlockOf);
  RegisterHyphenModules();
}

// The holder is deleted only when one of the two flags marks it as the frame's own. Both flags are
// then cleared with the pointer, so a second call does nothing. Bits 0x1 and 0x2 and the vertical
// flag describe the frame rather than its text and survive.
void ShapeTxtFRAME::FreeHolder() {
  if (Frame.Holder) {
    if (Frame.FrameFlag & (FF_TEXTINFO | FF_RAWBLOCK)) delete Frame.Holder;
  }
  Frame.Holder = nullptr;
  Frame.FrameFlag &= 0x1 | 0x2 | FF_VERTICAL;
}

// Makes the holder on first use. The string id counts only then: a frame that already has a holder
// keeps the id stored in it.
FrameTxtINFO* ShapeTxtFRAME::GetTextInfo(DWORD stringId) {
  if (Frame.Holder && (Frame.FrameFlag & FF_TEXTINFO)) return Frame.Holder;
  Frame.Holder = new FrameTxtINFO;
  Frame.Holder->m_nStringId = stringId;
  Frame.FrameFlag |= FF_TEXTINFO;
  return Frame.Holder;
}

// The text's pointer back to this frame is cleared first, because FreeHolder drops the way to
// reach the text.
void ShapeTxtFRAME::DetachText() {
  if (FrameTxtINFO* h = TextInfo())
    if (h->m_pText) h->m_pText->m_pOwner = nullptr;
  FreeHolder();
}

int ShapeTxtFRAME::DropLayout() {
  // Bit 0 notes that the layout has been dropped since the frame was loaded. Loading clears it,
  // and Draw calls DropLayout when it finds it clear.
  Attr |= 1;
  if (FrameTxtINFO* h = TextInfo()) {
    // The handle packs two numbers: the low 15 bits and whatever lies above them. 0x10003 gives 2
    // and 3. A handle of 0 means no run.
    if (h->m_nLayout) FreeRun(h->m_nLayout >> 15, h->m_nLayout & 0x7FFF);
    h->m_nLayout = 0;
    if (h->m_Start.Section || h->m_Start.Paragraph || h->m_Start.Unit) {
      h->m_Start.Section = 0;
      h->m_End.Section = 0;
    }
  }
  return 0;
}

// Copies the text deeply and makes this frame its owner. A source that is not a text frame leaves
// this one without text, with both holder flags cleared to match the null pointer.
void ShapeTxtFRAME::Assign(const ScriptBASE* source) {
  PropertyCLASS::Assign(source);
  Attr &= ~1;
  const auto* other = dynamic_cast<const ShapeTxtFRAME*>(source);
  // The holder is this frame's own, whatever the copied flag says.
  Frame.Holder = nullptr;
  if (other && other->TextInfo()) {
    const FrameTxtINFO* from = other->TextInfo();
    auto* h = new FrameTxtINFO;
    // The layout handle is not copied. The run belongs to the source, and with a shared handle the
    // DropLayout of one frame would free the lines of the other.
    h->m_nStringId = from->m_nStringId;
    h->m_Start = from->m_Start;
    h->m_End = from->m_End;
    if (from->m_pText) {
      h->m_pText = from->m_pText->Duplicate();
      if (h->m_pText) h->m_pText->m_pOwner = this;
    }
    Frame.Holder = h;
    Frame.FrameFlag |= FF_TEXTINFO;
    Frame.FrameFlag &= ~FF_RAWBLOCK;
  } else {
    Frame.FrameFlag &= ~(FF_TEXTINFO | FF_RAWBLOCK);
  }
  DropLayout();
}

// An answer of 1 from the base class drops the layout, whichever property was named, since
// margins, flags and size all bear on the lines. Any other answer leaves the lines alone.
int ShapeTxtFRAME::SetInt(const char* name, int value) {
  const int answer = ShapeRECT::SetInt(name, value);
  if (answer == 1) DropLayout();
  return answer;
}

int ShapeTxtFRAME::SetFloat(const char* name, double value) {
  const int answer = ShapeRECT::SetFloat(name, value);
  if (answer == 1) DropLayout();
  return answer;
}

// Reading and writing must keep the same order. After the base record, and only if FF_TEXTINFO is
// set, come a presence word, the string id, a zero, four words each for start and end, another
// zero and a text-present word: 13 words, then the text itself. A missing holder ends the record
// after the presence word.
void ShapeTxtFRAME::Serialize(TitleARCHIVE& ar) {
  if (ar.IsStoring()) {
    // Storing changes the frame in memory too: the hot texts pruned here are deleted, not merely
    // left out of the file.
    PruneHotTexts();
    DrawOBJ::Serialize(ar);
    if (!(Frame.FrameFlag & FF_TEXTINFO)) return;
    FrameTxtINFO* h = TextInfo();
    ar.WriteDword(h ? 1 : 0);
    if (!h) return;
    ar.WriteDword(h->m_nStringId);
    ar.WriteDword(0);
    for (const LayoutPOS* p : {&h->m_Start, &h->m_End}) {
      ar.WriteDword(p->Section);
      ar.WriteDword(p->Paragraph);
      ar.WriteDword(p->Unit);
      ar.WriteDword(p->Continue);
    }
    ar.WriteDword(0);
    ar.WriteDword(h->m_pText ? 1 : 0);
    if (h->m_pText) h->m_pText->Serialize(ar);
    return;
  }
  // A holder of an earlier load goes; the flags come from the file.
  if (Frame.Holder && (Frame.FrameFlag & (FF_TEXTINFO | FF_RAWBLOCK))) delete Frame.Holder;
  // The pointer must be null before the base class reads new flags. An old pointer beside a
  // freshly read ownership flag would have FreeHolder delete the same holder twice.
  Frame.Holder = nullptr;
  DrawOBJ::Serialize(ar);
  Frame.FrameFlag &= ~FF_RAWBLOCK;
  if (Frame.FrameFlag & FF_TEXTINFO) {
    if (ar.ReadDword()) {
      auto* h = new FrameTxtINFO;
      Frame.Holder = h;
      h->m_nStringId = ar.ReadDword();
      ar.ReadDword();  // a block address of the writer: never kept
      for (LayoutPOS* p : {&h->m_Start, &h->m_End}) {
        p->Section = ar.ReadDword();
        p->Paragraph = ar.ReadDword();
        p->Unit = ar.ReadDword();
        p->Continue = ar.ReadDword();
      }
      ar.ReadDword();  // the layout handle of the writer
      if (ar.ReadDword()) {
        h->m_pText = NewNode<StringINFO>();
        h->m_pText->Serialize(ar);
        h->m_pText->m_pOwner = this;
      }
    } else {
      // The flag promised a holder but the presence word was 0. Clearing the flag keeps it in step
      // with the null pointer, as GetTextInfo and the storing branch expect.
      Frame.FrameFlag &= ~FF_TEXTINFO;
    }
  }
  Attr &= ~1;
  if (!HotTxtArray) HotTxtArray = new ScriptARRAY(CLS_HOTTXT);
}

void ShapeTxtFRAME::PruneHotTexts() {
  if (!HotTxtArray) return;
  FrameTxtINFO* h = TextInfo();
  ParaSECTION* first = h && h->m_pText ? h->m_pText->m_Sections.GetHeadNode() : nullptr;
  // Runs from last to first, so that RemoveAt shifts only entries already looked at. An entry that
  // is not a HotTXT counts as unused, and a frame without text loses all its entries.
  for (int i = static_cast<int>(HotTxtArray->GetSize()) - 1; i >= 0; --i) {
    auto* hot = dynamic_cast<HotTXT*>(HotTxtArray->GetObjectAt(i));
    bool used = false;
    if (hot && first) {
      // A hot-text mark carries its id in its third and fourth units, low half first: 0x0005 then
      // 0x0001 is 65541. The walk goes element by element, so the units inside an element are not
      // taken for marks, and the test for q + 3 keeps the id within the paragraph.
      for (ParaGRAPH* p = first->m_Paragraphs.GetHeadNode(); p && !used; p = ParaGraphLIST::Next(p))
        for (const WCHAR* q = p->m_pText; q && q < p->TextEnd(); q = NextElementConst(q, p->TextEnd()))
          if (q + 3 < p->TextEnd() && IsHotTextMark(q) &&
              static_cast<int>(q[2] | static_cast<DWORD>(q[3]) << 16) == hot->ID) {
            used = true;
            break;
          }
    }
    if (!used) {
      delete HotTxtArray->GetObjectAt(i);
      HotTxtArray->RemoveAt(i);
    }
  }
}

// Needs both a non-empty array and a mark in some paragraph. The ids are not compared, so a mark
// whose id has no entry still answers 1. The array is asked first, which saves walking the text of
// frames without hot text.
int FrameHasHotText(ShapeTxtFRAME* frame) {
  FrameTxtINFO* h = frame ? frame->TextInfo() : nullptr;
  if (!h || !h->m_pText || !frame->HotTxtArray || frame->HotTxtArray->GetSize() == 0) return 0;
  for (ParaSECTION* s = h->m_pText->m_Sections.GetHeadNode(); s; s = ParaSectionLIST::Next(s))
    for (ParaGRAPH* p = s->m_Paragraphs.GetHeadNode(); p; p = ParaGraphLIST::Next(p))
      for (const WCHAR* q = p->m_pText; q && q < p->TextEnd(); q = NextElementConst(q, p->TextEnd()))
        if (q + 1 < p->TextEnd() && IsHotTextMark(q)) return 1;
  return 0;
}

// ---- geometry and handles -------------------------------------------------------

int ShapeTxtFRAME::GetHandleCount(int) { return 8; }

HCURSOR ShapeTxtFRAME::GetHandleCursor(int handle) {
  if (handle >= 1 && handle <= 8) return ShapeRECT::GetHandleCursor(handle);
  return LoadCursorA(nullptr, IDC_CROSS);
}

// Handles that the base class may report beyond the eight of a text frame count as no handle.
int ShapeTxtFRAME::HandleAt(std::int32_t x, std::int32_t y, int mode) {
  const int h = ShapeRECT::HandleAt(x, y, mode);
  return h >= 1 && h <= 8 ? h : 0;
}

void ShapeTxtFRAME::ScaleAbout(std::int32_t ox, std::int32_t oy, std::int32_t nx, std::int32_t dx, std::int32_t ny,
                               std::int32_t dy) {
  ShapeRECT::ScaleAbout(ox, oy, nx, dx, ny, dy);
  DropLayout();
}

// A number outside 1 to 8 moves the whole frame instead of resizing it. The layout is dropped in
// both cases.
void ShapeTxtFRAME::DragHandle(int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle >= 1 && handle <= 8) ShapeRECT::DragHandle(handle, dx, dy, mode);
  else ShapeRECT::Offset(dx, dy);
  DropLayout();
}

// Unlike ScaleAbout, DragHandle and SetGeometry, this keeps the run, whose boxes then still name
// the old place. Draw finds the difference through FrameLayoutShift and drops the layout at that
// point.
void ShapeTxtFRAME::Offset(std::int32_t dx, std::int32_t dy) { ShapeRECT::Offset(dx, dy); }

void ShapeTxtFRAME::UpdateLayout() { DropLayout(); }

void ShapeTxtFRAME::SetGeometry(const GeometryRECORD& record) {
  ShapeRECT::SetGeometry(record);
  DropLayout();
}

void ShapeTxtFRAME::Rotate(std::int32_t cx, std::int32_t cy, double angle, double lean, int inverse) {
  ShapeRECT::Rotate(cx, cy, angle, lean, inverse);
}

void ShapeTxtFRAME::DrawResizeGhost(DeviceCONTEXT* device, int handle, std::int32_t dx, std::int32_t dy, int mode) {
  if (handle >= 1 && handle <= 8) ShapeRECT::DrawResizeGhost(device, handle, dx, dy, mode);
  else ShapeRECT::DrawMoveGhost(device, dx, dy, 0, 6);
}

void ShapeTxtFRAME::DrawRotateGhost(DeviceCONTEXT*, std::int32_t, std::int32_t, double) {}

void ShapeTxtFRAME::DrawHandles(DeviceCONTEXT* device, int solidHandle, int mode) {
  // A hatched border, 5 pixels wide, inverted around the box grown by 6.
  HDC dc = device && (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
  if (dc && g_hatch) {
    const RECT b = GetPixelRect();
    POINT at[2] = {{b.left - 6, b.top - 6}, {b.right + 6, b.bottom + 6}};
    device->LPtoDP(at, 2);
    const int w = at[1].x - at[0].x, h = at[1].y - at[0].y;
    // Below this size the opposite strips would overlap, and a pixel inverted twice shows as if it
    // had not been drawn.
    if (w > 10 && h > 10) {
      HGDIOBJ old = SelectObject(dc, g_hatch);
      PatBlt(dc, at[0].x, at[0].y, w, 5, PATINVERT);
      PatBlt(dc, at[0].x, at[1].y - 5, w, 5, PATINVERT);
      // The side strips leave out the corners, which the top and bottom strips have already
      // inverted. For a height of 40 they start at 5 and run for 30.
      PatBlt(dc, at[0].x, at[0].y + 5, 5, h - 10, PATINVERT);
      PatBlt(dc, at[1].x - 5, at[0].y + 5, 5, h - 10, PATINVERT);
      SelectObject(dc, old);
    }
  }
  ShapeRECT::DrawHandles(device, solidHandle, mode);
}

bool ShapeTxtFRAME::TouchesRect(const RECT& rect) {
  const RECT b = NormalizedBox();
  // The area is widened by 48 on every side, and the comparison is strict. For a box whose left is
  // 100, a rectangle ending at 60 reaches 108 and touches, while one ending at 52 reaches exactly
  // 100 and does not.
  const RECT r{rect.left - 48, rect.top - 48, rect.right + 48, rect.bottom + 48};
  return std::max(b.left, r.left) < std::min(b.right, r.right) && std::max(b.top, r.top) < std::min(b.bottom, r.bottom);
}

RECT ShapeTxtFRAME::GetBoundRect() {
  RECT b = ShapeRECT::GetBoundRect();
  return RECT{b.left - 5, b.top - 5, b.right + 5, b.bottom + 5};
}

// Handles 1 to 4 are the corners, row by row, and 5 to 8 the middles of the top, right, bottom and
// left sides. The box is normalized first, so handle 1 is the top left even for a frame dragged
// inside out.
POINT ShapeTxtFRAME::GetHandlePoint(int handle) {
  const RECT b = NormalizedBox();
  const int mx = b.left + (b.right - b.left) / 2, my = b.top + (b.bottom - b.top) / 2;
  switch (handle) {
    case 1: return {b.left, b.top};
    case 2: return {b.right, b.top};
    case 3: return {b.left, b.bottom};
    case 4: return {b.right, b.bottom};
    case 5: return {mx, b.top};
    case 6: return {b.right, my};
    case 7: return {mx, b.bottom};
    case 8: return {b.left, my};
    default: return {-100, -100};
  }
}

// ---- scroll bar -----------------------------------------------------------------

bool ShapeTxtFRAME::HasScrollBar() {
  if (!ScrollBar) return false;
  const RECT b = GetPixelRect();
  const int w = b.right - b.left, h = b.bottom - b.top;
  // The bar's length must exceed 60 because two buttons and the thumb take 54. The other side must
  // exceed 40, which leaves the text at least 23 beside the bar. Vertical text swaps the two, as
  // its bar lies along the bottom.
  return IsVertical() ? (w > 60 && h > 40) : (w > 40 && h > 60);
}

bool ShapeTxtFRAME::GetTextRect(RECT* out) {
  RECT b = GetPixelRect();
  const bool bar = HasScrollBar();
  if (bar) {
    if (IsVertical()) b.bottom -= kBar;
    else b.right -= kBar;
  }
  *out = b;
  return bar;
}

void ShapeTxtFRAME::GetScrollBarRects(RECT* bar, RECT* up, RECT* down, RECT* thumb, RECT* pageUp, RECT* pageDown) {
  RECT* all[6] = {bar, up, down, thumb, pageUp, pageDown};
  // All results are zeroed first, so without a bar the caller gets empty rectangles that no point
  // falls in. Null pointers are allowed for parts that are not wanted.
  for (RECT* r : all)
    if (r) *r = RECT{0, 0, 0, 0};
  if (!HasScrollBar()) return;
  const RECT b = GetPixelRect();
  RECT rb, ru, rd, rt, rpu, rpd;
  if (!IsVertical()) {
    // The bar is 18 wide but sits one unit to the right, past the edge of the box. GetTextRect
    // ends the text at right - 18, so one unit stays free between them.
    rb = {b.right - 17, b.top, b.right + 1, b.bottom};
    ru = {rb.left, b.top, rb.right, b.top + kBar};
    rd = {rb.left, b.bottom - kBar, rb.right, b.bottom};
    const int t0 = b.top + kTrackEnd, t1 = b.bottom - kTrackEnd;
    // The thumb's centre divides the track as StartLine divides the lines. With top 0, bottom 200,
    // 11 lines and StartLine 5, the track runs from 27 to 173 and the centre is 27 + 5 * 146 / 10
    // = 100. A single line would divide by zero, so the thumb then stays at the start.
    const int c = TotalLines > 1 ? t0 + static_cast<int>(static_cast<long long>(StartLine) * (t1 - t0) / (TotalLines - 1)) : t0;
    rt = {rb.left, c - kBar / 2, rb.right, c + kBar / 2};
    rpu = {rb.left, ru.bottom, rb.right, rt.top};
    rpd = {rb.left, rt.bottom, rb.right, rd.top};
  } else {
    rb = {b.left, b.bottom - kBar, b.right, b.bottom};
    ru = {b.right - kBar, rb.top, b.right, rb.bottom};
    rd = {b.left, rb.top, b.left + kBar, rb.bottom};
    // Lines of vertical text advance leftwards, so the track starts at the right, and paging up is
    // the stretch to the right of the thumb.
    const int t0 = b.right - kTrackEnd, t1 = b.left + kTrackEnd;
    const int c = TotalLines > 1 ? t0 - static_cast<int>(static_cast<long long>(StartLine) * (t0 - t1) / (TotalLines - 1)) : t0;
    rt = {c - kBar / 2, rb.top, c + kBar / 2, rb.bottom};
    rpu = {rt.right, rb.top, ru.left, rb.bottom};
    rpd = {rd.right, rb.top, rt.left, rb.bottom};
  }
  if (bar) *bar = rb;
  if (up) *up = ru;
  if (down) *down = rd;
  if (thumb) *thumb = rt;
  if (pageUp) *pageUp = rpu;
  if (pageDown) *pageDown = rpd;
}

int ShapeTxtFRAME::LineFromScrollPos(int x, int y) {
  const RECT b = GetPixelRect();
  int line;
  if (!IsVertical()) {
    const int t0 = b.top + kTrackEnd, t1 = b.bottom - kTrackEnd;
    if (t1 <= t0) return 0;
    const int t = std::clamp(y, t0, t1);
    line = static_cast<int>(static_cast<long long>(t - t0) * TotalLines / (t1 - t0));
  } else {
    const int t0 = b.left + kTrackEnd, t1 = b.right - kTrackEnd;
    if (t1 <= t0) return 0;
    const int t = std::clamp(x, t0, t1);
    line = static_cast<int>(static_cast<long long>(TotalLines) * (t1 - t) / (t1 - t0));
  }
  // The end of the track names the last line, never one past it.
  return std::clamp(line, 0, std::max(0, TotalLines - 1));
}

// Gives the last visual line that starts at or above y, found by meeting the first one that starts
// below it. With tops 10, 30 and 50, y = 35 gives 1. The answer is -1 without a run, when the
// first line already starts below y, and also when no line does, so each caller must decide which
// end -1 stands for.
int ShapeTxtFRAME::LineAtY(int y) {
  FrameTxtINFO* h = TextInfo();
  const LayoutLINE* run = h ? RunRecords(h->m_nLayout) : nullptr;
  if (!run) return -1;
  int count = 0;
  for (const LayoutLINE* r = VisualLineAt(run, 0); r && r < run + run->Slack; r = NextVisualLine(r, run + run->Slack)) {
    if (r->Box[1] > y) return count - 1;
    ++count;
  }
  return -1;
}

// The depth of the frame's text room across its lines: its height, or for
// vertical text (laid out turned, lines stacked leftwards from the top) its
// width.
static int PageDepth(const RECT& r, bool vertical) { return vertical ? r.right - r.left : r.bottom - r.top; }

int ShapeTxtFRAME::PageDownLine() {
  RECT r;
  GetTextRect(&r);
  // The line found at the far edge of the text room becomes the new first line, so a line cut off
  // there is shown whole on the next page. When no line starts beyond the edge, the last line is
  // taken.
  const int line = LineAtY(r.top + PageDepth(r, IsVertical()));
  return line < 0 ? std::max(0, TotalLines - 1) : line;
}

int ShapeTxtFRAME::PageUpLine() {
  RECT r;
  GetTextRect(&r);
  // Looks one page above the frame's top. Lines scrolled past still have their boxes there,
  // because ScrollLines moves the whole run. A -1 is read as the first line.
  const int line = LineAtY(r.top - PageDepth(r, IsVertical()));
  return line < 0 ? 0 : line;
}

int ShapeTxtFRAME::ScrollLines(int delta, int reset) {
  if (!delta && !reset) return 0;
  const int before = StartLine;
  if (reset) StartLine = 0;
  FrameTxtINFO* h = TextInfo();
  LayoutLINE* run = h ? RunRecords(h->m_nLayout) : nullptr;
  const int total = run ? CountVisualLines(run) : TotalLines;
  const int target = std::clamp(StartLine + delta, 0, std::max(0, total - 1));
  if (run) {
    const LayoutLINE* from = VisualLineAt(run, StartLine);
    const LayoutLINE* to = VisualLineAt(run, target);
    if (from && to) {
      // Scrolling moves the existing records instead of typesetting again. With the old first line
      // at 100 and the new one at 140, the shift is -40 and the whole run goes up.
      const int shift = from->Box[1] - to->Box[1] + (reset ? 2 : 0);
      if (shift)
        for (LayoutLINE* r = run + 1; r < run + run->Slack; ++r) OffsetLine(*r, shift, IsVertical() ? 1 : 0);
      // Record 0 carries the number of records in Slack, which bounds the loop above, so it is
      // moved after the loop has finished.
      if (shift) OffsetLine(*run, shift, IsVertical() ? 1 : 0);
    }
  }
  StartLine = target;
  return target != before ? 1 : 0;
}

// ---- drawing --------------------------------------------------------------------

void InitTypesetContext(TypesetCONTEXT* c, DeviceCONTEXT* device, int block) {
  *c = TypesetCONTEXT{};
  c->Device = device;
  c->Block = block;
  // Only bits 8 to 11 of the global word pass through, and bit 0 is set in any case: 0x1234
  // becomes 0x0201. Draw may add 0x100, which lies within the same four bits.
  c->Options = (g_TextOptionWord & 0x0F00) | 1;
  c->DetailLimit = 6;
  c->Info = g_pTextDefaults;
  c->ColorCallback = &ColorSpecToRGB;
}

void ShapeTxtFRAME::Draw(DeviceCONTEXT* device, int maskPass, int extra) {
  if (!device) return;
  ShapeRECT::Draw(device, maskPass, extra);
  FrameTxtINFO* h = TextInfo();
  if (h) {
    SetMaskPass(maskPass);
    TypesetCONTEXT c;
    InitTypesetContext(&c, device, Block);
    // Drawn for editing (not by the player): line ends are marked.
    if (!extra) c.Options |= 0x100;
    c.Box = GetPixelRect();
    c.DeviceBox = c.Box;
    SetLogicalBox(&c);
    if (!(Attr & 1)) DropLayout();
    // A move keeps the lines (they hold for where they were laid out, which
    // the player's object images and pointer tests share); drawn anywhere
    // else, as the part of a frame too tall for whole images is when it is
    // rendered again after a move, they are laid out again where it stands.
    const POINT shift = FrameLayoutShift(this);
    if (shift.x || shift.y) DropLayout();
    // The text is clipped to the box, within the device's clip, and kept
    // clear of the two sides that the lines run across by as much as the
    // lines start inside them: any further in, the clip would cut the ink
    // of the first character of every line (a small "n" loses its stem).
    RECT box = WithinClipBox(device, GetPixelRect());
    if (IsVertical()) {
      box.top += kFrameTextInset;
      box.bottom -= kFrameTextInset;
    } else {
      box.left += kFrameTextInset;
      box.right -= kFrameTextInset;
    }
    POINT clip[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    const std::uint8_t kinds[4] = {6, 2, 2, 2};
    // A frame so narrow that the insets use up its clip box gets no clip and no text. The scroll
    // bar below is still considered.
    const bool open = box.right > box.left && box.bottom > box.top;
    const int pushed = open ? device->PushClipPath(clip, kinds, 4, 0, nullptr) : 0;
    // Characters of installed faces go out through the window context, which
    // does not see the device's clip path: it is clipped to the same box.
    HDC windowDc = (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
    // SaveDC answers 0 on failure. The window's clip is then left alone, because narrowing it
    // could not be undone afterwards.
    const int savedDc = open && windowDc ? SaveDC(windowDc) : 0;
    if (savedDc) IntersectClipRect(windowDc, box.left, box.top, box.right, box.bottom);
    if (open) DrawFrameText(&c, this);
    if (savedDc) RestoreDC(windowDc, savedDc);
    if (pushed) device->PopClipPath();
    SetMaskPass(0);
  }
  // Drawn after the clips are undone, since the bar lies partly outside the text's clip box: an
  // upright bar reaches one unit past the right edge.
  if (HasScrollBar() && TotalLines) DrawScrollBar(device, maskPass);
}

// The handles are borrowed: they are not deleted here, nor are the ones they replace, so the
// caller must keep them alive while frames are drawn. Null is allowed. The bar is then painted in
// flat colours and the hatched border is left out.
void SetTextFramePictures(HBITMAP barCells, HBRUSH barGround, HBRUSH hatch) {
  g_barCells = barCells;
  g_barGround = barGround;
  g_hatch = hatch;
}

void ShapeTxtFRAME::DrawScrollBar(DeviceCONTEXT* device, int maskPass) {
  RECT bar, first, second, thumb;
  GetScrollBarRects(&bar, &first, &second, &thumb, nullptr, nullptr);
  // In a mask pass the whole bar is one solid area, so its parts and their states do not matter.
  if (maskPass) {
    device->FillRect(bar.left, bar.top, bar.right, bar.bottom, kRopCopy, 0, 1);
    return;
  }
  // Bits 2 and 4 of Attr choose the second row of cells for the first and the second button, or
  // the darker grey when there are no pictures.
  const int firstRow = (Attr & 2) ? kBar : 0, secondRow = (Attr & 4) ? kBar : 0;
  HDC dc = (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
  HDC cells = dc && g_barCells && g_barGround ? CreateCompatibleDC(dc) : nullptr;
  if (!cells) {
    auto fill = [&](const RECT& r, DWORD colour) {
      device->FillRect(r.left, r.top, r.right, r.bottom, kRopCopy, colour, 1);
    };
    fill(bar, 0xC0C0C0);
    fill(first, firstRow ? 0x808080 : 0xE0E0E0);
    fill(second, secondRow ? 0x808080 : 0xE0E0E0);
    fill(thumb, 0xA0A0A0);
    return;
  }
  // The pictures go where the device puts the bar's logical rectangles.
  POINT at[4] = {{bar.left, bar.top}, {first.left, first.top}, {second.left, second.top}, {thumb.left, thumb.top}};
  device->LPtoDP(at, 4);
  const RECT ground{at[0].x, at[0].y, at[0].x + (bar.right - bar.left), at[0].y + (bar.bottom - bar.top)};
  // The ground's pattern starts afresh at the bar's corner.
  POINT oldOrigin{};
  // The origin must lie between 0 and 7, but % keeps the sign of a negative coordinate. For -3 the
  // remainder is -3, and adding 8 gives 5.
  SetBrushOrgEx(dc, ((ground.left % 8) + 8) % 8, ((ground.top % 8) + 8) % 8, &oldOrigin);
  ::FillRect(dc, &ground, g_barGround);
  SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
  HGDIOBJ old = SelectObject(cells, g_barCells);
  const int arrows = IsVertical() ? 2 * kBar : 0;
  ::BitBlt(dc, at[1].x, at[1].y, kBar, kBar, cells, arrows, firstRow, SRCCOPY);
  ::BitBlt(dc, at[2].x, at[2].y, kBar, kBar, cells, arrows + kBar, secondRow, SRCCOPY);
  ::BitBlt(dc, at[3].x, at[3].y, kBar, kBar, cells, 4 * kBar, 0, SRCCOPY);
  // The strip is taken out before the DC is deleted, because a bitmap can be selected into only
  // one DC at a time and the next drawing selects it again.
  SelectObject(cells, old);
  DeleteDC(cells);
}

void ShapeTxtFRAME::DrawMasked(DeviceCONTEXT* device, int extra) {
  if (!device) return;
  // The text and background colours the device had are its again after the
  // frame has drawn.
  std::uint32_t slots[4];
  std::copy(std::begin(device->colourSlots), std::end(device->colourSlots), slots);
  HDC dc = (device->flags & kDevFlagWindows) ? static_cast<HDC>(device->handle) : nullptr;
  const COLORREF text = dc ? GetTextColor(dc) : 0, back = dc ? GetBkColor(dc) : 0;
  Draw(device, 0, extra);
  device->SetTextColors(slots[0], slots[1], slots[2], slots[3]);
  if (dc) {
    SetTextColor(dc, text);
    SetBkColor(dc, back);
  }
}

// ---- hit testing ----------------------------------------------------------------

int GetHitHotTextId() { return g_hitHotText; }

// Moves a unit that lies inside a group back to before the group's opener and any format codes in
// front of it, so that text is not inserted into the group's middle. Outside a group the unit is
// only clamped to the paragraph, and without a paragraph it comes back unchanged.
int PlaceOfSplitGroup(ParaGRAPH* paragraph, int unit) {
  if (!paragraph || !paragraph->m_pText) return unit;
  WCHAR* text = paragraph->m_pText;
  const int at = std::clamp(unit, 0, static_cast<int>(paragraph->m_nLength));
  const WCHAR* opener = FindGroupOpener(text + at, text);
  if (!opener) return at;
  return static_cast<int>(SkipFormatCodesBack(text + (opener - text), text) - text);
}


// Answers 3 when no position is found, leaving out untouched. Otherwise out is filled with a
// section counted from 0, and the answer tells where the position lies: 1 after a line with a
// forced end, 2 after one ended by a break, hyphen or tab, 0 elsewhere. It finds the closest
// record first, then replays that line's characters to find the unit.
int TextPosFromPoint(LayoutPOS* out, ShapeTxtFRAME* frame, FrameTxtINFO* holder, int x, int y, TarvinDocINFO* info,
                     int) {
  // An id noted by an earlier test names no text under this point.
  g_hitHotText = -1;
  if (!holder) holder = frame ? frame->TextInfo() : nullptr;
  if (!holder) return 3;
  LayoutLINE* run = RunRecords(holder->m_nLayout);
  if (!run) {
    *out = holder->m_Start;
    // The stored start counts sections from 1 and uses 0 for unset, while out counts from 0. Both
    // 0 and 1 therefore become the first section.
    if (out->Section) out->Section -= 1;
    if (out->Continue) {
      // The text starts inside a group that the line before it split.
      ParaGRAPH* paragraph = nullptr;
      if (holder->m_pText)
        if (auto* section = static_cast<ParaSECTION*>(holder->m_pText->m_Sections.GetAt(static_cast<int>(out->Section))))
          paragraph = static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(static_cast<int>(out->Paragraph)));
      out->Unit = static_cast<DWORD>(PlaceOfSplitGroup(paragraph, static_cast<int>(out->Unit)));
      out->Continue = 0;
    }
    return 0;
  }
  const LayoutLINE* end = run + run->Slack;
  const LayoutLINE* best = nullptr;
  const LayoutLINE* bestPara = nullptr;
  const LayoutLINE* para = nullptr;
  int sectionIndex = -1, bestSection = 0;
  long long bestSum = LLONG_MAX, bestSecond = LLONG_MAX;
  bool exact = false;
  for (const LayoutLINE* r = run; r < end && !exact; ++r) {
    if (r->Kind() == LL_SECTION) {
      ++sectionIndex;
      continue;
    }
    if (r->Kind() == LL_PARA) {
      para = r;
      continue;
    }
    int top = r->Box[1], bottom = r->Box[3], x0, x1;
    int inkX0 = 0, inkX1 = 0;
    if (r->Kind() == LL_TEXT) {
      for (const LayoutLINE* q = r - 1; q >= run; --q)
        if (q->Kind() == LL_TEXT) {
          // The gap between two lines is shared. With the upper line ending at 20 and this one
          // starting at 30, both take 25 as their limit, so y = 24 belongs to the upper line and y
          // = 25 to this one. Lines that overlap keep their own edges.
          if (q->Box[3] <= top) top = (q->Box[3] + top) / 2;
          break;
        }
      for (const LayoutLINE* q = r + 1; q < end; ++q)
        if (q->Kind() == LL_TEXT) {
          if (q->Box[1] >= bottom) bottom = (q->Box[1] + bottom) / 2;
          break;
        }
      // A text line takes in points from StartX up to, but not including, Box[0]. Other records
      // use Box[0] and Box[2] instead.
      x0 = r->StartX;
      x1 = r->Box[0];
      GetLineInkSpan(*r, &inkX0, &inkX1);
    } else {
      x0 = r->Box[0];
      x1 = r->Box[2];
      inkX0 = x0;
      inkX1 = x1;
    }
    long long dv = y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
    long long dh = x < x0 ? x0 - x : x >= x1 ? x - x1 + 1 : 0;
    // A point within the line's width but beside its ink is charged to dv. With ink from 10 to 50,
    // x = 55 costs 5, so it is not an exact hit, yet dh stays 0 and the line wins a tie against
    // one whose width misses the point.
    if (!dh) dv += x < inkX0 ? inkX0 - x : x > inkX1 ? x - inkX1 : 0;
    const long long sum = dv + dh, second = dh;
    if (sum < bestSum || (sum == bestSum && second < bestSecond)) {
      bestSum = sum;
      bestSecond = second;
      best = r;
      bestPara = para;
      bestSection = sectionIndex;
      if (!dv && !dh) exact = true;
    }
  }
  // Horizontal text accepts only a point on a record itself, while a vertical frame settles for
  // the nearest one.
  if (!best || (!exact && !frame->IsVertical())) return 3;
  if (!exact && frame && !frame->IsVertical()) return 3;
  auto* paragraph = bestPara ? static_cast<ParaGRAPH*>(bestPara->Node) : nullptr;
  out->Section = static_cast<DWORD>(std::max(0, bestSection));
  out->Paragraph = bestPara ? static_cast<DWORD>(bestPara->Amount) : 0;
  out->Continue = 0;
  if (!paragraph || best->Kind() != LL_TEXT) {
    // In a box record StartX holds a unit of the text, not a coordinate as in a text line.
    out->Unit = best->Kind() == LL_BOX ? static_cast<DWORD>(best->StartX) : 0;
    return 0;
  }
  TypesetSTATUS status;
  status.SetParagraph(paragraph, info ? &info->m_ParaFormats : nullptr, info ? &info->m_TextFormats : nullptr,
                      frame->IsVertical() ? 1 : 0);
  // A line does not repeat the formatting in force where it starts, so the codes from the
  // paragraph's start up to the line are applied again before its characters are measured.
  status.ApplyFormatCodes(paragraph->m_pText,
                          paragraph->m_pText + std::min<int>(best->StartUnit, paragraph->m_nLength));
  // The line ends where the next text line of the same paragraph starts, or at the paragraph's end
  // if there is none.
  int lineEnd = static_cast<int>(paragraph->m_nLength);
  for (const LayoutLINE* q = best + 1; q < end; ++q) {
    if (q->Kind() == LL_TEXT) {
      lineEnd = q->StartUnit;
      break;
    }
    if (q->Kind() == LL_PARA || q->Kind() == LL_SECTION) break;
  }
  int position = PositionFromLineX(*best, status, paragraph, lineEnd, x, &g_hitHotText);
  // The nearest line of a vertical frame gives a caret position; only a
  // point on the line itself is over its hot text.
  if (!exact) g_hitHotText = -1;
  // The two ends of a group that lines split lie inside its text.
  if (((best->Flags & LL_CONTINUES) && position == best->StartUnit) || ((best->Flags & LL_SPLIT) && position == lineEnd))
    position = PlaceOfSplitGroup(paragraph, position);
  out->Unit = static_cast<DWORD>(position);
  const int endKind = best->Flags & LL_END_MASK;
  // The end of a wrapped line is the same unit as the start of the next, so the unit alone cannot
  // tell which line was meant, and the answer does. An empty line, where start and end coincide,
  // answers 0.
  if (position == lineEnd && position != best->StartUnit) {
    if (endKind == LL_END_FORCED) return 1;
    if (endKind == LL_END_BREAK || endKind == LL_END_HYPHEN || endKind == LL_END_TAB) return 2;
  }
  return 0;
}

// Appends the readable text to a buffer from malloc that the caller owns and frees. If realloc
// fails, the answer is 0 and the old buffer and length still hold. The closing 0 is counted in
// *length, so another call would append after it.
int ExtractPlainText(WCHAR** buffer, int* length, const WCHAR* p, const WCHAR* end) {
  // Every unit of the source gives at most two (a line break gives CR LF),
  // and one more ends the text: the buffer is grown once, not at each unit.
  const std::size_t room = static_cast<std::size_t>(*length) + 2 * static_cast<std::size_t>(end > p ? end - p : 0) + 1;
  auto* grown = static_cast<WCHAR*>(std::realloc(*buffer, room * sizeof(WCHAR)));
  if (!grown) return 0;
  *buffer = grown;
  auto append = [&](WCHAR u) {
    if (static_cast<std::size_t>(*length) >= room) return false;
    (*buffer)[(*length)++] = u;
    return true;
  };
  while (p < end) {
    const WCHAR u = *p;
    if (u >= 32) {
      if (!append(u)) return 0;
      ++p;
    } else if (u == TE_LINE_BREAK) {
      if (!append(13) || !append(10)) return 0;
      ++p;
    } else if (u == TE_TEXT_GROUP && end - p > 1 && p[1] == 256) {
      // Such a group has two parts divided by 0xF8F1. The first is skipped and the second copied
      // up to the closing unit. Without the divider the group gives no text.
      const WCHAR* q = p + 1;
      while (q < end && *q != 0xF8F1 && *q != TE_CLOSE) ++q;
      if (q < end && *q == 0xF8F1)
        for (++q; q < end && *q != TE_CLOSE; ++q)
          if (!append(*q)) return 0;
      p = NextElementConst(p, end);
    } else {
      // Any other control element gives no text. It is passed as a whole, since its parameter
      // units may be 32 or more and would otherwise be copied as characters.
      p = NextElementConst(p, end);
    }
  }
  return append(0) ? 1 : 0;
}
