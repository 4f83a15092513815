/*
 * Compiles a short script against the test host, runs it and hands back both status codes and the
 * printed text. A compile failure returns early, with run still 0 and the output empty.
 */
#include "tests/script/BuiltinTestHost.h"

#include <memory>

#include "script/CodeBuffer.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/builtins/BuiltinTable.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"

BuiltinTestHOST::BuiltinTestHOST() : TableHOST(1) { TheScriptRunState().window = Window(); }

BuiltinTestHOST::~BuiltinTestHOST() {
  // Closes the files opened under this window while the run state still points to it.
  CloseScriptFiles(Window(), 1);
  TheScriptRunState().window = nullptr;
}

void BuiltinTestHOST::Print(const char* text, int newLine) {
  output += text;
  if (newLine) output += '\n';
}

BuiltinRUN RunBuiltins(const std::string& program, ScriptClockSOURCE clock) {
  ResetScriptBuiltins();
  SetScriptClock(clock);
  BuiltinTestHOST host;
  BuiltinRUN r = RunBuiltinsOn(host, program);
  SetScriptClock(nullptr);
  return r;
}

BuiltinRUN RunBuiltinsOn(BuiltinTestHOST& host, const std::string& program) {
  BuiltinRUN r;
  host.output.clear();
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  r.compile = scanner.DoScan(program.c_str(), &host, PGT_PROGRAM, nullptr, code);
  if (r.compile != SCRIPT_OK) return r;
  // Declared before the runner, so the code buffer is destroyed after the runner that uses it.
  std::unique_ptr<CodeBUFFER> owned(code);
  ScriptRUNNER runner(0);
  runner.InitRunner(code, &host, nullptr);
  r.run = runner.DoRun(0);
  r.output = host.output;
  return r;
}
