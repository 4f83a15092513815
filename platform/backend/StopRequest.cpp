#include "platform/backend/StopRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
// A pipe the signal writes a byte into, so that a wait on it ends whichever
// thread the signal came to.
int g_wakePipe[2] = {-1, -1};

void OnOverdue(int) {
  static const char kText[] = "qzplayer: still busy after the stop signal; ending now\n";
  ssize_t written = write(2, kText, sizeof kText - 1);
  (void)written;
  // The stop signal's own handler was reset when it came: sent again it
  // ends the process the way it would have without the player's handler.
  const int sig = g_stopSignal;
  if (sig > 0) kill(getpid(), sig);
  _exit(128 + (sig > 0 ? sig : SIGTERM));
}

void OnStopSignal(int sig) {
  g_stopSignal = sig;
  alarm(kStopGraceSeconds);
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
  struct sigaction overdue {};
  overdue.sa_handler = &OnOverdue;
  sigemptyset(&overdue.sa_mask);
  sigaction(SIGALRM, &overdue, nullptr);
  struct sigaction action {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return g_stopSignal != 0; }

void StopRequestHandled() {
  if (!g_stopSignal) return;
  alarm(0);
  // Said here, once, whichever way the run ended: through the message
  // loop's WM_QUIT or through the headless run's own end.
  std::fprintf(stderr, "qzplayer: stopped by a signal; ending the run\n");
}

void ResetStopRequest() {
  alarm(0);
  g_stopSignal = 0;
  char bytes[64];
  if (g_wakePipe[0] >= 0)
    while (read(g_wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}
