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
// since (microseconds).
volatile long long g_spentAtSignal = 0, g_spentAtLook = 0;

long long ProcessorMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void SetLooks(unsigned seconds) {
  const itimerval every{{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  setitimer(ITIMER_REAL, &every, nullptr);
}

void OnLook(int) {
  const long long spent = ProcessorMicroseconds();
  const bool overdue = StopOverdue(spent - g_spentAtSignal, spent - g_spentAtLook);
  g_spentAtLook = spent;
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
}

bool StopOverdue(long long sinceSignal, long long sinceLook) {
  return sinceSignal >= static_cast<long long>(kStopGraceSeconds) * 1000000 || sinceLook < kStopWaitingMicroseconds;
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
