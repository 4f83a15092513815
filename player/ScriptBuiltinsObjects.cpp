// Object built-ins: objects of the current page found by number or name,
// their properties read and written by name, their centres moved, the text
// of text frames changed, searched and read, and the nodes of polylines and
// polygons edited. Every change lands on the play node's own copy of the
// object, the one the play window draws.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/AnimMedia.h"
#include "platform/gdi/Rect.h"
#include "platform/user/User.h"
#include "player/MediaNodes.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "script/builtins/BuiltinHandlers.h"
#include "shapes/DrawOBJ.h"
#include "shapes/LineShapes.h"
#include "text/ExtMBCS.h"
#include "text/formats/ParaText.h"
#include "text/formula/Formula.h"
#include "text/layout/TextFrame.h"
#include "title/PageTree.h"

namespace {

#define NO_RUNNER (void)runner
#define NO_STATUS (void)status

// The longest formula a script may put into a text.
constexpr int kMaxFormulaUnits = 10240;
// The placement word of a formula that sits in the line.
constexpr WORD kInlineFormula = 32;

PlayNODE* Target(void** args, int objectArg) { return FindScriptObject(args[objectArg], TYPE_ANY, 1); }

// ---- work
// Changing an object is script work as the text built-ins count theirs, in
// bytes moved: the nodes of a polyline walked and moved (its arrays moved
// behind the node edited, its bounds found again when an edit could not
// keep them), the units of a paragraph moved and the whole text of a frame
// laid out again, the pixels of images rebuilt and of areas repainted. A condition or a program that changes objects in
// a loop is then stopped at its bound as one of plain statements is, and a
// change that is long in itself asks whether to stop between its pieces.
constexpr std::size_t kBytesPerNodeWalk = 32;
// A character laid out (measured, placed, its line broken) takes about the
// time of a statement.
constexpr std::size_t kBytesPerLaidOutUnit = kScriptBytesPerStep;
constexpr std::size_t kBytesPerMovedUnit = sizeof(WCHAR);
constexpr std::size_t kBytesPerLookedAtUnit = 8;
constexpr std::size_t kBytesPerPixel = 4;

// The bytes of the pixels of r within the play window.
std::size_t PixelBytes(const RECT& r) {
  PlayFRAME* view = TheScriptRunState().window;
  if (!view) return 0;
  RECT client{}, inside{};
  view->GetClientRect(&client);
  if (!IntersectRect(&inside, &client, &r)) return 0;
  return static_cast<std::size_t>(inside.right - inside.left) * static_cast<std::size_t>(inside.bottom - inside.top) *
         kBytesPerPixel;
}

// The units of a frame's whole text, which a new layout goes through.
std::size_t FrameTextUnits(ShapeTxtFRAME* frame);
// The bytes of a walk along every node of a polyline's or polygon's
// outline (0 for other objects).
std::size_t OutlineWalkBytes(PlayNODE* node);
// The bytes of the walk that finds a polyline's or polygon's bounds (0 when
// a node edit kept them, or for other objects).
std::size_t BoundsWalkBytes(PlayNODE* node);

// The node's images made again; answers the bytes of their pixels and of a
// text frame's layout, counted once the change is painted or collected.
std::size_t RebuildImages(PlayNODE* node) {
  PlayFRAME* view = TheScriptRunState().window;
  if (!view) return 0;
  view->LoadNodeImages(node, 0);
  std::size_t bytes = 0;
  if (ObjectHasImage(node->GetClassCode(), node->GetObject()))
    bytes += BoundsWalkBytes(node) + PixelBytes(GetNodeUpdateRect(node));
  // An outline is drawn again node by node.
  bytes += OutlineWalkBytes(node);
  if (auto* frame = dynamic_cast<ShapeTxtFRAME*>(node->GetDrawObject()))
    bytes += FrameTextUnits(frame) * kBytesPerLaidOutUnit;
  return bytes;
}

// The area a change touches: the node's update rectangle before the change
// united with the one after it (or the one after it alone), painted at once
// or collected for UpdateChange. Each rectangle of a polyline or polygon is
// found by a walk of its nodes unless a node edit kept its bounds: the walk
// is counted as it is taken, so that a change the object then refuses (a
// property it has not) is work too.
class ChangeAREA {
 public:
  explicit ChangeAREA(PlayNODE* node, bool before = true) : m_pNode(node) {
    if (!before) return;
    ScriptWorkPiece(BoundsWalkBytes(node));
    m_rcBefore = GetNodeUpdateRect(node);
  }
  void Finish(int repaint) const {
    const std::size_t walked = BoundsWalkBytes(m_pNode);
    RECT after = GetNodeUpdateRect(m_pNode);
    RECT area{};
    UnionRect(&area, &m_rcBefore, &after);
    ScriptRunSTATE& s = TheScriptRunState();
    if (repaint) {
      ScriptWorkPiece(walked + RepaintForScript(s.window, area));
      return;
    }
    RECT dirty{};
    UnionRect(&dirty, &s.dirty, &area);
    s.dirty = dirty;
    ScriptWorkPiece(walked);
  }

 private:
  PlayNODE* m_pNode;
  RECT m_rcBefore{0, 0, 0, 0};
};

// ---- text frames

ShapeTxtFRAME* TextFrameOf(PlayNODE* node) {
  if (!node || node->GetClassCode() != CLS_TEXTFRAME_OBJECT) return nullptr;
  return dynamic_cast<ShapeTxtFRAME*>(node->GetDrawObject());
}

ParaSECTION* FirstSection(ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame ? frame->TextInfo() : nullptr;
  return holder && holder->m_pText ? holder->m_pText->m_Sections.GetHeadNode() : nullptr;
}

std::size_t FrameTextUnits(ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame ? frame->TextInfo() : nullptr;
  if (!holder || !holder->m_pText) return 0;
  std::size_t units = 0;
  for (ParaSECTION* s = holder->m_pText->m_Sections.GetHeadNode(); s; s = ParaSectionLIST::Next(s))
    for (ParaGRAPH* p = s->m_Paragraphs.GetHeadNode(); p; p = ParaGraphLIST::Next(p)) units += p->m_nLength + 1;
  return units;
}

ParaGRAPH* NewEmptyParagraph() {
  auto* p = NewNode<ParaGRAPH>();
  p->m_nFormatId = 1;
  p->SetContent(nullptr, 0, nullptr, 0);
  return p;
}

// Gives a frame without text one section holding one empty paragraph.
ParaSECTION* PrepareFrameText(ShapeTxtFRAME* frame) {
  FrameTxtINFO* holder = frame->GetTextInfo(0);
  if (!holder->m_pText) {
    holder->m_pText = NewNode<StringINFO>();
    holder->m_pText->m_pOwner = frame;
  }
  ParaSECTION* section = holder->m_pText->m_Sections.GetHeadNode();
  if (!section) {
    section = NewNode<ParaSECTION>();
    section->m_Paragraphs.Append(NewEmptyParagraph());
    holder->m_pText->m_Sections.Append(section);
  }
  return section;
}

// Paragraph n (1-based) of the section to be changed: a number beyond the
// last appends one new empty paragraph.
ParaGRAPH* TargetParagraph(ParaSECTION* section, int n) {
  if (n > section->m_Paragraphs.GetCount()) {
    ParaGRAPH* p = NewEmptyParagraph();
    section->m_Paragraphs.Append(p);
    return p;
  }
  return static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(n - 1));
}

// Paragraph n (1-based) of section 0, or null.
ParaGRAPH* ExistingParagraph(ShapeTxtFRAME* frame, int n) {
  ParaSECTION* section = FirstSection(frame);
  if (!section || n < 1 || n > section->m_Paragraphs.GetCount()) return nullptr;
  return static_cast<ParaGRAPH*>(section->m_Paragraphs.GetAt(n - 1));
}

// ParaGRAPH::ReplaceText, the units it moves counted.
void Replace(ParaGRAPH* p, int at, int count, const WCHAR* units, int length) {
  p->ReplaceText(at, count, units, length);
  ScriptWorkPiece((static_cast<std::size_t>(p->m_nLength) + static_cast<std::size_t>(length)) * kBytesPerMovedUnit);
}

bool IsFormatSwitch(WCHAR u) { return u >= TE_FMT_BYTE && u <= TE_FMT_COLOR; }

// Offset of the next character element at or after offset at (format
// switches stepped over); the paragraph's length when none is left.
int NextCharacter(const ParaGRAPH* p, int at) {
  const int length = static_cast<int>(p->m_nLength);
  while (at < length && IsFormatSwitch(p->m_pText[at])) at += ElementLength(p->m_pText + at, p->TextEnd());
  return at < length ? at : length;
}

int ElementAt(const ParaGRAPH* p, int at) { return ElementLength(p->m_pText + at, p->TextEnd()); }

// A script text as paragraph units: control bytes become spaces, except a
// CR and the LF of a CR LF pair; a CR LF becomes a space and a line break,
// any other CR a line break.
std::vector<WCHAR> ScriptTextUnits(const char* text) {
  std::string bytes(text ? text : "");
  // Copied, converted and copied again.
  ScriptWorkPiece(bytes.size() * 3);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 13 || c >= 32) continue;
    if (c == 10 && i > 0 && bytes[i - 1] == 13) continue;
    bytes[i] = ' ';
  }
  std::vector<WCHAR> wide(bytes.size() + 1, 0);
  MultiByteToText(wide.data(), bytes.c_str(), static_cast<int>(wide.size()));
  std::vector<WCHAR> out;
  for (std::size_t i = 0; i < wide.size() && wide[i]; ++i) {
    if (wide[i] == 13 && i + 1 < wide.size() && wide[i + 1] == 10) {
      out.push_back(' ');
      out.push_back(TE_LINE_BREAK);
      ++i;
    } else {
      out.push_back(wide[i] == 13 ? static_cast<WCHAR>(TE_LINE_BREAK) : wide[i]);
    }
  }
  return out;
}

// The field of a formula that sits in the line, its three cached extents
// 0 so that the next layout measures it.
std::vector<WCHAR> FormulaField(const char* formula) {
  std::vector<WCHAR> source(kMaxFormulaUnits + 1, 0);
  MultiByteToText(source.data(), formula ? formula : "", static_cast<int>(source.size()));
  TechObjINFO info;
  info.Kind = kInlineFormula;
  std::vector<WCHAR> field;
  if (!info.SetText(source.data(), -1)) return field;
  field.resize(std::char_traits<WCHAR>::length(source.data()) + 11);
  field.resize(static_cast<std::size_t>(MakeFormulaField(field.data(), info)));
  return field;
}

// Replaces characters start.. (1-based) of the paragraph, count of them, by
// the units one for one; extra characters go, extra units are inserted
// where the walk stopped.
void ReplaceCharacters(ParaGRAPH* p, int start, int count, const std::vector<WCHAR>& units) {
  const int L = static_cast<int>(units.size());
  if (p->m_nLength == 0) {
    Replace(p, 0, 0, units.data(), L);
    return;
  }
  int at = NextCharacter(p, 0);
  int used = 0;
  for (int i = 0; at < static_cast<int>(p->m_nLength) && i - (start - 1) < count; ++i) {
    if (i >= start - 1) {
      const int k = i - (start - 1);
      if (k < L) {
        Replace(p, at, ElementAt(p, at), &units[static_cast<std::size_t>(k)], 1);
        used = k + 1;
        ++at;
      } else {
        Replace(p, at, ElementAt(p, at), nullptr, 0);
      }
    } else {
      at += ElementAt(p, at);
    }
    at = NextCharacter(p, at);
  }
  if (used < L) Replace(p, at, 0, units.data() + used, L - used);
}

// Puts the field in front of character start (behind the switches before
// it), then deletes up to count characters after it.
void InsertField(ParaGRAPH* p, int start, int count, const std::vector<WCHAR>& field) {
  const int n = static_cast<int>(field.size());
  if (p->m_nLength == 0) {
    Replace(p, 0, 0, field.data(), n);
    return;
  }
  int at = NextCharacter(p, 0);
  for (int i = 1; i < start && at < static_cast<int>(p->m_nLength); ++i) at = NextCharacter(p, at + ElementAt(p, at));
  Replace(p, at, 0, field.data(), n);
  at += n;
  for (int k = 0; k < count; ++k) {
    at = NextCharacter(p, at);
    if (at >= static_cast<int>(p->m_nLength)) break;
    Replace(p, at, ElementAt(p, at), nullptr, 0);
  }
}

// The end of a text change: an emptied paragraph leaves its section and
// the layout is dropped; then the node's images are rebuilt and the frame
// repainted.
void EndTextChange(ShapeTxtFRAME* frame, ParaSECTION* section, ParaGRAPH* p) {
  if (p->m_nLength == 0) {
    section->m_Paragraphs.Detach(p);
    delete p;
  }
  frame->DropLayout();
}

void FinishTextChange(PlayNODE* node, ShapeTxtFRAME* frame, ParaSECTION* section, ParaGRAPH* p, int repaint) {
  EndTextChange(frame, section, p);
  ChangeAREA area(node, false);
  const std::size_t bytes = RebuildImages(node);
  area.Finish(repaint);
  ScriptWorkPiece(bytes);
}

// The 1-based character number of the element at offset at.
int CharacterNumber(const ParaGRAPH* p, int at) {
  int n = 1;
  for (int q = NextCharacter(p, 0); q < at; q = NextCharacter(p, q + ElementAt(p, q))) ++n;
  return n;
}

// ---- polylines and polygons

ShapePolyLINE* PolyOf(PlayNODE* node) {
  if (!node) return nullptr;
  const int code = node->GetClassCode();
  if (code != CLS_POLYLINE_OBJECT && code != CLS_SHAPEPOLYGON) return nullptr;
  auto* poly = dynamic_cast<ShapePolyLINE*>(node->GetDrawObject());
  return poly && poly->Path ? poly : nullptr;
}

int NodeCountOf(const ShapePolyLINE* poly) { return poly->Path->GetSize() / 2; }

std::size_t OutlineWalkBytes(PlayNODE* node) {
  const ShapePolyLINE* poly = PolyOf(node);
  return poly ? static_cast<std::size_t>(NodeCountOf(poly)) * kBytesPerNodeWalk : 0;
}

std::size_t BoundsWalkBytes(PlayNODE* node) {
  const ShapePolyLINE* poly = PolyOf(node);
  return poly && !poly->BoundsKept() ? OutlineWalkBytes(node) : 0;
}

// After a node edit: the images are made again unless the node draws
// straight into the page, and the area is repainted or collected.
VALUE* FinishPolyEdit(PlayNODE* node, const ChangeAREA& area, int repaint, std::size_t bytes) {
  if (!(node->m_nFlags & PN_DRAW_STRAIGHT)) bytes += RebuildImages(node);
  area.Finish(repaint);
  ScriptWorkPiece(bytes);
  return NewIntValue(1);
}

// ---- handlers

QZ_BUILTIN(ObjectNo) {
  NO_RUNNER;
  NO_STATUS;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.layer || !s.layer->m_pPage) return NewIntValue(0);
  LayoutOBJECT* object = s.layer->m_pPage->FindChildByName(ArgText(args, 0));
  return NewIntValue(object ? s.layer->m_pPage->IndexOfChild(object) + 1 : 0);
}

QZ_BUILTIN(SetProp) {
  NO_RUNNER;
  NO_STATUS;
  PlayNODE* node = Target(args, 0);
  ScriptBASE* object = node ? node->GetObject() : nullptr;
  const VarVALUE* value = ArgVar(args, 2);
  if (!object || !value || !value->elems) return NewIntValue(0);
  const char* name = ArgText(args, 1);
  ChangeAREA area(node);
  const VALUE& v = value->elems[0];
  int answer = 0;
  if (IsIntType(value->type))
    answer = object->SetInt(name, v.i);
  else if (IsDoubleType(value->type))
    answer = object->SetFloat(name, v.d);
  else if (value->type == TYPE_STRING)
    answer = object->SetString(name, v.s ? v.s : "");
  else if (value->type == TYPE_FIXSTR)
    answer = object->SetString(name, FixText(v.f));
  if (answer == 1) {
    const std::size_t bytes = RebuildImages(node);
    area.Finish(ArgInt(args, 3));
    ScriptWorkPiece(bytes);
  }
  return NewIntValue(answer);
}

QZ_BUILTIN(GetProp) {
  NO_RUNNER;
  NO_STATUS;
  PlayNODE* node = Target(args, 0);
  ScriptBASE* object = node ? node->GetObject() : nullptr;
  VarVALUE* var = ArgVar(args, 2);
  if (!object || !var || !var->elems) return NewIntValue(0);
  const char* name = ArgText(args, 1);
  if (IsIntType(var->type)) {
    int n = 0;
    if (!object->GetInt(name, n)) return NewIntValue(0);
    var->elems[0].i = n;
    return NewIntValue(1);
  }
  if (IsDoubleType(var->type)) {
    double d = 0;
    if (!object->GetFloat(name, d)) return NewIntValue(0);
    var->elems[0].d = d;
    return NewIntValue(1);
  }
  if (IsTextType(var->type)) {
    CString text;
    if (!object->GetString(name, text)) return NewIntValue(0);
    return NewIntValue(StoreTextInVar(var, text, std::strlen(text)));
  }
  return NewIntValue(0);
}

QZ_BUILTIN(GetCenterPos) {
  NO_RUNNER;
  PlayNODE* node = Target(args, 0);
  DrawOBJ* object = node ? node->GetDrawObject() : nullptr;
  if (!object) return NewIntValue(0);
  const RECT box = object->GetPixelRect();
  ScriptWorkPiece(BoundsWalkBytes(node));
  const std::int32_t centre[2] = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  return NewIntValue(StoreOutputInts(args, 1, centre, 2, status));
}

QZ_BUILTIN(SetCenterPos) {
  NO_RUNNER;
  NO_STATUS;
  PlayNODE* node = Target(args, 0);
  DrawOBJ* object = node ? node->GetDrawObject() : nullptr;
  if (!object) return NewIntValue(0);
  // Besides the area's walks, the bounds are found for the centre and every
  // node is moved.
  ChangeAREA area(node);
  std::size_t bytes = BoundsWalkBytes(node);
  const RECT box = object->GetPixelRect();
  const std::int64_t dx = static_cast<std::int64_t>(ArgInt(args, 1)) - (box.left + box.right) / 2;
  const std::int64_t dy = static_cast<std::int64_t>(ArgInt(args, 2)) - (box.top + box.bottom) / 2;
  object->Offset(static_cast<std::int32_t>(dx * 8), static_cast<std::int32_t>(dy * 8));
  bytes += OutlineWalkBytes(node);
  ScriptWorkPiece(bytes);
  auto* media = AsMedia(node);
  if (node->GetClassCode() == CLS_VIDEO_OBJECT && IsWindowedAnimation(node->m_pTitleNode)) {
    // A video in a window of its own is not part of the page: its window
    // follows the object.
    if (media && media->m_nMediaHandle != kNoMediaHandle) {
      const RECT moved = object->GetPixelRect();
      try {
        SetAnimWindowPos(media->m_nMediaHandle, media->m_nMediaKind, nullptr, &moved, SWP_NOZORDER);
      } catch (const MciEXPECTION&) {
      }
    }
    return NewIntValue(1);
  }
  area.Finish(ArgInt(args, 3));
  return NewIntValue(1);
}

// A change of the characters of a text frame's paragraph: a frame without
// text gets one, a paragraph beyond the last is appended.
VALUE* ChangeParagraph(void** args, void (*edit)(ParaGRAPH*, int start, int count, const char* text)) {
  PlayNODE* node = Target(args, 0);
  ShapeTxtFRAME* frame = TextFrameOf(node);
  const std::int32_t paragraph = ArgInt(args, 1), start = ArgInt(args, 2);
  if (!frame || paragraph < 1 || start < 1) return NewIntValue(0);
  ParaSECTION* section = PrepareFrameText(frame);
  ParaGRAPH* p = TargetParagraph(section, paragraph);
  const int repaint = ArgInt(args, 5);
  try {
    edit(p, start, ArgInt(args, 3), ArgText(args, 4));
  } catch (const ScriptSTOPPED&) {
    // Stopped part way: the frame shows the edits made so far.
    FinishTextChange(node, frame, section, p, repaint);
    throw;
  }
  FinishTextChange(node, frame, section, p, repaint);
  return NewIntValue(1);
}

QZ_BUILTIN(ChangeText) {
  NO_RUNNER;
  NO_STATUS;
  return ChangeParagraph(args, [](ParaGRAPH* p, int start, int count, const char* text) {
    ReplaceCharacters(p, start, count, ScriptTextUnits(text));
  });
}

QZ_BUILTIN(ChangeTextByFormu) {
  NO_RUNNER;
  NO_STATUS;
  return ChangeParagraph(args, [](ParaGRAPH* p, int start, int count, const char* formula) {
    InsertField(p, start, count, FormulaField(formula));
  });
}

QZ_BUILTIN(SearchText) {
  NO_RUNNER;
  NO_STATUS;
  auto* paraOut = static_cast<VALUE*>(args[1]);
  auto* startOut = static_cast<VALUE*>(args[2]);
  const std::int32_t paragraph = paraOut->i, start = startOut->i;
  paraOut->i = 0;
  startOut->i = 0;
  ShapeTxtFRAME* frame = TextFrameOf(Target(args, 0));
  ParaGRAPH* p = ExistingParagraph(frame, paragraph);
  if (!p || start < 1 || start - 1 >= static_cast<std::int32_t>(p->m_nLength)) return NewIntValue(0);
  std::vector<WCHAR> wanted(std::strlen(ArgText(args, 3)) + 1, 0);
  MultiByteToText(wanted.data(), ArgText(args, 3), static_cast<int>(wanted.size()));
  const std::size_t P = std::char_traits<WCHAR>::length(wanted.data());
  int number = paragraph;
  // Each unit looked at (the element stepped over, the switches before the
  // next one skipped, the unit compared) is work, counted a piece at a time:
  // a candidate alone weighs less than a statement.
  std::size_t looked = 0;
  for (; p; p = ParaGraphLIST::Next(p), ++number) {
    int at = NextCharacter(p, 0);
    // The first paragraph is searched from character start on.
    for (int i = 1; number == paragraph && i < start && at < static_cast<int>(p->m_nLength); ++i)
      at = NextCharacter(p, at + ElementAt(p, at));
    for (; at < static_cast<int>(p->m_nLength); at = NextCharacter(p, at + ElementAt(p, at))) {
      std::size_t k = 0;
      for (int q = at; k < P && q < static_cast<int>(p->m_nLength) && p->m_pText[q] == wanted[k];
           q = NextCharacter(p, q + ElementAt(p, q)))
        ++k;
      looked += (k + 1) * kBytesPerLookedAtUnit;
      if (looked >= kScriptPieceBytes) {
        ScriptWorkPiece(looked);
        looked = 0;
      }
      if (k == P) {
        ScriptWorkPiece(looked);
        paraOut->i = number;
        startOut->i = CharacterNumber(p, at);
        return NewIntValue(1);
      }
    }
  }
  ScriptWorkPiece(looked);
  return NewIntValue(0);
}

QZ_BUILTIN(GetParaText) {
  NO_RUNNER;
  NO_STATUS;
  ParaGRAPH* p = ExistingParagraph(TextFrameOf(Target(args, 0)), ArgInt(args, 1));
  if (!p || p->m_nLength == 0) return NewStringValue("");
  WCHAR* units = nullptr;
  int length = 0;
  VALUE* result = nullptr;
  // Gone through, then converted.
  ScriptWorkPiece(static_cast<std::size_t>(p->m_nLength) * 2 * kBytesPerMovedUnit);
  if (ExtractPlainText(&units, &length, p->m_pText, p->TextEnd())) {
    std::vector<char> bytes(static_cast<std::size_t>(length) * 2 + 1, 0);
    TextToMultiByte(bytes.data(), units, static_cast<int>(bytes.size()));
    result = NewStringValue(bytes.data());
  }
  std::free(units);
  return result ? result : NewStringValue("");
}

QZ_BUILTIN(UpdateChange) {
  NO_RUNNER;
  (void)args;
  NO_STATUS;
  ScriptRunSTATE& s = TheScriptRunState();
  const RECT dirty = s.dirty;
  s.dirty = RECT{0, 0, 0, 0};
  ScriptWorkPiece(RepaintForScript(s.window, dirty));
  return NewIntValue(0);
}

QZ_BUILTIN(PolyNodeCount) {
  NO_RUNNER;
  NO_STATUS;
  ShapePolyLINE* poly = PolyOf(Target(args, 0));
  return NewIntValue(poly ? poly->Path->GetSize() : 0);
}

QZ_BUILTIN(GetPolyNode) {
  NO_RUNNER;
  ShapePolyLINE* poly = PolyOf(Target(args, 0));
  const std::int32_t n = ArgInt(args, 1);
  if (!poly || n < 1 || n > NodeCountOf(poly)) return NewIntValue(0);
  const CDWordArray& path = *poly->Path.get();
  const CDWordArray* flags = poly->CurveFlag.get();
  const std::int32_t out[3] = {static_cast<std::int32_t>(path[2 * n - 2]) >> 3,
                               static_cast<std::int32_t>(path[2 * n - 1]) >> 3,
                               flags && n <= flags->GetSize() ? static_cast<std::int32_t>((*flags)[n - 1]) : 0};
  return NewIntValue(StoreOutputInts(args, 2, out, 3, status));
}

// A node edit of a polyline or polygon: node n (argument 1) is valid from
// 1 to limit x N; the edit changes the node (0-based) and answers the nodes
// it went through or moved, then the node is redrawn and repainted as
// argument repaintArg asks.
template <class EDIT>
VALUE* EditPolyNode(void** args, int limit, int repaintArg, EDIT edit) {
  PlayNODE* node = Target(args, 0);
  ShapePolyLINE* poly = PolyOf(node);
  const std::int32_t n = ArgInt(args, 1);
  if (!poly || n < 1 || n > limit * NodeCountOf(poly)) return NewIntValue(0);
  // The edit keeps the bounds for the area after it.
  ChangeAREA area(node);
  const auto nodes = static_cast<std::size_t>(edit(*poly, n - 1));
  return FinishPolyEdit(node, area, ArgInt(args, repaintArg), nodes * kBytesPerNodeWalk);
}

// Node coordinates are stored in 1/8 pixel.
POINT StoredNode(void** args, int xArg) {
  return POINT{static_cast<LONG>(static_cast<DWORD>(ArgInt(args, xArg)) * 8),
               static_cast<LONG>(static_cast<DWORD>(ArgInt(args, xArg + 1)) * 8)};
}

QZ_BUILTIN(SetPolyNode) {
  NO_RUNNER;
  NO_STATUS;
  return EditPolyNode(args, 1, 5, [args](ShapePolyLINE& poly, int i) {
    return poly.SetVertex(i, StoredNode(args, 2), ArgInt(args, 4) != 0);
  });
}

QZ_BUILTIN(DeletePolyNode) {
  NO_RUNNER;
  NO_STATUS;
  return EditPolyNode(args, 1, 2, [](ShapePolyLINE& poly, int i) { return poly.RemoveVertex(i); });
}

QZ_BUILTIN(InsertPolyNode) {
  NO_RUNNER;
  NO_STATUS;
  // Nodes beyond the last are reached through nodes at (0, 0).
  return EditPolyNode(args, 2, 5, [args](ShapePolyLINE& poly, int i) {
    return poly.InsertVertex(i, StoredNode(args, 2), ArgInt(args, 4) != 0);
  });
}

}  // namespace

std::size_t RepaintForScript(PlayFRAME* view, const RECT& area) {
  if (!view) return 0;
  const std::uint64_t before = view->m_nOutlineNodesPainted;
  view->RepaintRect(area);
  return PixelBytes(area) + static_cast<std::size_t>(view->m_nOutlineNodesPainted - before) * kBytesPerNodeWalk;
}

int StoreOutputInts(void** args, int first, const std::int32_t* values, int count, int* status) {
  for (int k = 0; k < count; ++k) {
    if (!StoreIntInVar(ArgVar(args, first + k), values[k])) {
      *status = BST_BAD_OUTPUT;
      return 0;
    }
  }
  return 1;
}

void InstallObjectBuiltins() {
  const struct {
    const char* name;
    BuiltinHANDLER handler;
  } kRows[] = {{"ObjectNo", &BiObjectNo},           {"SetProp", &BiSetProp},
               {"GetProp", &BiGetProp},             {"GetCenterPos", &BiGetCenterPos},
               {"SetCenterPos", &BiSetCenterPos},   {"ChangeText", &BiChangeText},
               {"ChangeTextByFormu", &BiChangeTextByFormu}, {"SearchText", &BiSearchText},
               {"GetParaText", &BiGetParaText},     {"UpdateChange", &BiUpdateChange},
               {"PolyNodeCount", &BiPolyNodeCount}, {"GetPolyNode", &BiGetPolyNode},
               {"SetPolyNode", &BiSetPolyNode},     {"DeletePolyNode", &BiDeletePolyNode},
               {"InsertPolyNode", &BiInsertPolyNode}};
  for (const auto& r : kRows) SetBuiltinHandler(FindBuiltinRow(r.name), r.handler);
}
