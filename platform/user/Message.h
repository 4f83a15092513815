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
BOOL GetInputState();
DWORD GetMessageTime();
DWORD GetCurrentThreadId();

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Presents every top-level window whose picture changed since it was last
// shown. Message retrieval does this before it looks at the queue or waits.
void UserFlushPresents();
