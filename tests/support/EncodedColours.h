// The colours the test-video encoder (qz_videnc) gives its pictures: picture
// k is filled with colour k % 10 of this table.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace qztest {

inline constexpr std::uint32_t kEncodedColours[] = {0xD02020, 0x20B040, 0x2040D0, 0xE0C020, 0x20C0C0,
                                                    0xC020C0, 0x808080, 0xF08040, 0x4080F0, 0x60E060};

// The index of the table's colour nearest to rgb (0xRRGGBB), or -1 when none
// is within 120 of it (summed over the three channels).
inline int NearestEncodedColour(std::uint32_t rgb) {
  int best = -1, bestDistance = 3 * 40;
  for (int i = 0; i < 10; ++i) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d += std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((kEncodedColours[i] >> shift) & 0xFF));
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace qztest
