// The shell services the player asks of the platform: the registry's file
// associations under HKEY_CLASSES_ROOT (an extension's file type and a
// type's "shell\open\command" or "shell\play\command"), and starting,
// waiting for and closing programs. Associations come from the system's
// shared MIME database (globs2 files) and are opened with xdg-open; both sit
// behind replaceable providers so that tests run without a desktop. Command
// lines are always built from argument lists and split again by the
// kernel's rules: no shell ever sees them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000000u)))
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif

// A key below HKEY_CLASSES_ROOT (or below a key opened from it); only keys
// the associations know exist.
LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result);
// The default value of the key (or of its sub-key when given). With a null
// value or a size too small, *size gets the bytes needed (with the NUL) and
// the answer is ERROR_MORE_DATA (ERROR_SUCCESS for a null value).
LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR value, LONG* size);
LONG RegCloseKey(HKEY key);

// What the associations answer: the file type of an extension (with its
// dot, e.g. ".htm"), and the command of a type for a verb ("open", "play");
// empty when unknown. A command holds "%1" where the file goes.
struct ShellASSOCIATIONS {
  virtual ~ShellASSOCIATIONS() = default;
  virtual std::string TypeOfExtension(const std::string& extension) = 0;
  virtual std::string CommandOfType(const std::string& type, const std::string& verb) = 0;
};
// Installs the associations (null: the system's again); not owned.
void SetShellAssociations(ShellASSOCIATIONS* associations);

// How programs start: a command line without waiting (WinExec), a process to
// wait for (CreateProcessA), one step of waiting and the closing of its
// handles.
struct ShellLAUNCHER {
  virtual ~ShellLAUNCHER() = default;
  // Above 31 when the program started.
  virtual UINT Exec(const char* commandLine, UINT show) = 0;
  // The process handle, or null when the program did not start.
  virtual HANDLE Start(const char* commandLine, UINT show) = 0;
  // WAIT_OBJECT_0 once the process ended, WAIT_TIMEOUT while it runs.
  virtual DWORD Wait(HANDLE process, DWORD milliseconds) = 0;
  virtual void Close(HANDLE process) = 0;
};
ShellLAUNCHER& TheShellLauncher();
// Installs a launcher (null: the system's again); not owned.
void SetShellLauncher(ShellLAUNCHER* launcher);

namespace qz {
// One argument written so that SplitCommandLine gives it back unchanged.
std::string QuoteCommandArgument(const std::string& argument);
// The command line of an argument list: SplitCommandLine(result) == args.
std::string JoinCommandLine(const std::vector<std::string>& args);
// The system's associations read from MIME glob files under the data
// folders (XDG_DATA_HOME, XDG_DATA_DIRS); exposed for tests with folders
// of their own.
std::string MimeTypeOfExtension(const std::string& extension, const std::vector<std::string>& dataDirs);
}  // namespace qz
