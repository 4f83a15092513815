// Effect built-ins: the actions that responses hold (offset, flash, appear,
// erase, move, command) built by scripts and run at once or collected, the
// concurrence groups and the delay.
#include <cmath>
#include <memory>

#include "platform/user/User.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "script/ScriptValueOps.h"
#include "script/builtins/BuiltinHandlers.h"
#include "shapes/DrawOBJ.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"

namespace {

// Effects act only for a response program of a window and layer.
PlayNODE* EffectTarget(void** args, int objectArg) {
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.layer || !s.response) return nullptr;
  PlayNODE* node = FindScriptObject(args[objectArg], TYPE_ANY, 1);
  return node && node->m_pTitleNode ? node : nullptr;
}

// Wraps an action in an effect and hands it on; a wait that the player's
// closing cuts short ends the script.
template <class ACTION>
void HandOn(int wait, int classCode, ACTION* action, int* status) {
  auto* effect = new SimpleEFFECT;
  effect->Switch.Clear();
  effect->Switch.ClassCode = static_cast<WORD>(classCode);
  effect->Switch.Object = action;
  if (!AddScriptEffect(wait, effect)) *status = SCRIPT_ABORT;
}

template <class ACTION>
ACTION* NewAction(PlayNODE* node) {
  auto* action = new ACTION;
  action->ObjectName = node->m_pTitleNode->m_strName;
  return action;
}

// Frees the group slots whose effect list has ended.
void FreeEndedGroups() {
  ScriptRunSTATE& s = TheScriptRunState();
  for (EffectNODE*& g : s.groups)
    if (g && (!s.window || !s.window->m_pEffects || s.window->m_pEffects->IndexOf(g) < 0)) g = nullptr;
}

#define NO_RUNNER (void)runner
#define NO_STATUS (void)status

// An action on the object named by an argument, set up by fill from the
// other arguments and handed on with the wait given.
template <class ACTION>
VALUE* ObjectEffectOn(void** args, int objectArg, int wait, int classCode, void (*fill)(ACTION*, void**),
                      int* status) {
  if (PlayNODE* node = EffectTarget(args, objectArg)) {
    auto* action = NewAction<ACTION>(node);
    if (fill) fill(action, args);
    HandOn(wait, classCode, action, status);
  }
  return NewIntValue(0);
}

// The effect rows: the wait in argument 0, the object in argument 1.
template <class ACTION>
VALUE* ObjectEffect(void** args, int classCode, void (*fill)(ACTION*, void**), int* status) {
  return ObjectEffectOn<ACTION>(args, 1, ArgInt(args, 0), classCode, fill, status);
}

QZ_BUILTIN(OffsetObject) {
  NO_RUNNER;
  return ObjectEffect<SimpleOFFSET>(
      args, CLS_SIMPLEOFFSET,
      [](SimpleOFFSET* a, void** v) {
        a->OffDx = ArgInt(v, 2);
        a->OffDy = ArgInt(v, 3);
      },
      status);
}

QZ_BUILTIN(FlashObject) {
  NO_RUNNER;
  return ObjectEffect<SimpleFLASH>(
      args, CLS_SIMPLEFLASH,
      [](SimpleFLASH* a, void** v) {
        std::int32_t mode = ArgInt(v, 2);
        a->Mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
        a->During = TruncClamp(ArgDouble(v, 3) * 10);  // tenths of a second
        a->Times = ArgInt(v, 4);
        a->FlashColor = ArgInt(v, 5);
      },
      status);
}

QZ_BUILTIN(AppearObject) {
  NO_RUNNER;
  return ObjectEffect<SimpleAPPEAR>(
      args, CLS_SIMPLEAPPEAR, [](SimpleAPPEAR* a, void** v) { a->BringToTop = ArgInt(v, 2); }, status);
}

QZ_BUILTIN(EraseObject) {
  NO_RUNNER;
  return ObjectEffect<SimpleERASE>(args, CLS_SIMPLEERASE, nullptr, status);
}

// Ends a medium the way an erase action does: the object is hidden and its
// medium stopped by the player before the call returns.
QZ_BUILTIN(EndPlayMedia) {
  NO_RUNNER;
  return ObjectEffectOn<SimpleERASE>(args, 0, 1, CLS_SIMPLEERASE, nullptr, status);
}

// A point of a move's path is work as a node of a polyline is: read from
// the script's variable and copied into the action, then walked once more
// when the move begins (its track laid along the points).
constexpr std::size_t kBytesPerPathPoint = 64;

QZ_BUILTIN(MoveObject) {
  VarVALUE* path = ArgVar(args, 5);
  // The path is a TYPE variable whose first three members are INTEGER x, y
  // and curve flag.
  const StructDEFINE* def = path && IsUserType(path->type) ? runner->GetTypeDef(path->type) : nullptr;
  bool usable = def && def->members.size() >= 3;
  for (std::size_t k = 0; usable && k < 3; ++k)
    usable = def->members[k].type == TYPE_INTEGER && def->members[k].dims == 0;
  if (!usable) {
    *status = BST_BAD_ARGUMENT;
    return NewIntValue(0);
  }
  PlayNODE* node = EffectTarget(args, 1);
  std::int64_t n = path->Count();
  if (!node || n <= 0 || n > 0x3FFFFFFF || !path->elems) return NewIntValue(0);
  std::unique_ptr<SimpleMOVE> action(NewAction<SimpleMOVE>(node));
  action->Speed = ArgInt(args, 2);
  action->Times = ArgInt(args, 3);
  action->Mode = ArgInt(args, 4);
  action->RotateOption = 0;
  action->RotateSpeed = 1800;
  action->Path.reset(new CDWordArray);
  action->CurveFlag.reset(new CDWordArray);
  RECT box = node->GetDrawObject() ? node->GetDrawObject()->GetPixelRect() : RECT{0, 0, 0, 0};
  action->Path->Add(static_cast<DWORD>((box.left + box.right) / 2));
  action->Path->Add(static_cast<DWORD>((box.top + box.bottom) / 2));
  action->CurveFlag->Add(0);
  // Stopped part way, the action goes unmade.
  std::size_t copied = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if ((copied += kBytesPerPathPoint) >= kScriptPieceBytes) {
      ScriptWorkPiece(copied);
      copied = 0;
    }
    const StructVALUE* point = path->elems[i].m;
    auto member = [point](int k) -> DWORD {
      if (!point || point->members.size() < 3 || !point->members[static_cast<std::size_t>(k)].elems) return 0;
      return static_cast<DWORD>(point->members[static_cast<std::size_t>(k)].elems[0].i);
    };
    action->Path->Add(member(0));
    action->Path->Add(member(1));
    action->CurveFlag->Add(member(2));
  }
  ScriptWorkPiece(copied);
  HandOn(ArgInt(args, 0), CLS_SIMPLEMOVE, action.release(), status);
  return NewIntValue(0);
}

QZ_BUILTIN(Delay) {
  NO_RUNNER;
  PlayFRAME* view = TheScriptRunState().window;
  double ms = std::trunc(ArgDouble(args, 0) * 1000);
  if (!view || !(ms >= 1) || ConditionRunning()) return NewIntValue(0);
  DWORD wait = ms > 4294967295.0 ? 0xFFFFFFFFu : static_cast<DWORD>(ms);
  DWORD start = GetTickCount();
  while (GetTickCount() - start < wait) {
    if (!StepScriptPlayer(view)) {
      *status = SCRIPT_ABORT;
      break;
    }
  }
  return NewIntValue(0);
}

QZ_BUILTIN(SendCommand) {
  NO_RUNNER;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.layer || !s.response) return NewIntValue(0);
  auto* action = new SimpleCOMMAND;
  action->PageName = ArgText(args, 1);
  action->Command = ArgText(args, 2);
  action->bToOtherTitle = 0;
  HandOn(ArgInt(args, 0), CLS_SIMPLECOMMAND, action, status);
  return NewIntValue(0);
}

QZ_BUILTIN(BeginConcurrence) {
  NO_RUNNER;
  (void)args;
  NO_STATUS;
  ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window) return NewIntValue(0);
  for (int k = 0; k < kEffectGroups; ++k) {
    if (s.groups[k]) continue;
    EffectNODE* node = StartPendingEffects();
    if (!node) return NewIntValue(0);
    s.groups[k] = node;
    return NewIntValue(k + 1);
  }
  return NewIntValue(0);
}

QZ_BUILTIN(ConcurrenceStep) {
  NO_RUNNER;
  (void)args;
  PlayFRAME* view = TheScriptRunState().window;
  if (view && !ConditionRunning() && !StepScriptPlayer(view)) *status = SCRIPT_ABORT;
  FreeEndedGroups();
  return NewIntValue(0);
}

QZ_BUILTIN(IsConcurrenceEnd) {
  NO_RUNNER;
  NO_STATUS;
  ScriptRunSTATE& s = TheScriptRunState();
  std::int32_t h = ArgInt(args, 0);
  if (!s.window || h < 1 || h > kEffectGroups) return NewIntValue(1);
  EffectNODE*& g = s.groups[h - 1];
  if (g && (!s.window->m_pEffects || s.window->m_pEffects->IndexOf(g) < 0)) g = nullptr;
  return NewIntValue(g ? 0 : 1);
}

}  // namespace

void InstallEffectBuiltins() {
  const struct {
    const char* name;
    BuiltinHANDLER handler;
  } kRows[] = {{"OffsetObject", &BiOffsetObject},       {"FlashObject", &BiFlashObject},
               {"AppearObject", &BiAppearObject},       {"EraseObject", &BiEraseObject},
               {"EndPlayMedia", &BiEndPlayMedia},
               {"MoveObject", &BiMoveObject},           {"Delay", &BiDelay},
               {"SendCommand", &BiSendCommand},         {"BeginConcurrence", &BiBeginConcurrence},
               {"ConcurrenceStep", &BiConcurrenceStep}, {"IsConcurrenceEnd", &BiIsConcurrenceEnd}};
  for (const auto& r : kRows) SetBuiltinHandler(FindBuiltinRow(r.name), r.handler);
}
