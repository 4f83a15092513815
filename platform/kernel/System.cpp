/*
 * Answers version, locale and scaling queries from fixed values and plain arithmetic, without
 * asking the host. GetVersion packs what GetVersionExA reports, so the two agree.
 */
#include "platform/kernel/System.h"

#include <cstring>

#include "platform/kernel/Errors.h"

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

DWORD GetVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  // Version 5.1 build 2600 packs to 0x0A280105. The 15-bit mask on the build keeps bit 31 clear.
  return (info.dwBuildNumber & 0x7FFF) << 16 | (info.dwMinorVersion & 0xFF) << 8 | (info.dwMajorVersion & 0xFF);
}

LCID GetUserDefaultLCID() { return 0x0804; }

int GetLocaleInfoA(LCID, DWORD LCType, LPSTR lpLCData, int cchData) {
  const char* text = nullptr;
  // The mask drops option flags in the high word, so a query carrying them still matches.
  switch (LCType & 0xFFFF) {
    case LOCALE_SABBREVLANGNAME: text = "CHS"; break;
    case LOCALE_SENGLANGUAGE: text = "Chinese"; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
  int need = static_cast<int>(std::strlen(text)) + 1;
  if (cchData == 0) return need;
  if (!lpLCData || cchData < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpLCData, text, static_cast<size_t>(need));
  return need;
}

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
  if (nDenominator == 0) return -1;
  long long p = static_cast<long long>(nNumber) * nNumerator;
  long long d = nDenominator;
  bool negative = (p < 0) != (d < 0);
  long long ap = p < 0 ? -p : p;
  long long ad = d < 0 ? -d : d;
  // Adding half the divisor to absolute values rounds halves away from zero: 5 * 1 / 2 gives (5 +
  // 1) / 2 = 3, and -5 * 1 / 2 gives -3 once the sign is put back.
  long long q = (ap + ad / 2) / ad;
  if (negative) q = -q;
  if (q > 0x7FFFFFFFLL || q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(q);
}
