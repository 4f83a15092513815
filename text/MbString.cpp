/*
 * Walks, cases, searches, folds and compares 8-bit title text and plain 16-bit text. Casing and
 * searching step with StepLength, so a trail byte that looks like an ASCII letter is not taken for
 * one, while Compare takes two equal lead bytes as the start of a byte pair. FoldToHalfWidth
 * decodes to 16-bit units, folds those and encodes them back.
 */
#include "text/MbString.h"

#include "text/ExtMBCS.h"

namespace {

// Bytes of the character at p as the string routines step: a lead 0x80 takes
// three bytes before an ASCII byte and two otherwise; never past the
// terminator.
int StepLength(const char* p) {
  auto b0 = static_cast<BYTE>(p[0]);
  int len;
  if (b0 < 0x80) {
    len = 1;
  } else if (b0 == 0x80) {
    len = static_cast<BYTE>(p[1]) < 0x80 ? 3 : 2;
  } else {
    len = LeadByteTABLE[b0 - 0x80];
  }
  // A character cut short by the terminator is shortened to the bytes before it, so a caller that
  // adds the length lands on the terminator and not past it.
  for (int i = 1; i < len; ++i)
    if (p[i] == 0) return i;
  // A table length of 0 would leave the walking loops on the spot, so one byte is the least step.
  return len < 1 ? 1 : len;
}

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

int Compare(const char* a, const char* b, int n, bool bounded) {
  int used = 0;
  for (;;) {
    if (bounded && used >= n && used > 0) return 0;
    auto ua = static_cast<BYTE>(*a), ub = static_cast<BYTE>(*b);
    if ((ua & 0x80) && (ub & 0x80) && ua == ub) {
      ++a;
      ++b;
      ++used;
      if (bounded && used >= n) return 0;
      // The second byte is compared unfolded, so a trail 0x61 differs from 0x41. Signed values
      // make bytes from 0x80 up negative, which sorts them before ASCII.
      if (*a != *b) return static_cast<signed char>(*a) - static_cast<signed char>(*b);
      if (*a == 0) return 0;
      ++a;
      ++b;
      ++used;
      continue;
    }
    char fa = FoldUpper(*a), fb = FoldUpper(*b);
    if (fa != fb) return static_cast<signed char>(fa) - static_cast<signed char>(fb);
    if (fa == 0) return 0;
    ++a;
    ++b;
    ++used;
  }
}

}  // namespace

char* MbStrUpr(char* text) {
  for (char* p = text; *p;) {
    int len = StepLength(p);
    if (len == 1 && *p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    p += len;
  }
  return text;
}

char* MbStrLwr(char* text) {
  for (char* p = text; *p;) {
    int len = StepLength(p);
    if (len == 1 && *p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    p += len;
  }
  return text;
}

const char* MbStrChr(const char* text, int c) {
  if (!text) return nullptr;
  for (const char* p = text; *p;) {
    int len = StepLength(p);
    // A search for 0 answers null: the loop ends at the terminator before it could match.
    if (len == 1 && static_cast<BYTE>(*p) == static_cast<BYTE>(c)) return p;
    p += len;
  }
  return nullptr;
}

const char* MbStrRChr(const char* text, int c) {
  const char* found = nullptr;
  if (!text) return nullptr;
  for (const char* p = text; *p;) {
    int len = StepLength(p);
    if (len == 1 && static_cast<BYTE>(*p) == static_cast<BYTE>(c)) found = p;
    p += len;
  }
  return found;
}

int MbStrICmp(const char* a, const char* b) { return Compare(a, b, 0, false); }
int MbStrNICmp(const char* a, const char* b, int n) { return Compare(a, b, n, true); }

void FoldToHalfWidth(char* dest, const char* src) {
  // The 200 units include the terminator, so text after the first 199 units is dropped.
  WCHAR units[200];
  MultiByteToText(units, src, 200);
  const WCHAR* p = units;
  while (*p == 0x09 || *p == 0x0A || *p == 0x0D || *p == 0x20 || *p == 0x3000) ++p;
  char* out = dest;
  for (; *p; ++p) {
    if (*p == 0x3000) {
      *out++ = ' ';
    } else if (*p >= 0xFF00 && *p <= 0xFF5F) {
      *out++ = static_cast<char>((*p + 0x20) & 0xFF);
    } else {
      out += EncodeMultiByteChar(*p, out);
    }
  }
  *out = 0;
}

int TextLength(const WCHAR* text) {
  if (!text) return 0;
  int n = 0;
  while (text[n]) ++n;
  return n;
}

WCHAR* TextCopy(WCHAR* dest, const WCHAR* src) {
  int i = 0;
  do {
    dest[i] = src[i];
  } while (src[i++]);
  return dest;
}

WCHAR* TextAppend(WCHAR* dest, const WCHAR* src) {
  TextCopy(dest + TextLength(dest), src);
  return dest;
}

int TextCompare(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int TextICompare(const WCHAR* a, const WCHAR* b) {
  // Folding goes to lower case, so '_' (0x5F) sorts before letters here but after them in
  // MbStrICmp.
  auto fold = [](WCHAR c) { return (c >= 0x41 && c <= 0x5A) ? static_cast<WCHAR>(c + 0x20) : c; };
  while (*a && fold(*a) == fold(*b)) {
    ++a;
    ++b;
  }
  return static_cast<int>(fold(*a)) - static_cast<int>(fold(*b));
}
