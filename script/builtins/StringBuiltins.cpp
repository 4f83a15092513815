// Text built-ins. Texts are byte strings; lengths and positions count bytes.
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/ScriptNumber.h"
#include "script/ScriptScanner.h"
#include "script/ScriptValueOps.h"
#include "script/builtins/BuiltinHandlers.h"
#include "script/builtins/TextLines.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

VALUE* Text(const std::string& s) { return NewStringValue(s.c_str()); }

// The first n bytes of s, their copying counted as work.
std::string Copied(const char* s, std::size_t n) {
  ScriptWorkPiece(n);
  return std::string(s, n);
}

// The text with its letters of one byte in the other case (the second byte
// of a two-byte character may look like a letter and is left as it is).
std::string Mapped(const char* s, bool upper) {
  std::string out = s;
  ScriptWorkPiece(out.size());
  ScriptMapCase(out, upper);
  return out;
}

}  // namespace

#define UNUSED_ARGS \
  (void)runner;     \
  (void)status

QZ_BUILTIN(InStr) {
  UNUSED_ARGS;
  return NewIntValue(ScriptInStr(ArgInt(args, 0), ArgText(args, 1), ArgText(args, 2), ArgInt(args, 3)));
}

QZ_BUILTIN(Str) {
  UNUSED_ARGS;
  return Text(ScriptFormatNumber(ArgDouble(args, 0)));
}

QZ_BUILTIN(StrComp) {
  UNUSED_ARGS;
  const unsigned char* a = reinterpret_cast<const unsigned char*>(ArgText(args, 0));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(ArgText(args, 1));
  bool fold = ArgInt(args, 2) != 0;
  // Up to the first difference both texts have the same characters: the
  // second byte of a two-byte character is not folded in either.
  bool second = false;
  for (const unsigned char* from = a;; ++a, ++b) {
    if (a != from && static_cast<std::size_t>(a - from) % kScriptPieceBytes == 0) ScriptWorkPiece(kScriptPieceBytes);
    unsigned char ca = *a, cb = *b;
    const bool trail = second;
    second = !second && ScriptIsLeadByte(ca) && ca == cb && a[1] != 0;
    if (fold && !trail) {
      ca = static_cast<unsigned char>(Lower(static_cast<char>(ca)));
      cb = static_cast<unsigned char>(Lower(static_cast<char>(cb)));
    }
    if (ca != cb || !ca) {
      ScriptCountBytes(static_cast<std::size_t>(a - from) % kScriptPieceBytes);
      return NewIntValue(ca == cb ? 0 : ca < cb ? -1 : 1);
    }
  }
}

QZ_BUILTIN(StrConv) {
  UNUSED_ARGS;
  const char* s = ArgText(args, 0);
  switch (ArgInt(args, 1)) {
    case 1: return Text(Mapped(s, false));
    case 2: return Text(Mapped(s, true));
    case 3: {
      std::string out = s;
      // The text is copied and then gone through.
      ScriptWorkPiece(2 * out.size());
      bool wordStart = true;
      for (std::size_t i = 0; i < out.size();) {
        const std::size_t n = ScriptCharLength(out.c_str() + i);
        char& c = out[i];
        i += n;
        if (c == ' ' || c == '\t') {
          wordStart = true;
          continue;
        }
        if (wordStart && n == 1) c = Upper(c);
        wordStart = false;
      }
      return Text(out);
    }
    default: return NewStringValue(s);
  }
}

QZ_BUILTIN(Chr) {
  UNUSED_ARGS;
  std::int32_t n = ArgInt(args, 0);
  char b[2] = {n >= 1 && n <= 255 ? static_cast<char>(n) : '\0', '\0'};
  return NewStringValue(b);
}

QZ_BUILTIN(LCase) { UNUSED_ARGS; return Text(Mapped(ArgText(args, 0), false)); }
QZ_BUILTIN(UCase) { UNUSED_ARGS; return Text(Mapped(ArgText(args, 0), true)); }

namespace {
std::string Trimmed(const char* s, bool left, bool right) {
  const std::size_t n = ScriptMeasureText(s);
  std::size_t b = 0, e = n;
  if (left)
    while (b < e && s[b] == ' ') ++b;
  if (right)
    while (e > b && s[e - 1] == ' ') --e;
  // The blanks passed over and the bytes kept (copied below) are each
  // looked at once more.
  ScriptWorkPiece(n);
  return std::string(s + b, e - b);
}
}  // namespace

QZ_BUILTIN(LTrim) { UNUSED_ARGS; return Text(Trimmed(ArgText(args, 0), true, false)); }
QZ_BUILTIN(RTrim) { UNUSED_ARGS; return Text(Trimmed(ArgText(args, 0), false, true)); }
QZ_BUILTIN(Trim) { UNUSED_ARGS; return Text(Trimmed(ArgText(args, 0), true, true)); }

namespace {
// n copies of c; a text longer than a concatenation may make is refused
// with the concatenation's status.
VALUE* Repeated(std::int32_t n, char c, int* status) {
  if (n < 1) return NewStringValue("");
  if (static_cast<std::size_t>(n) > kScriptMaxText) {
    *status = 0x4012;
    return NewStringValue("");
  }
  char* text = static_cast<char*>(ScriptTextAlloc(static_cast<std::size_t>(n) + 1));
  try {
    ScriptInPieces(static_cast<std::size_t>(n), true, [&](std::size_t at, std::size_t k) { std::memset(text + at, c, k); });
  } catch (...) {
    std::free(text);
    throw;
  }
  text[n] = 0;
  return NewOwnedStringValue(text);
}
}  // namespace

QZ_BUILTIN(Repeat) {
  (void)runner;
  const char* s = ArgText(args, 1);
  if (!*s) return NewStringValue("");
  return Repeated(ArgInt(args, 0), s[0], status);
}

QZ_BUILTIN(Space) {
  (void)runner;
  return Repeated(ArgInt(args, 0), ' ', status);
}

QZ_BUILTIN(Asc) {
  UNUSED_ARGS;
  return NewIntValue(static_cast<signed char>(ArgText(args, 0)[0]));
}

QZ_BUILTIN(Left) {
  UNUSED_ARGS;
  const char* s = ArgText(args, 0);
  std::int32_t n = ArgInt(args, 1);
  std::size_t len = ScriptMeasureText(s);
  if (n < 1) return NewStringValue("");
  return Text(Copied(s, static_cast<std::size_t>(n) < len ? static_cast<std::size_t>(n) : len));
}

QZ_BUILTIN(Right) {
  UNUSED_ARGS;
  const char* s = ArgText(args, 0);
  std::int32_t n = ArgInt(args, 1);
  std::size_t len = ScriptMeasureText(s);
  if (n < 1) return NewStringValue("");
  std::size_t k = static_cast<std::size_t>(n) < len ? static_cast<std::size_t>(n) : len;
  return NewStringValue(s + (len - k));
}

QZ_BUILTIN(Mid) {
  UNUSED_ARGS;
  const char* s = ArgText(args, 0);
  std::int32_t start = ArgInt(args, 1), n = ArgInt(args, 2);
  std::size_t len = ScriptMeasureText(s);
  if (start < 1 || static_cast<std::size_t>(start) > len || n < 1) return NewStringValue("");
  std::size_t from = static_cast<std::size_t>(start) - 1;
  std::size_t k = len - from;
  if (static_cast<std::size_t>(n) < k) k = static_cast<std::size_t>(n);
  return Text(Copied(s + from, k));
}

QZ_BUILTIN(Len) {
  UNUSED_ARGS;
  return NewIntValue(static_cast<std::int32_t>(ScriptMeasureText(ArgText(args, 0))));
}

QZ_BUILTIN(Val) {
  UNUSED_ARGS;
  return NewDoubleValue(ScriptParseNumber(ArgText(args, 0)));
}

QZ_BUILTIN(LineCount) {
  UNUSED_ARGS;
  return NewIntValue(ScriptLineCount(ArgText(args, 0)));
}

QZ_BUILTIN(GetLine) {
  UNUSED_ARGS;
  return Text(ScriptGetLine(ArgText(args, 0), ArgInt(args, 1)));
}
