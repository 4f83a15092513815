// The player's side of the script language: the host that the compiler and
// the runners of a play view call (built-ins, constants, PRINT into the play
// window, INPUT through a dialog), the run context that tells the built-ins
// which window, layer and response a script belongs to, and the glue that
// compiles and runs the title-wide script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/String.h"
#include "platform/win32/Types.h"
#include "script/SystemContext.h"
#include "script/builtins/RunState.h"
#include "script/builtins/ScriptFiles.h"

class PlayFRAME;
class PlayPAGE;
class PlayNODE;
class FeedbackSCRIPT;
class SimpleEFFECT;
class EffectNODE;
class ScriptRUNNER;

class MySystemCONTEXT final : public SystemCONTEXT {
 public:
  MySystemCONTEXT() = default;
  ~MySystemCONTEXT() = default;

  int LookupFunction(const char* name) override;
  int IsConstant(const char* name) override;
  void GetConstant(const char* name, CONSTVALUE* rec) override;
  VALUE* CallFunction(ScriptRUNNER* runner, int id, void** args, int* status) override;
  FuncDECLARE* GetFuncDeclare(int id) override;
  void Print(const char* text, int newLine) override;
  int Input(char** prompts, char** defaults, char** results, int count) override;
  void SetErrorRunner(ScriptRUNNER* runner) override { m_pErrorRunner = runner; }

  // The global runner whose PUBLIC function failed, or null.
  ScriptRUNNER* m_pErrorRunner = nullptr;
  // Text the host keeps for its callers; nothing in the player reads it.
  CString m_strText;
};

// ---- work of a call into the host
// What a built-in or a dialog of a script asks of the host counts as the
// script's work as well, in proportion to its time, whatever bytes it moves:
// the folder entries it looked at, the files it opened and read, the
// programs it started and the questions it asked (steps of the host's work
// meter, about a microsecond each), and the time it took on the player's
// clock (not the script's waits: the player's steps, a sound heard to its
// end). A condition that
// calls one in a loop is then stopped at its bound, about a second, as one
// of plain statements is. The time a person takes (to answer a dialog, in a
// program the script waits for) is not counted: the script waits for them.
constexpr std::uint64_t kScriptWorkPerHostStep = 4;
constexpr std::uint64_t kScriptWorkPerMs = 4096;
class CountedHostCALL {
 public:
  explicit CountedHostCALL(bool usersTime = false);
  ~CountedHostCALL();
  CountedHostCALL(const CountedHostCALL&) = delete;
  CountedHostCALL& operator=(const CountedHostCALL&) = delete;

 private:
  std::uint64_t m_steps;
  DWORD m_start;
  DWORD m_stepped;
  bool m_usersTime;
};

// ---- run context
void SetScriptContext(PlayFRAME* window, PlayPAGE* layer, FeedbackSCRIPT* response);
// Ends the run context: the link the program left the page by is followed
// and the effects it collected start, unless the program was stopped part
// way (it held the title, or memory ran out), whose collected effects are
// dropped with the rest of its unfinished work.
void EndScriptContext(bool stopped = false);
// Starts the collected effects as one running effect list; null without a
// play window or without collected effects.
EffectNODE* StartPendingEffects();
// Hands an effect action (a SimpleEFFECT, owned from here on) to the player:
// run at once and waited for (wait not 0), or collected. An action that
// never ends by itself (a move repeated without end, or at speed 0) is run
// but not waited for. 0 when the wait was cut short because the player is
// closing (the script is to end), else 1.
int AddScriptEffect(int wait, SimpleEFFECT* action);
// The play node of the object an argument names (type 0: an ANY argument),
// or null.
PlayNODE* FindScriptObject(void* arg, int type, int media);
// One full step of the player while a script waits, painted and shown at
// once; the window's input state stays fresh; the user's input and the
// timed responses that come due wait until the program ends, and the wait
// is no work of the program. 0 when the player is closing (a close request
// or the end of the program waits in the queue): the script is to end,
// else 1.
int StepScriptPlayer(PlayFRAME* window);
// While it lives, a call that blocks until a medium has played to its end
// (a sound played with the wait flag) is a wait of the script as a step of
// the player is: the whole player waits, but the wait is no work of the
// program, the user's input is taken in with its time and waits until the
// program ends, and a close of the player gives the wait up at once.
// Nothing is shown while it waits: the page stays as the wait found it.
// Made before the medium is opened: the time the opening takes is the
// wait's once the medium plays, and the call's work when it fails to open
// (no piece of wait follows).
class ScriptMediaWAIT {
 public:
  ScriptMediaWAIT();
  ~ScriptMediaWAIT();
  ScriptMediaWAIT(const ScriptMediaWAIT&) = delete;
  ScriptMediaWAIT& operator=(const ScriptMediaWAIT&) = delete;
  // Called when the medium's call returned: after a wait, what the program
  // painted shows and the player is looked at for a close. True when the
  // script is to end (a close gave the wait up or waits).
  bool Over();

 private:
  bool (*m_previous)(std::uint32_t);
  bool m_outerWaited;
  bool m_outerGivenUp;
  DWORD m_outerStart;
};
// The effect and page built-ins, installed into the built-in table.
void InstallEffectBuiltins();
void InstallPageBuiltins();
// The object, text and polygon built-ins, and the media, window and input
// built-ins.
void InstallObjectBuiltins();
void InstallMediaBuiltins();
// Repaints area of the play window for a script: answers the bytes of
// work the repaint did (its pixels and the outline nodes it walked), for
// the caller to count.
std::size_t RepaintForScript(PlayFRAME* view, const RECT& area);
// Stores integers into the ANY output variables args[first..first+count-1]
// (numbers by their own type); a variable of another type sets status
// 0x4012 and ends the filling there. 1 when all were stored.
int StoreOutputInts(void** args, int first, const std::int32_t* values, int count, int* status);
// A link that leaves the running script's page, followed for the context's
// window and layer when the response program ends (EndScriptContext); one
// left by a condition is dropped by the next SetScriptContext.
void DeferScriptLink(std::function<void(PlayFRAME*, PlayPAGE*)> link);
// Forgets a window, layer or response that is going away (the run context
// must not outlive them).
void ForgetScriptWindow(PlayFRAME* window);

// Whether the player is closing: the view's window (or the program's main
// window) has a close request waiting, or the program is to end. The
// message stays queued for the message loop.
int PlayerClosing(PlayFRAME* view);
// Whether a close seen by PlayerClosing, or by a script's work or wait that
// it ended, still waits: what was queued or came due meanwhile is then not
// to start. Unless one was seen it looks at nothing; its look shows no
// window's picture and lets no time pass.
int PlayerCloseSeen(PlayFRAME* view);

// ---- conditions
// A condition's run is stopped once it has done this much work (counted as
// the break checks count it, see ScriptSetBreakCheck: about four million
// statements or loop rounds, or a gigabyte of text made, copied or scanned,
// a fraction of a second and far more than a condition evaluated on every
// tick can take): one that has not ended by then is taken never to end.
constexpr std::int64_t kConditionWork = std::int64_t{1} << 22;
// Counts the break checks of the condition about to run on the view.
void BeginConditionRun(PlayFRAME* view);
// Stops counting; true when the condition was stopped because it ran too
// long. When it was stopped inside a PUBLIC function, the view's host names
// the title-wide script's runner as the failing one.
bool EndConditionRun();
// Whether a condition is running. A condition is evaluated to decide, not
// to wait: the waits of the built-ins it calls (Delay, a waited action, a
// step of concurrent actions, a program waited for, a sound played to its
// end) end at once.
bool ConditionRunning();

// ---- response programs
// A response program may hold the title (its statements and the built-ins
// it calls: the work counted as a condition's is) for kConditionWork, about
// a second. Past that it runs on while nothing waits for it, and is stopped
// as soon as the title waits for it: the user pressed a button or a key in
// the window, or another timed response has come due. Its waits (Delay, a
// waited action, a step of concurrent actions, a sound played to its end)
// are no work: the player steps (or waits whole, for the sound), and the
// input and the due responses are taken when it ends.
// Counts the work of the program about to run on the view for the response.
void BeginProgramRun(PlayFRAME* view, const FeedbackSCRIPT* response);
// Stops counting; true when the program was stopped because the title
// waited for it. When it was stopped inside a PUBLIC function, the view's
// host names the title-wide script's runner as the failing one.
bool EndProgramRun();

// ---- PRINT
// Where PRINT continues after a text of w x h pixels drawn at (x, y) in a
// client area of clientW x clientH.
void AdvancePrintPosition(int& x, int& y, int w, int h, int newLine, int clientW, int clientH);

// ---- INPUT dialog layout
// The pattern of every row, from the first prompt and the first edit box in
// client pixels.
struct InputRowPATTERN {
  int promptLeft = 0, promptRight = 0, promptHeight = 0;
  int editLeft = 0, editRight = 0, editHeight = 0;
  int gap = 0;  // from the prompt's bottom to the edit's top
  // The lowest bottom of the dialog's buttons (OK, Cancel), which sit beside
  // the first rows and must stay inside.
  int buttonsBottom = 0;
};
struct InputROW {
  bool hasPrompt = false;
  bool masked = false;  // the prompt ended in "****": hidden input
  std::string shown;    // the prompt as shown
  RECT prompt{0, 0, 0, 0};
  RECT edit{0, 0, 0, 0};
};
struct InputLAYOUT {
  std::vector<InputROW> rows;
  int clientHeight = 0;  // 6 pixels below the last edit box or the buttons
};
InputLAYOUT LayoutInputRows(const InputRowPATTERN& pattern, char** prompts, int count);

constexpr int kInputDialogTemplate = 600;
constexpr int kMaxInputRows = 10;
inline int InputPromptId(int row) { return 100 + 2 * row; }
inline int InputEditId(int row) { return 101 + 2 * row; }
inline int InputMaskedEditId(int row) { return 201 + 2 * row; }

// ---- the play view's script objects
// Makes the host, global context, compiler and runners of a view, compiles
// and runs the title-wide script; 0 when the user chose to close the
// player after an error.
int StartTitleScript(PlayFRAME* view, const char* scriptText);
// Deletes the view's script objects and closes its script files.
void EndTitleScript(PlayFRAME* view);
// Compiles a condition for the view (kind 2); null when it does not compile
// (the error is reported with the context text).
CodeBUFFER* CompileScriptCondition(PlayFRAME* view, const char* text, const char* context);
