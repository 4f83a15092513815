// Runs every script of the corpus through qzbasic and compares its standard
// output and standard error with the files beside it: NAME.out (expected
// output, empty when missing), NAME.err (expected error line; its presence
// means exit status 1), NAME.in (standard input). A NAME.title.bas runs as a
// title-wide script. Each script runs in an empty folder of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct RUN {
  int exit = -1;
  std::string out, err;
};

RUN RunQzbasic(const fs::path& script, const fs::path& input) {
  fs::path tmp = fs::temp_directory_path() / ("qzbasic-corpus-" + std::to_string(getpid()));
  fs::create_directories(tmp);
  fs::path out = tmp / "out", err = tmp / "err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, fs::exists(input) ? input.c_str() : "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Scripts that make files make them in a folder of their own.
  fs::path work = tmp / "work";
  fs::create_directories(work);
  posix_spawn_file_actions_addchdir_np(&fa, work.c_str());
  std::string exe = QZBASIC_PATH, arg = script.string(), title = "--title";
  bool isTitle = script.stem().extension() == ".title";
  char* argv[] = {exe.data(), isTitle ? title.data() : arg.data(), isTitle ? arg.data() : nullptr, nullptr};
  pid_t pid = 0;
  RUN r;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  fs::remove_all(tmp);
  return r;
}

TEST(ScriptCorpus, EveryScriptGivesItsExpectedOutput) {
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(QZ_SCRIPT_CORPUS)) {
    if (entry.path().extension() != ".bas") continue;
    ++count;
    fs::path base = entry.path();
    fs::path errFile = fs::path(base).replace_extension(".err");
    RUN r = RunQzbasic(base, fs::path(base).replace_extension(".in"));
    SCOPED_TRACE(base.string());
    EXPECT_EQ(r.out, ReadAll(fs::path(base).replace_extension(".out")));
    EXPECT_EQ(r.err, ReadAll(errFile));
    EXPECT_EQ(r.exit, fs::exists(errFile) ? 1 : 0);
  }
  EXPECT_GT(count, 0);
}

}  // namespace
