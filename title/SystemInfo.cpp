/*
 * Caches the platform version for the identity tests, which answer from a zeroed record, and so
 * report platform 0, until ReadPlatformVersion has run.
 */
#include "title/SystemInfo.h"

#include "platform/kernel/System.h"
#include "platform/user/Metrics.h"
#include "platform/user/MessageCodes.h"

namespace {
OSVERSIONINFOA g_version = {};
}

void ReadPlatformVersion() {
  g_version = {};
  // GetVersionExA requires the structure's size to be filled in before the call.
  g_version.dwOSVersionInfoSize = sizeof g_version;
  GetVersionExA(&g_version);
}

DWORD GetPlatformId() { return g_version.dwPlatformId; }
int IsWin32s() { return g_version.dwPlatformId == 0; }
int IsWindows95() { return g_version.dwPlatformId == 1; }
int IsWindowsNT() { return g_version.dwPlatformId == 2; }

void GetDefaultPlayWindowSize(int& cx, int& cy) {
  cx = GetSystemMetrics(SM_CXSCREEN) - 2 * GetSystemMetrics(SM_CXEDGE);
  cy = GetSystemMetrics(SM_CYSCREEN) - 2 * GetSystemMetrics(SM_CYEDGE) - GetSystemMetrics(SM_CYCAPTION);
}
