#include "title/PathRoutines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/afx/CodePage.h"
#include "platform/kernel/FileApi.h"
#include "platform/kernel/Find.h"
#include "platform/kernel/PathMap.h"
#include "title/ResText.h"

namespace {

// Paths are held whole, however long: the file system says whether it takes
// them, and a path it refuses fails to open with a message naming it.
std::string g_programFolder;
std::string g_driverFolder;
std::string g_fontFolder;
std::string g_joinBuffer;
char g_extBuffer[257];

void CopyBounded(char* out, const char* in, std::size_t size) {
  std::size_t n = std::strlen(in);
  if (n >= size) n = size - 1;
  std::memcpy(out, in, n);
  out[n] = 0;
}

}  // namespace

// An empty folder takes no backslash: the name stays relative to the current
// folder rather than naming a file at the root of the drive.
void AppendPath(std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  folder += name ? name : "";
}

namespace {

// Position just past the drive and folder part of a path (after the last
// backslash or the drive colon), counting whole characters.
std::size_t FolderEnd(const char* path) {
  std::size_t end = 0;
  for (std::size_t i = 0; path[i]; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(path[i])) && path[i + 1]) {
      ++i;
      continue;
    }
    if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) end = i + 1;
  }
  return end;
}

}  // namespace

void SetProgramFolder(const char* folder) {
  g_programFolder = folder ? folder : "";
  g_driverFolder = g_programFolder;
  AppendPath(g_driverFolder, "driver");
  g_fontFolder = g_programFolder;
  AppendPath(g_fontFolder, "font");
}

const char* GetProgramFolder() { return g_programFolder.c_str(); }
const char* GetDriverFolder() { return g_driverFolder.c_str(); }
const char* GetFontFolder() { return g_fontFolder.c_str(); }

const char* JoinPath(const char* folder, const char* name) {
  // The folder may be the shared buffer itself.
  std::string joined = folder ? folder : "";
  AppendPath(joined, name);
  g_joinBuffer = std::move(joined);
  return g_joinBuffer.c_str();
}

const char* ProgramPath(const char* name) { return JoinPath(g_programFolder.c_str(), name); }
const char* DriverPath(const char* name) { return JoinPath(g_driverFolder.c_str(), name); }
const char* FontPath(const char* name) { return JoinPath(g_fontFolder.c_str(), name); }

std::string ReplaceFileExt(const char* path, const std::function<std::string(const std::string&)>& newExt) {
  std::string p = path ? path : "";
  const std::size_t nameStart = FolderEnd(p.c_str());
  // A file whose host name the title encoding cannot hold is named here by
  // its alias, whose checksum covers the whole host name, extension too: the
  // sibling's name is made from the host name, then aliased in turn.
  const qz::ResolvedPath file = qz::ResolveWindowsPath(p.c_str());
  const std::size_t hostStart = file.host.find_last_of('/') + 1;
  if (file.exists && !file.isDirectory && qz::HostNameNeedsAlias(file.host.substr(hostStart))) {
    std::string host = file.host.substr(hostStart);
    const std::size_t hostDot = host.find_last_of('.');
    std::string ext;
    if (hostDot != std::string::npos) {
      ext = qz::Utf8ToAnsi(host.substr(hostDot));
      host.erase(hostDot);
    }
    return p.substr(0, nameStart) + qz::WindowsNameOf(host + qz::AnsiToUtf8(newExt(ext)));
  }
  const std::size_t dot = p.find_last_of('.');
  std::string ext;
  if (dot != std::string::npos && dot >= nameStart) {
    ext = p.substr(dot);
    p.erase(dot);
  }
  return p + newExt(ext);
}

std::string ChangeFileExt(const char* path, const char* ext) {
  const std::string e = ext ? ext : "";
  return ReplaceFileExt(path, [&e](const std::string&) { return e; });
}

const char* GetFileExt(const char* path) {
  g_extBuffer[0] = 0;
  if (!path || !path[0]) return g_extBuffer;
  for (std::size_t i = std::strlen(path) - 1; i > 0; --i) {
    if (path[i] == '.') {
      CopyBounded(g_extBuffer, path + i, sizeof g_extBuffer);
      break;
    }
  }
  return g_extBuffer;
}

const char* FindBackslash(const char* text) {
  for (const char* p = text; p && *p; ++p) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\') return p;
  }
  return nullptr;
}

std::string GetDriveAndFolder(const char* path) {
  if (!path) return std::string();
  return std::string(path, FolderEnd(path));
}

namespace {

// The first match of a directory search (the path may hold wildcards).
bool FindFirst(const char* path, WIN32_FIND_DATAA& found) {
  if (!path || !*path) return false;
  HANDLE h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return false;
  FindClose(h);
  return true;
}

}  // namespace

int FileExists(const char* path) {
  WIN32_FIND_DATAA found;
  return FindFirst(path, found) && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int PathExists(const char* path) {
  WIN32_FIND_DATAA found;
  return FindFirst(path, found) ? 1 : 0;
}

DWORD GetFileSizeByName(const char* path) {
  WIN32_FIND_DATAA found;
  return FindFirst(path, found) ? found.nFileSizeLow : 0;
}

int MakeDirs(const char* path) {
  std::string text = path ? path : "";
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  TrimBlanks(copy.data(), 1, 1, 1);
  std::size_t n = std::strlen(copy.data());
  for (std::size_t i = 0; i < n; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(copy[i])) && i + 1 < n) {
      ++i;
      continue;
    }
    if (copy[i] != '\\') continue;
    if (i == 2 && copy[1] == ':') continue;
    if (i == 0) continue;
    if (i + 1 == n) return 1;
    copy[i] = 0;
    if (!PathExists(copy.data()) && !CreateDirectoryA(copy.data(), nullptr)) return 0;
    copy[i] = '\\';
  }
  return CreateDirectoryA(copy.data(), nullptr) ? 1 : 0;
}

void TrimBlanks(char* text, int leading, int trailing, int all) {
  if (!text) return;
  const char* wide = LoadResText(4095);
  std::size_t wideLen = std::strlen(wide) == 2 ? 2 : 0;
  auto isWideAt = [&](const char* p) { return wideLen == 2 && p[0] == wide[0] && p[1] == wide[1]; };
  if (leading || all) {
    char* p = text;
    while (*p == ' ' || isWideAt(p)) p += (*p == ' ') ? 1 : 2;
    std::memmove(text, p, std::strlen(p) + 1);
  }
  if (trailing || all) {
    std::size_t n = std::strlen(text);
    while (n > 0) {
      if (n >= 2 && isWideAt(text + n - 2)) {
        n -= 2;
      } else if (text[n - 1] == ' ') {
        --n;
      } else {
        break;
      }
      text[n] = 0;
    }
  }
  if (all) {
    char* out = text;
    for (const char* p = text; *p;) {
      if (*p == ' ') {
        ++p;
      } else if (isWideAt(p)) {
        p += 2;
      } else {
        *out++ = *p++;
      }
    }
    *out = 0;
  }
}

int RectsOverlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void* DupBlock(const void* block, int n) {
  if (n <= 0) return nullptr;
  void* copy = std::malloc(static_cast<std::size_t>(n));
  if (copy && block) std::memcpy(copy, block, static_cast<std::size_t>(n));
  return copy;
}

int PackBase96Text(char* text) {
  auto* bytes = reinterpret_cast<unsigned char*>(text);
  std::size_t length = std::strlen(text);
  std::size_t out = 0;
  // Each group's three bytes land behind the four it was read from, so the
  // packing never overtakes the reading.
  for (std::size_t in = 0; in < length; in += 4) {
    std::size_t digits = length - in < 4 ? length - in : 4;
    std::uint32_t value = 0;
    for (std::size_t i = in; i < in + digits; ++i) value = value * 96 + (bytes[i] - 32u);
    for (std::size_t b = 0; b < (digits == 4 ? 3 : digits); ++b)
      bytes[out++] = static_cast<unsigned char>(value >> (8 * b));
  }
  bytes[out] = 0;
  return static_cast<int>(out);
}

double GetDiskFreeBytes(const char* path) {
  char root[4] = {};
  std::strncpy(root, path, 3);
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
  if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) return 0;
  return static_cast<double>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

const char* FindLastChar(const char* text, int c) {
  return std::strrchr(text, c);
}
