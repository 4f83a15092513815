// Response programs and conditions through the script engine: the view's
// compiler and response runner, with its host and global contexts.
#include <new>

#include "player/Effects.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"

namespace {

class EngineRUNNER : public ProgramRUNNER {
 public:
  int Compile(PlayFRAME* view, const char* text, int kind, CodeBUFFER** code, int* line) override {
    *code = nullptr;
    if (!view->m_pCompiler) return kScriptGoesOn;
    int status = view->m_pCompiler->DoScan(text, Host(view), kind, view->m_pGlobal, *code);
    *line = view->m_pCompiler->CurrentLine();
    return status;
  }
  int Run(PlayFRAME* view, CodeBUFFER* code, PlayPAGE* layer, FeedbackSCRIPT* response, int* line) override {
    ScriptRUNNER* runner = view->m_pResponseRunner;
    if (!runner) return kScriptGoesOn;
    SetScriptContext(view, layer, response);
    if (!Bind(view, runner, code, line)) return SCRIPT_NO_MEMORY;
    // The program's hold on the title is counted while it runs, and no
    // longer however it ends.
    struct ProgramSCOPE {
      bool ended = false, stopped = false;
      ProgramSCOPE(PlayFRAME* v, FeedbackSCRIPT* r) { BeginProgramRun(v, r); }
      void End() {
        ended = true;
        stopped = EndProgramRun();
      }
      ~ProgramSCOPE() {
        if (!ended) EndProgramRun();
      }
      ProgramSCOPE(const ProgramSCOPE&) = delete;
      ProgramSCOPE& operator=(const ProgramSCOPE&) = delete;
    } scope(view, response);
    int status = runner->DoRun(0);
    scope.End();
    if (scope.stopped) status = SCRIPT_HELD_TOO_LONG;
    *line = runner->CurrentLine();
    return status;
  }
  int Evaluate(PlayFRAME* view, CodeBUFFER* code, PlayPAGE* layer, int* result, int* line) override {
    ScriptRUNNER* runner = view->m_pResponseRunner;
    if (!runner) return kScriptGoesOn;
    // Built-ins called by a condition see the window and layer, never a
    // response; the context stays until the next script sets its own.
    SetScriptContext(view, layer, nullptr);
    *result = 1;
    if (!Bind(view, runner, code, line)) return SCRIPT_NO_MEMORY;
    // A condition is evaluated on every tick: what its binding made (its
    // variables, the libraries it loaded) goes at once, as after a program,
    // and its budget of work ends with it, however it ends (a budget left
    // behind would stop every later script of the player).
    struct ConditionSCOPE {
      ScriptRUNNER* runner;
      bool ended = false, stopped = false;
      ConditionSCOPE(PlayFRAME* v, ScriptRUNNER* r) : runner(r) { BeginConditionRun(v); }
      void End() {
        ended = true;
        stopped = EndConditionRun();
      }
      ~ConditionSCOPE() {
        if (!ended) EndConditionRun();
        runner->EndBinding();
      }
      ConditionSCOPE(const ConditionSCOPE&) = delete;
      ConditionSCOPE& operator=(const ConditionSCOPE&) = delete;
    } scope(view, runner);
    int status = runner->GetConditionResult(result);
    scope.End();
    if (scope.stopped) {
      status = SCRIPT_TOO_LONG;
      *result = 0;
    }
    *line = runner->CurrentLine();
    return status;
  }

 private:
  // Binds the runner to the code; false when its variables do not fit in
  // memory (nothing of them is kept, and the line is that of the DIM that
  // did not fit).
  static bool Bind(PlayFRAME* view, ScriptRUNNER* runner, CodeBUFFER* code, int* line) {
    try {
      runner->InitRunner(code, Host(view), view->m_pGlobal);
      return true;
    } catch (const std::bad_alloc&) {
      *line = runner->CurrentLine();
      runner->InitRunner(nullptr, Host(view), view->m_pGlobal);
      return false;
    }
  }

  // The host the title runner was bound to at the start of play.
  static SystemCONTEXT* Host(PlayFRAME* view) {
    return view->m_pTitleRunner ? view->m_pTitleRunner->GetHost() : nullptr;
  }
};

}  // namespace

ProgramRUNNER* EngineProgramRunner() {
  static EngineRUNNER engine;
  return &engine;
}
