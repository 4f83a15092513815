// The program as a process: options that name files are read from the folder
// the program was started in, even though start-up moves to its own folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Runs the program with the loader's log of the files it loads; the log.
std::string LoadedFiles(const fs::path& start, const std::vector<std::string>& args) {
  const fs::path log = start / "loaded";
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", log.c_str(), 1);
  const int rc = qztest::RunProgramIn(start, args);
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  EXPECT_EQ(rc, 0);
  std::string all;
  for (const auto& entry : fs::directory_iterator(start)) {
    if (entry.path().filename().string().rfind("loaded.", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

// A run without a window loads neither the window and sound backend nor the
// dialogs, nor the libraries under them, and a first frame that plays no
// video or MIDI and shows no PostScript loads no decoder, synthesizer or
// interpreter; nor does a script run by qzbasic.
TEST(CommandLine, RunsWithoutAWindowLoadNoWindowOrDialogLibraries) {
  const fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
  const fs::path title = fs::path(QZ_BINARY_DIR) / "demo" / "demo.qzr";
  const fs::path start = fs::temp_directory_path() / ("qz-loaded-" + std::to_string(getpid()));
  fs::remove_all(start);
  fs::create_directories(start);
  std::ofstream(start / "empty.bas") << "";
  const std::string player = LoadedFiles(
      start, {(bin / "qzplayer").string(), "--headless", "--frames", "1", "--out", "frames", title.string()});
  ASSERT_NE(player.find("libc.so"), std::string::npos) << "the loader wrote no log";
  for (const char* library : {"libqz_sdl", "libSDL2", "libqz_gtk", "libgtk-3", "libqz_ffmpeg", "libavcodec",
                              "libqz_fluid", "libfluidsynth", "libqz_gs", "libgs.so"})
    EXPECT_EQ(player.find(library), std::string::npos) << library;
  fs::remove_all(start / "frames");
  for (const auto& entry : fs::directory_iterator(start))
    if (entry.path().filename().string().rfind("loaded.", 0) == 0) fs::remove(entry.path());
  const std::string basic = LoadedFiles(start, {(bin / "qzbasic").string(), (start / "empty.bas").string()});
  ASSERT_NE(basic.find("libc.so"), std::string::npos);
  for (const char* library : {"libqz_sdl", "libSDL2", "libqz_gtk", "libgtk-3", "libavcodec", "libfluidsynth"})
    EXPECT_EQ(basic.find(library), std::string::npos) << library;
  fs::remove_all(start);
}

}  // namespace
