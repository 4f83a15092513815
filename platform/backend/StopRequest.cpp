#include "platform/backend/StopRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
// A pipe the signal writes a byte into, so that a wait on it ends whichever
// thread the signal came to.
int g_wakePipe[2] = {-1, -1};
// The program's processor time when the signal came, and at the last look
// since; the time the main thread had waited for a processor while ready to
// run (-1: not known), and the clock, at the last look (microseconds each).
volatile long long g_spentAtSignal = 0, g_spentAtLook = 0, g_keptAtLook = -1, g_clockAtLook = 0;

long long Microseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

long long ProcessorMicroseconds() { return Microseconds(CLOCK_PROCESS_CPUTIME_ID); }

// The time the main thread has spent ready to run while others had the
// processors (microseconds), or -1 when the system does not say. Read in a
// signal handler: only calls safe there.
long long KeptWaitingMicroseconds() {
  const int fd = open("/proc/self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  // "<time run> <time kept waiting> <slices>", nanoseconds.
  ssize_t i = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0 || i >= n || text[i] != ' ') return -1;
  ++i;
  long long kept = 0;
  const ssize_t first = i;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) kept = kept * 10 + (text[i] - '0');
  return i > first ? kept / 1000 : -1;
}

void SetLooks(unsigned seconds) {
  const itimerval every{{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  setitimer(ITIMER_REAL, &every, nullptr);
}

void OnLook(int) {
  // A look may come late (the program had no processor when it was due),
  // and the next one then soon after: what the program did is set against
  // the time that really went by since the last look.
  const long long spent = ProcessorMicroseconds();
  const long long kept = KeptWaitingMicroseconds();
  const long long now = Microseconds(CLOCK_MONOTONIC);
  const long long keptSinceLook = kept >= 0 && g_keptAtLook >= 0 ? kept - g_keptAtLook : 0;
  const long long asleep = (now - g_clockAtLook) - (spent - g_spentAtLook) - keptSinceLook;
  const bool overdue = StopOverdue(spent - g_spentAtSignal, spent - g_spentAtLook, asleep);
  g_spentAtLook = spent;
  g_keptAtLook = kept;
  g_clockAtLook = now;
  if (!overdue) return;
  static const char kText[] = "qzplayer: still busy after the stop signal; ending now\n";
  ssize_t written = write(2, kText, sizeof kText - 1);
  (void)written;
  SetLooks(0);
  // The stop signal's own handler was reset when it came: sent again it
  // ends the process the way it would have without the player's handler.
  const int sig = g_stopSignal;
  if (sig > 0) kill(getpid(), sig);
  _exit(128 + (sig > 0 ? sig : SIGTERM));
}

void OnStopSignal(int sig) {
  g_stopSignal = sig;
  const long long spent = ProcessorMicroseconds();
  g_spentAtSignal = spent;
  g_spentAtLook = spent;
  g_keptAtLook = KeptWaitingMicroseconds();
  g_clockAtLook = Microseconds(CLOCK_MONOTONIC);
  SetLooks(kStopGraceSeconds);
  if (g_wakePipe[1] >= 0) {
    const char byte = 1;
    ssize_t written = write(g_wakePipe[1], &byte, 1);
    (void)written;
  }
}

}  // namespace

int StopRequestWakeFd() {
  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  return g_wakePipe[0];
}

void CatchStopSignals() {
  StopRequestWakeFd();
  struct sigaction look {};
  look.sa_handler = &OnLook;
  // A look that finds the program on its way leaves the calls it broke into
  // to go on.
  look.sa_flags = SA_RESTART;
  sigemptyset(&look.sa_mask);
  sigaction(SIGALRM, &look, nullptr);
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A write to a connection whose other end went (the display's, when the
  // display goes; a sound output whose reader closed) fails with EPIPE and
  // is answered as that failure, instead of ending the program unreported.
  signal(SIGPIPE, SIG_IGN);
}

bool StopOverdue(long long sinceSignal, long long sinceLook, long long asleepSinceLook) {
  if (sinceSignal >= static_cast<long long>(kStopBusySeconds) * 1000000) return true;
  // Next to no processor time: waiting for nothing, when it slept through
  // the time (not kept waiting for a processor by a machine too busy to
  // give it any).
  return sinceLook < kStopWaitingMicroseconds && asleepSinceLook >= kStopAsleepMicroseconds;
}

bool StopRequested() { return g_stopSignal != 0; }

void StopRequestHandled() {
  if (!g_stopSignal) return;
  SetLooks(0);
  // Said here, once, whichever way the run ended: through the message
  // loop's WM_QUIT or through the headless run's own end.
  std::fprintf(stderr, "qzplayer: stopped by a signal; ending the run\n");
}

void ResetStopRequest() {
  SetLooks(0);
  g_stopSignal = 0;
  char bytes[64];
  if (g_wakePipe[0] >= 0)
    while (read(g_wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}
