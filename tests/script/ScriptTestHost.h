// A host for the engine tests: a few built-ins and constants, PRINT into a
// string, INPUT from scripted answers.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "script/CodeBuffer.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/SystemContext.h"

class TestHOST : public SystemCONTEXT {
 public:
  TestHOST();
  ~TestHOST() = default;

  int LookupFunction(const char* name) override;
  int IsConstant(const char* name) override;
  void GetConstant(const char* name, CONSTVALUE* rec) override;
  VALUE* CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) override;
  FuncDECLARE* GetFuncDeclare(int id) override;
  void Print(const char* text, int newLine) override;
  int Input(char** prompts, char** defaults, char** results, int count) override;
  void SetErrorRunner(ScriptRUNNER* runner) override { errorRunner = runner; }

  std::string output;
  std::deque<std::vector<std::string>> answers;  // one entry per INPUT; empty: cancel
  std::vector<std::vector<std::string>> inputDefaults;
  std::vector<std::vector<std::string>> inputPrompts;
  ScriptRUNNER* errorRunner = nullptr;
  int calls = 0;
};

struct RunRESULT {
  int compile = 0;
  int line = 0;  // where the compile stopped; after a run, the runner's current line
  int run = 0;
  std::string output;
};

// Compiles src with kind and runs it once on a fresh runner.
RunRESULT RunScript(const std::string& src, int kind = PGT_PROGRAM, TestHOST* host = nullptr,
                    GlobalCONTEXT* context = nullptr);
std::string Hex(int status);
