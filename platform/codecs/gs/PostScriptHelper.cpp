// The PostScript interpreter's helper program over Ghostscript (its contract
// is in platform/codecs/PostScriptHelper.h). The player never loads the
// interpreter: it starts this program for each picture
// (platform/codecs/PostScriptCodec.cpp), which bounds itself, runs the
// picture's program from memory in the interpreter's safe mode and leaves
// the page in its folder. The safe mode still lets a program read, write and
// delete files in the temporary folder: that is the run's own folder, which
// the player removes afterwards, and no file there may grow past the page's
// size.
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/codecs/PostScriptHelper.h"

namespace {

struct RUN {
  std::vector<char> program;
  std::size_t at = 0;
  std::string folder;
  bool started = false;
};

// Says, once, what the interpreter's start took of processor time: written
// aside and renamed, so that the player never reads half of it.
void SayStarted(RUN& run) {
  run.started = true;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return;
  const long long microseconds = (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
                                 usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  const std::string path = run.folder + "/" + kPostScriptStartFile;
  {
    std::ofstream out(path + ".new", std::ios::binary);
    out << microseconds;
    if (!out.flush()) return;
  }
  std::rename((path + ".new").c_str(), path.c_str());
}

int ReadIn(void* handle, char* buffer, int length) {
  RUN& run = *static_cast<RUN*>(handle);
  if (!run.started) SayStarted(run);
  if (length <= 0) return 0;
  const std::size_t n = std::min(run.program.size() - run.at, static_cast<std::size_t>(length));
  std::memcpy(buffer, run.program.data() + run.at, n);
  run.at += n;
  return static_cast<int>(n);
}

// What the program prints goes nowhere.
int WriteOut(void*, const char*, int length) { return length; }

bool Whole(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == 0 && value >= low && value <= high;
}

bool Real(const char* text, double low, double high, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

bool Bound(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  return setrlimit(resource, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  long width = 0, height = 0, cpuSeconds = 0, memory = 0;
  double xDpi = 0, yDpi = 0;
  if (argc != 8 || !*argv[1] || !Whole(argv[2], 1, 65535, width) || !Whole(argv[3], 1, 65535, height) ||
      !Real(argv[4], 1e-3, 1e6, xDpi) || !Real(argv[5], 1e-3, 1e6, yDpi) || !Whole(argv[6], 1, 3600, cpuSeconds) ||
      !Whole(argv[7], 1 << 20, 1L << 40, memory))
    return 2;
  const std::string folder = argv[1];
  const std::size_t pageBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // The bounds come first: processor time (the player stops the run sooner;
  // this holds should the player be gone), address space, the size of any
  // file written, and no core file. A run whose player ends ends too.
  if (!Bound(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) + 1) ||
      !Bound(RLIMIT_AS, static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)) ||
      !Bound(RLIMIT_FSIZE, pageBytes + (1u << 20), pageBytes + (1u << 20)) || !Bound(RLIMIT_CORE, 0, 0))
    return 1;
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) return 1;

  RUN run;
  run.folder = folder;
  const std::string programPath = folder + "/" + kPostScriptProgramFile;
  {
    std::ifstream in(programPath, std::ios::binary);
    if (!in) return 1;
    run.program.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(programPath.c_str());
  if (setenv("TMPDIR", folder.c_str(), 1) != 0) return 1;

  void* gs = nullptr;
  if (gsapi_new_instance(&gs, &run) < 0 || !gs) return 1;
  gsapi_set_stdio_with_handle(gs, ReadIn, WriteOut, WriteOut, &run);
  gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
  char resolution[64], geometry[64];
  std::snprintf(resolution, sizeof resolution, "-r%.4fx%.4f", xDpi, yDpi);
  std::snprintf(geometry, sizeof geometry, "-g%ldx%ld", width, height);
  // SAFER: no file is opened but the interpreter's own resources and those
  // of the temporary folder (the run's own), and no program or pipe is
  // started; the output file cannot be changed by the program. FIXEDMEDIA
  // keeps the page at the size asked.
  std::string args[] = {"qzpostscript",
                        "-dSAFER",
                        "-dBATCH",
                        "-dNOPAUSE",
                        "-dNOPROMPT",
                        "-dQUIET",
                        "-dFIXEDMEDIA",
                        "-dTextAlphaBits=4",
                        "-dGraphicsAlphaBits=4",
                        "-sDEVICE=ppmraw",
                        "-sOutputFile=" + folder + "/" + kPostScriptPageFile,
                        geometry,
                        resolution,
                        "-"};
  std::vector<char*> gsArgv;
  for (std::string& a : args) gsArgv.push_back(a.data());
  const int code = gsapi_init_with_args(gs, static_cast<int>(gsArgv.size()), gsArgv.data());
  const int exitCode = gsapi_exit(gs);
  gsapi_delete_instance(gs);
  return (code < 0 && code != gs_error_Quit) || exitCode < 0 ? 1 : 0;
}
