// Directory search. The pattern's last component may hold '*' and '?',
// matched character by character (a two-byte character is one) ignoring
// ASCII case, with the platform's rules for dots: "*.*" matches every name,
// also names without a dot, "name.*" also "name", "*." only names without a
// dot, and '?' matches no dot and may match nothing before a dot or at the
// end ("???.txt" finds "ab.txt"); the folder part is a Windows path. Names come back in the
// title encoding, sorted by byte order of their lower-case form after "."
// and "..", which are listed for folders other than a drive root, as the
// platform does.
#pragma once

#include "platform/kernel/FileApi.h"
#include "platform/win32/Types.h"

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND when nothing matches
// (ERROR_PATH_NOT_FOUND when the folder does not exist).
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
// FALSE and ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

namespace qz {
// The wildcard match the search uses.
bool WildcardMatch(const char* pattern, const char* name);
}  // namespace qz
