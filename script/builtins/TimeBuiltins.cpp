// Clock built-ins: the local date and time, the play clock, week days.
#include "script/builtins/BuiltinHandlers.h"
#include "script/builtins/RunState.h"
#include "script/builtins/WeekDay.h"

#define UNUSED_ALL \
  (void)runner;    \
  (void)args;      \
  (void)status

QZ_BUILTIN(GetYear) { UNUSED_ALL; return NewIntValue(ScriptNow().year); }
QZ_BUILTIN(GetMonth) { UNUSED_ALL; return NewIntValue(ScriptNow().month); }
QZ_BUILTIN(GetDay) { UNUSED_ALL; return NewIntValue(ScriptNow().day); }
QZ_BUILTIN(GetHour) { UNUSED_ALL; return NewIntValue(ScriptNow().hour); }
QZ_BUILTIN(GetMinute) { UNUSED_ALL; return NewIntValue(ScriptNow().minute); }
QZ_BUILTIN(GetSecond) { UNUSED_ALL; return NewIntValue(ScriptNow().second); }
QZ_BUILTIN(GetMilliSecond) { UNUSED_ALL; return NewIntValue(ScriptNow().millisecond); }

QZ_BUILTIN(GetPlaySecond) {
  UNUSED_ALL;
  PlayFRAME* window = TheScriptRunState().window;
  const ScriptPlayerHOOKS& hooks = ScriptPlayerHooks();
  // Without a play window or a clock hook the script gets 0, not an error. Otherwise the hook's
  // count is scaled by 0.001, so 1500 becomes 1.5.
  if (!window || !hooks.playTime) return NewDoubleValue(0);
  return NewDoubleValue(hooks.playTime(window) * 0.001);
}

QZ_BUILTIN(WeekDay) {
  (void)runner;
  (void)status;
  return NewIntValue(ScriptWeekDay(ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2)));
}

QZ_BUILTIN(GetInputState) {
  UNUSED_ALL;
  return NewIntValue(TheScriptRunState().inputFlag);
}

// Counts the days up to the date, with the leap days of the years before it, and takes the
// remainder by 7. For 1 January 2000 dayOfYear is 1 and y is 1999: 1 + 729635 + 499 + 4 - 19 +
// 1721425 = 2451545, and 2451546 % 7 = 6, a Saturday.
std::int32_t ScriptWeekDay(std::int32_t year, std::int32_t month, std::int32_t day) {
  static const int kBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // This test must stay ahead of the kBefore reads: month is used as an index just below, and only
  // 1 to 12 keeps both reads inside the table.
  if (year < 0 || month < 1 || month > 12) return -1;
  int length = kBefore[month] - kBefore[month - 1] + (leap && month == 2 ? 1 : 0);
  if (day < 1 || day > length) return -1;
  std::int64_t dayOfYear = kBefore[month - 1] + day + (leap && month > 2 ? 1 : 0);
  std::int64_t y = static_cast<std::int64_t>(year) - 1;
  std::int64_t number = dayOfYear + 365 * y + y / 4 + y / 400 - y / 100 + 1721425;
  return static_cast<std::int32_t>((number + 1) % 7);
}
