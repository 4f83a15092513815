#include "script/builtins/TextLines.h"

#include <cstring>

#include "script/ScriptValue.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Length of the line break at p: 2 for CR LF, 1 for a lone CR or LF, else 0.
std::size_t BreakAt(const char* p) {
  if (p[0] == '\r') return p[1] == '\n' ? 2 : 1;
  return p[0] == '\n' ? 1 : 0;
}
}  // namespace

std::int32_t ScriptInStr(std::int32_t start, const char* text, const char* pattern, std::int32_t mode) {
  std::int64_t len = static_cast<std::int64_t>(std::strlen(text));
  std::int64_t plen = static_cast<std::int64_t>(std::strlen(pattern));
  ScriptCountBytes(static_cast<std::size_t>(len + plen));
  if (start < 0 || start > len || len - start < plen) return 0;
  if (plen == 0) return mode != 0 && start == len ? 0 : start + 1;
  // The search takes time in proportion to both lengths, whatever they
  // hold (memmem's search); without regard to case both are folded first.
  std::string folded, foldedPattern;
  const char* in = text + start;
  const char* what = pattern;
  if (mode != 0) {
    folded.assign(in, static_cast<std::size_t>(len - start));
    foldedPattern.assign(pattern, static_cast<std::size_t>(plen));
    for (char& c : folded) c = Lower(c);
    for (char& c : foldedPattern) c = Lower(c);
    ScriptCountBytes(folded.size() + foldedPattern.size());
    in = folded.data();
    what = foldedPattern.data();
  }
  const void* found = memmem(in, static_cast<std::size_t>(len - start), what, static_cast<std::size_t>(plen));
  return found ? static_cast<std::int32_t>(start + (static_cast<const char*>(found) - in) + 1) : 0;
}

std::int32_t ScriptLineCount(const char* text) {
  ScriptCountBytes(std::strlen(text));
  std::int32_t lines = 1;
  for (const char* p = text; *p;) {
    std::size_t b = BreakAt(p);
    if (!b) {
      ++p;
      continue;
    }
    p += b;
    if (*p) ++lines;
  }
  return lines;
}

std::size_t ScriptLineLength(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] == '\r' || text[i] == '\n') return i;
  return n;
}

std::string ScriptGetLine(const char* text, std::int32_t n) {
  if (!text) return std::string();
  const char* p = text;
  for (std::int32_t passed = 0; passed < n - 1;) {
    if (!*p) return std::string();
    std::size_t b = BreakAt(p);
    if (b) {
      p += b;
      ++passed;
    } else {
      ++p;
    }
  }
  if (!*p && n > 1) return std::string();
  const std::size_t line = std::strcspn(p, "\r\n");
  ScriptCountBytes(static_cast<std::size_t>(p - text) + line);
  return std::string(p, line);
}
