// Edits of MPEG video streams for tests of damaged files.
#pragma once

#include <vector>

namespace qztest {

// Sets the picture size of every sequence header (00 00 01 B3, then 12 bits
// of width and 12 of height) to 4095 x 4095; answers how many it changed.
inline int ClaimLargestPictures(std::vector<char>& bytes) {
  int headers = 0;
  for (std::size_t i = 0; i + 7 <= bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && static_cast<unsigned char>(bytes[i + 3]) == 0xB3) {
      bytes[i + 4] = bytes[i + 5] = bytes[i + 6] = static_cast<char>(0xFF);
      ++headers;
    }
  return headers;
}

}  // namespace qztest
