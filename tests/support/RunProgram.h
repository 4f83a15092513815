// Runs a program of the build as a process (argv, no shell) in a folder
// and waits for it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qztest {

// The program's exit code, or -1 when it could not start or did not exit.
inline int RunProgramIn(const std::filesystem::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::filesystem::path back = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  std::filesystem::current_path(back);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qztest
