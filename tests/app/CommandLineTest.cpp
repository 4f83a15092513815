// The program as a process: options that name files are read from the folder
// the program was started in, even though start-up moves to its own folder.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

int RunIn(const fs::path& folder, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path back = fs::current_path();
  fs::current_path(folder);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  fs::current_path(back);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLine, RelativeOutputFolderIsTheStartFolders) {
  const fs::path player = fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer";
  const fs::path title = fs::path(QZ_BINARY_DIR) / "demo" / "demo.qzr";
  ASSERT_TRUE(fs::exists(player));
  ASSERT_TRUE(fs::exists(title));
  const fs::path start = fs::temp_directory_path() / ("qz-cmdline-" + std::to_string(getpid()));
  fs::remove_all(start);
  fs::create_directories(start);
  EXPECT_EQ(RunIn(start, {player.string(), "--headless", "--frames", "1", "--out", "frames",
                          title.string()}),
            0);
  EXPECT_TRUE(fs::exists(start / "frames" / "frame-00000.png"));
  fs::remove_all(start);
}

}  // namespace
