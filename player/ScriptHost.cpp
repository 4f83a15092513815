#include "player/ScriptHost.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/afx/CodePage.h"
#include "platform/backend/Backend.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/PathMap.h"
#include "platform/mfc/WinApp.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"
#include "player/Effects.h"
#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/builtins/BuiltinTable.h"
#include "title/ActionScripts.h"
#include "title/PageTree.h"
#include "title/ResText.h"
#include "title/VelmoraDoc.h"

namespace {

// Steps of a waiting script are this far apart at most.
constexpr UINT kWaitStepMs = 10;

// A running effect list of a script's own effect, one step per action.
EffectNODE* NewScriptEffectList(EffectSCRIPT* effect, PlayPAGE* layer) {
  auto* node = NewNode<EffectNODE>();
  node->m_pLayer = layer;
  node->m_pEffect = effect;
  if (ScriptARRAY* actions = effect->Effects.get()) {
    node->m_aSteps.resize(static_cast<std::size_t>(actions->GetSize()));
    for (int i = 0; i < actions->GetSize(); ++i)
      node->m_aSteps[static_cast<std::size_t>(i)].m_pAction = dynamic_cast<SimpleEFFECT*>(actions->GetObjectAt(i));
  }
  return node;
}

EffectSCRIPT* NewScriptEffect(int concurrent) {
  auto* effect = new EffectSCRIPT;
  effect->Effects.reset(new ScriptARRAY(CLS_SIMPLEEFFECT));
  effect->Concurrent = concurrent;
  effect->NeedSound = 0;
  return effect;
}

DWORD ViewPlayTime(PlayFRAME* view) { return view->GetPlayTime(); }

std::string ViewTitlePath(PlayFRAME* view) {
  return view->m_pDoc ? std::string(static_cast<LPCSTR>(view->m_pDoc->GetPathName())) : std::string();
}

void DeleteCode(CodeBUFFER* code) { delete code; }

// The active play view while a condition is compiled for it; conditions are
// compiled on the user-interface thread one at a time.
CodeBUFFER* CompileNodeCondition(PlayFRAME* view, PlayNODE* node, const char* text) {
  CString context = ErrorContext(node, nullptr, IDS_CONTEXT_CONDITION);
  return CompileScriptCondition(view, text, context);
}

// The play view whose title-wide script runs (it runs without a run
// context), or null.
PlayFRAME* g_titleScriptView = nullptr;

// Set once a close of the player was seen waiting (the work or the wait
// that saw it ended there), until a look finds none.
bool g_closeSeen = false;

// Whether the player is closing (then seen); quietly, the look at the queue
// shows no window's picture and lets no time pass.
int CloseWaiting(PlayFRAME* view, bool quietly) {
  if (view && view->IsClosing()) {
    g_closeSeen = true;
    return 1;
  }
  // A close of the main window, of the view or of its top-level window
  // ends the work; Alt+F4 becomes a close request only when its key
  // message is dispatched, which the busy script holds up: the key counts
  // as one.
  struct CLOSED {
    HWND main, view, top;
  } closed{nullptr, nullptr, nullptr};
  if (CWnd* main = AfxGetMainWnd()) closed.main = main->m_hWnd;
  if (view && view->m_hWnd) {
    closed.view = view->m_hWnd;
    closed.top = GetAncestor(view->m_hWnd, GA_ROOT);
  }
  auto closes = [](const MSG& msg, void* user) -> BOOL {
    if (msg.message == WM_QUIT) return TRUE;
    const CLOSED& c = *static_cast<const CLOSED*>(user);
    const HWND w = msg.message == WM_CLOSE ? msg.hwnd : WindowTheKeyCloses(msg);
    return w && (w == c.main || w == c.view || w == c.top);
  };
  if (!(quietly ? PostedMessageQueued(closes, &closed) : PostedMessageWaiting(closes, &closed))) return 0;
  g_closeSeen = true;
  return 1;
}

// Whether the player is closing while a script runs: the script is then
// ended, so that the message loop gets to the close request. A wait that
// shows nothing looks quietly.
int ScriptPlayerClosing(bool quietly) {
  return CloseWaiting(TheScriptRunState().window ? TheScriptRunState().window : g_titleScriptView, quietly);
}

}  // namespace

int PlayerClosing(PlayFRAME* view) { return CloseWaiting(view, false); }

int PlayerCloseSeen(PlayFRAME* view) {
  if (!g_closeSeen) return 0;
  if (CloseWaiting(view, true)) return 1;
  g_closeSeen = false;
  return 0;
}

namespace {

// The condition whose work is counted: its view, the work left (counted
// only while the view is set) and whether it ran out of it.
struct ConditionRUN {
  PlayFRAME* view = nullptr;
  std::int64_t workLeft = 0;
  bool stopped = false;
};
ConditionRUN g_condition;

// The response program whose hold on the title is counted: its view and
// response, the work it may do before the title's waiting for it stops it,
// and whether it was stopped. A condition evaluated meanwhile counts its
// own work.
struct ProgramRUN {
  PlayFRAME* view = nullptr;
  const FeedbackSCRIPT* response = nullptr;
  std::int64_t workLeft = 0;
  bool stopped = false;
  // Since when (the clock) a press of the user has been seen waiting.
  bool pressSeen = false;
  DWORD pressSince = 0;
};
// A press waits for the program once it has waited this long: a program
// that reads the keys (a loop until a key is down) sees it first.
constexpr DWORD kPressGraceMs = 250;
ProgramRUN g_program;

// Clock time of the script waits that stepped the player, which is no work
// of the calls they were made in.
DWORD g_steppedMs = 0;
// When the last piece of wait of the built-in call under way ended, once
// one did: the time from one piece's end to the next's (the call's own
// pacing between its steps, the look round after each) is the wait's too,
// so a wait of minutes adds up to no work at all.
bool g_waitPieceEnded = false;
DWORD g_waitPieceEnd = 0;

// A script stopped inside a PUBLIC function: the report names where in the
// title-wide script it was.
void NamePublicFunction(PlayFRAME* view) {
  if (view->m_pHost && view->m_pTitleRunner && view->m_pTitleRunner->CallDepth() > 0)
    view->m_pHost->SetErrorRunner(view->m_pTitleRunner);
}

// Whether the title waits for the running program: the user pressed a
// button or a key in its window a while ago, or another timed response has
// come due.
bool TitleWaitsFor(ProgramRUN& p) {
  PlayFRAME* view = p.view;
  if (view->m_hWnd && PressWaiting(GetAncestor(view->m_hWnd, GA_ROOT))) {
    const DWORD now = GetTickCount();
    if (!p.pressSeen) {
      p.pressSeen = true;
      p.pressSince = now;
    }
    if (now - p.pressSince >= kPressGraceMs) return true;
  } else {
    p.pressSeen = false;
  }
  return PlayFRAME::TimedResponseDue(view->m_pLayers, view->GetPlayTime(), p.response);
}

// Counts work of the running response program; true once it is to stop: it
// has done its work of about a second and the title waits for it. A program
// that works longer while nothing waits for it runs on; its waits are no
// work at all.
bool ProgramHeld(std::uint64_t work) {
  ProgramRUN& p = g_program;
  if (!p.view || g_condition.view) return false;
  if (p.stopped) return true;
  if (p.workLeft > 0) p.workLeft -= static_cast<std::int64_t>(std::min<std::uint64_t>(work, kConditionWork));
  if (p.workLeft > 0 || !TitleWaitsFor(p)) return false;
  p.stopped = true;
  NamePublicFunction(p.view);
  return true;
}

// The break check of every running script: a condition that has used up
// its work is stopped (and stays stopped until its run ends), and so is a
// response program that the title has waited for past its work; any script
// ends when the player is closing.
int BreakCheck(std::uint64_t work) {
  ConditionRUN& c = g_condition;
  if (c.view) {
    if (!c.stopped && (c.workLeft -= static_cast<std::int64_t>(work)) <= 0) {
      c.stopped = true;
      NamePublicFunction(c.view);
    }
    if (c.stopped) return 1;
  } else if (ProgramHeld(work)) {
    return 1;
  }
  return ScriptPlayerClosing(false);
}

// A move that repeats without end (Times 0) or never gets anywhere (speed
// 0 along a path) can never be waited for to its end.
bool EndsByItself(const SimpleEFFECT* action) {
  const auto* move = action->Switch.ClassCode == CLS_SIMPLEMOVE ? dynamic_cast<const SimpleMOVE*>(action->Switch.Object)
                                                                 : nullptr;
  return !move || (move->Times != 0 && (move->Speed != 0 || !move->Path || move->Path->GetSize() == 0));
}

bool AbandonHostCall();

void InstallPlayerHooks() {
  qz::SetHostAbandonCheck(&AbandonHostCall);
  ScriptPlayerHOOKS hooks;
  hooks.playTime = &ViewPlayTime;
  hooks.titlePath = &ViewTitlePath;
  SetScriptPlayerHooks(hooks);
  FeedbackSCRIPT::s_pfnFreeCode = &DeleteCode;
  SetConditionCompiler(&CompileNodeCondition);
  ScriptSetBreakCheck(&BreakCheck);
  InstallEffectBuiltins();
  InstallPageBuiltins();
  InstallObjectBuiltins();
  InstallMediaBuiltins();
}

std::function<void(PlayFRAME*, PlayPAGE*)>& DeferredLink() {
  static std::function<void(PlayFRAME*, PlayPAGE*)> link;
  return link;
}

}  // namespace

// ---- host

int MySystemCONTEXT::LookupFunction(const char* name) { return BuiltinLookupId(name); }

int MySystemCONTEXT::IsConstant(const char* name) { return FindBuiltinConst(name) ? 1 : 0; }

void MySystemCONTEXT::GetConstant(const char* name, CONSTVALUE* rec) { BuiltinGetConstant(name, rec); }

CountedHostCALL::CountedHostCALL(bool usersTime)
    : m_steps(qz::HostWorkDone()), m_start(GetTickCount()), m_stepped(g_steppedMs), m_usersTime(usersTime) {
  g_waitPieceEnded = false;
}

CountedHostCALL::~CountedHostCALL() {
  // A call around this one counts its pieces of wait from its own again.
  g_waitPieceEnded = false;
  const DWORD ms = m_usersTime ? 0 : (GetTickCount() - m_start) - (g_steppedMs - m_stepped);
  ScriptCountWork((qz::HostWorkDone() - m_steps) * kScriptWorkPerHostStep +
                  static_cast<std::uint64_t>(ms) * kScriptWorkPerMs);
}

namespace {

// The built-in call under way: whether one is, the host's work when its
// last piece was counted, and whether the host was asked to abandon it.
struct HostCALL {
  bool active = false;
  std::uint64_t pieceFrom = 0;
  bool abandoned = false;
};
HostCALL g_hostCall;

// The host's abandon check while a built-in runs: the host work since the
// last piece is the statement's piece of work, and a break check that says
// stop abandons the call (and the statement, once the built-in returns).
bool AbandonHostCall() {
  HostCALL& c = g_hostCall;
  if (!c.active || c.abandoned) return c.abandoned;
  const std::uint64_t now = qz::HostWorkDone();
  const std::uint64_t steps = now - c.pieceFrom;
  c.pieceFrom = now;
  try {
    // Counted as work when the call ends.
    ScriptWorkPiece(static_cast<std::size_t>(steps * kScriptWorkPerHostStep * kScriptBytesPerStep), true);
  } catch (const ScriptSTOPPED&) {
    c.abandoned = true;
  }
  return c.abandoned;
}

}  // namespace

VALUE* MySystemCONTEXT::CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) {
  static const int fileDialog = BuiltinLookupId("GetFileName");
  static const int program = BuiltinLookupId("ExecuteProgram");
  // A condition asks nobody: the file dialog answers at once, as cancelled.
  if (id == fileDialog && ConditionRunning()) return NewStringValue("");
  // The time the user spends choosing a file or in a program waited for is
  // not the script's.
  CountedHostCALL counted(id == fileDialog || id == program);
  // A call made while this one waits (a condition evaluated as the player
  // steps) has its own pieces; this one's are given back after it.
  struct CallSCOPE {
    HostCALL outer = g_hostCall;
    CallSCOPE() { g_hostCall = HostCALL{true, qz::HostWorkDone(), false}; }
    ~CallSCOPE() { g_hostCall = outer; }
    CallSCOPE(const CallSCOPE&) = delete;
    CallSCOPE& operator=(const CallSCOPE&) = delete;
  } scope;
  VALUE* result = BuiltinCall(runner, id, args, status);
  if (g_hostCall.abandoned) {
    if (result) {
      if (const FuncDECLARE* decl = GetFuncDeclare(id)) ScriptRUNNER::KillValue(result, decl->ResultType);
      delete result;
    }
    throw ScriptSTOPPED{};
  }
  return result;
}

FuncDECLARE* MySystemCONTEXT::GetFuncDeclare(int id) { return BuiltinRowOfId(id); }

void AdvancePrintPosition(int& x, int& y, int w, int h, int newLine, int clientW, int clientH) {
  if (newLine) {
    x = 0;
    y += h;
    if (y + 20 >= clientH) y = 0;
  } else {
    x += w;
    if (x >= clientW) x = 0;
  }
}

void MySystemCONTEXT::Print(const char* text, int newLine) {
  PlayFRAME* view = TheScriptRunState().window;
  if (!view || !view->m_hWnd) return;
  HDC dc = ::GetDC(view->m_hWnd);
  if (!dc) return;
  RECT r{view->m_nPrintX, view->m_nPrintY, view->m_nPrintX, view->m_nPrintY};
  DrawTextA(dc, text ? text : "", -1, &r, DT_CALCRECT | DT_EXPANDTABS);
  // The page under the text is painted first, so the text lands on a clean
  // background.
  ScriptCountBytes(RepaintForScript(view, r));
  DrawTextA(dc, text ? text : "", -1, &r, DT_EXPANDTABS);
  RECT client{};
  ::GetClientRect(view->m_hWnd, &client);
  AdvancePrintPosition(view->m_nPrintX, view->m_nPrintY, r.right - r.left, r.bottom - r.top, newLine,
                       client.right - client.left, client.bottom - client.top);
  ::ReleaseDC(view->m_hWnd, dc);
  // The script goes on without the message loop: the line is shown now.
  KeepInputFresh(0);
}

// ---- conditions

void BeginConditionRun(PlayFRAME* view) { g_condition = ConditionRUN{view, kConditionWork, false}; }

bool ConditionRunning() { return g_condition.view != nullptr; }

bool EndConditionRun() {
  const bool stopped = g_condition.view && g_condition.stopped;
  g_condition = ConditionRUN{};
  return stopped;
}

// ---- response programs

void BeginProgramRun(PlayFRAME* view, const FeedbackSCRIPT* response) {
  g_program = ProgramRUN{};
  g_program.view = view;
  g_program.response = response;
  g_program.workLeft = kConditionWork;
}

bool EndProgramRun() {
  const bool stopped = g_program.view && g_program.stopped;
  g_program = ProgramRUN{};
  return stopped;
}

// ---- run context

void DeferScriptLink(std::function<void(PlayFRAME*, PlayPAGE*)> link) { DeferredLink() = std::move(link); }

void SetScriptContext(PlayFRAME* window, PlayPAGE* layer, FeedbackSCRIPT* response) {
  DeferredLink() = nullptr;
  ScriptRunSTATE& s = TheScriptRunState();
  s.window = window;
  s.layer = layer;
  s.response = response;
  // Effects are always started or handed on before a context ends; one left
  // over belongs to no script.
  delete s.pending;
  s.pending = nullptr;
  s.dirty = RECT{0, 0, 0, 0};
  s.inputFlag = 0;
  s.startTime = window && ScriptPlayerHooks().playTime ? ScriptPlayerHooks().playTime(window) : 0;
  for (EffectNODE*& g : s.groups) g = nullptr;
}

void EndScriptContext(bool stopped) {
  ScriptRunSTATE& s = TheScriptRunState();
  if (auto link = std::move(DeferredLink())) {
    DeferredLink() = nullptr;
    if (s.window) link(s.window, s.layer);
  }
  if (stopped) {
    delete s.pending;
    s.pending = nullptr;
  }
  StartPendingEffects();
  s.window = nullptr;
  s.layer = nullptr;
  s.response = nullptr;
  s.dirty = RECT{0, 0, 0, 0};
}

void ForgetScriptWindow(PlayFRAME* window) {
  ScriptRunSTATE& s = TheScriptRunState();
  if (s.window != window) return;
  DeferredLink() = nullptr;
  delete s.pending;
  s.pending = nullptr;
  s.window = nullptr;
  s.layer = nullptr;
  s.response = nullptr;
  s.dirty = RECT{0, 0, 0, 0};
  for (EffectNODE*& g : s.groups) g = nullptr;
}

namespace {

// What every wait of a script ends with, whether the player stepped or
// waited whole: a wait is the author's (an animation, a slide show, a
// sound heard to its end), no work of the program, and what the user does
// meanwhile waits in the queue (taken in with its own time) until the
// program ends. The work that may hold the title counts from the last wait:
// the steps of a long animation do not add up to a program that held the
// title. The piece runs from the end of the call's last piece (else from
// since) to after the look for a close. 0 when the player is closing
// (quietly: see ScriptPlayerClosing).
int EndWaitPiece(DWORD since, bool quietly) {
  const DWORD from = g_waitPieceEnded ? g_waitPieceEnd : since;
  const int closing = ScriptPlayerClosing(quietly);
  g_waitPieceEnd = GetTickCount();
  g_waitPieceEnded = true;
  g_steppedMs += g_waitPieceEnd - from;
  if (g_program.view && !g_program.stopped) g_program.workLeft = kConditionWork;
  return closing ? 0 : 1;
}

// The running script's wait for a medium: whether a piece of it passed,
// whether it was given up, and when it began (the first piece counts from
// there, the others from the end of the piece before, see EndWaitPiece).
bool g_mediaWaited = false;
bool g_mediaWaitGivenUp = false;
DWORD g_mediaWaitStart = 0;

// A wait for a medium played to its end, a piece at a time: the whole
// player waits, the input is taken in, and a close gives it up. Nothing
// steps and no picture is shown meanwhile: the page shows what it showed
// when the wait began (a button pressed for its sound stays down while the
// sound plays, though its release was painted), and the pieces let exactly
// the time pass that the medium asks for. The first piece takes in the time
// from the call's start: opening the medium (the sound device's start,
// which can take most of a second) is part of the wait the author asked for.
bool ScriptMediaWaitPiece(std::uint32_t ms) {
  g_mediaWaited = true;
  GetBackend().Pause(std::min<std::uint32_t>(ms, kWaitStepMs));
  if (!EndWaitPiece(g_mediaWaitStart, true)) g_mediaWaitGivenUp = true;
  return !g_mediaWaitGivenUp;
}

}  // namespace

int StepScriptPlayer(PlayFRAME* window) {
  DWORD before = GetTickCount();
  RECT r{0, 0, 0, 0};
  window->StepAll(window->GetPlayTime(), &r);
  window->RepaintRect(r);
  // What the step painted is shown before the wait; the step took its time
  // already when the clock moved on meanwhile.
  KeepInputFresh(GetTickCount() - before >= kWaitStepMs ? 0 : kWaitStepMs);
  return EndWaitPiece(before, false);
}

ScriptMediaWAIT::ScriptMediaWAIT()
    : m_previous(SetMediaWaitHook(&ScriptMediaWaitPiece)),
      m_outerWaited(g_mediaWaited),
      m_outerGivenUp(g_mediaWaitGivenUp),
      m_outerStart(g_mediaWaitStart) {
  g_mediaWaited = false;
  g_mediaWaitGivenUp = false;
  g_mediaWaitStart = GetTickCount();
}

ScriptMediaWAIT::~ScriptMediaWAIT() {
  SetMediaWaitHook(m_previous);
  g_mediaWaited = m_outerWaited;
  g_mediaWaitGivenUp = m_outerGivenUp;
  g_mediaWaitStart = m_outerStart;
}

bool ScriptMediaWAIT::Over() {
  if (g_mediaWaitGivenUp) return true;
  if (!g_mediaWaited) return false;
  // The player looks round once the wait is over, as after a step of a
  // Delay: what the program painted meanwhile shows, and a close that came
  // in the last piece ends the script. The look's time is the wait's, as
  // its pieces' is.
  return EndWaitPiece(g_mediaWaitStart, false) == 0;
}

EffectNODE* StartPendingEffects() {
  ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.pending || !s.window->m_pEffects) return nullptr;
  PlayFRAME* view = s.window;
  // Effects collected for a layer that a link has closed meanwhile are
  // dropped with it.
  if (s.layer && !PlayFRAME::IsLayerInTree(view->m_pLayers, s.layer)) {
    delete s.pending;
    s.pending = nullptr;
    return nullptr;
  }
  // The collected actions run as one more list, unless the bound of
  // running lists is reached.
  if (view->m_pEffects->GetCount() >= kMaxRunningEffectLists) {
    delete s.pending;
    s.pending = nullptr;
    return nullptr;
  }
  EffectNODE* node = NewScriptEffectList(s.pending, s.layer);
  s.pending = nullptr;
  RECT area{0, 0, 0, 0};
  DWORD now = view->GetPlayTime();
  for (EffectSTEP& step : node->m_aSteps) view->BeginEffectStep(&step, step.m_pAction, s.layer, now, &area);
  view->m_pEffects->Append(node);
  view->RepaintRect(area);
  return node;
}

int AddScriptEffect(int wait, SimpleEFFECT* action) {
  ScriptRunSTATE& s = TheScriptRunState();
  if (!action) return 1;
  if (!s.window || !s.window->m_pEffects) {
    delete action;
    return 1;
  }
  if (wait) {
    const bool ends = EndsByItself(action);
    // One that would not be waited for adds a list that runs on; a loop
    // making them adds them only up to the bound.
    if (!ends && s.window->m_pEffects->GetCount() >= kMaxRunningEffectLists) {
      delete action;
      return 1;
    }
    EffectSCRIPT* effect = NewScriptEffect(0);
    effect->Effects->Add(action);
    EffectNODE* node = NewScriptEffectList(effect, s.layer);
    PlayFRAME* view = s.window;
    view->m_pEffects->Append(node);
    // An action without an end runs on as the same action of a response
    // does; the script does not wait for it, nor does a condition wait.
    if (!ends || ConditionRunning()) return 1;
    while (view->m_pEffects->IndexOf(node) >= 0)
      if (!StepScriptPlayer(view)) return 0;
    return 1;
  }
  if (!s.pending) s.pending = NewScriptEffect(1);
  if (s.pending->Effects->GetSize() >= kMaxScriptActions) {
    delete action;
    return 1;
  }
  s.pending->Effects->Add(action);
  return 1;
}

PlayNODE* FindScriptObject(void* arg, int type, int media) {
  ScriptRunSTATE& s = TheScriptRunState();
  if (!s.window || !s.layer || !s.layer->m_pPage || !arg) return nullptr;
  const VALUE* v = static_cast<const VALUE*>(arg);
  if (type == TYPE_ANY) {
    const auto* var = static_cast<const VarVALUE*>(arg);
    if (!var->elems) return nullptr;
    type = var->type;
    v = &var->elems[0];
  }
  LayoutOBJECT* page = s.layer->m_pPage;
  LayoutOBJECT* object = nullptr;
  if (IsIntType(static_cast<unsigned>(type))) {
    if (v->i >= 1) object = page->GetChildAt(v->i - 1);
  } else if (IsDoubleType(static_cast<unsigned>(type))) {
    // A number is truncated toward zero once 1 is taken off, so anything
    // from 0 up to below 2 names the first object.
    double index = std::trunc(v->d - 1);
    if (index >= 0 && index < 2147483647.0) object = page->GetChildAt(static_cast<int>(index));
  } else if (type == TYPE_STRING) {
    object = page->FindChildByName(v->s ? v->s : "");
  } else if (type == TYPE_FIXSTR) {
    object = page->FindChildByName(FixText(v->f));
  }
  auto* node = dynamic_cast<ObjectNODE*>(object);
  if (!node) return nullptr;
  if (PlayNODE* found = s.window->FindPlayNode(node, 0)) return found;
  if (media && (node->m_nClassCode == CLS_SOUND_OBJECT || node->m_nClassCode == CLS_VIDEO_OBJECT))
    return s.window->FindWaitingMedia(node, 0);
  return nullptr;
}

// ---- the view's script objects

int StartTitleScript(PlayFRAME* view, const char* scriptText) {
  InstallPlayerHooks();
  PrepareScriptErrorFallback();
  // A new title starts with no script context left from another.
  ForgetScriptWindow(TheScriptRunState().window);
  view->m_pHost = new MySystemCONTEXT;
  view->m_pGlobal = new GlobalCONTEXT;
  view->m_pCompiler = new ScriptSCANNER;
  view->m_pTitleRunner = new ScriptRUNNER(1);
  view->m_pResponseRunner = new ScriptRUNNER(1);
  view->m_pTitleCode = nullptr;
  if (view->m_pDoc) {
    std::string path = ViewTitlePath(view);
    std::size_t cut = qz::LastPathSeparator(path);
    if (cut != std::string::npos) view->m_pGlobal->libraryFolders.push_back(path.substr(0, cut));
  }
  CodeBUFFER* code = nullptr;
  int st = view->m_pCompiler->DoScan(scriptText ? scriptText : "", view->m_pHost, PGT_GLOBAL_DEF, view->m_pGlobal,
                                     code);
  if (st != SCRIPT_OK || !code) {
    const int line = view->m_pCompiler->CurrentLine();
    delete code;
    // What the script declared before its error goes with it, and so does
    // what the compiler kept of it (a function left open): the title plays
    // on without its variables and functions, and every program still
    // reaches the built-ins through the title runner's host.
    delete view->m_pCompiler;
    view->m_pCompiler = new ScriptSCANNER;
    auto* global = new GlobalCONTEXT;
    global->libraryFolders = view->m_pGlobal->libraryFolders;
    view->m_pGlobal->FreeAllVar();
    delete view->m_pGlobal;
    view->m_pGlobal = global;
    view->m_pTitleRunner->InitRunner(nullptr, view->m_pHost, view->m_pGlobal);
    view->m_pGlobal->PrepareRunning(view->m_pTitleRunner);
    if (st != SCRIPT_OK && view->ReportScriptError(LoadResText(IDS_TITLE_SCRIPT_COMPILE), line, st)) return 0;
    return 1;
  }
  view->m_pTitleCode = code;
  // However the script ends (an exception that leaves it too), the view is
  // no longer running it.
  struct RunningTITLE {
    PlayFRAME* view;
    BYTE running;
    explicit RunningTITLE(PlayFRAME* v) : view(v), running(v->m_bScriptRunning) {
      view->m_bScriptRunning = 1;
      g_titleScriptView = view;
    }
    ~RunningTITLE() {
      g_titleScriptView = nullptr;
      view->m_bScriptRunning = running;
    }
    RunningTITLE(const RunningTITLE&) = delete;
    RunningTITLE& operator=(const RunningTITLE&) = delete;
  };
  std::optional<RunningTITLE> title(std::in_place, view);
  int failedAt = -1;
  try {
    view->m_pTitleRunner->InitRunner(code, view->m_pHost, view->m_pGlobal);
    view->m_pGlobal->PrepareRunning(view->m_pTitleRunner);
    st = view->m_pTitleRunner->DoRun(1);
  } catch (const std::bad_alloc&) {
    // The variables of the script do not fit in memory: the report names
    // the DIM or PUBLIC declaration that did not fit.
    failedAt = view->m_pGlobal->FailedLine() > 0 ? view->m_pGlobal->FailedLine() : view->m_pTitleRunner->CurrentLine();
    view->m_pTitleRunner->InitRunner(nullptr, view->m_pHost, view->m_pGlobal);
    st = SCRIPT_NO_MEMORY;
  }
  title.reset();
  // Ended because the player is closing: no error.
  if (st == SCRIPT_ABORT) return 1;
  if (st != SCRIPT_OK &&
      view->ReportScriptError(LoadResText(IDS_TITLE_SCRIPT_RUN),
                              failedAt >= 0 ? failedAt : view->m_pTitleRunner->CurrentLine(), st))
    return 0;
  return 1;
}

void EndTitleScript(PlayFRAME* view) {
  ForgetScriptWindow(view);
  delete view->m_pHost;
  view->m_pHost = nullptr;
  if (view->m_pGlobal) view->m_pGlobal->FreeAllVar();
  // The runners let go of the global context as they go, so they go first.
  delete view->m_pCompiler;
  delete view->m_pTitleRunner;
  delete view->m_pResponseRunner;
  view->m_pCompiler = nullptr;
  view->m_pTitleRunner = view->m_pResponseRunner = nullptr;
  delete view->m_pGlobal;
  view->m_pGlobal = nullptr;
  delete view->m_pTitleCode;
  view->m_pTitleCode = nullptr;
  CloseScriptFiles(view, 1);
}

CodeBUFFER* CompileScriptCondition(PlayFRAME* view, const char* text, const char* context) {
  if (!view || !view->m_pCompiler) return nullptr;
  CodeBUFFER* code = nullptr;
  int st = view->m_pCompiler->DoScan(text ? text : "", view->m_pHost, PGT_CONDITION, view->m_pGlobal, code);
  if (st == SCRIPT_OK) return code;
  delete code;
  view->ReportScriptError(context, view->m_pCompiler->CurrentLine(), st);
  return nullptr;
}
