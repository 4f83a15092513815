// Compiles the input as a script and runs it with a statement budget.
// The first byte chooses the kind: response program, title-wide script or
// condition. Library calls are forbidden on the runner.
#include <cstddef>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  int kind = data[0] % 3;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  FuzzHOST host;
  GlobalCONTEXT context;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  if (scanner.DoScan(text.c_str(), &host, kind, &context, code) != 0x4000) return 0;
  {
    ScriptRUNNER runner(0);
    runner.SetStepLimit(20000);
    runner.InitRunner(code, &host, &context);
    if (kind == PGT_CONDITION) {
      int yes = 0;
      runner.GetConditionResult(&yes);
    } else {
      if (kind == PGT_GLOBAL_DEF) context.PrepareRunning(&runner);
      runner.DoRun(0);
    }
    context.FreeAllVar();
    context.pGlobalRunner = nullptr;
  }
  delete code;
  ScriptResetEngine();
  return 0;
}
