#include "script/builtins/TextLines.h"

#include <algorithm>
#include <cstring>

#include "script/ScriptScanner.h"
#include "script/ScriptValue.h"

namespace {

// Length of the line break at p: 2 for CR LF, 1 for a lone CR or LF, else 0.
std::size_t BreakAt(const char* p) {
  if (p[0] == '\r') return p[1] == '\n' ? 2 : 1;
  return p[0] == '\n' ? 1 : 0;
}
}  // namespace

std::size_t ScriptCharLength(const char* p) {
  return ScriptIsLeadByte(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

void ScriptMapCase(std::string& text, bool upper) {
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i - done >= kScriptPieceBytes) {
      ScriptWorkPiece(i - done, true);
      done = i;
    }
    const std::size_t n = ScriptCharLength(text.c_str() + i);
    char& c = text[i];
    if (n == 1) {
      if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    i += n;
  }
}

std::int32_t ScriptInStr(std::int32_t start, const char* text, const char* pattern, std::int32_t mode) {
  std::int64_t len = static_cast<std::int64_t>(std::strlen(text));
  std::int64_t plen = static_cast<std::int64_t>(std::strlen(pattern));
  ScriptCountBytes(static_cast<std::size_t>(len + plen));
  if (start < 0 || start > len || len - start < plen) return 0;
  if (plen == 0) return mode != 0 && start == len ? 0 : start + 1;
  // The search begins at the first character at or after start (a start on
  // the second byte of a character, as a previous result gives after a
  // two-byte match, begins at the next one).
  std::int64_t first = 0;
  while (first < start) {
    const std::int64_t to = std::min<std::int64_t>(start, first + static_cast<std::int64_t>(kScriptPieceBytes));
    const std::int64_t from = first;
    while (first < to) first += static_cast<std::int64_t>(ScriptCharLength(text + first));
    ScriptWorkPiece(static_cast<std::size_t>(first - from));
  }
  const std::size_t n = static_cast<std::size_t>(len - first);
  if (static_cast<std::int64_t>(n) < plen) return 0;
  // The search takes time in proportion to both lengths, whatever they
  // hold (memmem's search); without regard to case both are folded first.
  std::string folded, foldedPattern;
  const char* in = text + first;
  const char* what = pattern;
  if (mode != 0) {
    folded.assign(in, n);
    foldedPattern.assign(pattern, static_cast<std::size_t>(plen));
    ScriptMapCase(folded, false);
    ScriptMapCase(foldedPattern, false);
    ScriptCountBytes(folded.size() + foldedPattern.size());
    in = folded.data();
    what = foldedPattern.data();
  }
  // A match found on the second byte of a character is none: the search goes
  // on behind it (each such miss counts as the pattern's work). The text is
  // searched a piece at a time, each piece with the pattern's length less a
  // byte of the next, so that a match across two pieces is found; a piece
  // is at least as long as the pattern, so that no byte is looked at more
  // than twice.
  const std::size_t step = std::max(kScriptPieceBytes, static_cast<std::size_t>(plen));
  std::size_t at = 0, character = 0;
  for (;;) {
    const void* found = nullptr;
    while (!found && n - at >= static_cast<std::size_t>(plen)) {
      const std::size_t window = std::min(n - at, step + static_cast<std::size_t>(plen) - 1);
      found = memmem(in + at, window, what, static_cast<std::size_t>(plen));
      if (found) break;
      at += step;
      ScriptWorkPiece(std::min(step, window), true);
      if (at > n) at = n;
    }
    if (!found) return 0;
    const std::size_t f = static_cast<std::size_t>(static_cast<const char*>(found) - in);
    while (character < f) {
      const std::size_t from = character, to = std::min(f, character + kScriptPieceBytes);
      while (character < to) character += ScriptCharLength(text + first + character);
      ScriptWorkPiece(character - from, true);
    }
    if (character == f) return static_cast<std::int32_t>(first + static_cast<std::int64_t>(f) + 1);
    ScriptCountBytes(static_cast<std::size_t>(plen));
    at = f + 1;
    if (n - at < static_cast<std::size_t>(plen)) return 0;
  }
}

std::int32_t ScriptLineCount(const char* text) {
  ScriptWorkPiece(std::strlen(text));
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
  ScriptWorkPiece(static_cast<std::size_t>(p - text) + line);
  return std::string(p, line);
}
