// Handlers of the built-in table, by group.
#pragma once

#include "script/builtins/BuiltinTable.h"

#define QZ_BUILTIN(name) VALUE* Bi##name(ScriptRUNNER* runner, void** args, int* status)

// Rows whose work needs a play window answer a zero result until the player
// installs their handlers.
QZ_BUILTIN(NeedsPlayer);

// math
QZ_BUILTIN(Abs); QZ_BUILTIN(Atn); QZ_BUILTIN(Cos); QZ_BUILTIN(Exp); QZ_BUILTIN(Fix); QZ_BUILTIN(Int);
QZ_BUILTIN(Log); QZ_BUILTIN(Sgn); QZ_BUILTIN(Sin); QZ_BUILTIN(Sqr); QZ_BUILTIN(Tan);
QZ_BUILTIN(Randomize); QZ_BUILTIN(Rnd);
// strings
QZ_BUILTIN(InStr); QZ_BUILTIN(Str); QZ_BUILTIN(StrComp); QZ_BUILTIN(StrConv); QZ_BUILTIN(Chr);
QZ_BUILTIN(LCase); QZ_BUILTIN(UCase); QZ_BUILTIN(LTrim); QZ_BUILTIN(RTrim); QZ_BUILTIN(Trim);
QZ_BUILTIN(Repeat); QZ_BUILTIN(Space); QZ_BUILTIN(Asc); QZ_BUILTIN(Left); QZ_BUILTIN(Right);
QZ_BUILTIN(Mid); QZ_BUILTIN(Len); QZ_BUILTIN(Val); QZ_BUILTIN(LineCount); QZ_BUILTIN(GetLine);
// date and time
QZ_BUILTIN(GetYear); QZ_BUILTIN(GetMonth); QZ_BUILTIN(GetDay); QZ_BUILTIN(GetHour);
QZ_BUILTIN(GetMinute); QZ_BUILTIN(GetSecond); QZ_BUILTIN(GetMilliSecond); QZ_BUILTIN(GetPlaySecond);
QZ_BUILTIN(WeekDay);
// objects and input that need no play window
QZ_BUILTIN(RGB); QZ_BUILTIN(GetInputState);
// files
QZ_BUILTIN(FileOpen); QZ_BUILTIN(FileClose); QZ_BUILTIN(FileInput); QZ_BUILTIN(FilePrint);
QZ_BUILTIN(FileLineInput); QZ_BUILTIN(FileGet); QZ_BUILTIN(FilePut); QZ_BUILTIN(FileReset);
QZ_BUILTIN(FileSeek); QZ_BUILTIN(FileLoc); QZ_BUILTIN(FileSize); QZ_BUILTIN(DirFirst);
QZ_BUILTIN(DirNext); QZ_BUILTIN(GetDir); QZ_BUILTIN(ChDir); QZ_BUILTIN(FileAttr); QZ_BUILTIN(GetFileName);
