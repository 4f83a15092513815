// qz_measured REPORT PROGRAM [ARGS...]
// Runs PROGRAM as its only child and writes to REPORT the most memory the
// program held at once (its peak resident size, in KB) and the processor
// time it took, in seconds: "maxrss_kb cpu_seconds". The exit status is the
// program's; a program ended by a signal ends this one by the same signal.
//
// A process's peak as its parent reads it (wait4) also counts the memory of
// the process it was started from, up to the moment it began its own
// program: a test process that once held a gigabyte would give every
// program it starts a peak of a gigabyte. Started from this small program
// instead, the child's peak is its own (or this program's few hundred
// kilobytes, when it holds less).
#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qz_measured REPORT PROGRAM [ARGS...]\n");
    return 127;
  }
  const pid_t self = getpid();
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    // The program goes when this one does (a test ends a run that overstays
    // by killing this program).
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != self) _exit(127);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  if (std::FILE* report = std::fopen(argv[1], "w")) {
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::fprintf(report, "%ld %.6f\n", usage.ru_maxrss, cpu);
    std::fclose(report);
  }
  if (WIFSIGNALED(status)) {
    // No core of this program for the program's own end.
    const struct rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
