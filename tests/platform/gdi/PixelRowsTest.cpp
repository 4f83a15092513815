/*
 * Checks the routines that widen rows of three-byte pixels into 32-bit words, at each shuffle
 * level and at widths around the block sizes. Sources are exactly as long as the reads need, and
 * destinations carry spare words filled with a marker, so both a wrong pixel and a write past the
 * end show up. Expected words come from a plain byte-by-byte widening.
 */
#include "platform/gdi/PixelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The top byte stays 0, so no widened pixel can equal the 0xDEADBEEF marker.
std::uint32_t Widened(const std::uint8_t* p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16;
}

// Each source row sits alone in an allocation of exactly its bytes, so that
// a read past its last pixel is caught.
std::unique_ptr<std::uint8_t[]> SourceRow(int pixels) {
  auto row = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(3 * pixels));
  // The bytes repeat only after 256 pixels, more than the longest row here, so a pixel taken from
  // the wrong place differs.
  for (int i = 0; i < 3 * pixels; ++i) row[i] = static_cast<std::uint8_t>(i * 29 + 7);
  return row;
}

// Every level widens every pixel and writes no word past the row.
TEST(PixelRows, EveryShuffleLevelWidensTheWholeRowAndNoMore) {
  for (int widest = kRowShufflesNone; widest <= kRowShufflesAvx512; ++widest)
    for (int count : {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 18, 19, 31, 33, 64, 65, 250}) {
      SCOPED_TRACE("level " + std::to_string(widest) + " count " + std::to_string(count));
      auto src = SourceRow(count);
      std::vector<std::uint32_t> dst(static_cast<std::size_t>(count) + 8, 0xDEADBEEFu);
      // No level is skipped for the processor's sake: one above what it offers must still give the
      // full row.
      GdiWidenRgb24Row(dst.data(), src.get(), count, widest);
      for (int i = 0; i < count; ++i) ASSERT_EQ(dst[i], Widened(src.get() + 3 * i)) << i;
      for (std::size_t i = static_cast<std::size_t>(count); i < dst.size(); ++i) ASSERT_EQ(dst[i], 0xDEADBEEFu) << i;
    }
}

TEST(PixelRows, EveryOtherAndTwiceWhereThePermutesCanDoThem) {
  for (int widest = kRowShufflesNone; widest <= kRowShufflesAvx512; ++widest)
    for (int count : {1, 2, 15, 16, 17, 33, 100}) {
      SCOPED_TRACE("level " + std::to_string(widest) + " count " + std::to_string(count));
      const bool can = widest >= kRowShufflesAvx512 && GdiProcessorRowShuffles() >= kRowShufflesAvx512;
      // The last pixel read is 2 * (count - 1), so the row ends right there.
      auto every = SourceRow(2 * count - 1);
      std::vector<std::uint32_t> dst(static_cast<std::size_t>(count) + 4, 0xDEADBEEFu);
      ASSERT_EQ(GdiWidenRgb24EveryOther(dst.data(), every.get(), count, widest), can);
      for (int i = 0; can && i < count; ++i) ASSERT_EQ(dst[i], Widened(every.get() + 6 * i)) << i;
      // A refused call must leave the whole destination untouched, hence the start at 0.
      for (std::size_t i = can ? static_cast<std::size_t>(count) : 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], 0xDEADBEEFu) << i;
      for (bool secondHalf : {false, true}) {
        // For count 3 the first half reads pixels 0 0 1 and the second 0 1 1, two source pixels
        // either way.
        auto twice = SourceRow((count + (secondHalf ? 2 : 1)) / 2);
        std::fill(dst.begin(), dst.end(), 0xDEADBEEFu);
        ASSERT_EQ(GdiWidenRgb24Twice(dst.data(), twice.get(), secondHalf, count, widest), can);
        for (int i = 0; can && i < count; ++i)
          ASSERT_EQ(dst[i], Widened(twice.get() + 3 * ((i + (secondHalf ? 1 : 0)) / 2))) << i << " second half "
                                                                                          << secondHalf;
        for (std::size_t i = can ? static_cast<std::size_t>(count) : 0; i < dst.size(); ++i)
          ASSERT_EQ(dst[i], 0xDEADBEEFu) << i;
      }
    }
}

}  // namespace
