// Loop, call, string and array workloads: the engine in process, and the
// same programs as whole processes of qzbasic, Lua 5.4 and bwbasic. The
// counters lua_ratio and bwbasic_ratio are qzbasic's process time divided
// by the other interpreter's (below 1: qzbasic is faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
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

std::string Program(const std::string& name) {
  std::ifstream in(std::string(QZ_SCRIPT_PROGRAMS) + "/" + name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Wall time of one run of a program, its output discarded; -1 when it cannot run.
double ProcessSeconds(const std::string& exe, const std::string& arg) {
  if (exe.empty()) return -1;
  double best = -1;
  for (int round = 0; round < 3; ++round) {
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
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = best < 0 ? s : std::min(best, s);
  }
  return best;
}

void Workload(benchmark::State& state, const char* name) {
  std::string dir = QZ_SCRIPT_PROGRAMS;
  std::string src = Program(std::string(name) + ".bas");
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
  double qz = ProcessSeconds(QZ_QZBASIC, dir + "/" + name + ".bas");
  double lua = ProcessSeconds(QZ_LUA54, dir + "/" + name + ".lua");
  double bwb = ProcessSeconds(QZ_BWBASIC, dir + "/" + name + ".bwb");
  state.counters["qzbasic_s"] = qz;
  if (lua > 0) {
    state.counters["lua_s"] = lua;
    state.counters["lua_ratio"] = qz / lua;
  }
  if (bwb > 0) {
    state.counters["bwbasic_s"] = bwb;
    state.counters["bwbasic_ratio"] = qz / bwb;
  }
}

}  // namespace

BENCHMARK_CAPTURE(Workload, loop, "loop")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Workload, call, "call")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Workload, string, "string")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Workload, array, "array")->Unit(benchmark::kMillisecond);
