// The thread's message queue: posted and sent messages, the retrieval order
// (posted and input messages, WM_QUIT, WM_PAINT, WM_TIMER), timers on the
// backend clock, and the loop helpers. Waiting for messages is a wait on the
// backend: headless it moves the virtual clock to the next due timer.
#pragma once

#include "platform/user/MessageCodes.h"
#include "platform/win32/Types.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts a message taken from the queue back at its end as it was taken: its
// time and the cursor position it carries (where the pointer stood when it
// was made) are kept, so a mouse message held aside for a while is still
// answered where it was made. FALSE for a window that has gone.
BOOL RepostMessage(const MSG* msg);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int exitCode);
// Names the program's main window, to which a close request of the desktop
// or of a signal goes as WM_CLOSE; without one (or without a main window)
// the request posts WM_QUIT.
using MainWindowQUERY = HWND (*)();
void SetMainWindowQuery(MainWindowQUERY query);
BOOL WaitMessage();
// Sleeps until a message waits in the queue or ms milliseconds have passed
// (INFINITE: no limit): WAIT_OBJECT_0 + count when a message waits, else
// WAIT_TIMEOUT. Waits on no handles (count must be 0); every kind of message
// wakes it, whatever the mask. A message already waiting answers at once.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask);
BOOL GetInputState();
// Kinds of messages in the queue.
enum : UINT {
  QS_KEY = 0x0001,
  QS_MOUSEMOVE = 0x0002,
  QS_MOUSEBUTTON = 0x0004,
  QS_POSTMESSAGE = 0x0008,
  QS_TIMER = 0x0010,
  QS_PAINT = 0x0020,
  QS_SENDMESSAGE = 0x0040,
  QS_HOTKEY = 0x0080,
  QS_ALLPOSTMESSAGE = 0x0100,
  QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON,
  QS_INPUT = QS_MOUSE | QS_KEY,
  QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY,
  QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE,
};
// The kinds (of those asked for) of the message the queue would give next,
// in both words; 0 when none waits. Unlike an empty PeekMessageA, asking
// does not count as polling: the headless clock stays and nothing sleeps.
DWORD GetQueueStatus(UINT flags);
// Whether a posted message that test answers TRUE for waits in the queue:
// the posted messages (input among them) in their order, then WM_QUIT (no
// window) once the program was told to quit. A look at the queue as a
// PeekMessageA that leaves the messages: the backend's input is taken in
// first and, when none is found, the look counts as an empty poll. The
// queue is read once whatever the test looks for: a program busy without
// its message loop asks whether any of the closes it ends for waits.
BOOL PostedMessageWaiting(BOOL (*test)(const MSG& msg, void* user), void* user);
// The same look for a program that waits whole (no message loop, nothing
// it shows changes meanwhile): no window's picture is shown and, found or
// not, the look lets no time pass.
BOOL PostedMessageQueued(BOOL (*test)(const MSG& msg, void* user), void* user);
// The top-level window a waiting key message closes once dispatched
// (Alt+F4 for the window or a window inside it), or null.
HWND WindowTheKeyCloses(const MSG& msg);
// Keys typed while a top-level window that answers none has the keyboard
// (a start-up picture) are kept for the window that takes the keyboard
// next, in the order typed; a key that closes it (Alt+F4) still reaches
// it. HoldKeysOf starts keeping them for hwnd's top-level window, and
// keys read once it went are kept too. GiveHeldKeys hands what was kept
// to the window that has the keyboard in hwnd's top-level window, ahead of
// input that came later, and keeps no more; with null it forgets them.
void HoldKeysOf(HWND hwnd);
void GiveHeldKeys(HWND hwnd);
DWORD GetMessageTime();
DWORD GetCurrentThreadId();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Presents every top-level window whose picture changed since it was last
// shown. Message retrieval does this before it looks at the queue or waits.
void UserFlushPresents();
