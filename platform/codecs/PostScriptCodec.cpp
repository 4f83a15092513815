#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/PlatformModule.h"
#include "platform/backend/StopRequest.h"
#include "platform/codecs/PostScript.h"
#include "platform/codecs/PostScriptHelper.h"

extern char** environ;

namespace {

// The address space the interpreter may take besides its page: a page of the
// largest size draws in bands within a few tens of megabytes.
constexpr std::uint64_t kHelperMemory = 256u << 20;

// The helper's path, found once; empty (and said once on standard error)
// when it is missing.
const std::string& HelperPath() {
  static const std::string path = [] {
    std::string error;
    std::string found = PlatformFilePath(kPostScriptHelper, &error);
    if (found.empty())
      ReportMissingModule("PostScript interpreter", error, "PostScript pictures show their placeholder");
    return found;
  }();
  return path;
}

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

// The processor time a running process has taken so far, in seconds, from
// its /proc record (user and system ticks); -1 when it cannot be read.
double ProcessorTime(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The name in parentheses may hold blanks: the fields after it count from
  // the state (field 3); user time is field 14, system time field 15.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  const char* p = line.c_str() + close + 1;
  unsigned long long ticks[2] = {0, 0};
  for (int field = 3; field <= 15 && *p; ++field) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (field >= 14) ticks[field - 14] = v;
    while (*p && *p != ' ') ++p;
  }
  const long perSecond = sysconf(_SC_CLK_TCK);
  return perSecond > 0 ? static_cast<double>(ticks[0] + ticks[1]) / static_cast<double>(perSecond) : -1;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Starts the helper on the folder's program: standard streams on the null
// device, no other file of the player open in it, default signal handling,
// the folder as its temporary folder. 0 when it could not start.
pid_t StartHelper(const std::string& helper, const std::string& folder, int width, int height, double xDpi,
                  double yDpi, double cpuSeconds, std::uint64_t memory) {
  char numbers[6][64];
  std::snprintf(numbers[0], sizeof numbers[0], "%d", width);
  std::snprintf(numbers[1], sizeof numbers[1], "%d", height);
  std::snprintf(numbers[2], sizeof numbers[2], "%.6f", xDpi);
  std::snprintf(numbers[3], sizeof numbers[3], "%.6f", yDpi);
  // The helper's own processor bound is a backstop, in whole seconds, above
  // the one the player keeps.
  std::snprintf(numbers[4], sizeof numbers[4], "%d",
                static_cast<int>(std::ceil(cpuSeconds)) + 1 + kPostScriptStartSeconds);
  std::snprintf(numbers[5], sizeof numbers[5], "%llu", static_cast<unsigned long long>(memory));
  std::vector<std::string> args = {helper, folder, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                                   numbers[5]};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) variables.emplace_back(*e);
  variables.push_back("TMPDIR=" + folder);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return 0;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  const int started = posix_spawn(&child, helper.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? child : 0;
}

// A run whose clock is virtual (headless) does not measure the helper's
// run in real time: the clock stands while the helper works, so what is
// drawn must not depend on how busy the machine is. Only this bound keeps a
// helper that hangs without working from holding the run for ever.
constexpr double kVirtualClockRealSeconds = 120;

bool ClockIsVirtual() { return HasBackend() && GetBackend().IsHeadless(); }

// The processor time the helper said its start took (seconds), or -1 while
// it has not said it. The program may write in the folder too: what it
// could claim is held to what a start may take.
double StartTime(const std::string& folder) {
  std::ifstream in(folder + "/" + kPostScriptStartFile);
  long long microseconds = -1;
  if (!(in >> microseconds) || microseconds < 0) return -1;
  return std::min(static_cast<double>(microseconds) / 1e6, static_cast<double>(kPostScriptStartSeconds));
}

// Waits for the helper to end, stopping it when it takes more processor or
// real time than allowed; true when it ended by itself with 0. time gets
// what the run took (no real time under a virtual clock). The processor
// time is counted from the interpreter's start: that part costs the same
// for every picture, and a busy machine makes it cost more; until it is
// over it may take kPostScriptStartSeconds.
bool AwaitHelper(pid_t child, const std::string& folder, PostScriptTIME& time, bool& stopped) {
  const bool virtualClock = ClockIsVirtual();
  const double realBound = virtualClock ? kVirtualClockRealSeconds : time.realSeconds;
  double started = -1;
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  int status = 0;
  rusage usage{};
  stopped = false;
  for (;;) {
    const pid_t done = wait4(child, &status, WNOHANG, &usage);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      // Not a child of ours any more (it cannot be waited for): stop it.
      kill(child, SIGKILL);
      time.realUsed = virtualClock ? 0 : elapsed();
      return false;
    }
    if (started < 0) started = StartTime(folder);
    const double cpu = ProcessorTime(child) - (started < 0 ? kPostScriptStartSeconds : started);
    // A stop signal for the program ends the wait at once: the program ends
    // on its own, not through the last-resort ending a second later.
    if (cpu > time.cpuSeconds || elapsed() > realBound || StopRequested()) {
      stopped = true;
      kill(child, SIGKILL);
      while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      break;
    }
    usleep(2000);
  }
  time.realUsed = virtualClock ? 0 : elapsed();
  if (started < 0) started = StartTime(folder);
  time.cpuUsed = std::max(0.0, Seconds(usage.ru_utime) + Seconds(usage.ru_stime) - std::max(started, 0.0));
  // A run the system stopped at the helper's own processor bound was
  // stopped at its limit too.
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) stopped = true;
  return !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

namespace {

// The largest side of a whole picture whose part is drawn.
constexpr int kMostWholeSide = 1 << 24;

int Render(const std::uint8_t* program, std::size_t size, const double box[4], int wholeWidth, int wholeHeight,
           const int* window, CodecIMAGE& out, std::uint64_t maxPixels, PostScriptTIME& time) {
  if (!program || !box || wholeWidth <= 0 || wholeHeight <= 0) return kPostScriptFailed;
  const int left = window ? window[0] : 0, top = window ? window[1] : 0;
  const int width = window ? window[2] : wholeWidth, height = window ? window[3] : wholeHeight;
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left > wholeWidth - width || top > wholeHeight - height)
    return kPostScriptFailed;
  if (width > 65535 || height > 65535 || static_cast<std::uint64_t>(width) * height > maxPixels ||
      wholeWidth > kMostWholeSide || wholeHeight > kMostWholeSide)
    return kPostScriptTooLarge;
  const double boxWidth = box[2] - box[0], boxHeight = box[3] - box[1];
  if (!(boxWidth > 0 && boxHeight > 0 && std::isfinite(boxWidth) && std::isfinite(boxHeight)))
    return kPostScriptFailed;
  if (!(time.cpuSeconds > 0 && time.realSeconds > 0)) return kPostScriptStopped;
  const std::string& helper = HelperPath();
  if (helper.empty()) return kPostScriptMissing;
  // The program is placed as an encapsulated picture: its bounding box's
  // corner on the page's (the window's bottom left corner, when only part
  // is drawn), its showpage ignored, and after it whatever it left on the
  // operand and dictionary stacks dropped and its state undone; then the
  // page is shown once.
  const double xDpi = wholeWidth * 72.0 / boxWidth, yDpi = wholeHeight * 72.0 / boxHeight;
  const double x0 = box[0] + left * 72.0 / xDpi, y0 = box[1] + (wholeHeight - top - height) * 72.0 / yDpi;
  char head[512];
  std::snprintf(head, sizeof head,
                "/QzEpsState save def /QzDictCount countdictstack def /QzOpCount count 1 sub def "
                "userdict begin /showpage {} def 0 setgray 0 setlinecap 1 setlinewidth 0 setlinejoin "
                "10 setmiterlimit [] 0 setdash newpath %.6f %.6f translate\n%%%%BeginDocument: picture\n",
                -x0, -y0);
  static const char kTail[] =
      "\n%%EndDocument\ncount QzOpCount sub {pop} repeat countdictstack QzDictCount sub {end} repeat "
      "QzEpsState restore showpage\n";
  const std::size_t pageBytes = static_cast<std::size_t>(width) * height * 3;
  try {
    out.pixels.resize(pageBytes);
  } catch (const std::bad_alloc&) {
    return kPostScriptNoMemory;
  }
  RunFOLDER folder;
  if (folder.Folder().empty()) return kPostScriptFailed;
  {
    std::ofstream file(folder.Folder() + "/" + kPostScriptProgramFile, std::ios::binary);
    file.write(head, static_cast<std::streamsize>(std::strlen(head)));
    file.write(reinterpret_cast<const char*>(program), static_cast<std::streamsize>(size));
    file.write(kTail, sizeof kTail - 1);
    if (!file.flush()) return kPostScriptFailed;
  }
  const pid_t child =
      StartHelper(helper, folder.Folder(), width, height, xDpi, yDpi, time.cpuSeconds, kHelperMemory + 2 * pageBytes);
  if (child <= 0) return kPostScriptMissing;
  bool stopped = false;
  if (!AwaitHelper(child, folder.Folder(), time, stopped)) return stopped ? kPostScriptStopped : kPostScriptFailed;
  const std::vector<unsigned char> bytes = ReadPage(folder.Folder() + "/" + kPostScriptPageFile, pageBytes + 4096);
  const unsigned char* page = PagePixels(bytes, width, height);
  if (!page) return kPostScriptFailed;
  for (std::size_t i = 0; i < pageBytes; i += 3) {
    out.pixels[i] = page[i + 2];
    out.pixels[i + 1] = page[i + 1];
    out.pixels[i + 2] = page[i];
  }
  out.width = width;
  out.height = height;
  out.channels = kCodecBgr;
  out.xResolution = static_cast<int>(std::lround(xDpi));
  out.yResolution = static_cast<int>(std::lround(yDpi));
  return 0;
}

}  // namespace

int RenderPostScriptMemory(const std::uint8_t* program, std::size_t size, const double box[4], int width,
                           int height, CodecIMAGE& out, std::uint64_t maxPixels, PostScriptTIME& time,
                           const int* window) {
  time.cpuUsed = time.realUsed = 0;
  out = CodecIMAGE{};
  const int result = Render(program, size, box, width, height, window, out, maxPixels, time);
  if (result != 0) out = CodecIMAGE{};
  return result;
}
