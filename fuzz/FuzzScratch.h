// Files the fuzz targets hand to the readers. Each run writes them into a
// folder of its own (the target's name and the process id, under TMPDIR or
// /tmp), and the folder goes when the run ends.
#pragma once

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qzfuzz {

inline const std::string& ScratchFolder() {
  // Never freed: the removal at exit runs after static objects are gone.
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    auto* path = new std::string(std::string(base && *base ? base : "/tmp") + "/" + program_invocation_short_name +
                                 "-" + std::to_string(getpid()));
    if (mkdir(path->c_str(), 0700) != 0 && errno != EEXIST) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchFolder(), ignored);
    });
    return path;
  }();
  return *folder;
}

// Writes the bytes as the file name in the scratch folder; answers its path.
inline std::string WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + "/" + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace qzfuzz
