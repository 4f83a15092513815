// How often a running program goes to sleep, read from /proc: a program at
// rest sleeps until something happens, a timer or a running thread wakes it
// many times a second.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace qztest {

// The most times a program at rest may go to sleep in three seconds.
inline constexpr long kSleepsAtRest = 3;

// How many times the program's threads have gone to sleep of their own
// accord so far, and the names of its threads.
inline long VoluntarySleeps(pid_t pid, std::vector<std::string>& threads) {
  long total = 0;
  threads.clear();
  const std::filesystem::path tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream status(t.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Name:", 0) == 0) threads.push_back(line.substr(6));
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::atol(line.c_str() + 24);
    }
  }
  return total;
}

// The fewest times the program slept in one of up to 15 spells of three
// seconds, looked at one after the other until one has at most
// kSleepsAtRest (a program coming to rest slowly on a loaded machine gets
// that long), and its threads' names at the end of the last spell.
inline long FewestSleepsInThreeSeconds(pid_t pid, std::vector<std::string>& threads) {
  long fewest = -1;
  for (int tries = 0; tries < 15 && (fewest < 0 || fewest > kSleepsAtRest); ++tries) {
    const long before = VoluntarySleeps(pid, threads);
    sleep(3);
    const long slept = VoluntarySleeps(pid, threads) - before;
    if (fewest < 0 || slept < fewest) fewest = slept;
  }
  return fewest;
}

}  // namespace qztest
