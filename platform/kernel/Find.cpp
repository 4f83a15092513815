#include "platform/kernel/Find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/PathMap.h"

namespace {

struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// One character of a UTF-8 name: a code point, or a lone byte that begins
// no well-formed sequence.
std::vector<char32_t> Characters(const char* s) {
  std::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    int extra = *p >= 0xF8 ? -1 : *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : *p >= 0x80 ? -1 : 0;
    char32_t c = extra <= 0 ? *p : *p & (0x3F >> extra);
    int i = 1;
    for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) c = (c << 6) | (p[i] & 0x3F);
    if (extra < 0 || i <= extra) {
      // Not a whole sequence: the lead byte stands alone (above the code
      // points, so that it equals no character).
      out.push_back(0x110000u + *p);
      ++p;
      continue;
    }
    out.push_back(c);
    p += extra + 1;
  }
  return out;
}

char32_t Fold(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The pattern's marks as the platform reads them: every '?' matches one
// character but none at a dot or at the end of the name, where a run of
// them matches nothing; a '*' before a dot stops at the name's last dot; a
// dot before '?', '*' or at the end also matches the end of the name (so
// "name.*" finds "name", and "*." the names without a dot).
enum : char32_t {
  kAnyRun = 0x200000,   // '*'
  kRunToLastDot,        // '*' before '.'
  kOneOrNone,           // '?'
  kDotOrEnd,            // '.' before '?', '*' or the end
};

bool Match(const char* patternText, const char* nameText) {
  std::vector<char32_t> p = Characters(patternText), n = Characters(nameText);
  for (std::size_t i = 0; i < p.size(); ++i) {
    char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (p[i] == '?') {
      p[i] = kOneOrNone;
    } else if (p[i] == '*') {
      p[i] = next == '.' ? kRunToLastDot : kAnyRun;
    } else if (p[i] == '.' && (next == 0 || next == '?' || next == '*')) {
      p[i] = kDotOrEnd;
    }
  }
  std::size_t lastDot = n.size();
  for (std::size_t j = 0; j < n.size(); ++j)
    if (n[j] == '.') lastDot = j;
  const std::size_t P = p.size(), N = n.size();
  // at[i * (N + 1) + j]: pattern from i matches the name from j.
  std::vector<unsigned char> at((P + 1) * (N + 1), 0);
  auto cell = [&](std::size_t i, std::size_t j) -> unsigned char& { return at[i * (N + 1) + j]; };
  cell(P, N) = 1;
  for (std::size_t i = P; i-- > 0;) {
    for (std::size_t j = N + 1; j-- > 0;) {
      bool end = j == N;
      bool ok = false;
      switch (p[i]) {
        case kAnyRun: ok = cell(i + 1, j) || (!end && cell(i, j + 1)); break;
        case kRunToLastDot: ok = cell(i + 1, j) || (!end && j != lastDot && cell(i, j + 1)); break;
        case kOneOrNone:
          if (!end && n[j] != '.') {
            ok = cell(i + 1, j + 1);
          } else {
            std::size_t k = i;
            while (k < P && p[k] == kOneOrNone) ++k;
            ok = cell(k, j);
          }
          break;
        case kDotOrEnd: ok = end ? cell(i + 1, j) : n[j] == '.' && cell(i + 1, j + 1); break;
        default: ok = !end && Fold(p[i]) == Fold(n[j]) && cell(i + 1, j + 1); break;
      }
      cell(i, j) = ok;
    }
  }
  return cell(0, 0) != 0;
}

FILETIME ToFileTime(const struct timespec& ts) {
  constexpr ULONGLONG kEpochDelta = 116444736000000000ULL;
  ULONGLONG t = kEpochDelta + static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

bool FillEntry(const std::string& dir, const std::string& name, WIN32_FIND_DATAA& out) {
  std::memset(&out, 0, sizeof out);
  std::string full = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st {};
  qz::CountHostWork(qz::kHostStepsPerCall);
  if (::stat(full.c_str(), &st) != 0) return false;
  out.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (name.size() > 1 && name[0] == '.' && name != "..") out.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  if (!(st.st_mode & S_IWUSR)) out.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  out.ftCreationTime = ToFileTime(st.st_mtim);
  out.ftLastAccessTime = ToFileTime(st.st_atim);
  out.ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    auto size = static_cast<unsigned long long>(st.st_size);
    out.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::string ansi = qz::WindowsNameOf(name);
  if (ansi.size() >= MAX_PATH) return false;
  std::memcpy(out.cFileName, ansi.c_str(), ansi.size() + 1);
  return true;
}

// A name the code page cannot hold is also found by the alias it is listed
// under.
bool MatchAlias(const std::string& pattern, const std::string& name) {
  bool exact = false;
  qz::Utf8ToAnsi(name, &exact);
  return !exact && Match(pattern.c_str(), qz::AnsiToUtf8(qz::WindowsNameOf(name)).c_str());
}

std::string LowerCopy(const char* s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

}  // namespace

namespace qz {
bool WildcardMatch(const char* pattern, const char* name) { return Match(pattern, name); }
}  // namespace qz

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path(lpFileName);
  size_t cut = qz::LastPathSeparator(path);
  // A drive letter alone ("C:*.qzl") leaves the folder part as "C:".
  if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') cut = 1;
  std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string patternUtf8 = qz::AnsiToUtf8(pattern);

  qz::ResolvedPath dir = qz::ResolveWindowsPath(folder.c_str());
  if (!dir.exists || !dir.isDirectory) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  qz::CountHostWork(qz::kHostStepsPerCall);
  DIR* d = opendir(dir.host.c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool atRoot = false;
  for (char l = 'A'; l <= 'Z'; ++l) {
    if (qz::PathMapGetDrive(l) == dir.host) atRoot = true;
  }
  // The caller may abandon a long listing between pieces of it.
  std::uint64_t pieceFrom = qz::HostWorkDone();
  auto abandoned = [&] {
    if (qz::HostWorkDone() - pieceFrom < qz::kHostStepsPerPiece) return false;
    pieceFrom = qz::HostWorkDone();
    if (!qz::HostWorkAbandoned()) return false;
    SetLastError(ERROR_OPERATION_ABORTED);
    return true;
  };
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (abandoned()) {
      closedir(d);
      return INVALID_HANDLE_VALUE;
    }
    qz::CountHostWork(1);
    std::string n = e->d_name;
    if (atRoot && (n == "." || n == "..")) continue;
    if (Match(patternUtf8.c_str(), n.c_str()) || MatchAlias(patternUtf8, n)) names.push_back(n);
  }
  closedir(d);
  // "." and ".." come first, as the platform lists them.
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    std::string la = LowerCopy(a.c_str()), lb = LowerCopy(b.c_str());
    return la != lb ? la < lb : a < b;
  });
  auto* f = new FindObject;
  for (const auto& n : names) {
    if (abandoned()) {
      delete f;
      return INVALID_HANDLE_VALUE;
    }
    WIN32_FIND_DATAA data;
    if (FillEntry(dir.host, n, data)) f->entries.push_back(data);
  }
  if (f->entries.empty()) {
    delete f;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *lpFindFileData = f->entries[0];
  f->next = 1;
  SetLastError(ERROR_SUCCESS);
  return qz::RegisterKernelObject(f);
}

BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto* f = qz::LookupKernelObjectAs<FindObject>(hFindFile);
  if (!f || !lpFindFileData) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (f->next >= f->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *lpFindFileData = f->entries[f->next++];
  return TRUE;
}

BOOL FindClose(HANDLE hFindFile) {
  if (!qz::LookupKernelObjectAs<FindObject>(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(hFindFile);
}
