// Uncompressed AVI files for the video tests: frame k of a file is filled
// with colours[k] (0x00RRGGBB), 24 bits per pixel, with an optional PCM
// sound stream of silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

struct AviSPEC {
  int width = 32;
  int height = 24;
  int fps = 10;
  std::vector<std::uint32_t> colours;  // one per frame
  int audioRate = 0;                   // 0: no sound stream
};

std::vector<std::uint8_t> MakeAvi(const AviSPEC& spec);
bool WriteAvi(const std::string& path, const AviSPEC& spec);

}  // namespace fixture
