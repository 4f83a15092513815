// The run context of the built-ins: which play window, page layer and
// response the running script belongs to, the effects it collects, its
// unpainted changes, the INPUT flag and the eight effect groups. One record
// for the whole process: only one script runs at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/Types.h"

class PlayFRAME;
class PlayPAGE;
class FeedbackSCRIPT;
class EffectSCRIPT;
class EffectNODE;

constexpr int kEffectGroups = 8;

struct ScriptRunSTATE {
  PlayFRAME* window = nullptr;
  PlayPAGE* layer = nullptr;
  FeedbackSCRIPT* response = nullptr;  // null while a condition is evaluated
  EffectSCRIPT* pending = nullptr;     // effects collected without waiting
  RECT dirty{0, 0, 0, 0};              // changed and not yet repainted
  int inputFlag = 0;                   // 1 after an INPUT confirmed with OK
  DWORD startTime = 0;                 // the play clock when the context was set
  EffectNODE* groups[kEffectGroups] = {};
};
ScriptRunSTATE& TheScriptRunState();

// What the built-ins of this library ask of a play window. The player
// installs them; without them a window has no clock and no title file.
struct ScriptPlayerHOOKS {
  DWORD (*playTime)(PlayFRAME* window) = nullptr;
  std::string (*titlePath)(PlayFRAME* window) = nullptr;
};
void SetScriptPlayerHooks(const ScriptPlayerHOOKS& hooks);
const ScriptPlayerHOOKS& ScriptPlayerHooks();

// The local date and time the clock built-ins read; replaceable for tests.
struct ScriptLocalTIME {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using ScriptClockSOURCE = ScriptLocalTIME (*)();
void SetScriptClock(ScriptClockSOURCE source);  // null: the machine's clock
ScriptLocalTIME ScriptNow();

// Forgets the process-wide state of the built-ins: the run context, the
// random generator, the file slots and the directory search (tests).
void ResetScriptBuiltins();
void ResetScriptRandom();
void ResetScriptFiles();
