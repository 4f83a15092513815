// qzbasic FILE: compiles FILE as a response program (--title: as a
// title-wide script) and runs it on the console.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include <unistd.h>

#include "platform/afx/CodePage.h"
#include "platform/kernel/ResourceLibrary.h"
#include "script/CodeBuffer.h"
#include "script/GlobalContext.h"
#include "script/ScriptRunner.h"
#include "script/ScriptScanner.h"
#include "tools/qzbasic/ConsoleHost.h"

namespace {

// The folder qzbasic runs from.
std::string ProgramFolder() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return std::string();
  std::string exe(self, static_cast<std::size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// The message of a status from the English resource library built beside
// qzbasic (UTF-8); empty when there is none.
std::string StatusText(int status) {
  static std::unique_ptr<ResourceLibrary> texts = ResourceLibrary::LoadFile(ProgramFolder() + "/lexica_en.dll", nullptr);
  const HRSRC__* r = texts ? texts->Find(6, static_cast<UINT>(status)) : nullptr;
  if (!r) return std::string();
  std::string out;
  std::string_view bytes(reinterpret_cast<const char*>(r->data), r->size);
  if (!qz::ConvertEncoding(bytes, "WINDOWS-1252", "UTF-8", out)) out.assign(bytes);
  return out;
}

// "compile" or "run", the status, the line and what the status means.
void ReportFailure(const char* stage, int status, int line) {
  std::string text = StatusText(status);
  std::fprintf(stderr, "%s 0x%04X line %d%s%s\n", stage, status, line, text.empty() ? "" : ": ", text.c_str());
}

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: qzbasic [--title] FILE\n"
               "Compiles FILE as a response program and runs it: PRINT writes to standard output,\n"
               "INPUT reads standard input.\n"
               "  --title    compile FILE as a title-wide script (its PUBLIC definitions and its\n"
               "             main part) instead\n"
               "  --help     show this text\n"
               "  --version  show the version\n"
               "Exit status: 0 when the program ran, 1 on a compile or run error, 2 on bad usage.\n");
}

int Main(int argc, char** argv) {
  bool title = false;
  const char* file = nullptr;
  int files = 0;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(arg, "--title") == 0) {
      title = true;
    } else if (options && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      Usage(stdout);
      return 0;
    } else if (options && std::strcmp(arg, "--version") == 0) {
      std::printf("qzbasic %s\n", QZ_VERSION);
      return 0;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "qzbasic: unknown option %s\n", arg);
      Usage(stderr);
      return 2;
    } else {
      file = arg;
      ++files;
    }
  }
  if (files != 1) {
    Usage(stderr);
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "qzbasic: cannot read %s\n", file);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  ConsoleHOST host(stdin, stdout);
  GlobalCONTEXT context;
  std::string folder = file;
  std::size_t slash = folder.find_last_of('/');
  // Outside libraries are looked for beside the script, then beside qzbasic.
  context.libraryFolders.push_back(slash == std::string::npos ? "." : folder.substr(0, slash));
  if (std::string exeFolder = ProgramFolder(); !exeFolder.empty()) context.libraryFolders.push_back(exeFolder);

  ScriptSCANNER scanner;
  CodeBUFFER* code = nullptr;
  int st = scanner.DoScan(text.c_str(), &host, title ? PGT_GLOBAL_DEF : PGT_PROGRAM, &context, code);
  if (st != SCRIPT_OK) {
    ReportFailure("compile", st, scanner.CurrentLine());
    return 1;
  }
  int rc = 0;
  {
    ScriptRUNNER runner(1);
    try {
      runner.InitRunner(code, &host, &context);
      if (title) context.PrepareRunning(&runner);
      st = runner.DoRun(title ? 1 : 0);
    } catch (const std::bad_alloc&) {
      // The variables did not fit before the run began (the line is that
      // of their DIM); the run itself turns a shortage into its status.
      st = SCRIPT_NO_MEMORY;
    }
    std::fflush(stdout);
    if (st != SCRIPT_OK && st != SCRIPT_ABORT) {
      ReportFailure("run", st, runner.CurrentLine());
      rc = 1;
    }
    context.FreeAllVar();
  }
  delete code;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "qzbasic: out of memory\n");
    return 1;
  }
}
