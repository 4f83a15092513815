// A request from outside to end the program: SIGINT or SIGTERM. The signal
// only raises a flag; the message calls hand out WM_QUIT while it stands,
// so every message loop, nested or not, ends, and the headless run ends as
// at its end time. A program still busy a second after the signal (a long
// load, a wait that sees no messages) is ended then as the signal would
// have ended it.
#pragma once

// Catches SIGINT and SIGTERM. A second signal after the first is not caught.
void CatchStopSignals();
// True once a stop signal came.
bool StopRequested();
// A descriptor that becomes readable when a stop signal comes (made on the
// first call; -1 when no pipe could be made): a blocking wait watches it.
int StopRequestWakeFd();
// The program ends on its own now: the last-resort ending is called off,
// and a stop signal that came is reported on standard error.
void StopRequestHandled();
// Tests: forget a signal that came (and call off its last-resort ending).
void ResetStopRequest();

// Seconds a program may take from the signal until its message loop ends.
constexpr unsigned kStopGraceSeconds = 1;
