// A console host for scripts: PRINT writes to an output stream, INPUT reads
// lines from an input stream, and the built-ins that need no play window
// (numbers, texts, the clock, files and folders relative to the current
// folder) work with the console's own file slots.
#pragma once

#include <cstdio>

#include "script/builtins/TableHost.h"

class PlayFRAME;

class ConsoleHOST final : public TableHOST {
 public:
  ConsoleHOST(std::FILE* in, std::FILE* out);
  ~ConsoleHOST();
  ConsoleHOST(const ConsoleHOST&) = delete;
  ConsoleHOST& operator=(const ConsoleHOST&) = delete;

  void Print(const char* text, int newLine) override;
  int Input(char** prompts, char** defaults, char** results, int count) override;

 private:
  std::FILE* m_in;
  std::FILE* m_out;
  // The console stands where a play window would own the script's files.
  char m_token = 0;
  PlayFRAME* Window() { return reinterpret_cast<PlayFRAME*>(&m_token); }
};
