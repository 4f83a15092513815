// Three-byte pixels (blue, green, red) widened to 32-bit words (the unused
// byte 0): the row widening that the blits of the software GDI and the image
// code share. Each operation takes the widest byte shuffles it may use, at
// most what the processor has, so that tests can run every level.
#pragma once

#include <cstdint>

constexpr int kRowShufflesNone = 0;    // plain loads and shifts
constexpr int kRowShufflesSsse3 = 1;   // sixteen bytes
constexpr int kRowShufflesAvx2 = 2;    // two lanes of sixteen
constexpr int kRowShufflesAvx512 = 3;  // byte permutes of 64 bytes

// The widest byte shuffles this processor has.
int GdiProcessorRowShuffles();

// Sixteen-byte shuffle that widens the first four three-byte pixels of its
// sixteen bytes (-128 clears the byte).
inline constexpr std::int8_t kWidenRgb24Order[16] = {0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128};

// `count` pixels widened; nothing beyond the row's 3 * count bytes is read.
void GdiWidenRgb24Row(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count, int widest);

// dst[i] = source pixel 2 i widened (the last pixel read is 2 (count - 1)),
// or (Twice) each source pixel twice, the first once only when secondHalf is
// set. False, with nothing written, when the shuffles allowed cannot do it.
bool GdiWidenRgb24EveryOther(std::uint32_t* dst, const std::uint8_t* src, std::int32_t count, int widest);
bool GdiWidenRgb24Twice(std::uint32_t* dst, const std::uint8_t* src, bool secondHalf, std::int32_t count,
                        int widest);
// dst[i] = colours[src[i]] for 256 colours, through byte permutes of the
// colours' byte planes where the processor has them. False, with nothing
// written, when the shuffles allowed cannot do it.
bool GdiLookPalette8Row(std::uint32_t* dst, const std::uint8_t* src, const std::uint32_t* colours, std::int32_t count,
                        int widest);
