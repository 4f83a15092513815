// The platform version record. This layer reports a Windows NT platform
// (id 2), version 5.1.
#pragma once

#include "platform/win32/Types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller: sizeof(OSVERSIONINFOA), 148
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
static_assert(sizeof(OSVERSIONINFOA) == 148);

// FALSE (ERROR_INSUFFICIENT_BUFFER) when the size field is smaller than the record.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// The packed version word: major version in the low byte, minor in the next,
// the build number in the high word; bit 31 clear for an NT platform.
DWORD GetVersion();

using LCID = DWORD;
#define LOCALE_SABBREVLANGNAME 0x00000003
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_USER_DEFAULT 0x0400

// The user locale: Chinese (PRC), 0x0804, abbreviated language name "CHS".
LCID GetUserDefaultLCID();
// Answers the characters copied with the terminator; with cchData 0 the
// size needed. Only the two language-name queries are answered.
int GetLocaleInfoA(LCID Locale, DWORD LCType, LPSTR lpLCData, int cchData);

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0
// or the result does not fit.
int MulDiv(int nNumber, int nNumerator, int nDenominator);
