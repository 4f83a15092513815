#include "platform/backend/StopRequest.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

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
}

}  // namespace

void CatchStopSignals() {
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
}
