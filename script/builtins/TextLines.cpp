#include "script/builtins/TextLines.h"

#include <cstring>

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
  if (start < 0 || start > len || len - start < plen) return 0;
  if (plen == 0) return mode != 0 && start == len ? 0 : start + 1;
  for (std::int64_t at = start; at + plen <= len; ++at) {
    bool same = true;
    for (std::int64_t k = 0; k < plen && same; ++k) {
      char a = text[at + k], b = pattern[k];
      same = mode == 0 ? a == b : Lower(a) == Lower(b);
    }
    if (same) return static_cast<std::int32_t>(at + 1);
  }
  return 0;
}

std::int32_t ScriptLineCount(const char* text) {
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
  return std::string(p, ScriptLineLength(p, std::strlen(p)));
}
