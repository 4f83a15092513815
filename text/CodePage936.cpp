/*
 * Converts between GBK codes and UTF-16 by table lookup and splits mixed text into runs of
 * ordinary characters and runs of three-byte escapes. A unit with no GBK code is written as an
 * escape, which the scanners recognise by its first bytes. These functions are published in one
 * module record, registered under its kind and file name.
 */
#include "text/CodePage936.h"

#include "render/ModuleLoader.h"

namespace {

WCHAR Cp936CodeToText(DWORD code) {
  if (code < 0x80) return static_cast<WCHAR>(code);
  DWORD lead = code >> 8, trail = code & 0xFF;
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0xFFFD;
  // Each lead byte owns a row of 191 trails: 0xB0A1 reads entry 47 * 191 + 97 = 9074.
  WCHAR u = kGbkToUnicode[(lead - 0x81) * 191 + (trail - 0x40)];
  return u ? u : 0xFFFD;
}

DWORD Cp936TextToCode(WCHAR unit) {
  if (unit >= 1 && unit < 0x80) return unit;
  if (WORD code = kUnicodeToGbk[unit]) return code;
  DWORD v = unit;
  if (v < 0x5000) return 0x800000u | ((v / 222 + 33) << 8) | (v % 222 + 33);
  v -= 0x5000;
  return 0xFF0000u | ((v / 222 + 33) << 8) | (v % 222 + 33);
}

bool IsEscapeAt(const char* p) {
  auto b0 = static_cast<BYTE>(p[0]);
  auto b1 = static_cast<BYTE>(p[1]);
  return b0 == 0xFF || (b0 == 0x80 && b1 >= 33 && b1 <= 127);
}

// Bytes of the character at p, never stepping over the terminator.
int CharLength(const char* p) {
  // Callers stop at the terminator first, so reading p[1] stays inside the string.
  auto b0 = static_cast<BYTE>(p[0]);
  int len = b0 < 0x80 ? 1 : (IsEscapeAt(p) ? 3 : LeadByteTABLE[b0 - 0x80]);
  for (int i = 1; i < len; ++i)
    if (p[i] == 0) return i;
  return len;
}

const char* Cp936ScanNativeRun(const char* p) {
  while (*p && *p != '\t' && *p != '\n' && !IsEscapeAt(p)) p += CharLength(p);
  return p;
}

const char* Cp936SkipBuiltinRun(const char* p) {
  while (*p && IsEscapeAt(p)) p += CharLength(p);
  return p;
}

CodePageMODULE g_cp936 = {
    Cp936CodeToText, Cp936TextToCode, nullptr, Cp936ScanNativeRun, Cp936SkipBuiltinRun,
    nullptr,         nullptr,         nullptr, nullptr,            nullptr,
    nullptr,         0};

}  // namespace

CodePageMODULE* GetCodePage936Module() { return &g_cp936; }

void RegisterBuiltinCodePages() {
  RegisterNativeModule(kCodePageModuleKind, kCodePage936FileName, &g_cp936);
}
