// Runs a program of the build as a process (argv, no shell) in a folder
// and waits for it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace qztest {

// Waits up to tenths of a second for a child to end and reaps it: true with
// its wait status in status when it ended, false when it still runs. The
// wait wakes as the child ends (through a descriptor for the process), so a
// test does not sleep on after a program it started is done; where no such
// descriptor can be had it looks every 5 ms.
inline bool WaitChildEnd(pid_t pid, int tenths, int& status) {
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    // Whole tenths, so that a wait interrupted by a signal is bounded all
    // the same.
    for (int i = 0; i < tenths; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) break;
    }
    close(fd);
    return waitpid(pid, &status, WNOHANG) == pid;
  }
  for (int i = 0; i < tenths * 20; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    usleep(5000);
  }
  return false;
}

// The program's exit code, or -1 when it could not start or did not exit.
inline int RunProgramIn(const std::filesystem::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child starts in the folder; this process's own folder stays as it is
  // (it may be one a test has removed).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same with the program's standard output and standard error kept in
// out and err (through files in the folder, removed afterwards).
inline int RunProgramCapture(const std::filesystem::path& folder, std::vector<std::string> args, std::string& out,
                             std::string& err) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::filesystem::path outFile = folder / ".run-stdout", errFile = folder / ".run-stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  out = slurp(outFile);
  err = slurp(errFile);
  std::filesystem::remove(outFile);
  std::filesystem::remove(errFile);
  if (rc != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a run of a program left: its exit code (-1 when it did not exit by
// itself in time and was killed), its standard error, the most memory it
// (or any program it waited for) held at once, and the processor time it
// and the programs it waited for took (both 0 when it was killed).
struct ProgramRUN {
  int exit = -1;
  std::string err;
  long maxRssKb = 0;
  double cpuSeconds = 0;
};

// Runs a program in a folder with its standard error kept, and kills it
// when it has not ended after timeoutSeconds of real time. env entries
// ("NAME=value") are added to the environment. addressSpaceBytes, when not
// 0, limits the child's address space (RLIMIT_AS), so that memory runs out
// in it and nowhere else. The program is started by qz_measured, which
// reads its peak memory: read here, the peak would count this process's
// own, which a program started from it inherits in the count.
inline ProgramRUN RunProgramWatched(const std::filesystem::path& folder, std::vector<std::string> args,
                                    int timeoutSeconds, const std::vector<std::string>& env = {},
                                    rlim_t addressSpaceBytes = 0) {
  ProgramRUN r;
  const std::filesystem::path errFile = folder / "stderr.txt";
  const std::filesystem::path reportFile = folder / ".run-measured";
  std::filesystem::remove(reportFile);
  args.insert(args.begin(), {QZ_BINARY_DIR "/tests/support/qz_measured", reportFile.string()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  for (const std::string& e : env) {
    const std::string name = e.substr(0, e.find('=') + 1);
    bool replaced = false;
    for (std::string& have : envText) {
      if (have.compare(0, name.size(), name) == 0) {
        have = e;
        replaced = true;
      }
    }
    if (!replaced) envText.push_back(e);
  }
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (addressSpaceBytes) {
    // A limit is set between fork and exec; the child calls nothing else
    // that could allocate.
    pid = fork();
    if (pid == 0) {
      const struct rlimit limit {addressSpaceBytes, addressSpaceBytes};
      int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (setrlimit(RLIMIT_AS, &limit) != 0 || err < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) _exit(127);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (pid < 0) return r;
  } else {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
  }
  int status = 0;
  if (!WaitChildEnd(pid, timeoutSeconds * 10, status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    r.exit = WEXITSTATUS(status);
  }
  {
    std::ifstream report(reportFile);
    report >> r.maxRssKb >> r.cpuSeconds;
  }
  std::filesystem::remove(reportFile);
  std::ifstream in(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return r;
}

// A program started in a folder and left to run, its standard error kept in
// a file of the folder; env entries ("NAME=value") replace or join the
// environment. pid is -1 when it could not start.
struct StartedPROGRAM {
  pid_t pid = -1;
  std::filesystem::path errFile;
};

inline StartedPROGRAM StartProgramIn(const std::filesystem::path& folder, std::vector<std::string> args,
                                     const std::vector<std::string>& env = {}, const char* errName = "stderr.txt") {
  StartedPROGRAM c;
  c.errFile = folder / errName;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string have = *e;
    bool replaced = false;
    for (const std::string& want : env)
      replaced = replaced || have.compare(0, want.find('=') + 1, want, 0, want.find('=') + 1) == 0;
    if (!replaced) envText.push_back(have);
  }
  for (const std::string& e : env) envText.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, c.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// How long, in tenths of a second, a program told to end may take before a
// test calls it hung: a sanitized program's exit (its leak check among it)
// can take many seconds on a crowded machine.
constexpr int kProgramEndTenths = 1200;

// Waits up to tenths of a second for a started program to end; its wait
// status, or -1 when it still ran (it is killed then). The bound only tells
// "ends" from "runs on".
inline int WaitProgramEnd(const StartedPROGRAM& c, int tenths) {
  int status = 0;
  if (WaitChildEnd(c.pid, tenths, status)) return status;
  kill(c.pid, SIGKILL);
  waitpid(c.pid, &status, 0);
  return -1;
}

// Ends a started program, if it still runs, when the scope is left: a test
// that stops at a failed check leaves no program running behind it. A
// program already waited for (or ended and reaped) is left alone.
class ProgramREAPER {
 public:
  explicit ProgramREAPER(const StartedPROGRAM& c) : pid_(c.pid) {}
  ~ProgramREAPER() {
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) != 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ProgramREAPER(const ProgramREAPER&) = delete;
  ProgramREAPER& operator=(const ProgramREAPER&) = delete;

 private:
  pid_t pid_;
};

// The lines of a text file that hold something (0 when there is no file).
inline int LinesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += !line.empty();
  return n;
}

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qztest
