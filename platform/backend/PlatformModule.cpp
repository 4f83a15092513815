/*
 * Looks for the program's own files in a short list of folders, the first match winning, and opens
 * modules found there with dlopen. Handles stay in a map for later calls, and failures come back
 * as text through an optional pointer.
 */
#include "platform/backend/PlatformModule.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

std::string ProgramFolder() {
  char self[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string exe(self, static_cast<std::size_t>(n));
  const std::size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

std::string PlatformFilePath(const char* file, std::string* error) {
  std::vector<std::string> folders{ProgramFolder()};
#ifdef QZ_MODULE_DIR
  folders.emplace_back(QZ_MODULE_DIR);
#endif
  for (const std::string& folder : folders) {
    // An unknown program folder is empty; without this skip, "libqz_sdl.so" would be sought as
    // "/libqz_sdl.so".
    if (folder.empty()) continue;
    const std::string path = folder + "/" + file;
    if (access(path.c_str(), F_OK) == 0) return path;
  }
  if (error) *error = std::string(file) + " is neither next to the program nor in the build's program folder";
  return {};
}

void* PlatformModuleEntry(const char* file, const char* entry, std::string* error) {
  static std::map<std::string, void*> loaded;
  // The reference creates a null entry, so a failed load stays null and the next call tries again.
  void*& handle = loaded[file];
  if (!handle) {
    std::string why;
    const std::string path = PlatformFilePath(file, &why);
    if (!path.empty()) {
      // RTLD_NOW makes unresolved functions fail here instead of at their first call.
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      // A module that is there but cannot load (a library it needs is
      // missing) says so rather than being passed over.
      if (!handle) {
        const char* reason = dlerror();
        why = reason ? reason : path + " cannot be loaded";
      }
    }
    if (!handle) {
      if (error) *error = why;
      return nullptr;
    }
  }
  void* address = dlsym(handle, entry);
  if (!address && error) *error = std::string(file) + " has no entry " + entry;
  return address;
}

void ReportMissingModule(const char* what, const std::string& error, const char* otherwise) {
  fprintf(stderr, "qzplayer: the %s module cannot be loaded (%s); %s\n", what, error.c_str(), otherwise);
}
