/*
 * Holds the run context, the player's hooks and the clock source for the whole process and hands
 * them out through plain accessors. The time comes from the installed clock, or from the machine
 * when none is set.
 */
#include "script/builtins/RunState.h"

#include <ctime>

namespace {
ScriptRunSTATE g_state;
ScriptPlayerHOOKS g_hooks;
ScriptClockSOURCE g_clock = nullptr;

ScriptLocalTIME MachineNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  ScriptLocalTIME t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}
}  // namespace

ScriptRunSTATE& TheScriptRunState() { return g_state; }
void SetScriptPlayerHooks(const ScriptPlayerHOOKS& hooks) { g_hooks = hooks; }
const ScriptPlayerHOOKS& ScriptPlayerHooks() { return g_hooks; }
void SetScriptClock(ScriptClockSOURCE source) { g_clock = source; }
ScriptLocalTIME ScriptNow() { return g_clock ? g_clock() : MachineNow(); }

// The installed player hooks survive this reset.
void ResetScriptBuiltins() {
  g_state = ScriptRunSTATE{};
  g_clock = nullptr;
  ResetScriptRandom();
  ResetScriptFiles();
}
