/*
 * Builds, tests and frees the records a title plays from. Node creation clones a title object,
 * works out its drawing and click flags from that clone, then applies the rules of its medium; if
 * a step fails, the half-made node is deleted and null comes back. Page layers load content and
 * reset their key table, and effect lists copy a response and hold one step per action. Records
 * refer to one another by plain pointers, so a play node has to go through EffectLIST::ForgetNode
 * before it is freed, and effect lists leave through RemoveEffect to keep the cursor valid.
 */
#include "player/PlayRecords.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "media/MediaDevice.h"
#include "media/MediaServices.h"
#include "player/MediaNodes.h"
#include "player/MotionTrack.h"
#include "player/PlayView.h"
#include "script/CodeBuffer.h"
#include "shapes/DrawOBJ.h"
#include "shapes/FillRecords.h"
#include "shapes/MediaObjects.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/PathRoutines.h"
#include "title/SettingsScripts.h"

MoveINFO::~MoveINFO() { delete m_pTrack; }

DragINFO::~DragINFO() { delete m_pTrack; }

PlayNODE::PlayNODE() = default;

PlayNODE::~PlayNODE() {
  delete m_pCopy;
  delete m_pMove;
  delete m_pDrag;
  delete m_pCondition;
}

ScriptBASE* PlayNODE::GetObject() const { return m_pCopy ? m_pCopy->GetObject() : nullptr; }

DrawOBJ* PlayNODE::GetDrawObject() const { return m_pCopy ? m_pCopy->GetDrawObject() : nullptr; }

ObjectSCRIPT* PlayNODE::GetObjectScript() const { return m_pCopy ? m_pCopy->GetObjectScript() : nullptr; }

int PlayNODE::GetClassCode() const {
  if (m_pCopy) return m_pCopy->m_nClassCode;
  return m_pTitleNode ? m_pTitleNode->m_nClassCode : 0;
}

bool PlayNODE::MakeCopy(ObjectNODE* titleNode) {
  m_pTitleNode = titleNode;
  // The former copy dies here, so pointers taken from it, such as an MciNODE's m_pSettings, have
  // to be fetched again after this call.
  delete m_pCopy;
  m_pCopy = titleNode ? static_cast<ObjectNODE*>(titleNode->Clone()) : nullptr;
  return m_pCopy != nullptr;
}

MciNODE::MciNODE() = default;

MciNODE::~MciNODE() {
  delete m_pSoundCondition;
  // Without a copy the settings are the node's own temporary sound object.
  if (!m_pCopy) delete m_pSettings;
}

void MciNODE::ResetMedia() {
  m_nState = PS_APPEARING;
  m_nStart = 0;
  m_nMediaKind = MK_NONE;
  m_nMediaHandle = kNoMediaHandle;
  m_nPlayCount = 0;
  m_nHeldFrame = 0;
  m_nPassStart = 0;
  m_nWriteBack = 0;
  m_pFlash = nullptr;
  // Only the paused bit is cleared; MF_CONDITION_HOLDS survives, so a reset does not change the
  // last answer of the sound's condition.
  m_nMediaFlags &= ~MF_FLASH_PAUSED;
  m_rcFrame = RECT{};
}

PlayPAGE::~PlayPAGE() {
  // Content that was already in memory when the layer took the page is left loaded, because the
  // flag is set only by this layer's own load.
  if (m_bContentLoaded && m_pPage) m_pPage->UnloadContent();
  delete m_pSubLayers;
}

PlayPageLIST* PlayPAGE::SubLayers() {
  if (!m_pSubLayers) m_pSubLayers = new PlayPageLIST;
  return m_pSubLayers;
}

namespace {

// The element class of a title file's object array is read from the file,
// so an element is only used as the class its array should hold.
void DropCompiledPrograms(ScriptARRAY* responses) {
  if (!responses) return;
  for (int i = 0; i < responses->GetSize(); ++i)
    if (auto* response = dynamic_cast<FeedbackSCRIPT*>(responses->GetObjectAt(i))) response->FreeCode();
}

}  // namespace

bool PlayPAGE::SetPage(PageNODE* page, int pageState) {
  m_pPage = page;
  m_nPageState = pageState;
  m_aKeys.clear();
  if (!page) return false;
  m_strPath = GetPagePath(page);
  bool ok = true;
  if (!page->IsLoaded()) {
    ok = page->LoadContent() != FALSE;
    // Set even when loading fails, so the destructor calls UnloadContent in that case too.
    m_bContentLoaded = 1;
  }
  if (PageSCRIPT* settings = page->GetPageScript()) {
    DropCompiledPrograms(settings->KeyActions.get());
    DropCompiledPrograms(settings->TimeActions.get());
    DropCompiledPrograms(settings->CommandActions.get());
    if (ScriptARRAY* keys = settings->KeyActions.get()) {
      for (int i = 0; i < keys->GetSize(); ++i) {
        auto* key = dynamic_cast<KeyboardSCRIPT*>(keys->GetObjectAt(i));
        // An element of another class still gets an entry, with key 0, so that index i in m_aKeys
        // stays index i in KeyActions.
        m_aKeys.push_back(KeyCOUNT{key ? key->Key : 0, 0});
      }
    }
  }
  return ok;
}

EffectNODE::~EffectNODE() {
  for (EffectSTEP& step : m_aSteps) {
    delete step.m_pMove;
    delete step.m_pRotation;
  }
  delete m_pEffect;
  delete m_pLink;
}

void EffectNODE::SetResponse(FeedbackSCRIPT* response) {
  // Kept as an identity for IsEffectRunning to compare; the steps work on the copies made below.
  m_pResponse = response;
  delete m_pEffect;
  delete m_pLink;
  m_pEffect = nullptr;
  m_pLink = nullptr;
  // EffectSTEP has no destructor, so its move and rotation must be freed by hand before the vector
  // is cleared.
  for (EffectSTEP& step : m_aSteps) {
    delete step.m_pMove;
    delete step.m_pRotation;
  }
  m_aSteps.clear();
  if (!response) return;
  if (EffectSCRIPT* effect = response->EffectScript.get()) {
    m_pEffect = new EffectSCRIPT;
    m_pEffect->Assign(effect);
    if (ScriptARRAY* actions = m_pEffect->Effects.get()) {
      m_aSteps.resize(actions->GetSize());
      // The steps point into m_pEffect's own array, so they are valid only as long as that copy.
      // An element that is no SimpleEFFECT leaves a null action and keeps the numbering: three
      // elements with a bad second one still give three steps.
      for (int i = 0; i < actions->GetSize(); ++i)
        m_aSteps[i].m_pAction = dynamic_cast<SimpleEFFECT*>(actions->GetObjectAt(i));
    }
  }
  if (LinkSCRIPT* link = response->LinkScript.get()) {
    m_pLink = new LinkSCRIPT;
    m_pLink->Assign(link);
  }
}

void EffectNODE::BindActions() {
  ScriptARRAY* actions = m_pEffect ? m_pEffect->Effects.get() : nullptr;
  const std::size_t count = actions ? static_cast<std::size_t>(actions->GetSize()) : 0;
  if (m_aSteps.size() != count) m_aSteps.resize(count);
  // Steps that already have an action keep it, so only the gaps are filled. Without an effect copy
  // the count is 0 and the loop does nothing.
  for (std::size_t i = 0; i < count; ++i)
    if (!m_aSteps[i].m_pAction)
      m_aSteps[i].m_pAction = dynamic_cast<SimpleEFFECT*>(actions->GetObjectAt(static_cast<int>(i)));
}

void EffectNODE::ForgetNode(const PlayNODE* node) {
  if (!node) return;
  for (EffectSTEP& step : m_aSteps) {
    if (step.m_pTarget == node) {
      step.m_pTarget = nullptr;
      // The count goes to 0 together with the pointer, so the step does not claim a target it no
      // longer has.
      step.m_nTargetCount = 0;
    }
    if (step.m_pRotation && step.m_pRotation->m_pCenter == node) step.m_pRotation->m_pCenter = nullptr;
  }
}

void EffectLIST::RemoveEffect(EffectNODE* node) {
  if (!node) return;
  // Must come before Detach, since the successor is read through the node's own links. If the
  // cursor stood on the last node it becomes null.
  if (m_pCursor == node) m_pCursor = Next(node);
  Detach(node);
}

void EffectLIST::DeleteLayerEffects(const PlayPAGE* layer) {
  EffectNODE* node = GetHeadNode();
  while (node) {
    // Fetched first because the node may be deleted below, and its link with it.
    EffectNODE* next = Next(node);
    if (node->m_pLayer == layer) {
      RemoveEffect(node);
      delete node;
    }
    node = next;
  }
}

void EffectLIST::ForgetNode(const PlayNODE* node) {
  for (EffectNODE* e = GetHeadNode(); e; e = Next(e)) e->ForgetNode(node);
}

int IsEffectRunning(const EffectLIST* list, const FeedbackSCRIPT* response) {
  if (!list || !response) return 0;
  for (EffectNODE* e = list->GetHeadNode(); e; e = EffectLIST::Next(e))
    if (e->m_pResponse == response) return 1;
  return 0;
}

FeedbackSCRIPT* FindObjectResponse(int eventCode, const PlayNODE* node) {
  // A node whose interaction condition last gave 0 answers no event at all, media end events
  // included.
  if (!node || !node->m_nInteractEnabled) return nullptr;
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (!settings) return nullptr;
  const int code = node->GetClassCode();
  // Some slots serve several events, and the class code decides which applies: RBUp holds a
  // button's "on" response but the end response of an animation or video, and LBDown also holds a
  // sound's end response. Drag and drop come from the node's DragINFO, so they find nothing until
  // one is attached.
  switch (eventCode) {
    case EV_LBUTTONDOWN: return settings->LBDown.get();
    case EV_LBUTTONUP: return settings->LBUp.get();
    case EV_LBUTTONDBLCLK: return settings->LBDbClk.get();
    case EV_RBUTTONDOWN: return settings->RBDown.get();
    case EV_CURSOR_ENTER: return settings->CursorEnter.get();
    case EV_CURSOR_LEAVE: return settings->CursorOuter.get();
    case EV_DRAG: return node->m_pDrag ? node->m_pDrag->m_pDragResponse : nullptr;
    case EV_DROP: return node->m_pDrag ? node->m_pDrag->m_pDropResponse : nullptr;
    case EV_BUTTON_ON: return code == CLS_BUTTON_OBJECT ? settings->RBUp.get() : nullptr;
    case EV_BUTTON_OFF: return code == CLS_BUTTON_OBJECT ? settings->RBDbClk.get() : nullptr;
    case EV_ANIM_END:
      return code == CLS_ANIMATION_OBJECT || code == CLS_VIDEO_OBJECT ? settings->RBUp.get() : nullptr;
    case EV_SOUND_END: return code == CLS_SOUND_OBJECT ? settings->LBDown.get() : nullptr;
    default: return nullptr;
  }
}

bool ObjectHasMouseResponses(const ObjectSCRIPT* s, int classCode) {
  if (!s) return false;
  if (s->LBDown || s->LBUp || s->LBDbClk || s->RBDown || s->CursorEnter || s->CursorOuter || s->DragDrop)
    return true;
  // In these two slots only a button keeps switch responses; an animation's RBUp is its end
  // response and must not make the object react to the mouse.
  return classCode == CLS_BUTTON_OBJECT && (s->RBUp || s->RBDbClk);
}

namespace {
ConditionCOMPILER g_conditionCompiler = nullptr;
}

void SetConditionCompiler(ConditionCOMPILER compiler) { g_conditionCompiler = compiler; }

int DrawObjectFillType(DrawOBJ* object) {
  FillSTRUCT* fill = object ? object->GetFill() : nullptr;
  // A fill that paints nothing (a Type or pattern out of the tables) is no
  // fill: the object is hollow there.
  return FillPaints(fill) ? fill->Type : FILL_NONE;
}

bool DrawObjectHasOutline(DrawOBJ* object) {
  return object && (object->GetPenWidth() != 0 || object->GetEnd() != 0);
}

RECT DrawObjectPixelRect(DrawOBJ* object) { return object ? object->GetPixelRect() : RECT{}; }

RECT DrawObjectBoundRect(DrawOBJ* object) { return object ? object->GetBoundRect() : RECT{}; }

namespace {

// Type of a drawing object's fill; 0 (none) without one.
int FillType(ScriptBASE* object) { return DrawObjectFillType(object ? object->AsDrawObject() : nullptr); }

int IntProperty(ScriptBASE* object, const char* name) {
  // Starts at 0 so that a null object reads as 0.
  int value = 0;
  if (object) object->GetInt(name, value);
  return value;
}

// Whether any (all) member of a group passes the test; an empty group has
// no member that passes and all of its members pass.
template <class TEST>
bool AnyMember(ScriptBASE* group, TEST test) {
  ObjectLIST* members = group ? group->GetMemberList() : nullptr;
  for (ObjectNODE* m = members ? members->ObjectAt(0) : nullptr; m; m = static_cast<ObjectNODE*>(m->m_pNext))
    if (test(m->m_nClassCode, m->GetObject())) return true;
  return false;
}

bool IsImageClass(int code) {
  return code == CLS_TEXTFRAME_OBJECT || code == CLS_PICTURE_OBJECT || code == CLS_ANIMATION_OBJECT ||
         code == CLS_BUTTON_OBJECT;
}

}  // namespace

// Decides by class first, then by outline or fill. A group counts as soon as one member does,
// nested groups included through the recursion: a sound grouped with a picture has an image, while
// a group of sounds has none.
bool ObjectHasImage(int code, ScriptBASE* object) {
  switch (code) {
    case CLS_TEXTFRAME_OBJECT:
    case CLS_PICTURE_OBJECT:
    case CLS_ANIMATION_OBJECT:
    case CLS_BUTTON_OBJECT:
    case CLS_FRAME_OBJECT: return true;
    case CLS_SOUND_OBJECT: return false;
    // A video has an image in the page only when it can be overlaid and its image is not hidden;
    // both properties are needed.
    case CLS_VIDEO_OBJECT: return IntProperty(object, "CanOverlay") && !IntProperty(object, "HideImage");
    case CLS_GROUP_OBJECT: return AnyMember(object, ObjectHasImage);
    default: break;
  }
  DrawOBJ* draw = object ? object->AsDrawObject() : nullptr;
  if (!draw) return false;
  return DrawObjectHasOutline(draw) || FillType(object) != FILL_NONE;
}

bool ObjectDrawnStraight(int code, ScriptBASE* object) {
  if (code == CLS_GROUP_OBJECT)
    return !AnyMember(object, [](int c, ScriptBASE* o) { return !ObjectDrawnStraight(c, o); });
  if (code == CLS_LINE_OBJECT || code == CLS_POLYLINE_OBJECT) return true;
  if (IsImageClass(code)) return false;
  const int type = FillType(object);
  // Fill types other than none and solid make the object go through cached bitmaps.
  return type == FILL_NONE || type == FILL_SOLID;
}

bool ObjectIsHollow(int code, ScriptBASE* object) {
  if (code == CLS_SOUND_OBJECT) return true;
  if (code == CLS_GROUP_OBJECT) return !AnyMember(object, [](int c, ScriptBASE* o) { return !ObjectIsHollow(c, o); });
  if (IsImageClass(code)) return false;
  // The outline plays no part: a rectangle with a pen but no fill has an image and is still
  // hollow, so clicks inside it reach the objects below.
  return FillType(object) == FILL_NONE;
}

void SetNodeCapabilities(PlayFRAME* view, PlayNODE* node, int shown) {
  if (!node) return;
  ScriptBASE* object = node->GetObject();
  const int code = node->GetClassCode();
  // Only the bits worked out here are cleared, so a repeated call refreshes them and leaves the
  // others, such as PN_TWINKLE, as they were.
  node->m_nFlags &= ~(PN_NOTHING_TO_DRAW | PN_DRAW_STRAIGHT | PN_HOLLOW | PN_MOUSE);
  if (!ObjectHasImage(code, object))
    node->m_nFlags |= PN_NOTHING_TO_DRAW;
  else if (ObjectDrawnStraight(code, object))
    node->m_nFlags |= PN_DRAW_STRAIGHT;
  if (ObjectIsHollow(code, object)) node->m_nFlags |= PN_HOLLOW;
  if (shown == 1) node->m_nFlags |= PN_SHOWN;
  else if (shown == 0) node->m_nFlags &= ~PN_SHOWN;
  ObjectSCRIPT* settings = node->GetObjectScript();
  if (ObjectHasMouseResponses(settings, code)) node->m_nFlags |= PN_MOUSE;
  // A condition is compiled once per node: a later call keeps the code it finds, but tries again
  // if none was made. The node's destructor frees it.
  if (settings && !settings->InterActCondition.IsEmpty() && g_conditionCompiler && !node->m_pCondition)
    node->m_pCondition = g_conditionCompiler(view, node, settings->InterActCondition);
}

RECT GetNodeUpdateRect(const PlayNODE* node) {
  RECT r{};
  if (!node) return r;
  const bool twinkle = (node->m_nFlags & PN_TWINKLE) != 0;
  // Twinkle marks are painted even around an object without an image, so such a node still needs
  // its rectangle.
  if ((node->m_nFlags & PN_NOTHING_TO_DRAW) && !twinkle) return r;
  DrawOBJ* draw = node->GetDrawObject();
  if (!draw) return r;
  r = DrawObjectBoundRect(draw);
  if (twinkle) {
    // Room for the marks, which reach beyond the object: a box from 100 to 200 is repainted from
    // 75 to 225.
    r.left -= 25;
    r.top -= 25;
    r.right += 25;
    r.bottom += 25;
  }
  return r;
}

DragINFO* MakeDragInfo(PlayNODE* node) {
  ObjectSCRIPT* settings = node ? node->GetObjectScript() : nullptr;
  DragAndDROP* drag = settings ? settings->DragDrop.get() : nullptr;
  if (!drag) return nullptr;
  auto* info = new DragINFO;
  info->m_pNode = node;
  // Both responses belong to the node's copy, so the record must not be used after MakeCopy
  // replaces that copy.
  info->m_pDragResponse = drag->DragFeedback.get();
  info->m_pDropResponse = drag->DropFeedback.get();
  if (DrawOBJ* draw = node->GetDrawObject()) {
    const RECT box = DrawObjectPixelRect(draw);
    // The subtraction is done in 64 bits because the difference of two LONGs may overflow. A box
    // from 40 to 101 gives a half width of 30.
    info->m_nHalfWidth = static_cast<int>(std::llabs(static_cast<long long>(box.right) - box.left) / 2);
    info->m_nHalfHeight = static_cast<int>(std::llabs(static_cast<long long>(box.bottom) - box.top) / 2);
  }
  SimpleMOVE* range = drag->MoveRange.get();
  info->m_nRangeMode = drag->RangeMode;
  if (info->m_nRangeMode == 1) {
    // The range is the path's first four numbers: x, y, width, height.
    if (range && range->Path && range->Path->GetSize() >= 4) {
      const long long x = static_cast<int>(range->Path->GetAt(0)), y = static_cast<int>(range->Path->GetAt(1));
      const long long x2 = x + static_cast<int>(range->Path->GetAt(2));
      const long long y2 = y + static_cast<int>(range->Path->GetAt(3));
      auto clamp = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
      // A negative width or height turns the range round: the path 100, 50, -40, 30 gives left 60,
      // top 50, right 100, bottom 80. Sums past the int range are held at its ends.
      info->m_rcRange = {clamp(std::min(x, x2)), clamp(std::min(y, y2)), clamp(std::max(x, x2)),
                         clamp(std::max(y, y2))};
    } else {
      // With fewer than four numbers there is no rectangle to keep to, so the object drags freely.
      info->m_nRangeMode = 0;
    }
  } else if (info->m_nRangeMode == 2) {
    int x = 0, y = 0;
    // The track is built from the path's first point; a path without one falls back to free
    // dragging as well.
    if (range && range->GetPathPoint(0, x, y))
      info->m_pTrack = BuildMovingTrack(range, x, y, TRACK_FIRST_AT);
    else
      info->m_nRangeMode = 0;
  }
  return info;
}

namespace {

MciNODE* NewMediaNode(PlayFRAME* view, ObjectNODE* titleNode, int shown) {
  if (!titleNode) return nullptr;
  auto* node = new MciNODE;
  if (!node) return nullptr;
  if (!node->MakeCopy(titleNode)) {
    delete node;
    return nullptr;
  }
  // Borrowed from the copy, which owns it; the destructor sees m_pCopy set and leaves the settings
  // alone. The capabilities come after MakeCopy because they are read from the clone.
  node->m_pSettings = node->GetObject();
  SetNodeCapabilities(view, node, shown);
  return node;
}

}  // namespace

MciNODE* PlayFRAME::CreateAnimNode(ObjectNODE* titleNode, int shown) {
  MciNODE* node = NewMediaNode(this, titleNode, shown);
  if (!node) return nullptr;
  CString file;
  if (node->m_pSettings) node->m_pSettings->GetString("FileName", file);
  node->m_nMediaKind = GetAnimKind(GetFileExt(file));
  // A negative kind means the file's extension is no animation kind that can be played, so no node
  // is made.
  if (node->m_nMediaKind < 0) {
    delete node;
    return nullptr;
  }
  // The node shows the frame it starts at until its medium plays.
  int startFrame = 0;
  if (node->m_pSettings) node->m_pSettings->GetInt("StartFrame", startFrame);
  if (!LoadAnimFirstFrame(node, m_pDoc, startFrame)) {
    delete node;
    return nullptr;
  }
  return node;
}

MciNODE* PlayFRAME::CreateVideoNode(ObjectNODE* titleNode, int shown) {
  MciNODE* node = NewMediaNode(this, titleNode, shown);
  if (!node) return nullptr;
  // A video node never shows the first-frame picture its copy may share.
  if (auto* video = dynamic_cast<ObjectANIMATE*>(node->m_pSettings)) video->ReleaseFirstFrame(m_pDoc);
  // Written to the private copy, so the title keeps its own setting. The read below then finds 0
  // and gives the video a window of its own.
  if (!StreamingMediaPresent && node->m_pSettings) node->m_pSettings->SetInt("CanOverlay", 0);
  int canOverlay = 0;
  if (node->m_pSettings) node->m_pSettings->GetInt("CanOverlay", canOverlay);
  if (!canOverlay) node->m_bWindowed = 1;
  return node;
}

MciNODE* PlayFRAME::CreateFlashNode(ObjectNODE* titleNode, int shown) {
  MciNODE* node = NewMediaNode(this, titleNode, shown);
  if (node) node->m_bWindowed = 1;
  return node;
}
