// Reads the input as a script's data file: text fields of every type, whole
// lines, and binary records with texts and fixed texts, in input, binary and
// random modes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzScratch.h"

#include "script/CodeBuffer.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"
#include "script/builtins/TableHost.h"

namespace {

// Gives the script a window identity without a real window: the address of token is cast to the
// pointer type and used here only as a key. The destructor closes the files under that same key,
// then clears the global pointer, which would otherwise dangle once the host is gone.
class FuzzHOST final : public TableHOST {
 public:
  FuzzHOST() : TableHOST(0) { TheScriptRunState().window = reinterpret_cast<PlayFRAME*>(&token); }
  ~FuzzHOST() {
    CloseScriptFiles(reinterpret_cast<PlayFRAME*>(&token), 1);
    TheScriptRunState().window = nullptr;
  }
  char token = 0;
};

// The first loop stops when a whole round of reads adds up to 0, or after 200 rounds. The FileGet
// loop has no count of its own and relies on the runner's step limit.
const char kReader[] =
    "TYPE Rec\n b AS BYTE\n s AS SHORT\n g AS SINGLE\n t AS STRING\n fx AS STRING * 5\n d(2) AS DOUBLE\nEND TYPE\n"
    "DIM r AS Rec, i AS INTEGER, x AS DOUBLE, s AS STRING, fx AS STRING * 3\n"
    "f = FileOpen(PATH, OM_INPUT, OA_READ, 0)\n"
    "FOR k = 1 TO 200\n"
    "  a = FileInput(f, i) + FileInput(f, x) + FileInput(f, s) + FileInput(f, fx) + FileLineInput(f, s)\n"
    "  IF a = 0 THEN EXIT FOR\n"
    "NEXT\nq = FileClose(f)\n"
    "f = FileOpen(PATH, OM_BINARY, OA_READ, 0)\n"
    "DO WHILE FileGet(f, r)\nLOOP\nq = FileClose(f)\n"
    "f = FileOpen(PATH, OM_RANDOM, OA_READ, 7)\n"
    "FOR k = 1 TO 100\n  q = FileSeek(f, k)\n  q = FileGet(f, s) + FileLoc(f)\nNEXT\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = qzfuzz::WriteScratchFile("script.dat", data, size);
  std::string program = kReader;
  // The search restarts at the front after each replacement, so the scratch path must not itself
  // contain PATH, or the loop would never end.
  for (std::size_t at; (at = program.find("PATH")) != std::string::npos;) program.replace(at, 4, "\"" + path + "\"");
  FuzzHOST host;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  // Only a scan that returns 0x4000 is run. The runner's block ends before the code it was given
  // is deleted, and the host outlives both.
  if (scanner.DoScan(program.c_str(), &host, PGT_PROGRAM, nullptr, code) == 0x4000) {
    ScriptRUNNER runner(0);
    runner.SetStepLimit(200000);
    runner.InitRunner(code, &host, nullptr);
    runner.DoRun(0);
  }
  delete code;
  return 0;
}
