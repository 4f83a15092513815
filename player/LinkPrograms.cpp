// Starting outside programs for links: command lines, file associations and
// web pages. Everything reaches the system through the platform's shell
// services: arguments are kept apart, never handed to a shell.
#include "player/Links.h"

#include <optional>

#include "platform/shell/Shell.h"
#include "platform/kernel/Process.h"
#include "platform/user/Message.h"
#include "platform/user/MessageCodes.h"
#include "player/PlayView.h"
#include "player/ScriptHost.h"
#include "title/PathRoutines.h"

namespace {

// How long one wait for a running program lasts before the window gets to
// paint again.
constexpr DWORD kWaitSliceMs = 50;

// Paints what has become invalid in the frame's window; nothing else is
// dispatched, so the frame cannot go away under the wait.
void KeepPainting(PlayFRAME* frame) {
  if (!frame || !frame->m_hWnd) return;
  MSG msg{};
  while (PeekMessageA(&msg, frame->m_hWnd, WM_PAINT, WM_PAINT, PM_REMOVE)) {
    // The end of the program comes whatever the filter: it stays for the
    // message loop (and ends the wait).
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchMessageA(&msg);
  }
}

bool Refused(const std::string& argument) { return argument.empty() || argument[0] == '-'; }

// The command of a file type for opening, else for playing.
bool CommandOfType(const std::string& type, std::string* command) {
  return ReadClassValue(type + "\\shell\\open\\command", command) ||
         ReadClassValue(type + "\\shell\\play\\command", command);
}

}  // namespace

bool ReadClassValue(const std::string& key, std::string* value) {
  HKEY k = nullptr;
  if (RegOpenKeyA(HKEY_CLASSES_ROOT, key.c_str(), &k) != ERROR_SUCCESS) return false;
  LONG size = 0;
  bool ok = RegQueryValueA(k, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0;
  if (ok) {
    std::string text(static_cast<size_t>(size), '\0');
    ok = RegQueryValueA(k, nullptr, text.data(), &size) == ERROR_SUCCESS;
    if (ok) *value = text.c_str();
  }
  RegCloseKey(k);
  return ok && !value->empty();
}

int RunExternalProgram(PlayFRAME* frame, const std::string& commandLine, UINT show, int wait) {
  ShellLAUNCHER& launcher = TheShellLauncher();
  if (!wait) return launcher.Exec(commandLine.c_str(), show) > 31 ? 1 : 0;
  HANDLE process = launcher.Start(commandLine.c_str(), show);
  if (!process) return 0;
  {
    std::optional<PlayFlagsOFF> waiting;
    if (frame) waiting.emplace(frame, PlayFlagsOFF::kScriptRun);
    // A close request (or the end of the program) ends the wait: the player
    // closes, and the started program runs on by itself.
    while (launcher.Wait(process, kWaitSliceMs) == WAIT_TIMEOUT) {
      KeepPainting(frame);
      if (PlayerClosing(frame)) break;
    }
  }
  launcher.Close(process);
  return 1;
}

std::vector<std::string> AssociationArgv(const std::string& command, const std::string& path) {
  std::string program;
  if (!command.empty() && command[0] == '"') {
    size_t close = command.find('"', 1);
    program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  return {program, path};
}

int OpenWithAssociation(PlayFRAME* frame, const std::string& path, int wait) {
  if (Refused(path)) return 0;
  std::string extension = GetFileExt(path.c_str());
  std::string type, command;
  if (extension.empty() || !ReadClassValue(extension, &type) || !CommandOfType(type, &command)) return 0;
  return RunExternalProgram(frame, qz::JoinCommandLine(AssociationArgv(command, path)), SW_SHOWNORMAL, wait);
}

void OpenInBrowser(const std::string& address) {
  if (Refused(address)) return;
  std::string type, command;
  if (!ReadClassValue(".htm", &type) && !ReadClassValue(".html", &type)) return;
  if (!ReadClassValue(type + "\\shell\\open\\command", &command)) return;
  TheShellLauncher().Exec(qz::JoinCommandLine(AssociationArgv(command, address)).c_str(), SW_SHOWNORMAL);
}
