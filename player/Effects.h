// Effect lists and responses: how the player runs a response (its program,
// its effect list with the optional sound, its link), how the actions of an
// effect list are begun and advanced tick by tick, how conditions are
// evaluated, and how enter, exit, hold and move settings become moves. The
// PlayFRAME methods are in Effects.cpp.
#pragma once

#include "platform/afx/String.h"
#include "platform/win32/Types.h"

class CodeBUFFER;
class EnterSCRIPT;
class HoldSCRIPT;
class MciNODE;
class PlayFRAME;
class PlayNODE;
class PlayPAGE;
class FeedbackSCRIPT;
class SimpleMOVE;
struct MoveINFO;

// Resource texts of the error contexts of responses and conditions.
constexpr UINT IDS_CONTEXT_OBJECT = 9072;
constexpr UINT IDS_CONTEXT_CONDITION = 9073;
constexpr UINT IDS_CONTEXT_SOUND_CONDITION = 9074;
constexpr UINT IDS_CONTEXT_PROGRAM = 9075;
constexpr UINT IDS_CONTEXT_PAGE = 142;
constexpr UINT IDS_FLASH_WINDOWED_VIDEO = 9076;

// Statuses of the script engine that a response program may end with.
constexpr int kScriptGoesOn = 0x4000;
constexpr int kScriptPageChanged = 0x4001;
// A condition that was stopped because it ran too long (it counts as false).
constexpr int kConditionRanTooLong = 0x405A;
// A response program that ran past its bound while the title waited for
// it (input from the user, a timed response that came due) was stopped.
constexpr int kProgramHeldTooLong = 0x405B;
// Memory ran out while the script ran.
constexpr int kScriptNoMemory = 0x4052;

// How the view compiles and runs response programs and conditions. The
// script engine answers by default; tests put a fake in its place.
class ProgramRUNNER {
 public:
  virtual ~ProgramRUNNER() = default;
  // Compiles text as statements (kind 0) or an expression (kind 2): the
  // status, with the code (owned by the caller) or the line of the error.
  virtual int Compile(PlayFRAME* view, const char* text, int kind, CodeBUFFER** code, int* line) = 0;
  // Runs a response program for the layer and response; the caller ends
  // the run context (EndScriptContext) once the view's flags are back.
  virtual int Run(PlayFRAME* view, CodeBUFFER* code, PlayPAGE* layer, FeedbackSCRIPT* response, int* line) = 0;
  // Evaluates a condition for the layer; result is preset to 1.
  virtual int Evaluate(PlayFRAME* view, CodeBUFFER* code, PlayPAGE* layer, int* result, int* line) = 0;
};
// The runner in use: the one installed, else the script engine's.
ProgramRUNNER* TheProgramRunner();
// Installs a runner (null: back to the script engine). Not owned.
void SetProgramRunner(ProgramRUNNER* runner);
// The script engine's runner (the view's compiler, response runner and
// host context).
ProgramRUNNER* EngineProgramRunner();

// The error context of a response program or condition: the object's (or
// for a page response, the page's) name in quotes after its resource text,
// then the text of the given id.
CString ErrorContext(PlayNODE* node, PlayPAGE* layer, UINT textId);

// 1 (true) without a condition; else the condition's result, reporting a
// failure (0 when the user then chose to close the player).
int EvalCondition(PlayFRAME* view, CodeBUFFER* condition, UINT textId, MciNODE* media, PlayPAGE* layer,
                  PlayNODE* node = nullptr);

// The move of an enter or exit script over the client rectangle, or null.
MoveINFO* MakeEnterMoveInfo(PlayNODE* node, EnterSCRIPT* script, int exit, const RECT& client);
// The move of a move action; index 0, 1, 2 chooses the track's end mode
// (first point at the centre, last point at the centre, as stored).
MoveINFO* MakeMoveInfo(PlayNODE* node, SimpleMOVE* move, int index);
// The move of a hold script: its first point at the object's centre the
// first time, else as stored.
MoveINFO* MakeHoldMoveInfo(PlayNODE* node, HoldSCRIPT* hold, int firstTime);

// The timed-event table and hold deadline of a layer that finished
// entering at now.
void BuildTimedEvents(DWORD now, PlayPAGE* layer);

// The 30 x 30 squares at the corners of the node's pixel box shrunk by 5
// that twinkle corner phase 0, 1 or 2 marks; answers how many.
int TwinkleBoxes(PlayNODE* node, int phase, RECT boxes[4]);
