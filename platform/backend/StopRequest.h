// A request from outside to end the program: SIGINT or SIGTERM. The signal
// only raises a flag; the message calls hand out WM_QUIT while it stands,
// so every message loop, nested or not, ends, and the headless run ends as
// at its end time. A program that does not end by itself is ended as the
// signal would have ended it: once it has spent three seconds of processor
// time since the signal (busy with something else: a long load), or once a
// look a second after the last finds it used next to no processor time and
// slept through most of that time rather than being kept from a processor
// by others (a wait that sees no messages). A program that is only slow to
// end (a busy machine gives it little time, or none for a while) goes on
// ending by itself.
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

// Seconds of real time between looks at what a program spent after the
// signal, and the seconds of processor time it may spend until it ends
// (ending takes a few tenths of a second; a machine whose processors are
// shared by many makes each of its steps cost more).
constexpr unsigned kStopGraceSeconds = 1;
constexpr unsigned kStopBusySeconds = 3;
// Processor time a program still on its way uses between two looks at the
// least (a waiting one uses none; a starved one gets its share every few
// milliseconds), in microseconds.
constexpr long kStopWaitingMicroseconds = 10000;
// Time between two looks that a program that used next to no processor
// time must have slept (neither run nor been kept waiting for a processor)
// to count as waiting for nothing, in microseconds.
constexpr long kStopAsleepMicroseconds = 500000;

// Whether a program the stop signal came to is to be ended now: it has
// spent sinceSignal of processor time since the signal and sinceLook since
// the last look, and slept asleepSinceLook of the real time since the last
// look (microseconds each).
bool StopOverdue(long long sinceSignal, long long sinceLook, long long asleepSinceLook);
