// Page built-ins: the links of the player (pages, pop-ups, sub-pages, the
// history, other titles, programs and web pages) handed to the play window,
// and the names of the shown pages.
#include <string>

#include "player/PlayRecords.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "script/builtins/BuiltinHandlers.h"
#include "title/PageTree.h"

namespace {

// The page built-ins that need a page layer besides the window.
bool HasLayer() {
  const ScriptRunSTATE& s = TheScriptRunState();
  return s.window && s.layer;
}

// A link that leaves the running script's page is followed once the script
// has ended (the interpreter stops at once with 0x4001): the page it leaves
// holds the running program.
VALUE* Leave(int* status, std::function<void(PlayFRAME*, PlayPAGE*)> link) {
  DeferScriptLink(std::move(link));
  *status = SCRIPT_ABORT;
  return NewIntValue(0);
}

std::string PageText(PageNODE* page, std::int32_t full) {
  if (!page) return std::string();
  return full ? std::string(static_cast<LPCSTR>(GetPagePath(page))) : std::string(static_cast<LPCSTR>(page->m_strName));
}

#define NO_RUNNER (void)runner

QZ_BUILTIN(GotoNextPage) {
  NO_RUNNER;
  if (!HasLayer()) return NewIntValue(0);
  std::int32_t state = ArgInt(args, 0);
  return Leave(status, [state](PlayFRAME* v, PlayPAGE* l) { v->GotoNextPage(l, state); });
}

QZ_BUILTIN(GotoPrevPage) {
  NO_RUNNER;
  if (!HasLayer()) return NewIntValue(0);
  std::int32_t state = ArgInt(args, 0);
  return Leave(status, [state](PlayFRAME* v, PlayPAGE* l) { v->GotoPrevPage(l, state); });
}

QZ_BUILTIN(GotoNamedPage) {
  NO_RUNNER;
  if (!HasLayer()) return NewIntValue(0);
  std::string path = ArgText(args, 0);
  std::int32_t state = ArgInt(args, 1);
  return Leave(status, [path, state](PlayFRAME* v, PlayPAGE* l) { v->GotoNamedPage(l, path.c_str(), state); });
}

QZ_BUILTIN(PopupNamedPage) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (HasLayer()) s.window->PopupNamedPage(s.layer, ArgText(args, 0), ArgInt(args, 1));
  return NewIntValue(0);
}

QZ_BUILTIN(EraseNamedPage) {
  NO_RUNNER;
  if (!HasLayer()) return NewIntValue(0);
  std::string path = ArgText(args, 0);
  return Leave(status, [path](PlayFRAME* v, PlayPAGE* l) { v->EraseNamedPage(l, path.c_str()); });
}

QZ_BUILTIN(ReturnFromPage) {
  NO_RUNNER;
  (void)args;
  if (!HasLayer()) return NewIntValue(0);
  return Leave(status, [](PlayFRAME* v, PlayPAGE* l) { v->ReturnFromPage(l); });
}

QZ_BUILTIN(NextSubPage) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (HasLayer()) s.window->NextSubPage(s.layer, ArgInt(args, 0));
  return NewIntValue(0);
}

QZ_BUILTIN(PrevSubPage) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (HasLayer()) s.window->PrevSubPage(s.layer, ArgInt(args, 0));
  return NewIntValue(0);
}

QZ_BUILTIN(SelectSubPage) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (HasLayer()) s.window->SelectSubPage(s.layer, ArgText(args, 0), ArgInt(args, 1));
  return NewIntValue(0);
}

QZ_BUILTIN(ExitPlaying) {
  NO_RUNNER;
  (void)args;
  PlayFRAME* view = TheScriptRunState().window;
  if (!view) return NewIntValue(0);
  view->ExitPlaying();
  *status = SCRIPT_ABORT;
  return NewIntValue(0);
}

QZ_BUILTIN(PlayOtherTitle) {
  NO_RUNNER;
  PlayFRAME* view = TheScriptRunState().window;
  if (!view) return NewIntValue(0);
  std::string title = ArgText(args, 0), page = ArgText(args, 2);
  std::int32_t newWindow = ArgInt(args, 1), state = ArgInt(args, 3);
  if (newWindow) {
    view->PlayOtherTitle(title.c_str(), newWindow, page.c_str(), state);
    *status = SCRIPT_ABORT;
    return NewIntValue(0);
  }
  // The same window starts the other title with new script objects: not
  // while this script runs on the old ones.
  return Leave(status, [title, page, state](PlayFRAME* v, PlayPAGE*) {
    v->PlayOtherTitle(title.c_str(), 0, page.c_str(), state);
  });
}

QZ_BUILTIN(ExecuteProgram) {
  NO_RUNNER;
  (void)status;
  // A condition does not wait: the program it starts runs on by itself.
  if (PlayFRAME* view = TheScriptRunState().window)
    view->ExecuteProgram(ArgText(args, 0), ConditionRunning() ? 0 : ArgInt(args, 1));
  return NewIntValue(0);
}

QZ_BUILTIN(InternetWWW) {
  NO_RUNNER;
  (void)status;
  if (PlayFRAME* view = TheScriptRunState().window) view->InternetWWW(ArgText(args, 0));
  return NewIntValue(0);
}

QZ_BUILTIN(GetCurPageName) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!HasLayer()) return NewStringValue("");
  return NewStringValue(PageText(s.layer->m_pPage, ArgInt(args, 0)).c_str());
}

QZ_BUILTIN(GetLastSubPageName) {
  NO_RUNNER;
  (void)status;
  const ScriptRunSTATE& s = TheScriptRunState();
  if (!HasLayer() || !s.layer->m_pSubLayers) return NewStringValue("");
  PlayPAGE* last = s.layer->m_pSubLayers->GetTailNode();
  return NewStringValue(PageText(last ? last->m_pPage : nullptr, ArgInt(args, 0)).c_str());
}

}  // namespace

void InstallPageBuiltins() {
  const struct {
    const char* name;
    BuiltinHANDLER handler;
  } kRows[] = {{"GotoNextPage", &BiGotoNextPage},     {"GotoPrevPage", &BiGotoPrevPage},
               {"GotoNamedPage", &BiGotoNamedPage},   {"PopupNamedPage", &BiPopupNamedPage},
               {"EraseNamedPage", &BiEraseNamedPage}, {"ReturnFromPage", &BiReturnFromPage},
               {"NextSubPage", &BiNextSubPage},       {"PrevSubPage", &BiPrevSubPage},
               {"SelectSubPage", &BiSelectSubPage},   {"ExitPlaying", &BiExitPlaying},
               {"PlayOtherTitle", &BiPlayOtherTitle}, {"ExecuteProgram", &BiExecuteProgram},
               {"InternetWWW", &BiInternetWWW},       {"GetCurPageName", &BiGetCurPageName},
               {"GetLastSubPageName", &BiGetLastSubPageName}};
  for (const auto& r : kRows) SetBuiltinHandler(FindBuiltinRow(r.name), r.handler);
}
