// The program as a process: options that name files are read from the folder
// the program was started in, even though start-up moves to its own folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandLine, RelativeOutputFolderIsTheStartFolders) {
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const fs::path title = fs::path(QZ_BINARY_DIR) / "demo" / "demo.qzr";
  ASSERT_TRUE(fs::exists(player));
  ASSERT_TRUE(fs::exists(title));
  const fs::path start = fs::temp_directory_path() / ("qz-cmdline-" + std::to_string(getpid()));
  fs::remove_all(start);
  fs::create_directories(start);
  EXPECT_EQ(qztest::RunProgramIn(start, {player.string(), "--headless", "--frames", "1", "--out", "frames",
                          title.string()}),
            0);
  EXPECT_TRUE(fs::exists(start / "frames" / "frame-00000.png"));
  fs::remove_all(start);
}

}  // namespace
