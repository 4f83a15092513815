// An X server without a screen of its own (Xvfb) and without a window
// manager, for the tests that need a real window: it picks a free display,
// and goes when the object does. Display() is empty where Xvfb is missing.
// The server is not reset when its last client leaves: a reset drops every
// client that connected while it ran (a player starting just as the tool
// that read the screen ended), so a test's connection could be refused.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qztest {

class XvfbSERVER {
 public:
  // A screen of width x height at 24 bits; the root window is black.
  explicit XvfbSERVER(int width = 1280, int height = 1024) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb picks a free display and writes its number to the pipe.
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0",
                                     std::to_string(width) + "x" + std::to_string(height) + "x24",
                                     "-nolisten", "tcp", "-br", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char text[16] = {};
    std::size_t got = 0;
    while (pid_ && got < sizeof text - 1) {
      ssize_t n = read(fds[0], text + got, sizeof text - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (text[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 1) display_ = ":" + std::string(text, got - 1);
  }
  ~XvfbSERVER() { Kill(); }
  XvfbSERVER(const XvfbSERVER&) = delete;
  XvfbSERVER& operator=(const XvfbSERVER&) = delete;

  const std::string& Display() const { return display_; }

  // Ends the server now (the connections to it break).
  void Kill() {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

}  // namespace qztest
