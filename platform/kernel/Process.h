// Starting programs. A command line is split into arguments by the
// platform's rules (blanks separate, double quotes group, backslashes escape
// only before a quote); the program is a Windows path (PathMap.h), looked for
// as written, then without ".exe", then in the program folder and on the
// search path; arguments that name an existing Windows path with a drive
// letter are handed over as host paths. Programs start through posix_spawn
// with the arguments as given: no shell ever sees the command line.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/FileApi.h"
#include "platform/win32/Types.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 259u
#define STARTF_USESHOWWINDOW 0x00000001u

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Above 31 when the program started; otherwise the error (2 file not found,
// 3 path not found, 11 bad format).
UINT WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);
// Waits for a process handle to end; INFINITE waits as long as it runs.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);

namespace qz {
std::vector<std::string> SplitCommandLine(const char* commandLine);
}  // namespace qz
