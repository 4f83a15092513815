// A host that offers the whole built-in table with a stand-in play window
// (so that files can be opened), PRINT into a string, and a runner for
// short programs.
#pragma once

#include <string>

#include "script/builtins/TableHost.h"

class PlayFRAME;

class BuiltinTestHOST final : public TableHOST {
 public:
  BuiltinTestHOST();
  ~BuiltinTestHOST();
  BuiltinTestHOST(const BuiltinTestHOST&) = delete;
  BuiltinTestHOST& operator=(const BuiltinTestHOST&) = delete;

  void Print(const char* text, int newLine) override;

  PlayFRAME* Window() { return reinterpret_cast<PlayFRAME*>(&token); }

  std::string output;
  char token = 0;
};

struct BuiltinRUN {
  int compile = 0;
  int run = 0;
  std::string output;
};
// Compiles and runs a program on a fresh host; the built-ins' process-wide
// state is reset first.
#include "script/builtins/RunState.h"
BuiltinRUN RunBuiltins(const std::string& program, ScriptClockSOURCE clock = nullptr);
// Runs a program on a given host, keeping the built-ins' state.
BuiltinRUN RunBuiltinsOn(BuiltinTestHOST& host, const std::string& program);
