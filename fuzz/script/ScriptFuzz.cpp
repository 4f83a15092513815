// Compiles the input as a script and runs it within a budget. The first
// byte chooses the kind (its value modulo 3: response program, title-wide
// script or condition) and the budget (its third modulo 2): a statement
// budget, under which every statement runs on its own from its records, or a
// budget of work asked through the break check, under which statements met
// again run translated as in the player. Library calls are forbidden on the
// runner.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "script/CodeBuffer.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/SystemContext.h"

namespace {

class FuzzHOST : public SystemCONTEXT {
 public:
  ~FuzzHOST() = default;
  void Print(const char*, int) override {}
};

std::uint64_t g_work = 0;
int WorkBudget(std::uint64_t work) {
  g_work += work;
  return g_work > 400000;
}

}  // namespace

namespace {

class PrintHOST : public SystemCONTEXT {
 public:
  ~PrintHOST() = default;
  void Print(const char* text, int newLine) override {
    out += text;
    if (newLine) out += "\n";
  }
  std::string out;
};

// One run of a compiled program: its status and what it printed.
struct RUN {
  int status = 0;
  std::string out;
};

RUN RunOnce(const std::string& text, int kind, bool translated) {
  RUN r;
  PrintHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  r.status = scanner.DoScan(text.c_str(), &host, kind, &context, code);
  if (r.status != 0x4000) return r;
  {
    ScriptRUNNER runner(0);
    g_work = 0;
    ScriptSetTranslation(translated ? 1 : -1);
    if (translated)
      ScriptSetBreakCheck(&WorkBudget);
    else
      runner.SetStepLimit(20000);
    runner.InitRunner(code, &host, &context);
    if (kind == PGT_CONDITION) {
      int yes = 0;
      r.status = runner.GetConditionResult(&yes);
      if (r.status == 0x4000) r.out = std::to_string(yes);
    } else {
      if (kind == PGT_GLOBAL_DEF) context.PrepareRunning(&runner);
      r.status = runner.DoRun(0);
    }
    ScriptSetBreakCheck(nullptr);
    ScriptSetTranslation(1);
    context.FreeAllVar();
    context.pGlobalRunner = nullptr;
  }
  delete code;
  ScriptResetEngine();
  r.out += host.out;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] / 3 % 2 == 0) {
    RunOnce(text, kind, false);
    return 0;
  }
  // Read from the records and translated, a program gives the same status
  // and output when neither run was stopped by its budget.
  RUN read = RunOnce(text, kind, false);
  if (read.status == 0x4001) return 0;
  RUN fast = RunOnce(text, kind, true);
  if (fast.status == 0x4001) return 0;
  if (read.status != fast.status || read.out != fast.out) {
    std::fprintf(stderr, "read 0x%X [%s]\ntranslated 0x%X [%s]\n", read.status, read.out.c_str(), fast.status,
                 fast.out.c_str());
    __builtin_trap();
  }
  return 0;
}
