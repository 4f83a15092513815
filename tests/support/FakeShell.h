// Stand-ins for the system's file associations and program starts: tables
// of types and commands, and a launcher that records every command line and
// answers as it is told.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/Process.h"
#include "platform/shell/Shell.h"

namespace qztest {

class FakeASSOCIATIONS : public ShellASSOCIATIONS {
 public:
  FakeASSOCIATIONS() { SetShellAssociations(this); }
  ~FakeASSOCIATIONS() override { SetShellAssociations(nullptr); }
  std::string TypeOfExtension(const std::string& extension) override {
    auto it = types.find(extension);
    return it == types.end() ? "" : it->second;
  }
  std::string CommandOfType(const std::string& type, const std::string& verb) override {
    auto it = commands.find(type + "/" + verb);
    return it == commands.end() ? "" : it->second;
  }
  std::map<std::string, std::string> types;     // ".ext" -> type
  std::map<std::string, std::string> commands;  // "type/verb" -> command
};

class FakeLAUNCHER : public ShellLAUNCHER {
 public:
  FakeLAUNCHER() { SetShellLauncher(this); }
  ~FakeLAUNCHER() override { SetShellLauncher(nullptr); }
  UINT Exec(const char* commandLine, UINT) override {
    execs.push_back(commandLine);
    return Starts(commandLine) ? 33 : 2;
  }
  HANDLE Start(const char* commandLine, UINT) override {
    starts.push_back(commandLine);
    return Starts(commandLine) ? reinterpret_cast<HANDLE>(0x5150) : nullptr;
  }
  DWORD Wait(HANDLE, DWORD) override {
    if (onWait) onWait();
    return ++waits > runningWaits ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  void Close(HANDLE) override { ++closed; }

  // The programs that start: those whose first argument is listed.
  bool Starts(const char* commandLine) const {
    std::vector<std::string> args = qz::SplitCommandLine(commandLine);
    for (const std::string& p : programs)
      if (!args.empty() && args[0] == p) return true;
    return false;
  }

  std::vector<std::string> programs;
  std::vector<std::string> execs;
  std::vector<std::string> starts;
  int runningWaits = 0;  // waits answered "still running" before the end
  int waits = 0;
  int closed = 0;
  std::function<void()> onWait;
};

}  // namespace qztest
