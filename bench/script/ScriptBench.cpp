// Loop, call, string, array and append workloads of qzbasic against Lua 5.4, as whole
// processes with start-up left out (each iteration also runs the empty program
// and takes its time off), the start-up of qzbasic apart (an empty program),
// and the engine in process (compiled once, run each iteration) for profiling.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "script/CodeBuffer.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "script/SystemContext.h"

extern char** environ;

namespace {

class NullHOST : public SystemCONTEXT {
 public:
  ~NullHOST() = default;
};

std::string ProgramPath(const std::string& name) { return std::string(QZ_SCRIPT_PROGRAMS) + "/" + name; }

std::string Program(const std::string& name) {
  std::ifstream in(ProgramPath(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wall time of one run of a program, its output discarded; -1 when it cannot run.
double ProcessSeconds(const std::string& exe, const std::string& arg) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::string e = exe, a = arg;
  char* argv[] = {e.data(), a.data(), nullptr};
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawn(&pid, e.c_str(), &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One process run per iteration, timed by its wall time; with a start-up
// program, less the wall time of a run of that.
void Process(benchmark::State& state, const char* exe, const char* file, const char* startup) {
  if (!*exe) {
    state.SkipWithError("interpreter not installed");
    return;
  }
  for (auto _ : state) {
    double e = *startup ? ProcessSeconds(exe, ProgramPath(startup)) : 0.0;
    double s = ProcessSeconds(exe, ProgramPath(file));
    if (s < 0 || e < 0) {
      state.SkipWithError("the program failed");
      return;
    }
    // A start-up slower than the whole run (a busy machine) leaves a tiny time.
    state.SetIterationTime(s > e ? s - e : 1e-6);
  }
}

void Engine(benchmark::State& state, const char* file) {
  std::string src = Program(file);
  NullHOST host;
  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  if (scanner.DoScan(src.c_str(), &host, PGT_PROGRAM, nullptr, code) != 0x4000) {
    state.SkipWithError("compile failed");
    return;
  }
  std::unique_ptr<CodeBUFFER> own(code);
  ScriptRUNNER runner(0);
  for (auto _ : state) {
    runner.InitRunner(code, &host, nullptr);
    benchmark::DoNotOptimize(runner.DoRun(0));
  }
}

// A hostile program of n lines: 0 DIM lines, 1 FOR loops nested n deep on
// as many variables (refused at the 21st), 2 numbered lines each jumping to
// a label, 3 single-line IFs nested n deep on one line.
std::string HostileProgram(int kind, int n) {
  std::string s;
  for (int k = 0; k < n; ++k) {
    std::string i = std::to_string(k);
    switch (kind) {
      case 0: s += "DIM v" + i + " AS INTEGER\n"; break;
      case 1: s += "FOR i" + i + " = 1 TO 2\n"; break;
      case 2: s += std::to_string(k + 1) + " IF x THEN GOTO " + std::to_string(n - k) + "\n"; break;
      default: s += "IF 1 THEN "; break;
    }
  }
  if (kind == 3) s += "PRINT 1 ELSE PRINT 2\n";
  return s;
}

// Compiling a hostile program; its time per line stays the same at any size.
void Compile(benchmark::State& state) {
  const std::string src = HostileProgram(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  NullHOST host;
  for (auto _ : state) {
    ScriptSCANNER scanner;
    CodeBUFFER* code = nullptr;
    benchmark::DoNotOptimize(scanner.DoScan(src.c_str(), &host, PGT_PROGRAM, nullptr, code));
    delete code;
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}

}  // namespace

BENCHMARK(Compile)->ArgsProduct({{0, 1, 2, 3}, {20000, 200000}})->Unit(benchmark::kMillisecond);

#define QZ_WORKLOAD(name)                                                                     \
  BENCHMARK_CAPTURE(Process, qzbasic_##name, QZ_QZBASIC, #name ".bas", "empty.bas")           \
      ->UseManualTime()                                                                       \
      ->Iterations(3)                                                                         \
      ->Unit(benchmark::kMillisecond);                                                        \
  BENCHMARK_CAPTURE(Process, lua_##name, QZ_LUA54, #name ".lua", "empty.lua")                 \
      ->UseManualTime()                                                                       \
      ->Iterations(3)                                                                         \
      ->Unit(benchmark::kMillisecond);                                                        \
  BENCHMARK_CAPTURE(Engine, name, #name ".bas")->Iterations(1)->Unit(benchmark::kMillisecond)

QZ_WORKLOAD(loop);
QZ_WORKLOAD(call);
QZ_WORKLOAD(string);
QZ_WORKLOAD(array);
QZ_WORKLOAD(append);
QZ_WORKLOAD(append_big);
QZ_WORKLOAD(append_element);
QZ_WORKLOAD(append_byref);

// Start-up: an empty program, compiled and run.
BENCHMARK_CAPTURE(Process, qzbasic_empty, QZ_QZBASIC, "empty.bas", "")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Process, lua_empty, QZ_LUA54, "empty.lua", "")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
