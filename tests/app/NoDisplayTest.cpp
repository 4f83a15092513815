// A display named in the environment that does not answer (DISPLAY naming no
// server, a stale WAYLAND_DISPLAY): the player says there is no display and
// plays headless, as without one, instead of playing on for ever in a window
// no one sees. The program run as a user starts it, on a title written by
// the test writer; ended within the bound that tells "ends" from "runs on".
// And a machine without a sound card: one line says sound is off.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/PlayRecords.h"
#include "shapes/PageMediaObjects.h"
#include "shapes/ShapeClasses.h"
#include "tests/platform/mci/MediaFixtures.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TitleObjects.h"
#include "tests/support/TitleWriter.h"
#include "tests/support/XvfbServer.h"
#include "title/SettingsScripts.h"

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

// The demo script (make demo) where no display answers, or none is named:
// the demo plays once, headless, and its frames are written; the missing
// display is said once. (It played twice: the player, finding no display,
// played it headless without frames, and the script then again with them.)
TEST(NoDISPLAY, TheDemoScriptPlaysTheDemoOnceWithFrames) {
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("nodisplaydemo");
  ASSERT_FALSE(folder.empty());
  // A build folder of the script's shape: the build's programs, and a
  // small title for the demo.
  const fs::path build = folder / "build";
  fs::create_directories(build / "demo");
  fs::create_directory_symlink(fs::path(QZ_BINARY_DIR) / "bin", build / "bin");
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  qztest::AddFilledBox(qztest::AddTopPage(doc, "Page"), "box", RECT{20, 20, 80, 80}, 0x00FF00);
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (build / "demo" / "demo.qzr").string()));
  const struct {
    const char* display;
    const char* wayland;
  } cases[] = {{":4093", ""}, {"", "qz-stale-wayland-0"}, {":4093", "qz-stale-wayland-0"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY=") + c.display + " WAYLAND_DISPLAY=" + c.wayland);
    const fs::path out = folder / "frames";
    fs::remove_all(out);
    qztest::ProgramRUN run = qztest::RunProgramWatched(
        folder, {"/bin/bash", QZ_SOURCE_DIR "/tools/run-demo.sh", build.string(), out.string()}, 600,
        {std::string("DISPLAY=") + c.display, std::string("WAYLAND_DISPLAY=") + c.wayland, "SDL_VIDEODRIVER=",
         "XDG_RUNTIME_DIR=" + folder.string(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    EXPECT_EQ(run.exit, 0) << run.err;
    std::size_t said = 0;
    for (std::size_t at = run.err.find("no display"); at != std::string::npos; at = run.err.find("no display", at + 1))
      ++said;
    EXPECT_EQ(said, *c.display || *c.wayland ? 1u : 0u) << run.err;
    // One run of the player: the one that wrote the frames.
    EXPECT_EQ(run.err.find("frames shown"), std::string::npos) << run.err;
    // Two and a half minutes, a frame every half second.
    std::size_t frames = 0;
    if (fs::is_directory(out)) frames = std::distance(fs::directory_iterator(out), fs::directory_iterator());
    EXPECT_GT(frames, 290u) << run.err;
    EXPECT_NE(run.err.find(std::to_string(frames) + " frames written to " + out.string()), std::string::npos)
        << run.err;
  }
  fs::remove_all(folder);
}

}  // namespace nodisplay

namespace nodisplay {

// A machine without a sound card (ALSA given a configuration that names no
// device): a title with a sound plays in its window, and the player says once
// that sound is off, without the sound library's own lines.
TEST(NoDISPLAY, WithoutASoundCardOneLineSaysSoundIsOff) {
  qztest::XvfbSERVER x(640, 480);
  if (x.Display().empty()) GTEST_SKIP() << "no Xvfb here";
  RegisterShapeClasses();
  const fs::path folder = qztest::MakeTempFolder("nosoundcard");
  ASSERT_FALSE(folder.empty());
  fs::create_directories(folder / "sound");
  ASSERT_TRUE(mediafix::WriteWave((folder / "sound" / "tone.wav").string(), 8000, 2400));
  VelmoraDoc doc;
  qztest::SetPlainWindow(doc, 200, 150, 0xFFFFFF);
  doc.m_pTitleScript->SoundDir = "sound";
  PageNODE* page = qztest::AddTopPage(doc, "Page");
  for (const char* name : {"first", "second"}) {
    auto* sound = new ObjectSOUND("tone.wav");
    sound->ControlType = 1;
    ObjectNODE* node = qztest::AddObject(page, name, CLS_SOUND_OBJECT, sound);
    if (!node->GetObjectScript()) node->SetObjectScript(new ObjectSCRIPT);
  }
  ASSERT_TRUE(qztest::TitleWRITER().SaveRuntimeTitle(doc, (folder / "t.qzr").string()));
  std::ofstream(folder / "asound.conf") << "# no devices\n";
  const std::string player = (fs::path(QZ_BINARY_DIR) / "bin" / "qzplayer").string();
  qztest::StartedPROGRAM p = qztest::StartProgramIn(
      folder, {player, "t.qzr"},
      {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=alsa",
       "ALSA_CONFIG_PATH=" + (folder / "asound.conf").string(), "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
  ASSERT_GT(p.pid, 0);
  // The page and its sounds have started once the player says sound is off.
  std::string err;
  for (int tries = 0; tries < 1200 && err.find("sound is off") == std::string::npos; ++tries) {
    usleep(100000);
    err = qztest::ReadWholeFile(p.errFile);
  }
  usleep(500000);
  kill(p.pid, SIGTERM);
  const int status = qztest::WaitProgramEnd(p, qztest::kProgramEndTenths);
  err = qztest::ReadWholeFile(p.errFile);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; " << err;
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  std::size_t said = 0;
  for (std::size_t at = err.find("sound is off"); at != std::string::npos; at = err.find("sound is off", at + 1)) ++said;
  EXPECT_EQ(said, 1u) << err;
  fs::remove_all(folder);
}

}  // namespace nodisplay
