/*
 * Starts host programs for the Win32 calls WinExec and CreateProcessA and follows their exit. Both
 * calls split the command line, look up the program's host file and spawn it with a translated
 * argument list. The child's pid then goes into a kernel object, which CreateProcessA hands out as
 * a handle and WinExec drops at once. Waiting, asking for the exit code and dropping the object
 * all go through one collecting method, because the host gives up a child's status only once.
 */
#include "platform/kernel/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/afx/CodePage.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/PathMap.h"

// Passed on by Spawn, so a child inherits this process's environment; the environment argument of
// CreateProcessA is not used.
extern char** environ;

namespace {

// Owns the duty to collect one child. The exit code stays STILL_ACTIVE until Reap has seen the
// end, then keeps its value.
struct ProcessObject : KernelObject {
  pid_t pid = -1;
  bool exited = false;
  DWORD exitCode = STILL_ACTIVE;

  // Collects the exit status; with block false only when it is there.
  bool Reap(bool block) {
    // A second waitpid after the status was collected would fail, or hit an unrelated child that
    // got the same pid.
    if (exited) return true;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid) {
      exited = true;
      // A child ended by a signal has no exit status of its own and reports 3.
      exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 3u;
      return true;
    }
    // The status cannot be had, for example because it was collected elsewhere. The child counts
    // as ended with code 0, so that waits on it finish.
    if (r < 0) {
      exited = true;
      exitCode = 0;
      return true;
    }
    return false;
  }

  ~ProcessObject() override {
    // The test of pid matters: waitpid with -1 would collect any child of this process.
    if (pid > 0 && !Reap(false)) {
      // Nobody waits any more; a helper collects the status so that the
      // child does not linger.
      pid_t p = pid;
      try {
        // The pid is captured by value, since the object is gone while the thread still waits.
        std::thread([p] {
          int status = 0;
          while (::waitpid(p, &status, 0) < 0 && errno == EINTR) {
          }
        }).detach();
      } catch (const std::exception&) {
        // No thread can be made (memory ran out): the child's status stays
        // uncollected until the program ends, which is all it costs.
      }
    }
  }
};

struct ThreadObject : KernelObject {};

bool IsExecutableFile(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

bool HasDrivePrefix(const std::string& s) {
  return s.size() >= 3 && s[1] == ':' && (s[2] == '\\' || s[2] == '/') &&
         ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// The host file of a program name; empty when none. errorOut gets the reason.
std::string LocateProgram(const std::string& name, DWORD& errorOut) {
  std::vector<std::string> names{name};
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  // "Tool.EXE" is also tried as "Tool", since host programs usually carry no extension. The name
  // as given comes first.
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".exe") == 0) names.push_back(name.substr(0, name.size() - 4));
  bool hasFolder = name.find_first_of("\\/:") != std::string::npos;
  errorOut = ERROR_FILE_NOT_FOUND;
  for (const auto& n : names) {
    qz::ResolvedPath rp = qz::ResolveWindowsPath(n.c_str());
    if (rp.exists && !rp.isDirectory) {
      if (IsExecutableFile(rp.host)) return rp.host;
      // Kept as the answer if no later candidate can be run: the file is there but is not an
      // executable one.
      errorOut = ERROR_BAD_FORMAT;
    } else if (hasFolder && !rp.parentExists) {
      errorOut = ERROR_PATH_NOT_FOUND;
    }
  }
  // A name with a folder or drive is not searched for elsewhere. A bare name was already tried in
  // the current folder by the loop above.
  if (hasFolder) return {};
  std::string prog = qz::ProgramHostPath();
  std::vector<std::string> folders{prog.substr(0, prog.find_last_of('/'))};
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    size_t start = 0;
    while (start <= p.size()) {
      size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      if (end > start) folders.push_back(p.substr(start, end - start));
      start = end + 1;
    }
  }
  // Both spellings are tried in one folder before the next, so the program's own folder wins over
  // PATH.
  for (const auto& folder : folders) {
    for (const auto& n : names) {
      std::string candidate = folder + "/" + qz::AnsiToUtf8(n);
      if (IsExecutableFile(candidate)) return candidate;
    }
  }
  return {};
}

// Starts the program; answers the process id or -1 with the error.
pid_t Spawn(const std::vector<std::string>& args, const std::string& hostProgram, const char* hostDir,
            DWORD& errorOut) {
  std::vector<std::string> hostArgs;
  hostArgs.push_back(hostProgram);
  for (size_t i = 1; i < args.size(); ++i) {
    // Only an argument that names something existing is translated: with C: at "/",
    // "C:\data\a.txt" becomes "/data/a.txt". Anything else passes as text, converted to UTF-8.
    if (HasDrivePrefix(args[i])) {
      qz::ResolvedPath rp = qz::ResolveWindowsPath(args[i].c_str());
      if (rp.exists) {
        hostArgs.push_back(rp.host);
        continue;
      }
    }
    hostArgs.push_back(qz::AnsiToUtf8(args[i]));
  }
  std::vector<char*> argv;
  // The pointers reach into hostArgs, so it must be complete by now; growing it later could move
  // the strings.
  for (auto& a : hostArgs) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (hostDir) posix_spawn_file_actions_addchdir_np(&actions, hostDir);
  pid_t pid = -1;
  // Starting a program costs about a millisecond of the host's time.
  qz::CountHostWork(1000);
  int rc = posix_spawn(&pid, hostProgram.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawn returns its error number instead of setting errno.
    errorOut = rc == ENOEXEC ? ERROR_BAD_FORMAT : qz::Win32ErrorFromErrno(rc);
    return -1;
  }
  return pid;
}

}  // namespace

namespace qz {

// Splits on blanks outside quotes. A quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  if (!commandLine) return args;
  const char* p = commandLine;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          // Backslashes count in pairs only before a quote: three and a quote give one backslash
          // and a literal quote. After an even number the quote stays unread and the next turn
          // takes it as a delimiter.
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg.push_back('"');
            ++p;
          }
        } else {
          arg.append(n, '\\');
        }
      } else if (*p == '"') {
        // A doubled quote inside quotes is a literal quote.
        if (quoted && p[1] == '"') {
          arg.push_back('"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    // Pushed even when empty, so that "" stays an argument.
    args.push_back(arg);
  }
  return args;
}

}  // namespace qz

UINT WinExec(LPCSTR lpCmdLine, UINT) {
  std::vector<std::string> args = qz::SplitCommandLine(lpCmdLine);
  if (args.empty()) return ERROR_FILE_NOT_FOUND;
  DWORD error = 0;
  std::string host = LocateProgram(args[0], error);
  if (host.empty()) return error;
  pid_t pid = Spawn(args, host, nullptr, error);
  // Results above 31 mean success to callers of WinExec, so larger error codes are folded into
  // ERROR_BAD_FORMAT.
  if (pid < 0) return error > 31 ? ERROR_BAD_FORMAT : error;
  // Nobody waits for it: a process object that is dropped at once hands the
  // child to the collecting helper.
  auto* proc = new ProcessObject;
  proc->pid = pid;
  delete proc;
  return 33;
}

// The application name, when given, picks the file, and the command line then supplies only the
// arguments after its first word. The program is located before lpCurrentDirectory is looked at,
// so a relative name counts from the caller's folder.
BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD, LPVOID, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION lpProcessInformation) {
  std::vector<std::string> args = qz::SplitCommandLine(lpCommandLine);
  std::string program = lpApplicationName ? std::string(lpApplicationName) : (args.empty() ? "" : args[0]);
  if (program.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (args.empty()) args.push_back(program);
  DWORD error = 0;
  std::string host = LocateProgram(program, error);
  if (host.empty()) {
    SetLastError(error);
    return FALSE;
  }
  std::string dir;
  if (lpCurrentDirectory) {
    qz::ResolvedPath rp = qz::ResolveWindowsPath(lpCurrentDirectory);
    if (!rp.exists || !rp.isDirectory) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    dir = rp.host;
  }
  pid_t pid = Spawn(args, host, lpCurrentDirectory ? dir.c_str() : nullptr, error);
  if (pid < 0) {
    SetLastError(error);
    return FALSE;
  }
  auto* proc = new ProcessObject;
  proc->pid = pid;
  HANDLE hProcess = qz::RegisterKernelObject(proc);
  HANDLE hThread = qz::RegisterKernelObject(new ThreadObject);
  if (lpProcessInformation) {
    *lpProcessInformation = PROCESS_INFORMATION{hProcess, hThread, static_cast<DWORD>(pid), static_cast<DWORD>(pid)};
  } else {
    // With no structure to receive them, the handles could not be closed by the caller.
    CloseHandle(hProcess);
    CloseHandle(hThread);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto* proc = qz::LookupKernelObjectAs<ProcessObject>(hHandle);
  if (!proc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (dwMilliseconds == INFINITE) {
    proc->Reap(true);
    return WAIT_OBJECT_0;
  }
  // A real child runs on real time: poll its status in short steps.
  DWORD waited = 0;
  for (;;) {
    if (proc->Reap(false)) return WAIT_OBJECT_0;
    // Checked after the status, so a timeout of 0 still polls once. For 12 ms the sleeps are 5, 5
    // and 2, followed by a last look.
    if (waited >= dwMilliseconds) return WAIT_TIMEOUT;
    DWORD step = dwMilliseconds - waited < 5 ? dwMilliseconds - waited : 5;
    struct timespec ts {0, static_cast<long>(step) * 1000000L};
    nanosleep(&ts, nullptr);
    waited += step;
  }
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto* proc = qz::LookupKernelObjectAs<ProcessObject>(hProcess);
  if (!proc || !lpExitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Refreshes the code without blocking, so polling callers need no wait first. Host exit codes
  // fit in 0 to 255 and cannot be mistaken for STILL_ACTIVE (259).
  proc->Reap(false);
  *lpExitCode = proc->exitCode;
  return TRUE;
}
