// The PostScript interpreter over Ghostscript, a module of its own: the
// program loads it the first time a PostScript picture is drawn
// (platform/codecs/PostScriptCodec.cpp). The program runs from memory as the
// interpreter's standard input, in its safe mode, on a page of fixed size.
// The safe mode still lets a program read, write and delete files in the
// temporary folder: for the run, the temporary folder is a new empty folder
// of the run's own, which takes the page (a binary portable pixmap) and is
// removed afterwards. The interpreter runs in a child process of its own:
// a program that never ends is stopped after a while, and whatever it does
// to the interpreter stays out of the player.
#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codecs/PostScriptModule.h"

namespace {

// A program that runs longer than this is stopped.
constexpr auto kLongestRun = std::chrono::seconds(10);

struct RUN {
  const char* program = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
};

// A new empty folder of the run's own under the temporary folder, removed
// with all in it when the run is over.
class RunFOLDER {
 public:
  RunFOLDER() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qz-postscript-XXXXXX";
    if (mkdtemp(pattern.data())) folder_ = pattern;
  }
  ~RunFOLDER() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  RunFOLDER(const RunFOLDER&) = delete;
  RunFOLDER& operator=(const RunFOLDER&) = delete;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

int ReadIn(void* handle, char* buffer, int length) {
  RUN& run = *static_cast<RUN*>(handle);
  if (length <= 0) return 0;
  const std::size_t n = std::min(run.size - run.at, static_cast<std::size_t>(length));
  std::memcpy(buffer, run.program + run.at, n);
  run.at += n;
  return static_cast<int>(n);
}

// What the program prints goes nowhere.
int WriteOut(void*, const char*, int length) { return length; }


// A number of a pixmap header at p, after white space and comments.
bool HeaderNumber(const std::vector<unsigned char>& b, std::size_t& p, long& value) {
  for (;;) {
    while (p < b.size() && (b[p] == ' ' || b[p] == '\n' || b[p] == '\r' || b[p] == '\t')) ++p;
    if (p < b.size() && b[p] == '#') {
      while (p < b.size() && b[p] != '\n') ++p;
      continue;
    }
    break;
  }
  if (p >= b.size() || b[p] < '0' || b[p] > '9') return false;
  value = 0;
  while (p < b.size() && b[p] >= '0' && b[p] <= '9' && value < 1000000) value = value * 10 + (b[p++] - '0');
  return true;
}

// The pixels of a binary pixmap of the expected size, or null.
const unsigned char* PagePixels(const std::vector<unsigned char>& b, int width, int height) {
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return nullptr;
  std::size_t p = 2;
  long w = 0, h = 0, maxval = 0;
  if (!HeaderNumber(b, p, w) || !HeaderNumber(b, p, h) || !HeaderNumber(b, p, maxval)) return nullptr;
  if (w != width || h != height || maxval != 255 || p >= b.size()) return nullptr;
  ++p;  // the single white space after the header
  return b.size() - p >= static_cast<std::size_t>(width) * height * 3 ? b.data() + p : nullptr;
}

// The file's bytes, at most limit of them.
std::vector<unsigned char> ReadPage(const std::string& path, std::size_t limit) {
  std::vector<unsigned char> bytes;
  std::ifstream in(path, std::ios::binary);
  char chunk[65536];
  while (in && bytes.size() < limit) {
    in.read(chunk, static_cast<std::streamsize>(std::min(sizeof chunk, limit - bytes.size())));
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  }
  return bytes;
}

// The run itself, in the child process, with the run's folder as its
// temporary folder.
int RenderHere(const char* program, std::size_t size, int width, int height, double xDpi, double yDpi,
               unsigned char* rgb, const std::string& folder) {
  if (setenv("TMPDIR", folder.c_str(), 1) != 0) return -1;
  const std::string pagePath = folder + "/page.ppm";
  RUN run;
  run.program = program;
  run.size = size;
  void* gs = nullptr;
  if (gsapi_new_instance(&gs, &run) < 0 || !gs) return -1;
  gsapi_set_stdio_with_handle(gs, ReadIn, WriteOut, WriteOut, &run);
  gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
  char resolution[64], geometry[64];
  std::snprintf(resolution, sizeof resolution, "-r%.4fx%.4f", xDpi, yDpi);
  std::snprintf(geometry, sizeof geometry, "-g%dx%d", width, height);
  // SAFER: no file is opened but the interpreter's own resources and those
  // of the temporary folder (the run's own), and no program or pipe is
  // started; the output file cannot be changed by the program. FIXEDMEDIA
  // keeps the page at the size asked.
  std::string args[] = {"qzplayer",
                        "-dSAFER",
                        "-dBATCH",
                        "-dNOPAUSE",
                        "-dNOPROMPT",
                        "-dQUIET",
                        "-dFIXEDMEDIA",
                        "-dTextAlphaBits=4",
                        "-dGraphicsAlphaBits=4",
                        "-sDEVICE=ppmraw",
                        "-sOutputFile=" + pagePath,
                        geometry,
                        resolution,
                        "-"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  const int code = gsapi_init_with_args(gs, static_cast<int>(argv.size()), argv.data());
  const int exitCode = gsapi_exit(gs);
  gsapi_delete_instance(gs);
  if ((code < 0 && code != gs_error_Quit) || exitCode < 0) return -1;
  const std::vector<unsigned char> bytes = ReadPage(pagePath, static_cast<std::size_t>(width) * height * 3 + 4096);
  const unsigned char* page = PagePixels(bytes, width, height);
  if (!page) return -1;
  std::memcpy(rgb, page, static_cast<std::size_t>(width) * height * 3);
  return 0;
}

int Render(const char* program, std::size_t size, int width, int height, double xDpi, double yDpi,
           unsigned char* rgb) {
  if (!program || !rgb || width <= 0 || height <= 0) return -1;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  RunFOLDER folder;
  if (folder.Folder().empty()) return -1;
  // The child writes the page into memory both processes share.
  void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return -1;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    munmap(shared, bytes);
    return -1;
  }
  if (child == 0) {
    // The run ends with the program however the program ends (a stop signal
    // that finds the program waiting here ends it at once), and a stop
    // signal sent to the whole group ends the run too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    alarm(0);
    const int r =
        RenderHere(program, size, width, height, xDpi, yDpi, static_cast<unsigned char*>(shared), folder.Folder());
    _exit(r == 0 ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  int status = 0;
  bool ended = false;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      ended = true;
      break;
    }
    if ((done < 0 && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    usleep(2000);
  }
  const bool drawn = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (drawn) std::memcpy(rgb, shared, bytes);
  munmap(shared, bytes);
  return drawn ? 0 : -1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const PostScriptFUNCS* QzGhostscript() {
  static const PostScriptFUNCS funcs{&Render};
  return &funcs;
}
