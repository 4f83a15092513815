// The animation decoders read files: each input is written to one file of
// this process, and a headless backend gives them a clock.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"

inline std::string WriteFuzzFile(const char* ext, const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qzfuzz-" + std::to_string(getpid()) + ext;
  if (!HasBackend()) SetBackend(std::make_unique<HeadlessBackend>());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}
