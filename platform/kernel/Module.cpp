/*
 * Loads modules by name, finds their symbols and answers their file names. LoadLibraryA reduces a
 * name to a lower-case key and looks for it among the loaded modules, then the registered
 * built-ins; failing both, it looks for a host file, whose first bytes decide between a resource
 * library and a shared object. Each kind of module is a subclass of HINSTANCE__, and its address
 * is the handle. One recursive mutex guards the loaded list, the built-in tables and the program
 * path override.
 */
#include "platform/kernel/Module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/afx/CodePage.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/PathMap.h"
#include "platform/kernel/ResourceLibrary.h"

namespace {
std::atomic<unsigned long long> g_moduleSerial{0};
}

// Serials start at 1 and are not reused, so a new module at the address of a freed one can still
// be told from it.
HINSTANCE__::HINSTANCE__(Kind k) : kind(k), serial(++g_moduleSerial) {}

// The answer for kinds without symbols, such as ResourceModule; GetProcAddress turns it into
// ERROR_PROC_NOT_FOUND.
FARPROC HINSTANCE__::FindSymbol(const char*) const { return nullptr; }

namespace {

struct ProgramModule : HINSTANCE__ {
  ProgramModule() : HINSTANCE__(Kind::Program) {}
  FARPROC FindSymbol(const char* name) const override {
    // Searches the program and the libraries in its global scope. Libraries that LoadLibraryA
    // opens are RTLD_LOCAL, so their symbols need their own handle.
    void* p = dlsym(RTLD_DEFAULT, name);
    return reinterpret_cast<FARPROC>(p);
  }
};

struct NativeModule : HINSTANCE__ {
  NativeModule() : HINSTANCE__(Kind::Native) {}
  ~NativeModule() override {
    // Function pointers taken from this module must not be called once it is deleted, as their
    // code may be unmapped.
    if (handle) dlclose(handle);
  }
  FARPROC FindSymbol(const char* name) const override { return reinterpret_cast<FARPROC>(dlsym(handle, name)); }
  void* handle = nullptr;
};

struct BuiltinModule : HINSTANCE__ {
  BuiltinModule() : HINSTANCE__(Kind::Builtin) {}
  FARPROC FindSymbol(const char* name) const override {
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : it->second;
  }
  std::map<std::string, FARPROC> symbols;
};

struct ResourceModule : HINSTANCE__ {
  ResourceModule() : HINSTANCE__(Kind::Resource) {}
  const ResourceLibrary* Resources() const override { return library.get(); }
  std::unique_ptr<ResourceLibrary> library;
};

// Recursive because locked calls nest: LoadLibraryA reaches GetModuleFileNameA through
// LocateModuleFile, and that calls ProgramHostPath, which locks again. A plain mutex would
// deadlock.
std::recursive_mutex g_moduleMutex;
std::map<std::string, std::vector<qz::BuiltinSymbol>>& Builtins() {
  static std::map<std::string, std::vector<qz::BuiltinSymbol>> builtins;
  return builtins;
}
std::vector<HINSTANCE__*>& Loaded() {
  static std::vector<HINSTANCE__*> loaded;
  return loaded;
}
std::string& ProgramOverride() {
  static std::string path;
  return path;
}
// Kept out of Loaded(), so callers test for it separately, and neither FreeLibrary nor
// ResetModules deletes it.
ProgramModule& Program() {
  static ProgramModule program;
  return program;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The key of a module name: its last component in lower case, ".dll" added
// when it has no extension (a trailing dot means "no extension").
std::string ModuleKey(const std::string& name) {
  // "C:\Bin\Foo" gives "foo.dll" and "Foo." gives "foo". The folder is dropped, so files of one
  // name in two folders share a key, and loading the second answers the first while that is
  // loaded.
  size_t cut = name.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (!base.empty() && base.back() == '.') {
    base.pop_back();
  } else if (base.find('.') == std::string::npos) {
    base += ".dll";
  }
  return LowerAscii(base);
}

bool IsRegularFile(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& winPath) {
  size_t cut = qz::LastPathSeparator(winPath);
  return cut == std::string::npos ? std::string() : winPath.substr(0, cut);
}

// Finds the file of a module name; empty when there is none.
std::string LocateModuleFile(const std::string& name) {
  // Names to try, in order: "sub\Foo.dll" gives itself, "sub\Foo.so" and "sub\libFoo.so", while
  // plain "Foo" gives only "Foo.dll".
  std::vector<std::string> candidates{name};
  std::string lower = LowerAscii(name);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
    std::string stem = name.substr(0, name.size() - 4);
    size_t cut = qz::LastPathSeparator(stem);
    std::string folder = cut == std::string::npos ? "" : stem.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? stem : stem.substr(cut + 1);
    candidates.push_back(stem + ".so");
    candidates.push_back(folder + "lib" + base + ".so");
  } else if (name.find('.') == std::string::npos) {
    candidates[0] = name + ".dll";
  }
  // A name with a folder or drive is looked for only there; a bare one in the program's folder,
  // then in the current one.
  bool hasFolder = name.find_first_of("\\/:") != std::string::npos;
  std::vector<std::string> folders;
  if (hasFolder) {
    folders.push_back("");
  } else {
    std::string prog = qz::ModuleFileName(nullptr);
    if (!prog.empty()) folders.push_back(FolderOf(prog.c_str()) + "\\");
    folders.push_back(".\\");
  }
  // Folders are the outer loop, so libFoo.so beside the program wins over Foo.dll in the current
  // folder.
  for (const auto& folder : folders) {
    for (const auto& c : candidates) {
      qz::ResolvedPath rp = qz::ResolveWindowsPath((folder + c).c_str());
      if (rp.exists && IsRegularFile(rp.host)) return rp.host;
    }
  }
  return {};
}

bool StartsWithResourceSignature(const std::string& host) {
  std::ifstream in(host, std::ios::binary);
  char sig[ResourceLibrary::kSignatureSize] = {};
  in.read(sig, sizeof sig);
  // A file shorter than the signature fails the count test before the bytes are compared.
  return in.gcount() == static_cast<std::streamsize>(sizeof sig) &&
         std::memcmp(sig, ResourceLibrary::kSignature, sizeof sig) == 0;
}

HINSTANCE__* FindLoaded(const std::string& key) {
  for (HINSTANCE__* m : Loaded()) {
    if (m->fileName == key) return m;
  }
  return nullptr;
}

bool IsLoaded(HMODULE h) {
  for (HINSTANCE__* m : Loaded()) {
    if (m == h) return true;
  }
  return false;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  std::string name(lpLibFileName);
  std::string key = ModuleKey(name);
  if (HINSTANCE__* m = FindLoaded(key)) {
    // A repeated load answers the same handle, and each load needs its own FreeLibrary.
    ++m->refCount;
    return m;
  }
  // Built-ins come before the disk, so a registered name hides a file with the same key, whatever
  // folder was asked for.
  auto b = Builtins().find(key);
  if (b != Builtins().end()) {
    auto* m = new BuiltinModule;
    m->fileName = key;
    // The addresses are copied, so registering or unregistering the name later does not change a
    // loaded module.
    for (const auto& s : b->second) m->symbols[s.name] = s.address;
    Loaded().push_back(m);
    return m;
  }
  std::string host = LocateModuleFile(name);
  if (host.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The content decides, not the extension. A file with the signature that does not parse fails
  // here and is not passed on to dlopen.
  if (StartsWithResourceSignature(host)) {
    std::string error;
    auto lib = ResourceLibrary::LoadFile(host, &error);
    if (!lib) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    auto* m = new ResourceModule;
    m->library = std::move(lib);
    m->fileName = key;
    m->hostPath = host;
    Loaded().push_back(m);
    return m;
  }
  // RTLD_NOW makes unresolved functions fail the load instead of a later call. The library's
  // initialisers run under the lock, which the same thread may take again.
  void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  auto* m = new NativeModule;
  m->handle = handle;
  m->fileName = key;
  m->hostPath = host;
  Loaded().push_back(m);
  return m;
}

BOOL FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  if (hLibModule == &Program()) return TRUE;
  if (!hLibModule || !IsLoaded(hLibModule)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (--hLibModule->refCount > 0) return TRUE;
  // Off the list before the delete, so that finalisers run by dlclose no longer find this module.
  auto& v = Loaded();
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (*it == hLibModule) {
      v.erase(it);
      break;
    }
  }
  delete hLibModule;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  HINSTANCE__* m = hModule ? hModule : &Program();
  // The handle is only compared with known addresses until it is found, so an unknown one is
  // refused without being read.
  if (m != &Program() && !IsLoaded(m)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Exports by ordinal do not exist here.
  if (!lpProcName || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC p = m->FindSymbol(lpProcName);
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return p;
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  if (!lpModuleName) return &Program();
  // The count is not raised, so the caller must not match this with a FreeLibrary.
  HINSTANCE__* m = FindLoaded(ModuleKey(lpModuleName));
  if (!m) SetLastError(ERROR_MOD_NOT_FOUND);
  return m;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string host;
  {
    std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
    if (!hModule || hModule == &Program()) {
      host = qz::ProgramHostPath();
    } else if (IsLoaded(hModule)) {
      // Built-ins and images loaded from memory have no host path and answer their key, which has
      // no slash and so skips the mapping below.
      host = hModule->hostPath.empty() ? hModule->fileName : hModule->hostPath;
    } else {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
  }
  std::string win = host.find('/') != std::string::npos ? qz::PathMapToWindows(host) : host;
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A name of 7 bytes fits nSize 8 and answers 7; one of 8 is cut to 7 plus the terminator and
  // answers 8.
  if (win.size() >= nSize) {
    std::memcpy(lpFilename, win.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::memcpy(lpFilename, win.c_str(), win.size() + 1);
  return static_cast<DWORD>(win.size());
}

namespace qz {

std::string ModuleFileName(HMODULE module) {
  std::vector<char> buffer(1024);
  for (;;) {
    DWORD n = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // An answer equal to the buffer size means the name was cut, so the loop tries again with 4096
    // bytes, then 16384 and so on.
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

void RegisterBuiltinModule(const char* fileName, std::vector<BuiltinSymbol> symbols) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  Builtins()[ModuleKey(fileName)] = std::move(symbols);
}

void UnregisterBuiltinModule(const char* fileName) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  Builtins().erase(ModuleKey(fileName));
}

void SetProgramPathOverride(const std::string& hostPath) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  ProgramOverride() = hostPath;
}

std::string ProgramHostPath() {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  if (!ProgramOverride().empty()) return ProgramOverride();
  std::vector<char> buf(4096);
  // readlink writes no terminator, so the string is built from the count.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "/qzplayer";
  return std::string(buf.data(), static_cast<size_t>(n));
}

HMODULE LoadResourceModuleImage(std::vector<BYTE> image, const char* fileName) {
  std::string error;
  auto lib = ResourceLibrary::Parse(std::move(image), &error);
  if (!lib) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  // No look for a loaded module of the same key: both stay listed, and a lookup by name finds the
  // earlier one.
  auto* m = new ResourceModule;
  m->library = std::move(lib);
  m->fileName = ModuleKey(fileName ? fileName : "memory.dll");
  Loaded().push_back(m);
  return m;
}

HMODULE LatestResourceModule() {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  // The list is in load order, so the search runs from the back. Loading a module again does not
  // move it.
  for (auto it = Loaded().rbegin(); it != Loaded().rend(); ++it) {
    if ((*it)->kind == HINSTANCE__::Kind::Resource) return *it;
  }
  return nullptr;
}

bool IsModuleHandle(HMODULE hModule) {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  return hModule == &Program() || IsLoaded(hModule);
}

void ResetModules() {
  std::lock_guard<std::recursive_mutex> lock(g_moduleMutex);
  Builtins().clear();
  ProgramOverride().clear();
  // Reference counts are ignored: handles of loaded modules are void after this, and built-ins
  // must be registered again.
  for (HINSTANCE__* m : Loaded()) delete m;
  Loaded().clear();
}

}  // namespace qz
