// The program's last word when memory has run out where nothing else can
// answer for it: one line on standard error, written without taking memory.
#pragma once

#include <unistd.h>

namespace qzmemory {

inline void SayMemoryRanOut() {
  static const char kText[] = "qzplayer: memory ran out; the player stops\n";
  ssize_t written = write(2, kText, sizeof kText - 1);
  (void)written;
}

// Says it and ends the program with status 1 at once (from any thread).
[[noreturn]] inline void EndAsMemoryRanOut() {
  SayMemoryRanOut();
  _exit(1);
}

}  // namespace qzmemory
