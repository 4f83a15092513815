// SIGTERM and SIGINT from outside end the program, as a user (or a process
// manager) meets it: the player started on a title written by the test
// writer, headless on a run that would last for days of virtual time, and in
// a window (SDL's offscreen display) while a large picture loads; the signal
// is sent once the program is under way and it must end within a generous
// bound. The bound only tells "ends" from "runs on": it is no measure of
// speed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shapes/MediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "title/SettingsScripts.h"

namespace fs = std::filesystem;

namespace stopsignal {

// Tenths of a second the program may take to end after the signal.
constexpr int kEndBound = qztest::kProgramEndTenths;

using CHILD = qztest::StartedPROGRAM;

CHILD Start(const fs::path& folder, std::vector<std::string> args, const std::vector<std::string>& env) {
  return qztest::StartProgramIn(folder, std::move(args), env);
}

int WaitEnd(const CHILD& c, int tenths) { return qztest::WaitProgramEnd(c, tenths); }

std::string Slurp(const fs::path& p) { return qztest::ReadWholeFile(p); }

class StopSIGNAL : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    RegisterShapeClasses();
    folder = qztest::MakeTempFolder("stopsignal");
    ASSERT_FALSE(folder.empty());
    qztest::SetPlainWindow(doc, 320, 240, 0xFFFFFF);
    page = qztest::AddTopPage(doc, "Page");
    qztest::AddFilledBox(page, "box", RECT{20, 20, 120, 120}, 0x00FF00);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder);
  }
  std::string Player() const { return (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string(); }

  fs::path folder;
  VelmoraDoc doc;
  PageNODE* page = nullptr;
};

// A headless run of a hundred thousand seconds: once it writes frames the
// signal comes, and the run ends as at its end time.
TEST_P(StopSIGNAL, EndsAHeadlessRun) {
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  const fs::path frames = folder / "frames";
  CHILD c = Start(folder,
                  {Player(), "--headless", "--until", "100000000", "--every", "1000", "--out", frames.string(), "t.qzr"},
                  {});
  ASSERT_GT(c.pid, 0);
  // Under way: a few frames written (no limit on how long that takes).
  for (int i = 0; i < 600 && !fs::exists(frames / "frame-00003.png"); ++i) usleep(100000);
  ASSERT_TRUE(fs::exists(frames / "frame-00003.png")) << Slurp(c.errFile);
  kill(c.pid, GetParam());
  const int status = WaitEnd(c, kEndBound);
  const std::string err = Slurp(c.errFile);
  ASSERT_NE(status, -1) << "still running after the signal; " << err;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_NE(err.find("stopped by a signal"), std::string::npos) << err;
}

// The processes the program has started, as the system lists them.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) out.push_back(child);
  }
  return out;
}

// True while the process exists and is not a zombie.
bool Running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

// In a window (SDL's offscreen display): while the first page's picture
// loads, a PostScript picture whose program never ends (its interpreter
// runs for ten seconds before the program gives up on it), and while a
// page plays (its timed program has made a file). The program ends, and the
// interpreter's run with it.
TEST_P(StopSIGNAL, EndsAWindowedRunWhileAPictureLoadsAndWhileItPlays) {
  const fs::path playing = folder / "playing.txt";
  const std::string made = "f = FileOpen(\"" + playing.string() + "\", OM_OUTPUT, OA_WRITE, 0)\nr = FileClose(f)\n";
  qztest::AddTimedProgram(page, 1, made.c_str());
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "plain.qzr").string()));
  doc.m_pTitleScript->ImageDir = "image";
  fs::create_directories(folder / "image");
  std::ofstream(folder / "image" / "slow.eps", std::ios::binary)
      << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 72\n{ } loop\nshowpage\n";
  auto* picture = new ShapeIMAGE(150, 20, 250, 120);
  picture->FileName = "slow.eps";
  qztest::AddObject(page, "picture", CLS_SHAPEIMAGE, picture);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "slow.qzr").string()));
  for (const char* title : {"slow.qzr", "plain.qzr"}) {
    SCOPED_TRACE(title);
    const bool loads = std::string(title) == "slow.qzr";
    fs::remove(playing);
    CHILD c = Start(folder, {Player(), title},
                    {"DISPLAY=:qz-offscreen", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                     // SDL's start-up leaves a block of the desktop bus library behind.
                     "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    ASSERT_GT(c.pid, 0);
    // Under way: in the picture's interpreter, or playing the page (no
    // limit on how long that takes to come).
    std::vector<pid_t> children;
    bool underWay = false;
    for (int i = 0; i < 600 && !underWay; ++i) {
      usleep(100000);
      children = ChildrenOf(c.pid);
      underWay = loads ? !children.empty() : fs::exists(playing);
    }
    if (!underWay) WaitEnd(c, 0);
    ASSERT_TRUE(underWay) << (loads ? "the picture never began to load; " : "the page never played; ")
                          << Slurp(c.errFile);
    kill(c.pid, GetParam());
    const int status = WaitEnd(c, kEndBound);
    const std::string err = Slurp(c.errFile);
    EXPECT_NE(status, -1) << "still running after the signal; " << err;
    EXPECT_EQ(err.find("running headless"), std::string::npos) << "no window was made: " << err;
    // It ends as the headless run does: on its own, saying why, also while
    // the picture loads.
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
    EXPECT_NE(err.find("stopped by a signal"), std::string::npos) << err;
    for (pid_t child : children) {
      for (int i = 0; i < kEndBound && Running(child); ++i) usleep(100000);
      EXPECT_FALSE(Running(child)) << "the picture's interpreter runs on";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSIGNAL, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

}  // namespace stopsignal
