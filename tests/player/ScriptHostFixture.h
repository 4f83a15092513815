// A play view with the script engine, the resource library's texts and
// dialogs, and a helper that runs programs the way responses run.
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/dialogs/DialogResponder.h"
#include "platform/kernel/Module.h"
#include "platform/mfc/WinApp.h"
#include "player/ScriptHost.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/builtins/RunState.h"
#include "tests/player/PlayViewFixture.h"

namespace qztest {

class ScriptHostTest : public PlayViewFIXTURE {
 protected:
  void SetUp() override {
    PlayViewFIXTURE::SetUp();
    DialogResponderReset();
    ResetScriptBuiltins();
    // The report texts and the INPUT dialog come from the resource library.
    texts = LoadLibraryA(QZ_LEXICA_EN);
    ASSERT_NE(texts, nullptr);
    AfxSetResourceHandle(texts);
  }
  void TearDown() override {
    if (view && ::IsWindow(hwnd)) view->DestroyWindow();
    view = nullptr;
    AfxSetResourceHandle(nullptr);
    if (texts) FreeLibrary(texts);
    PlayViewFIXTURE::TearDown();
    DialogResponderReset();
    ResetScriptBuiltins();
  }
  // Plays a title with that script and a first page holding a red
  // rectangle "A" (20,20)-(60,60) and a blue one "B" (100,40)-(140,80).
  PlayFRAME* PlayScript(const char* title) {
    auto doc = NewDoc();
    doc->m_strScriptText = title;
    PageNODE* page = qztest::AddLoadedPage(*doc, "First");
    qztest::AddRectObject(page, "A", RECT{20, 20, 60, 60}, 0x0000FF);
    qztest::AddRectObject(page, "B", RECT{100, 40, 140, 80}, 0xFF0000);
    return Play(std::move(doc));
  }
  // Compiles and runs a program the way responses run: inside a run
  // context, on the response runner.
  int RunProgram(const char* text, PlayPAGE* layer = nullptr, FeedbackSCRIPT* response = nullptr) {
    CodeBUFFER* code = nullptr;
    int st = view->m_pCompiler->DoScan(text, view->m_pHost, PGT_PROGRAM, view->m_pGlobal, code);
    if (st != SCRIPT_OK) return st;
    std::unique_ptr<CodeBUFFER> owned(code);
    SetScriptContext(view, layer, response);
    view->m_pResponseRunner->InitRunner(code, view->m_pHost, view->m_pGlobal);
    st = view->m_pResponseRunner->DoRun(0);
    EndScriptContext();
    return st;
  }
  // The PUBLIC variables that programs of the built-in tests leave their
  // answers in, declared by the title script kAnswerPublics.
  static constexpr const char* kAnswerPublics =
      "PUBLIC r AS INTEGER, a AS INTEGER, b AS INTEGER, c AS INTEGER, d AS DOUBLE, s AS STRING, f AS STRING * 3\n";
  enum { V_R, V_A, V_B, V_C, V_D, V_S, V_F };
  VarVALUE* Var(int i) { return view->m_pGlobal->GetVar(i); }
  int Int(int i) { return Var(i)->elems[0].i; }
  double Double(int i) { return Var(i)->elems[0].d; }

  HMODULE texts = nullptr;
  std::string LastMessage() const {
    const auto& log = DialogResponderLog();
    return log.empty() ? std::string() : log.back().text;
  }
};

}  // namespace qztest
