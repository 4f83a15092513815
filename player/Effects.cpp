// Responses and their effect lists: the order of a response's program and
// effect list, the actions of an effect list begun and advanced tick by
// tick, one list per tick in turn, conditions, and the moves of enter, exit,
// hold and move settings.
#include "player/Effects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "media/MediaServices.h"
#include "platform/gdi/Gdi.h"
#include "player/MediaNodes.h"
#include "player/MotionTrack.h"
#include "player/PageEntry.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "shapes/DrawOBJ.h"
#include "shapes/Geometry.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/ResText.h"
#include "title/SettingsScripts.h"
#include "title/VelmoraDoc.h"

namespace {

// Carries out what a response asks for. RunResponse runs its program through the current
// ProgramRUNNER and hands its effect list to StartResponseEffect, which keeps it as an EffectNODE
// in m_pEffects. StepEffects then serves one list per call, taking its steps through
// BeginEffectStep and AdvanceEffectStep until the round is over; FinishEffectStep instead jumps a
// step to its end. Times in the scripts are multiplied by 100 to reach the units of the play
// clock, and changed areas are gathered in a rectangle for the caller to repaint.
ProgramRUNNER* g_runner = nullptr;

// UnionRect leaves an empty rectangle out of the union, so a zeroed rectangle can be the starting
// value and simply becomes r.
void Unite(RECT& into, const RECT& r) {
  RECT u{};
  UnionRect(&u, &into, &r);
  into = u;
}

// The unsigned subtraction survives the clock wrapping round: now 5 and start 0xFFFFFFFB give 10.
// A start later than now comes out negative, so spans must stay below 2^31, which is why durations
// are capped at INT_MAX elsewhere.
std::int32_t Since(DWORD now, DWORD start) { return static_cast<std::int32_t>(now - start); }

// The pixel box of the node's object, normalised.
RECT PixelBox(PlayNODE* node) {
  // An object may be stored with its edges reversed. The move builders halve the width and height
  // of this box, so they need left <= right and top <= bottom.
  RECT r = DrawObjectPixelRect(node->GetDrawObject());
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// The play node of an object named in the layer's page.
PlayNODE* NamedNode(PlayFRAME* view, PlayPAGE* layer, const CString& name, int shownOnly, ObjectNODE** object) {
  *object = nullptr;
  // The object is reported separately from the node: it stays null when the name finds nothing,
  // but is set even if the object has no play node. The appear action depends on that to start
  // media that is still waiting.
  if (!layer || !layer->m_pPage || name.IsEmpty()) return nullptr;
  LayoutOBJECT* found = layer->m_pPage->FindChildByName(name);
  // A page can turn up in the same name search, and it must not be cast to ObjectNODE.
  if (!found || found->IsPage()) return nullptr;
  *object = static_cast<ObjectNODE*>(found);
  return view->FindPlayNode(*object, shownOnly);
}

// True for a video object whose CanOverlay value is zero. An object of another class, or one
// without its settings object, gives false.
bool IsWindowedVideo(ObjectNODE* object) {
  if (!object || object->m_nClassCode != CLS_VIDEO_OBJECT || !object->GetObject()) return false;
  int canOverlay = 0;
  object->GetObject()->GetInt("CanOverlay", canOverlay);
  return !canOverlay;
}

}  // namespace

// The runner is borrowed, not owned, so it must outlive its use here. Passing null brings back the
// engine's own runner.
void SetProgramRunner(ProgramRUNNER* runner) { g_runner = runner; }

ProgramRUNNER* TheProgramRunner() { return g_runner ? g_runner : EngineProgramRunner(); }

// Builds the label, the quoted name, a comma and the text of textId. A node without a title node
// is described by the layer's page instead, and the name stays empty when there is no page either.
CString ErrorContext(PlayNODE* node, PlayPAGE* layer, UINT textId) {
  // Made for a report, perhaps when memory has run out: the report then goes
  // on without it.
  try {
    CString text;
    if (node && node->m_pTitleNode) {
      text = LoadResText(IDS_CONTEXT_OBJECT);
      text += "\"";
      text += node->m_pTitleNode->m_strName;
    } else {
      text = LoadResText(IDS_CONTEXT_PAGE);
      text += "\"";
      if (layer && layer->m_pPage) text += layer->m_pPage->m_strName;
    }
    text += "\",";
    text += LoadResText(textId);
    return text;
  } catch (const std::bad_alloc&) {
    return CString();
  }
}

// Answers whether a condition holds; a missing condition counts as holding. Failures are
// remembered in bits on the owner, separately for sound and interaction conditions, so one kind
// does not silence the other. With neither node nor media there is nowhere to remember them, and
// each failure is reported.
int EvalCondition(PlayFRAME* view, CodeBUFFER* condition, UINT textId, MciNODE* media, PlayPAGE* layer,
                  PlayNODE* node) {
  if (!condition) return 1;
  PlayNODE* owner = node ? node : media;
  const bool sound = textId == IDS_CONTEXT_SOUND_CONDITION;
  const BYTE bit = sound ? CR_SOUND : CR_INTERACTION;
  const BYTE stopped = sound ? CR_SOUND_STOPPED : CR_INTERACTION_STOPPED;
  // A condition that once ran too long or out of memory is not evaluated again for this owner; it
  // simply does not hold.
  if (owner && (owner->m_nConditionsReported & stopped)) return 0;
  int result = 1, line = 0;
  int status = TheProgramRunner()->Evaluate(view, condition, layer, &result, &line);
  if (status == kScriptGoesOn) return result;
  // A condition that fails holds no longer. It is evaluated again on every
  // tick (unless it ran too long or out of memory: it would only do so
  // again, redoing all its work each tick): its failure is reported once for
  // its node (a page change or the player closing inside it is no failure).
  if (status == kScriptPageChanged) return 0;
  // Set before the test for an earlier report, so a condition that first failed in some ordinary
  // way and later runs too long is still stopped.
  if (owner && (status == kConditionRanTooLong || status == kScriptNoMemory)) owner->m_nConditionsReported |= stopped;
  if (owner && (owner->m_nConditionsReported & bit)) {
    // Not reported again: a PUBLIC function that failed in it must not be
    // named by the next report of another script.
    if (view->m_pHost) view->m_pHost->m_pErrorRunner = nullptr;
    return 0;
  }
  if (owner) owner->m_nConditionsReported |= bit;
  CString context = ErrorContext(owner, layer, textId);
  view->ReportScriptError(context, line, status);
  return 0;
}

// ---- moves

MoveINFO* MakeEnterMoveInfo(PlayNODE* node, EnterSCRIPT* script, int exit, const RECT& client) {
  // Builds the move for an enter script, or for an exit script when exit is nonzero. Modes 1 to 8
  // are straight lines between the object's place and a point outside the client area, mode 9
  // follows the stored path, and other modes give null, meaning no move. The caller owns the
  // result.
  if (!script || script->PathMode <= 0 || script->PathMode > 9) return nullptr;
  if (script->PathMode == 9 && (!script->MovePath || script->MovePath->GetPathPointCount() == 0)) return nullptr;
  const RECT box = PixelBox(node);
  const int hw = (box.right - box.left) / 2, hh = (box.bottom - box.top) / 2;
  // The sum is made in 64 bits because two large 32-bit edges could overflow before the halving.
  const int cx = static_cast<int>((static_cast<std::int64_t>(box.left) + box.right) / 2);
  const int cy = static_cast<int>((static_cast<std::int64_t>(box.top) + box.bottom) / 2);
  auto* info = new MoveINFO;
  info->m_nHalfWidth = hw;
  info->m_nHalfHeight = hh;
  double length = 0;
  if (script->PathMode == 9) {
    // An exit asks for the path's first point at the object's centre, an entrance for its last, so
    // that the object leaves from or arrives at its own place.
    info->m_pTrack = BuildMovingTrack(script->MovePath.get(), cx, cy, exit ? TRACK_FIRST_AT : TRACK_LAST_AT);
    length = info->m_pTrack ? info->m_pTrack->m_nLength : 0;
  } else {
    // Distances at which the box's centre lies just past the far edges. With a client width of 800
    // and a box 100 wide, hw is 50 and right is 850, so the box spans 800 to 900. On the near
    // sides the centre goes to -hw, here -50.
    const int right = client.right + hw - client.left, bottom = client.bottom + hh - client.top;
    // Indexed by PathMode: the first number picks left (-1) or right (1), the second top (-1) or
    // bottom (1), and 0 keeps the object's own coordinate. Mode 6 is {-1, 1}, the bottom left
    // corner.
    static const int kSides[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    const int sx = kSides[script->PathMode][0], sy = kSides[script->PathMode][1];
    const POINT outside{sx < 0 ? -hw : sx > 0 ? right : cx, sy < 0 ? -hh : sy > 0 ? bottom : cy};
    const POINT centre{cx, cy};
    // An entrance runs from outside to the centre, an exit the other way.
    POINT points[2] = {exit ? centre : outside, exit ? outside : centre};
    const int marks[2] = {0, 0};
    info->m_pTrack = BuildMovingTrackFromPoints(points, marks, 2, 0, 0, TRACK_AS_STORED);
    length = std::hypot(static_cast<double>(points[1].x) - points[0].x, static_cast<double>(points[1].y) - points[0].y);
    if (length == 0) length = 0.1;
  }
  info->m_nTimes = 1;
  info->m_nMode = 0;
  std::int64_t duration = static_cast<std::int64_t>(script->During) * 100;
  // A During of zero or less becomes 10, which also keeps the speed division below from dividing
  // by zero. A During of 1 already gives 100.
  if (duration < 9) duration = 10;
  info->m_nDuration = static_cast<DWORD>(std::min<std::int64_t>(duration, INT_MAX));
  // Distance per 1000 clock units: a length of 300 with During 15 gives 300 * 1000 / 1500 = 200.
  info->m_nSpeed = static_cast<int>(length * 1000 / static_cast<double>(duration));
  return info;
}

// Builds the move of a path action. index selects how the path is placed: 0 puts its first point
// at the object's centre, 1 its last, 2 leaves it as stored, and values outside are clamped. Null
// means there is nothing to do; otherwise the caller owns the result.
MoveINFO* MakeMoveInfo(PlayNODE* node, SimpleMOVE* move, int index) {
  if (!move) return nullptr;
  // A damaged path whose flag array is missing has no points to follow.
  const bool hasPath = move->GetPathPointCount() > 0;
  // Without path points a move is still made when RotateOption is 2 or more; it then has no track
  // and gets the unlimited duration.
  if (!hasPath && move->RotateOption < 2) return nullptr;
  const RECT box = PixelBox(node);
  auto* info = new MoveINFO;
  info->m_nHalfWidth = (box.right - box.left) / 2;
  info->m_nHalfHeight = (box.bottom - box.top) / 2;
  info->m_nSpeed = move->Speed;
  info->m_nTimes = move->Times;
  info->m_nMode = move->Mode;
  info->m_nRotateOption = move->RotateOption;
  // RotateSpeed is in tenths of a degree and is turned into radians: 900 is 90 degrees, about
  // 1.571.
  info->m_fRotateSpeed = move->RotateSpeed * 0.1 * M_PI / 180;
  if (hasPath) {
    static const int kEndModes[3] = {TRACK_FIRST_AT, TRACK_LAST_AT, TRACK_AS_STORED};
    const int cx = static_cast<int>((static_cast<std::int64_t>(box.left) + box.right) / 2);
    const int cy = static_cast<int>((static_cast<std::int64_t>(box.top) + box.bottom) / 2);
    info->m_pTrack = BuildMovingTrack(move, cx, cy, kEndModes[std::clamp(index, 0, 2)]);
    info->m_nDuration = static_cast<DWORD>(info->m_pTrack->GetDuration(info->m_nSpeed));
  } else {
    info->m_nDuration = kUnlimitedTime;
  }
  return info;
}

// The first pass starts the path at the object's centre; later passes use the stored position, so
// the path is not shifted again from wherever the object has got to.
MoveINFO* MakeHoldMoveInfo(PlayNODE* node, HoldSCRIPT* hold, int firstTime) {
  if (!hold || !hold->MovePath) return nullptr;
  return MakeMoveInfo(node, hold->MovePath.get(), firstTime ? 0 : 2);
}

// ---- responses

void PlayFRAME::RunResponse(FeedbackSCRIPT* response, PlayPAGE* layer, PlayNODE* node) {
  // Order decides whether the effects or the program come first. A program that changes the page
  // ends the response at once, so neither effects still to come nor the link are started. A
  // response for the layer that is leaving is ignored.
  if (!response || !layer || (m_pLeaving && m_pLeaving->m_pLayer == layer)) return;
  // Once the player is closing (the close seen waiting by a program it
  // ended), what was queued or came due meanwhile starts nothing.
  if (PlayerCloseSeen(this)) return;
  BreakSounds();
  int effect = 0;
  if (response->Order) {
    effect = StartResponseEffect(response, layer);
    if (RunResponseProgram(response, layer, node)) return;
  } else {
    if (RunResponseProgram(response, layer, node)) return;
    effect = StartResponseEffect(response, layer);
  }
  // With an effect list running, the link is left to StepEffects, which follows it when the list
  // ends. A response whose effect script has just a sound gets 0 here, so its link runs straight
  // away.
  if (!effect && response->LinkScript) RunLink(layer, response->LinkScript.get());
}

// Stops those of the four media channels whose sound settings ask to be broken off by a user
// action or response; the others play on.
void PlayFRAME::BreakSounds() {
  for (MciNODE* channel : {m_pWaveChannel, m_pMidiChannel, m_pMpegChannel, m_pCdChannel}) {
    if (channel && channel->m_pSettings && ReadSoundSettings(channel->m_pSettings).breakOnAct) StopPlayNode(channel);
  }
}

// Returns 1 when the program changed the page, otherwise 0, including when it failed, so the rest
// of the response still goes on after an error. The code is compiled at the first run and kept in
// the response for later ones.
int PlayFRAME::RunResponseProgram(FeedbackSCRIPT* response, PlayPAGE* layer, PlayNODE* node) {
  if (!response || response->ProgramText.IsEmpty()) return 0;
  ProgramRUNNER* runner = TheProgramRunner();
  int line = 0;
  if (!response->m_pCode) {
    CodeBUFFER* code = nullptr;
    int status = runner->Compile(this, response->ProgramText, 0, &code, &line);
    if (status != kScriptGoesOn || !code) {
      if (status != kScriptGoesOn) ReportScriptError(ErrorContext(node, layer, IDS_CONTEXT_PROGRAM), line, status);
      // m_pCode stays null after a failed compile, so the next run compiles, and reports, again.
      return 0;
    }
    response->m_pCode = code;
  }
  int status = kScriptGoesOn;
  bool stopped = false;
  {
    // However the program ends (an exception that leaves it too), the view's
    // events, timers and node freeing come back.
    PlayFlagsOFF running(this, PlayFlagsOFF::kScriptRun);
    try {
      status = runner->Run(this, response->m_pCode, layer, response, &line);
    } catch (const std::bad_alloc&) {
      status = kScriptNoMemory;
    }
    // A program stopped for holding the title or for lack of memory is
    // reported the first time: it would only do so again whenever it runs.
    stopped = status == kProgramHeldTooLong || status == kScriptNoMemory;
    // Read before the flag is set, so the first stop is still reported and later ones are silent.
    // Other errors do not set the flag and are reported at each run.
    const bool again = stopped && response->m_bHeldReported;
    if (stopped) response->m_bHeldReported = true;
    // A PUBLIC function it was stopped in must not be named by the next
    // report of another script.
    if (again && m_pHost) m_pHost->m_pErrorRunner = nullptr;
    if (status != kScriptGoesOn && status != kScriptPageChanged && !again)
      ReportScriptError(ErrorContext(node, layer, IDS_CONTEXT_PROGRAM), line, status);
  }
  // The link a program left the page by and the effects it collected start
  // now, with the view's events, timers and node freeing back on; a program
  // stopped part way leaves its collected effects unstarted.
  EndScriptContext(stopped);
  return status == kScriptPageChanged;
}

// Returns 1 when an effect list is running for the response, which tells RunResponse to leave the
// link to it. The action sound is started even if the list turns out to be empty.
int PlayFRAME::StartResponseEffect(FeedbackSCRIPT* response, PlayPAGE* layer) {
  EffectSCRIPT* effect = response ? response->EffectScript.get() : nullptr;
  if (!effect) return 0;
  const DWORD now = GetPlayTime();
  if (effect->Sound) StartActionSound(effect->Sound.get(), layer, now);
  if (!effect->Effects || effect->Effects->GetSize() == 0) return 0;
  RECT area{};
  if (effect->Concurrent) {
    // A concurrent list already running is not started a second time, yet still counts as started
    // so that the link waits for it.
    if (IsEffectRunning(m_pEffects, response)) return 1;
    m_pEffects->Append(NewConcurrentEffect(layer, response, now, &area));
    RepaintRect(area);
    return 1;
  }
  if (!IsEffectRunning(m_pEffects, response)) {
    auto* list = NewNode<EffectNODE>();
    list->m_pLayer = layer;
    list->SetResponse(response);
    m_pEffects->Append(list);
  }
  // This serves whichever list the cursor is at, which need not be the one just added. Triggering
  // a response whose list is running adds no second list, just this extra step.
  StepEffects(now, &area);
  RepaintRect(area);
  return 1;
}

// Begins the steps with one common time t, so their durations run from the same start. The list is
// not yet in m_pEffects; the caller must append it.
EffectNODE* PlayFRAME::NewConcurrentEffect(PlayPAGE* layer, FeedbackSCRIPT* response, DWORD t, RECT* rect) {
  auto* list = NewNode<EffectNODE>();
  list->m_pLayer = layer;
  list->SetResponse(response);
  for (EffectSTEP& step : list->m_aSteps) BeginEffectStep(&step, step.m_pAction, layer, t, rect);
  return list;
}

// With lists A, B and C, successive calls serve A, B, C and then A again: a null cursor means
// start from the head. Elapsed time is taken from t, so a list served less often still finishes on
// time, with coarser steps.
void PlayFRAME::StepEffects(DWORD t, RECT* rect) {
  EffectNODE* list = m_pEffects->m_pCursor ? m_pEffects->m_pCursor : m_pEffects->GetHeadNode();
  if (!list) return;
  // Moved on first, because the list may be removed and deleted further down.
  m_pEffects->m_pCursor = EffectLIST::Next(list);
  list->BindActions();
  const bool concurrent = list->m_pEffect && list->m_pEffect->Concurrent;
  bool roundOver = true;
  if (concurrent) {
    // The round is over once a call finds the steps already done, so it ends on the list's turn
    // after the last step finished.
    for (EffectSTEP& step : list->m_aSteps) {
      if (step.m_bDone) continue;
      roundOver = false;
      AdvanceEffectStep(&step, t, rect);
    }
  } else {
    // Steps that are done as soon as they begin, such as a command, are passed in the same call.
    // The first one that needs time is advanced and ends the loop; its successor waits for the
    // list's next turn even if it finished now.
    for (EffectSTEP& step : list->m_aSteps) {
      if (step.m_bDone) continue;
      if (!step.m_bBegun) {
        // A list whose layer was closed ends its round here.
        if (!IsLayerInTree(m_pLayers, list->m_pLayer)) break;
        BeginEffectStep(&step, step.m_pAction, list->m_pLayer, t, rect);
        if (step.m_bDone) continue;
      }
      AdvanceEffectStep(&step, t, rect);
      roundOver = false;
      break;
    }
  }
  if (!roundOver) return;
  ++list->m_nRepeat;
  EffectSCRIPT* effect = list->m_pEffect;
  // RepTimes 0 in a repeatable list means no limit; RepTimes 3 ends the list after its third
  // round.
  if (!effect || !effect->Repeatable || (effect->RepTimes && list->m_nRepeat >= effect->RepTimes)) {
    // The list leaves m_pEffects before its link runs, so nothing the link sets off can find it
    // there, and it is deleted afterwards because the call still reads its layer and link.
    m_pEffects->RemoveEffect(list);
    if (list->m_pLink) RunLink(list->m_pLayer, list->m_pLink);
    delete list;
    return;
  }
  // A sequential list begins its first step on its next turn; a concurrent one begins them
  // together right here.
  for (EffectSTEP& step : list->m_aSteps) ResetEffectStep(&step);
  if (concurrent)
    for (EffectSTEP& step : list->m_aSteps) BeginEffectStep(&step, step.m_pAction, list->m_pLayer, t, rect);
}

// The step owns its move and rotation but merely borrows its target. m_pAction is kept, since the
// next round begins the same action again.
void PlayFRAME::ResetEffectStep(EffectSTEP* step) {
  delete step->m_pMove;
  delete step->m_pRotation;
  step->m_pMove = nullptr;
  step->m_pRotation = nullptr;
  step->m_pTarget = nullptr;
  step->m_nTargetCount = 0;
  step->m_nStart = 0;
  step->m_bBegun = 0;
  step->m_bDone = 0;
}

void PlayFRAME::BeginEffectStep(EffectSTEP* step, SimpleEFFECT* action, PlayPAGE* layer, DWORD t, RECT* rect) {
  ResetEffectStep(step);
  step->m_pAction = action;
  step->m_bBegun = 1;
  // The step counts as done until an action claims time by setting a target or clearing this flag.
  // An early return below, for a missing object for example, therefore lets the list go on to its
  // next step.
  step->m_bDone = 1;
  if (!action || !action->Switch.Object) return;
  ScriptBASE* a = action->Switch.Object;
  auto dirty = [&](const RECT& r) { MarkDirty(r, rect); };
  auto target = [&](PlayNODE* node) {
    step->m_pTarget = node;
    step->m_nTargetCount = 1;
    step->m_bDone = 0;
  };
  // The end of m_pShown is the top of the order. A node that is not in the list is left out of it.
  auto toTop = [&](PlayNODE* node) {
    if (m_pShown->IndexOf(node) < 0) return;
    m_pShown->Detach(node);
    m_pShown->Append(node);
  };
  RECT client{};
  GetClientRect(&client);
  ObjectNODE* object = nullptr;
  switch (action->Switch.ClassCode) {
    case CLS_SIMPLEOFFSET: {
      // The shift itself is made by AdvanceEffectStep; here the node is just noted.
      if (PlayNODE* node = NamedNode(this, layer, static_cast<SimpleOFFSET*>(a)->ObjectName, 0, &object))
        target(node);
      return;
    }
    case CLS_SIMPLEAPPEAR: {
      auto* appear = static_cast<SimpleAPPEAR*>(a);
      PlayNODE* node = NamedNode(this, layer, appear->ObjectName, 0, &object);
      if (!object) return;
      const int code = object->m_nClassCode;
      if (code == CLS_SOUND_OBJECT || code == CLS_FLASH_OBJECT || IsWindowedVideo(object)) {
        if (node && (node->m_nFlags & PN_SHOWN)) return;
        MciNODE* waiting = FindWaitingMedia(object, 1);
        if (!waiting) {
          // A windowed video or Flash movie with nothing waiting ends at its
          // next advance.
          if (code != CLS_SOUND_OBJECT) step->m_bDone = 0;
          return;
        }
        waiting->m_pLayer = layer;
        waiting->m_nStart = t;
        waiting->m_nState = PS_APPEARING;
        // The step stays done once the media is started, so the list does not wait for it to play
        // to its end.
        if (!StartMediaItem(waiting, t)) FreeNode(waiting);
        return;
      }
      if (!node) return;
      if (!(node->m_nFlags & PN_SHOWN)) {
        ObjectSCRIPT* s = node->GetObjectScript();
        EnterSCRIPT* enter = s ? s->EnterScript.get() : nullptr;
        const std::int64_t duration = enter ? static_cast<std::int64_t>(enter->During) * 100 : 0;
        node->m_nState = PS_APPEARING;
        node->m_nStart = t;
        node->m_nDuration = static_cast<DWORD>(std::clamp<std::int64_t>(duration, 0, INT_MAX));
        // With time to fill, the node is shown in its appearing state and the step lasts until the
        // duration has passed. Without it, the node goes straight to holding and the step is
        // finished.
        if (duration > 0) {
          if (enter->NeedSound && enter->Sound) StartActionSound(enter->Sound.get(), node->m_pLayer, t);
          // The node owns its enter or exit move, so one left from an earlier action is freed
          // first.
          delete node->m_pMove;
          node->m_pMove = MakeEnterMoveInfo(node, enter, 0, client);
          if (node->m_pMove) node->m_pMove->m_nStart = t;
          if (enter->Mode == 1) LoadNodeImages(node, 1);
          node->m_nFlags |= PN_SHOWN;
          target(node);
        } else {
          BeginHolding(node, t, rect);
          node->m_nFlags |= PN_SHOWN;
          dirty(GetNodeUpdateRect(node));
        }
        if (appear->BringToTop) toTop(node);
        return;
      }
      if (appear->BringToTop) {
        toTop(node);
        dirty(GetNodeUpdateRect(node));
      }
      return;
    }
    case CLS_SIMPLEERASE: {
      PlayNODE* node = NamedNode(this, layer, static_cast<SimpleERASE*>(a)->ObjectName, 1, &object);
      if (!node) return;
      const int code = node->GetClassCode();
      if (code == CLS_SOUND_OBJECT || code == CLS_VIDEO_OBJECT || code == CLS_FLASH_OBJECT) {
        StopPlayNode(node);
        return;
      }
      // An animation disappears showing the frame it had reached.
      auto* media = AsMedia(node);
      if (media && code == CLS_ANIMATION_OBJECT) CloseAnimAtReachedFrame(m_hWnd, media, m_pDoc);
      ObjectSCRIPT* s = node->GetObjectScript();
      EnterSCRIPT* exit = s ? s->ExitScript.get() : nullptr;
      const std::int64_t duration = exit ? static_cast<std::int64_t>(exit->During) * 100 : 0;
      node->m_nState = PS_DISAPPEARING;
      node->m_nStart = t;
      node->m_nDuration = static_cast<DWORD>(std::clamp<std::int64_t>(duration, 0, INT_MAX));
      if (duration > 0) {
        // Flash and twinkle marks are cleared so that a flash cut short does not keep the object
        // hidden or inverted during its exit.
        node->m_nFlags &= ~(PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE);
        if (exit->NeedSound && exit->Sound) StartActionSound(exit->Sound.get(), node->m_pLayer, t);
        delete node->m_pMove;
        node->m_pMove = MakeEnterMoveInfo(node, exit, 1, client);
        if (node->m_pMove) node->m_pMove->m_nStart = t;
        if (exit->Mode == 0) LoadNodeImages(node, 1);
        target(node);
      } else {
        // The area is taken while the node still counts as shown, then repainted after the flags
        // are cleared.
        RECT area = GetNodeUpdateRect(node);
        node->m_nFlags &= ~(PN_SHOWN | PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE);
        RepaintRect(area);
      }
      return;
    }
    case CLS_SIMPLEFLASH: {
      auto* flash = static_cast<SimpleFLASH*>(a);
      PlayNODE* node = NamedNode(this, layer, flash->ObjectName, 1, &object);
      if (!node) return;
      // The warning's answer decides: if it is to close, the flash is not begun; otherwise it goes
      // ahead.
      if (node->GetClassCode() == CLS_VIDEO_OBJECT && AsMedia(node) && AsMedia(node)->m_bWindowed &&
          WarnAndAskClose(LoadResText(IDS_FLASH_WINDOWED_VIDEO)))
        return;
      if (flash->Mode == 1) {
        LoadNodeImages(node, 1);
        node->m_nFlags &= ~PN_DRAW_STRAIGHT;
      }
      target(node);
      step->m_nStart = t;
      return;
    }
    case CLS_SIMPLEMOVE: {
      auto* move = static_cast<SimpleMOVE*>(a);
      PlayNODE* node = NamedNode(this, layer, move->ObjectName, 0, &object);
      if (!node) return;
      // This move belongs to the step, unlike enter and exit moves, which are kept on the node.
      step->m_pMove = MakeMoveInfo(node, move, 0);
      if (!step->m_pMove) return;
      step->m_pMove->m_nStart = t;
      target(node);
      return;
    }
    case CLS_SIMPLEDELAY:
      step->m_nStart = t;
      step->m_bDone = 0;
      return;
    case CLS_SIMPLECOMMAND: {
      auto* command = static_cast<SimpleCOMMAND*>(a);
      PageNODE* page = layer ? layer->m_pPage : nullptr;
      // An empty page name means the layer's own page. A name starting with a backslash is looked
      // up as a path in the document, other names among the subpages. If no page is found, the
      // command is dropped.
      if (page && !command->PageName.IsEmpty()) {
        if (command->PageName[0] == '\\')
          page = m_pDoc ? m_pDoc->FindPageByPath(nullptr, command->PageName) : nullptr;
        else
          page = page->FindSubPage(command->PageName);
      }
      // The queue is bounded, so commands beyond kMaxQueuedCommands are dropped rather than
      // letting a repeating list fill memory.
      if (page && m_pCommands->GetCount() < kMaxQueuedCommands) {
        auto* queued = NewNode<CommandNODE>();
        queued->m_pTarget = page;
        queued->m_strCommand = command->Command;
        m_pCommands->Append(queued);
      }
      return;
    }
    case CLS_SIMPLEROTATE: {
      auto* rotate = static_cast<SimpleROTATE*>(a);
      PlayNODE* node = NamedNode(this, layer, rotate->ObjectName, 0, &object);
      PlayNODE* centre = NamedNode(this, layer, rotate->CenterObject, 0, &object);
      DrawOBJ* drawn = node ? node->GetDrawObject() : nullptr;
      DrawOBJ* pivot = centre ? centre->GetDrawObject() : nullptr;
      if (!drawn || !pivot) return;
      const POINT c = pivot->GetCenter(), o = drawn->GetCenter();
      // Shape coordinates are in eighths of a pixel. Each centre is cut to whole pixels before
      // subtracting: 805 and 400 give 100 - 50 = 50.
      const double dx = o.x / 8 - c.x / 8, dy = o.y / 8 - c.y / 8;
      auto* state = new RotateINFO;
      state->m_pCenter = centre;
      state->m_fRadius = std::hypot(dx, dy);
      state->m_fBaseAngle = VectorAngle(dy, dx);
      state->m_nStart = t;
      // A RotateTime of 0 turns without limit; 25 lasts 2500.
      state->m_nDuration = rotate->RotateTime ? static_cast<DWORD>(rotate->RotateTime) * 100u : kUnlimitedTime;
      state->m_fSpeed = rotate->RotateSpeed * 0.1 * M_PI / 180;
      step->m_pRotation = state;
      target(node);
      return;
    }
    default:
      return;
  }
}

void PlayFRAME::AdvanceEffectStep(EffectSTEP* step, DWORD t, RECT* rect) {
  if (step->m_bDone) return;
  ScriptBASE* a = step->m_pAction ? step->m_pAction->Switch.Object : nullptr;
  const int code = step->m_pAction ? step->m_pAction->Switch.ClassCode : 0;
  auto dirty = [&](const RECT& r) { MarkDirty(r, rect); };
  if (code == CLS_SIMPLEDELAY) {
    // Delays are handled ahead of the target test below because they have no target node.
    if (Since(t, step->m_nStart) >= static_cast<std::int64_t>(static_cast<SimpleDELAY*>(a)->DelayTime) * 100)
      step->m_bDone = 1;
    return;
  }
  PlayNODE* node = step->m_pTarget;
  // A node being released is not touched again. This also ends the media steps that were begun
  // without a target.
  if (!a || !node || (node->m_nFlags & PN_RELEASING)) {
    step->m_bDone = 1;
    return;
  }
  switch (code) {
    case CLS_SIMPLEOFFSET: {
      auto* offset = static_cast<SimpleOFFSET*>(a);
      // Marked before and after the shift, so both the old place and the new one are redrawn.
      dirty(GetNodeUpdateRect(node));
      // The shape moves in eighths of a pixel, while the video window below moves by the same
      // offset in whole pixels.
      if (DrawOBJ* object = node->GetDrawObject()) object->Offset(offset->OffDx * 8, offset->OffDy * 8);
      dirty(GetNodeUpdateRect(node));
      auto* media = AsMedia(node);
      if (media && node->GetClassCode() == CLS_VIDEO_OBJECT && media->m_nMediaHandle != kNoMediaHandle) {
        RECT w{};
        GetAnimWindowRect(media->m_nMediaHandle, media->m_nMediaKind, &w);
        OffsetRect(&w, offset->OffDx, offset->OffDy);
        SetAnimWindowPos(media->m_nMediaHandle, media->m_nMediaKind, nullptr, &w, SWP_NOZORDER);
      }
      step->m_bDone = 1;
      return;
    }
    case CLS_SIMPLEAPPEAR:
      // An erase has taken the node over meanwhile, so this step gives way instead of putting it
      // into its holding state. The erase case below gives way to an appear in the same manner.
      if (node->m_nState == PS_DISAPPEARING) {
        step->m_bDone = 1;
      } else if (Since(t, node->m_nStart) >= static_cast<std::int32_t>(node->m_nDuration)) {
        BeginHolding(node, t, rect);
        step->m_bDone = 1;
      }
      dirty(GetNodeUpdateRect(node));
      return;
    case CLS_SIMPLEERASE:
      dirty(GetNodeUpdateRect(node));
      if (node->m_nState == PS_APPEARING) {
        step->m_bDone = 1;
      } else if (Since(t, node->m_nStart) >= static_cast<std::int32_t>(node->m_nDuration)) {
        node->m_nFlags &= ~PN_SHOWN;
        step->m_bDone = 1;
      }
      return;
    case CLS_SIMPLEFLASH: {
      auto* flash = static_cast<SimpleFLASH*>(a);
      const std::int64_t d = static_cast<std::int64_t>(flash->During) * 100;
      const std::int64_t e = Since(t, step->m_nStart);
      // Ending here keeps a During of 0 from reaching the divisions by d once e is 0 or more.
      if (e >= d) {
        dirty(GetNodeUpdateRect(node));
        node->m_nFlags &= ~(PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE);
        step->m_bDone = 1;
        return;
      }
      const DWORD before = node->m_nFlags;
      if (flash->Mode == 0 || flash->Mode == 1) {
        const DWORD bit = flash->Mode == 0 ? PN_FLASH_HIDDEN : PN_FLASH_INVERTED;
        // Counts half periods; even ones set the bit, odd ones clear it. With Times 3 and d 1000,
        // e 100 gives 0 (set) and e 200 gives 1200 / 1000 = 1 (cleared).
        const std::int64_t k = flash->Times * e * 2 / d;
        if (k % 2 == 0)
          node->m_nFlags |= bit;
        else
          node->m_nFlags &= ~bit;
        if (before != node->m_nFlags) dirty(GetNodeUpdateRect(node));
      } else if (flash->Mode == 2) {
        const std::int64_t n = flash->Times < 2 ? 1 : flash->Times;
        const int oldPhase = node->m_nTwinkleCorner;
        node->m_nFlags |= PN_TWINKLE;
        // Each of the n rounds visits three corners, with ten steps at each. For n 2, d 3000 and e
        // 1250 the product is 7500, so the corner is 2 and the step is 1500 * 10 / 3000 = 5.
        node->m_nTwinkleCorner = static_cast<BYTE>((e * n * 3 / d) % 3);
        node->m_nTwinkleStep = static_cast<BYTE>(((e * n * 3) % d) * 10 / d);
        node->m_nTwinkleColor = static_cast<DWORD>(flash->FlashColor);
        RECT boxes[4];
        // When the corner changes, the boxes at the old one need repainting too, or the last
        // twinkle would stay on screen.
        if (oldPhase != node->m_nTwinkleCorner) {
          int count = TwinkleBoxes(node, oldPhase, boxes);
          for (int i = 0; i < count; ++i) dirty(boxes[i]);
        }
        int count = TwinkleBoxes(node, node->m_nTwinkleCorner, boxes);
        for (int i = 0; i < count; ++i) dirty(boxes[i]);
      }
      return;
    }
    case CLS_SIMPLEMOVE: {
      RECT r{};
      // A nonzero answer from StepMove means the move is over. The area it touched is still added
      // below, so the final position gets drawn.
      if (!step->m_pMove || StepMove(node, step->m_pMove, t, &r)) {
        delete step->m_pMove;
        step->m_pMove = nullptr;
        step->m_bDone = 1;
      }
      if (rect) Unite(*rect, r);
      return;
    }
    case CLS_SIMPLEROTATE: {
      RECT r{};
      if (!step->m_pRotation || StepRotation(node, step->m_pRotation, t, &r)) {
        delete step->m_pRotation;
        step->m_pRotation = nullptr;
        step->m_bDone = 1;
      }
      if (rect) Unite(*rect, r);
      return;
    }
    default:
      step->m_bDone = 1;
      return;
  }
}

// Ends a step early by putting its node in the state the action leads to, then frees the step's
// move and rotation. A delay, or a step not yet begun, has no target and is just marked done.
void PlayFRAME::FinishEffectStep(EffectSTEP* step, DWORD t, RECT* rect) {
  if (step->m_bDone) return;
  PlayNODE* node = step->m_pTarget;
  const int code = step->m_pAction ? step->m_pAction->Switch.ClassCode : 0;
  if (node && !(node->m_nFlags & PN_RELEASING)) {
    RECT area = GetNodeUpdateRect(node);
    switch (code) {
      case CLS_SIMPLEAPPEAR: BeginHolding(node, t, rect); break;
      case CLS_SIMPLEERASE: node->m_nFlags &= ~PN_SHOWN; break;
      case CLS_SIMPLEFLASH: node->m_nFlags &= ~(PN_FLASH_HIDDEN | PN_FLASH_INVERTED | PN_TWINKLE); break;
      case CLS_SIMPLEMOVE:
        // INT_MAX is the longest elapsed time that still reads as positive in a signed 32-bit
        // difference, so the move is asked for its latest position.
        if (step->m_pMove) StepMove(node, step->m_pMove, step->m_pMove->m_nStart + INT_MAX, nullptr);
        break;
      case CLS_SIMPLEROTATE:
        // A rotation without a time limit has no end position to jump to, so the object stays at
        // the angle it has reached.
        if (step->m_pRotation && step->m_pRotation->m_nDuration != kUnlimitedTime)
          StepRotation(node, step->m_pRotation, step->m_pRotation->m_nStart + step->m_pRotation->m_nDuration, nullptr);
        break;
      default: break;
    }
    MarkDirty(area, rect);
  }
  delete step->m_pMove;
  delete step->m_pRotation;
  step->m_pMove = nullptr;
  step->m_pRotation = nullptr;
  step->m_bDone = 1;
}
