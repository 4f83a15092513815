// A console host for scripts: PRINT writes to an output stream and INPUT
// reads lines from an input stream.
#pragma once

#include <cstdio>

#include "script/SystemContext.h"

class ConsoleHOST : public SystemCONTEXT {
 public:
  ConsoleHOST(std::FILE* in, std::FILE* out) : m_in(in), m_out(out) {}
  ~ConsoleHOST() = default;

  void Print(const char* text, int newLine) override;
  int Input(char** prompts, char** defaults, char** results, int count) override;

 private:
  std::FILE* m_in;
  std::FILE* m_out;
};
