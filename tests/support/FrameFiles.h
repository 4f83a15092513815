// The frames a headless run wrote into a folder, read back in their order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/backend/PngFile.h"

namespace qztest {

// Every frame-NNNNN.png of the folder in order; false when one cannot be
// read.
inline bool ReadFrameFiles(const std::filesystem::path& folder, std::vector<GdiSurface>& frames) {
  std::vector<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  frames.assign(names.size(), GdiSurface{});
  for (std::size_t i = 0; i < names.size(); ++i)
    if (!ReadPngFile(names[i].string(), frames[i])) return false;
  return true;
}

}  // namespace qztest
