// The animation decoders read files: each input is written to one file in
// the run's scratch folder, and a headless backend gives them a clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzScratch.h"

#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessBackend.h"

inline std::string WriteFuzzFile(const char* ext, const std::uint8_t* data, std::size_t size) {
  if (!HasBackend()) SetBackend(std::make_unique<HeadlessBackend>());
  return qzfuzz::WriteScratchFile(std::string("anim") + ext, data, size);
}
