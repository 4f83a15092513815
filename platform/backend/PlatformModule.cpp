#include "platform/backend/PlatformModule.h"

#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace {

std::string ProgramFolder() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  const std::string exe(self, static_cast<std::size_t>(n));
  const std::size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

}  // namespace

void* PlatformModuleEntry(const char* file, const char* entry, std::string* error) {
  static std::map<std::string, void*> loaded;
  void*& handle = loaded[file];
  if (!handle) {
    std::vector<std::string> folders{ProgramFolder()};
#ifdef QZ_MODULE_DIR
    folders.emplace_back(QZ_MODULE_DIR);
#endif
    std::string why = std::string(file) + " is neither next to the program nor in the build's program folder";
    for (const std::string& folder : folders) {
      if (folder.empty()) continue;
      const std::string path = folder + "/" + file;
      if (access(path.c_str(), F_OK) != 0) continue;
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
      // A module that is there but cannot load (a library it needs is
      // missing) says so rather than being passed over.
      const char* reason = dlerror();
      why = reason ? reason : path + " cannot be loaded";
      break;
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
