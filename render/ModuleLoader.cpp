#include "render/ModuleLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/File.h"
#include "platform/kernel/FileApi.h"

namespace {

// Larger zero-fill requests are refused as out of memory rather than handed
// to the allocator: no module of the program needs more.
constexpr DWORD kMaxZeroFill = 64u << 20;

struct NativeEntry {
  DWORD kind;
  std::string name;
  const void* record;
};

std::vector<NativeEntry>& NativeModules() {
  static std::vector<NativeEntry> modules;
  return modules;
}

DWORD ReadWord(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
         static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

void WriteWord(BYTE* p, DWORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Set while the quiet variant loads: failures leave the error record alone.
bool g_quiet = false;

void* Fail(int code, const char* message) {
  if (!g_quiet) SetLoaderError(code, message);
  return nullptr;
}

void* Malformed() { return Fail(-2, "Illegal device driver format!"); }

// The parse with a bound on the fix-up table.
void* ParseModule(const BYTE* file, std::size_t fileSize, DWORD kind, int prefixSize, int extraBytes, BYTE* prefix,
                  DWORD maxFixups);

std::string BaseName(const char* path) {
  std::string s = path ? path : "";
  size_t cut = s.find_last_of("\\/:");
  if (cut != std::string::npos) s.erase(0, cut + 1);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

DWORD DriverModuleBase(const void* block, int prefixSize) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(block) - static_cast<DWORD>(prefixSize));
}

void* ParseDriverModule(const BYTE* file, std::size_t fileSize, const char* path, DWORD kind,
                        int prefixSize, int extraBytes, BYTE* prefix) {
  (void)path;
  return ParseModule(file, fileSize, kind, prefixSize, extraBytes, prefix, kMaxTableFixups);
}

namespace {

void* ParseModule(const BYTE* file, std::size_t fileSize, DWORD kind, int prefixSize, int extraBytes, BYTE* prefix,
                  DWORD maxFixups) {
  if (prefixSize < 0 || extraBytes < 0) return Malformed();
  if (fileSize < 24) return Malformed();
  if (ReadWord(file) != kDriverModuleSignature || ReadWord(file + 4) != kind) return Malformed();
  DWORD imageSize = ReadWord(file + 8);
  DWORD zeroFill = ReadWord(file + 12);
  DWORD fixupCount = ReadWord(file + 16);
  DWORD chainHead = ReadWord(file + 20);
  auto prefixBytes = static_cast<DWORD>(prefixSize);
  if (fixupCount > maxFixups) return Malformed();
  std::size_t imageStart = 24 + std::size_t{fixupCount} * 4;
  if (imageStart > fileSize || fileSize - imageStart < imageSize) return Malformed();
  if (imageSize < prefixBytes) return Malformed();
  if (zeroFill > kMaxZeroFill) return Fail(-3, "Not Enough Memory!");
  const BYTE* table = file + 24;
  const BYTE* image = file + imageStart;
  DWORD bodySize = imageSize - prefixBytes;

  // Every fix-up must name a whole word inside the image before anything is
  // patched, so a refused module leaves the caller's prefix untouched.
  for (DWORD i = 0; i < fixupCount; ++i) {
    DWORD off = ReadWord(table + 4 * i);
    if (off > imageSize || imageSize - off < 4) return Malformed();
    if (off < prefixBytes && prefixBytes - off < 4) return Malformed();
  }

  std::size_t blockSize = std::size_t{bodySize} + zeroFill + static_cast<std::size_t>(extraBytes);
  auto* block = static_cast<BYTE*>(std::malloc(blockSize ? blockSize : 1));
  if (!block) return Fail(-3, "Not Enough Memory!");
  std::memcpy(block, image + prefixBytes, bodySize);
  // The zero-fill area and the caller's extra bytes both start cleared: a
  // short body leaves the fields a caller checks in the extra bytes.
  std::memset(block + bodySize, 0, zeroFill + static_cast<std::size_t>(extraBytes));
  std::vector<BYTE> prefixCopy(image, image + prefixBytes);
  DWORD base = DriverModuleBase(block, prefixSize);

  // Chained fix-ups: low 16 bits an image offset, high 16 bits the next
  // link. Each link must stay in the body and be visited once.
  std::vector<bool> visited(bodySize, false);
  for (DWORD link = chainHead; link != 0;) {
    if (link < prefixBytes || link - prefixBytes > bodySize || bodySize - (link - prefixBytes) < 4 ||
        visited[link - prefixBytes]) {
      std::free(block);
      return Malformed();
    }
    visited[link - prefixBytes] = true;
    BYTE* word = block + (link - prefixBytes);
    DWORD v = ReadWord(word);
    link = v >> 16;
    WriteWord(word, (v & 0xFFFF) + base);
  }
  for (DWORD i = 0; i < fixupCount; ++i) {
    DWORD off = ReadWord(table + 4 * i);
    BYTE* word = off >= prefixBytes ? block + (off - prefixBytes) : prefixCopy.data() + off;
    WriteWord(word, ReadWord(word) + base);
  }
  if (prefix && prefixBytes) std::memcpy(prefix, prefixCopy.data(), prefixBytes);
  return block;
}

// Module files are small; anything larger is not one.
constexpr DWORD kMaxModuleFile = 64u << 20;

bool ReadModuleFile(const char* path, std::vector<BYTE>& data, bool& tooLarge) {
  tooLarge = false;
  CFile file;
  if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return false;
  try {
    DWORD length = file.GetLength();
    if (length > kMaxModuleFile) {
      tooLarge = true;
      return true;
    }
    data.resize(length);
    data.resize(file.Read(data.data(), length));
  } catch (CException* e) {
    e->Delete();
    data.clear();
  }
  return true;
}

// Reads to the end from the handle's position and closes it.
bool ReadModuleHandle(int handle, std::vector<BYTE>& data, bool& tooLarge) {
  tooLarge = false;
  BYTE chunk[4096];
  bool ok = true;
  for (;;) {
    int n = _read(handle, chunk, sizeof chunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > kMaxModuleFile) {
      tooLarge = true;
      break;
    }
    data.insert(data.end(), chunk, chunk + n);
  }
  _close(handle);
  return ok;
}

}  // namespace

void* LoadDriverModule(const char* path, DWORD kind, int prefixSize, int extraBytes, BYTE* prefix) {
  std::vector<BYTE> data;
  bool tooLarge = false;
  // A path argument from 1 to 255 is a file handle already open: the module
  // is read from its current position, and the handle is closed after.
  const auto handle = reinterpret_cast<std::uintptr_t>(path);
  const bool isHandle = handle >= 1 && handle <= 255;
  char name[16];
  if (isHandle) std::snprintf(name, sizeof name, "#%u", static_cast<unsigned>(handle));
  if (isHandle ? !ReadModuleHandle(static_cast<int>(handle), data, tooLarge) : !ReadModuleFile(path, data, tooLarge)) {
    char text[300];
    std::snprintf(text, sizeof text, "Unable to open file %s!", isHandle ? name : path ? path : "");
    return Fail(-1, text);
  }
  if (tooLarge) return Malformed();
  return ParseModule(data.data(), data.size(), kind, prefixSize, extraBytes, prefix,
                     g_quiet ? kMaxDriverFixups : kMaxTableFixups);
}

void* LoadDriverModuleEx(const char* path, DWORD kind, int prefixSize, int extraSize, BYTE* prefix) {
  g_quiet = true;
  void* block = LoadDriverModule(path, kind, prefixSize, extraSize, prefix);
  g_quiet = false;
  return block;
}

void FreeDriverModule(void* block) { std::free(block); }

void RegisterNativeModule(DWORD kind, const char* fileName, const void* interfaceRecord) {
  std::string name = BaseName(fileName);
  for (auto& e : NativeModules()) {
    if (e.kind == kind && e.name == name) {
      e.record = interfaceRecord;
      return;
    }
  }
  NativeModules().push_back({kind, name, interfaceRecord});
}

const void* FindNativeModule(DWORD kind, const char* path) {
  std::string name = BaseName(path);
  for (auto& e : NativeModules())
    if (e.kind == kind && e.name == name) return e.record;
  return nullptr;
}

void ResetNativeModules() { NativeModules().clear(); }
