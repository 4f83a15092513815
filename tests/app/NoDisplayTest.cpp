// A display named in the environment that does not answer (DISPLAY naming no
// server, a stale WAYLAND_DISPLAY): the player says there is no display and
// plays headless, as without one, instead of playing on for ever in a window
// no one sees. The program run as a user starts it, on a title written by
// the test writer; ended within the bound that tells "ends" from "runs on".
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shapes/ShapeClasses.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"

namespace fs = std::filesystem;

namespace nodisplay {

TEST(NoDISPLAY, ADisplayThatDoesNotAnswerPlaysHeadless) {
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("nodisplay");
  ASSERT_FALSE(folder.empty());
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  qztest::AddFilledBox(page, "box", RECT{20, 20, 80, 80}, 0x00FF00);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  // A display number no server holds (servers started by tests take the
  // lowest free ones).
  const std::string gone = ":4093";
  const std::vector<std::vector<std::string>> envs = {
      {"DISPLAY=" + gone, "WAYLAND_DISPLAY="},
      {"DISPLAY=", "WAYLAND_DISPLAY=qz-stale-wayland-0"},
      {"DISPLAY=" + gone, "WAYLAND_DISPLAY=qz-stale-wayland-0"},
  };
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  for (std::vector<std::string> env : envs) {
    SCOPED_TRACE(env[0] + " " + env[1]);
    env.push_back("SDL_VIDEODRIVER=");
    env.push_back("XDG_RUNTIME_DIR=" + folder.string());
    // SDL's start-up leaves blocks of outside libraries behind (its desktop
    // bus connection): the leak checker has nothing of ours to say there.
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    qztest::StartedPROGRAM p = qztest::StartProgramIn(folder, {player, "t.qzr"}, env);
    ASSERT_GT(p.pid, 0);
    const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
    const std::string err = qztest::ReadWholeFile(p.errFile);
    ASSERT_NE(status, -1) << "still running; " << err;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("running headless"), std::string::npos) << err;
  }
  fs::remove_all(folder);
}

}  // namespace nodisplay
