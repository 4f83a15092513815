// The metafile players over the GDI's mapping state: pictures whose records
// scale, turn and clip, played into a white bitmap; and the fuzz seeds
// played the way the fuzz target plays them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/metafile/EmfFile.h"
#include "media/metafile/WmfFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/media/metafile/MetaFixture.h"
#include "tests/media/metafile/MetaWriters.h"

namespace {

using qztest::EmfWriter;
using qztest::kRed;
using qztest::kWhite;
using qztest::MetaBytes;
using qztest::WmfWriter;
using MetafileState = qztest::MetafileFixture;

MetaBytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return MetaBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(MetafileState, FuzzSeedsPlayAsTheFuzzTargetPlaysThem) {
  const std::filesystem::path seeds = std::filesystem::path(QZ_SOURCE_DIR) / "fuzz/media/seeds/fuzz_metafile";
  int played = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    SCOPED_TRACE(entry.path().filename().string());
    const MetaBytes bytes = ReadAll(entry.path());
    for (bool enhanced : {false, true}) {
      Canvas(64, 48);
      const RECT target{3, 2, 61, 45};
      if (enhanced ? PlayFile<CEmfFile>(bytes, target) : PlayFile<CWmfFile>(bytes, target)) ++played;
      if (entry.path().filename() == "wide-pen-polypolygon16.emf" && enhanced) {
        // A pen of 32767 pixels along a thousand points covers the whole bitmap.
        for (int y = 0; y < 48; ++y)
          for (int x = 0; x < 64; ++x) ASSERT_EQ(At(x, y), kRed) << x << ", " << y;
        ASSERT_TRUE(PlayFile<CEmfFile>(bytes, target, TRUE));
        EXPECT_EQ(At(0, 0), 0u);
        EXPECT_EQ(At(63, 47), 0u);
      }
    }
  }
  EXPECT_GT(played, 0);
}

}  // namespace
